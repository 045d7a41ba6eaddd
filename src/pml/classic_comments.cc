// Classic comment lists as bytes: one scanner that records elements with the
// exact ranges of their attribute values, and the import operations built on
// it. The scanner keeps explicit stacks, so nesting in the file costs memory
// in proportion to its bytes and never call depth.

#include "pml/classic_comments.hh"

#include <algorithm>
#include <deque>
#include <limits>

#include "opc/ascii_case.hh"
#include "pml/namespaces.hh"
#include "pml/start_tag.hh"
#include "pml/timing_values.hh"
#include "xml/decode.hh"
#include "xml/tokenizer.hh"

namespace quarn::pml {
namespace {

// Renders an identity for error messages, so author 3 with index 7 reads "3,7".
std::string pair_text(const ClassicIdentity& id) {
  return std::to_string(id.first) + "," + std::to_string(id.second);
}

// Repackages a scanned Tag as the tokenizer's own type so collect_element can walk its attributes
// again. tag.begin goes along because the value offsets have to count from the start of the whole
// input.
xml::StartTag classic_comments_start_tag_of(const Tag& tag) {
  return xml::StartTag{tag.raw, tag.begin, static_cast<std::uint32_t>(tag.qname.size()),
                       tag.empty};
}

// One entry of the stack of open elements in scan_classic_list. The namespace is an owned copy, as
// the scope it was resolved from is moved onto another stack right after.
struct ClassicCommentsOpenElement {
  std::string_view local;
  std::optional<std::string> ns;
  std::optional<std::string> uri;  // unprefixed `uri`, on `ext` only
  // Index in scan.elements of the record still waiting for its end offset, or empty when the
  // element is not collected. Unlike a pointer, an index stays valid when the vector reallocates.
  std::optional<std::size_t> collected;
};

// An element whose prefix resolved to no namespace has an empty `ns` and so matches nothing.
bool classic_comments_is_element(const ClassicCommentsOpenElement& e, std::string_view local, std::string_view ns) {
  return e.local == local && e.ns && *e.ns == ns;
}

// Holds only when the innermost open element is the threadingInfo of a top-level comment. The size
// test comes first because it guards the indexing, and it also pins the depth: open[0] is the
// root, already checked by scan_classic_list, and open[1] to open[4] are cm, extLst, ext and
// threadingInfo.
bool on_threading_path(const std::vector<ClassicCommentsOpenElement>& open) {
  return open.size() == 5 && classic_comments_is_element(open[1], "cm", kPresentationMlNs) &&
         classic_comments_is_element(open[2], "extLst", kPresentationMlNs) &&
         classic_comments_is_element(open[3], "ext", kPresentationMlNs) && open[3].uri &&
         opc::ascii_iequal(*open[3].uri, kCommentThreadingUri) &&
         classic_comments_is_element(open[4], "threadingInfo", kCommentThreadingNs);
}

// Builds the record for one start tag, with decoded values for reading and raw offsets for later
// edits. For an element with content, `end` stays 0 until scan_classic_list meets its end tag.
Result<ClassicElement> collect_element(std::string_view bytes, const Tag& tag,
                                       NamespaceScope scope) {
  ClassicElement element;
  element.namespaces = std::move(scope);
  element.start = tag.begin;
  element.start_tag_end = tag.end;
  // The walker's own duplicate check is off because the try_emplace below finds duplicates anyway.
  xml::Attributes walk(classic_comments_start_tag_of(tag), /*check_duplicates=*/false);
  std::string scratch;
  for (;;) {
    auto attr = walk.next();
    if (!attr) return std::unexpected(Error(attr.error()));
    if (!*attr) break;
    const xml::Attribute& a = **attr;
    const std::size_t raw_start = a.value_offset;
    const std::size_t raw_end = raw_start + a.raw_value.size();
    // Edits later overwrite text purely by these offsets, so they must point at exactly this value
    // within `bytes`. The bounds test runs first, since substr throws when its start lies past the
    // end.
    if (raw_end > bytes.size() || bytes.substr(raw_start, a.raw_value.size()) != a.raw_value) {
      return std::unexpected(xml::invalid_value_error("classic XML attribute outside input"));
    }
    if (auto utf8 = xml::check_utf8(a.name); !utf8) return std::unexpected(Error(utf8.error()));
    auto value = xml::decode_attribute(a.raw_value, scratch);
    if (!value) return std::unexpected(Error(value.error()));
    // The decoded text is copied into the record here, before the next pass reuses `scratch`.
    auto [it, fresh] = element.attributes.try_emplace(
        std::string(a.name), ClassicAttribute{std::string(*value), raw_start, raw_end});
    if (!fresh) return std::unexpected(xml::invalid_value_error("duplicate classic attribute"));
  }
  if (tag.empty) element.end = tag.end;
  return element;
}

// A missing uri and unreadable attributes both give nullopt, which on_threading_path takes as no
// match.
std::optional<std::string> uri_attribute(const Tag& tag) {
  auto attrs = collect_attributes_exact(tag);
  if (!attrs) return std::nullopt;  // the scope derivation reports bad attributes
  if (const std::string* uri = find_attribute(*attrs, "uri")) return *uri;
  return std::nullopt;
}

Result<ClassicListScan> scan_comment_list(std::string_view bytes) {
  return scan_classic_list(bytes, "cmLst", "cm", kPresentationMlNs, ClassicScanMode::Children);
}

Result<ClassicListScan> scan_author_list(std::string_view bytes) {
  return scan_classic_list(bytes, "cmAuthorLst", "cmAuthor", kPresentationMlNs,
                           ClassicScanMode::Children);
}

// Serves both comments and their parentCm references, which carry the same two attributes. A
// missing or non-numeric one is an error.
Result<ClassicIdentity> comment_identity(const ClassicElement& comment) {
  auto author = read_classic_u32(comment, "authorId");
  if (!author) return std::unexpected(author.error());
  auto idx = read_classic_u32(comment, "idx");
  if (!idx) return std::unexpected(idx.error());
  return ClassicIdentity{*author, *idx};
}

// The parent identities of a list's comments, in document order.
Result<std::vector<std::pair<ClassicIdentity, const ClassicElement*>>> parent_identities(
    const ClassicListScan& links) {
  // The pointers lead into links.elements, so the scan must outlive this result and stay
  // unmodified. References that name no parent are left out, so the result can be shorter than the
  // scan.
  std::vector<std::pair<ClassicIdentity, const ClassicElement*>> out;
  for (const ClassicElement& parent : links.elements) {
    auto id = classic_parent_identity(parent);
    if (!id) return std::unexpected(id.error());
    if (*id) out.emplace_back(**id, &parent);
  }
  return out;
}

// `list` must be the same bytes the record was scanned from, and the record must already have its
// end offset.
std::string_view element_bytes(std::string_view list, const ClassicElement& e) {
  return list.substr(e.start, e.end - e.start);
}

// Written with separate start and end tags because scan_classic_list rejects a self-closing root,
// which would leave no place inside it to insert authors.
std::string empty_author_list() {
  return "<p:cmAuthorLst xmlns:p=\"" + std::string(kPresentationMlNs) + "\"></p:cmAuthorLst>";
}

}  // namespace

// Walks the input once with two parallel stacks, one of open elements and one of namespace scopes.
// Insertion point example: with a root tag ending at 60 and comments ending at 150 and 240, it
// moves from 60 to 150 to 240, so new elements follow the last one. In Threading mode it stays
// just past the root's start tag.
Result<ClassicListScan> scan_classic_list(std::string_view bytes, std::string_view root_local,
                                          std::string_view child_local,
                                          std::string_view child_ns, ClassicScanMode mode) {
  ClassicListScan scan;
  // Seeded with an empty scope that acts as the root's parent. From here on `scopes` holds one
  // entry more than `open`, and both must be pushed and popped together.
  std::vector<NamespaceScope> scopes{NamespaceScope{}};
  std::vector<ClassicCommentsOpenElement> open;
  bool root_seen = false;
  bool root_closed = false;
  std::size_t collected_open = 0;
  EventReader reader(bytes);
  for (;;) {
    auto event = reader.next();
    if (!event) return std::unexpected(event.error());
    if (event->kind == EventKind::Eof) break;
    if (event->kind == EventKind::End) {
      if (open.empty()) return std::unexpected(xml::invalid_value_error("incomplete classic comment list"));
      if (open.back().collected) {
        ClassicElement& done = scan.elements[*open.back().collected];
        // Only now is the extent of a collected element known. Self-closing elements got their end
        // in collect_element and never reach this branch.
        done.end = event->end;
        --collected_open;
        if (mode == ClassicScanMode::Children) scan.insertion_point = done.end;
      }
      open.pop_back();
      scopes.pop_back();
      if (open.empty()) root_closed = true;
      continue;
    }
    if (event->kind != EventKind::Start && event->kind != EventKind::Empty) continue;
    if (scopes.empty()) return std::unexpected(xml::invalid_value_error("classic namespace scope missing"));
    const Tag& tag = event->tag;
    // Derived for self-closing tags as well, since such a tag can declare the very prefix its own
    // name uses. It is pushed only when the element has content to enclose.
    auto scope = child_namespace_scope(scopes.back(), tag);
    if (!scope) return std::unexpected(scope.error());
    ClassicCommentsOpenElement element{local_name(tag.qname), {}, {}, {}};
    if (auto ns = resolve_element_namespace(*scope, tag.qname)) element.ns = std::string(*ns);
    if (open.empty()) {
      // With nothing open, this tag has to be the single root. A second root, a self-closing one,
      // or one with another name or namespace is refused.
      if (root_seen || tag.empty || !classic_comments_is_element(element, root_local, kPresentationMlNs)) {
        return std::unexpected(xml::invalid_value_error("invalid classic comment list root"));
      }
      root_seen = true;
      // The fallback for a list without children: insertion then happens directly after the root's
      // start tag.
      scan.insertion_point = tag.end;
    } else {
      if (element.local == "ext") element.uri = uri_attribute(tag);
      // Children mode takes direct children of the root only, so an element of the same name
      // nested deeper is ignored. Threading mode looks for parentCm on its fixed path and does not
      // consult child_local or child_ns.
      const bool wanted =
          mode == ClassicScanMode::Children
              ? open.size() == 1 && classic_comments_is_element(element, child_local, child_ns)
              : classic_comments_is_element(element, "parentCm", kCommentThreadingNs) && on_threading_path(open);
      if (wanted) {
        auto record = collect_element(bytes, tag, *scope);
        if (!record) return std::unexpected(record.error());
        if (tag.empty) {
          if (mode == ClassicScanMode::Children) scan.insertion_point = record->end;
        } else {
          // Taken before the push_back below, so the current size is the index the record is about
          // to get.
          element.collected = scan.elements.size();
          ++collected_open;
        }
        scan.elements.push_back(std::move(*record));
      }
    }
    if (!tag.empty) {
      open.push_back(std::move(element));
      scopes.push_back(std::move(*scope));
    }
  }
  // Reaching the end of input without a root, or with the root still open, is an error and not an
  // empty list.
  if (!root_seen || !root_closed || collected_open != 0) {
    return std::unexpected(xml::invalid_value_error("incomplete classic comment list"));
  }
  return scan;
}

Result<ClassicListScan> read_classic_parent_links(std::string_view list) {
  return scan_classic_list(list, "cmLst", "parentCm", kCommentThreadingNs,
                           ClassicScanMode::Threading);
}

Result<std::uint32_t> read_classic_u32(const ClassicElement& element, std::string_view name) {
  // The map's std::less<> comparator allows this lookup by string_view without building a string.
  auto it = element.attributes.find(name);
  if (it == element.attributes.end()) {
    return std::unexpected(xml::invalid_value_error("classic " + std::string(name) + " missing"));
  }
  // Passing the 32-bit maximum as the limit is what lets the cast below keep the whole value.
  auto value = parse_decimal(it->second.value, std::numeric_limits<std::uint32_t>::max());
  if (!value) {
    return std::unexpected(
        xml::invalid_value_error("classic " + std::string(name) + " is not an unsigned integer"));
  }
  return static_cast<std::uint32_t>(*value);
}

// The queued offsets refer to the bytes `element` was scanned from, so the edits must be applied
// to those bytes or rebased first. A missing attribute is an error; none is added. Decimal digits
// need no escaping.
Result<void> replace_classic_u32(const ClassicElement& element, std::string_view name,
                                 std::uint32_t value, std::vector<TextEdit>& edits) {
  auto it = element.attributes.find(name);
  if (it == element.attributes.end()) {
    return std::unexpected(xml::invalid_value_error("classic " + std::string(name) + " missing"));
  }
  edits.push_back({it->second.raw_start, it->second.raw_end, std::to_string(value)});
  return {};
}

Result<std::optional<ClassicIdentity>> classic_parent_identity(const ClassicElement& parent) {
  const bool has_author = parent.attributes.contains("authorId");
  const bool has_idx = parent.attributes.contains("idx");
  // A reference without either attribute is valid and means no parent. One attribute without the
  // other is refused below, as half an identity cannot be looked up.
  if (!has_author && !has_idx) return std::optional<ClassicIdentity>{};
  if (has_author != has_idx) return std::unexpected(xml::invalid_value_error("incomplete classic parent identity"));
  auto id = comment_identity(parent);
  if (!id) return std::unexpected(id.error());
  return std::optional<ClassicIdentity>{*id};
}

// Leaves out what may differ between two lists for the same author: merge_classic_comments
// rewrites id and lastIdx, and namespace declarations are compared through the scope snapshot
// instead. Authors with ids 0 and 4 that agree in everything else therefore compare equal.
ClassicAuthorIdentity classic_author_identity(const ClassicElement& author,
                                              std::string_view list) {
  ClassicAuthorIdentity identity;
  for (const auto& [name, attr] : author.attributes) {
    if (name == "id" || name == "lastIdx" || name.starts_with("xmlns")) continue;
    identity.attributes.emplace_back(name, attr.value);
  }
  std::sort(identity.attributes.begin(), identity.attributes.end());
  identity.namespaces = snapshot_namespace_scope(author.namespaces);
  // Runs from after the first tag to the element's end, so it takes in the end tag and is empty
  // for a self-closing author.
  identity.content = std::string(list.substr(author.start_tag_end, author.end - author.start_tag_end));
  return identity;
}

Result<std::uint32_t> allocate_classic_author_id(const std::set<std::uint32_t>& used) {
  // Wider than the ids so that it can step past the largest one. For used ids 0, 1 and 3 it climbs
  // to 2, differs from 3 and stops, giving 2. If every 32-bit id were taken it would end one above
  // the maximum and be caught below instead of wrapping to 0.
  std::uint64_t candidate = 0;
  for (std::uint32_t id : used) {  // ascending
    if (id != candidate) break;
    ++candidate;
  }
  if (candidate > std::numeric_limits<std::uint32_t>::max()) {
    return std::unexpected(xml::invalid_value_error("classic author ids exhausted"));
  }
  return static_cast<std::uint32_t>(candidate);
}

// Parses `element` afresh and takes only the namespace scope from `record`. That matters to
// merge_classic_comments, which passes bytes it has already edited, where the record's offsets no
// longer apply.
Result<std::string> self_contained_classic_element(std::string_view element,
                                                   const ClassicElement& record) {
  EventReader reader(element);
  auto first = first_element(reader);
  if (!first) return std::unexpected(first.error());
  if (first->kind != EventKind::Start && first->kind != EventKind::Empty) {
    return std::unexpected(xml::invalid_value_error("classic element root missing"));
  }
  const Tag& tag = first->tag;
  auto written = collect_attributes_exact(tag);
  if (!written) return std::unexpected(written.error());
  std::string added;
  for (const auto& [prefix, uri] : snapshot_namespace_scope(record.namespaces)) {
    const std::string name = prefix.empty() ? std::string("xmlns") : "xmlns:" + prefix;
    // A declaration written on the tag itself is kept, and adding it again would repeat an
    // attribute name, which XML forbids.
    if (find_attribute(*written, name) != nullptr) continue;
    added += ' ';
    added += name;
    added += "=\"";
    added += escape_attribute_value(uri, '"');
    added += '"';
  }
  // Steps back over the tag's closing characters, two for a self-closing tag and one otherwise.
  // For a self-closing tag ending at 13 the declarations go in at 11, before the slash.
  const std::size_t at = tag.end - (tag.empty ? 2 : 1);
  std::string out(element.substr(0, at));
  out += added;
  out.append(element.substr(at));
  return out;
}

Result<std::string> append_classic_comment_elements(std::string_view list,
                                                    std::string_view elements) {
  auto scan = scan_comment_list(list);
  if (!scan) return std::unexpected(scan.error());
  // Start and end of the edit are equal, so it inserts without replacing anything. `elements` is
  // not parsed here and goes in as given.
  return apply_sorted_edits(list, {{scan->insertion_point, scan->insertion_point,
                                    std::string(elements)}});
}

// First gathers the identities in all selected parts and the parents they name, then follows the
// replies breadth first through `sources`. All parts are gathered first because a parent may sit
// in a later selected part and must not be added twice. Parts that need nothing get no entry in
// the result.
Result<std::map<std::string, std::vector<ClassicParentAddition>>>
collect_classic_parent_closure(const std::vector<ClassicCommentPart>& selected,
                               const std::vector<ClassicCommentPart>& sources) {
  std::map<std::string, std::vector<ClassicParentAddition>> result;
  std::set<ClassicIdentity> chosen;
  std::vector<std::vector<ClassicIdentity>> wanted(selected.size());
  bool any = false;
  for (std::size_t i = 0; i < selected.size(); ++i) {
    auto scan = scan_comment_list(selected[i].bytes);
    if (!scan) return std::unexpected(scan.error());
    for (const ClassicElement& comment : scan->elements) {
      auto id = comment_identity(comment);
      if (!id) return std::unexpected(id.error());
      chosen.insert(*id);
    }
    auto links = read_classic_parent_links(selected[i].bytes);
    if (!links) return std::unexpected(links.error());
    auto parents = parent_identities(*links);
    if (!parents) return std::unexpected(parents.error());
    for (const auto& parent : *parents) wanted[i].push_back(parent.first);
    any = any || !wanted[i].empty();
  }
  // Without any reply there is nothing to look up, so `sources` is not even scanned.
  if (!any) return result;

  // The record's offsets count within part->bytes, so the two belong together. The pointer leads
  // into the caller's `sources`.
  struct Found {
    const ClassicCommentPart* part;
    ClassicElement record;
  };
  std::map<ClassicIdentity, Found> by_identity;
  for (const ClassicCommentPart& part : sources) {
    auto scan = scan_comment_list(part.bytes);
    if (!scan) return std::unexpected(scan.error());
    for (ClassicElement& comment : scan->elements) {
      auto id = comment_identity(comment);
      if (!id) return std::unexpected(id.error());
      // A reply names its parent by this pair alone, so an identity found twice in the sources
      // would leave the target ambiguous.
      if (!by_identity.try_emplace(*id, Found{&part, std::move(comment)}).second) {
        return std::unexpected(xml::invalid_value_error("duplicate source classic parent identity"));
      }
    }
  }

  // A copied comment is scanned inside this root because on_threading_path expects it one level
  // below a cmLst.
  const std::string wrapper_open = "<p:cmLst xmlns:p=\"" + std::string(kPresentationMlNs) + "\">";
  for (std::size_t i = 0; i < selected.size(); ++i) {
    std::deque<ClassicIdentity> queue(wanted[i].begin(), wanted[i].end());
    while (!queue.empty()) {
      const ClassicIdentity id = queue.front();
      queue.pop_front();
      // The insert doubles as the visited test. It skips parents that are already selected, gives
      // an ancestor shared by two parts to the first, and ends the loop when replies form a cycle.
      if (!chosen.insert(id).second) continue;
      auto found = by_identity.find(id);
      if (found == by_identity.end()) {
        return std::unexpected(xml::invalid_value_error("classic parent comment " + pair_text(id) + " is absent"));
      }
      const Found& source = found->second;
      // Must come before the scan for links: a prefix declared only on the source list's root
      // would not resolve inside the wrapper.
      auto copy = self_contained_classic_element(
          element_bytes(source.part->bytes, source.record), source.record);
      if (!copy) return std::unexpected(copy.error());
      // The wrapped text is a temporary that ends with this statement. Only the stored attribute
      // values of `links` may be used afterwards, not its offsets.
      auto links = read_classic_parent_links(wrapper_open + *copy + "</p:cmLst>");
      if (!links) return std::unexpected(links.error());
      auto parents = parent_identities(*links);
      if (!parents) return std::unexpected(parents.error());
      // Carries the search up the thread. If a selected comment replies to (1,2), which replies to
      // (0,5), the first round adds (1,2) and queues (0,5) for the next.
      for (const auto& parent : *parents) queue.push_back(parent.first);
      result[selected[i].name].push_back({source.part->name, std::move(*copy)});
    }
  }
  return result;
}

// Works in phases that depend on each other: find the highest index in use per destination author,
// map the source authors, number all selected comments, and only then write. Numbering has to
// finish before any list is rewritten because a reply may point into another selected part.
Result<ClassicMergeResult> merge_classic_comments(
    std::string_view source_authors, std::optional<std::string_view> destination_authors,
    const std::vector<ClassicCommentPart>& selected,
    const std::vector<std::string_view>& destination_lists) {
  const std::string empty_list = empty_author_list();
  // May be a view of empty_list, which therefore has to live until the edits are applied at the
  // end.
  const std::string_view destination = destination_authors.value_or(empty_list);
  auto source_scan = scan_author_list(source_authors);
  if (!source_scan) return std::unexpected(source_scan.error());
  auto destination_scan = scan_author_list(destination);
  if (!destination_scan) return std::unexpected(destination_scan.error());

  // Destination authors and the highest index each already uses.
  std::map<std::uint32_t, std::uint32_t> counters;
  std::set<std::uint32_t> used;
  // Runs parallel to destination_identities and to the scanned destination authors; the same
  // position means the same author in all three.
  std::vector<std::uint32_t> destination_ids;
  std::vector<ClassicAuthorIdentity> destination_identities;
  for (const ClassicElement& author : destination_scan->elements) {
    auto id = read_classic_u32(author, "id");
    if (!id) return std::unexpected(id.error());
    if (used.contains(*id)) return std::unexpected(xml::invalid_value_error("duplicate classic author id"));
    auto last = read_classic_u32(author, "lastIdx");
    if (!last) return std::unexpected(last.error());
    counters[*id] = *last;
    used.insert(*id);
    destination_ids.push_back(*id);
    destination_identities.push_back(classic_author_identity(author, destination));
  }
  for (std::string_view list : destination_lists) {
    auto scan = scan_comment_list(list);
    if (!scan) return std::unexpected(scan.error());
    for (const ClassicElement& comment : scan->elements) {
      auto id = comment_identity(comment);
      if (!id) return std::unexpected(id.error());
      auto counter = counters.find(id->first);
      if (counter == counters.end()) {
        return std::unexpected(xml::invalid_value_error("classic comment has no author"));
      }
      // The recorded lastIdx can lag behind the comments actually present. With lastIdx 4 and a
      // comment at index 7 the counter becomes 7, and the first imported comment gets 8.
      counter->second = std::max(counter->second, id->second);
    }
  }

  // Source authors map onto an equal destination author or a new one.
  std::map<std::uint32_t, std::uint32_t> mapped;
  struct NewAuthor {
    const ClassicElement* record;
    std::uint32_t id;
  };
  std::vector<NewAuthor> appended;
  for (const ClassicElement& author : source_scan->elements) {
    auto id = read_classic_u32(author, "id");
    if (!id) return std::unexpected(id.error());
    if (mapped.contains(*id)) return std::unexpected(xml::invalid_value_error("duplicate source classic author id"));
    const ClassicAuthorIdentity identity = classic_author_identity(author, source_authors);
    // Only authors of the destination list are candidates, so two equal source authors with
    // different ids that match none of them each get an entry of their own.
    auto equal = std::find(destination_identities.begin(), destination_identities.end(), identity);
    if (equal != destination_identities.end()) {
      mapped[*id] = destination_ids[equal - destination_identities.begin()];
      continue;
    }
    auto fresh = allocate_classic_author_id(used);
    if (!fresh) return std::unexpected(fresh.error());
    // Reserves the id so that the next allocation cannot return it. The counter starts at 0, which
    // gives a new author's first comment index 1.
    used.insert(*fresh);
    counters[*fresh] = 0;
    mapped[*id] = *fresh;
    appended.push_back({&author, *fresh});
  }

  // New identities of the selected comments.
  std::vector<ClassicListScan> scans;
  std::map<ClassicIdentity, ClassicIdentity> renumbered;
  for (const ClassicCommentPart& part : selected) {
    auto scan = scan_comment_list(part.bytes);
    if (!scan) return std::unexpected(scan.error());
    for (const ClassicElement& comment : scan->elements) {
      auto id = comment_identity(comment);
      if (!id) return std::unexpected(id.error());
      auto author = mapped.find(id->first);
      if (author == mapped.end()) {
        return std::unexpected(xml::invalid_value_error("source classic comment has no author"));
      }
      // The map spans all selected parts, so the same pair in two different parts is refused too.
      if (renumbered.contains(*id)) {
        return std::unexpected(xml::invalid_value_error("duplicate source classic comment identity"));
      }
      // The lookup finds an existing entry: every id in `mapped` is a destination author or a new
      // one, and both kinds were entered in `counters` above.
      std::uint32_t& counter = counters[author->second];
      // Tested before the increment, which would otherwise wrap to 0 and reuse indices.
      if (counter == std::numeric_limits<std::uint32_t>::max()) {
        return std::unexpected(xml::invalid_value_error("classic comment indices exhausted"));
      }
      ++counter;
      // Example: source comment (2,5), with author 2 mapped to 0 and that counter at 7, becomes
      // (0,8).
      renumbered[*id] = {author->second, counter};
    }
    scans.push_back(std::move(*scan));
  }

  ClassicMergeResult result;
  for (std::size_t i = 0; i < selected.size(); ++i) {
    // Offsets refer to the unedited selected[i].bytes, so the comments' and the parent references'
    // edits are gathered first and applied in one go.
    std::vector<TextEdit> edits;
    auto rewrite = [&](const ClassicElement& element, const ClassicIdentity& to) -> Result<void> {
      if (auto ok = replace_classic_u32(element, "authorId", to.first, edits); !ok) return ok;
      return replace_classic_u32(element, "idx", to.second, edits);
    };
    for (const ClassicElement& comment : scans[i].elements) {
      auto id = comment_identity(comment);
      if (!id) return std::unexpected(id.error());
      if (auto ok = rewrite(comment, renumbered.at(*id)); !ok) return std::unexpected(ok.error());
    }
    auto links = read_classic_parent_links(selected[i].bytes);
    if (!links) return std::unexpected(links.error());
    auto parents = parent_identities(*links);
    if (!parents) return std::unexpected(parents.error());
    for (const auto& [id, parent] : *parents) {
      auto to = renumbered.find(id);
      // Only selected comments have new numbers, so a reply's parent must be in one of the
      // selected lists. Ancestors found by collect_classic_parent_closure have to be appended to
      // those lists before this call.
      if (to == renumbered.end()) {
        return std::unexpected(xml::invalid_value_error("classic parent comment " + pair_text(id) +
                                       " is outside the selected comment graph"));
      }
      if (auto ok = rewrite(*parent, to->second); !ok) return std::unexpected(ok.error());
    }
    auto bytes = apply_sorted_edits(selected[i].bytes, std::move(edits));
    if (!bytes) return std::unexpected(bytes.error());
    result.comment_lists[selected[i].name] = std::move(*bytes);
  }

  std::vector<TextEdit> edits;
  for (std::size_t i = 0; i < destination_scan->elements.size(); ++i) {
    // Written for every destination author, including those whose counter did not move.
    if (auto ok = replace_classic_u32(destination_scan->elements[i], "lastIdx",
                                      counters.at(destination_ids[i]), edits);
        !ok) {
      return std::unexpected(ok.error());
    }
  }
  std::string joined;
  for (const NewAuthor& author : appended) {
    const ClassicElement& record = *author.record;
    std::vector<TextEdit> own;
    if (auto ok = replace_classic_u32(record, "id", author.id, own); !ok) {
      return std::unexpected(ok.error());
    }
    if (auto ok = replace_classic_u32(record, "lastIdx", counters.at(author.id), own); !ok) {
      return std::unexpected(ok.error());
    }
    // The edits count from the start of the source list, but are applied to the author's bytes
    // alone. For an author starting at 120, an id value at 134 to 135 becomes 14 to 15.
    for (TextEdit& edit : own) {
      edit.start -= record.start;
      edit.end -= record.start;
    }
    auto copy = apply_sorted_edits(element_bytes(source_authors, record), std::move(own));
    if (!copy) return std::unexpected(copy.error());
    // Comes after the number edits, because added declarations could shift the offsets those edits
    // rely on.
    auto contained = self_contained_classic_element(*copy, record);
    if (!contained) return std::unexpected(contained.error());
    joined += *contained;
  }
  // With no new authors `joined` is empty and this edit changes nothing.
  edits.push_back({destination_scan->insertion_point, destination_scan->insertion_point,
                   std::move(joined)});
  auto authors = apply_sorted_edits(destination, std::move(edits));
  if (!authors) return std::unexpected(authors.error());
  result.author_list = std::move(*authors);
  return result;
}

}  // namespace quarn::pml
