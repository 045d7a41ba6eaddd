// The highlight slot of run properties: a:highlight around one colour.
//
// An unchanged highlight is copied byte for byte; a changed colour is spliced
// into the element as read, so the wrapper's attributes, other children and
// white space survive; a removal drops the element only when nothing but the
// colour would go. Any edit that would drop content the model does not hold
// is refused with an error naming what would be lost.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dml/color.hh"
#include "dml/namespaces.hh"
#include "dml/text_error.hh"
#include "dml/text_scope.hh"

namespace quarn::dml {

struct HighlightSource {
  std::string source;            // the whole a:highlight element as read
  std::uint64_t color_start = 0;  // the colour child's tag, offset in source
  std::uint64_t color_end = 0;    // just after the colour child
  Color color;
  // The colour child is a valid kind the colour model does not represent
  // (a:scrgbClr, a:hslClr): `color` is unused, the element is written back
  // as read while no highlight is set, and a new colour replaces the child.
  bool color_unmodelled = false;
  bool operator==(const HighlightSource&) const = default;
};

// (name, unescaped value) pairs; only xmlns and xmlns:* act as declarations.
using DeclarationList = std::vector<std::pair<std::string, std::string>>;

[[nodiscard]] DeclarationList highlight_declarations(const AttributePairs& attributes,
                                                     const BindingList& scope_bindings);
// The element inside a "scope" element carrying the declarations; the second
// member is the element's offset in the fragment.
[[nodiscard]] std::pair<std::string, std::size_t> build_highlight_fragment(
    const DeclarationList& declarations, std::string_view element);
[[nodiscard]] TextResult<bool> is_drawingml_highlight(const DeclarationList& declarations,
                                                      std::string_view element);

struct HighlightRead {
  Color color;
  std::uint64_t color_start = 0;
  std::uint64_t color_end = 0;
  bool color_unmodelled = false;  // a:scrgbClr or a:hslClr: `color` unused
};
[[nodiscard]] TextResult<HighlightRead> read_highlight(std::string_view element,
                                                       const DeclarationList& declarations);
[[nodiscard]] TextResult<Color> read_highlight_color(std::string_view fragment,
                                                     std::uint64_t offset);
// Appends the highlight (possibly nothing) to `out`.
[[nodiscard]] TextResult<void> write_highlight(const std::optional<Color>& highlight,
                                               const std::optional<HighlightSource>& source,
                                               const DeclarationList& declarations,
                                               std::string& out);
// The same with the source held elsewhere (none: null).
[[nodiscard]] TextResult<void> write_highlight(const std::optional<Color>& highlight,
                                               const HighlightSource* source,
                                               const DeclarationList& declarations,
                                               std::string& out);
// Colour equality in which the val of a value-less transform does not count.
[[nodiscard]] bool highlight_color_eq(const Color& a, const Color& b);

[[nodiscard]] TextResult<bool> has_opaque_transform_attributes(std::string_view source,
                                                               const DeclarationList& declarations);
[[nodiscard]] bool has_unmodelled_colour_attributes(const xml::StartTag& tag);
[[nodiscard]] bool has_non_namespace_attributes(const xml::StartTag& tag);
[[nodiscard]] TextResult<DeclarationList> collect_namespace_declarations(const xml::StartTag& tag);
[[nodiscard]] bool rebinds_drawingml_prefix(const DeclarationList& declarations);
[[nodiscard]] TextResult<void> write_highlight_color(std::string& out, const Color& color,
                                                     const DeclarationList& declarations);

}  // namespace quarn::dml
