#include "pml/shape_reading.hh"

#include <algorithm>

#include "pml/limits.hh"
#include "pml/namespaces.hh"
#include "pml/shape_reading_live.hh"
#include "xml/attributes.hh"
#include "xml/decode.hh"
#include "xml/opaque.hh"
#include "xml/thread_cache.hh"

namespace quarn::pml {

const std::vector<std::string_view> kFixedPrefixesPAMc = {"p", "a", "mc"};
const std::vector<std::string_view> kFixedPrefixesPARMc = {"p", "a", "r", "mc"};

namespace {

std::string_view shape_reading_canonical_uri(std::string_view prefix) {
  if (prefix == "p") return kPresentationMlNs;
  if (prefix == "a") return kDrawingMlNs;
  if (prefix == "r") return kRelationshipsNs;
  if (prefix == "mc") return kMarkupCompatibilityNs;
  return {};
}

std::string join(std::string_view a, std::string_view b, std::string_view c = {}) {
  std::string s;
  s.reserve(a.size() + b.size() + c.size());
  s += a;
  s += b;
  s += c;
  return s;
}

}  // namespace

namespace {

// The frame last found to bind each fixed list well on this thread: a
// tree's shapes and most of their children share their parent's frame, and
// frames never change, so one that passed passes again. The scope held
// keeps the frame alive, so its identity stays unique.
struct PassedFrames {
  NamespaceScope pamc;
  NamespaceScope parmc;
  bool pamc_held = false;
  bool parmc_held = false;
};

thread_local xml::ThreadCache<PassedFrames> passed_frames_cache;

}  // namespace

Result<void> check_fixed_prefixes_bound(const NamespaceScope& scope,
                                        const std::vector<std::string_view>& prefixes) {
  // Only the two lists of this file are remembered; any other list is
  // looked up every time.
  NamespaceScope* passed = nullptr;
  bool* held = nullptr;
  PassedFrames& passed_frames = passed_frames_cache.get();
  if (&prefixes == &kFixedPrefixesPAMc) {
    passed = &passed_frames.pamc;
    held = &passed_frames.pamc_held;
  } else if (&prefixes == &kFixedPrefixesPARMc) {
    passed = &passed_frames.parmc;
    held = &passed_frames.parmc_held;
  }
  if (passed && *held && passed->shares_frame_with(scope)) return {};
  for (std::string_view prefix : prefixes) {
    auto uri = scope.lookup(prefix);
    if (uri && *uri != shape_reading_canonical_uri(prefix))
      return std::unexpected(xml::invalid_value_error(
          join("xmlns:", prefix, " conflicts with the fixed writer namespace")));
  }
  if (passed) {
    *passed = scope;
    *held = true;
  }
  return {};
}

Result<ShapeAttributes> collect_root_attributes(const xml::StartTag& tag,
                                                const std::vector<std::string_view>& fixed_prefixes,
                                                const NamespaceBindings& inherited) {
  auto attrs = xml::collect_opaque_attributes(tag, fixed_prefixes);
  if (!attrs) return std::unexpected(attrs.error());
  for (const auto& [prefix, uri] : inherited) {
    std::string name = prefix.empty() ? std::string("xmlns") : join("xmlns:", prefix);
    bool fixed = std::find(fixed_prefixes.begin(), fixed_prefixes.end(), prefix) !=
                 fixed_prefixes.end();
    if (fixed && !(prefix == "r" && uri != kRelationshipsNs)) continue;
    bool present = std::any_of(attrs->begin(), attrs->end(),
                               [&](const xml::AttributePair& a) { return a.name == name; });
    if (present) continue;
    attrs->push_back({std::move(name), uri});
  }
  return attrs;
}

Result<std::optional<std::string>> read_cnvpr_name(const xml::StartTag& tag) {
  // Every attribute is checked and decoded as collecting them all would, so
  // the same fault wins; only the name's value is kept.
  std::optional<std::string> name;
  std::string scratch;
  xml::Attributes it(tag);
  for (;;) {
    auto a = it.next();
    if (!a) return std::unexpected(a.error());
    if (!*a) return name;
    const xml::Attribute& at = **a;
    if (auto u = xml::check_utf8(at.name); !u) return std::unexpected(u.error());
    auto v = xml::decode_attribute(at.raw_value, scratch, xml::XmlVersion::k10, at.value_offset);
    if (!v) return std::unexpected(v.error());
    // Literal line breaks already read as spaces; one written as a character
    // reference is the author's and is kept, so a rewrite does not lose it.
    if (!name && at.name == "name") name.emplace(*v);
  }
}

Error shape_properties_error_to_invalid_value(const dml::ShapePropertiesError& e) {
  return xml::invalid_value_error(dml::fmt_shape_properties_error(e));
}

Error fill_error_to_invalid_value(const dml::FillError& e) {
  return xml::invalid_value_error(dml::fmt_fill_error(e));
}

Error shape_nesting_error(std::uint64_t depth) {
  return xml::invalid_value_error(
      "group and alternate content nesting exceeds limit " + std::to_string(kMaxShapeNesting) +
      ", offending depth " + std::to_string(depth));
}

std::optional<std::uint32_t> parse_u32_decimal(std::string_view text) {
  auto v = xml::parse_integer<std::uint32_t>(text);
  if (!v) return std::nullopt;
  return *v;
}

std::optional<std::uint32_t> find_raw_attribute_value(std::string_view xml) {
  auto v = xml::root_attribute_value(xml, "id");
  if (!v) return std::nullopt;
  return parse_u32_decimal(*v);
}

Result<std::optional<xml::Event>> FragmentWalker::root(const NamespaceScope& parent) {
  for (;;) {
    auto ev = reader_.next();
    if (!ev) return std::unexpected(Error(ev.error()));
    if (ev->kind == xml::EventKind::kEof) return std::optional<xml::Event>();
    if (ev->kind != xml::EventKind::kStart && ev->kind != xml::EventKind::kEmpty) continue;
    auto scope = xml::child_namespace_scope(parent, ev->tag());
    if (!scope) return std::unexpected(scope.error());
    root_scope_ = std::move(*scope);
    root_local_ = local_name(ev->name());
    root_ns_ = xml::resolve_element_namespace(root_scope_, ev->name());
    return std::optional<xml::Event>(*ev);
  }
}

Result<ChildNode> FragmentWalker::next(std::string_view closing) {
  return read_child_node(reader_, root_scope_, closing, nullptr);
}

}  // namespace quarn::pml
