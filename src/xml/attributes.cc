#include "xml/attributes.hh"

#include "xml/decode.hh"

namespace quarn::xml {

namespace {

Result<AttributePairs> collect(const StartTag& tag, std::optional<std::string_view> except,
                               XmlVersion version) {
  AttributePairs out;
  std::string scratch;
  Attributes it(tag);
  for (;;) {
    auto a = it.next();
    if (!a) return std::unexpected(a.error());
    if (!*a) return out;
    const Attribute& at = **a;
    if (auto u = check_utf8(at.name); !u) return std::unexpected(u.error());
    auto v = decode_attribute(at.raw_value, scratch, version, at.value_offset);
    if (!v) return std::unexpected(v.error());
    if (except && at.name == *except) continue;
    out.push_back({std::string(at.name), std::string(*v)});
  }
}

}  // namespace

Result<AttributePairs> collect_attributes(const StartTag& tag, XmlVersion version) {
  return collect(tag, std::nullopt, version);
}

Result<AttributePairs> collect_attributes_except(const StartTag& tag, std::string_view except,
                                                 XmlVersion version) {
  return collect(tag, except, version);
}

Result<std::optional<std::string>> find_attribute_value(const StartTag& tag,
                                                        std::string_view qname,
                                                        XmlVersion version) {
  Attributes it(tag);
  for (;;) {
    auto a = it.next();
    if (!a) return std::unexpected(a.error());
    if (!*a) return std::optional<std::string>();
    if ((*a)->name != qname) continue;
    std::string scratch;
    auto v = decode_attribute((*a)->raw_value, scratch, version, (*a)->value_offset);
    if (!v) return std::unexpected(v.error());
    return std::optional<std::string>(std::string(*v));
  }
}

std::optional<std::string> attribute_by_local_name(const StartTag& tag, std::string_view local) {
  Attributes it(tag, false);
  for (;;) {
    auto a = it.next();
    // A malformed attribute ends what can be parsed of the tag.
    if (!a || !*a) return std::nullopt;
    if ((*a)->name.empty() || local_name((*a)->name) != local) continue;
    std::string scratch;
    auto v = decode_attribute((*a)->raw_value, scratch);
    if (!v) return std::nullopt;
    return std::string(*v);
  }
}

bool local_name_eq(std::string_view name, std::string_view local) {
  return local_name(name) == local;
}

std::string_view local_name(std::string_view qname) {
  size_t c = qname.find(':');
  return c == std::string_view::npos ? qname : qname.substr(c + 1);
}

std::string_view name_prefix(std::string_view qname) {
  size_t c = qname.find(':');
  return c == std::string_view::npos ? std::string_view() : qname.substr(0, c);
}

std::string owned_utf8_from_bytes(std::string_view bytes) { return lossy_utf8(bytes); }

}  // namespace quarn::xml
