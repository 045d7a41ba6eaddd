/*
 * Answers questions about a start tag's attributes in two ways. The free functions walk the tag
 * again for each question, while AttributeWalk collects the attributes in its constructor and
 * answers from that store. Both turn XML faults into text errors and hand out decoded copies. A
 * flag kept per thread tells readers which of the two ways to take.
 */
#include "dml/text_attributes.hh"

#include <algorithm>

#include "dml/text_scope.hh"
#include "xml/attributes.hh"
#include "xml/decode.hh"

namespace quarn::dml {

namespace {

// An attribute's value read as an xsd:boolean, absent kept absent.
TextResult<std::optional<bool>> boolean_from(const TextResult<std::optional<std::string>>& v,
                                             std::string_view element, std::string_view name) {
  if (!v) return std::unexpected(v.error());
  if (!*v) return std::optional<bool>();
  const std::string& s = **v;
  // The match is exact, so "TRUE" or an empty value falls through to the error, which carries the
  // value.
  if (s == "1" || s == "true") return std::optional<bool>(true);
  if (s == "0" || s == "false") return std::optional<bool>(false);
  return std::unexpected(invalid_text_attribute_error(element, name, s));
}

}  // namespace

TextResult<AttributePairs> read_element_attributes(
    const xml::StartTag& tag, std::initializer_list<std::string_view> modelled) {
  AttributePairs out;
  std::string scratch;
  // The loop has no condition of its own: it ends by returning, either on a fault or when the tag
  // has no attribute left.
  for (xml::Attributes it(tag);;) {
    auto a = it.next();
    if (!a) return std::unexpected(text_xml_error(xml::OxmlError(a.error())));
    if (!*a) return out;
    std::string_view name = (*a)->name;
    // Modelled names are skipped before their values are decoded, so a malformed value there
    // raises no fault from this call.
    if (std::find(modelled.begin(), modelled.end(), name) != modelled.end()) continue;
    if (auto ok = xml::check_utf8(name); !ok) return std::unexpected(text_xml_error(ok.error()));
    auto value = xml::decode_attribute((*a)->raw_value, scratch);
    if (!value) return std::unexpected(text_xml_error(value.error()));
    // The decoded value may rest in scratch, which the next attribute reuses, so the pair takes
    // copies of its own.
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
  return boolean_from(text_attribute_value(tag, name), element, name);
}

void remove_attribute_pairs(AttributePairs& pairs, std::string_view name) {
  std::erase_if(pairs, [&](const AttributePair& p) { return p.name == name; });
}

// A constructor has no result to return, so a fault is stored in failure_ and the attributes met
// before it stay usable. The methods decide later whether that fault matters to the question
// asked.
AttributeWalk::AttributeWalk(const xml::StartTag& tag) {
  for (xml::Attributes it(tag);;) {
    auto a = it.next();
    if (!a) {
      failure_ = a.error();
      return;
    }
    if (!*a) return;
    // The first 12 attributes fill the array and the 13th opens the vector. at() relies on this
    // order: index 12 is more_[0].
    if (count_ < kInline) {
      first_[count_++] = **a;
    } else {
      more_.push_back(**a);
    }
  }
}

// If id is read and a fault follows it, value("id") still answers, while value("name") returns the
// fault, since the walk never got far enough to tell whether name was there. A repeated name gives
// its first value.
TextResult<std::optional<std::string>> AttributeWalk::value(std::string_view name) const {
  // The first attribute of that name, else the fault that ended the walk
  // before it, else none.
  for (std::size_t i = 0; i < size(); ++i) {
    const xml::Attribute& a = at(i);
    if (a.name != name) continue;
    std::string scratch;
    auto v = xml::decode_attribute(a.raw_value, scratch, xml::XmlVersion::k10, a.value_offset);
    if (!v) return std::unexpected(text_xml_error(xml::OxmlError(v.error())));
    return std::optional<std::string>(std::string(*v));
  }
  if (failure_) return std::unexpected(text_xml_error(xml::OxmlError(*failure_)));
  return std::optional<std::string>();
}

TextResult<std::optional<bool>> AttributeWalk::boolean(std::string_view element,
                                                       std::string_view name) const {
  return boolean_from(value(name), element, name);
}

TextResult<AttributePairs> AttributeWalk::unmodelled(
    std::initializer_list<std::string_view> modelled) const {
  const auto is_modelled = [&](const xml::Attribute& a) {
    return std::find(modelled.begin(), modelled.end(), a.name) != modelled.end();
  };
  // Records keep these pairs for the document's life: one allocation at
  // their number, not the room left over from growing.
  std::size_t kept = 0;
  // This count must use the same test as the loop below, or the reservation no longer matches the
  // pairs pushed.
  for (std::size_t i = 0; i < size(); ++i) kept += is_modelled(at(i)) ? 0 : 1;
  AttributePairs out;
  out.reserve(kept);
  std::string scratch;
  for (std::size_t i = 0; i < size(); ++i) {
    const xml::Attribute& a = at(i);
    if (is_modelled(a)) continue;
    if (auto ok = xml::check_utf8(a.name); !ok) return std::unexpected(text_xml_error(ok.error()));
    auto value = xml::decode_attribute(a.raw_value, scratch);
    if (!value) return std::unexpected(text_xml_error(value.error()));
    out.push_back({std::string(a.name), std::string(*value)});
  }
  // Tested after the pairs, because a separate walk would meet a bad name or value among the
  // earlier attributes before reaching the fault that stopped this one.
  if (failure_) return std::unexpected(text_xml_error(xml::OxmlError(*failure_)));
  return out;
}

namespace {
// Each thread has its own flag, so a switch living on one thread leaves readers on the others
// walking once.
thread_local bool ask_each_attribute = false;
}  // namespace

bool walking_attributes_once() { return !ask_each_attribute; }

AskEachAttributeWhileAlive::AskEachAttributeWhileAlive() : ThreadSwitch(ask_each_attribute) {}

}  // namespace quarn::dml
