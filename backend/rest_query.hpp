#pragma once
// The REST layer's query language, parsed against the catalog and turned into SQL whose every
// value is a parameter:
//
//   select=id,name                       columns (default all)
//   name=ilike.*ana*  total=gte.100      column=[not.]operator.value
//     eq neq gt gte lt lte like ilike (* is %)  in.(a,b,"c,d")  is.null|true|false
//   or=(a.eq.1,and(b.lt.2,c.is.null))    groups, also and=(…), not.or=(…), not.and=(…)
//   order=name.asc.nullslast,id.desc     ordering
//   limit=25&offset=50                   rows (the Range header does the same)
//
// Anything else, a column not in the table or a name that is not a plain identifier, is refused
// with ApiError 400 before any statement runs.
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "backend/catalog.hpp"
#include "backend/pq.hpp"
#include "client/web/http.hpp"

namespace nimbora::backend::rest {

enum class Op { eq, neq, gt, gte, lt, lte, like, ilike, in, is };

struct Filter {
  // A condition when `column` is set, else a group of `items` joined by OR or AND.
  const Column* column = nullptr;
  Op op = Op::eq;
  std::vector<std::string> values;
  bool any = false;  // a group: OR when true, AND when false
  bool negated = false;
  std::vector<Filter> items;
};

struct OrderTerm {
  const Column* column = nullptr;
  bool descending = false;
  std::optional<bool> nullsFirst;
};

struct Query {
  const Table* table = nullptr;
  std::vector<const Column*> select;  // never empty after parsing: `*` is every column
  Filter where;                        // an AND group
  std::vector<OrderTerm> order;
  std::optional<long long> limit;
  long long offset = 0;
  std::vector<const Column*> onConflict;
};

// `writeParams` are the parameter names a write accepts beyond the filters (on_conflict).
Query parseQuery(const Table& table, const web::Params& params, const std::set<std::string>& writeParams = {});

// SQL pieces. Column references are qualified with the table name.
class SqlBuilder {
 public:
  std::string param(std::string value);  // "$n"
  std::string column(const Table& table, const Column& column) const;
  std::string where(const Table& table, const Filter& filter);  // "TRUE" for an empty group
  std::string orderBy(const Table& table, const std::vector<OrderTerm>& order) const;  // "" or " ORDER BY …"
  std::string selectList(const Table& table, const std::vector<const Column*>& columns) const;
  std::vector<pq::Value>& params() { return params_; }

 private:
  std::vector<pq::Value> params_;
};

}  // namespace nimbora::backend::rest
