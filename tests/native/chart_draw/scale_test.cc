// Nice-number scales, value domains and coordinate mapping.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

#include "chart/error.hh"
#include "chart_draw/geometry.hh"
#include "chart_draw/scale.hh"

namespace quarn::chart_draw {
namespace {

// a and b are the data bounds in either order, and min and max are optional fixed ends. A refused
// row compares only the error text, so its zero minimum and maximum carry no meaning.
struct ScaleCase {
  double a, b;
  std::optional<double> min, max;
  std::vector<double> ticks;  // empty when `error` is set
  double minimum, maximum;
  // Success is marked by an empty string, not null, because the loop reads the first character.
  const char* error;
};

TEST(AxisScale, NiceNumberScales) {
  const double nan = std::nan("");
  // In the ordinary rows a free end moves outward to a multiple of the step: 17 and 3 give 0 to 20
  // by 5. A fixed end stays exact even off the step, so 4 to 16 keeps just the ticks 5, 10 and 15.
  // A fixed maximum of 5 below data of 10 to 20 still gives a scale, 0 to 5.
  const ScaleCase cases[] = {
      {0, 100, {}, {}, {0, 20, 40, 60, 80, 100}, 0, 100, ""},
      {17, 3, {}, {}, {0, 5, 10, 15, 20}, 0, 20, ""},
      {7, 7, {}, {}, {2, 4, 6, 8, 10, 12}, 2, 12, ""},
      {0, 0, {}, {}, {-1, -0.5, 0, 0.5, 1}, -1, 1, ""},
      {12, 20, 12, {}, {12, 14, 16, 18, 20}, 12, 20, ""},
      {3, 17, 4, 16, {5, 10, 15}, 4, 16, ""},
      {10, 20, {}, 5, {0, 1, 2, 3, 4, 5}, 0, 5, ""},
      {10, 20, 25, {}, {25, 26, 27, 28, 29, 30}, 25, 30, ""},
      {0, 10, {}, 0, {-5, -4, -3, -2, -1, 0}, -5, 0, ""},
      {-5, -5, {}, {}, {-8, -6, -4, -2}, -8, -2, ""},
      {-1.7e308, 1.7e308, {}, {}, {-1.7e308, -1e308, 0, 1e308, 1.7e308}, -1.7e308, 1.7e308, ""},
      // Ticks are (k + D) × u; the labels show them through "General".
      {0, 0.5, {}, {}, {0, 0.1, 0.2, 0.30000000000000004, 0.4, 0.5}, 0, 0.5, ""},
      {0, 10, 5, 5, {}, 0, 0, "ChartML c:scaling has invalid value: minimum 5 is not less than maximum 5"},
      {0, 10, 6, 5, {}, 0, 0, "ChartML c:scaling has invalid value: minimum 6 is not less than maximum 5"},
      {nan, 1, {}, {}, {}, 0, 0,
       "ChartML chart axis scale has invalid value: scale bounds and target tick count must be finite and valid"},
  };
  for (const auto& c : cases) {
    auto scale = compute_axis_scale(c.a, c.b, c.min, c.max);
    if (*c.error) {
      ASSERT_FALSE(scale) << c.a << " " << c.b;
      EXPECT_EQ(chart::to_string(scale.error()), c.error);
      // A refused result holds no scale, so the checks below must not dereference it.
      continue;
    }
    ASSERT_TRUE(scale) << c.a << " " << c.b << ": " << chart::to_string(scale.error());
    // The comparison is exact, which is why the table spells out 0.30000000000000004, the double
    // that 3 × 0.1 yields.
    EXPECT_EQ(scale->ticks, c.ticks) << c.a << " " << c.b;
    EXPECT_EQ(scale->minimum, c.minimum);
    EXPECT_EQ(scale->maximum, c.maximum);
  }
  auto near_zero = compute_axis_scale(0, 1, -1e-13, {});
  ASSERT_TRUE(near_zero);
  // Equality treats -0 and 0 as the same value, so the sign bit has to be read directly.
  EXPECT_FALSE(std::signbit(near_zero->ticks.front())) << "a zero tick is never -0";
  EXPECT_EQ(*nice_tick_step(0.2), 0.2);
  EXPECT_EQ(*nice_tick_step(5), 5);
}

TEST(ValueDomains, RangesAndMapping) {
  // Folds both outcomes into one string, either the bounds with six decimals or the error text.
  auto domain = [](std::vector<double> v, bool zero) {
    auto d = value_domain(v, zero);
    return d ? std::to_string(d->low) + ".." + std::to_string(d->high) : chart::to_string(d.error());
  };
  EXPECT_EQ(domain({3, 9, 5}, false), "3.000000..9.000000");
  EXPECT_EQ(domain({3, 9, 5}, true), "0.000000..9.000000");
  EXPECT_EQ(domain({-2, -8}, true), "-8.000000..0.000000");
  // Equal values widen by half their size, 7 ± 3.5; zero has no size to halve and takes ± 1
  // instead.
  EXPECT_EQ(domain({7, 7}, false), "3.500000..10.500000");
  EXPECT_EQ(domain({0, 0}, false), "-1.000000..1.000000");
  EXPECT_EQ(domain({0, 0}, true), "0.000000..1.000000");
  EXPECT_EQ(domain({}, false), "ChartML c:numCache has invalid value: cached series contain no points");
  EXPECT_EQ(domain({1, std::nan("")}, false), "ChartML chart geometry cache has invalid value: NaN");

  EXPECT_EQ(*normalize_in_domain(5, 0, 10, false), 0.5);
  EXPECT_EQ(*normalize_in_domain(0, 0, 10, true), 1);
  EXPECT_EQ(chart::to_string(normalize_in_domain(1, 5, 5, false).error()),
            "ChartML chart geometry domain has invalid value: cannot map finite domain 5 to 5");
  EXPECT_EQ(*domain_x_coordinate(2, 0, 8, 50, 100, false), 75);
  // Page y grows downward, so a quarter of the way up the domain is three quarters down the plot:
  // 20 + 0.75 × 200 = 170.
  EXPECT_EQ(*domain_y_coordinate(2, 0, 8, 20, 200, false), 170);
  EXPECT_EQ(*domain_y_coordinate(2, 0, 8, 20, 200, true), 70);
  const PlotBounds plot{0, 0, 400, 100};
  // Four categories share a width of 400, so each slot is 100 wide and its point sits at the
  // middle.
  EXPECT_EQ(category_point_position(0, 1, 4, false, plot, {0, 2}, false)->x, 50);
  EXPECT_EQ(category_point_position(3, 1, 4, false, plot, {0, 2}, false)->x, 350);
  EXPECT_EQ(category_point_position(0, 1, 4, true, plot, {0, 2}, false)->x, 350);
}

TEST(PathBuilders, ArcsAndPolylines) {
  const double pi = std::numbers::pi;
  struct Case {
    double sweep;
    size_t cubics;
  };
  // Each started quarter turn takes one cubic, whatever the sign of the sweep.
  for (const Case c : {Case{pi, 2}, Case{0.1, 1}, Case{2 * pi, 4}, Case{-pi / 2, 1}}) {
    std::vector<dml::ScenePathSegment> path;
    append_arc_cubics(path, 0, 0, 10, 0, c.sweep);
    EXPECT_EQ(path.size(), c.cubics) << c.sweep;
    EXPECT_NEAR(path.back().points[2].x, 10 * std::cos(c.sweep), 1e-9);
    EXPECT_NEAR(path.back().points[2].y, 10 * std::sin(c.sweep), 1e-9);
  }
  std::vector<dml::ScenePathSegment> quarter;
  append_arc_cubics(quarter, 0, 0, 10, 0, -pi / 2);
  EXPECT_LT(quarter[0].points[0].y, 0) << "a negative sweep turns counter-clockwise on the page";
  const std::vector<Point> three{{0, 0}, {1, 1}, {2, 0}};
  // Closing adds one segment to the three that the points need.
  EXPECT_EQ(polyline_path(three, true).segments.size(), 4u);
  EXPECT_TRUE(polyline_path({}, true).segments.empty());
}

}  // namespace
}  // namespace quarn::chart_draw
