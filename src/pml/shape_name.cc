/*
 * Reads and edits a shape's non-visual properties, mostly as raw XML strings. The decorative flag
 * sits three levels down, in an `ext` inside an `extLst`, so its reader and setter open one level
 * at a time with split_raw_element, carry the namespace scope inward with fragment_root_scope and
 * pick children with root_element_is. The setter then joins the pieces from the innermost level
 * outward. rewrite_cnvpr_name rebuilds just the start tag, and set_cnvpr_text_attribute edits a
 * parsed attribute list instead of text.
 */
#include "pml/shape_name.hh"

#include "pml/namespaces.hh"
#include "pml/shape_reading.hh"
#include "xml/attributes.hh"
#include "xml/conformance.hh"
#include "xml/raw_tag.hh"
#include "xml/writer.hh"

namespace quarn::pml {

namespace {

constexpr std::string_view kDecorativeUri = "{C183D7F6-B498-43B3-948B-1728B52AA6E4}";
constexpr std::string_view kDecorativeNs = "http://schemas.microsoft.com/office/drawing/2017/decorative";

// Declares its own prefix, so the fragment resolves wherever it is inserted, whatever the
// surrounding scope binds.
std::string flag_element() {
  std::string out;
  xml::Writer w(out);
  w.start("adec:decorative");
  w.attr("xmlns:adec", kDecorativeNs);
  w.attr("val", "1");
  w.end("adec:decorative");
  return out;
}

// Redeclares `a` for the same reason: the host element may bind DrawingML to another prefix.
// set_decorative_flag adds this to a list that lacks the extension.
std::string ext_element() {
  std::string out;
  xml::Writer w(out);
  w.start("a:ext");
  w.attr("xmlns:a", kDrawingMlNs);
  w.attr("uri", kDecorativeUri);
  w.raw_span(flag_element());
  w.end("a:ext");
  return out;
}

std::string ext_list_element() {
  std::string out;
  xml::Writer w(out);
  w.start("a:extLst");
  w.attr("xmlns:a", kDrawingMlNs);
  w.raw_span(ext_element());
  w.end("a:extLst");
  return out;
}

// The URI is compared character for character, so a different letter case does not match. An item
// that cannot be read counts as no match.
bool is_decorative_ext(std::string_view item, const NamespaceScope& scope) {
  auto is = root_element_is(item, scope, kDrawingMlNs, "ext");
  if (!is || !*is) return false;
  auto uri = xml::root_attribute_value(item, "uri");
  return uri && *uri == kDecorativeUri;
}

// Items of `pieces` that satisfy `match`, by index.
template <class Match>
std::vector<std::size_t> matching_items(const RawElementPieces& pieces, Match match) {
  std::vector<std::size_t> out;
  for (std::size_t i = 0; i < pieces.items.size(); ++i)
    if (match(pieces.items[i])) out.push_back(i);
  return out;
}

}  // namespace

// Cuts an element into its start tag, its direct children and its end. Text and comments between
// children become items too, so joining the pieces keeps them. The first event must be an element;
// leading text or a declaration is an error.
Result<RawElementPieces> split_raw_element(std::string_view xml) {
  xml::Reader reader(xml);
  auto first = reader.next();
  if (!first) return std::unexpected(Error(first.error()));
  if (first->kind != xml::EventKind::kStart && first->kind != xml::EventKind::kEmpty)
    return std::unexpected(xml::missing_element_error("accessibility element"));
  RawElementPieces pieces;
  if (first->kind == xml::EventKind::kEmpty) {
    std::string_view raw = first->raw;
    // Opens up a self-closed element so that children can be added: `<a:x id="1"/>` gives the
    // start `<a:x id="1">` and the end `</a:x>`.
    pieces.start = std::string(raw.substr(0, raw.size() - 2)) + ">";
    pieces.end = "</" + std::string(first->name()) + ">";
    return pieces;
  }
  pieces.start = std::string(xml.substr(0, first->offset + first->raw.size()));
  for (;;) {
    // Taken before the event is read, so that for the closing tag it marks where that tag begins.
    std::uint64_t at = reader.offset();
    auto ev = reader.next();
    if (!ev) return std::unexpected(Error(ev.error()));
    if (ev->kind == xml::EventKind::kEof)
      return std::unexpected(xml::missing_element_error("accessibility end tag"));
    if (ev->kind == xml::EventKind::kEnd) {
      // Runs to the end of the input, so whatever follows the closing tag is kept with it.
      pieces.end = std::string(xml.substr(at));
      return pieces;
    }
    if (ev->kind == xml::EventKind::kStart) {
      // Consumes the child through its own end tag, so an end event seen by this loop belongs to
      // the outer element.
      auto sub = xml::capture_subtree(reader, *ev);
      if (!sub) return std::unexpected(sub.error());
      pieces.items.emplace_back(sub->xml);
    } else {
      pieces.items.emplace_back(ev->raw);
    }
  }
}

std::string join_raw_element(const RawElementPieces& pieces) {
  return xml::join_element_pieces(pieces.start, pieces.items, pieces.end);
}

Result<NamespaceScope> fragment_root_scope(std::string_view xml, const NamespaceScope& parent) {
  auto tag = xml::parse_start_tag(xml);
  // Text that does not begin with a start tag declares nothing, so the parent scope applies
  // unchanged.
  if (!tag) return parent;
  return xml::child_namespace_scope(parent, *tag);
}

// Items that are text, comments or unreadable give false; the one error is a namespace scope that
// cannot be built. Callers can therefore test every item of a split element without sorting them
// first.
Result<bool> root_element_is(std::string_view xml, const NamespaceScope& parent,
                             std::string_view uri, std::string_view local) {
  xml::Reader reader(xml);
  auto ev = reader.next();
  if (!ev || (ev->kind != xml::EventKind::kStart && ev->kind != xml::EventKind::kEmpty))
    return false;
  // The element's own declarations are applied before its name is resolved, since it may declare
  // the very prefix it uses.
  auto scope = xml::child_namespace_scope(parent, ev->tag());
  if (!scope) return std::unexpected(scope.error());
  auto ns = xml::resolve_element_namespace(*scope, ev->name());
  return ns && *ns == uri && xml::local_name(ev->name()) == local;
}

// Anything unreadable on the way down counts as not decorative. Duplicates are tolerated here, and
// one true flag is enough.
bool read_decorative_flag(std::string_view cnvpr, const NamespaceScope& scope) {
  auto inner = fragment_root_scope(cnvpr, scope);
  auto pieces = split_raw_element(cnvpr);
  if (!inner || !pieces) return false;
  for (const auto& list : pieces->items) {
    auto is_list = root_element_is(list, *inner, kDrawingMlNs, "extLst");
    if (!is_list || !*is_list) continue;
    auto list_scope = fragment_root_scope(list, *inner);
    auto list_pieces = split_raw_element(list);
    if (!list_scope || !list_pieces) return false;
    for (const auto& ext : list_pieces->items) {
      if (!is_decorative_ext(ext, *list_scope)) continue;
      auto ext_scope = fragment_root_scope(ext, *list_scope);
      auto ext_pieces = split_raw_element(ext);
      if (!ext_scope || !ext_pieces) return false;
      for (const auto& flag : ext_pieces->items) {
        auto is_flag = root_element_is(flag, *ext_scope, kDecorativeNs, "decorative");
        if (!is_flag || !*is_flag) continue;
        auto val = xml::root_attribute_value(flag, "val");
        if (val && (*val == "1" || *val == "true")) return true;
      }
    }
  }
  return false;
}

// Creates whatever levels are missing when setting the flag. `cnvpr` is assigned only after every
// check has passed, so an error leaves it as it was.
Result<void> set_decorative_flag(std::string& cnvpr, bool decorative, const NamespaceScope& scope) {
  auto inner = fragment_root_scope(cnvpr, scope);
  if (!inner) return std::unexpected(inner.error());
  auto pieces = split_raw_element(cnvpr);
  if (!pieces) return std::unexpected(pieces.error());
  // matching_items takes a plain yes/no predicate, so `test` keeps the first error aside here and
  // each search must be followed by a check of `failed`.
  bool failed = false;
  Error error = xml::invalid_value_error("");
  auto test = [&](const std::string& item, const NamespaceScope& s, std::string_view uri,
                  std::string_view local) {
    auto r = root_element_is(item, s, uri, local);
    if (!r) {
      if (!failed) error = r.error();
      failed = true;
      return false;
    }
    return *r;
  };
  auto lists = matching_items(*pieces, [&](const std::string& i) { return test(i, *inner, kDrawingMlNs, "extLst"); });
  if (failed) return std::unexpected(error);
  // read_decorative_flag accepts a true flag from any list, so clearing it in one of two lists
  // could still read as decorative.
  if (lists.size() > 1)
    return std::unexpected(xml::invalid_value_error("duplicate DrawingML accessibility extension list"));
  if (lists.empty()) {
    // Clearing a flag that is not there changes nothing; no empty list is created.
    if (!decorative) return {};
    pieces->items.push_back(ext_list_element());
    cnvpr = join_raw_element(*pieces);
    return {};
  }
  std::string& list = pieces->items[lists[0]];
  auto list_scope = fragment_root_scope(list, *inner);
  if (!list_scope) return std::unexpected(list_scope.error());
  auto list_pieces = split_raw_element(list);
  if (!list_pieces) return std::unexpected(list_pieces.error());
  // `test` runs first because is_decorative_ext turns a scope error into a plain false, which
  // would hide it.
  auto exts = matching_items(*list_pieces, [&](const std::string& i) {
    return test(i, *list_scope, kDrawingMlNs, "ext") && is_decorative_ext(i, *list_scope);
  });
  if (failed) return std::unexpected(error);
  if (exts.size() > 1) return std::unexpected(xml::invalid_value_error("duplicate decorative extension URI"));
  if (exts.empty()) {
    if (!decorative) return {};
    list_pieces->items.push_back(ext_element());
  } else {
    std::string& ext = list_pieces->items[exts[0]];
    auto ext_scope = fragment_root_scope(ext, *list_scope);
    if (!ext_scope) return std::unexpected(ext_scope.error());
    auto ext_pieces = split_raw_element(ext);
    if (!ext_pieces) return std::unexpected(ext_pieces.error());
    auto flags = matching_items(*ext_pieces, [&](const std::string& i) {
      return test(i, *ext_scope, kDecorativeNs, "decorative");
    });
    if (failed) return std::unexpected(error);
    if (flags.size() > 1) return std::unexpected(xml::invalid_value_error("duplicate qualified decorative flag"));
    if (flags.empty()) {
      if (!decorative) return {};
      ext_pieces->items.push_back(flag_element());
    } else {
      std::string flag = ext_pieces->items[flags[0]];
      // Clearing keeps the element and writes 0 instead of removing it; other attributes of the
      // flag stay.
      if (auto r = xml::set_raw_tag_attribute(flag, "val", decorative ? "1" : "0"); !r)
        return std::unexpected(r.error());
      ext_pieces->items[flags[0]] = std::move(flag);
    }
    ext = join_raw_element(*ext_pieces);
  }
  // `list` is an item of `pieces`, so it must be rebuilt before the outer element is joined, or
  // the edit would be lost.
  list = join_raw_element(*list_pieces);
  cnvpr = join_raw_element(*pieces);
  return {};
}

// Replaces the name in the first element's start tag, keeping attribute order, and appends the
// attribute if there is none. Children and the end tag are copied unchanged.
Result<void> rewrite_cnvpr_name(std::string& cnvpr, std::string_view name) {
  if (auto c = xml::check_xml_chars("shape name", name); !c) return std::unexpected(c.error());
  xml::Reader reader(cnvpr);
  std::optional<xml::Event> tag_event;
  for (;;) {
    auto ev = reader.next();
    if (!ev) return std::unexpected(Error(ev.error()));
    if (ev->kind == xml::EventKind::kEof)
      return std::unexpected(xml::missing_element_error("non-visual drawing properties"));
    if (ev->kind == xml::EventKind::kStart || ev->kind == xml::EventKind::kEmpty) {
      tag_event = *ev;
      break;
    }
  }
  if (auto u = xml::check_utf8(tag_event->raw); !u) return std::unexpected(Error(u.error()));
  xml::StartTag tag = tag_event->tag();
  std::string out = "<";
  out += tag.name();
  bool named = false;
  for (xml::Attributes it(tag);;) {
    auto a = it.next();
    if (!a) return std::unexpected(Error(a.error()));
    if (!*a) break;
    out += ' ';
    out += (*a)->name;
    out += "=\"";
    if ((*a)->name == "name") {
      xml::append_escaped_attr(out, name);
      // The other values are copied raw because they are already escaped; escaping them again
      // would turn `&amp;` into `&amp;amp;`.
      named = true;
    } else if ((*a)->quote == '\'' && (*a)->raw_value.find('"') != std::string_view::npos) {
      // Copied between double quotes, a literal quote must become a reference.
      for (char c : (*a)->raw_value) {
        if (c == '"') out += "&quot;";
        else out += c;
      }
    } else {
      out += (*a)->raw_value;
    }
    out += '"';
  }
  if (!named) {
    out += " name=\"";
    xml::append_escaped_attr(out, name);
    out += '"';
  }
  out += tag.empty ? "/>" : ">";
  std::size_t after = tag_event->offset + tag_event->raw.size();
  out += std::string_view(cnvpr).substr(after);
  // Assigned last, so an error return leaves the input untouched.
  cnvpr = std::move(out);
  return {};
}

// No text removes the attribute, while an empty string keeps it with an empty value. The
// characters are checked before anything changes.
Result<void> set_cnvpr_text_attribute(ShapeAttributes& attributes, std::string_view name,
                                      std::optional<std::string_view> text) {
  if (text)
    if (auto c = xml::check_xml_chars("shape accessibility text", *text); !c)
      return std::unexpected(c.error());
  for (auto it = attributes.begin(); it != attributes.end(); ++it) {
    if (it->name != name) continue;
    if (text) it->value = std::string(*text);
    else attributes.erase(it);
    // Must leave the loop here, because erasing has invalidated the iterator.
    return {};
  }
  if (text) attributes.push_back({std::string(name), std::string(*text)});
  return {};
}

NamespaceScope cnvpr_scope(const ShapeAttributes& shape_attributes,
                           const ShapeAttributes& non_visual_attributes) {
  return xml::scope_with_canonical_prefixes(shape_attributes, non_visual_attributes);
}

}  // namespace quarn::pml
