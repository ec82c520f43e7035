#pragma once
// Two companies for the REST suites: A ("ta": admin ua, readonly ur, inactive member ui) and
// B ("tb": admin ub), a user with no company (ux), customers, series and documents in both.
// Seeded as the superuser, which row-level security does not hold.
#include <string>

#include "backend/pq.hpp"
#include "tests/backend/support/pg_cluster.hpp"

namespace nimbora::backend::testing {

inline void seedTwoCompanies(const TestDatabase& db) {
  pq::Connection super(db.superConninfo);
  super.exec(R"sql(
    INSERT INTO tenants (id, trade_name, nif) VALUES ('ta', 'Alfa Comercial', '5000000001'), ('tb', 'Beta Serviços', '5000000002');
    INSERT INTO profiles (id, full_name, email) VALUES
      ('ua', 'Ana Admin', 'ana@a.example'), ('ur', 'Rui Leitor', 'rui@a.example'), ('ui', 'Ivo Inativo', 'ivo@a.example'),
      ('ub', 'Bia Admin', 'bia@b.example'), ('ux', 'Xavier Sem Empresa', 'x@x.example');
    INSERT INTO memberships (tenant_id, user_id, role, active) VALUES
      ('ta', 'ua', 'admin', true), ('ta', 'ur', 'readonly', true), ('ta', 'ui', 'sales', false), ('tb', 'ub', 'admin', true);
    INSERT INTO customers (tenant_id, id, name, nif, city, credit_limit, notes) VALUES
      ('ta', 'c1', 'Ana Lda', '500001', 'Luanda', 100, NULL),
      ('ta', 'c2', 'Bento & Filhos', NULL, 'Benguela', 0, 'vip'),
      ('ta', 'c3', 'Carla, S.A.', '500003', 'Luanda', 2500, NULL),
      ('ta', 'c4', 'Dário (Huambo)', '500004', 'Huambo', 50, NULL),
      ('tb', 'cb1', 'Banco Beta', '999001', 'Luanda', 100, 'vip');
    INSERT INTO document_series (tenant_id, id, type, code, year, source) VALUES
      ('ta', 's1', 'FT', 'A', 2026, 'internal'), ('tb', 'sb1', 'FT', 'B', 2026, 'internal');
    INSERT INTO documents (id, tenant_id, type, series_code, year, number, full_number, status, agt_status, customer_id,
                           customer_name, issue_date, total) VALUES
      ('d1', 'ta', 'FT', 'A', 2026, 1, 'FT A/1', 'pending', 'pending', 'c1', 'Ana Lda', '2026-03-01', 100),
      ('d2', 'ta', 'FT', 'A', 2026, 2, 'FT A/2', 'paid', 'pending', 'c3', 'Carla, S.A.', '2026-03-02', 250),
      ('db1', 'tb', 'FT', 'B', 2026, 1, 'FT B/1', 'pending', 'pending', 'cb1', 'Banco Beta', '2026-03-01', 999);
  )sql");
}

}  // namespace nimbora::backend::testing
