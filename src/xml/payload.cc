/*
 * Checks whole XML payloads and finds or rewrites the relationship ids in their attributes, which
 * are recognised by namespace URI and not by prefix. scan_payload runs a reader and a namespace
 * stack in step and hands each start or empty tag to a callback: check_payload_rules passes one
 * that does nothing, remap_relationship_ids one that collects byte-range edits.
 * referenced_relationship_ids has its own loop, without the root and prolog rules.
 * neutralize_removed_hyperlink works on a single tag and returns its new text.
 */
#include "xml/payload.hh"

#include "xml/attributes.hh"
#include "xml/chars.hh"
#include "xml/decode.hh"
#include "xml/writer.hh"

namespace quarn::xml {

namespace {

bool is_relationship_attribute(const NamespaceScope& scope, std::string_view name) {
  // An unprefixed attribute or an unbound prefix resolves to nullopt, so a plain `id` does not
  // match.
  auto uri = resolve_attribute_namespace(scope, name);
  return uri && *uri == kRelationshipsNamespace;
}

bool is_rid(std::string_view v) {
  // Needs "rId" and at least one digit: "rId7" passes, "rId" and "rId7a" do not.
  if (v.size() < 4 || v.substr(0, 3) != "rId") return false;
  for (char c : v.substr(3))
    if (c < '0' || c > '9') return false;
  return true;
}

// One forward pass enforcing the document rules; `on_tag` sees every start
// and empty-element tag with its derived scope.
Result<void> scan_payload(
    std::string_view payload,
    const std::function<Result<void>(const Event&, const NamespaceScope&, XmlVersion)>& on_tag) {
  ReaderOptions opt;
  opt.check_comments = true;
  Reader reader(payload, opt);
  NamespaceStack scopes;
  bool root_seen = false;
  bool doctype_seen = false;
  bool first = true;
  // `first` holds for the very first event alone, so a declaration after anything else, even white
  // space or a comment, is refused.
  for (;; first = false) {
    auto ev = reader.next();
    if (!ev) return std::unexpected(ev.error());
    // Taken before this event pushes or pops: the number of elements open around it. An end tag
    // still counts the element it closes.
    const size_t depth = scopes.open_elements();
    switch (ev->kind) {
      case EventKind::kEof:
        // Tested before `root_seen`, so a cut-off document is reported as unclosed. An empty
        // payload falls to the next check.
        if (depth > 0) return std::unexpected(invalid_value_error("XML payload ended before its root closed"));
        if (!root_seen) return std::unexpected(invalid_value_error("XML payload must contain exactly one root"));
        return {};
      case EventKind::kDecl:
        if (!first) return std::unexpected(invalid_value_error("XML declaration is not first"));
        break;
      case EventKind::kDocType:
        if (depth > 0 || root_seen || doctype_seen)
          return std::unexpected(invalid_value_error("document type is not in the prolog"));
        doctype_seen = true;
        break;
      case EventKind::kStart:
      case EventKind::kEmpty: {
        if (depth == 0) {
          if (root_seen) return std::unexpected(invalid_value_error("XML payload has more than one root"));
          // Set at the root's start and not cleared, so it refuses both a second top-level element
          // and a document type after the root.
          root_seen = true;
        }
        const StartTag tag = ev->tag();
        if (ev->kind == EventKind::kStart) {
          auto s = scopes.push(tag, reader.version());
          if (!s) return std::unexpected(s.error());
          // The scope is a reference into the stack, so `on_tag` must not keep it beyond the call.
          // Its error ends the scan and is passed on.
          if (auto r = on_tag(*ev, **s, reader.version()); !r) return r;
        } else {
          auto s = scopes.derive(tag, reader.version());
          if (!s) return std::unexpected(s.error());
          if (auto r = on_tag(*ev, *s, reader.version()); !r) return r;
        }
        break;
      }
      case EventKind::kEnd:
        if (!scopes.pop()) return std::unexpected(invalid_value_error("XML payload has an unmatched closing tag"));
        break;
      case EventKind::kText:
        if (depth == 0)
          for (char c : ev->raw)
            if (!detail::is(c, detail::kWhite5))
              return std::unexpected(invalid_value_error("text is not allowed outside the root"));
        break;
      case EventKind::kCData:
      case EventKind::kReference:
        // Refused whatever they stand for: a reference to a white-space character fails here too.
        if (depth == 0) return std::unexpected(invalid_value_error("content is not allowed outside the root"));
        break;
      case EventKind::kComment:
      case EventKind::kPi:
        break;
    }
  }
}

}  // namespace

Result<void> check_payload_rules(std::string_view payload) {
  return scan_payload(payload, [](const Event&, const NamespaceScope&, XmlVersion) -> Result<void> {
    return {};
  });
}

Result<std::string> remap_relationship_ids(std::string_view payload, const IdMap& map,
                                           bool rid_only) {
  // Edits gather in document order with offsets into the unchanged payload. They are applied
  // together once the whole scan has passed, so a late error yields no partly rewritten text.
  ReplacementList edits;
  auto r = scan_payload(payload, [&](const Event& ev, const NamespaceScope& scope,
                                     XmlVersion version) -> Result<void> {
    // With no ids to map the scan still runs to the end, so a malformed payload fails just the
    // same.
    if (map.empty()) return {};
    auto reps = rewrite_relationship_ids(payload, ev.offset, ev.tag(), scope, version, map, rid_only);
    if (!reps) return std::unexpected(reps.error());
    for (auto& x : *reps) edits.push_back(std::move(x));
    return {};
  });
  if (!r) return std::unexpected(r.error());
  return apply_replacements(payload, edits);
}

Result<ReplacementList> rewrite_relationship_ids(std::string_view payload, uint64_t tag_offset,
                                                 const StartTag& tag, const NamespaceScope& scope,
                                                 XmlVersion version, const IdMap& map,
                                                 bool rid_only) {
  // `tag_offset` must index the tag's own "<" in `payload`, since the value ranges below are
  // counted from it.
  if (tag_offset >= payload.size() || payload[tag_offset] != '<')
    return std::unexpected(invalid_value_error("XML event position does not begin at markup"));
  ReplacementList out;
  std::string scratch;
  Attributes it(tag);
  for (;;) {
    auto a = it.next();
    if (!a) return std::unexpected(a.error());
    if (!*a) return out;
    const Attribute& at = **a;
    if (!is_relationship_attribute(scope, at.name)) continue;
    auto v = decode_attribute(at.raw_value, scratch, version, at.value_offset);
    if (!v) return std::unexpected(v.error());
    if (rid_only && !is_rid(*v)) continue;
    // Looked up by decoded value, so an id written with character references matches its plain
    // form. Ids absent from the map stay untouched.
    auto hit = map.find(*v);
    if (hit == map.end()) continue;
    // The value is located through the tag text, then checked against the
    // payload itself, so a tag that is not the payload's own cannot splice.
    if (at.value_pos < 1 || at.value_pos + at.raw_value.size() > tag.text.size())
      return std::unexpected(invalid_value_error("attribute value is outside its start tag"));
    // `value_pos` counts from the start of the tag text. In `<a r:id="rId1"/>` it is 9, so with
    // the tag at offset 100 the range is 109 to 113, the quotes left out.
    uint64_t start = 0, end = 0;
    // Overflow has to be ruled out first: a wrapped `end` could be small enough to pass the size
    // test that follows.
    if (__builtin_add_overflow(tag_offset, at.value_pos, &start) ||
        __builtin_add_overflow(start, static_cast<uint64_t>(at.raw_value.size()), &end) ||
        start <= tag_offset)
      return std::unexpected(invalid_value_error("attribute byte range overflowed"));
    if (end > payload.size() || payload.substr(start, end - start) != at.raw_value)
      return std::unexpected(invalid_value_error("attribute byte range did not match the source"));
    std::string bytes;
    append_escaped_attr(bytes, hit->second);
    out.push_back({std::move(bytes), start, end});
  }
}

Result<std::vector<std::string>> referenced_relationship_ids(std::string_view payload) {
  // Filled in document order, repeats kept.
  std::vector<std::string> out;
  Reader reader(payload);
  NamespaceStack scopes;
  for (;;) {
    auto ev = reader.next();
    if (!ev) return std::unexpected(ev.error());
    switch (ev->kind) {
      case EventKind::kEof:
        if (scopes.open_elements() > 0)
          return std::unexpected(invalid_value_error("XML payload ended before its root closed"));
        // A payload without elements gives an empty list here, where scan_payload would fail.
        return out;
      case EventKind::kStart: {
        auto s = scopes.push(ev->tag(), reader.version());
        if (!s) return std::unexpected(s.error());
        if (auto r = collect_relationship_attribute_values(ev->tag(), **s, out); !r)
          return std::unexpected(r.error());
        break;
      }
      case EventKind::kEmpty: {
        auto s = scopes.derive(ev->tag(), reader.version());
        if (!s) return std::unexpected(s.error());
        if (auto r = collect_relationship_attribute_values(ev->tag(), *s, out); !r)
          return std::unexpected(r.error());
        break;
      }
      case EventKind::kEnd:
        if (!scopes.pop())
          return std::unexpected(invalid_value_error("XML payload has an unmatched closing tag"));
        break;
      default:
        break;
    }
  }
}

// Takes every attribute in the relationships namespace, whatever its local name. Values are
// appended to what `out` already holds, and those added before an error stay in it.
Result<void> collect_relationship_attribute_values(const StartTag& tag, const NamespaceScope& scope,
                                                   std::vector<std::string>& out) {
  std::string scratch;
  Attributes it(tag);
  for (;;) {
    auto a = it.next();
    if (!a) return std::unexpected(a.error());
    if (!*a) return {};
    if (!is_relationship_attribute(scope, (*a)->name)) continue;
    auto v = decode_attribute((*a)->raw_value, scratch, XmlVersion::k10, (*a)->value_offset);
    if (!v) return std::unexpected(v.error());
    // An empty id names no relationship. This also passes over the emptied ids that
    // neutralize_removed_hyperlink writes.
    if (!v->empty()) out.emplace_back(*v);
  }
}

// nullopt means the tag stays as it is. Otherwise the result is a complete empty-element tag even
// when `tag` was a start tag, in which case the caller must also drop the element's content and
// end tag.
Result<std::optional<std::string>> neutralize_removed_hyperlink(
    const StartTag& tag, const NamespaceScope& scope,
    const std::set<std::string, std::less<>>& removed) {
  // Matched on the local name alone, under any prefix.
  const std::string_view local = local_name(tag.name());
  if (local != "hlinkClick" && local != "hlinkHover" && local != "hlinkMouseOver")
    return std::optional<std::string>();
  std::string scratch;
  std::optional<std::string_view> id_name;
  {
    Attributes it(tag);
    for (;;) {
      auto a = it.next();
      if (!a) return std::unexpected(a.error());
      if (!*a) break;
      if (!is_relationship_attribute(scope, (*a)->name) || local_name((*a)->name) != "id") continue;
      auto v = decode_attribute((*a)->raw_value, scratch, XmlVersion::k10, (*a)->value_offset);
      if (!v) return std::unexpected(v.error());
      // The first relationship attribute with local name "id" decides: if its target is not being
      // removed, the link is kept.
      if (removed.find(*v) == removed.end()) return std::optional<std::string>();
      // Kept as written, prefix included, so the rebuilt tag names the attribute through the same
      // binding.
      id_name = (*a)->name;
      break;
    }
  }
  if (!id_name) return std::optional<std::string>();
  if (auto u = check_utf8(tag.name()); !u) return std::unexpected(u.error());
  std::string out = "<";
  out += tag.name();
  // A fresh pass from the first attribute, since the search above stopped at the id and
  // declarations may stand on either side of it.
  Attributes it(tag);
  for (;;) {
    auto a = it.next();
    if (!a) return std::unexpected(a.error());
    if (!*a) break;
    const Attribute& at = **a;
    // Declarations are kept because the element's or the id's prefix may be bound on this very
    // tag. Other attributes, such as a tooltip or an earlier action, are dropped.
    if (at.name != "xmlns" && at.name.substr(0, 6) != "xmlns:") continue;
    out += ' ';
    out += at.name;
    out += "=\"";
    if (at.quote == '"') {
      out += at.raw_value;  // copied as written
    } else {
      // A single-quoted value may hold a bare double quote, which would end the new double-quoted
      // value early, so it is decoded and escaped again.
      auto v = decode_attribute(at.raw_value, scratch, XmlVersion::k10, at.value_offset);
      if (!v) return std::unexpected(v.error());
      append_escaped_attr(out, *v);
    }
    out += '"';
  }
  // `<a:hlinkClick r:id="rId3" tooltip="x"/>` with rId3 removed keeps its name, gets an empty r:id
  // and the no-action value, and loses the tooltip.
  out += ' ';
  out += *id_name;
  out += "=\"\" action=\"ppaction://noaction\"/>";
  return std::optional<std::string>(std::move(out));
}

}  // namespace quarn::xml
