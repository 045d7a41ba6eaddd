/*
 * Fills the gaps of one shape-properties model from an inherited one, working through XML text
 * rather than on the records alone. Both sides are first written out, given the namespace
 * declarations their typed children depend on, and read back; attributes, typed parts and
 * preserved children are then merged in that order into the prepared own side. A table of eight
 * part numbers keeps an inherited child from joining a part the own side already has. The merged
 * model is written and read once more under the own bindings, and that reading is the result.
 * Content that cannot be carried over faithfully gives an error.
 */
#include "dml/shape_properties_merge.hh"

#include <algorithm>
#include <map>

#include "dml/shape_properties_baseline.hh"
#include "dml/shape_properties_census.hh"
#include "xml/attribute_text.hh"

namespace quarn::dml {
namespace {

using ShapePropertiesMergeError = ShapePropertiesError;

ShapePropertiesMergeError shape_properties_merge_invalid(std::string_view message) { return ShapePropertiesMergeError(xml::invalid_value_error(message)); }

// Compares the local name only, so the caller has to check the namespace. The list is narrower
// than the one in preserved_child_part: grpFill, effectDag, scene3d, sp3d and extLst are absent,
// and such children of the root are copied byte for byte.
bool is_typed_child_name(std::string_view local) {
  static constexpr std::string_view kNames[] = {
      "xfrm",     "custGeom", "prstGeom", "noFill", "solidFill",
      "gradFill", "blipFill", "pattFill", "ln",     "effectLst"};
  return std::find(std::begin(kNames), std::end(kNames), local) != std::end(kNames);
}

// The tag with a declaration appended for every binding (and the default
// namespace undeclared when the bindings have none) that it does not
// already declare itself, so it reads the same wherever it is put.
xml::Result<std::string> tag_with_declarations(const xml::StartTag& tag,
                                               NamespaceBindings bindings) {
  if (find_binding(bindings, "") == nullptr) bindings.emplace_back("", "");
  std::string out = "<";
  out += tag.content();
  for (const auto& [prefix, uri] : bindings) {
    const std::string name = prefix.empty() ? "xmlns" : "xmlns:" + prefix;
    auto present = attribute_by_name(tag, name);
    if (!present) return std::unexpected(present.error());
    // A declaration on the tag itself wins; writing the name a second time would make the XML
    // ill-formed. With only a bound, a tag a:ln without declarations gains xmlns:a and an empty
    // xmlns.
    if (*present) continue;
    xml::append_attribute(out, name, uri);
  }
  out += tag.empty ? "/>" : ">";
  return out;
}

// Step 3 of preparation: typed children of the root, and everything inside
// them, get the declarations of their scope.
xml::Result<std::string> make_typed_children_self_contained(std::string_view text,
                                                            const NamespaceBindings& base) {
  std::string out;
  out.reserve(text.size() + 256);
  xml::Reader reader(text);
  // One entry per open element, so its size is the depth of the tag at hand: 0 for the root, 1 for
  // the root's children. Empty tags push nothing because no end event would pop them.
  std::vector<NamespaceBindings> scopes;
  int typed_depth = -1;  // depth of the typed child being copied, or -1
  while (true) {
    auto ev = reader.next();
    if (!ev) return std::unexpected(OxmlError(ev.error()));
    if (ev->kind == xml::EventKind::kEof) break;
    if (ev->kind == xml::EventKind::kStart || ev->kind == xml::EventKind::kEmpty) {
      const xml::StartTag tag = ev->tag();
      // May refer into scopes, so it must not be used after the push_back below, which can move
      // the entries.
      const NamespaceBindings& enclosing = scopes.empty() ? base : scopes.back();
      auto bindings = element_namespace_bindings(tag, enclosing);
      if (!bindings) return std::unexpected(bindings.error());
      const int depth = static_cast<int>(scopes.size());
      bool rewrite = typed_depth >= 0;
      if (!rewrite && depth == 1) {
        // Looked up in the bindings that include the tag's own declarations, so a child that
        // declares its own prefix is recognised, whatever that prefix is.
        const std::string* uri = find_binding(*bindings, name_prefix(tag.name()));
        if (uri != nullptr && *uri == kDrawingMlNamespace &&
            is_typed_child_name(local_name(tag.name()))) {
          rewrite = true;
          // An empty tag has no content to follow and no end event to reset the depth, so it is
          // rewritten alone.
          if (ev->kind == xml::EventKind::kStart) typed_depth = depth;
        }
      }
      if (rewrite) {
        auto rewritten = tag_with_declarations(tag, *bindings);
        if (!rewritten) return std::unexpected(rewritten.error());
        out += *rewritten;
      } else {
        out += ev->raw;
      }
      if (ev->kind == xml::EventKind::kStart) scopes.push_back(std::move(*bindings));
      continue;
    }
    if (ev->kind == xml::EventKind::kEnd) {
      if (!scopes.empty()) scopes.pop_back();
      // The pop has to come first: the size is then the depth of the element being closed. A typed
      // child opened at depth 1 raised the size to 2; its end brings it back to 1, which matches
      // and stops the rewriting.
      if (typed_depth == static_cast<int>(scopes.size())) typed_depth = -1;
    }
    out += ev->raw;
  }
  return out;
}

// An existing binding of a is left alone, even if it names another namespace.
NamespaceBindings with_fixed_a(NamespaceBindings bindings) {
  if (find_binding(bindings, "a") == nullptr) {
    bindings.emplace_back("a", std::string(kDrawingMlNamespace));
  }
  return bindings;
}

// Declarations on the root do not count, only those on elements below it. A reader fault ends the
// search with false, just as the end of the text does.
bool has_nested_declaration(std::string_view source) {
  xml::Reader reader(source);
  bool root_seen = false;
  while (true) {
    auto ev = reader.next();
    if (!ev || ev->kind == xml::EventKind::kEof) return false;
    if (ev->kind != xml::EventKind::kStart && ev->kind != xml::EventKind::kEmpty) continue;
    if (!root_seen) {
      root_seen = true;
      continue;
    }
    for (xml::Attributes it(ev->tag(), false);;) {
      auto a = it.next();
      if (!a || !*a) break;
      if (is_namespace_declaration((*a)->name)) return true;
    }
  }
}

// Tokens in position order 0 to 8, list order within a position.
std::vector<const OpaqueToken*> by_position(const OpaqueTokens& tokens) {
  std::vector<const OpaqueToken*> out;
  out.reserve(tokens.size());
  for (const OpaqueToken& t : tokens) out.push_back(&t);
  std::stable_sort(out.begin(), out.end(), [](const OpaqueToken* a, const OpaqueToken* b) {
    return a->position < b->position;
  });
  return out;
}

// Works part by part: an own transform with only off keeps it and takes ext, ch_off and ch_ext
// from the inherited one.
void fill_missing_parts(Transform2D& own, const Transform2D& inherited) {
  if (!own.off) own.off = inherited.off;
  if (!own.ext) own.ext = inherited.ext;
  if (!own.ch_off) own.ch_off = inherited.ch_off;
  if (!own.ch_ext) own.ch_ext = inherited.ch_ext;
}

}  // namespace

bool namespace_bindings_equal(const NamespaceBindings& a, const NamespaceBindings& b) {
  // The maps hold views into the callers' lists, so the list must be taken by reference. Order
  // does not matter, and a list binding a to X and then to Y equals one binding a to Y alone.
  auto as_map = [](const NamespaceBindings& list) {
    std::map<std::string_view, std::string_view> m;
    for (const auto& [prefix, uri] : list) m[prefix] = uri;
    return m;
  };
  return as_map(a) == as_map(b);
}

xml::Result<std::pair<std::string, std::string>> expanded_attribute_name(
    std::string_view name, const NamespaceBindings& bindings) {
  const std::size_t colon = name.find(':');
  // An attribute without a prefix has no namespace; unlike an element, it does not take the
  // default one.
  if (colon == std::string_view::npos) return std::pair{std::string(), std::string(name)};
  const std::string_view prefix = name.substr(0, colon);
  const std::string local(name.substr(colon + 1));
  // This prefix is bound by the XML namespaces standard itself and needs no declaration, so it is
  // settled before the search.
  if (prefix == "xml") return std::pair{std::string(kXmlNamespace), local};
  const std::string* uri = nullptr;
  for (const auto& [p, u] : bindings) {
    if (p == prefix) uri = &u;  // the last binding of the prefix
  }
  if (uri == nullptr) {
    return std::unexpected(
        xml::invalid_value_error("unbound inherited shape-property attribute prefix"));
  }
  return std::pair{*uri, local};
}

xml::Result<std::optional<int>> preserved_child_part(std::string_view token_xml,
                                                     const NamespaceBindings& bindings) {
  const auto tag = xml::parse_start_tag(token_xml);
  // Text, comments and other tokens that are not a start tag stand for no part; that is an empty
  // result, not an error.
  if (!tag) return std::optional<int>();
  auto drawingml = is_drawingml_element(*tag, bindings);
  if (!drawingml) return std::unexpected(drawingml.error());
  if (!*drawingml) return std::optional<int>();
  const std::string_view local = local_name(tag->name());
  // Names sharing a number are alternatives: a noFill on one side excludes a gradFill or grpFill
  // from the other. The merge uses the numbers as indexes into an array of eight, so a new part
  // must enlarge that array too.
  static constexpr std::pair<std::string_view, int> kParts[] = {
      {"xfrm", 0},      {"prstGeom", 1},  {"custGeom", 1}, {"noFill", 2},   {"solidFill", 2},
      {"gradFill", 2},  {"blipFill", 2},  {"pattFill", 2}, {"grpFill", 2},  {"ln", 3},
      {"effectLst", 4}, {"effectDag", 4}, {"scene3d", 5},  {"sp3d", 6},     {"extLst", 7}};
  for (const auto& [name, part] : kParts) {
    if (name == local) return std::optional<int>(part);
  }
  return std::optional<int>();
}

ShapePropertiesResult<ShapeProperties> prepare_inherited_shape_properties(
    const ShapeProperties& m) {
  auto written = shape_properties_to_xml(m, "a:spPr");
  if (!written) return std::unexpected(written.error());
  std::string text;
  if (!m.source_xml) {
    text = std::move(*written);
  } else if (auto baseline = shape_properties_baseline(m); !baseline) {
    return std::unexpected(baseline.error());
  } else if (*written == *baseline) {
    // Writing the model gives its baseline, so it counts as unedited and the kept source is used,
    // with details the writer might not reproduce.
    text = std::string(*m.source_xml);
  } else {
    if (has_nested_declaration(*m.source_xml)) {
      return std::unexpected(
          shape_properties_merge_invalid("edited inherited shape properties have nested namespace authority"));
    }
    text = std::move(*written);
  }
  auto self_contained = make_typed_children_self_contained(text, m.namespaces);
  if (!self_contained) return std::unexpected(ShapePropertiesMergeError(self_contained.error()));
  auto read = read_shape_properties(*self_contained, m.namespaces);
  if (!read) return read;

  // A model built in code has no bindings; its text uses the fixed prefix a,
  // which the census must be able to resolve on both sides.
  const NamespaceBindings census_bindings = with_fixed_a(m.namespaces);
  auto before = shape_property_metadata_census(text, census_bindings);
  if (!before) return std::unexpected(ShapePropertiesMergeError(before.error()));
  auto rewritten = shape_properties_to_xml(*read, "a:spPr");
  if (!rewritten) return std::unexpected(rewritten.error());
  auto after = shape_property_metadata_census(*rewritten, census_bindings);
  if (!after) return std::unexpected(ShapePropertiesMergeError(after.error()));
  // The comparison runs one way. A key counted twice before and once after is refused, while one
  // counted once before and twice after passes, so declarations added on the way do no harm.
  if (auto key = first_metadata_excess(*before, *after)) {
    return std::unexpected(
        shape_properties_merge_invalid("unrepresentable opaque metadata in inherited shape properties at " + *key));
  }
  return read;
}

ShapePropertiesResult<ShapeProperties> merge_inherited_shape_properties(
    const ShapeProperties& own, const ShapeProperties& inherited) {
  // The inherited side is prepared first, so its error is the one reported when both would fail.
  auto a = prepare_inherited_shape_properties(inherited);
  if (!a) return a;
  auto b = prepare_inherited_shape_properties(own);
  if (!b) return b;
  const ShapeProperties& A = *a;
  ShapeProperties& B = *b;
  const bool same_bindings = namespace_bindings_equal(own.namespaces, A.namespaces);

  // Attributes.
  for (const AttributePair& x : A.attributes) {
    if (is_namespace_declaration(x.name)) continue;
    auto xn = expanded_attribute_name(x.name, A.namespaces);
    if (!xn) return std::unexpected(ShapePropertiesMergeError(xn.error()));
    bool matched = false;
    // Searches own rather than B, which grows below, so inherited attributes are not matched
    // against one another.
    for (const AttributePair& y : own.attributes) {
      if (is_namespace_declaration(y.name)) continue;
      auto yn = expanded_attribute_name(y.name, own.namespaces);
      if (!yn) return std::unexpected(ShapePropertiesMergeError(yn.error()));
      if (*yn != *xn) continue;
      matched = true;
      // For bwMode the own value wins silently. Any other shared attribute needs equal values and
      // equal bindings, since a prefix inside the value could otherwise mean something else.
      if (x.name != "bwMode" && !(x.value == y.value && same_bindings)) {
        return std::unexpected(shape_properties_merge_invalid("conflicting inherited opaque shape-property attribute"));
      }
      break;
    }
    if (matched) continue;
    // The attribute is copied with its prefix as written, which could name another namespace under
    // different bindings; bwMode has no prefix and can go across.
    if (x.name != "bwMode" && !same_bindings) {
      return std::unexpected(
          shape_properties_merge_invalid("unrepresentable inherited shape-property namespace authority"));
    }
    B.attributes.push_back(x);
  }

  // Typed parts the own side leaves open.
  if (!B.xfrm) {
    B.xfrm = A.xfrm;
  } else if (A.xfrm) {
    fill_missing_parts(*B.xfrm, *A.xfrm);
  }
  if (!B.geometry) B.geometry = A.geometry;
  if (!B.line) B.line = A.line;

  // Indexed by the numbers of preserved_child_part; true once a part is taken.
  bool held[8] = {};
  for (const OpaqueToken* t : by_position(own.opaque)) {
    auto part = preserved_child_part(t->xml, own.namespaces);
    if (!part) return std::unexpected(ShapePropertiesMergeError(part.error()));
    if (*part) held[**part] = true;
  }
  // An own fill or effect kept as a preserved child leaves the typed field empty. Without the held
  // test, an own grpFill token would end up beside an inherited solidFill.
  if (!B.fill && !held[2]) B.fill = A.fill;
  if (!B.effects && !held[4]) B.effects = A.effects;
  held[0] |= own.xfrm.has_value();
  held[1] |= own.geometry.has_value();
  held[2] |= own.fill.has_value();
  held[3] |= own.line.has_value();
  held[4] |= own.effects.has_value();

  // Inherited preserved children.
  NamespaceBindings carry_bindings = A.namespaces;
  for (const OpaqueToken* t : by_position(A.opaque)) {
    auto part = preserved_child_part(t->xml, A.namespaces);
    if (!part) return std::unexpected(ShapePropertiesMergeError(part.error()));
    if (*part) {
      // The first child to claim a part keeps it, so a later inherited token of the same part is
      // dropped as well.
      if (held[**part]) continue;
      held[**part] = true;
    } else if (same_bindings &&
               std::any_of(own.opaque.begin(), own.opaque.end(),
                           [&](const OpaqueToken& o) { return o.xml == t->xml; })) {
      continue;
    }
    std::string carried = t->xml;
    // Only the outermost tag gets declarations, as its descendants inherit them. Tokens that are
    // not elements are carried unchanged.
    if (const auto tag = xml::parse_start_tag(t->xml)) {
      auto bindings = element_namespace_bindings(*tag, carry_bindings);
      if (!bindings) return std::unexpected(ShapePropertiesMergeError(bindings.error()));
      auto rewritten = tag_with_declarations(*tag, std::move(*bindings));
      if (!rewritten) return std::unexpected(ShapePropertiesMergeError(rewritten.error()));
      // Swaps the start tag for the rewritten one and keeps everything after it.
      carried = *rewritten + t->xml.substr(tag->text.size());
    }
    B.opaque.push_back({std::move(carried), t->position});
  }

  auto written = shape_properties_to_xml(B, "a:spPr");
  if (!written) return std::unexpected(written.error());
  auto reread = read_shape_properties(*written, own.namespaces);
  if (!reread) return reread;
  // Inherited parts were read under other bindings; this catches a transform, fill or line that
  // reads differently under the own ones.
  if (reread->xfrm != B.xfrm || reread->fill != B.fill || reread->line != B.line) {
    return std::unexpected(shape_properties_merge_invalid("inherited shape properties changed during reparse"));
  }
  return reread;
}

}  // namespace quarn::dml
