#pragma once
// Statements whose text is assembled from parts (optional filters, a chosen order) still bind
// every value: each value added here becomes a named parameter :p0, :p1, … of the statement.
#include <deque>
#include <optional>
#include <string>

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

// Runs a statement with its parameters; no result.
inline void exec(Db& db, const std::string& sql, SqlParams& params) {
  soci::details::prepare_temp_type prep = (db.prepare << sql);
  params.bind(prep);
  soci::statement st(prep);
  st.execute(true);
}

template <class F>
void eachRow(Db& db, const std::string& sql, SqlParams& params, F&& f) {
  soci::row row;
  soci::details::prepare_temp_type prep = (db.prepare << sql, soci::into(row));
  params.bind(prep);
  soci::statement st(prep);
  st.execute();
  while (st.fetch()) f(row);
}

// The single number a statement answers (a count).
inline long long countOf(Db& db, const std::string& sql, SqlParams& params) {
  long long n = 0;
  soci::details::prepare_temp_type prep = (db.prepare << sql, soci::into(n));
  params.bind(prep);
  soci::statement st(prep);
  st.execute(true);
  return n;
}

}  // namespace nimbora::store
