/*
 * Turns a style resolution error into a one-line message by visiting its variant, with one visitor
 * overload per alternative.
 */
#include "scene/error.hh"


namespace quarn::scene {

std::string describe_style_error(const StyleResolutionError& error) {
  struct Printer {
    // Index 5 in a list of 3 with kind "fill" reads "fill style index 5 is outside the 3 available
    // entries".
    std::string operator()(const StyleResolutionError::IndexOutOfRange& e) const {
      return e.kind + " style index " + std::to_string(e.index) + " is outside the " +
             std::to_string(e.available) + " available entries";
    }
    std::string operator()(const StyleResolutionError::UnresolvedPlaceholderColour& e) const {
      return e.kind + " style retains an unresolved phClr placeholder colour";
    }
    std::string operator()(const StyleResolutionError::Unresolvable& e) const {
      return "cannot resolve " + e.what + " to a concrete value: " + e.message;
    }
  };
  return std::visit(Printer{}, error.value);
}

}  // namespace quarn::scene
