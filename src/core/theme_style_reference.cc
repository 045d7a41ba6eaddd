/*
 * Scans the theme as a stream of XML events, keeping a stack of open element names beside a stack
 * of namespace scopes, until it reaches the requested entry of the list. That entry is cut out as
 * text with the scope in force there and passed through a chain of conversions: wrapped as shape
 * properties, read, merged, written back under one known prefix, recoloured and read again. Effect
 * styles take an extra step that unwraps their children. A failure at any stage ends the chain
 * with a malformed-part error naming the caller's part.
 */
#include "core/theme_style_reference.hh"

#include <array>
#include <vector>

#include "core/placeholder_colors.hh"
#include "dml/shape_properties_merge.hh"
#include "xml/attributes.hh"
#include "xml/fragment_namespaces.hh"
#include "xml/namespace_scope.hh"
#include "xml/opaque.hh"
#include "xml/tokenizer.hh"

namespace quarn::core {
namespace {

constexpr std::string_view kThemeStyleReferenceA = "http://schemas.openxmlformats.org/drawingml/2006/main";

PresentationError theme_style_reference_refused(std::string_view part, std::string reason) {
  return PresentationError::malformed_part(std::string(part), std::move(reason));
}

// Flattens the bindings in force into a plain declaration list, the form
// qualify_fragment_namespaces takes.
std::vector<xml::NamespaceDeclaration> theme_style_reference_declarations_of(const xml::NamespaceScope& scope) {
  std::vector<xml::NamespaceDeclaration> out;
  for (auto& [prefix, uri] : scope.bindings()) out.push_back({prefix, uri});
  return out;
}

// An empty text counts as space, since the loop finds nothing to reject.
bool ascii_space(std::string_view text) {
  for (char c : text) {
    if (c != ' ' && c != '\t' && c != '\n' && c != '\f' && c != '\r') return false;
  }
  return true;
}

// The children of an a:effectStyle, each whole, in order.
Result<std::string> effect_style_body(std::string_view fragment, std::string_view part) {
  auto reader_error = [&](const xml::OxmlError& error) { return theme_style_reference_refused(part, xml::to_string(error)); };
  xml::Reader reader(fragment);
  auto first = reader.next();
  if (!first) return std::unexpected(reader_error(xml::OxmlError(first.error())));
  if (first->kind == xml::EventKind::kEmpty) return std::unexpected(theme_style_reference_refused(part, "source effect style is empty"));
  const xml::StartTag owner = first->tag();
  // The owner tag is dropped from the result, so an attribute on it would vanish silently.
  // Namespace declarations are tolerated; anything else is refused.
  for (xml::Attributes it(owner);;) {
    auto attribute = it.next();
    if (!attribute) return std::unexpected(reader_error(xml::OxmlError(attribute.error())));
    if (!*attribute) break;
    const std::string_view name = (*attribute)->name;
    if (name != "xmlns" && !name.starts_with("xmlns:")) {
      return std::unexpected(theme_style_reference_refused(part, "unrepresentable source effect-style owner attribute"));
    }
  }
  std::string body;
  for (;;) {
    auto event = reader.next();
    if (!event) return std::unexpected(reader_error(xml::OxmlError(event.error())));
    switch (event->kind) {
      // capture_subtree consumes a child together with its end tag, so an end event seen here
      // belongs to the effect style itself and closes the body.
      case xml::EventKind::kEnd:
      case xml::EventKind::kEof:
        return body;
      case xml::EventKind::kEmpty:
        body += xml::serialize_empty_tag(event->tag());
        break;
      case xml::EventKind::kStart: {
        auto child = xml::capture_subtree(reader, *event);
        if (!child) return std::unexpected(reader_error(child.error()));
        body += child->xml;
        break;
      }
      case xml::EventKind::kText:
        // Indentation between children is dropped; other text falls through to the refusal, as do
        // comments and the remaining event kinds.
        if (ascii_space(event->raw)) break;
        [[fallthrough]];
      default:
        return std::unexpected(theme_style_reference_refused(part, "unrepresentable source effect-style owner payload"));
    }
  }
}

}  // namespace

Result<dml::ShapeProperties> resolve_theme_style_reference(std::string_view theme_xml, std::string_view list,
                                                           std::uint32_t index,
                                                           const std::optional<dml::Color>& colour,
                                                           std::string_view part) {
  auto reader_error = [&](const xml::OxmlError& error) { return theme_style_reference_refused(part, xml::to_string(error)); };
  auto properties_error = [&](const dml::ShapePropertiesError& error) {
    return theme_style_reference_refused(part, dml::fmt_shape_properties_error(error));
  };
  const std::array<std::string_view, 4> path_to_list = {"theme", "themeElements", "fmtScheme", list};
  xml::Reader reader(theme_xml);
  // Holds the outermost scope plus one scope per open element, so it stays one longer than path
  // and back() is the parent scope of the next tag.
  std::vector<xml::NamespaceScope> scopes{xml::NamespaceScope{}};
  std::vector<std::string> path;  // DrawingML local names, "" for others
  std::uint32_t counter = 0;
  std::string style;
  xml::NamespaceScope style_scope;
  bool found = false;
  while (!found) {
    auto event = reader.next();
    if (!event) return std::unexpected(reader_error(xml::OxmlError(event.error())));
    if (event->kind == xml::EventKind::kEof) break;
    if (event->kind == xml::EventKind::kEnd) {
      if (!path.empty()) {
        path.pop_back();
        scopes.pop_back();
      }
      continue;
    }
    if (!event->is_element()) continue;
    const xml::StartTag tag = event->tag();
    // The scope is extended by the tag's own declarations before its name is resolved, because an
    // element may declare the very prefix it is written with.
    auto scope = xml::child_namespace_scope(scopes.back(), tag);
    if (!scope) return std::unexpected(reader_error(scope.error()));
    const bool drawing = xml::resolve_element_namespace(*scope, tag.name()) == kThemeStyleReferenceA;
    // The counter moves only when the tests before it hold, so foreign elements and deeper
    // descendants do not count. With index 2, the first child of the list raises it to 1 and is
    // entered like any other element; its children sit at depth 5 and are skipped; the second
    // child raises it to 2 and is taken.
    if (drawing && path.size() == 4 && std::equal(path.begin(), path.end(), path_to_list.begin()) &&
        ++counter == index) {
      if (tag.empty) {
        style = xml::serialize_empty_tag(tag);
      } else {
        auto captured = xml::capture_subtree(reader, *event);
        if (!captured) return std::unexpected(reader_error(captured.error()));
        style = std::string(captured->xml);
      }
      // The entry's text may use prefixes declared on its ancestors, so its scope has to leave the
      // loop with it.
      style_scope = *scope;
      found = true;
      break;
    }
    if (!tag.empty) {
      // The empty name keeps a foreign element called "theme" or "fmtScheme" from matching the
      // path, while still balancing the pop at its end tag. Empty tags are not pushed, as nothing
      // is popped for them.
      path.emplace_back(drawing ? xml::local_name(tag.name()) : std::string_view());
      scopes.push_back(std::move(*scope));
    }
  }
  if (!found) {
    return std::unexpected(
        theme_style_reference_refused(part, "source " + std::string(list) + " style index " + std::to_string(index) + " is out of range"));
  }
  auto completed = xml::qualify_fragment_namespaces(style, theme_style_reference_declarations_of(style_scope));
  if (!completed) return std::unexpected(reader_error(completed.error()));
  std::string body;
  // An effect style is only a wrapper whose children belong directly in shape properties; an entry
  // of the other lists is itself such a child and goes in whole.
  if (list == "effectStyleLst") {
    auto children = effect_style_body(*completed, part);
    if (!children) return std::unexpected(std::move(children.error()));
    body = std::move(*children);
  } else {
    body = std::move(*completed);
  }
  const std::string wrapped = "<spPr>" + body + "</spPr>";
  auto read = dml::read_shape_properties(wrapped, style_scope.bindings());
  if (!read) return std::unexpected(properties_error(read.error()));
  auto merged = dml::merge_inherited_shape_properties(dml::ShapeProperties{}, *read);
  if (!merged) return std::unexpected(properties_error(merged.error()));
  // Writing the properties out gives them the prefix "a" whatever prefix the theme used. The
  // declaration added next makes the text self-contained, which is why the final read passes no
  // outer bindings.
  auto written = dml::shape_properties_to_xml(*merged, "a:spPr");
  if (!written) return std::unexpected(properties_error(written.error()));
  auto declared = xml::qualify_fragment_namespaces(*written, {{"a", std::string(kThemeStyleReferenceA)}});
  if (!declared) return std::unexpected(reader_error(declared.error()));
  auto coloured = import_placeholder_colors(*declared, colour, part);
  if (!coloured) return std::unexpected(std::move(coloured.error()));
  auto result = dml::read_shape_properties(*coloured, {});
  if (!result) return std::unexpected(properties_error(result.error()));
  return std::move(*result);
}

}  // namespace quarn::core
