/*
 * Resolves the prefixes of start tags to namespace URIs and checks that declarations use the
 * expected ones. A scope is a list of prefix and URI pairs, with the empty prefix for the default
 * namespace; it is copied and extended for a child element, so the parent's list stays as it was.
 * Membership tests look at the element's own declarations first and fall back to the inherited
 * scope, whereas the declaration checks look at the tag alone. Independent helpers check text for
 * characters that XML allows and list point positions.
 */
#include "chart/namespaces.hh"

#include "xml/decode.hh"

namespace quarn::chart {

namespace {

// Gives "c" for c:legend and the empty prefix for a name without a colon, the same key that a
// plain xmlns is stored under.
std::string_view tag_prefix(std::string_view qname) {
  const size_t colon = qname.find(':');
  return colon == std::string_view::npos ? std::string_view() : qname.substr(0, colon);
}

// Searched from the back so that a later entry for the same prefix wins. The view points into list
// and must not outlive it.
std::optional<std::string_view> lookup_last(const Bindings& list, std::string_view prefix) {
  for (auto it = list.rbegin(); it != list.rend(); ++it)
    if (it->first == prefix) return it->second;
  return std::nullopt;
}

// The declaration of `name` (xmlns or xmlns:p) standing on the tag itself.
Result<std::optional<std::string>> own_attribute(const xml::StartTag& tag, std::string_view name) {
  // An absent attribute is an empty optional, not an error; callers decide whether that matters.
  auto v = xml::find_attribute_value(tag, name);
  if (!v) return std::unexpected(ooxml_error(v.error()));
  return std::move(*v);
}


}  // namespace

Bindings default_chart_namespaces() {
  // extend_namespace_scope tests for c, a and r at positions 0, 1 and 2, so keep this order.
  return {{"c", std::string(kChartNs)}, {"a", std::string(kDrawingNs)},
          {"r", std::string(kRelationshipsNs)}};
}

void bind_namespace_prefix(Bindings& bindings, std::string_view prefix, std::string_view uri) {
  for (auto& b : bindings) {
    if (b.first == prefix) {
      b.second = std::string(uri);
      return;
    }
  }
  bindings.emplace_back(std::string(prefix), std::string(uri));
}

void bind_declared_namespaces(Bindings& bindings, const xml::AttributePairs& declarations) {
  for (const auto& [name, value] : declarations) {
    if (name == "xmlns") bind_namespace_prefix(bindings, "", value);
    else if (name.starts_with("xmlns:")) bind_namespace_prefix(bindings, std::string_view(name).substr(6), value);
  }
}

Result<Bindings> collect_namespace_declarations(const xml::StartTag& tag) {
  Bindings out;
  xml::Attributes it(tag);
  std::string scratch;
  while (true) {
    auto a = it.next();
    if (!a) return std::unexpected(ooxml_error(xml::OxmlError(a.error())));
    if (!*a) break;
    const std::string_view name = (*a)->name;
    std::string_view prefix;
    if (name == "xmlns") {
      prefix = {};
    } else if (name.starts_with("xmlns:")) {
      prefix = name.substr(6);
    } else {
      continue;
    }
    auto v = xml::decode_attribute((*a)->raw_value, scratch, xml::XmlVersion::k10,
                                   (*a)->value_offset);
    if (!v) return std::unexpected(reader_error(v.error()));
    // Copied at once, because scratch is reused for the next attribute.
    out.emplace_back(std::string(prefix), std::string(*v));
  }
  return out;
}

Result<bool> element_in_namespace(const xml::StartTag& tag, std::string_view uri,
                                  const Bindings& inherited) {
  const std::string_view prefix = tag_prefix(tag.name());
  // Most tags declare nothing: skip the attribute walk unless one may.
  if (tag.content().find("xmlns") != std::string_view::npos) {
    auto own = collect_namespace_declarations(tag);
    if (!own) return std::unexpected(own.error());
    // A declaration on the tag itself settles the answer, even if the outer scope binds the prefix
    // to uri.
    if (auto found = lookup_last(*own, prefix)) return *found == uri;
  }
  if (auto found = lookup_last(inherited, prefix)) return *found == uri;
  // An unbound prefix, the empty one included, counts as outside the namespace rather than as an
  // error.
  return false;
}

Result<std::optional<std::string_view>> chart_local_name(const xml::StartTag& tag,
                                                         const Bindings& inherited) {
  auto in = element_in_namespace(tag, kChartNs, inherited);
  if (!in) return std::unexpected(in.error());
  if (!*in) return std::optional<std::string_view>();
  return std::optional<std::string_view>(xml::local_name(tag.name()));
}

Result<Bindings> child_namespace_bindings(const Bindings& inherited, const xml::StartTag& tag) {
  Bindings out = inherited;
  if (tag.content().find("xmlns") == std::string_view::npos) return out;
  auto own = collect_namespace_declarations(tag);
  if (!own) return std::unexpected(own.error());
  for (const auto& [p, u] : *own) bind_namespace_prefix(out, p, u);
  return out;
}

Result<Bindings> extend_namespace_scope(const Bindings& inherited, const xml::StartTag& tag) {
  // Bindings made here start with c, a and r in that order and name each
  // prefix once; laying such bindings over the defaults gives them back
  // unchanged, so copy them.
  bool starts_with_defaults = inherited.size() >= 3 && inherited[0].first == "c" &&
                              inherited[1].first == "a" && inherited[2].first == "r";
  // A repeated prefix rules out the plain copy: c, a, r, x, x has to go through the binding loop,
  // which leaves one x with the last URI.
  for (size_t i = 1; starts_with_defaults && i < inherited.size(); ++i)
    for (size_t j = 0; j < i; ++j)
      if (inherited[i].first == inherited[j].first) starts_with_defaults = false;
  // Otherwise the inherited entries are laid over the defaults, so an inherited c replaces the
  // default one, and the tag's own declarations come last and win.
  Bindings out = starts_with_defaults ? inherited : default_chart_namespaces();
  if (!starts_with_defaults)
    for (const auto& [p, u] : inherited) bind_namespace_prefix(out, p, u);
  if (tag.content().find("xmlns") == std::string_view::npos) return out;
  auto own = collect_namespace_declarations(tag);
  if (!own) return std::unexpected(own.error());
  for (const auto& [p, u] : *own) bind_namespace_prefix(out, p, u);
  return out;
}

Result<void> check_standard_prefix_declaration(const xml::StartTag& tag, std::string_view letter,
                                               std::string_view uri) {
  const std::string name = "xmlns:" + std::string(letter);
  auto v = own_attribute(tag, name);
  if (!v) return std::unexpected(v.error());
  if (*v && **v != uri) return std::unexpected(invalid_attribute(tag.name(), name, **v));
  return {};
}

Result<std::string> check_chart_element_declarations(const xml::StartTag& tag) {
  const std::string_view prefix = tag_prefix(tag.name());
  const std::string name = prefix.empty() ? std::string("xmlns") : "xmlns:" + std::string(prefix);
  auto v = own_attribute(tag, name);
  if (!v) return std::unexpected(v.error());
  if (*v && **v != kChartNs) return std::unexpected(invalid_attribute(tag.name(), "namespace", **v));
  if (auto c = check_standard_prefix_declaration(tag, "c", kChartNs); !c)
    return std::unexpected(c.error());
  return xml::lossy_utf8(prefix);
}

Result<void> require_prefix_binding(const Bindings& scope, std::string_view letter,
                                    std::string_view uri, const xml::StartTag& tag) {
  const std::string name = "xmlns:" + std::string(letter);
  for (const auto& [p, u] : scope) {
    if (p == letter) {
      // The first entry for the prefix decides, unlike in lookup_last; the two agree as long as
      // scope names each prefix once.
      if (u == uri) return {};
      return std::unexpected(invalid_attribute(tag.name(), name, u));
    }
  }
  return std::unexpected(invalid_attribute(tag.name(), name, kMissingValue));
}

Result<void> check_chart_space_namespaces(const xml::StartTag& root) {
  const std::string_view prefix = tag_prefix(root.name());
  const std::string name = prefix.empty() ? std::string("xmlns") : "xmlns:" + std::string(prefix);
  auto v = own_attribute(root, name);
  if (!v) return std::unexpected(v.error());
  // The root has no ancestor to inherit from, so its own prefix has to be declared here; c, a and
  // r may be absent but not bound to other URIs.
  if (!*v) return std::unexpected(invalid_attribute("chartSpace", "namespace", kMissingValue));
  if (**v != kChartNs) return std::unexpected(invalid_attribute("chartSpace", "namespace", **v));
  for (auto [letter, uri] : {std::pair{"c", kChartNs}, std::pair{"a", kDrawingNs},
                             std::pair{"r", kRelationshipsNs}}) {
    if (auto c = check_standard_prefix_declaration(root, letter, uri); !c)
      return std::unexpected(c.error());
  }
  return {};
}

Result<xml::AttributePairs> collect_extra_chart_namespaces(const Bindings& scope) {
  xml::AttributePairs out;
  for (const auto& [p, u] : scope) {
    // These three are left out whatever URI they are bound to; the empty prefix is passed on as
    // xmlns.
    if (p == "a" || p == "c" || p == "r") continue;
    if (auto ok = xml::check_utf8(p); !ok)
      return std::unexpected(ooxml_error(xml::OxmlError(ok.error())));
    out.push_back({p.empty() ? std::string("xmlns") : "xmlns:" + p, u});
  }
  return out;
}

Result<Bindings> binding_texts(const Bindings& bindings) {
  for (const auto& b : bindings)
    if (auto ok = xml::check_utf8(b.first); !ok)
      return std::unexpected(ooxml_error(xml::OxmlError(ok.error())));
  return bindings;
}

Result<std::optional<std::string>> parse_chart_fragment(std::string_view fragment,
                                                        const Bindings& bindings) {
  xml::Reader reader(fragment);
  while (true) {
    auto ev = reader.next();
    if (!ev) return std::unexpected(reader_error(ev.error()));
    if (ev->kind == xml::EventKind::kEof) return std::optional<std::string>();
    // Events before the first element are skipped. That element alone decides the result, and
    // nothing after its start tag is read.
    if (!ev->is_element()) continue;
    auto name = chart_local_name(ev->tag(), bindings);
    if (!name) return std::unexpected(name.error());
    if (!*name) return std::optional<std::string>();
    return std::optional<std::string>(std::string(**name));
  }
}

Result<void> check_chart_xml_text(std::string_view text, std::string_view subject) {
  size_t i = 0;
  while (i < text.size()) {
    const auto b = static_cast<unsigned char>(text[i]);
    uint32_t cp = 0;
    size_t len = 1;
    if (b < 0x80) {
      cp = b;
    } else if ((b & 0xE0) == 0xC0) {
      len = 2;
      cp = b & 0x1F;
    } else if ((b & 0xF0) == 0xE0) {
      len = 3;
      cp = b & 0x0F;
    } else if ((b & 0xF8) == 0xF0) {
      len = 4;
      cp = b & 0x07;
    } else {
      return std::unexpected(invalid_value(subject, text));
    }
    // Tested before the loop below reads the continuation bytes, so a sequence cut off at the end
    // fails instead of reading past it.
    if (i + len > text.size()) return std::unexpected(invalid_value(subject, text));
    for (size_t k = 1; k < len; ++k) {
      const auto c = static_cast<unsigned char>(text[i + k]);
      if ((c & 0xC0) != 0x80) return std::unexpected(invalid_value(subject, text));
      // Each continuation byte adds six bits: E2 82 AC starts as 0x2, becomes 0x82 and ends as
      // 0x20AC.
      cp = (cp << 6) | (c & 0x3F);
    }
    // The characters XML 1.0 allows: tab, line feed and carriage return are the only controls
    // below 0x20, and surrogates, FFFE and FFFF are left out.
    const bool ok = cp == 0x9 || cp == 0xA || cp == 0xD || (cp >= 0x20 && cp <= 0xD7FF) ||
                    (cp >= 0xE000 && cp <= 0xFFFD) || (cp >= 0x10000 && cp <= 0x10FFFF);
    if (!ok) return std::unexpected(invalid_value(subject, text));
    i += len;
  }
  return {};
}

Result<void> check_number_format_code(std::string_view code) {
  // Refused here because the text check accepts an empty string.
  if (code.empty()) return std::unexpected(invalid_value("c:numFmt/@formatCode", ""));
  return check_chart_xml_text(code, "c:numFmt/@formatCode");
}

Result<PointIndexList> point_index_list(const std::vector<uint32_t>& indices,
                                        std::optional<uint32_t> point_count, uint64_t n) {
  // The given list is kept only if it has exactly n entries and a point count came with it. With
  // indices 0 and 2 but n = 3, the result is positions 0, 1, 2 and count 3.
  if (point_count && indices.size() == n) return PointIndexList{indices, *point_count};
  // Positions and count are 32 bits wide, so a larger n is refused before anything is reserved.
  if (n > 0xFFFFFFFFull) return std::unexpected(invalid_value("c:ptCount", std::to_string(n)));
  PointIndexList out;
  out.positions.reserve(n);
  for (uint64_t i = 0; i < n; ++i) out.positions.push_back(static_cast<uint32_t>(i));
  out.count = static_cast<uint32_t>(n);
  return out;
}

}  // namespace quarn::chart
