/*
 * Compares text models from the top down: a body goes through its body properties, list style and
 * paragraphs, a paragraph through its runs, breaks and fields, and these reach the character and
 * paragraph property comparisons. Optional parts pass through optional_eq, which settles presence
 * before it hands both values on. Attribute lists with declarations to set aside are either walked
 * in step, where order counts, or filtered and sorted, where it does not. The records are compared
 * field by field, so a new field has no effect on equality until it is added here.
 */
#include "dml/text_eq.hh"

#include <algorithm>
#include <map>

#include "dml/body_properties.hh"
#include "dml/namespaces.hh"
#include "dml/text_scope.hh"

namespace quarn::dml {

namespace {

// Prefix and namespace must both match: xmlns:a bound to some other namespace still counts as a
// difference.
bool is_fixed_declaration(const AttributePair& a) {
  return (a.name == "xmlns:a" && a.value == kDrawingMlMainUri) ||
         (a.name == "xmlns:r" && a.value == kOfficeRelationshipsUri);
}

template <class Skip>
bool attributes_eq_skipping(const AttributePairs& a, const AttributePairs& b, Skip skip) {
  // The two cursors move independently over skipped entries. With xmlns:a (DrawingML) and
  // sz="1800" on one side and sz="1800" alone on the other, i skips to 1 while j stays at 0, the
  // sz entries match, and both cursors end together.
  size_t i = 0;
  size_t j = 0;
  for (;;) {
    while (i < a.size() && skip(a[i])) ++i;
    while (j < b.size() && skip(b[j])) ++j;
    // When one list runs out, the other must have run out too; its trailing skippable entries have
    // already been passed by the loops above.
    if (i == a.size() || j == b.size()) return i == a.size() && j == b.size();
    if (a[i].name != b[j].name || a[i].value != b[j].value) return false;
    ++i;
    ++j;
  }
}

// False for declarations the comparison sets aside against the other side.
bool is_significant_attribute(const AttributePair& a, const BindingList& other) {
  if (a.name == "xmlns:r" && a.value == kOfficeRelationshipsUri) return false;
  // A default declaration is looked up under the empty prefix.
  if (a.name == "xmlns") return !contains_binding(other, "", a.value);
  if (a.name.starts_with("xmlns:")) {
    // Dropping the six characters of "xmlns:" leaves the prefix. A declaration of x is set aside
    // when the other side binds x to the same namespace, and kept when x is unbound there or bound
    // to another one.
    return !contains_binding(other, std::string_view(a.name).substr(6), a.value);
  }
  return true;
}

template <class T, class Eq>
bool optional_eq(const std::optional<T>& a, const std::optional<T>& b, Eq eq) {
  if (a.has_value() != b.has_value()) return false;
  // Presence is equal by now, so an absent a means an absent b, and b is dereferenced only when it
  // holds a value.
  return !a || eq(*a, *b);
}

template <class T, class Eq>
bool optional_eq(const OptionalBox<T>& a, const OptionalBox<T>& b, Eq eq) {
  if (a.has_value() != b.has_value()) return false;
  return !a || eq(*a, *b);
}

template <class T, class Eq>
bool optional_eq(const SharedBox<T>& a, const SharedBox<T>& b, Eq eq) {
  if (a.has_value() != b.has_value()) return false;
  return !a || eq(*a, *b);
}

template <class T>
bool optional_eq(const std::optional<T>& a, const std::optional<T>& b) {
  // Without a comparison function the type's own operator== decides, so no declaration is set
  // aside here.
  return a == b;
}

template <class T>
bool optional_eq(const OptionalBox<T>& a, const OptionalBox<T>& b) {
  return a == b;
}

bool opaque_tokens_eq(const OpaqueTokens& a, const OpaqueTokens& b) { return a == b; }

// Prefix to namespace, without the relationships binding of r.
std::optional<std::map<std::string, std::string>> declared_binding_map(
    std::string_view name, const std::vector<std::string>& tokens) {
  // The tokens are parsed again as a small start tag, so that bindings are compared rather than
  // spelling. If the tag cannot be parsed or its bindings cannot be built, the result is empty and
  // list_style_eq answers unequal.
  std::string tag_text = "<" + std::string(name);
  for (const auto& t : tokens) tag_text += t;
  tag_text += ">";
  auto tag = xml::parse_start_tag(tag_text);
  if (!tag) return std::nullopt;
  auto bindings = scope_with_element_bindings(*tag, {});
  if (!bindings) return std::nullopt;
  std::map<std::string, std::string> out;
  for (const auto& b : *bindings) {
    if (b.prefix == "r" && b.uri == kOfficeRelationshipsUri) continue;
    // Keying by prefix makes the order of the declarations irrelevant.
    out[b.prefix] = b.uri;
  }
  return out;
}

bool run_eq(const TextRun& a, const TextRun& b) {
  return optional_eq(a.properties, b.properties, character_properties_eq) &&
         run_text_eq(a.text, b.text) && opaque_tokens_eq(a.preserved_children, b.preserved_children);
}

bool line_break_eq(const TextLineBreak& a, const TextLineBreak& b) {
  return optional_eq(a.properties, b.properties, character_properties_eq) &&
         opaque_tokens_eq(a.preserved_children, b.preserved_children);
}

bool field_eq(const TextField& a, const TextField& b) {
  return a.id == b.id && a.field_type == b.field_type &&
         optional_eq(a.properties, b.properties, character_properties_eq) &&
         optional_eq(a.paragraph_properties, b.paragraph_properties, paragraph_properties_eq) &&
         optional_eq(a.text, b.text, run_text_eq) &&
         opaque_tokens_eq(a.preserved_children, b.preserved_children);
}

bool run_element_eq(const TextRunElement& a, const TextRunElement& b) {
  // The kinds must agree before the std::get calls below, which throw when the variant holds
  // another alternative.
  if (a.index() != b.index()) return false;
  if (const auto* run = std::get_if<TextRun>(&a)) return run_eq(*run, std::get<TextRun>(b));
  if (const auto* br = std::get_if<TextLineBreak>(&a)) {
    return line_break_eq(*br, std::get<TextLineBreak>(b));
  }
  // Both boxes are dereferenced, so the fields' contents are compared and not the boxes.
  return field_eq(*std::get<BoxedField>(a), *std::get<BoxedField>(b));
}

bool paragraph_eq(const TextParagraph& a, const TextParagraph& b) {
  if (!optional_eq(a.properties, b.properties, paragraph_properties_eq)) return false;
  // Elements pair up by index, so the counts are checked first. The same text split into two runs
  // on one side and held in one run on the other is unequal.
  if (a.run_elements.size() != b.run_elements.size()) return false;
  for (size_t i = 0; i < a.run_elements.size(); ++i) {
    if (!run_element_eq(a.run_elements[i], b.run_elements[i])) return false;
  }
  return optional_eq(a.end_paragraph_properties, b.end_paragraph_properties,
                     character_properties_eq) &&
         opaque_tokens_eq(a.preserved_children, b.preserved_children);
}

}  // namespace

bool attributes_eq_ignoring_fixed_declarations(const AttributePairs& a, const AttributePairs& b) {
  return attributes_eq_skipping(a, b, is_fixed_declaration);
}

bool attributes_eq_ignoring_declarations(const AttributePairs& a, const AttributePairs& b) {
  // The name alone decides here; unlike the fixed-prefix comparison, the namespace a declaration
  // names plays no part.
  return attributes_eq_skipping(a, b, [](const AttributePair& x) { return is_namespace_declaration(x.name); });
}

bool attributes_eq_in_scope(const AttributePairs& a, const BindingList& a_bindings,
                            const AttributePairs& b, const BindingList& b_bindings) {
  AttributePairs left;
  AttributePairs right;
  for (const auto& x : a) {
    // Each side is filtered against the other side's bindings, not its own, so a declaration is
    // dropped only when the other side already has it in scope.
    if (is_significant_attribute(x, b_bindings)) left.push_back(x);
  }
  for (const auto& x : b) {
    if (is_significant_attribute(x, a_bindings)) right.push_back(x);
  }
  // By name, then value; a text that is a prefix of another sorts first.
  const auto order = [](const AttributePair& x, const AttributePair& y) {
    return x.name != y.name ? x.name < y.name : x.value < y.value;
  };
  // Sorting removes the effect of order but keeps repeated entries, so the number of equal
  // attributes still counts.
  std::sort(left.begin(), left.end(), order);
  std::sort(right.begin(), right.end(), order);
  return left == right;
}

bool run_text_eq(const RunText& a, const RunText& b) {
  return a.text == b.text && a.preserve_space == b.preserve_space &&
         a.preserved_attributes == b.preserved_attributes;
}

bool text_font_eq(const TextFont& a, const TextFont& b) {
  return a.typeface == b.typeface && a.attributes == b.attributes;
}

bool highlight_source_eq(const HighlightSource& a, const HighlightSource& b) {
  return a.source == b.source && a.color_start == b.color_start && a.color_end == b.color_end &&
         a.color == b.color;
}

bool hyperlink_eq(const TextHyperlink& a, const TextHyperlink& b) {
  // Relationship ids compare by value; nothing looks up whether two different ids lead to the same
  // target.
  return a.relationship_id == b.relationship_id && a.invalid_url == b.invalid_url &&
         a.action == b.action && a.tgt_frame == b.tgt_frame && a.tooltip == b.tooltip &&
         a.history == b.history && a.highlight_click == b.highlight_click &&
         a.end_snd == b.end_snd &&
         attributes_eq_ignoring_fixed_declarations(a.attributes, b.attributes) &&
         opaque_tokens_eq(a.children, b.children);
}

bool character_properties_eq(const TextCharacterProperties& a, const TextCharacterProperties& b) {
  // scope_bindings takes no part, so records read in different scopes can still be equal.
  return a.sz == b.sz && a.b == b.b && a.i == b.i && a.all_caps == b.all_caps &&
         a.small_caps == b.small_caps && optional_eq(a.highlight, b.highlight) &&
         optional_eq(a.highlight_source, b.highlight_source, highlight_source_eq) &&
         a.u == b.u && a.strike == b.strike && a.spc == b.spc && a.baseline == b.baseline &&
         optional_eq(a.fill, b.fill, fill_eq) && optional_eq(a.latin, b.latin, text_font_eq) &&
         optional_eq(a.ea, b.ea, text_font_eq) && optional_eq(a.cs, b.cs, text_font_eq) &&
         optional_eq(a.sym, b.sym, text_font_eq) &&
         optional_eq(a.hlink_click, b.hlink_click, hyperlink_eq) &&
         optional_eq(a.hlink_mouse_over, b.hlink_mouse_over, hyperlink_eq) &&
         attributes_eq_ignoring_fixed_declarations(a.attributes, b.attributes) &&
         opaque_tokens_eq(a.children, b.children);
}

bool paragraph_properties_eq(const TextParagraphProperties& a, const TextParagraphProperties& b) {
  // The simple values go first, which spares unequal records the scan of their source texts at the
  // end.
  if (a.marL != b.marL || a.marR != b.marR || a.lvl != b.lvl || a.indent != b.indent ||
      a.algn != b.algn || a.rtl != b.rtl) {
    return false;
  }
  if (a.lnSpc != b.lnSpc || a.spcBef != b.spcBef || a.spcAft != b.spcAft) return false;
  if (a.bullets != b.bullets) return false;
  if (!optional_eq(a.defRPr, b.defRPr, character_properties_eq)) return false;
  if (!attributes_eq_in_scope(a.attributes, a.bindings, b.attributes, b.bindings)) return false;
  // The bindings each side's source text needs; a source that cannot be
  // read makes the two unequal.
  auto needed_a = needed_namespace_declarations(a.source_xml ? *a.source_xml : "", a.bindings);
  auto needed_b = needed_namespace_declarations(b.source_xml ? *b.source_xml : "", b.bindings);
  // The source texts themselves are not compared, only the declarations they need. Two sources
  // with different bytes can therefore pass, while the same bytes relying on a prefix bound
  // differently on each side do not.
  if (!needed_a || !needed_b || *needed_a != *needed_b) return false;
  return opaque_tokens_eq(a.children, b.children);
}

bool list_style_eq(const TextListStyle& a, const TextListStyle& b) {
  if (!optional_eq(a.default_properties, b.default_properties, paragraph_properties_eq)) {
    return false;
  }
  // The bound comes from a alone, so both styles must hold the same number of levels.
  for (size_t i = 0; i < a.levels.size(); ++i) {
    if (!optional_eq(a.levels[i], b.levels[i], paragraph_properties_eq)) return false;
  }
  if (!attributes_eq_ignoring_declarations(a.root_attributes, b.root_attributes)) return false;
  // The root attributes were compared without declarations, so those are checked here as prefix
  // maps. The root name only serves to form a tag that parses; it is not compared itself.
  auto map_a = declared_binding_map(a.root_name, a.root_tokens);
  auto map_b = declared_binding_map(b.root_name, b.root_tokens);
  if (!map_a || !map_b || *map_a != *map_b) return false;
  return opaque_tokens_eq(a.preserved, b.preserved);
}

bool text_body_eq(const TextBody& a, const TextBody& b) {
  if (!body_properties_eq(a.body_properties, b.body_properties)) return false;
  if (!optional_eq(a.list_style, b.list_style, list_style_eq)) return false;
  // Equal counts are needed before b is indexed with a's positions.
  if (a.paragraphs.size() != b.paragraphs.size()) return false;
  for (size_t i = 0; i < a.paragraphs.size(); ++i) {
    if (!paragraph_eq(a.paragraphs[i], b.paragraphs[i])) return false;
  }
  return opaque_tokens_eq(a.preserved_children, b.preserved_children);
}

}  // namespace quarn::dml
