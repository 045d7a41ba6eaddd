/*
 * Keeps raw XML text meaningful when the elements around it are written again under a different
 * prefix. On reading, attributes are copied as source slices, and declarations that give a fixed
 * prefix another meaning are kept only where the tag or its content uses them. On writing, a
 * prefix is chosen that this kept text does not rebind, and the start tag is put together from
 * escaped attributes followed by the raw text. Content between list items is stored with a count
 * of the items before it, which is later turned into a place in the current list.
 */
#include "pml/comment_prefixes.hh"

#include <algorithm>

#include "pml/namespaces.hh"
#include "xml/writer.hh"

namespace quarn::pml {
namespace {

// The order matters: choose_comment_model_prefix tries these from left to right.
constexpr std::string_view kModelPrefixes[] = {"p188", "p188m", "p188model"};

bool is_raw_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

// The attribute text of a tag: after its name, before ">" or "/>".
std::string_view attribute_text(const Tag& tag) {
  std::string_view raw = tag.raw;
  // The slice starts right after the name, so it keeps the white space before the first attribute.
  // For <x y="1"/> the end is 8 and the begin is 2, leaving the six characters from the space to
  // the closing quote.
  std::size_t end = raw.size() - (tag.empty ? 2 : 1);
  std::size_t begin = 1 + tag.qname.size();
  if (begin > end) return {};
  return raw.substr(begin, end - begin);
}

std::string_view content_after_tag(std::string_view element_text) {
  const std::size_t gt = element_text.find('>');
  return gt == std::string_view::npos ? std::string_view{} : element_text.substr(gt + 1);
}

std::optional<std::string_view> comment_prefixes_canonical_uri(std::string_view prefix) {
  if (prefix == "a") return kDrawingMlNs;
  for (std::string_view p : kModelPrefixes) {
    if (prefix == p) return kCommentModelNs;
  }
  return std::nullopt;
}

// Has to accept the same prefixes as comment_prefixes_canonical_uri, because
// collect_fixed_namespace_shadows dereferences that result for each name accepted here.
bool comment_prefixes_is_fixed_declaration(std::string_view name) {
  return name == "xmlns:a" || name == "xmlns:p188" || name == "xmlns:p188m" ||
         name == "xmlns:p188model";
}

// The colon must come directly after the prefix, so p188m:x does not use p188. A declaration such
// as xmlns:p188 is not a use of p188 either, since its own prefix is xmlns.
bool name_uses_prefix(std::string_view name, std::string_view prefix) {
  return name.size() > prefix.size() && name.starts_with(prefix) && name[prefix.size()] == ':';
}

// Attribute names of a tag, skipping what cannot be parsed.
std::vector<std::string_view> attribute_names(const Tag& tag) {
  std::vector<std::string_view> names;
  const std::string_view text = attribute_text(tag);
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && is_raw_space(text[i])) ++i;
    if (i >= text.size()) break;
    const std::size_t begin = i;
    while (i < text.size() && !is_raw_space(text[i]) && text[i] != '=') ++i;
    // Stored before the "=" is looked for, so a name without a value is still reported; scanning
    // then stops and the names found so far are returned.
    names.push_back(text.substr(begin, i - begin));
    while (i < text.size() && is_raw_space(text[i])) ++i;
    if (i >= text.size() || text[i] != '=') break;
    ++i;
    while (i < text.size() && is_raw_space(text[i])) ++i;
    if (i >= text.size() || (text[i] != '"' && text[i] != '\'')) break;
    // Jumping to the matching quote keeps names and "=" signs inside a value from being taken for
    // attributes.
    const std::size_t close = text.find(text[i], i + 1);
    if (close == std::string_view::npos) break;
    i = close + 1;
  }
  return names;
}

}  // namespace

bool raw_text_declares_prefix(std::string_view raw, std::string_view prefix) {
  const std::string needle = "xmlns:" + std::string(prefix);
  for (std::size_t at = raw.find(needle); at != std::string_view::npos;
       at = raw.find(needle, at + 1)) {
    const std::size_t next = at + needle.size();
    // Without this test, xmlns:p188m would count as declaring p188. In xmlns:p188m="u"
    // xmlns:p188="v" the first hit fails on the "m" and the search goes on to the second, which
    // passes on "=".
    if (next < raw.size() && (is_raw_space(raw[next]) || raw[next] == '=')) return true;
  }
  return false;
}

// With p188 preferred and declared in the raw text, the result is p188m. It fails only when the
// preferred prefix and all three model prefixes are declared there.
Result<std::string> choose_comment_model_prefix(std::string_view raw,
                                                std::string_view preferred) {
  if (!raw_text_declares_prefix(raw, preferred)) return std::string(preferred);
  for (std::string_view candidate : kModelPrefixes) {
    if (!raw_text_declares_prefix(raw, candidate)) return std::string(candidate);
  }
  return std::unexpected(xml::invalid_value_error(
      "no unshadowed modern comment model prefix is available"));
}

RawStartTag::RawStartTag(std::string_view qname) : text_(qname) {}

void RawStartTag::attr(std::string_view name, std::string_view value) {
  text_ += ' ';
  text_ += name;
  text_ += "=\"";
  xml::append_escaped_attr(text_, value);
  text_ += '"';
}

void RawStartTag::declare_comment_model_namespace(std::string_view prefix) {
  attr("xmlns:" + std::string(prefix), kCommentModelNs);
}

void write_raw_start_tag(std::string& out, const RawStartTag& tag,
                         std::string_view raw_attributes, bool empty) {
  out += '<';
  out += tag.text();
  // Added without a separator or escaping, because the raw text is already XML source and brings
  // its own leading white space.
  out += raw_attributes;
  out += empty ? "/>" : ">";
}

Result<void> check_comment_element_name(const Tag& tag, const NamespaceScope& scope,
                                        std::string_view local) {
  // The prefix itself is not compared; any prefix will do as long as the scope binds it to the
  // model namespace.
  if (local_name(tag.qname) != local ||
      !element_in_namespace(scope, tag.qname, kCommentModelNs)) {
    return std::unexpected(xml::unexpected_element_error(tag.qname));
  }
  return {};
}

Result<std::string> collect_unmodelled_comment_attributes(
    const Tag& tag, std::initializer_list<std::string_view> modelled,
    std::string_view element_text) {
  auto raw = collect_raw_comment_attributes(tag, modelled);
  if (!raw) return std::unexpected(raw.error());
  auto shadows = collect_fixed_namespace_shadows(tag, element_text);
  if (!shadows) return std::unexpected(shadows.error());
  // The first part leaves out every declaration of a fixed prefix, and the second puts back those
  // that bind one to a different namespace and are used. A p188 declaration with the model URI
  // therefore disappears, and the writer adds its own.
  return *raw + *shadows;
}

bool is_preserved_comment_event(EventKind kind) {
  return kind == EventKind::Text || kind == EventKind::CData ||
         kind == EventKind::Comment || kind == EventKind::ProcessingInstruction ||
         kind == EventKind::Doctype || kind == EventKind::Reference;
}

Result<Event> first_comment_element(EventReader& reader, std::string_view missing) {
  auto event = first_element(reader);
  if (event && event->kind == EventKind::Eof) {
    return std::unexpected(xml::missing_element_error(missing));
  }
  return event;
}

Result<CommentPartRoot> open_comment_part(EventReader& reader, std::string_view part,
                                          std::string_view missing, std::string_view local) {
  auto root = first_comment_element(reader, missing);
  if (!root) return std::unexpected(root.error());
  // The root has no ancestors, so its scope is built from an empty one.
  auto scope = child_namespace_scope(NamespaceScope{}, root->tag);
  if (!scope) return std::unexpected(scope.error());
  if (auto ok = check_comment_element_name(root->tag, *scope, local); !ok) {
    return std::unexpected(ok.error());
  }
  // The text passed starts at the root tag because its content is taken to begin after the first
  // ">"; an XML declaration ahead of the root would otherwise supply that character.
  auto raw = collect_unmodelled_comment_attributes(root->tag, {"p188", "a"},
                                                   part.substr(root->begin));
  if (!raw) return std::unexpected(raw.error());
  return CommentPartRoot{*root, std::move(*scope), std::move(*raw)};
}

Result<void> read_comment_list_children(
    EventReader& reader, const NamespaceScope& scope, std::string_view local,
    std::string_view item, xml::OpaqueTokens& preserved,
    const std::function<Result<void>(std::string_view)>& read_item) {
  // Counts only the items accepted by read_item. A token met after two authors gets position 2,
  // however many other elements came before it.
  std::uint64_t items = 0;
  for (;;) {
    auto event = reader.next();
    if (!event) return std::unexpected(event.error());
    switch (event->kind) {
      case EventKind::Eof:
        return std::unexpected(xml::missing_element_error("closing " + std::string(local)));
      case EventKind::End:
        if (local_name(event->name) == local) return {};
        break;
      case EventKind::Start:
      case EventKind::Empty: {
        auto child = capture_child(reader, *event, scope);
        if (!child) return std::unexpected(child.error());
        // Tested in the child's own scope, so an item may declare the prefix it is named with. An
        // element with the right local name in another namespace is preserved instead.
        if (local_name(event->tag.qname) == item &&
            element_in_namespace(child->scope, event->tag.qname, kCommentModelNs)) {
          if (auto ok = read_item(child->bytes); !ok) return std::unexpected(ok.error());
          ++items;
        } else {
          xml::push_opaque_token(preserved, items, std::string(child->bytes));
        }
        break;
      }
      default:
        if (is_preserved_comment_event(event->kind)) {
          xml::push_opaque_token(preserved, items, std::string(event->raw));
        }
        break;
    }
  }
}

Result<std::string> collect_raw_comment_attributes(
    const Tag& tag, std::initializer_list<std::string_view> modelled) {
  // Only the error matters here. The output is cut from the source text rather than built from
  // parsed values, so quotes, references and spacing stay as written.
  if (auto checked = collect_attributes(tag); !checked) {
    return std::unexpected(checked.error());
  }
  const std::string_view text = attribute_text(tag);
  std::string out;
  std::size_t i = 0;
  for (;;) {
    const std::size_t space_begin = i;
    while (i < text.size() && is_raw_space(text[i])) ++i;
    if (i >= text.size()) {
      // White space after the last attribute is kept as well, and a tag without attributes gives
      // an empty string.
      out.append(text.substr(space_begin));
      return out;
    }
    const std::size_t name_begin = i;
    while (i < text.size() && !is_raw_space(text[i]) && text[i] != '=') ++i;
    const std::string_view name = text.substr(name_begin, i - name_begin);
    while (i < text.size() && is_raw_space(text[i])) ++i;
    if (i >= text.size() || text[i] != '=') {
      return std::unexpected(xml::invalid_value_error("malformed raw comment attribute"));
    }
    ++i;
    while (i < text.size() && is_raw_space(text[i])) ++i;
    if (i >= text.size() || (text[i] != '"' && text[i] != '\'')) {
      return std::unexpected(
          xml::invalid_value_error("malformed raw comment attribute value"));
    }
    const std::size_t close = text.find(text[i], i + 1);
    if (close == std::string_view::npos) {
      return std::unexpected(
          xml::invalid_value_error("unterminated raw comment attribute value"));
    }
    i = close + 1;
    // A prefixed name is never a modelled one: id is left out when listed, but x:id is kept.
    const bool is_modelled =
        name.find(':') == std::string_view::npos &&
        std::find(modelled.begin(), modelled.end(), name) != modelled.end();
    if (!is_modelled && !comment_prefixes_is_fixed_declaration(name)) {
      // The slice starts at the white space before the name, so the kept pieces can be joined, or
      // put after other attributes, without adding separators.
      out.append(text.substr(space_begin, i - space_begin));
    }
  }
}

Result<std::string> collect_fixed_namespace_shadows(const Tag& tag,
                                                    std::string_view element_text) {
  // The parsed values are used to compare URIs, while the text that is kept still comes from the
  // source slice.
  auto attrs = collect_attributes(tag);
  if (!attrs) return std::unexpected(attrs.error());
  const std::string_view content = content_after_tag(element_text);
  const std::string_view text = attribute_text(tag);
  std::string out;
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t space_begin = i;
    while (i < text.size() && is_raw_space(text[i])) ++i;
    if (i >= text.size()) break;
    const std::size_t name_begin = i;
    while (i < text.size() && !is_raw_space(text[i]) && text[i] != '=') ++i;
    const std::string_view name = text.substr(name_begin, i - name_begin);
    while (i < text.size() && is_raw_space(text[i])) ++i;
    if (i >= text.size()) break;
    ++i;  // the "="
    while (i < text.size() && is_raw_space(text[i])) ++i;
    if (i >= text.size()) {
      return std::unexpected(xml::invalid_value_error("malformed fixed namespace shadow"));
    }
    const char quote = text[i];
    std::size_t close = text.find(quote, i + 1);
    if (close == std::string_view::npos) close = text.size() - 1;
    i = close + 1;
    if (!comment_prefixes_is_fixed_declaration(name)) continue;
    // Six is the length of "xmlns:", so xmlns:p188m gives p188m.
    const std::string_view prefix = name.substr(6);
    const std::string* value = find_attribute(*attrs, name);
    // A declaration with the usual URI shadows nothing and is dropped. The inner dereference
    // always has a value, because the check above lets only fixed prefixes through.
    if (value == nullptr || *value == *comment_prefixes_canonical_uri(prefix)) continue;
    if (tag_uses_prefix(tag, prefix) || content_uses_prefix(content, prefix)) {
      out.append(text.substr(space_begin, i - space_begin));
    }
  }
  return out;
}

// An element may rely on a binding made by an ancestor that its own text does not show. If the
// list binds a to urn:x and an author contains a:note, the author's tag gets its own
// xmlns:a="urn:x", so the kept child still resolves as before.
std::string inherited_fixed_namespace_declarations(const Tag& tag,
                                                   const NamespaceScope& children_scope,
                                                   std::string_view element_text,
                                                   std::string_view raw_so_far) {
  const std::string_view content = content_after_tag(element_text);
  std::string out;
  for (const auto& [prefix, uri] : children_scope.bindings()) {
    auto canonical = comment_prefixes_canonical_uri(prefix);
    if (!canonical || uri == *canonical) continue;
    // The scope also includes what the element declares itself, and those declarations may already
    // be in the raw text.
    if (raw_text_declares_prefix(raw_so_far, prefix)) continue;
    if (!tag_uses_prefix(tag, prefix) && !content_uses_prefix(content, prefix)) continue;
    out += " xmlns:";
    out += prefix;
    out += "=\"";
    xml::append_escaped_attr(out, uri);
    out += '"';
  }
  return out;
}

// Looks at attribute names only. The element's own name is left out because it is written again
// under a chosen prefix; for elements inside kept content, tag_or_attributes_use_prefix checks
// both.
bool tag_uses_prefix(const Tag& tag, std::string_view prefix) {
  for (std::string_view name : attribute_names(tag)) {
    if (name_uses_prefix(name, prefix)) return true;
  }
  return false;
}

bool tag_declares_prefix(const Tag& tag, std::string_view prefix) {
  for (std::string_view name : attribute_names(tag)) {
    // The length together with both ends makes this an exact match without building a string.
    if (name.size() == 6 + prefix.size() && name.starts_with("xmlns:") && name.ends_with(prefix)) {
      return true;
    }
  }
  return false;
}

bool tag_or_attributes_use_prefix(const Tag& tag, std::string_view prefix) {
  return name_uses_prefix(tag.qname, prefix) || tag_uses_prefix(tag, prefix);
}

bool content_uses_prefix(std::string_view content, std::string_view prefix) {
  EventReader reader(content);
  // One flag per open element, true when it or an ancestor declares the prefix again. For prefix a
  // in <x xmlns:a="u"><a:y/></x><a:z/>, x pushes true and hides a:y, its end tag pops the flag,
  // and a:z is then found.
  std::vector<bool> redeclared;
  for (;;) {
    auto event = reader.next();
    // A read error gives the same answer as reaching the end without finding a use.
    if (!event || event->kind == EventKind::Eof) return false;
    if (event->kind == EventKind::End) {
      // The content can run on through the enclosing element's own end tag, which finds the stack
      // empty.
      if (!redeclared.empty()) redeclared.pop_back();
      continue;
    }
    if (event->kind != EventKind::Start && event->kind != EventKind::Empty) continue;
    // Stays true when the parent's flag is true, so everything below a redeclaration is skipped
    // without looking at its names.
    bool flag = true;
    if (redeclared.empty() || !redeclared.back()) {
      flag = tag_declares_prefix(event->tag, prefix);
      if (!flag && tag_or_attributes_use_prefix(event->tag, prefix)) return true;
    }
    // An empty element has no end event to pop its flag, so it pushes none.
    if (event->kind == EventKind::Start) redeclared.push_back(flag);
  }
}

// With source ids A, B, C and current ids C, A, a token at position 1 stood before B. B is gone,
// so the next survivor, C, gives place 0. A token at position 3 has no later item and gets place
// 2, the end, so trailing content also stays behind newly appended items.
std::vector<std::size_t> place_preserved_tokens(
    const xml::OpaqueTokens& tokens, const std::vector<std::string>& source_ids,
    const std::vector<std::string_view>& current_ids) {
  // anchor[k]: the current index of the item read at k, if still present.
  std::vector<std::optional<std::size_t>> anchor(source_ids.size());
  for (std::size_t k = 0; k < source_ids.size(); ++k) {
    for (std::size_t j = 0; j < current_ids.size(); ++j) {
      // When current ids repeat, the first match becomes the anchor.
      if (current_ids[j] == source_ids[k]) {
        anchor[k] = j;
        break;
      }
    }
  }
  std::vector<std::size_t> places;
  places.reserve(tokens.size());
  for (const auto& token : tokens) {
    std::size_t place = current_ids.size();
    // The minimum is taken in 64 bits before the cast, so a position beyond the source list
    // becomes its size and the loop is skipped.
    for (std::size_t k = static_cast<std::size_t>(
             std::min<std::uint64_t>(token.position, source_ids.size()));
         k < source_ids.size(); ++k) {
      if (anchor[k]) {
        place = *anchor[k];
        break;
      }
    }
    places.push_back(place);
  }
  return places;
}

bool is_braced_guid(std::string_view text) {
  // The 38 characters are two braces, 32 hex digits and four hyphens. Testing the length first
  // also means front and back are not called on an empty view.
  if (text.size() != 38 || text.front() != '{' || text.back() != '}') return false;
  for (std::size_t i = 1; i < 37; ++i) {
    const char c = text[i];
    // These indexes count the opening brace as 0 and split the digits into groups of 8, 4, 4, 4
    // and 12. Hex digits are accepted in either case.
    if (i == 9 || i == 14 || i == 19 || i == 24) {
      if (c != '-') return false;
    } else if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) {
      return false;
    }
  }
  return true;
}

}  // namespace quarn::pml
