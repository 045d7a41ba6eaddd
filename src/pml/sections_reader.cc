// Reading the section list out of the presentation's extension list.

#include <array>
#include <atomic>

#include "pml/comment_prefixes.hh"
#include "pml/namespaces.hh"
#include "pml/sections.hh"
#include "pml/slide_reader_support.hh"
#include "xml/tokenizer.hh"
#include "xml/writer.hh"

namespace quarn::pml {
namespace {

// Reads the section list out of a presentation's extension list into entries, keeping what the
// model does not type as text. The extension-list walk finds the list and first tries a short path
// that works only while hints are set on the thread; when that yields nothing, the list is
// captured and read whole. Both paths read each section through read_hinted_section_entry, which
// reuses a recorded entry when bytes and bindings match and parses otherwise. Hints are matched by
// position, so a miss costs a parse and never changes the result. The counter is shared by all
// threads, the hint pointer is per thread.
std::atomic<std::uint64_t> section_entries_worked{0};

// Innermost live hints of this thread, null when there are none; outer ones are reached through
// previous_.
thread_local const UseSectionHints* current_section_hints = nullptr;

// Must list the same prefixes as is_candidate_declaration, which tests them with "xmlns:" in
// front; kept_attribute_text uses both.
constexpr std::array<std::string_view, 3> kSectionsReaderCandidatePrefixes = {"p14", "p14m", "p14model"};

// Goes by the resolved namespace, not the prefix, so a section element is recognised under
// whatever prefix the document binds. `scope` must already include the tag's own declarations.
bool is_section_element(const NamespaceScope& scope, const Tag& tag, std::string_view local) {
  return local_name(tag.qname) == local && element_in_namespace(scope, tag.qname, kPowerPoint2010Ns);
}

bool is_candidate_declaration(std::string_view name) {
  return name == "xmlns:p14" || name == "xmlns:p14m" || name == "xmlns:p14model";
}

// One attribute of a start tag as written: the white space before it and
// the attribute through its closing quote, in tag coordinates.
struct RawAttribute {
  std::string_view name;
  std::string_view value;  // undecoded
  std::size_t begin = 0;   // first byte of the white space before it
  std::size_t end = 0;     // one past the closing quote
};

// Checks the attributes (malformed or repeated ones fail) and lists them
// with their raw extents, plus where the attribute text ends.
Result<std::pair<std::vector<RawAttribute>, std::size_t>> raw_attributes(const Tag& tag) {
  if (auto checked = collect_attributes(tag); !checked) return std::unexpected(checked.error());
  auto start = xml::parse_start_tag(tag.raw);
  if (!start) return std::unexpected(xml::invalid_value_error("malformed p14 namespace shadow"));
  std::vector<RawAttribute> out;
  // Skips "<" and the element name. In <p14:sldId id="256"/> the first attribute's extent thus
  // begins at 10, on the space before id.
  std::size_t previous = 1 + tag.qname.size();
  xml::Attributes walk(*start);
  for (;;) {
    auto attr = walk.next();
    if (!attr) return std::unexpected(Error(attr.error()));
    if (!*attr) break;
    // The extra 1 is the closing quote. In the same tag the value starts at 15 and is 3 long, so
    // the extent ends at 19, which is also where the next one would begin; extents therefore leave
    // no gap between attributes.
    const std::size_t end = (*attr)->value_pos + (*attr)->raw_value.size() + 1;
    out.push_back({(*attr)->name, (*attr)->raw_value, previous, end});
    previous = end;
  }
  return std::pair{std::move(out), previous};
}

// Kept attribute text: every attribute but the excluded unprefixed names
// and the candidate declarations, each with the white space before it, then
// whatever follows the last attribute; then the shadow declarations the
// kept text and the element's content rely on.
Result<std::string> kept_attribute_text(const Tag& tag, std::string_view element,
                                        const NamespaceScope& own,
                                        std::initializer_list<std::string_view> excluded) {
  auto raw = raw_attributes(tag);
  if (!raw) return std::unexpected(raw.error());
  const std::string_view text = tag.raw;
  std::string kept;
  for (const auto& a : raw->first) {
    // Candidate declarations are left out at first because the writer may pick one of these
    // prefixes itself; the two loops below put back those that still matter.
    bool skip = is_candidate_declaration(a.name);
    for (auto name : excluded) skip = skip || a.name == name;
    if (!skip) kept += text.substr(a.begin, a.end - a.begin);
  }
  // Leaves out "/>" or ">". With <p14:sldId id="256" /> the attributes end at 19 and close is 20,
  // so the one space between them is kept.
  const std::size_t close = text.size() - (tag.empty ? 2 : 1);
  if (raw->second < close) kept += text.substr(raw->second, close - raw->second);
  // `element` begins with the tag itself, so cutting off the tag's length leaves the content and
  // end tag. The min keeps substr from throwing when the element is shorter than its tag.
  const std::string_view content = element.substr(std::min(element.size(), tag.raw.size()));
  const auto used = [&](std::string_view prefix) {
    return tag_uses_prefix(tag, prefix) || content_uses_prefix(content, prefix);
  };
  // The element's own declarations of a candidate bound elsewhere.
  for (const auto& a : raw->first) {
    if (!is_candidate_declaration(a.name)) continue;
    // 6 is the length of "xmlns:", which is_candidate_declaration has just confirmed is there.
    const std::string_view prefix = a.name.substr(6);
    auto bound = own.lookup(prefix);
    // Only a candidate that means another namespace and is really used is put back. If
    // xmlns:p14m="urn:x" stands on the element and its content has p14m:note, the declaration
    // stays; without such a use it is dropped.
    if (bound && *bound != kPowerPoint2010Ns && used(prefix)) {
      kept += text.substr(a.begin, a.end - a.begin);
    }
  }
  // Inherited bindings of a candidate to another namespace.
  for (const auto& [prefix, uri] : snapshot_namespace_scope(own)) {
    bool candidate = false;
    for (auto c : kSectionsReaderCandidatePrefixes) candidate = candidate || prefix == c;
    if (!candidate || uri == kPowerPoint2010Ns) continue;
    // The snapshot of `own` also covers the element's own declarations, which the loop above may
    // have added already. Adding one again would repeat an attribute, which is malformed XML.
    if (raw_text_declares_prefix(kept, prefix) || !used(prefix)) continue;
    kept += " xmlns:" + prefix + "=\"";
    xml::append_escaped_attr(kept, uri);
    kept += '"';
  }
  return kept;
}

Result<std::uint32_t> parse_section_slide_id(const Tag& tag) {
  auto attributes = collect_attributes(tag);
  if (!attributes) return std::unexpected(attributes.error());
  auto raw = raw_attributes(tag);
  if (!raw) return std::unexpected(raw.error());
  for (const auto& a : raw->first) {
    // Only the unprefixed name counts, so an attribute such as r:id does not stand in for the
    // slide id.
    if (a.name != "id") continue;
    // Parses the value from collect_attributes, since a.value is still undecoded. Malformed and
    // missing ids get different errors.
    auto id = xml::parse_integer<std::uint32_t>(*find_attribute(*attributes, "id"));
    if (!id) return std::unexpected(xml::invalid_value_error("p14:sldId has malformed @id"));
    return *id;
  }
  return std::unexpected(xml::missing_attribute_error("p14:sldId", "id"));
}

// Content of the element `qname` after its start tag, children captured
// whole and other content as written; declarations and references dropped.
Result<std::string> element_content(EventReader& reader, std::string_view qname) {
  // The reader must already be past the start tag; callers get there with first_part_element.
  std::string out;
  auto append = [&](std::string_view bytes) -> Result<void> {
    out += bytes;
    return {};
  };
  auto walk = for_each_copied_element(
      reader, local_name(qname), qname,
      [&](const CopiedChild& child) { return append(child.copy); },
      [&](const Event& event) { return append(event.raw); });
  if (!walk) return std::unexpected(walk.error());
  return out;
}

// Fills `section` step by step, so after an error it may be half filled; read_section_entry then
// returns the error and drops the entry.
Result<void> read_slide_list(SectionEntry& section, std::string_view element,
                             const NamespaceScope& parent) {
  EventReader reader(element);
  auto first = first_part_element(reader);
  if (!first) return std::unexpected(first.error());
  if (!*first) return std::unexpected(xml::missing_element_error("closing p14:sldIdLst"));
  const Event list = **first;
  auto own = child_namespace_scope(parent, list.tag);
  if (!own) return std::unexpected(own.error());
  auto kept = kept_attribute_text(list.tag, element, *own, {});
  if (!kept) return std::unexpected(kept.error());
  section.slide_list_attributes = std::move(*kept);
  // An empty list element is valid and gives a section without slides. Its attributes have been
  // kept by this point.
  if (list.kind == EventKind::Empty) return {};
  auto keep = [&](std::string_view bytes) -> Result<void> {
    // The position is the number of slide ids read so far. Content between the ids 256 and 257 at
    // the head of a list gets position 1, content before 256 gets 0.
    xml::push_opaque_token(section.slide_list_tokens, section.slide_ids.size(),
                           std::string(bytes));
    return {};
  };
  auto walk = for_each_copied_child(
      reader, *own, "p14:sldIdLst",
      [&](const CopiedChild& child) -> Result<void> {
        const Event& start = child.event;
        // An unknown element is kept whole and does not count as a slide id, so it leaves the
        // positions of later tokens alone.
        if (!is_section_element(child.scope, start.tag, "sldId")) return keep(child.copy);
        auto id = parse_section_slide_id(start.tag);
        if (!id) return std::unexpected(id.error());
        KeptSlideIdElement kept_id;
        kept_id.id = *id;
        if (start.kind == EventKind::Start) {
          // child.copy starts with the sldId's own start tag, so a second reader steps over that
          // tag before the content is collected.
          EventReader inner(child.copy);
          auto opened = first_part_element(inner);
          if (!opened) return std::unexpected(opened.error());
          auto content = element_content(inner, "p14:sldId");
          if (!content) return std::unexpected(content.error());
          kept_id.content = std::move(*content);
        }
        auto attributes = kept_attribute_text(start.tag, child.copy, child.scope, {"id"});
        if (!attributes) return std::unexpected(attributes.error());
        kept_id.attributes = std::move(*attributes);
        // Both vectors grow together, so right after reading, the kept element at an index belongs
        // to the slide id at that index. Repeated ids are not rejected here; edit_sections does
        // that for a new list.
        section.slide_ids.push_back(*id);
        section.kept_slide_ids.push_back(std::move(kept_id));
        return {};
      },
      [&](const Event& event) { return keep(event.raw); });
  if (!walk) return std::unexpected(walk.error());
  return {};
}

// The entry the section bytes `element` read as under the list's scope
// `own` (`bindings` its snapshot), as read_section_entry gives it, with the
// record of those bytes. The hint at the same place stands in for the
// reading when it was read from, or written as, these very bytes; else the
// bytes are read, and when the hint says they were written from an entry
// they read as, that entry's bytes are known to be the writer's.
Result<SectionEntry> read_hinted_section_entry(std::string_view element, const NamespaceScope& own,
                                               const NamespaceBindings& bindings,
                                               const SectionEntry* hint, bool written) {
  // Null when the hint was changed after its record was made, so an edited entry never stands in
  // for the stored bytes.
  const SectionTextRecord* known = hint != nullptr ? section_text_of(*hint) : nullptr;
  // Equal bytes are not enough: under other bindings the same prefixes could name other namespaces
  // and the section would read differently.
  if (known != nullptr && known->bytes == element && known->bindings == bindings) {
    SectionEntry same = known->entry;
    if (written && !known->written) {
      // Records are const and may be shared by several entries, so learning that the bytes are the
      // writer's makes a new record instead of changing the old one.
      same.text.record = std::make_shared<const SectionTextRecord>(
          SectionTextRecord{known->bytes, known->entry, bindings, true});
    } else {
      same.text = hint->text;
    }
    return same;
  }
  auto read = read_section_entry(element, own);
  if (!read) return read;
  // Equality covers source_slide_ids too. A hint with slide_ids {256, 257} but source_slide_ids
  // {256} differs from what was read, where both are {256, 257}, so its bytes are not marked as
  // written for the new entry.
  const bool as_written = written && hint != nullptr && *read == *hint;
  // The entry is copied into the record before its own text is set. The recorded copy thus holds
  // no record, which avoids a chain or cycle of shared pointers.
  read->text.record = std::make_shared<const SectionTextRecord>(
      SectionTextRecord{std::string(element), *read, bindings, as_written});
  return read;
}

}  // namespace

// The comparison looks at everything except the record itself, as SectionText values always
// compare equal. The pointer is owned by the record's holders, so it must not outlive them.
const SectionTextRecord* section_text_of(const SectionEntry& section) {
  const SectionTextRecord* record = section.text.record.get();
  return record != nullptr && record->entry == section ? record : nullptr;
}

// Keeps only the address of `sections`, so the vector must outlive this object. Nested objects
// hide the outer one until they are destroyed.
UseSectionHints::UseSectionHints(const std::vector<SectionEntry>& sections, bool written)
    : sections_(&sections), written_(written), previous_(current_section_hints) {
  current_section_hints = this;
}

// Puts back the hints that were current at construction, which is right only when objects die in
// reverse order of creation on the thread that made them.
UseSectionHints::~UseSectionHints() { current_section_hints = previous_; }

std::uint64_t section_entry_work() { return section_entries_worked.load(std::memory_order_relaxed); }

// Relaxed order is enough, since the counter is a plain tally and no other data is published
// through it.
void count_section_entry_work() { section_entries_worked.fetch_add(1, std::memory_order_relaxed); }

// Always parses and counts as work; reuse of recorded entries happens in
// read_hinted_section_entry. The returned entry has no record yet. `scope` is the scope at the
// list, without the section's own declarations, which are added here.
Result<SectionEntry> read_section_entry(std::string_view element, const NamespaceScope& scope) {
  count_section_entry_work();
  EventReader reader(element);
  auto first = first_part_element(reader);
  if (!first) return std::unexpected(first.error());
  if (!*first || (*first)->kind == EventKind::Empty) {
    return std::unexpected(xml::missing_element_error("p14:section requires p14:sldIdLst"));
  }
  const Event start = **first;
  auto own = child_namespace_scope(scope, start.tag);
  if (!own) return std::unexpected(own.error());
  auto attributes = collect_attributes(start.tag);
  if (!attributes) return std::unexpected(attributes.error());
  SectionEntry section;
  if (const std::string* id = find_attribute(*attributes, "id")) section.id = *id;
  if (const std::string* name = find_attribute(*attributes, "name")) section.name = *name;
  auto kept = kept_attribute_text(start.tag, element, *own, {"id", "name"});
  if (!kept) return std::unexpected(kept.error());
  section.section_attributes = std::move(*kept);
  bool list_read = false;
  auto keep = [&](std::string_view bytes) -> Result<void> {
    xml::push_opaque_token(section.section_tokens, list_read ? 1 : 0, std::string(bytes));
    return {};
  };
  auto walk = for_each_copied_child(
      reader, *own, "p14:section",
      [&](const CopiedChild& child) -> Result<void> {
        // Only the first slide list is read. A second one is kept whole as a token at position 1,
        // like anything else after the first.
        if (list_read || !is_section_element(child.scope, child.event.tag, "sldIdLst")) {
          return keep(child.copy);
        }
        if (auto read = read_slide_list(section, child.copy, *own); !read) return read;
        list_read = true;
        return {};
      },
      [&](const Event& event) { return keep(event.raw); });
  if (!walk) return std::unexpected(walk.error());
  // An absent id is accepted on reading, though edit_sections requires one; a present id must have
  // the right form.
  if (section.id && !is_braced_guid(*section.id)) {
    return std::unexpected(
        xml::invalid_value_error("section id is not a braced GUID: " + *section.id));
  }
  if (!list_read) {
    return std::unexpected(xml::missing_element_error("p14:section requires p14:sldIdLst"));
  }
  // Token positions count the ids as read. This copy keeps them meaningful once slide_ids is
  // edited.
  section.source_slide_ids = section.slide_ids;
  return section;
}

Result<std::vector<SectionEntry>> read_section_list(std::string_view element,
                                                    const NamespaceScope& scope) {
  EventReader reader(element);
  auto first = first_part_element(reader);
  if (!first) return std::unexpected(first.error());
  if (!*first || (*first)->kind == EventKind::Empty) {
    return std::unexpected(xml::missing_element_error("p14:sectionLst requires p14:section"));
  }
  auto own = child_namespace_scope(scope, (*first)->tag);
  if (!own) return std::unexpected(own.error());
  std::vector<SectionEntry> sections;
  const UseSectionHints* hints = current_section_hints;
  // Taken once for the list, because all its sections are read under the same scope and each
  // record is compared with these bindings.
  const NamespaceBindings bindings = snapshot_namespace_scope(*own);
  auto walk = for_each_copied_child(
      reader, *own, "p14:sectionLst", [&](const CopiedChild& child) -> Result<void> {
        // Other children are passed over without an error or a trace in the entries. Before
        // clearing a list, edit_sections asks section_list_has_direct_payload about them.
        if (!is_section_element(child.scope, child.event.tag, "section")) return {};
        if (child.event.kind == EventKind::Empty) {
          return std::unexpected(xml::missing_element_error("p14:section requires p14:sldIdLst"));
        }
        // The place is the number of sections read so far, not of children. With hints A, B, C and
        // a list X, A, B no place matches and all three are parsed: slower, with the same entries.
        const SectionEntry* hint = hints != nullptr && sections.size() < hints->sections().size()
                                       ? &hints->sections()[sections.size()]
                                       : nullptr;
        auto entry = read_hinted_section_entry(child.copy, *own, bindings, hint,
                                               hints != nullptr && hints->written());
        if (!entry) return std::unexpected(entry.error());
        sections.push_back(std::move(*entry));
        return {};
      });
  if (!walk) return std::unexpected(walk.error());
  if (sections.empty()) {
    return std::unexpected(xml::missing_element_error("p14:sectionLst requires p14:section"));
  }
  return sections;
}

NamespaceBindings used_namespace_bindings(const NamespaceBindings& bindings,
                                          std::string_view text) {
  NamespaceBindings out;
  for (const auto& binding : bindings) {
    if (!binding.first.empty()) {
      // A plain text search for the prefix and a colon, attribute values included. It may keep a
      // binding too many, as "data:" matches the prefix a, but does not miss one in use.
      if (text.find(binding.first + ":") != std::string_view::npos) out.push_back(binding);
      continue;
    }
    // The default namespace has no prefix to search for, so the text is parsed until an element
    // without a colon turns up. Unprefixed attributes do not count, since XML never puts them in
    // the default namespace.
    EventReader reader(text);
    for (;;) {
      auto event = reader.next();
      if (!event || event->kind == EventKind::Eof) break;
      if ((event->kind == EventKind::Start || event->kind == EventKind::Empty) &&
          event->tag.qname.find(':') == std::string_view::npos) {
        out.push_back(binding);
        break;
      }
    }
  }
  return out;
}

namespace {

// The section list that starts at `begin` of `element` with the start tag
// `start` (`own` its scope), read as read_section_list reads it, when it
// holds sections alone, one after the other: a section whose bytes are
// those of the hint at its place is taken from the hint without a pass
// over its slide ids, the others are read. Nothing when the list holds
// anything else or a section fails to read: the caller reads it whole.
std::optional<ExtensionListSections> read_hinted_plain_section_list(std::string_view element,
                                                                    std::size_t begin, const Event& start,
                                                                    const NamespaceScope& own) {
  const UseSectionHints* hints = current_section_hints;
  if (hints == nullptr) return std::nullopt;
  const NamespaceBindings bindings = snapshot_namespace_scope(own);
  // Matches only this exact spelling. An end tag with white space before ">" fails the Start test
  // below and goes to the whole read.
  const std::string end_tag = "</" + std::string(start.tag.qname) + ">";
  std::vector<SectionEntry> sections;
  std::size_t at = begin + start.raw.size();
  for (;;) {
    const std::string_view rest = element.substr(std::min(at, element.size()));
    if (rest.starts_with(end_tag)) {
      at += end_tag.size();
      break;
    }
    const SectionEntry* hint =
        sections.size() < hints->sections().size() ? &hints->sections()[sections.size()] : nullptr;
    const SectionTextRecord* known = hint != nullptr ? section_text_of(*hint) : nullptr;
    std::string_view section;
    // A prefix match is enough, because the recorded bytes are a complete element that ends with
    // its own end tag; what follows cannot belong to it.
    if (known != nullptr && known->bindings == bindings && rest.starts_with(known->bytes)) {
      section = rest.substr(0, known->bytes.size());
    } else {
      if (!rest.starts_with('<')) return std::nullopt;
      EventReader reader(rest);
      auto event = reader.next();
      // Turns away comments, other markup and an empty section element, so that read_section_list
      // passes over them or reports the error.
      if (!event || event->kind != EventKind::Start || event->begin != 0) return std::nullopt;
      auto scope = child_namespace_scope(own, event->tag);
      if (!scope || !is_section_element(*scope, event->tag, "section")) return std::nullopt;
      auto copy = reader.capture(*event);
      // A section the input ends in is left to the whole read to report.
      if (!copy || copy->size() >= rest.size()) return std::nullopt;
      section = *copy;
    }
    auto entry = read_hinted_section_entry(section, own, bindings, hint, hints->written());
    // The error can be dropped because the caller's whole read meets the same section and returns
    // it.
    if (!entry) return std::nullopt;
    sections.push_back(std::move(*entry));
    at += section.size();
  }
  if (sections.empty()) return std::nullopt;
  ExtensionListSections out;
  // `at` is now one past the end tag. With begin 100, a 16-byte <p14:sectionLst>, one section of
  // 300 bytes and the 17-byte end tag, it goes 116, 416, 433 and the span is {100, 433}.
  out.span = std::pair<std::uint64_t, std::uint64_t>{begin, at};
  out.namespaces = used_namespace_bindings(bindings, element.substr(begin, at - begin));
  out.sections = std::move(sections);
  return out;
}

}  // namespace

// Returns at the first section list found, so a later one is not looked at. Without any, the
// result has no span and no sections, which is not an error.
Result<ExtensionListSections> read_presentation_extension_list(std::string_view element,
                                                               const NamespaceScope& scope) {
  EventReader reader(element);
  // The last item is the scope of the innermost open element; the first is the caller's scope and
  // is never popped.
  std::vector<NamespaceScope> stack{scope};
  std::size_t depth = 0;
  bool in_sections = false;
  for (;;) {
    auto event = reader.next();
    if (!event) return std::unexpected(event.error());
    switch (event->kind) {
      case EventKind::Eof:
        return ExtensionListSections{};
      case EventKind::Start: {
        auto own = child_namespace_scope(stack.back(), event->tag);
        if (!own) return std::unexpected(own.error());
        // depth counts the open elements: p:extLst starts at 0, its p:ext children at 1 and a
        // section list at 2. Deeper elements of the same names are therefore ignored.
        if (depth == 1 && local_name(event->tag.qname) == "ext" &&
            element_in_namespace(*own, event->tag.qname, kPresentationMlNs)) {
          auto attributes = collect_attributes(event->tag);
          if (!attributes) return std::unexpected(attributes.error());
          const std::string* uri = find_attribute(*attributes, "uri");
          if (uri && *uri == kSectionsExtensionUri) in_sections = true;
        }
        if (depth == 2 && in_sections && is_section_element(*own, event->tag, "sectionLst")) {
          const std::size_t begin = event->begin;
          // Works on `element` and leaves `reader` where it is, so when it gives nothing,
          // copy_element can still capture the list from this event.
          if (auto hinted = read_hinted_plain_section_list(element, begin, *event, *own)) return std::move(*hinted);
          auto copy = copy_element(reader, *event);
          if (!copy) return std::unexpected(copy.error());
          ExtensionListSections out;
          out.span = std::pair<std::uint64_t, std::uint64_t>{begin, begin + copy->size()};
          out.namespaces = used_namespace_bindings(snapshot_namespace_scope(*own), *copy);
          // Gets the scope outside the list, not *own, because read_section_list adds the list's
          // declarations itself.
          auto sections = read_section_list(*copy, stack.back());
          if (!sections) return std::unexpected(sections.error());
          out.sections = std::move(*sections);
          return out;
        }
        stack.push_back(std::move(*own));
        ++depth;
        break;
      }
      case EventKind::Empty: {
        // An empty element has no end event, so it changes neither the stack nor the depth.
        auto own = child_namespace_scope(stack.back(), event->tag);
        if (!own) return std::unexpected(own.error());
        if (depth == 2 && in_sections && is_section_element(*own, event->tag, "sectionLst")) {
          return std::unexpected(
              xml::missing_element_error("p14:sectionLst requires p14:section"));
        }
        break;
      }
      case EventKind::End:
        if (stack.size() > 1) stack.pop_back();
        if (depth > 0) --depth;
        // The depth drops to 1 exactly when a child of p:extLst closes, so the flag cannot carry
        // over to the next extension. Closing something inside the extension goes from 3 to 2 and
        // leaves it set.
        if (depth == 1) in_sections = false;
        break;
      default:
        break;
    }
  }
}

}  // namespace quarn::pml
