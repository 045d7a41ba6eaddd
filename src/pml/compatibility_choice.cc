/*
 * Decides whether a compatibility choice can be taken on the strength of the 2010 drawing
 * namespace alone, and names the markup in it that will be left out. Both checks compare namespace
 * URIs, not prefixes, so a document may bind any prefix to that namespace. Bytes that fail to read
 * give an empty list.
 */
#include "pml/compatibility_choice.hh"

#include <algorithm>
#include <optional>

#include "xml/raw_tag.hh"
#include "xml/tokenizer.hh"

namespace quarn::pml {
namespace {

bool is_xml_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

}  // namespace

// With a14 bound to the 2010 namespace, "a14" gives true. "a14 p14" gives false at the second
// prefix if that is bound elsewhere or not at all, and a blank value gives false because `any` is
// never set.
bool choice_requires_only_a14(std::string_view choice, const xml::NamespaceScope& scope) {
  const std::optional<std::string> requires_value = xml::root_attribute_value(choice, "Requires");
  if (!requires_value) return false;
  const std::string_view text = *requires_value;
  bool any = false;
  for (std::size_t i = 0; i < text.size();) {
    if (is_xml_space(text[i])) {
      ++i;
      continue;
    }
    std::size_t j = i;
    while (j < text.size() && !is_xml_space(text[j])) ++j;
    const std::optional<std::string_view> uri = scope.lookup(text.substr(i, j - i));
    if (!uri || *uri != kDrawing2010Ns) return false;
    any = true;
    i = j;
  }
  return any;
}

std::string omitted_choice_markup_text(std::string_view element) {
  return "unsupported " + std::string(element) + " content of a compatibility choice omitted";
}

std::vector<std::string> unmodelled_a14_elements(std::string_view choice, const xml::NamespaceScope& parent) {
  std::vector<std::string> names;
  xml::Reader reader(choice);
  xml::NamespaceStack scopes(parent);
  // While non-zero, the open-element count at which a skipped element (an
  // extension list, or an a14 element already named) ends.
  std::size_t skipping_to = 0;
  for (;;) {
    auto event = reader.next();
    if (!event) return {};
    if (event->kind == xml::EventKind::kEof) return names;
    if (event->kind == xml::EventKind::kEnd) {
      // Must run before the pop, while the ending element still counts. If the count was 3 on
      // entering a14:m, its descendants end at 4 or more and only its own end tag matches 3.
      if (skipping_to != 0 && scopes.open_elements() == skipping_to) skipping_to = 0;
      if (!scopes.pop()) return {};
      continue;
    }
    if (!event->is_element()) continue;
    const bool empty = event->kind == xml::EventKind::kEmpty;
    const xml::StartTag tag = event->tag();
    // Scopes are entered even while skipping, so that each end tag has an entry to pop and the
    // counts stay comparable.
    auto scope = scopes.enter(tag, empty, reader.version());
    if (!scope) return {};
    if (skipping_to != 0) continue;
    const std::string_view local = xml::local_name_of(tag.name());
    const auto ns = xml::resolve_element_namespace(*scope, tag.name());
    const bool a14 = ns && *ns == kDrawing2010Ns;
    if (a14) {
      std::string name = "a14:" + std::string(local);
      if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(std::move(name));
    }
    // An empty element has no end tag to clear the mark, so it must not set one.
    if ((a14 || local == "extLst") && !empty) skipping_to = scopes.open_elements();
  }
}

}  // namespace quarn::pml
