/*
 * Pins the exact text that fmt_geometry_error gives for errors built through the GeometryError
 * factories. A table pairs a constructed error with its full expected string and one loop compares
 * the two, so a change in wording, argument order or punctuation fails here. The reader and guide
 * tests compare the same strings, so a reworded message has to be changed there as well.
 */
#include "dml/geometry_error.hh"

#include <gtest/gtest.h>

namespace quarn::dml {
namespace {

TEST(GeometryError, PrintsEachVariant) {
  // Arguments land in the text as given. An empty preset name leaves the message ending in a colon
  // and a space, and operation_arity takes the expected count before the actual one.
  const std::pair<GeometryError, const char*> cases[] = {
      {GeometryError::xml("missing closing a:gdLst"), "missing closing a:gdLst"},
      {GeometryError::unexpected_element("a:prstGeom"),
       "unexpected custom geometry element: a:prstGeom"},
      {GeometryError::missing_attribute("pt", "x"), "DrawingML pt requires @x"},
      {GeometryError::invalid_attribute("path", "w", "-1"), "DrawingML path has invalid @w: -1"},
      {GeometryError::missing_path_list(), "custom geometry requires a path list"},
      {GeometryError::empty_formula(), "empty guide formula"},
      {GeometryError::empty_operand(), "empty guide operand"},
      {GeometryError::unknown_preset(""), "unknown DrawingML preset geometry: "},
      {GeometryError::unknown_operation("VAL"), "unknown guide operation: VAL"},
      {GeometryError::operation_arity("MulDiv", 3, 2),
       "guide operation MulDiv expects 3 arguments, got 2"},
      {GeometryError::unknown_guide("x9"), "unknown guide: x9"},
      {GeometryError::duplicate_guide("w"), "duplicate guide: w"},
      {GeometryError::unknown_adjust_override("adj3"), "unknown adjust override: adj3"},
      {GeometryError::division_by_zero(), "division by zero"},
      {GeometryError::non_finite_value("shape width"), "non-finite value: shape width"},
      {GeometryError::no_current_point(), "path command requires a current point"},
      {GeometryError::non_positive_arc_radii(), "arc radii must be positive"},
      {GeometryError::too_many_arc_segments(), "arc sweep requires too many segments"},
  };
  // EXPECT, unlike ASSERT, goes on after a mismatch, so one run lists all wrong messages.
  for (const auto& [error, text] : cases) EXPECT_EQ(fmt_geometry_error(error), text);
}

}  // namespace
}  // namespace quarn::dml
