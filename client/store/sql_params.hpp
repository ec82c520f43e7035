#pragma once
// Statements whose text is assembled from parts (optional filters, a chosen order) still bind
// every value: each value added here becomes a named parameter :p0, :p1, … of the statement.
//
// exec, eachRow and countOf keep each statement prepared on the store's connection that ran
// it, by its text: the next run with the same text only binds the new values. Parsing and
// planning a statement cost more than running it for the short statements of an issue.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

#include "client/store/store.hpp"

namespace nimbora::store {

// SOCI keeps references to the values, so they live in a deque that never moves them.
class SqlParams {
 public:
  std::string text(std::string v) { return add(Kind::text, std::move(v), 0, 0, soci::i_ok); }
  std::string optText(const std::optional<std::string>& v) {
    return add(Kind::text, v.value_or(""), 0, 0, v ? soci::i_ok : soci::i_null);
  }
  std::string integer(long long v) { return add(Kind::integer, {}, v, 0, soci::i_ok); }
  std::string optInteger(std::optional<long long> v) {
    return add(Kind::integer, {}, v.value_or(0), 0, v ? soci::i_ok : soci::i_null);
  }
  std::string real(double v) { return add(Kind::real, {}, 0, v, soci::i_ok); }
  std::string optReal(std::optional<double> v) {
    return add(Kind::real, {}, 0, v.value_or(0), v ? soci::i_ok : soci::i_null);
  }
  // ":p0, :p1, …" for a list of texts.
  template <class Range, class F>
  std::string list(const Range& values, F&& toText) {
    std::string out;
    for (const auto& v : values) {
      if (!out.empty()) out += ", ";
      out += text(std::string(toText(v)));
    }
    return out;
  }

  // Takes the values of `other`, a set built the same way (same count and kinds); false if not.
  bool assign(const SqlParams& other) {
    if (other.params_.size() != params_.size()) return false;
    for (std::size_t i = 0; i < params_.size(); ++i) {
      Param& to = params_[i];
      const Param& from = other.params_[i];
      if (to.kind != from.kind) return false;
      to.s = from.s;
      to.i = from.i;
      to.d = from.d;
      to.ind = from.ind;
    }
    return true;
  }

  void bind(soci::details::prepare_temp_type& prep) {
    for (auto& p : params_) {
      switch (p.kind) {
        case Kind::text: prep, soci::use(p.s, p.ind, p.name); break;
        case Kind::integer: prep, soci::use(p.i, p.ind, p.name); break;
        case Kind::real: prep, soci::use(p.d, p.ind, p.name); break;
      }
    }
  }

 private:
  enum class Kind { text, integer, real };
  struct Param {
    Kind kind;
    std::string s;
    long long i;
    double d;
    soci::indicator ind;
    std::string name;
  };
  std::string add(Kind kind, std::string s, long long i, double d, soci::indicator ind) {
    std::string name = "p" + std::to_string(params_.size());
    params_.push_back({kind, std::move(s), i, d, ind, name});
    return ":" + name;
  }
  std::deque<Param> params_;
};

// The statements kept prepared on one connection. A statement is taken by one caller at a
// time: a second run of the same text while the first is still being read (a row handler that
// runs it again) gets a statement of its own. The least recently used are dropped past a bound,
// so texts that vary (lists of ids) do not pile up.
class StatementCache {
 public:
  enum class Shape : std::uint8_t { none, row, count };
  struct Entry {
    SqlParams params;  // the slots the statement is bound to
    soci::row row;
    long long count = 0;
    std::unique_ptr<soci::statement> statement;
    bool busy = false;
    std::uint64_t lastUse = 0;
  };

  // The statement for `sql`, bound to slots now holding the values of `values`; nullptr when
  // it is in use (the caller prepares its own).
  Entry* take(Db& db, Shape shape, const std::string& sql, const SqlParams& values);
  // Done with it: its reading is ended so that it holds no snapshot. After a failure it is
  // dropped instead.
  void give(Entry* entry, bool failed);

 private:
  static constexpr std::size_t kMaxStatements = 96;
  std::unordered_map<std::string, std::unique_ptr<Entry>> entries_;
  std::uint64_t uses_ = 0;
  bool sqlite_ = false;  // its statements are SQLite's, reset by hand
};

// The cache of `db` when it is the store connection this thread is working on, else nullptr.
StatementCache* statementCacheOf(Db& db);

namespace detail {

// A cached statement taken for one run, given back at the end of the scope.
class Taken {
 public:
  Taken(Db& db, StatementCache::Shape shape, const std::string& sql, SqlParams& params)
      : cache_(statementCacheOf(db)), exceptions_(std::uncaught_exceptions()) {
    if (cache_) entry_ = cache_->take(db, shape, sql, params);
  }
  ~Taken() {
    if (entry_) cache_->give(entry_, std::uncaught_exceptions() > exceptions_);
  }
  Taken(const Taken&) = delete;
  Taken& operator=(const Taken&) = delete;
  StatementCache::Entry* operator->() const { return entry_; }
  explicit operator bool() const { return entry_ != nullptr; }

 private:
  StatementCache* cache_;
  StatementCache::Entry* entry_ = nullptr;
  int exceptions_;
};

}  // namespace detail

// Runs a statement with its parameters; no result.
inline void exec(Db& db, const std::string& sql, SqlParams& params) {
  if (detail::Taken cached{db, StatementCache::Shape::none, sql, params}) {
    cached->statement->execute(true);
    return;
  }
  soci::details::prepare_temp_type prep = (db.prepare << sql);
  params.bind(prep);
  soci::statement st(prep);
  st.execute(true);
}

template <class F>
void eachRow(Db& db, const std::string& sql, SqlParams& params, F&& f) {
  if (detail::Taken cached{db, StatementCache::Shape::row, sql, params}) {
    soci::statement& st = *cached->statement;
    st.execute();
    while (st.fetch()) f(cached->row);
    return;
  }
  soci::row row;
  soci::details::prepare_temp_type prep = (db.prepare << sql, soci::into(row));
  params.bind(prep);
  soci::statement st(prep);
  st.execute();
  while (st.fetch()) f(row);
}

// The single number a statement answers (a count).
inline long long countOf(Db& db, const std::string& sql, SqlParams& params) {
  if (detail::Taken cached{db, StatementCache::Shape::count, sql, params}) {
    cached->statement->execute(true);
    return cached->count;
  }
  long long n = 0;
  soci::details::prepare_temp_type prep = (db.prepare << sql, soci::into(n));
  params.bind(prep);
  soci::statement st(prep);
  st.execute(true);
  return n;
}

}  // namespace nimbora::store
