/*
 * Turns the bytes of chart elements into tags, attributes and namespace scopes, passing failures
 * of the XML layer on as chart errors. A reader finds its element first, then takes its attributes
 * and checks its children against the bindings in force. enter_chart_child is the full check and
 * yields the child's scope; plain_chart_child is a shortcut for tags that declare nothing, and
 * whatever it turns down goes through the full check. read_opaque_element combines the lookup, the
 * attributes and the content walk for an element kept verbatim.
 */
#include "chart/reading.hh"

namespace quarn::chart {

// Events before the first tag, such as a comment, are skipped. Input that ends first gives an
// empty optional, not an error, so the caller decides whether that matters.
Result<std::optional<xml::Event>> find_fragment_root(xml::Reader& reader) {
  while (true) {
    auto ev = reader.next();
    if (!ev) return std::unexpected(reader_error(ev.error()));
    if (ev->kind == xml::EventKind::kEof) return std::optional<xml::Event>();
    if (ev->is_element()) return std::optional<xml::Event>(*ev);
  }
}

Result<xml::Event> expect_fragment_root(xml::Reader& reader, std::string_view local,
                                       std::string_view missing) {
  auto root = find_fragment_root(reader);
  if (!root) return std::unexpected(root.error());
  if (!*root) return std::unexpected(missing_element(missing));
  // Only the local name is compared, so any prefix passes here; whether the element is ChartML has
  // to be checked separately.
  if (xml::local_name((*root)->tag().name()) != local) {
    return std::unexpected(unexpected_element((*root)->tag().name()));
  }
  return **root;
}

Result<std::optional<std::string>> find_chart_attribute(const xml::StartTag& tag,
                                                        std::string_view qname) {
  auto v = xml::find_attribute_value(tag, qname);
  if (!v) return std::unexpected(ooxml_error(v.error()));
  return std::move(*v);
}

Result<AttributePairs> collect_all_attributes(const xml::StartTag& tag) {
  auto v = xml::collect_attributes(tag);
  if (!v) return std::unexpected(ooxml_error(v.error()));
  return std::move(*v);
}

Result<AttributePairs> collect_chart_attributes_except(const xml::StartTag& tag, std::string_view qname) {
  auto v = xml::collect_attributes_except(tag, qname);
  if (!v) return std::unexpected(ooxml_error(v.error()));
  return std::move(*v);
}

Result<SplitAttributes> split_element_attributes(const xml::StartTag& tag) {
  auto all = collect_all_attributes(tag);
  if (!all) return std::unexpected(all.error());
  SplitAttributes out;
  for (auto& a : *all) {
    // These three are dropped by name, whatever URI they bind. xmlns:c14 is a different name and
    // goes to declarations, as a bare xmlns does; val goes to ordinary.
    if (a.name == "xmlns:c" || a.name == "xmlns:a" || a.name == "xmlns:r") continue;
    if (a.name == "xmlns" || a.name.starts_with("xmlns:"))
      out.declarations.push_back(std::move(a));
    else
      out.ordinary.push_back(std::move(a));
  }
  return out;
}

Result<bool> parse_bool_attribute(std::string_view element, std::string_view attribute,
                                  std::string_view text) {
  if (text == "true" || text == "1") return true;
  if (text == "false" || text == "0") return false;
  return std::unexpected(invalid_attribute(element, attribute, text));
}

Result<Bindings> enter_chart_child(const xml::StartTag& tag, const Bindings& scope) {
  if (auto d = check_chart_element_declarations(tag); !d) return std::unexpected(d.error());
  auto in = element_in_namespace(tag, kChartNs, scope);
  if (!in) return std::unexpected(in.error());
  if (!*in) return std::unexpected(unexpected_element(tag.name()));
  auto child = extend_namespace_scope(scope, tag);
  if (!child) return std::unexpected(child.error());
  // The child may redeclare c, so the binding is tested on the extended scope, not on the
  // parent's.
  if (auto c = require_prefix_binding(*child, "c", kChartNs, tag); !c)
    return std::unexpected(c.error());
  return child;
}

namespace {

// Searches from the back because a later entry hides an earlier one: with c bound twice, the later
// URI is returned.
std::optional<std::string_view> last_binding(const Bindings& list, std::string_view prefix) {
  for (auto it = list.rbegin(); it != list.rend(); ++it)
    if (it->first == prefix) return it->second;
  return std::nullopt;
}

// Whether enter_chart_child accepts a tag that declares nothing. Its scope
// then is the same for every such tag under `scope`; anything else (a
// declaration, a malformed attribute, a prefix that is not ChartML) takes
// the full path, which reports it.
bool plain_chart_child(const xml::StartTag& tag, const Bindings& scope) {
  // This also matches xmlns inside an attribute value, which costs only the slower full path and
  // never changes the answer.
  if (tag.content().find("xmlns") != std::string_view::npos) return false;
  const std::string_view name = tag.name();
  const size_t colon = name.find(':');
  auto uri = last_binding(scope, colon == std::string_view::npos ? std::string_view()
                                                                 : name.substr(0, colon));
  if (!uri || *uri != kChartNs) return false;
  // The content's c comes from the scope, else from the default bindings.
  if (auto c = last_binding(scope, "c"); c && *c != kChartNs) return false;
  xml::Attributes it(tag);
  for (;;) {
    auto a = it.next();
    if (!a) return false;
    if (!*a) return true;
  }
}

}  // namespace

Result<void> check_chart_child(const xml::StartTag& tag, const Bindings& scope) {
  if (plain_chart_child(tag, scope)) return {};
  if (auto e = enter_chart_child(tag, scope); !e) return std::unexpected(e.error());
  return {};
}

Result<const Bindings*> SiblingScopes::enter(const xml::StartTag& tag) {
  // The shared scope is built from the first plain tag and reused, since a plain tag adds no
  // binding. A declaring child overwrites own_, which is why a returned pointer holds only until
  // the next call.
  if (plain_chart_child(tag, parent_)) {
    if (!plain_) {
      auto s = extend_namespace_scope(parent_, tag);
      if (!s) return std::unexpected(s.error());
      plain_ = std::move(*s);
    }
    return &*plain_;
  }
  auto s = enter_chart_child(tag, parent_);
  if (!s) return std::unexpected(s.error());
  own_ = std::move(*s);
  return &own_;
}

Result<PreservedPayload> read_opaque_element(std::string_view fragment, std::string_view local,
                                             std::string_view qname) {
  xml::Reader reader(fragment);
  auto root = expect_fragment_root(reader, local, qname);
  if (!root) return std::unexpected(root.error());
  const xml::StartTag tag = root->tag();
  if (local != "legend")
    if (auto c = check_standard_prefix_declaration(tag, "c", kChartNs); !c)
      return std::unexpected(c.error());
  PreservedPayload out;
  auto attrs = collect_all_attributes(tag);
  if (!attrs) return std::unexpected(attrs.error());
  out.attributes = std::move(*attrs);
  // Children are kept whatever their namespace, so no binding is consulted.
  static const Bindings kNone;
  // Child elements and other nodes both go to slot 0 in the order they are met, so their sequence
  // survives. The callback ignores the local name, so the empty bindings lose nothing.
  auto walked = walk_children(
      reader, *root, kNone, qname,
      [&](std::optional<std::string_view>, std::string_view bytes) -> Result<void> {
        xml::push_opaque_token(out.tokens, 0, std::string(bytes));
        return {};
      },
      [&](std::string_view node) { xml::push_opaque_token(out.tokens, 0, std::string(node)); });
  if (!walked) return std::unexpected(walked.error());
  return out;
}

}  // namespace quarn::chart
