/*
 * Edits and reads single elements held as raw text. For an edit, the Reader first tokenizes the
 * leading tag so that malformed input is refused, then a byte scan over that tag finds the range
 * to cut. The functions that drop declarations make each cut through set_raw_tag_attribute on a
 * copy, so the caller's string changes only on success. The remaining functions work on a
 * StartTag, a Reader already placed by the caller, or plain text, and share no state beyond that
 * reader's position.
 */
#include "xml/raw_tag.hh"

#include <algorithm>

#include "xml/chars.hh"
#include "xml/conformance.hh"
#include "xml/decode.hh"
#include "xml/payload.hh"

namespace quarn::xml {

namespace {

bool white(char c) { return detail::is(c, detail::kWhite5); }

}  // namespace

Result<void> set_raw_tag_attribute(std::string& text, std::string_view qname,
                                   std::optional<std::string_view> value) {
  // The value is checked before the text is touched, since escaping alone cannot make a forbidden
  // character legal in XML.
  if (value)
    if (auto c = check_xml_chars("shape accessibility text", *value); !c) return c;
  Reader reader(text);
  auto first = reader.next();
  if (!first) return std::unexpected(first.error());
  if (first->kind != EventKind::kStart && first->kind != EventKind::kEmpty)
    return std::unexpected(missing_element_error("p:cNvPr"));
  const StartTag tag = first->tag();
  // Called only for its error: the scan below finds byte positions itself and needs the attributes
  // known to be readable.
  if (auto all = collect_attributes(tag); !all) return std::unexpected(all.error());

  // Bounds the scan to the first tag, so children holding an attribute of the same name are never
  // matched.
  const size_t tag_end = static_cast<size_t>(reader.offset());  // one past ">"
  const std::string_view t = text;
  size_t i = 1;
  while (i < tag_end && !white(t[i]) && t[i] != '/' && t[i] != '>') ++i;
  std::optional<std::pair<size_t, size_t>> found;
  for (;;) {
    // Taken before the white space is skipped, so the range to cut includes it. In <a b="1"
    // c="2"/> the range for b is [2, 8), and removing it leaves <a c="2"/>.
    const size_t attr_start = i;
    while (i < tag_end && white(t[i])) ++i;
    if (i >= tag_end || t[i] == '/' || t[i] == '>') break;
    const size_t name_start = i;
    while (i < tag_end && !white(t[i]) && t[i] != '=') ++i;
    const std::string_view name = t.substr(name_start, i - name_start);
    while (i < tag_end && white(t[i])) ++i;
    if (i >= tag_end || t[i] != '=')
      return std::unexpected(invalid_value_error("invalid drawing-property attribute"));
    ++i;
    while (i < t.size() && white(t[i])) ++i;
    if (i >= t.size() || (t[i] != '"' && t[i] != '\''))
      return std::unexpected(invalid_value_error("missing attribute quote"));
    const size_t close = t.find(t[i], i + 1);
    // The search for the closing quote runs over the whole text, so a quote found in later content
    // must be refused here.
    if (close == std::string_view::npos || close >= tag_end)
      return std::unexpected(invalid_value_error("unterminated attribute"));
    if (name == qname && !found) found = {attr_start, close + 1};
    i = close + 1;
  }
  size_t from, to;
  if (found) {
    std::tie(from, to) = *found;
  } else {
    // With no match the range is empty and sits before "/>" or ">". For <a/> tag_end is 4 and the
    // insertion point 2, giving <a b="1"/>. Removing an absent attribute thus copies the text
    // unchanged.
    from = to = (tag_end >= 2 && t[tag_end - 2] == '/') ? tag_end - 2 : tag_end - 1;
  }
  std::string piece;
  if (value) {
    // One space always leads the piece, because a replaced range has lost the white space that
    // stood before the attribute.
    piece += ' ';
    piece += qname;
    piece += "=\"";
    append_escaped_attr(piece, *value);
    piece += '"';
  }
  // Built apart from text because t still views its bytes; text is assigned only once nothing can
  // fail.
  std::string out;
  out.reserve(text.size() - (to - from) + piece.size());
  out.append(t.substr(0, from));
  out += piece;
  out.append(t.substr(to));
  text = std::move(out);
  return {};
}

Result<void> drop_declarations_where(
    std::string& text, const std::function<bool(std::string_view name, std::string_view value)>& said) {
  Reader reader(text);
  auto first = reader.next();
  if (!first) return std::unexpected(first.error());
  if (!first->is_element()) return {};
  auto attributes = collect_attributes(first->tag());
  if (!attributes) return std::unexpected(attributes.error());
  // Cuts are made in a copy, so an error on a later declaration leaves text as it was. The loop
  // runs over the attributes read from the original, which the cuts do not disturb.
  std::string kept = text;
  for (const AttributePair& a : *attributes) {
    const bool declaration = a.name == "xmlns" || a.name.starts_with("xmlns:");
    if (!declaration || !said(a.name, a.value)) continue;
    if (auto removed = set_raw_tag_attribute(kept, a.name, std::nullopt); !removed) return removed;
  }
  text = std::move(kept);
  return {};
}

Result<void> drop_declarations_in_force(std::string& text, const NamespaceScope& scope) {
  return drop_declarations_where(text, [&](std::string_view name, std::string_view value) {
    // "xmlns:" is six characters, so xmlns:a gives the prefix "a", while a plain xmlns is looked
    // up as the empty prefix.
    const std::string_view prefix = name == "xmlns" ? std::string_view() : name.substr(6);
    // An empty default declaration undeclares; alike only where none is in force.
    const auto bound = scope.lookup(prefix);
    return value.empty() ? !bound || bound->empty() : bound && *bound == value;
  });
}

Result<void> write_raw_element(Writer& out, const RawElement& element, std::string_view qname) {
  out.start(qname);
  for (const auto& a : element.attributes) out.attr(a.name, a.value);
  if (element.empty) {
    out.end(qname);
    return {};
  }
  out.raw_span(element.content);
  out.end(qname);
  return {};
}

Result<std::string> write_cnvpr_element(const RawElement& element) {
  std::string buf;
  Writer w(buf);
  if (auto r = write_raw_element(w, element, "p:cNvPr"); !r) return std::unexpected(r.error());
  return buf;
}

std::optional<std::string> root_attribute_value(std::string_view xml, std::string_view qname) {
  Reader reader(xml);
  auto first = reader.next();
  if (!first || (first->kind != EventKind::kStart && first->kind != EventKind::kEmpty))
    return std::nullopt;
  const StartTag tag = first->tag();
  Attributes it(tag);
  for (;;) {
    auto a = it.next();
    // A read error and the end of the attributes both give nullopt, so callers cannot tell a
    // malformed tag from a missing attribute.
    if (!a || !*a) return std::nullopt;
    if ((*a)->name != qname) continue;
    std::string scratch;
    auto v = decode_attribute((*a)->raw_value, scratch);
    if (!v) return std::nullopt;
    return std::string(*v);
  }
}

NamespaceScope scope_with_canonical_prefixes(const AttributePairs& outer,
                                             const AttributePairs& inner) {
  // Order matters: the canonical pairs come first so that a declaration of a or p in either list
  // can override them.
  std::vector<std::pair<std::string, std::string>> b = {
      {"a", std::string(kDrawingMLNamespace)}, {"p", std::string(kPresentationMLNamespace)}};
  for (const AttributePairs* list : {&outer, &inner})
    for (const auto& a : *list) {
      if (a.name == "xmlns") b.emplace_back("", a.value);
      else if (a.name.size() > 6 && a.name.compare(0, 6, "xmlns:") == 0)
        b.emplace_back(a.name.substr(6), a.value);
    }
  return new_namespace_scope(b);
}

std::string join_element_pieces(std::string_view head, const std::vector<std::string>& pieces,
                                std::string_view tail) {
  size_t n = head.size() + tail.size();
  for (const auto& p : pieces) n += p.size();
  std::string out;
  out.reserve(n);
  out += head;
  for (const auto& p : pieces) out += p;
  out += tail;
  return out;
}

Result<AttributePairs> collect_opaque_attributes(const StartTag& tag,
                                                 const std::vector<std::string_view>& fixed_prefixes) {
  auto all = collect_attributes(tag);
  if (!all) return all;
  const auto dropped = [&](const AttributePair& a) {
    // A plain xmlns fails the length test and is therefore kept.
    if (a.name.size() <= 6 || a.name.compare(0, 6, "xmlns:") != 0) return false;
    std::string_view prefix = std::string_view(a.name).substr(6);
    bool fixed = std::find(fixed_prefixes.begin(), fixed_prefixes.end(), prefix) !=
                 fixed_prefixes.end();
    // With "a" and "r" fixed, xmlns:a is dropped whatever its value, but xmlns:r="urn:x" stays,
    // since names using that prefix rely on the foreign binding.
    bool foreign_r = prefix == "r" && a.value != kRelationshipsNamespace;
    return fixed && !foreign_r;
  };
  // The list is kept in the record: at its exact size.
  const std::size_t drops = static_cast<std::size_t>(std::count_if(all->begin(), all->end(), dropped));
  if (drops == 0) return all;
  AttributePairs out;
  out.reserve(all->size() - drops);
  for (auto& a : *all) {
    if (!dropped(a)) out.push_back(std::move(a));
  }
  return out;
}

Result<std::string> required_relationship_attribute(const StartTag& tag, const NamespaceScope& scope,
                                                    std::string_view local) {
  Attributes it(tag);
  for (;;) {
    auto a = it.next();
    if (!a) return std::unexpected(a.error());
    if (!*a) break;
    std::string_view name = (*a)->name;
    std::string_view lname = local_name_of(name);
    if (lname != local) continue;
    auto uri = resolve_attribute_namespace(scope, name);
    // A matching local name is not enough, so the search goes on: in id="256" r:id="rId2" the
    // unprefixed id is passed over and rId2 is returned.
    if (!uri || *uri != kRelationshipsNamespace) continue;
    std::string scratch;
    auto v = decode_attribute((*a)->raw_value, scratch, XmlVersion::k10, (*a)->value_offset);
    if (!v) return std::unexpected(v.error());
    return std::string(*v);
  }
  return std::unexpected(missing_element_error("r:" + std::string(local)));
}

bool element_namespace_differs(const NamespaceScope& scope, const StartTag& tag,
                               std::string_view uri) {
  auto ns = resolve_element_namespace(scope, tag.name());
  return !ns || *ns != uri;
}

Result<void> check_nothing_after_root(Reader& reader) {
  for (;;) {
    auto ev = reader.next();
    if (!ev) return std::unexpected(ev.error());
    switch (ev->kind) {
      case EventKind::kEof:
        return {};
      case EventKind::kComment:
      case EventKind::kPi:
        break;
      case EventKind::kText:
        // This break leaves only the switch, so reading continues; text with any other character
        // falls through to the error.
        if (std::all_of(ev->raw.begin(), ev->raw.end(), white)) break;
        [[fallthrough]];
      default:
        return std::unexpected(invalid_value_error("content is not allowed after the diagram root"));
    }
  }
}

Result<uint64_t> locate_closing_tag(Reader& reader, const StartTag& start) {
  std::string_view name = start.name();
  const std::string_view local = local_name_of(name);
  uint64_t depth = 0;
  for (;;) {
    // Taken before the event is read, because afterwards the reader already stands past the
    // closing tag.
    const uint64_t at = reader.offset();
    auto ev = reader.next();
    if (!ev) return std::unexpected(ev.error());
    switch (ev->kind) {
      case EventKind::kEof:
        return std::unexpected(missing_element_error("closing connector endpoint"));
      case EventKind::kStart:
        ++depth;
        break;
      case EventKind::kEnd: {
        // Inner elements are balanced by count, not by name. After <a>, the content
        // <b><a/></b></a> goes to depth 1 and back to 0, the empty element counts for nothing, and
        // the result is 11 bytes past the start tag.
        if (depth > 0) {
          --depth;
          break;
        }
        std::string_view en = ev->name();
        size_t k = en.rfind(':');
        if ((k == std::string_view::npos ? en : en.substr(k + 1)) == local) return at;
        break;
      }
      default:
        break;
    }
  }
}

std::optional<std::pair<size_t, size_t>> find_element_span(std::string_view text, std::string_view qname,
                                                           size_t from) {
  const std::string open = "<" + std::string(qname), close = "</" + std::string(qname) + ">";
  for (size_t at = text.find(open, from); at != std::string_view::npos; at = text.find(open, at + 1)) {
    const size_t after = at + open.size();
    if (after >= text.size()) return std::nullopt;
    const char c = text[after];
    // The name must end here, or a search for a:p would stop at <a:pPr>.
    if (c != ' ' && c != '>' && c != '/' && c != '\t' && c != '\n' && c != '\r') continue;
    const size_t tag_end = text.find('>', after);
    if (tag_end == std::string_view::npos) return std::nullopt;
    // A self-closing element has no end tag to look for: in x<a:p/>y the span of a:p is [1, 7).
    if (text[tag_end - 1] == '/') return std::pair{at, tag_end + 1};
    const size_t closing = text.find(close, tag_end);
    if (closing == std::string_view::npos) return std::nullopt;
    return std::pair{at, closing + close.size()};
  }
  return std::nullopt;
}

}  // namespace quarn::xml
