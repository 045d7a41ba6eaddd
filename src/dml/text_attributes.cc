#include "dml/text_attributes.hh"

#include <algorithm>

#include "dml/text_scope.hh"
#include "xml/attributes.hh"
#include "xml/decode.hh"

namespace quarn::dml {

TextResult<AttributePairs> read_element_attributes(
    const xml::StartTag& tag, std::initializer_list<std::string_view> modelled) {
  AttributePairs out;
  std::string scratch;
  for (xml::Attributes it(tag);;) {
    auto a = it.next();
    if (!a) return std::unexpected(text_xml_error(xml::OxmlError(a.error())));
    if (!*a) return out;
    std::string_view name = (*a)->name;
    if (std::find(modelled.begin(), modelled.end(), name) != modelled.end()) continue;
    if (auto ok = xml::check_utf8(name); !ok) return std::unexpected(text_xml_error(ok.error()));
    auto value = xml::decode_attribute((*a)->raw_value, scratch);
    if (!value) return std::unexpected(text_xml_error(value.error()));
    out.push_back({std::string(name), std::string(*value)});
  }
}

TextResult<std::optional<std::string>> text_attribute_value(const xml::StartTag& tag,
                                                            std::string_view name) {
  auto v = xml::find_attribute_value(tag, name);
  if (!v) return std::unexpected(text_xml_error(v.error()));
  return std::move(*v);
}

TextResult<std::string> required_attribute_value(const xml::StartTag& tag,
                                                 std::string_view name) {
  auto v = text_attribute_value(tag, name);
  if (!v) return std::unexpected(v.error());
  if (!*v || (*v)->empty()) {
    return std::unexpected(missing_text_attribute_error(
        xml::lossy_utf8(qname_local(tag.name())), xml::lossy_utf8(name)));
  }
  return std::move(**v);
}

TextResult<std::optional<bool>> parse_boolean_attribute(const xml::StartTag& tag,
                                                        std::string_view element,
                                                        std::string_view name) {
  auto v = text_attribute_value(tag, name);
  if (!v) return std::unexpected(v.error());
  if (!*v) return std::optional<bool>();
  const std::string& s = **v;
  if (s == "1" || s == "true") return std::optional<bool>(true);
  if (s == "0" || s == "false") return std::optional<bool>(false);
  return std::unexpected(invalid_text_attribute_error(element, name, s));
}

void remove_attribute_pairs(AttributePairs& pairs, std::string_view name) {
  std::erase_if(pairs, [&](const AttributePair& p) { return p.name == name; });
}

}  // namespace quarn::dml
