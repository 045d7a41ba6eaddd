// Cutting the colour transforms out of one theme slot's a:srgbClr. A
// transform is cut only when it holds nothing but its value: anything the
// cut would lose is refused instead.
#include <algorithm>
#include <array>

#include "core/theme_part_edit.hh"
#include "xml/namespace_scope.hh"
#include "xml/tokenizer.hh"

namespace quarn::core {
namespace {

constexpr const char* kThemeColorStripOperation = "edit theme color";

// Matched by local name among the direct children of the slot's srgbClr. A child with a name not
// listed here is left in place.
constexpr std::array<std::string_view, 28> kTransforms = {
    "tint",   "shade",    "comp",     "inv",    "gray",     "alpha",    "alphaOff",
    "alphaMod", "hue",    "hueOff",   "hueMod", "sat",      "satOff",   "satMod",
    "lum",    "lumOff",   "lumMod",   "red",    "redOff",   "redMod",   "green",
    "greenOff", "greenMod", "blue",   "blueOff", "blueMod", "gamma",    "invGamma"};

PresentationError theme_color_strip_refused(std::string reason) {
  return PresentationError::shape_mutation(kThemeColorStripOperation, std::move(reason));
}

// Tests for the four XML white space characters; empty text passes too.
bool blank(std::string_view text) {
  return text.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

// Only the value and namespace declarations may go with a cut transform.
Result<void> check_transform_attributes(const xml::StartTag& tag) {
  // A namespace declaration can go because a transform that is cut has no children left to use it.
  // Anything else beside val would be lost data, so it stops the edit.
  for (xml::Attributes it(tag);;) {
    auto next = it.next();
    if (!next) return std::unexpected(theme_color_strip_refused(xml::to_string(next.error())));
    if (!*next) return {};
    std::string_view name = (*next)->name;
    if (name != "val" && name != "xmlns" && !name.starts_with("xmlns:")) {
      return std::unexpected(theme_color_strip_refused("color transform contains opaque attributes"));
    }
  }
}

}  // namespace

Result<std::string> strip_theme_color_transforms(std::string_view xml, std::string_view slot) {
  // Compared as a whole with the stack of open elements, so an srgbClr under another slot or
  // elsewhere in the theme does not match.
  const std::array<std::string_view, 5> colour_path = {"theme", "themeElements", "clrScheme", slot,
                                                       "srgbClr"};
  xml::Reader reader(xml);
  xml::NamespaceStack scopes;
  std::vector<std::string_view> names;
  std::vector<xml::ByteSpan> cuts;
  // The start of the transform whose end tag is awaited, when one is open.
  bool in_transform = false;
  uint64_t transform_start = 0;
  for (;;) {
    // Taken before next(), so it is the offset of the event's first byte, where a cut has to
    // begin.
    const uint64_t before = reader.offset();
    auto event = reader.next();
    if (!event) return std::unexpected(theme_color_strip_refused(xml::to_string(event.error())));
    if (event->kind == xml::EventKind::kEof) break;
    // Between the start and end tags of a transform, blank text alone is accepted. A child
    // element, a comment or other text ends the call with an error, and no partly cut text is
    // returned.
    if (in_transform) {
      if (event->kind == xml::EventKind::kEnd) {
        cuts.push_back({transform_start, reader.offset()});
        in_transform = false;
        // The continue below skips the general end tag handling, so the scope and the name of the
        // transform have to be popped here.
        scopes.pop();
        names.pop_back();
      } else if (event->is_element()) {
        return std::unexpected(theme_color_strip_refused("color transform contains opaque child payload"));
      } else if (event->kind != xml::EventKind::kText || !blank(event->raw)) {
        return std::unexpected(theme_color_strip_refused("color transform contains opaque body payload"));
      }
      continue;
    }
    if (event->is_element()) {
      const xml::StartTag tag = event->tag();
      const bool empty = event->kind == xml::EventKind::kEmpty;
      xml::Result<xml::NamespaceScope> scope = scopes.enter(tag, empty, reader.version());
      if (!scope) return std::unexpected(theme_color_strip_refused(xml::to_string(scope.error())));
      auto uri = xml::resolve_element_namespace(*scope, tag.name());
      const bool drawing = uri && *uri == kDrawingMlNamespace;
      const std::string_view local = xml::local_name_of(tag.name());
      const bool transform = std::ranges::equal(names, colour_path) &&
                             std::ranges::find(kTransforms, local) != kTransforms.end();
      if (transform) {
        // The name is matched before the namespace on purpose of this check: a same-named child
        // from another namespace is refused, not passed over.
        if (!drawing) return std::unexpected(theme_color_strip_refused("foreign color transform lookalike"));
        if (auto checked = check_transform_attributes(tag); !checked) {
          return std::unexpected(std::move(checked.error()));
        }
        if (empty) {
          cuts.push_back({before, reader.offset()});
        } else {
          in_transform = true;
          transform_start = before;
          names.push_back(local);
        }
        continue;
      }
      // An empty string stands for an element outside DrawingML, so no path matches through it. A
      // self-closing element is not pushed, as no end event would pop it.
      if (!empty) names.push_back(drawing ? local : std::string_view());
    } else if (event->kind == xml::EventKind::kEnd) {
      scopes.pop();
      if (!names.empty()) names.pop_back();
    }
  }
  std::string out;
  out.reserve(xml.size());
  uint64_t copied = 0;
  // Cuts were recorded in document order and do not overlap, so one forward pass is enough. With
  // cuts 10-20 and 20-35 in 50 bytes, it copies 0-10, then nothing, and the tail 35-50 follows
  // after the loop. Without cuts the input comes back unchanged.
  for (const xml::ByteSpan& cut : cuts) {
    out.append(xml.substr(copied, cut.start - copied));
    copied = cut.end;
  }
  out.append(xml.substr(copied));
  return out;
}

}  // namespace quarn::core
