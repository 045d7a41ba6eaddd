/*
 * Rewrites a shape style so that its elements carry their own namespace declarations and its
 * reference indices are either kept or reset. neutralize_source_styles streams the source bytes
 * through a reader and a writer, with two stacks that track the open elements' scopes and roles.
 * The result is then read back with read_shape_style, written again, and its root attributes are
 * compared with the source's by style_root_metadata. An error at any stage refuses the whole
 * style, so the caller never gets a partial one.
 */
#include "pml/shape_style_neutralize.hh"

#include <array>
#include <set>

#include "dml/namespaces.hh"
#include "pml/namespaces.hh"
#include "pml/shape_reading.hh"
#include "pml/shape_tree.hh"
#include "xml/attributes.hh"
#include "xml/decode.hh"
#include "xml/writer.hh"

namespace quarn::pml {

namespace {

// The role of an element, which decides the attributes it may have. Opaque covers the root and
// whatever is not recognised; its attributes are copied without being checked.
enum class Kind : std::uint8_t { Reference, Color, Transform, Opaque };

constexpr std::array<std::string_view, 4> kReferences = {"lnRef", "fillRef", "effectRef", "fontRef"};
constexpr std::array<std::string_view, 4> kColors = {"srgbClr", "schemeClr", "prstClr", "sysClr"};
constexpr std::array<std::string_view, 28> kTransforms = {
    "tint", "shade", "comp", "inv", "gray", "alpha", "alphaOff", "alphaMod", "hue", "hueOff",
    "hueMod", "sat", "satOff", "satMod", "lum", "lumOff", "lumMod", "red", "redOff", "redMod",
    "green", "greenOff", "greenMod", "blue", "blueOff", "blueMod", "gamma", "invGamma"};

template <std::size_t N>
bool among(const std::array<std::string_view, N>& names, std::string_view local) {
  for (auto n : names)
    if (n == local) return true;
  return false;
}

std::string_view font_token(dml::FontReferenceIndex i) {
  switch (i) {
    case dml::FontReferenceIndex::kMajor: return "major";
    case dml::FontReferenceIndex::kMinor: return "minor";
    default: return "none";
  }
}

}  // namespace

// Slices the attributes out of the tag's text undecoded, so two spellings of one value differ. The
// first event must be the element itself: anything before it, or empty input, is an error.
Result<std::vector<std::string>> style_root_metadata(std::string_view xml) {
  xml::Reader reader(xml);
  auto ev = reader.next();
  if (!ev) return std::unexpected(Error(ev.error()));
  if (ev->kind != xml::EventKind::kStart && ev->kind != xml::EventKind::kEmpty)
    return std::unexpected(xml::missing_element_error("source style root"));
  std::vector<std::string> out;
  xml::StartTag tag = ev->tag();
  for (xml::Attributes it(tag);;) {
    auto a = it.next();
    if (!a) return std::unexpected(Error(a.error()));
    if (!*a) break;
    if (dml::is_namespace_declaration((*a)->name)) continue;
    // The added 1 takes in the closing quote. For foo="ab" with its name at 9, the value starts at
    // 14 and is 2 long, so the end is 17 and the slice 8 characters.
    std::size_t end = (*a)->value_pos + (*a)->raw_value.size() + 1;
    out.emplace_back(tag.text.substr((*a)->name_pos, end - (*a)->name_pos));
  }
  return out;
}

Result<ShapeStyle> neutralize_source_styles(const ShapeStyle& style, bool clear_indices) {
  // Serialised even when source bytes exist, so a style that cannot be written is refused up
  // front.
  auto serialised = shape_style_to_xml(style);
  if (!serialised) return std::unexpected(serialised.error());
  const std::string working = style.source ? *style.source : *serialised;
  const NamespaceScope base = new_namespace_scope(style.namespaces);

  std::string out;
  xml::Writer w(out);
  // Holds the inherited scope at the bottom plus one entry for each open element, while `kinds`
  // has only the open elements. The two must be pushed and popped together.
  std::vector<NamespaceScope> scopes{base};
  std::vector<Kind> kinds;
  std::set<std::string, std::less<>> seen;
  xml::Reader reader(working);
  for (;;) {
    auto ev = reader.next();
    if (!ev) return std::unexpected(Error(ev.error()));
    if (ev->kind == xml::EventKind::kEof) break;
    if (ev->kind == xml::EventKind::kEnd) {
      w.end(ev->name());
      scopes.pop_back();
      kinds.pop_back();
      continue;
    }
    if (ev->kind != xml::EventKind::kStart && ev->kind != xml::EventKind::kEmpty) {
      w.raw_span(ev->raw);
      continue;
    }
    xml::StartTag tag = ev->tag();
    auto scope = xml::child_namespace_scope(scopes.back(), tag);
    if (!scope) return std::unexpected(scope.error());
    auto ns = xml::resolve_element_namespace(*scope, tag.name());
    std::string_view local = local_name(tag.name());
    bool dml = ns && *ns == kDrawingMlNs;
    Kind kind = Kind::Opaque;
    // One open element means a direct child of the root. A reference name at another depth or in
    // another namespace stays Opaque.
    if (kinds.size() == 1 && dml && among(kReferences, local)) {
      kind = Kind::Reference;
    } else if (!kinds.empty() && kinds.back() == Kind::Reference && among(kColors, local)) {
      // Only names from the colour list are refused in a foreign namespace; under a reference,
      // other elements are copied as Opaque.
      if (!dml) return std::unexpected(xml::invalid_value_error("unrepresentable foreign style color lookalike"));
      kind = Kind::Color;
    } else if (!kinds.empty() && kinds.back() == Kind::Color && among(kTransforms, local)) {
      if (!dml) return std::unexpected(xml::invalid_value_error("unrepresentable foreign style-color transform lookalike"));
      kind = Kind::Transform;
    }
    // Checked here because the reparse at the end would report a repeat only as an ordering error.
    if (kind == Kind::Reference && !seen.emplace(local).second)
      return std::unexpected(xml::invalid_value_error("duplicate owned notes style reference"));

    std::optional<std::string> new_idx;
    std::vector<std::string> own_names;
    for (xml::Attributes it(tag);;) {
      auto a = it.next();
      if (!a) return std::unexpected(Error(a.error()));
      if (!*a) break;
      std::string_view name = (*a)->name;
      // Names are recorded before the filter below, since the xmlns ones tell later which
      // declarations the element already has.
      own_names.emplace_back(name);
      if (dml::is_namespace_declaration(name) || kind == Kind::Opaque) continue;
      if (kind == Kind::Reference) {
        if (name != "idx") return std::unexpected(xml::invalid_value_error("unrepresentable opaque style-reference attribute"));
        std::string scratch;
        auto v = xml::decode_attribute((*a)->raw_value, scratch);
        if (!v) return std::unexpected(Error(v.error()));
        if (local == "fontRef") {
          if (*v != "none" && *v != "major" && *v != "minor")
            return std::unexpected(xml::invalid_value_error("unsupported source font collection reference"));
          // The source token is only validated; the value written comes from the typed record, or
          // is none when clearing.
          new_idx = clear_indices ? "none" : std::string(font_token(style.font_ref.font_idx));
        } else {
          if (!parse_u32_decimal(*v)) return std::unexpected(xml::invalid_value_error("invalid source style matrix reference"));
          const auto& ref = local == "lnRef" ? style.ln_ref : local == "fillRef" ? style.fill_ref : style.effect_ref;
          // As with the font, the typed record supplies the number: with ln_ref.idx at 2, lnRef
          // gets 2, or 0 when clearing.
          new_idx = clear_indices ? "0" : std::to_string(ref.idx);
        }
      } else if (kind == Kind::Color) {
        if (name != "val" && name != "lastClr")
          return std::unexpected(xml::invalid_value_error("unrepresentable opaque source style-color attribute"));
      } else if (name != "val") {
        return std::unexpected(xml::invalid_value_error("unrepresentable opaque style-color transform attribute"));
      }
    }
    if (kind == Kind::Reference && !new_idx) return std::unexpected(xml::missing_element_error("owned source style idx"));

    w.start(tag.name());
    if (kind == Kind::Reference) {
      auto attrs = xml::collect_attributes(tag);
      if (!attrs) return std::unexpected(attrs.error());
      // Besides idx, only namespace declarations can be left here, as the loop above refused other
      // attributes.
      for (const auto& a : *attrs) w.attr(a.name, a.name == "idx" ? *new_idx : a.value);
    } else {
      // Values are copied raw, so character references in them stay as the source spelled them.
      for (xml::Attributes it(tag);;) {
        auto a = it.next();
        if (!a) return std::unexpected(Error(a.error()));
        if (!*a) break;
        std::string value((*a)->raw_value);
        // Copied between double quotes, a literal quote must become a reference.
        if ((*a)->quote == '\'') {
          std::string fixed;
          // For example, val='a"b' becomes val="a&quot;b".
          for (char c : value) fixed += c == '"' ? std::string("&quot;") : std::string(1, c);
          value = std::move(fixed);
        }
        w.attr_raw((*a)->name, value);
      }
    }
    // Taken before the scope is moved onto the stack below.
    NamespaceBindings bindings = snapshot_namespace_scope(*scope);
    // The snapshot puts the default namespace last. Where there is none, an empty xmlns is added,
    // so that unprefixed names do not pick up a default namespace from the place the element is
    // carried to.
    if (bindings.empty() || !bindings.back().first.empty()) bindings.emplace_back("", "");
    for (const auto& [prefix, uri] : bindings) {
      std::string decl = prefix.empty() ? std::string("xmlns") : "xmlns:" + prefix;
      bool own = false;
      for (const auto& n : own_names) own = own || n == decl;
      // Skipping the element's own declarations avoids writing one attribute twice, which would
      // not be well-formed XML.
      if (!own) w.attr(decl, uri);
    }
    // An empty element has no end event to pop it, so it is closed here and never pushed.
    if (ev->kind == xml::EventKind::kEmpty) {
      w.end(tag.name());
    } else {
      scopes.push_back(std::move(*scope));
      kinds.push_back(kind == Kind::Transform ? Kind::Opaque : kind);
    }
  }
  // `seen` takes only names from kReferences, without repeats, so a smaller size means one is
  // missing.
  if (seen.size() < kReferences.size())
    return std::unexpected(xml::missing_element_error("four owned source style references"));

  auto result = read_shape_style(out, base);
  if (!result) return std::unexpected(result.error());
  result->source = out;
  // Checks the reparsed values, not the text, to confirm that the reset reached the typed record.
  if (clear_indices &&
      (result->ln_ref.idx != 0 || result->fill_ref.idx != 0 || result->effect_ref.idx != 0 ||
       result->font_ref.font_idx != dml::FontReferenceIndex::kNone))
    return std::unexpected(xml::invalid_value_error("source style neutralization failed owning reparse"));
  auto written = shape_style_to_xml(*result);
  if (!written) return std::unexpected(written.error());
  auto before = style_root_metadata(working);
  if (!before) return std::unexpected(before.error());
  auto after = style_root_metadata(*written);
  if (!after) return std::unexpected(after.error());
  // Compares the root attributes as spelled, in order and with their quotes. A root whose
  // attributes the typed writer would spell differently is refused; namespace declarations do not
  // count.
  if (*before != *after) return std::unexpected(xml::invalid_value_error("unrepresentable lexical source style-root metadata"));
  return std::move(*result);
}

}  // namespace quarn::pml
