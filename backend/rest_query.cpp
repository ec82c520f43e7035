/*
 * Turns a request's query string into a Query for one table, and turns that Query back into SQL
 * text. parseQuery reads select, order, limit, offset and on_conflict directly. The keys or and
 * and become filter groups, and every other key names a column whose value is a condition. A
 * Reader steps through the text, and a Parser builds nested Filter trees while counting conditions
 * across the whole query. SqlBuilder then writes filters, order and column lists, with every value
 * as a numbered parameter and every name quoted as table.column.
 */
#include "backend/rest_query.hpp"

#include <algorithm>
#include <charconv>

#include "backend/api_error.hpp"

namespace nimbora::backend::rest {

namespace {

constexpr int kMaxDepth = 8;
// Both limits apply to a whole query, because one Parser counts the conditions of all parameters.
constexpr size_t kMaxConditions = 64;

ApiError parseError(const std::string& message, std::optional<std::string> details = std::nullopt) {
  return ApiError(400, "PGRST100", message, std::nullopt, std::move(details));
}

bool isIdentifier(std::string_view s) {
  // Accepts lowercase ASCII letters, digits and underscores, not starting with a digit, up to
  // PostgreSQL's 63-character identifier length. Anything else is refused before the catalog is
  // asked.
  if (s.empty() || s.size() > 63) return false;
  if (!((s[0] >= 'a' && s[0] <= 'z') || s[0] == '_')) return false;
  return std::all_of(s.begin(), s.end(), [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'; });
}

const Column& columnOf(const Table& table, std::string_view name) {
  if (!isIdentifier(name)) throw parseError("Nome de coluna inválido.", std::string(name.substr(0, 64)));
  const Column* c = table.column(name);
  if (!c) {
    throw ApiError(400, "42703", "A coluna " + std::string(name) + " não existe em " + table.name + ".");
  }
  return *c;
}

std::optional<Op> opOf(std::string_view s) {
  static const std::pair<std::string_view, Op> ops[] = {{"eq", Op::eq},     {"neq", Op::neq},     {"gt", Op::gt},
                                                        {"gte", Op::gte},   {"lt", Op::lt},       {"lte", Op::lte},
                                                        {"like", Op::like}, {"ilike", Op::ilike}, {"in", Op::in},
                                                        {"is", Op::is}};
  for (auto [name, op] : ops) {
    if (s == name) return op;
  }
  return std::nullopt;
}

bool startsWith(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

// A cursor over a filter's text. Inside groups, values end at "," or ")" unless quoted.
class Reader {
 public:
  explicit Reader(std::string_view text) : s_(text) {}
  bool done() const { return pos_ >= s_.size(); }
  char peek() const { return done() ? '\0' : s_[pos_]; }
  bool take(char c) {
    if (peek() != c) return false;
    ++pos_;
    return true;
  }
  bool take(std::string_view word) {
    if (!startsWith(s_.substr(pos_), word)) return false;
    pos_ += word.size();
    return true;
  }
  void expect(char c) {
    if (!take(c)) throw parseError(std::string("Filtro inválido: esperava \"") + c + "\".", std::string(s_.substr(0, 200)));
  }
  // Up to the next "." (an identifier or an operator name).
  std::string_view word() {
    size_t start = pos_;
    while (!done() && s_[pos_] != '.' && s_[pos_] != ',' && s_[pos_] != '(' && s_[pos_] != ')') ++pos_;
    return s_.substr(start, pos_ - start);
  }
  // A value inside a group or a list: "quoted" (\" and \\ escaped) or up to "," or ")".
  std::string value() {
    if (take('"')) {
      std::string out;
      while (!done() && peek() != '"') {
        // A backslash makes the next character literal, so "a\"b" gives a"b. A missing closing
        // quote makes expect throw.
        if (peek() == '\\' && pos_ + 1 < s_.size()) ++pos_;
        out += s_[pos_++];
      }
      expect('"');
      return out;
    }
    size_t start = pos_;
    while (!done() && s_[pos_] != ',' && s_[pos_] != ')') ++pos_;
    return std::string(s_.substr(start, pos_ - start));
  }
  std::string rest() {
    // Outside groups the value is the rest of the text, so commas, dots and parentheses stay in
    // it.
    std::string out(s_.substr(pos_));
    pos_ = s_.size();
    return out;
  }

 private:
  std::string_view s_;
  size_t pos_ = 0;
};

struct Parser {
  const Table& table;
  size_t conditions = 0;

  // After "column.": "[not.]op.value"; `inGroup` says where the value ends.
  Filter condition(const Column& column, Reader& r, bool inGroup) {
    // Counted before parsing, across the whole query.
    if (++conditions > kMaxConditions) throw parseError("Demasiados filtros.");
    Filter f;
    f.column = &column;
    if (r.take("not.")) f.negated = true;
    auto name = r.word();
    auto op = opOf(name);
    if (!op) throw parseError("Operador desconhecido: " + std::string(name.substr(0, 20)) + ".");
    f.op = *op;
    r.expect('.');
    if (f.op == Op::in) {
      r.expect('(');
      // "in.()" leaves the list empty, which where turns into FALSE.
      if (!r.take(')')) {
        do {
          f.values.push_back(r.value());
        } while (r.take(','));
        r.expect(')');
      }
    } else {
      std::string v = inGroup ? r.value() : r.rest();
      if (f.op == Op::is) {
        if (v != "null" && v != "true" && v != "false") throw parseError("\"is\" aceita null, true ou false.");
      } else if (f.op == Op::like || f.op == Op::ilike) {
        // Every * becomes a SQL wildcard: like.*ana* gives %ana%.
        std::replace(v.begin(), v.end(), '*', '%');
      }
      f.values.push_back(std::move(v));
    }
    return f;
  }

  // "(item,item,…)" after "or"/"and".
  Filter group(bool any, bool negated, Reader& r, int depth) {
    // A top-level group has depth 1, so a ninth nested level is refused.
    if (depth > kMaxDepth) throw parseError("Grupos de filtros demasiado fundos.");
    Filter g;
    g.any = any;
    g.negated = negated;
    r.expect('(');
    do {
      g.items.push_back(item(r, depth));
    } while (r.take(','));
    r.expect(')');
    return g;
  }

  Filter item(Reader& r, int depth) {
    std::string_view w = r.word();
    bool negated = false;
    // Inside a group, "not." comes only before or or and; a negated condition puts "not." after
    // the column instead, as in or=(age.lt.18,not.and(a.eq.1,b.eq.2)).
    if (w == "not" && r.take('.')) {
      negated = true;
      w = r.word();
    }
    if ((w == "or" || w == "and") && r.peek() == '(') return group(w == "or", negated, r, depth + 1);
    if (negated) throw parseError("\"not.\" dentro de um grupo vem antes de or(…) ou and(…), ou depois da coluna.");
    const Column& c = columnOf(table, w);
    r.expect('.');
    return condition(c, r, true);
  }
};

long long count(const std::string& name, const std::string& text) {
  long long v = -1;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || end != text.data() + text.size() || v < 0) {
    throw parseError("\"" + name + "\" tem de ser um número inteiro não negativo.");
  }
  return v;
}

// Trims spaces around each part and keeps empty parts, which columnOf then refuses as names.
std::vector<std::string_view> splitCommas(std::string_view s) {
  std::vector<std::string_view> out;
  size_t start = 0;
  while (true) {
    size_t comma = s.find(',', start);
    std::string_view part = s.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
    while (!part.empty() && part.front() == ' ') part.remove_prefix(1);
    while (!part.empty() && part.back() == ' ') part.remove_suffix(1);
    out.push_back(part);
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return out;
}

}  // namespace

Query parseQuery(const Table& table, const web::Params& params, const std::set<std::string>& writeParams) {
  Query q;
  q.table = &table;
  // Top-level filters are joined with AND.
  q.where.any = false;
  Parser parser{table};
  bool selected = false;
  for (const auto& [key, value] : params) {
    // PostgreSQL takes parameters as C strings: a NUL would silently cut the value short.
    if (key.find('\0') != std::string::npos || value.find('\0') != std::string::npos) {
      throw parseError("O pedido contém um carácter nulo.");
    }
    if (key == "select") {
      if (selected) throw parseError("\"select\" repetido.");
      selected = true;
      // "*" or an empty value selects every column. Duplicates are dropped, keeping their first
      // position.
      if (value == "*" || value.empty()) continue;
      for (auto name : splitCommas(value)) {
        const Column& c = columnOf(table, name);
        if (std::find(q.select.begin(), q.select.end(), &c) == q.select.end()) q.select.push_back(&c);
      }
    } else if (key == "order") {
      for (auto term : splitCommas(value)) {
        Reader r(term);
        OrderTerm o;
        // A term is a column followed by any of .asc, .desc, .nullsfirst and .nullslast, where
        // later ones override earlier ones, as in name.desc.nullslast.
        o.column = &columnOf(table, r.word());
        while (r.take('.')) {
          auto w = r.word();
          if (w == "asc") {
            o.descending = false;
          } else if (w == "desc") {
            o.descending = true;
          } else if (w == "nullsfirst") {
            o.nullsFirst = true;
          } else if (w == "nullslast") {
            o.nullsFirst = false;
          } else {
            throw parseError("Ordem inválida: " + std::string(w.substr(0, 20)) + ".");
          }
        }
        if (!r.done()) throw parseError("Ordem inválida.");
        q.order.push_back(o);
      }
    } else if (key == "limit") {
      q.limit = count(key, value);
    } else if (key == "offset") {
      q.offset = count(key, value);
    } else if (key == "on_conflict" && writeParams.count(key)) {
      for (auto name : splitCommas(value)) q.onConflict.push_back(&columnOf(table, name));
    } else if (key == "or" || key == "and" || key == "not.or" || key == "not.and") {
      Reader r(value);
      // The key picks OR or AND for the group, and a "not." prefix negates it.
      q.where.items.push_back(parser.group(key.ends_with("or"), key.starts_with("not."), r, 1));
      if (!r.done()) throw parseError("Texto a mais depois do grupo de filtros.");
    } else {
      const Column& c = columnOf(table, key);
      Reader r(value);
      q.where.items.push_back(parser.condition(c, r, false));
      if (!r.done()) throw parseError("Texto a mais depois da lista.");
    }
  }
  if (q.select.empty()) {
    // With no select, every column is returned in catalog order.
    for (const auto& c : table.columns) q.select.push_back(&c);
  }
  return q;
}

std::string SqlBuilder::param(std::string value) {
  params_.emplace_back(std::move(value));
  // Numbers follow the order in which values were added, so text built with one builder must be
  // sent with that builder's params.
  return "$" + std::to_string(params_.size());
}

std::string SqlBuilder::column(const Table& table, const Column& column) const {
  return pq::quoteIdentifier(table.name) + "." + pq::quoteIdentifier(column.name);
}

std::string SqlBuilder::where(const Table& table, const Filter& f) {
  std::string sql;
  if (!f.column) {
    // An empty group is TRUE, or FALSE when negated.
    if (f.items.empty()) return f.negated ? "FALSE" : "TRUE";
    sql = "(";
    for (size_t i = 0; i < f.items.size(); ++i) {
      if (i) sql += f.any ? " OR " : " AND ";
      sql += where(table, f.items[i]);
    }
    sql += ")";
  } else {
    const std::string col = column(table, *f.column);
    auto binary = [&](const char* op) { return col + " " + op + " " + param(f.values.at(0)); };
    switch (f.op) {
      case Op::eq: sql = binary("="); break;
      case Op::neq: sql = binary("<>"); break;
      case Op::gt: sql = binary(">"); break;
      case Op::gte: sql = binary(">="); break;
      case Op::lt: sql = binary("<"); break;
      case Op::lte: sql = binary("<="); break;
      case Op::like: sql = binary("LIKE"); break;
      case Op::ilike: sql = binary("ILIKE"); break;
      case Op::in:
        if (f.values.empty()) {
          sql = "FALSE";
        } else {
          sql = col + " IN (";
          for (size_t i = 0; i < f.values.size(); ++i) sql += (i ? ", " : "") + param(f.values[i]);
          sql += ")";
        }
        break;
      case Op::is:
        // "is" takes no parameter; only null, true or false can reach it.
        sql = col + (f.values.at(0) == "null" ? " IS NULL" : f.values[0] == "true" ? " IS TRUE" : " IS FALSE");
        break;
    }
  }
  // A negated condition is wrapped in parentheses; a group already has them.
  return f.negated ? "NOT " + (f.column ? "(" + sql + ")" : sql) : sql;
}

std::string SqlBuilder::orderBy(const Table& table, const std::vector<OrderTerm>& order) const {
  std::string sql;
  for (const auto& o : order) {
    sql += sql.empty() ? " ORDER BY " : ", ";
    sql += column(table, *o.column) + (o.descending ? " DESC" : " ASC");
    // Null placement is written only when the request set it; otherwise PostgreSQL's default
    // applies.
    if (o.nullsFirst) sql += *o.nullsFirst ? " NULLS FIRST" : " NULLS LAST";
  }
  return sql;
}

std::string SqlBuilder::selectList(const Table& table, const std::vector<const Column*>& columns) const {
  std::string sql;
  for (const Column* c : columns) {
    if (!sql.empty()) sql += ", ";
    sql += column(table, *c);
  }
  return sql;
}

}  // namespace nimbora::backend::rest
