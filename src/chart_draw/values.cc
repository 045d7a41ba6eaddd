/*
 * Turns the cached numbers of chart series into stacked spans and the value range they cover.
 * Points are collected per series, can be filled with zeros over an index set shared by the
 * series, then stacked by point index with positive and negative values kept apart, and last
 * measured for the domain. Results held per series keep the input order, so entry i belongs to
 * series i. The first refusal ends a step and goes back through its Result.
 */
#include "chart_draw/values.hh"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <unordered_map>

#include "chart/namespaces.hh"
#include "chart_draw/text.hh"

namespace quarn::chart_draw {

Result<void> check_finite_values(std::span<const double> values, std::string_view subject) {
  for (double v : values) {
    if (!std::isfinite(v)) return std::unexpected(refuse(subject, number_text(v)));
  }
  return {};
}

Result<void> check_series_values(const Series& series) {
  for (const auto& s : series) {
    if (auto r = check_finite_values(s.value_source.values, "c:val/c:numCache"); !r) return r;
  }
  return {};
}

Result<std::vector<SeriesPoints>> collect_series_points(const Series& series) {
  std::vector<SeriesPoints> out;
  out.reserve(series.size());
  for (const auto& s : series) {
    auto cached = numcache_points(s.value_source);
    if (!cached) return std::unexpected(cached.error());
    SeriesPoints points;
    points.count = cached->count;
    points.points.reserve(cached->points.size());
    for (auto [k, v] : cached->points) points.points.emplace_back(k, v);
    out.push_back(std::move(points));
  }
  return out;
}

namespace {

Result<uint32_t> source_count(const chart::SeriesDataSource& source, size_t n) {
  auto list = chart::point_index_list(source.cache.indices, source.point_count, n);
  if (!list) return std::unexpected(list.error());
  return list->count;
}

}  // namespace

// Takes the largest count found in the value and category caches, so a longer category list keeps
// its slots: counts of 4 for the values and 6 for the categories give 6. A successful result is at
// least 1.
Result<uint64_t> category_count(const Series& series) {
  uint64_t n = 0;
  for (const auto& s : series) {
    auto values = source_count(s.value_source.source, s.value_source.values.size());
    if (!values) return std::unexpected(values.error());
    n = std::max<uint64_t>(n, *values);
    if (s.category_source) {
      auto count = std::visit(
          [](const auto& ref) { return source_count(ref.source, ref.values.size()); },
          *s.category_source);
      if (!count) return std::unexpected(count.error());
      n = std::max<uint64_t>(n, *count);
    }
  }
  if (n == 0) return std::unexpected(refuse("c:ser", "cached series contain no points"));
  return n;
}

std::vector<uint64_t> zero_fill_indices(const std::vector<SeriesPoints>& points, uint64_t n) {
  std::set<uint64_t> cached;
  for (const auto& s : points)
    for (const auto& p : s.points) cached.insert(p.first);
  std::set<uint64_t> out = cached;
  if (n > 0) {
    out.insert(0);
    out.insert(n - 1);
  }
  // Neighbours are taken from the cached set, not from the growing output, or each added index
  // would bring in its own neighbours. With n = 6 and only index 3 cached the result is 0, 2, 3,
  // 4, 5; index 1 is left out because the line from 0 to 2 is flat at zero anyway.
  for (uint64_t d : cached) {
    if (d > 0) out.insert(d - 1);
    if (d + 1 < n) out.insert(d + 1);
  }
  return {out.begin(), out.end()};
}

std::vector<SeriesPoints> zero_fill_series_points(const std::vector<SeriesPoints>& points,
                                                  uint64_t n) {
  // The indices are the union over the series, so the filled series share one ascending index list
  // and differ only in their values.
  const std::vector<uint64_t> indices = zero_fill_indices(points, n);
  std::vector<SeriesPoints> out;
  out.reserve(points.size());
  for (const auto& s : points) {
    // Of two pairs with one index the later in cache order wins.
    std::unordered_map<uint64_t, double> by_index;
    by_index.reserve(s.points.size());
    for (const auto& [k, v] : s.points) by_index[k] = v;
    SeriesPoints filled;
    filled.count = s.count;
    filled.points.reserve(indices.size());
    for (uint64_t k : indices) {
      auto it = by_index.find(k);
      filled.points.emplace_back(k, it == by_index.end() ? 0.0 : it->second);
    }
    out.push_back(std::move(filled));
  }
  return out;
}

Result<std::vector<std::vector<StackedPoint>>> stack_series_values(
    const std::vector<SeriesPoints>& points, bool stacked, bool percent) {
  const auto aggregate = [](std::string_view what) {
    return std::unexpected(refuse("chart geometry aggregate", std::string(what) + " is nonfinite"));
  };
  std::unordered_map<uint64_t, std::pair<double, double>> totals;  // positive, negative
  // Shares need the complete total of an index before the first division, hence a pass of its own
  // over the series.
  if (percent) {
    for (const auto& s : points) {
      for (const auto& [k, v] : s.points) {
        auto& t = totals[k];
        if (v >= 0) {
          t.first += v;
          if (!std::isfinite(t.first)) return aggregate("stacked percentage total");
        } else {
          t.second += std::fabs(v);
          if (!std::isfinite(t.second)) return aggregate("stacked percentage total");
        }
      }
    }
  }
  std::unordered_map<uint64_t, std::pair<double, double>> sums;
  std::vector<std::vector<StackedPoint>> out;
  out.reserve(points.size());
  for (const auto& s : points) {
    std::vector<StackedPoint> stack;
    stack.reserve(s.points.size());
    for (const auto& [k, v] : s.points) {
      double o = v;
      if (percent) {
        auto it = totals.find(k);
        if (it != totals.end()) {
          // Each value is divided by the total of its own sign. Values 3, -1 and 1 at one index
          // have totals 4 and 1 and become 0.75, -1 and 0.25; stacked, they span 0 to 0.75, 0 to
          // -1 and 0.75 to 1.
          const double total = v >= 0 ? it->second.first : it->second.second;
          // A total of zero means the value itself is zero, which then stays as it is instead of
          // becoming 0/0.
          if (total != 0) o = v / total;
        }
      }
      if (stacked) {
        // The running sums outlive the loop over one series, which is what puts the next series on
        // top. An index that occurs twice within a series also stacks on itself.
        auto& sum = sums[k];
        double& running = o >= 0 ? sum.first : sum.second;
        const double base = running;
        const double top = base + o;
        if (!std::isfinite(top)) return aggregate("stacked value total");
        running = top;
        stack.push_back({k, base, top});
      } else {
        stack.push_back({k, 0, o});
      }
    }
    out.push_back(std::move(stack));
  }
  return out;
}

Result<ValueDomain> stacked_domain(const std::vector<std::vector<StackedPoint>>& stacks) {
  double lower = 0, upper = 0;
  for (const auto& s : stacks) {
    for (const auto& p : s) {
      for (double v : {p.base, p.top}) {
        // Unstacked values arrive here without an earlier finiteness check in the stacking step.
        if (!std::isfinite(v))
          return std::unexpected(refuse("chart geometry domain", "aggregate produced a nonfinite value"));
        lower = std::min(lower, v);
        upper = std::max(upper, v);
      }
    }
  }
  // Both bounds start at 0, so the domain contains zero and the two can be equal only at 0. Empty
  // or all-zero stacks then get 0 to 1, a range of nonzero length.
  if (lower == upper) upper = 1.0;
  return ValueDomain{lower, upper};
}

}  // namespace quarn::chart_draw
