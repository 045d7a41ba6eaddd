/*
 * Completes text properties with inherited ones by merging their XML text. The typed functions at
 * the end write both sides out, pass them to inherit_text_properties and read the result back
 * under the bindings of the own side. That function splits both elements into a start tag and
 * child tokens with inherit_text_property_tokens, lets own values stand, and adds the missing ones
 * in position order, calling itself for nested property containers. The bindings of both sides
 * travel with the text, because a prefix may mean something else on the other side.
 */
#include "dml/text_inherit.hh"

#include <algorithm>
#include <map>
#include <optional>

#include "dml/namespaces.hh"
#include "xml/attributes.hh"
#include "xml/decode.hh"
#include "xml/opaque.hh"

namespace quarn::dml {

namespace {

// Selects the child slot table and the list of modelled attributes for an element.
enum class OwnerKind : std::uint8_t { kRun, kParagraph, kExtensionList, kListStyle };

constexpr std::string_view kContext = "inherit text properties";

DrawingTextError merge_error(std::string_view attribute, std::string_view value) {
  return invalid_text_attribute_error(kContext, attribute, value);
}

// "lvl" N "pPr" with N from 1 to 9; 0 otherwise.
unsigned level_number(std::string_view local) {
  // Seven characters leave room for one digit: lvl3pPr gives 3, while lvl10pPr has eight and gives
  // 0.
  if (!local.starts_with("lvl") || !local.ends_with("pPr") || local.size() != 7) return 0;
  char d = local[3];
  return d >= '1' && d <= '9' ? static_cast<unsigned>(d - '0') : 0;
}

OwnerKind owner_kind(std::string_view local) {
  if (local == "rPr" || local == "defRPr" || local == "endParaRPr") return OwnerKind::kRun;
  if (local == "pPr" || local == "defPPr" || level_number(local) != 0) {
    return OwnerKind::kParagraph;
  }
  if (local == "extLst") return OwnerKind::kExtensionList;
  // The fallback for any other name, not just for a list style root.
  return OwnerKind::kListStyle;
}

// The run and paragraph slots are those their own readers use.
std::optional<std::uint32_t> child_slot(OwnerKind kind, std::string_view local) {
  const auto narrow = [](std::optional<std::size_t> slot) -> std::optional<std::uint32_t> {
    if (!slot) return std::nullopt;
    return static_cast<std::uint32_t>(*slot);
  };
  switch (kind) {
    case OwnerKind::kRun: return narrow(rpr_child_slot(local));
    case OwnerKind::kParagraph: return narrow(paragraph_property_child_slot(local));
    // Extensions have no slot; they stay opaque and are told apart by uri during the merge.
    case OwnerKind::kExtensionList: return std::nullopt;
    case OwnerKind::kListStyle:
      // Slots follow the child order: defPPr is 1, lvl1pPr to lvl9pPr are 2 to 10, extLst is 11.
      if (local == "defPPr") return 1;
      if (unsigned n = level_number(local)) return n + 1;
      if (local == "extLst") return 11;
      return std::nullopt;
  }
  return std::nullopt;
}

// Compares the name as written, so a prefixed attribute counts as opaque. List styles and
// extension lists have no modelled attributes, which makes whatever they carry opaque.
bool text_inherit_is_modelled_attribute(OwnerKind kind, std::string_view name) {
  static constexpr std::string_view kRun[] = {
      "kumimoji", "lang", "altLang", "sz",       "b",   "i",     "u",     "strike", "kern", "cap",
      "spc",      "normalizeH", "baseline", "noProof", "dirty", "err", "smtClean", "smtId", "bmk"};
  static constexpr std::string_view kParagraph[] = {
      "marL", "marR", "lvl", "indent", "algn", "defTabSz", "rtl", "eaLnBrk", "fontAlgn",
      "latinLnBrk", "hangingPunct"};
  if (kind == OwnerKind::kRun) return std::find(std::begin(kRun), std::end(kRun), name) != std::end(kRun);
  if (kind == OwnerKind::kParagraph) {
    return std::find(std::begin(kParagraph), std::end(kParagraph), name) != std::end(kParagraph);
  }
  return false;
}

// The local name of a token's element, read after "<" up to white space, "/"
// or ">", and after its first colon; "" for a token that is no element.
std::string_view token_local_name(std::string_view xml) {
  if (xml.size() < 2 || xml[0] != '<' || xml[1] == '!' || xml[1] == '?' || xml[1] == '/') return {};
  size_t end = xml.find_first_of(" \t\r\n/>", 1);
  return qname_local(xml.substr(1, end == std::string_view::npos ? xml.size() - 1 : end - 1));
}

// Makes two binding lists comparable whatever their order; for a repeated prefix the later entry
// wins.
std::map<std::string, std::string> as_map(const BindingList& bindings) {
  std::map<std::string, std::string> out;
  for (const auto& b : bindings) out[b.prefix] = b.uri;
  return out;
}

// Identity of an attribute by namespace and local name, so that r:id and x:id match when both
// prefixes mean the same namespace.
struct ResolvedName {
  std::string ns;
  std::string local;
  bool operator==(const ResolvedName&) const = default;
};

// A name without a prefix is in no namespace, whatever the default one is, and xml is bound
// without a declaration. An unbound prefix is an error, since such a name could not be compared
// with the other side.
TextResult<ResolvedName> resolve_attribute(std::string_view name, const BindingList& bindings) {
  auto split = split_prefixed_name(name);
  if (!split) return ResolvedName{"", std::string(name)};
  if (split->first == "xml") return ResolvedName{std::string(kXmlNamespace), std::string(split->second)};
  auto uri = binding_uri(bindings, split->first);
  if (!uri) return std::unexpected(merge_error("namespace", "unbound attribute prefix"));
  return ResolvedName{std::string(*uri), std::string(split->second)};
}

// The spelled name finds the raw token again; the resolved one is for comparison between the two
// sides.
struct OwnerAttribute {
  std::string name;
  std::string value;  // decoded
  ResolvedName resolved;
};

TextResult<std::vector<OwnerAttribute>> owner_attributes(const xml::StartTag& tag,
                                                         const BindingList& bindings) {
  std::vector<OwnerAttribute> out;
  std::string scratch;
  for (xml::Attributes it(tag);;) {
    auto a = it.next();
    if (!a) return std::unexpected(text_xml_error(xml::OxmlError(a.error())));
    if (!*a) return out;
    // Declarations are handled through the bindings. Kept here, they would count as opaque
    // attributes and cause false conflicts.
    if (is_namespace_declaration((*a)->name)) continue;
    auto value = xml::decode_attribute((*a)->raw_value, scratch);
    if (!value) return std::unexpected(text_xml_error(value.error()));
    auto resolved = resolve_attribute((*a)->name, bindings);
    if (!resolved) return std::unexpected(resolved.error());
    out.push_back({std::string((*a)->name), std::string(*value), std::move(*resolved)});
  }
}

// A carried element gets the inherited side's bindings declared on its own
// start tag (and xmlns="" when that side has no default namespace), so it
// means there what it meant where it came from.
TextResult<std::string> carry_element(std::string_view xml, const BindingList& bindings) {
  auto tag = xml::parse_start_tag(xml);
  // Text that does not start with a start tag has nowhere to put declarations and is returned as
  // it is.
  if (!tag) return std::string(xml);
  auto names = tag_attribute_names(tag->text);
  if (!names) return std::unexpected(names.error());
  const auto has = [&](std::string_view n) {
    return std::find(names->begin(), names->end(), n) != names->end();
  };
  std::string content(tag->content());
  for (const auto& b : bindings) {
    // A declaration the element already has takes precedence; adding a second one would repeat an
    // attribute.
    if (!has(declaration_name(b.prefix))) content += declaration_token(b.prefix, b.uri);
  }
  // Without this, unprefixed element names would fall into a default namespace in force at the new
  // place.
  if (!binding_uri(bindings, "") && !has("xmlns")) content += " xmlns=\"\"";
  std::string out = "<" + content + (tag->empty ? "/>" : ">");
  out.append(xml.substr(tag->text.size()));
  return out;
}

// Empty for a token that is not an ext element or has no uri; the one-per-uri rule does not apply
// to those.
std::optional<std::string> ext_uri(std::string_view xml) {
  if (token_local_name(xml) != "ext") return std::nullopt;
  auto tag = xml::parse_start_tag(xml);
  if (!tag) return std::nullopt;
  auto v = xml::find_attribute_value(*tag, "uri");
  if (!v || !*v) return std::nullopt;
  return **v;
}

}  // namespace

// Splits a property element into its start tag and a flat list of child tokens, each child element
// being one token with its whole subtree. Text ahead of the element is refused, as the first event
// has to be a start or empty tag.
TextResult<PropertyOwner> inherit_text_property_tokens(std::string_view text,
                                                       const BindingList& bindings) {
  xml::Reader r(text);
  auto first = r.next();
  if (!first) return std::unexpected(text_xml_error(first.error()));
  if (first->kind != xml::EventKind::kStart && first->kind != xml::EventKind::kEmpty) {
    return std::unexpected(merge_error("root", "missing owner"));
  }
  xml::StartTag tag = first->tag();
  PropertyOwner owner;
  auto scope = text_element_scope(tag, scope_from_bindings(bindings));
  if (!scope) return std::unexpected(scope.error());
  owner.scope = std::move(*scope);
  owner.start_tag = std::string(tag.content());
  owner.name_length = tag.name_len;
  if (tag.empty) return owner;
  const OwnerKind kind = owner_kind(qname_local(tag.name()));
  // Highest slot seen so far. Opaque tokens take it over and so stay behind the typed child they
  // followed: in a list style, lvl1pPr, a comment and lvl3pPr get positions 2, 2 and 4. It never
  // drops, which keeps the token list sorted by position.
  std::uint32_t position = 0;
  for (;;) {
    auto ev = r.next();
    if (!ev) return std::unexpected(text_xml_error(ev.error()));
    switch (ev->kind) {
      case xml::EventKind::kEof:
        return std::unexpected(missing_closing_error("inherited property owner"));
      case xml::EventKind::kEnd:
        // Child subtrees are consumed when captured, so depth 0 is reached at the end tag of the
        // owner.
        if (r.depth() == 0) return owner;
        continue;
      case xml::EventKind::kStart:
      case xml::EventKind::kEmpty: {
        auto name = drawingml_child_name(ev->tag(), owner.scope);
        if (!name) return std::unexpected(name.error());
        std::optional<std::uint32_t> slot;
        // An empty name marks an element outside DrawingML; it gets no slot and is treated as
        // opaque.
        if (!name->empty()) slot = child_slot(kind, *name);
        if (slot) position = std::max(position, *slot);
        std::string xml_text;
        if (ev->kind == xml::EventKind::kEmpty) {
          xml_text = xml::serialize_empty_tag(ev->tag());
        } else {
          auto sub = xml::capture_subtree(r, *ev);
          if (!sub) return std::unexpected(text_xml_error(sub.error()));
          xml_text = std::string(sub->xml);
        }
        owner.tokens.push_back({slot.has_value(), slot.value_or(0), position, std::move(xml_text)});
        continue;
      }
      case xml::EventKind::kText:
      case xml::EventKind::kCData:
      case xml::EventKind::kComment:
      case xml::EventKind::kPi:
      case xml::EventKind::kReference:  // kept: dropping one would lose content
        owner.tokens.push_back({false, 0, position, std::string(ev->raw)});
        continue;
      default: continue;
    }
  }
}

// The result keeps the element name and start tag of the own side. Where opaque content cannot be
// combined without changing its meaning, the merge fails instead of picking a side.
TextResult<std::string> inherit_text_properties(std::string_view own_text,
                                                const BindingList& own_bindings,
                                                std::string_view inherited_text,
                                                const BindingList& inherited_bindings) {
  auto a = inherit_text_property_tokens(own_text, own_bindings);
  if (!a) return std::unexpected(a.error());
  auto b = inherit_text_property_tokens(inherited_text, inherited_bindings);
  if (!b) return std::unexpected(b.error());
  // Rebuilt as open tags, also for an empty owner, and held in named strings that last as long as
  // the tags parsed from them.
  const std::string a_tag_text = "<" + a->start_tag + ">";
  const std::string b_tag_text = "<" + b->start_tag + ">";
  auto a_tag = xml::parse_start_tag(a_tag_text);
  auto b_tag = xml::parse_start_tag(b_tag_text);
  if (!a_tag || !b_tag) return std::unexpected(merge_error("root", "missing owner"));
  // Taken from the own side and applied to both, so callers have to pass elements of the same
  // kind.
  const OwnerKind kind = owner_kind(qname_local(a_tag->name()));
  const BindingList& a_bindings = a->scope.source_bindings;
  const BindingList& b_bindings = b->scope.source_bindings;
  const bool same_contexts = as_map(a_bindings) == as_map(b_bindings);
  // The raw tokens are what gets copied, which keeps the source escaping; the decoded values below
  // serve for comparison.
  auto b_tokens = source_attribute_tokens(*b_tag);
  if (!b_tokens) return std::unexpected(b_tokens.error());
  auto a_attributes = owner_attributes(*a_tag, a_bindings);
  if (!a_attributes) return std::unexpected(a_attributes.error());
  auto b_attributes = owner_attributes(*b_tag, b_bindings);
  if (!b_attributes) return std::unexpected(b_attributes.error());
  const bool a_has_opaque = std::any_of(
      a_attributes->begin(), a_attributes->end(),
      [&](const OwnerAttribute& x) { return !text_inherit_is_modelled_attribute(kind, x.name); });

  // Declarations and attributes to append to the own start tag.
  std::string extra;
  for (const auto& attr : *b_attributes) {
    const bool modelled = text_inherit_is_modelled_attribute(kind, attr.name);
    auto mine = std::find_if(a_attributes->begin(), a_attributes->end(),
                             [&](const OwnerAttribute& x) { return x.resolved == attr.resolved; });
    if (mine != a_attributes->end()) {
      // For a modelled attribute the own value simply wins. An opaque value may itself contain
      // prefixes, so equal text counts as agreement just when both sides have the same bindings.
      if (modelled) continue;
      if (mine->value != attr.value || !same_contexts) {
        return std::unexpected(merge_error("metadata", "conflicting opaque attribute authority"));
      }
      continue;
    }
    if (!modelled) {
      // An opaque attribute brings its bindings onto the root. If the own side already has
      // children or opaque attributes under different bindings, those could change meaning, so the
      // merge stops.
      if ((!a->tokens.empty() || a_has_opaque) && !same_contexts) {
        return std::unexpected(merge_error("metadata", "unrepresentable opaque namespace contexts"));
      }
      for (const auto& binding : b_bindings) {
        auto theirs = binding_uri(a_bindings, binding.prefix);
        // One start tag cannot bind a prefix to two namespaces.
        if (theirs && *theirs != binding.uri) {
          return std::unexpected(merge_error("namespace", "conflicting inherited root binding"));
        }
        if (theirs) continue;
        std::string decl = declaration_token(binding.prefix, binding.uri);
        // The probe is the declaration up to its equals sign, such as xmlns:x=. It keeps a second
        // opaque attribute from declaring the same prefix again.
        std::string probe = decl.substr(0, decl.find('=') + 1);
        if (extra.find(probe) == std::string::npos) extra += decl;
      }
    }
    auto token = std::find_if(b_tokens->begin(), b_tokens->end(),
                              [&](const SourceAttributeToken& t) { return t.name() == attr.name; });
    if (token == b_tokens->end()) {
      return std::unexpected(merge_error("attribute", "missing source token"));
    }
    extra += token->text;
  }

  std::vector<PropertyToken> merged = a->tokens;
  for (const auto& token : b->tokens) {
    if (token.typed) {
      // A match by slot is enough, whatever the element name, so an own child also keeps out an
      // inherited one that shares its slot.
      auto own = std::find_if(merged.begin(), merged.end(), [&](const PropertyToken& t) {
        return t.typed && t.slot == token.slot;
      });
      if (own != merged.end()) {
        std::string_view local = token_local_name(token.xml);
        // Containers are merged member by member: an own lvl1pPr with algn and an inherited one
        // with marL give a lvl1pPr with both. Other children stand whole, since mixing their parts
        // could give a value neither side had.
        if (local == "extLst" || local == "defPPr" || local == "defRPr" || local.starts_with("lvl")) {
          auto inner = inherit_text_properties(own->xml, a_bindings, token.xml, b_bindings);
          if (!inner) return std::unexpected(inner.error());
          own->xml = std::move(*inner);
        }
        continue;
      }
    }
    PropertyToken carried = token;
    // Text, comments and the like have no start tag that could take declarations.
    if (!token_local_name(token.xml).empty()) {
      auto rewritten = carry_element(token.xml, b_bindings);
      if (!rewritten) return std::unexpected(rewritten.error());
      carried.xml = std::move(*rewritten);
    }
    // Already there: the same text, or in alike contexts the same source.
    const bool duplicate = std::any_of(merged.begin(), merged.end(), [&](const PropertyToken& t) {
      // The second test is needed because carrying may add declarations, after which identical
      // source elements no longer have identical text.
      return t.xml == carried.xml || (same_contexts && t.xml == token.xml);
    });
    if (duplicate) continue;
    if (kind == OwnerKind::kExtensionList) {
      // One extension per uri: the own one stands.
      if (auto uri = ext_uri(token.xml)) {
        const bool taken = std::any_of(merged.begin(), merged.end(), [&](const PropertyToken& t) {
          return ext_uri(t.xml) == uri;
        });
        if (taken) continue;
      }
    }
    // Goes in front of the first token with a higher position, and so behind those with an equal
    // one. With own positions 2 and 4, a carried 3 lands between them and a carried 2 directly
    // after the first. This also keeps the list sorted for the next insertion.
    auto at = std::find_if(merged.begin(), merged.end(), [&](const PropertyToken& t) {
      return t.position > carried.position;
    });
    merged.insert(at, std::move(carried));
  }

  const std::string_view name = std::string_view(a->start_tag).substr(0, a->name_length);
  if (auto ok = xml::check_utf8(name); !ok) return std::unexpected(text_xml_error(ok.error()));
  std::string out = "<" + a->start_tag + extra;
  // With no children on either side the element is self-closing, even if the own one had a
  // separate end tag.
  if (merged.empty()) {
    out += "/>";
    return out;
  }
  out += ">";
  for (const auto& t : merged) out += t.xml;
  out += "</" + std::string(name) + ">";
  return out;
}

TextResult<TextParagraphProperties> inherit_paragraph_properties(
    const TextParagraphProperties& own, const TextParagraphProperties& inherited) {
  auto own_text = write_paragraph_properties_to_bytes(own);
  if (!own_text) return std::unexpected(own_text.error());
  auto inherited_text = write_paragraph_properties_to_bytes(inherited);
  if (!inherited_text) return std::unexpected(inherited_text.error());
  auto merged = inherit_text_properties(*own_text, own.bindings, *inherited_text,
                                        inherited.bindings);
  if (!merged) return std::unexpected(merged.error());
  // The merged root is the own start tag, so the own bindings are the right surroundings for
  // reading it.
  return read_paragraph_properties(*merged, TextElementScope{own.bindings, own.bindings});
}

// Both sides are written as a:rPr, which gives them the same owner kind and slots; the merged text
// is read back with the reader for default run properties.
TextResult<TextCharacterProperties> inherit_character_properties(
    const TextCharacterProperties& own, const TextCharacterProperties& inherited) {
  std::string own_text;
  std::string inherited_text;
  {
    xml::Writer w(own_text);
    if (auto ok = write_character_properties(own, w, "a:rPr", own.scope_bindings); !ok) {
      return std::unexpected(ok.error());
    }
    xml::Writer v(inherited_text);
    if (auto ok = write_character_properties(inherited, v, "a:rPr", inherited.scope_bindings);
        !ok) {
      return std::unexpected(ok.error());
    }
  }
  auto merged = inherit_text_properties(own_text, own.scope_bindings, inherited_text,
                                        inherited.scope_bindings);
  if (!merged) return std::unexpected(merged.error());
  return read_default_run_properties(
      *merged, TextElementScope{own.scope_bindings, own.scope_bindings});
}

// Works in two steps. The text merge brings over children such as extensions and pairs each level
// with its counterpart; the loop then computes the nine levels again so that the defaults of both
// sides take part.
TextResult<TextListStyle> merge_inherited_list_style(const TextListStyle& own,
                                                     const TextListStyle& inherited) {
  std::string own_text;
  if (auto ok = write_list_style(own, own_text, "a:lstStyle", own.root_bindings); !ok) {
    return std::unexpected(ok.error());
  }
  std::string inherited_text;
  if (auto ok = write_list_style(inherited, inherited_text, "a:lstStyle", inherited.root_bindings);
      !ok) {
    return std::unexpected(ok.error());
  }
  auto merged = inherit_text_properties(own_text, own.root_bindings, inherited_text,
                                        inherited.root_bindings);
  if (!merged) return std::unexpected(merged.error());
  auto result = read_list_style_from_source(*merged, own.root_bindings);
  if (!result) return result;
  for (size_t n = 0; n < 9; ++n) {
    const auto& inherited_level = inherited.levels[n];
    const auto& own_level = own.levels[n];
    // A level that no source sets keeps what the merged text gave, instead of becoming an empty
    // property set.
    if (!inherited.default_properties && !inherited_level && !own.default_properties &&
        !own_level) {
      continue;
    }
    TextParagraphProperties value = inherited.default_properties.value_or(TextParagraphProperties{});
    // Runs from weaker to stronger, each step overriding the value built so far. With marL 1 on
    // the inherited level, marL 2 in the own defaults and none on the own level, the result is 2;
    // the text merge alone would have left 1 on that level.
    for (const auto* next : {&inherited_level, &own.default_properties, &own_level}) {
      if (!*next) continue;
      auto folded = inherit_paragraph_properties(**next, value);
      if (!folded) return std::unexpected(folded.error());
      value = std::move(*folded);
    }
    result->levels[n] = std::move(value);
  }
  return result;
}

}  // namespace quarn::dml
