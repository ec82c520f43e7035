#pragma once
// Large reads in blocks (`fetchAll`) and paging on the client (`pageRows`).
#include <algorithm>
#include <cstddef>
#include <exception>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "client/core/app_error.hpp"

namespace nimbora::core {

inline constexpr long kFetchBlock = 1000;
inline constexpr long kFetchCeiling = 200000;

// What a page reader answers for one inclusive row range, and what fetchAll answers.
template <class Row>
struct Rows {
  std::vector<Row> data;
  std::optional<DbError> error;
};

// Reads (0, 999), (1000, 1999), … through `reader(first, last)`, appending each range, until a
// range comes back short or empty; never starts a range at row 200 000 or beyond. A failing
// range ends the read with the rows so far and that error. Never throws: an exception from the
// reader is returned as the error.
template <class Row, class Reader>
Rows<Row> fetchAll(Reader&& reader) {
  Rows<Row> out;
  for (long first = 0; first < kFetchCeiling; first += kFetchBlock) {
    Rows<Row> range;
    try {
      range = reader(first, first + kFetchBlock - 1);
    } catch (const AppError& e) {
      out.error = DbError{e.code(), e.message(), std::nullopt, {}};
      return out;
    } catch (const std::exception& e) {
      out.error = DbError{{}, e.what(), std::nullopt, {}};
      return out;
    }
    if (range.error) {
      out.error = std::move(range.error);
      return out;
    }
    const auto count = static_cast<long>(range.data.size());
    out.data.insert(out.data.end(), std::make_move_iterator(range.data.begin()),
                    std::make_move_iterator(range.data.end()));
    if (count < kFetchBlock) break;
  }
  return out;
}

struct PageRequest {
  long page = 0;  // from 0
  long pageSize = 25;
};

template <class Row>
struct Page {
  std::vector<Row> rows;
  std::size_t total = 0;  // rows before slicing
};

// Sorts a copy with `less` when one is given (stable, as the browser's sort), then returns the
// slice page × pageSize of length pageSize. A negative page or a size below 1 gives no rows.
template <class Row>
Page<Row> pageRows(std::vector<Row> rows, PageRequest request,
                   const std::function<bool(const Row&, const Row&)>& less = nullptr) {
  if (less) std::stable_sort(rows.begin(), rows.end(), less);
  Page<Row> out;
  out.total = rows.size();
  if (request.page < 0 || request.pageSize < 1) return out;
  const auto start = static_cast<std::size_t>(request.page) * static_cast<std::size_t>(request.pageSize);
  if (start >= rows.size()) return out;
  const auto end = std::min(rows.size(), start + static_cast<std::size_t>(request.pageSize));
  out.rows.assign(std::make_move_iterator(rows.begin() + static_cast<std::ptrdiff_t>(start)),
                  std::make_move_iterator(rows.begin() + static_cast<std::ptrdiff_t>(end)));
  return out;
}

}  // namespace nimbora::core
