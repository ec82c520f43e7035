/*
 * Builds the REST layer's table list from PostgreSQL's system catalogs and answers lookups by
 * name. load runs two queries on one connection. The first creates a Table for each public table
 * or partitioned table that has at least one readable column, with those columns in attribute
 * order and its insert, update and delete rights. The second adds unique keys to the tables
 * already found.
 */
#include "backend/catalog.hpp"

#include <sstream>

#include "backend/pq.hpp"

namespace nimbora::backend {

// Linear scan in column order; the first exact match wins, and nullptr means none.
const Column* Table::column(std::string_view name) const {
  for (const auto& c : columns) {
    if (c.name == name) return &c;
  }
  return nullptr;
}

void Catalog::add(Table table) {
  // The name is copied first because table is moved from next; an existing table of that name is
  // replaced.
  std::string name = table.name;
  tables_[name] = std::move(table);
}

const Table* Catalog::table(std::string_view name) const {
  // The map's std::less<> lets a string_view be found without building a std::string.
  auto it = tables_.find(name);
  return it == tables_.end() ? nullptr : &it->second;
}

Catalog Catalog::load(PGconn* conn) {
  Catalog catalog;
  // By oid, so no name is resolved through the search path; only what the role may read.
  auto columns = pq::query(conn,
                           "SELECT c.relname, a.attname, t.typname,"
                           " has_table_privilege(c.oid, 'INSERT'), has_table_privilege(c.oid, 'UPDATE'),"
                           " has_table_privilege(c.oid, 'DELETE')"
                           " FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace"
                           " JOIN pg_attribute a ON a.attrelid = c.oid AND a.attnum > 0 AND NOT a.attisdropped"
                           " JOIN pg_type t ON t.oid = a.atttypid"
                           " WHERE n.nspname = 'public' AND c.relkind IN ('r', 'p')"
                           "  AND has_column_privilege(c.oid, a.attnum, 'SELECT')"
                           " ORDER BY c.relname, a.attnum");
  for (const auto& row : columns.rows) {
    const std::string table = row[0].value_or("");
    auto& t = catalog.tables_[table];
    t.name = table;
    t.columns.push_back({row[1].value_or(""), row[2].value_or("")});
    // The privilege flags are per table, so every column row of a table writes the same values; a
    // NULL reads as no.
    t.canInsert = row[3].value_or("f") == "t";
    t.canUpdate = row[4].value_or("f") == "t";
    t.canDelete = row[5].value_or("f") == "t";
  }
  auto keys = pq::query(conn,
                        "SELECT c.relname, i.indisprimary,"
                        " array_to_string(array(SELECT a.attname FROM unnest(i.indkey) WITH ORDINALITY AS k(attnum, ord)"
                        "  JOIN pg_attribute a ON a.attrelid = c.oid AND a.attnum = k.attnum ORDER BY k.ord), ',')"
                        " FROM pg_index i JOIN pg_class c ON c.oid = i.indrelid"
                        " JOIN pg_namespace n ON n.oid = c.relnamespace"
                        " WHERE n.nspname = 'public' AND i.indisunique AND i.indpred IS NULL AND i.indexprs IS NULL"
                        " ORDER BY c.relname, i.indisprimary DESC, i.indexrelid");
  // Only unique indexes with no predicate and no expressions are listed, primary first for each
  // table, so a primary key, when present, is also uniqueKeys' first entry.
  for (const auto& row : keys.rows) {
    auto it = catalog.tables_.find(row[0].value_or(""));
    if (it == catalog.tables_.end()) continue;
    std::vector<std::string> cols;
    std::stringstream ss(row[2].value_or(""));
    // Example: "id,tenant_id" splits into {"id", "tenant_id"}; an empty string gives no columns.
    for (std::string c; std::getline(ss, c, ',');) cols.push_back(c);
    if (row[1].value_or("f") == "t") it->second.primaryKey = cols;
    it->second.uniqueKeys.push_back(std::move(cols));
  }
  return catalog;
}

}  // namespace nimbora::backend
