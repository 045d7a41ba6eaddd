/*
 * Turns a hyperlink element into a TextHyperlink and back again. read_hyperlink parses the root,
 * leaves its attributes to read_hyperlink_attributes, captures child elements with a slot number,
 * and last stores the source text with a snapshot of the modelled values. write_hyperlink then
 * chooses between patching that text and building the element from the fields. The patching path
 * compares current values with the snapshot, so it depends on the members the reader set together:
 * text, snapshot, source bindings and the name the id was read under.
 */
#include "dml/text_hyperlink.hh"

#include <algorithm>

#include "dml/text_attributes.hh"
#include "dml/text_reading.hh"
#include "xml/attribute_text.hh"

namespace quarn::dml {

namespace {

// Order matters: the reader takes indexes 0 to 3 as strings and 4 to 6 as booleans.
constexpr std::string_view kModelledNames[] = {"invalidUrl", "action", "tgtFrame", "tooltip",
                                               "history", "highlightClick", "endSnd"};

// An unset flag stays absent instead of becoming "0". Snapshot and current value both pass through
// here, so an untouched flag compares equal however the source spelled it.
std::optional<std::string> text_hyperlink_bool_text(std::optional<bool> b) {
  if (!b) return std::nullopt;
  return std::string(*b ? "1" : "0");
}

// Yields r, rLink1, rLink2 and so on.
std::string candidate_prefix(std::size_t k) {
  return k == 0 ? std::string("r") : "rLink" + std::to_string(k);
}

}  // namespace

// Skips the default namespace because an attribute without a prefix is in no namespace, so such a
// binding could not qualify the id.
std::optional<NamespaceBinding> find_relationships_binding(const BindingList& list) {
  for (const auto& b : list) {
    if (!b.prefix.empty() && b.uri == kOfficeRelationshipsUri) return b;
  }
  return std::nullopt;
}

bool is_relationships_binding(const BindingList& list, std::string_view prefix) {
  return contains_binding(list, prefix, kOfficeRelationshipsUri);
}

// A prefix the caller already found wins. Otherwise the first candidate that is unbound, or bound
// to the relationships namespace, is taken: with r bound to some other URI the result is rLink1.
// The list is finite, so the loop ends.
std::string relationships_prefix_of(std::optional<std::string_view> bound,
                                    const BindingList& list) {
  if (bound) return std::string(*bound);
  for (std::size_t k = 0;; ++k) {
    std::string p = candidate_prefix(k);
    auto uri = binding_uri(list, p);
    if (!uri || *uri == kOfficeRelationshipsUri) return p;
  }
}

// The relationship id goes under the bare name "id"; both writers map it to its prefixed name. An
// unset field keeps its pair with an empty value, which lets the comparison in write_from_source
// notice a removal.
NamedValues hyperlink_attribute_pairs(const TextHyperlink& l) {
  return {{"id", l.relationship_id},
          {"invalidUrl", l.invalid_url},
          {"action", l.action},
          {"tgtFrame", l.tgt_frame},
          {"tooltip", l.tooltip},
          {"history", text_hyperlink_bool_text(l.history)},
          {"highlightClick", text_hyperlink_bool_text(l.highlight_click)},
          {"endSnd", text_hyperlink_bool_text(l.end_snd)}};
}

// Sets neither text_source, the snapshot nor children, so a link that comes straight from here is
// later written from its fields.
TextResult<TextHyperlink> read_hyperlink_attributes(const xml::StartTag& tag,
                                                    const TextElementScope& given) {
  if (auto ok = check_drawingml_element_namespace(tag); !ok) return std::unexpected(ok.error());
  auto scope = text_element_scope(tag, given);
  if (!scope) return std::unexpected(scope.error());
  auto own = drawingml_child_name(tag, *scope);
  if (!own) return std::unexpected(own.error());
  if (own->empty()) {
    return std::unexpected(invalid_text_attribute_error("hyperlink", "namespace", "foreign owner"));
  }
  TextHyperlink link;
  // The relationship id is recognised by the namespace its prefix is bound to, not by the letter
  // r. The name as spelled is kept so that it can be written back unchanged.
  for (xml::Attributes it(tag);;) {
    auto a = it.next();
    if (!a) return std::unexpected(text_xml_error(xml::OxmlError(a.error())));
    if (!*a) break;
    std::string_view name = (*a)->name;
    if (auto ok = xml::check_utf8(name); !ok) return std::unexpected(text_xml_error(ok.error()));
    auto split = split_prefixed_name(name);
    if (!split || split->second != "id") continue;
    auto uri = binding_uri(scope->reading_bindings, split->first);
    if (!uri || *uri != kOfficeRelationshipsUri) continue;
    // Two prefixes may be bound to the same namespace, so r:id and x:id can both be present on
    // well-formed XML and still name one attribute.
    if (link.relationship_id) {
      return std::unexpected(duplicate_element_error("hyperlink relationship id"));
    }
    auto value = decode_value((*a)->raw_value);
    if (!value) return std::unexpected(text_xml_error(value.error()));
    link.relationship_id = std::move(*value);
    link.relationship_id_name = std::string(name);
  }
  auto attributes = read_element_attributes(
      tag, {"invalidUrl", "action", "tgtFrame", "tooltip", "history", "highlightClick", "endSnd"});
  if (!attributes) return std::unexpected(attributes.error());
  link.attributes = std::move(*attributes);
  // The id now lives in relationship_id; left in this list as well, it would be written twice by
  // write_from_model.
  if (link.relationship_id_name) remove_attribute_pairs(link.attributes, *link.relationship_id_name);
  std::optional<std::string>* texts[] = {&link.invalid_url, &link.action, &link.tgt_frame,
                                         &link.tooltip};
  for (int i = 0; i < 4; ++i) {
    auto v = text_attribute_value(tag, kModelledNames[i]);
    if (!v) return std::unexpected(v.error());
    *texts[i] = std::move(*v);
  }
  std::optional<bool>* flags[] = {&link.history, &link.highlight_click, &link.end_snd};
  std::string local = xml::lossy_utf8(qname_local(tag.name()));
  // The flags begin at index 4 of the name table, after the four strings.
  for (int i = 0; i < 3; ++i) {
    auto v = parse_boolean_attribute(tag, local, kModelledNames[4 + i]);
    if (!v) return std::unexpected(v.error());
    *flags[i] = *v;
  }
  link.source_bindings = std::move(scope->source_bindings);
  return link;
}

// Expects xml to hold one element named local and nothing that expect_end_of_content rejects after
// it.
TextResult<TextHyperlink> read_hyperlink(std::string_view xml, std::string_view local,
                                         const TextElementScope& given) {
  xml::Reader reader(xml);
  auto root = read_root_element(reader, local);
  if (!root) return std::unexpected(root.error());
  xml::StartTag tag = root->tag();
  if (qname_local(tag.name()) != local) {
    return std::unexpected(unexpected_text_element_error(xml::lossy_utf8(tag.name())));
  }
  if (auto ok = check_drawingml_element_namespace(tag); !ok) return std::unexpected(ok.error());
  auto link = read_hyperlink_attributes(tag, given);
  if (!link) return std::unexpected(link.error());
  if (root->kind == xml::EventKind::kStart) {
    auto scope = text_element_scope(tag, given);
    if (!scope) return std::unexpected(scope.error());
    // cursor is the slot for the next child. For snd, a foreign element, extLst, then another
    // foreign element the slots are 0, 1, 1 and 2. An extLst without snd still gets slot 1, so
    // slot 0 stays free for what comes before it.
    std::uint32_t cursor = 0;
    bool seen_snd = false;
    bool seen_ext = false;
    for (;;) {
      auto ev = reader.next();
      if (!ev) return std::unexpected(text_xml_error(ev.error()));
      if (ev->kind == xml::EventKind::kEof) return std::unexpected(missing_closing_error(local));
      // Children are captured whole further down, so the end tag met here is that of the
      // hyperlink.
      if (ev->kind == xml::EventKind::kEnd) {
        if (qname_local(ev->name()) == local) break;
        continue;
      }
      // Text and comments between children are not modelled; they survive through text_source
      // alone.
      if (ev->kind != xml::EventKind::kStart && ev->kind != xml::EventKind::kEmpty) continue;
      auto name = drawingml_child_name(ev->tag(), *scope);
      if (!name) return std::unexpected(name.error());
      std::uint32_t slot = cursor;
      if (*name == "snd") {
        if (seen_snd) return std::unexpected(duplicate_element_error("snd"));
        seen_snd = true;
        cursor = std::max<std::uint32_t>(cursor, 1);
      } else if (*name == "extLst") {
        if (seen_ext) return std::unexpected(duplicate_element_error("extLst"));
        seen_ext = true;
        slot = std::max<std::uint32_t>(cursor, 1);
        cursor = std::max<std::uint32_t>(cursor, 2);
      }
      auto captured = capture_element(reader, *ev);
      if (!captured) return std::unexpected(text_xml_error(captured.error()));
      link->children.push_back({std::move(*captured), slot});
    }
  }
  if (auto ok = expect_end_of_content(reader); !ok) return std::unexpected(ok.error());
  link->text_source = std::string(xml);
  // Must follow the reading of every modelled field, or an untouched value would later count as
  // changed.
  link->read_attribute_values = hyperlink_attribute_pairs(*link);
  return link;
}

namespace {

// Rewrites the start tag token by token and copies the body from the source, so the fields that
// steer the output are the eight modelled pairs and not children or attributes.
TextResult<void> write_from_source(const TextHyperlink& link, xml::Writer& w,
                                   std::string_view qname, const BindingList* in_force) {
  const std::string& source = *link.text_source;
  xml::Reader reader(source);
  auto root = read_root_element(reader, qname_local(qname));
  if (!root) return std::unexpected(root.error());
  xml::StartTag tag = root->tag();
  auto tokens = source_attribute_tokens(tag);
  if (!tokens) return std::unexpected(tokens.error());
  NamedValues current = hyperlink_attribute_pairs(link);
  NamedValues changed;
  for (auto& pair : current) {
    auto it = std::find_if(link.read_attribute_values.begin(), link.read_attribute_values.end(),
                           [&](const auto& r) { return r.first == pair.first; });
    if (it == link.read_attribute_values.end() || it->second != pair.second) {
      changed.push_back(pair);
    }
  }
  std::string name = writer_element_name(qname, tag.name(), link.source_bindings);
  auto used = used_prefixes(source);
  if (!used) return std::unexpected(used.error());
  // Collects prefixes the output needs beyond those found in the source; declarations are added
  // below just for prefixes in this list.
  const auto use = [&](std::string_view p) {
    if (std::find(used->begin(), used->end(), p) == used->end()) used->emplace_back(p);
  };
  use(qname_prefix(name));
  std::string id_name = "r:id";
  std::optional<NamespaceBinding> noted;
  // An id that was read keeps its name. A newly set one reuses a bound relationships prefix, or
  // picks a candidate and notes the binding so that it gets declared: with nothing bound, the name
  // is r:id and xmlns:r is noted.
  if (link.relationship_id_name) {
    id_name = *link.relationship_id_name;
  } else if (link.relationship_id) {
    auto bound = find_relationships_binding(link.source_bindings);
    std::string prefix = relationships_prefix_of(
        bound ? std::optional<std::string_view>(bound->prefix) : std::nullopt,
        link.source_bindings);
    if (!is_relationships_binding(link.source_bindings, prefix)) {
      noted = NamespaceBinding{prefix, std::string(kOfficeRelationshipsUri)};
    }
    use(prefix);
    id_name = prefix + ":id";
  }
  std::string content = name;
  std::vector<std::string> written;
  for (const auto& t : *tokens) {
    bool is_id = link.relationship_id_name && t.name() == *link.relationship_id_name;
    std::string lookup = is_id ? std::string("id") : std::string(t.name());
    // A bare id attribute is not the relationship id. Without this test it would match the changed
    // pair "id" and take its value.
    if (t.name() == "id" && !is_id) {
      content += t.text;
      continue;
    }
    auto hit = std::find_if(changed.begin(), changed.end(),
                            [&](const auto& c) { return c.first == lookup; });
    if (hit == changed.end()) {
      content += t.text;
      continue;
    }
    // Recorded even when the new value is unset. Appending nothing is what removes the attribute,
    // and the record keeps the loop below from adding it again.
    written.push_back(lookup);
    if (hit->second) xml::append_attribute(content, is_id ? std::string_view(id_name) : t.name(), *hit->second);
  }
  // Values that had no token in the source go after the existing attributes.
  for (const auto& c : changed) {
    if (!c.second || std::find(written.begin(), written.end(), c.first) != written.end()) continue;
    xml::append_attribute(content, c.first == "id" ? id_name : c.first, *c.second);
  }
  BindingList declare = link.source_bindings;
  if (noted) declare.push_back(*noted);
  // A binding is declared if its prefix is used, it is not in force where the element lands, and
  // the tag does not declare it already.
  for (const auto& b : declare) {
    if (std::find(used->begin(), used->end(), b.prefix) == used->end()) continue;
    if (in_force && contains_binding(*in_force, b.prefix, b.uri)) continue;
    std::string decl = declaration_name(b.prefix);
    bool present = std::any_of(tokens->begin(), tokens->end(),
                               [&](const SourceAttributeToken& t) { return t.name() == decl; });
    if (!present) {
      content += declaration_token(b.prefix, b.uri);
      // Just a mark that the tag has grown, which rules out copying the source whole.
      written.emplace_back("xmlns");
    }
  }
  // Nothing changed, renamed or declared: the element goes back as read.
  if (written.empty() && changed.empty() && name == tag.name()) {
    size_t last = source.rfind('<');
    // A last "<" at or past the length of the start tag means a closing tag exists: in
    // <a:hlinkClick></a:hlinkClick> both numbers are 14.
    if (tag.empty || (last != std::string::npos && last >= tag.text.size())) {
      w.raw_span(source);
      return {};
    }
  }
  if (tag.empty) {
    w.raw_span("<" + content + "/>");
    return {};
  }
  size_t last = source.rfind('<');
  if (last == std::string::npos || last < tag.text.size()) {
    return std::unexpected(missing_closing_error(qname_local(qname)));
  }
  w.raw_span("<" + content + ">");
  w.raw_span(std::string_view(source).substr(tag.text.size(), last - tag.text.size()));
  // Uses the name chosen for the start tag, which may differ from the one in the source.
  w.raw_span("</" + name + ">");
  return {};
}

// Looks for a prefix that the opaque attributes leave free. An attribute r:foo blocks r, and so
// does xmlns:r with another URI; the next try is rLink1.
void write_from_model(const TextHyperlink& link, xml::Writer& w, std::string_view qname) {
  std::string prefix;
  for (std::size_t k = 0;; ++k) {
    prefix = candidate_prefix(k);
    std::string used = prefix + ":";
    std::string decl = "xmlns:" + prefix;
    bool blocked = std::any_of(link.attributes.begin(), link.attributes.end(), [&](const auto& a) {
      return a.name.starts_with(used) || (a.name == decl && a.value != kOfficeRelationshipsUri);
    });
    if (!blocked) break;
  }
  w.start(qname);
  if (link.relationship_id) {
    std::string decl = "xmlns:" + prefix;
    // The opaque attributes are written further down, so a declaration among them must not be
    // emitted here too: a repeated attribute is not well-formed.
    bool declared = std::any_of(link.attributes.begin(), link.attributes.end(), [&](const auto& a) {
      return a.name == decl && a.value == kOfficeRelationshipsUri;
    });
    // Declared even for a hyperlink read from a fragment: an r:id whose
    // prefix is bound nowhere would make the part unreadable.
    if (!declared) w.attr(decl, kOfficeRelationshipsUri);
    w.attr(prefix + ":id", *link.relationship_id);
  }
  for (const auto& [name, value] : hyperlink_attribute_pairs(link)) {
    if (name == "id" || !value) continue;
    w.attr(name, *value);
  }
  for (const auto& a : link.attributes) w.attr(a.name, a.value);
  // Goes by slot first and by list order within a slot, so positions have to lie between 0 and 2.
  for (std::uint32_t slot = 0; slot <= 2; ++slot) {
    for (const auto& c : link.children) {
      if (c.position == slot) w.raw_span(c.xml);
    }
  }
  w.end(qname);
}

}  // namespace

TextResult<void> write_hyperlink(const TextHyperlink& link, xml::Writer& w,
                                 std::string_view qname, const BindingList* in_force) {
  // Patching also needs the DrawingML main namespace among the source bindings. A fragment read
  // without it is built from the fields under qname.
  bool source_path = link.text_source &&
                     std::any_of(link.source_bindings.begin(), link.source_bindings.end(),
                                 [](const auto& b) { return b.uri == kDrawingMlMainUri; });
  if (source_path) return write_from_source(link, w, qname, in_force);
  write_from_model(link, w, qname);
  return {};
}

}  // namespace quarn::dml
