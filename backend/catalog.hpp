#pragma once
// The allow-list of the REST layer: the tables and columns the login role may use, read from
// the database's own catalog at start. Table and column names in statements come from here
// only; a name in a request is looked up, never copied into SQL.
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <libpq-fe.h>

namespace nimbora::backend {

struct Column {
  std::string name;
  std::string type;  // PostgreSQL's type name (text, int8, bool, jsonb, …)
};

struct Table {
  std::string name;
  std::vector<Column> columns;
  std::vector<std::string> primaryKey;
  std::vector<std::vector<std::string>> uniqueKeys;  // the primary key too
  bool canInsert = false, canUpdate = false, canDelete = false;

  const Column* column(std::string_view name) const;
};

class Catalog {
 public:
  // Tables of the public schema the connected role may read, with the columns it may read.
  static Catalog load(PGconn* conn);
  void add(Table table);
  const Table* table(std::string_view name) const;
  const std::map<std::string, Table, std::less<>>& tables() const { return tables_; }

 private:
  std::map<std::string, Table, std::less<>> tables_;
};

}  // namespace nimbora::backend
