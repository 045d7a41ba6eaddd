/*
 * Parses just the first tag of an XML fragment, gathers the attribute names it carries, builds the
 * missing declarations as text and splices them in behind the tag's own content. The rest of the
 * fragment is copied unread.
 */
#include "xml/fragment_namespaces.hh"

#include <algorithm>

#include "xml/tokenizer.hh"
#include "xml/writer.hh"

namespace quarn::xml {

Result<std::string> qualify_fragment_namespaces(
    std::string_view fragment, const std::vector<NamespaceDeclaration>& declarations) {
  Reader reader(fragment);
  auto event = reader.next();
  if (!event) return std::unexpected(OxmlError(event.error()));
  if (event->kind != EventKind::kStart && event->kind != EventKind::kEmpty) {
    return std::unexpected(missing_element_error("a:tblStyle"));
  }
  const StartTag tag = event->tag();
  std::vector<std::string_view> names;
  for (Attributes it(tag);;) {
    auto attribute = it.next();
    if (!attribute) return std::unexpected(OxmlError(attribute.error()));
    if (!*attribute) break;
    names.push_back((*attribute)->name);
  }
  auto written = [&](std::string_view name) {
    return std::ranges::find(names, name) != names.end();
  };
  std::string added;
  bool default_given = false;
  for (const auto& declaration : declarations) {
    default_given = default_given || declaration.prefix.empty();
    const std::string name =
        declaration.prefix.empty() ? std::string("xmlns") : "xmlns:" + declaration.prefix;
    // `names` does not grow as declarations are added, so the list must hold each prefix once or
    // the tag gets a repeated attribute.
    if (written(name)) continue;
    added += ' ';
    added += name;
    added += "=\"";
    append_escaped_entities(added, declaration.uri);
    added += '"';
  }
  if (!default_given && !written("xmlns")) added += " xmlns=\"\"";

  std::string out;
  out.reserve(fragment.size() + added.size());
  // With a bound to "u", `<a:x b="1"/>` becomes `<a:x b="1" xmlns:a="u" xmlns=""/>`.
  out += '<';
  out += tag.content();
  out += added;
  out += tag.empty ? "/>" : ">";
  out += fragment.substr(tag.text.size());
  return out;
}

}  // namespace quarn::xml
