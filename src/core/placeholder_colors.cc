/*
 * Replaces the placeholder colours in a piece of style XML, `schemeClr` elements whose value is
 * `phClr`, by the actual colour of the reference that uses the style. One pass over the text keeps
 * a stack of open elements for namespaces and recognition, and records a byte range with new XML
 * for each placeholder. The ranges are applied together at the end, so text outside them is not
 * reserialised. Anything the colour model cannot carry over is refused rather than dropped.
 */
#include "core/placeholder_colors.hh"

#include <vector>

#include "core/recognised_elements.hh"
#include "dml/namespaces.hh"
#include "xml/attributes.hh"
#include "xml/namespace_scope.hh"
#include "xml/opaque.hh"
#include "xml/splice.hh"
#include "xml/tokenizer.hh"
#include "xml/writer.hh"

namespace quarn::core {
namespace {

// Reader errors and refused colours alike end up here, so a caller sees one kind of error, naming
// the part.
PresentationError placeholder_colors_refused(std::string_view part, std::string reason) {
  return PresentationError::malformed_part(std::string(part), std::move(reason));
}

// One entry per open element that has content. `recognised` holds only when the element and all
// its ancestors are recognised, so a placeholder below an unknown element stays as it is. `scope`
// holds the namespaces its children inherit.
struct PlaceholderColorsOpen {
  bool recognised = false;
  xml::NamespaceScope scope;
};

}  // namespace

// `actual` is needed only once a placeholder turns up; text without one is accepted when it is
// empty.
Result<std::string> import_placeholder_colors(std::string_view text, const std::optional<dml::Color>& actual,
                                              std::string_view part) {
  auto reader_error = [&](const xml::OxmlError& error) { return placeholder_colors_refused(part, xml::to_string(error)); };
  xml::Reader reader(text);
  std::vector<PlaceholderColorsOpen> open;
  xml::ReplacementList replacements;
  for (;;) {
    auto event = reader.next();
    if (!event) return std::unexpected(reader_error(xml::OxmlError(event.error())));
    if (event->kind == xml::EventKind::kEof) break;
    if (event->kind == xml::EventKind::kEnd) {
      if (!open.empty()) open.pop_back();
      continue;
    }
    if (!event->is_element()) continue;
    const xml::StartTag tag = event->tag();
    // The tag's own declarations are added before its name is resolved, because an element may
    // declare the very prefix it uses.
    auto scope = xml::child_namespace_scope(open.empty() ? xml::NamespaceScope{} : open.back().scope, tag);
    if (!scope) return std::unexpected(reader_error(scope.error()));
    const std::string_view uri = xml::resolve_element_namespace(*scope, tag.name()).value_or("");
    const std::string_view local = xml::local_name(tag.name());
    const bool recognised = (open.empty() || open.back().recognised) && is_recognised_element(uri, local);
    if (recognised && uri == dml::kDrawingMlNamespace && local == "schemeClr") {
      bool placeholder = false;
      bool foreign_attribute = false;
      // Attributes come in any order, so both findings are collected first and judged after the
      // loop. An extra attribute matters only on a placeholder, and namespace declarations do not
      // count as extra.
      for (xml::Attributes it(tag);;) {
        auto attribute = it.next();
        if (!attribute) return std::unexpected(reader_error(xml::OxmlError(attribute.error())));
        if (!*attribute) break;
        const std::string_view name = (*attribute)->name;
        if (name == "val") {
          placeholder = placeholder || (*attribute)->raw_value == "phClr";
        } else if (name != "xmlns" && !name.starts_with("xmlns:")) {
          foreign_attribute = true;
        }
      }
      if (placeholder) {
        if (!actual) return std::unexpected(placeholder_colors_refused(part, "source style placeholder color has no actual reference"));
        // Substituting a colour that is itself `phClr` would only put another placeholder in the
        // output.
        if (actual->kind == dml::ColorKind::kScheme && actual->val == "phClr") {
          return std::unexpected(placeholder_colors_refused(part, "source style reference has unresolved placeholder color"));
        }
        if (foreign_attribute) return std::unexpected(placeholder_colors_refused(part, "unrepresentable source placeholder-color attribute"));
        std::string element;
        std::expected<dml::Color, dml::ColorError> read;
        if (tag.empty) {
          element = xml::serialize_empty_tag(tag);
          read = dml::read_color_for_import(tag);
        } else {
          // A second reader starts at this tag to capture the whole element, leaving the main
          // reader just past the start tag. The main loop therefore still walks the children and
          // keeps its stack in step.
          xml::Reader again(text.substr(event->offset));
          auto start = again.next();
          if (!start) return std::unexpected(reader_error(xml::OxmlError(start.error())));
          auto captured = xml::capture_subtree(again, *start);
          if (!captured) return std::unexpected(reader_error(captured.error()));
          element = std::string(captured->xml);
          xml::Reader colour_reader(element);
          auto colour_start = colour_reader.next();
          if (!colour_start) return std::unexpected(reader_error(xml::OxmlError(colour_start.error())));
          read = dml::read_color_element(colour_reader, *colour_start);
        }
        if (!read) return std::unexpected(placeholder_colors_refused(part, dml::fmt_color_error(read.error())));
        // Only the transforms are taken from the colour read here, so other content would be lost
        // without notice.
        if (!read->opaque.empty()) {
          return std::unexpected(placeholder_colors_refused(part, "unrepresentable opaque source placeholder-color payload"));
        }
        dml::Color replaced = *actual;
        // The actual colour's transforms come first and the placeholder's follow, as order affects
        // the result: `accent1` with `lumMod`, put into a placeholder with `tint`, becomes
        // `accent1` with `lumMod`, then `tint`.
        replaced.transforms.insert(replaced.transforms.end(), read->transforms.begin(), read->transforms.end());
        std::string written;
        xml::Writer writer(written);
        dml::write_color(writer, replaced);
        // Offsets count from the start of the original `text`: an element of 30 bytes at offset 40
        // is recorded as 40 to 70. They hold because nothing is changed until the pass is over.
        replacements.push_back({std::move(written), uint64_t(event->offset), uint64_t(event->offset) + element.size()});
      }
    }
    // An empty element has no children to inherit its state, so it is not pushed. The scope is
    // moved out here, after its last use.
    if (!tag.empty) open.push_back({recognised, std::move(*scope)});
  }
  auto out = xml::apply_replacements(text, replacements);
  if (!out) return std::unexpected(placeholder_colors_refused(part, "overlapping source placeholder-color surface"));
  return std::move(*out);
}

}  // namespace quarn::core
