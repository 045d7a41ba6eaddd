// Writing the presentation part from its model: modelled children by
// schema slot, each slot's kept children after it, list tokens next to the
// entries they stood next to.

#include <algorithm>
#include <atomic>
#include <charconv>

#include "dml/text_error.hh"
#include "pml/comment_prefixes.hh"
#include "pml/namespaces.hh"
#include "pml/presentation_part.hh"
#include "pml/slide_reader_support.hh"
#include "xml/writer.hh"

namespace quarn::pml {

namespace {

std::atomic<std::uint64_t> id_list_entries_worked{0};

}  // namespace

void count_id_list_entry_work(std::size_t entries) {
  id_list_entries_worked.fetch_add(entries, std::memory_order_relaxed);
}

std::uint64_t id_list_entry_work() { return id_list_entries_worked.load(std::memory_order_relaxed); }

namespace {

void presentation_writer_write_tokens_at(xml::Writer& out, const xml::OpaqueTokens& tokens, std::uint64_t position) {
  for (const auto& token : tokens) {
    if (token.position == position) out.raw_span(token.xml);
  }
}

void presentation_writer_write_attributes(xml::Writer& out, const AttributePairs& attributes) {
  for (const auto& [name, value] : attributes) out.attr(name, value);
}

// Raw bytes appended past the writer: a pending start tag is closed first.
std::string& raw_buffer(xml::Writer& out) {
  out.raw_span({});
  return out.buffer();
}

void write_id_list_entry(xml::Writer& out, std::string_view name,
                         std::optional<std::uint32_t> id, const std::string& relationship_id,
                         const AttributePairs& attributes, const xml::OpaqueTokens& tokens) {
  count_id_list_entry_work(1);
  out.start(name);
  if (id) out.attr("id", std::to_string(*id));
  out.attr("r:id", relationship_id);
  presentation_writer_write_attributes(out, attributes);
  presentation_writer_write_tokens_at(out, tokens, 0);
  out.end(name);
}

void write_presentation_size(xml::Writer& out, const PresentationSize& size,
                             std::string_view name) {
  out.start(name);
  out.attr("cx", std::to_string(size.cx));
  out.attr("cy", std::to_string(size.cy));
  if (size.size_type) out.attr("type", *size.size_type);
  presentation_writer_write_attributes(out, size.attributes);
  presentation_writer_write_tokens_at(out, size.tokens, 0);
  out.end(name);
}

void write_master_list(xml::Writer& out, const PresentationPart& part) {
  if (!part.master_list_present && part.slide_masters.empty()) return;
  out.start("p:sldMasterIdLst");
  presentation_writer_write_attributes(out, part.master_list_attributes);
  presentation_writer_write_tokens_at(out, part.master_list_tokens, 0);
  for (std::size_t k = 0; k < part.slide_masters.size(); ++k) {
    const auto& entry = part.slide_masters[k];
    write_id_list_entry(out, "p:sldMasterId", entry.id, entry.relationship_id, entry.attributes,
                        entry.tokens);
    presentation_writer_write_tokens_at(out, part.master_list_tokens, k + 1);
  }
  // Tokens that followed entries no longer listed go at the end rather
  // than being lost.
  std::vector<const xml::OpaqueToken*> rest;
  for (const auto& token : part.master_list_tokens) {
    if (token.position > part.slide_masters.size()) rest.push_back(&token);
  }
  std::stable_sort(rest.begin(), rest.end(),
                   [](const auto* a, const auto* b) { return a->position < b->position; });
  for (const auto* token : rest) out.raw_span(token->xml);
  out.end("p:sldMasterIdLst");
}

void append_plain_slide_entry(std::string& raw, const SlideIdEntry& slide) {
  count_id_list_entry_work(1);
  char digits[16];
  const auto written = std::to_chars(digits, digits + sizeof digits, slide.id);
  raw += kPlainSlideEntryOpen;
  raw.append(digits, written.ptr);
  raw += kPlainSlideEntryRelationship;
  raw += slide.relationship_id;
  raw += kPlainSlideEntryClose;
}

// Entries that keep attributes or tokens, compared whole; out of line, so
// that the usual comparison below stays small enough to inline.
[[gnu::noinline]] bool same_kept_slide_entry(const SlideIdEntry& a, const SlideIdEntry& b) {
  return a == b;
}

// SlideIdEntry's equality, with the usual entry (no attribute, no token)
// told apart by its id and relationship id alone: the splice below compares
// the entries of a whole list.
inline bool same_slide_entry(const SlideIdEntry& a, const SlideIdEntry& b) {
  if (a.id != b.id || a.relationship_id != b.relationship_id) return false;
  if (a.attributes.empty() && b.attributes.empty() && a.tokens.empty() && b.tokens.empty()) return true;
  return same_kept_slide_entry(a, b);
}

void write_slide_list(xml::Writer& out, const PresentationPart& part,
                      std::optional<WrittenSlideEntries>* entries) {
  if (!part.slide_list_present && part.slides.empty()) return;
  out.start("p:sldIdLst");
  presentation_writer_write_attributes(out, part.slide_list_attributes);
  // With no kept tokens there is nothing to place between the entries.
  if (part.slide_list_tokens.empty()) {
    bool plain = !part.slides.empty();
    std::size_t begin = 0;
    for (const auto& slide : part.slides) {
      if (plain_slide_entry(slide)) {
        std::string& raw = raw_buffer(out);
        if (&slide == &part.slides.front()) begin = raw.size();
        append_plain_slide_entry(raw, slide);
        continue;
      }
      plain = false;
      write_id_list_entry(out, "p:sldId", slide.id, slide.relationship_id, slide.attributes,
                          slide.tokens);
    }
    if (plain && entries != nullptr) *entries = WrittenSlideEntries{begin, raw_buffer(out).size()};
    out.end("p:sldIdLst");
    return;
  }
  std::vector<std::string> current;
  current.reserve(part.slides.size());
  for (const auto& slide : part.slides) current.push_back(slide.relationship_id);
  const std::size_t end = part.slides.size();
  const RemappedTokens tokens(part.slide_list_tokens,
                              map_source_positions(part.slide_list_source_rids, current), end);
  for (std::size_t i = 0; i < end; ++i) {
    tokens.write(raw_buffer(out), i);
    const auto& slide = part.slides[i];
    write_id_list_entry(out, "p:sldId", slide.id, slide.relationship_id, slide.attributes,
                        slide.tokens);
  }
  if (!part.slide_list_tokens.empty()) {
    tokens.write(raw_buffer(out), end);
  }
  out.end("p:sldIdLst");
}

struct SourceSection {
  std::optional<std::string> id;
};

// Whether a section's bytes bind its own prefix to the section namespace,
// as the section writer writes them: they are a section under any scope.
bool declares_own_section_prefix(std::string_view bytes) {
  for (std::string_view prefix : {"p14", "p14m", "p14model"}) {
    const std::string head = "<" + std::string(prefix) + ":section xmlns:" + std::string(prefix) + "=\"" +
                             std::string(kPowerPoint2010Ns) + "\"";
    if (bytes.starts_with(head)) return true;
  }
  return false;
}

// rewrite_section_list for a stored list that holds nothing but the
// sections the current ones were read from, one after the other, each
// written as the section writer writes: nothing to place between them, so
// the stored sections need no reading. Nothing otherwise.
std::optional<Result<std::string>> rewrite_plain_section_list(std::string_view stored,
                                                              const PresentationPart& part) {
  if (part.sections.empty()) return std::nullopt;
  EventReader reader(stored);
  auto first = reader.next();
  if (!first || first->kind != EventKind::Start || first->begin != 0) return std::nullopt;
  const std::string_view head = first->raw;
  const std::string end_tag = "</" + std::string(first->tag.qname) + ">";
  std::size_t at = head.size();
  for (const SectionEntry& section : part.sections) {
    const SectionTextRecord* record = section.text.record.get();
    if (record == nullptr || !declares_own_section_prefix(record->bytes) ||
        !stored.substr(at).starts_with(record->bytes)) {
      return std::nullopt;
    }
    at += record->bytes.size();
  }
  if (stored.substr(at) != end_tag) return std::nullopt;
  std::string out(head);
  for (const SectionEntry& section : part.sections) {
    if (auto written = write_section_entry(out, section); !written) {
      return Result<std::string>(std::unexpected(written.error()));
    }
  }
  out += end_tag;
  return Result<std::string>(std::move(out));
}

// The stored section list with the current sections in place of the read
// ones; everything else in it stays next to the section it stood next to.
Result<std::string> rewrite_section_list(std::string_view stored, const PresentationPart& part) {
  if (auto plain = rewrite_plain_section_list(stored, part)) return std::move(*plain);
  EventReader reader(stored);
  const NamespaceScope base = new_namespace_scope(part.extension_list_namespaces);
  auto first = first_part_element(reader);
  if (!first) return std::unexpected(first.error());
  if (!*first || (*first)->kind == EventKind::Empty) {
    return std::unexpected(xml::missing_element_error("closing p14:sectionLst"));
  }
  const std::string head((*first)->raw);
  auto own = child_namespace_scope(base, (*first)->tag);
  if (!own) return std::unexpected(own.error());
  std::vector<std::optional<std::string>> source_ids;
  xml::OpaqueTokens tokens;
  auto keep = [&](std::string_view bytes) -> Result<void> {
    xml::push_opaque_token(tokens, source_ids.size(), std::string(bytes));
    return {};
  };
  auto tail = for_each_copied_child(
      reader, *own, "p14:sectionLst",
      [&](const CopiedChild& child) -> Result<void> {
        if (child.event.kind != EventKind::Start || child.local != "section" ||
            !element_in_namespace(child.scope, child.event.tag.qname, kPowerPoint2010Ns)) {
          return keep(child.copy);
        }
        // The stored list read as the part's sections when the part was
        // read, under the same bindings: each section reads again, and of
        // it only its id anchors the tokens.
        auto attributes = collect_attributes(child.event.tag);
        if (!attributes) return std::unexpected(attributes.error());
        const std::string* id = find_attribute(*attributes, "id");
        source_ids.push_back(id != nullptr ? std::optional<std::string>(*id) : std::nullopt);
        return {};
      },
      [&](const Event& event) { return keep(event.raw); });
  if (!tail) return std::unexpected(tail.error());
  std::vector<std::optional<std::string>> current;
  for (const auto& section : part.sections) current.push_back(section.id);
  std::string out = head;
  const std::size_t end = part.sections.size();
  const RemappedTokens remapped(tokens, map_source_positions(source_ids, current), end);
  for (std::size_t i = 0; i < end; ++i) {
    remapped.write(out, i);
    if (auto written = write_section_entry(out, part.sections[i]); !written) {
      return std::unexpected(written.error());
    }
  }
  remapped.write(out, end);
  out += *tail;
  return out;
}

Result<std::string> new_sections_extension(const std::vector<SectionEntry>& sections) {
  auto list = write_new_section_list(sections);
  if (!list) return std::unexpected(list.error());
  std::string out;
  RawStartTag ext("p:ext");
  ext.attr("uri", kSectionsExtensionUri);
  write_raw_start_tag(out, ext, {}, false);
  out += *list;
  out += "</p:ext>";
  return out;
}

Result<std::optional<std::string>> write_extension_list(const PresentationPart& part) {
  using Out = std::optional<std::string>;
  if (!part.extension_list_xml) {
    if (part.sections.empty()) return Out();
    auto ext = new_sections_extension(part.sections);
    if (!ext) return std::unexpected(ext.error());
    return Out("<p:extLst>" + *ext + "</p:extLst>");
  }
  const std::string& stored = *part.extension_list_xml;
  if (part.section_list_span) {
    if (!part.sections_edited) return Out(stored);
    const auto [begin, end] = *part.section_list_span;
    if (begin > end || end > stored.size()) {
      return std::unexpected(xml::invalid_value_error("section list lies outside the extension list"));
    }
    const std::string_view list = std::string_view(stored).substr(begin, end - begin);
    std::string out = stored.substr(0, begin);
    if (part.sections.empty()) {
      auto payload = section_list_has_direct_payload(list, part.extension_list_namespaces);
      if (!payload) return std::unexpected(payload.error());
      if (*payload) {
        return std::unexpected(xml::invalid_value_error(
            "cannot clear sections while preserving direct section-list raw payload"));
      }
    } else {
      auto rewritten = rewrite_section_list(list, part);
      if (!rewritten) return std::unexpected(rewritten.error());
      out += *rewritten;
    }
    out += stored.substr(end);
    return Out(std::move(out));
  }
  if (part.sections.empty()) return Out(stored);
  auto ext = new_sections_extension(part.sections);
  if (!ext) return std::unexpected(ext.error());
  const std::size_t last = stored.find_last_not_of(" \t\n\r");
  if (last != std::string::npos && last >= 1 && stored.compare(last - 1, 2, "/>") == 0) {
    // A self-closed list: open it, add the extension, close it under the
    // name it was written with.
    auto tag = xml::parse_start_tag(stored);
    if (!tag || !tag->empty) return std::unexpected(xml::invalid_value_error("malformed empty p:extLst"));
    std::string out = stored.substr(0, last - 1);
    out += ">" + *ext + "</" + std::string(tag->name()) + ">";
    return Out(std::move(out));
  }
  const std::size_t close = stored.rfind("</");
  if (close == std::string::npos) {
    return std::unexpected(xml::invalid_value_error("p:extLst has no closing tag"));
  }
  return Out(stored.substr(0, close) + *ext + stored.substr(close));
}

}  // namespace

bool writes_section_list(const PresentationPart& part) {
  if (part.sections.empty()) return false;
  return !part.extension_list_xml || !part.section_list_span || part.sections_edited;
}

namespace {

Result<std::string> write_presentation_into(const PresentationPart& part,
                                            std::optional<WrittenSlideEntries>* entries) {
  if (entries != nullptr) entries->reset();
  if (auto sizes = check_presentation_sizes(part); !sizes) return std::unexpected(sizes.error());
  auto extension = write_extension_list(part);
  if (!extension) return std::unexpected(extension.error());
  std::string buffer;
  xml::Writer out(buffer);
  start_presentation_root(out, part);
  std::size_t extension_begin = 0;
  std::size_t extension_end = 0;
  for (std::uint64_t slot = 0; slot <= kSlotExtensionList; ++slot) {
    switch (slot) {
      case kSlotMasterList: write_master_list(out, part); break;
      case kSlotSlideList: write_slide_list(out, part, entries); break;
      case kSlotSlideSize:
        if (part.slide_size) write_presentation_size(out, *part.slide_size, "p:sldSz");
        break;
      case kSlotNotesSize: write_presentation_size(out, part.notes_size, "p:notesSz"); break;
      case kSlotEmbeddedFonts:
        if (part.embedded_fonts) out.raw_span(embedded_font_list_xml(*part.embedded_fonts));
        break;
      case kSlotDefaultTextStyle:
        if (part.default_text_style) {
          auto written = dml::write_list_style(*part.default_text_style, raw_buffer(out),
                                               "p:defaultTextStyle",
                                               written_root_bindings(part.root_attributes));
          if (!written) return std::unexpected(dml::text_error_into_parse_error(written.error()));
        }
        break;
      case kSlotExtensionList:
        // The notes size is always written before it: the root's start tag
        // is closed here, and its place in the buffer is the list's.
        extension_begin = raw_buffer(out).size();
        if (*extension) out.raw_span(**extension);
        extension_end = raw_buffer(out).size();
        break;
      default:
        break;
    }
    presentation_writer_write_tokens_at(out, part.part_tokens, slot);
  }
  out.end("p:presentation");
  if (!out.ok()) return std::unexpected(xml::invalid_value_error("malformed written presentation XML"));
  if (entries != nullptr && *entries) {
    (*entries)->extension_begin = extension_begin;
    (*entries)->extension_end = extension_end;
  }
  return buffer;
}

}  // namespace

void start_presentation_root(xml::Writer& out, const PresentationPart& part) {
  out.start("p:presentation");
  out.attr("xmlns:p", kPresentationMlNs);
  out.attr("xmlns:a", kDrawingMlNs);
  out.attr("xmlns:r", kRelationshipsNs);
  presentation_writer_write_attributes(out, part.root_attributes);
}

Result<std::string> write_presentation(const PresentationPart& part) {
  return write_presentation_into(part, nullptr);
}

Result<std::string> write_presentation_locating(const PresentationPart& part,
                                                std::optional<WrittenSlideEntries>& entries) {
  return write_presentation_into(part, &entries);
}

std::optional<SplicedPresentation> write_presentation_over(const PresentationPart& base,
                                                           std::string_view written,
                                                           WrittenSlideEntries entries,
                                                           const PresentationPart& part) {
  const auto& old = base.slides;
  const auto& now = part.slides;
  if (old.empty() || now.empty() || entries.begin > entries.end || entries.end > written.size() ||
      !same_but_slide_entries_and_extension_list(base, part)) {
    return std::nullopt;
  }
  // The extension list lies after the slide list: another one is written
  // in place of a stored one, from the fields the parts do not share. A
  // part that gains its first list is written whole.
  std::optional<std::string> extension;
  if (!same_extension_list(base, part)) {
    if (!base.extension_list_xml || !part.extension_list_xml || entries.end > entries.extension_begin ||
        !entries.extension_list_in(written)) {
      return std::nullopt;
    }
    auto list = write_extension_list(part);
    if (!list || !*list) return std::nullopt;
    extension = std::move(**list);
  }
  // Everything but the entries is written from fields the two share, so
  // it is the same bytes; of the entries, those equal at either end are.
  // Their written sizes, summed on the way, place the entries between: the
  // first starts after the equal ones at the front, the last ends before
  // those at the back.
  const std::size_t shorter = std::min(old.size(), now.size());
  // The chunks of `old` whose entries are compared one by one, for the
  // count; each entered once as the walks below go.
  std::size_t entered = 0;
  std::size_t last_entered = old.chunk_count();
  auto enter = [&](std::size_t i) {
    const std::size_t c = old.chunk_index(i);
    if (c != last_entered) {
      last_entered = c;
      ++entered;
    }
  };
  std::size_t head = 0;
  std::size_t front_bytes = 0;
  // A chunk the two lists share at the same place holds equal entries: each
  // walk steps over such chunks whole, and compares entries only in the
  // chunks an edit made.
  while (head < shorter) {
    if (const SlideIdChunk* shared = old.shared_chunk_at(head, now, head)) {
      head += shared->entries.size();
      front_bytes += shared->plain_size();
      continue;
    }
    enter(head);
    if (!same_slide_entry(old[head], now[head])) break;
    front_bytes += plain_slide_entry_size(old[head++]);
  }
  std::size_t tail = 0;
  std::size_t back_bytes = 0;
  last_entered = old.chunk_count();
  while (tail < shorter - head) {
    const std::size_t io = old.size() - 1 - tail, in = now.size() - 1 - tail;
    const std::size_t co = old.chunk_index(io), cn = now.chunk_index(in);
    const SlideIdChunk& chunk = *old.chunk(co);
    const std::size_t n = chunk.entries.size();
    if (old.chunk(co) == now.chunk(cn) && old.chunk_start(co) + n == io + 1 && now.chunk_start(cn) + n == in + 1 &&
        tail + n <= shorter - head) {
      tail += n;
      back_bytes += chunk.plain_size();
      continue;
    }
    enter(io);
    if (!same_slide_entry(old[io], now[in])) break;
    back_bytes += plain_slide_entry_size(old[io]);
    ++tail;
  }
  // The entries do not fit where they are said to lie.
  if (front_bytes + back_bytes > entries.end - entries.begin) {
    count_slide_id_chunks_handled(entered);
    return std::nullopt;
  }
  const std::size_t from = entries.begin + front_bytes;
  const std::size_t to = entries.end - back_bytes;
  SplicedPresentation out;
  std::string& bytes = out.bytes;
  bytes.reserve(written.size() + (now.size() - head - tail) * 32);
  bytes.append(written.substr(0, from));
  // Between them, an entry that follows the old one it followed before (one
  // old entry skipped at most: a move or a removal) is copied with it from
  // the old bytes; any other is written. A chunk of both lists that starts
  // where both walks stand is copied whole.
  const std::size_t old_end = old.size() - tail;
  const std::size_t now_end = now.size() - tail;
  std::size_t j = head, at = from;  // the next old entry and where it starts
  std::size_t run = from;           // the old bytes not copied yet start here
  auto copy_run = [&] { bytes.append(written.substr(run, at - run)); };
  last_entered = old.chunk_count();
  for (std::size_t k = head; k < now_end;) {
    if (j < old_end) {
      const SlideIdChunk* shared = old.shared_chunk_at(j, now, k);
      if (shared && j + shared->entries.size() <= old_end && k + shared->entries.size() <= now_end) {
        at += shared->plain_size();
        j += shared->entries.size();
        k += shared->entries.size();
        continue;
      }
      enter(j);
    }
    if (j + 1 < old_end && !same_slide_entry(now[k], old[j]) && same_slide_entry(now[k], old[j + 1])) {
      copy_run();
      at += plain_slide_entry_size(old[j++]);
      run = at;
    }
    if (j < old_end && same_slide_entry(now[k], old[j])) {
      at += plain_slide_entry_size(old[j++]);
      ++k;
      continue;
    }
    if (!plain_slide_entry(now[k])) {
      count_slide_id_chunks_handled(entered);
      return std::nullopt;
    }
    copy_run();
    run = at;
    append_plain_slide_entry(bytes, now[k]);
    ++k;
  }
  count_slide_id_chunks_handled(entered);
  copy_run();
  if (at > to) return std::nullopt;
  const std::size_t middle = bytes.size() - from;
  // Where the bytes after the entries come to lie.
  const std::size_t shift_to = bytes.size();
  out.entries = WrittenSlideEntries{entries.begin, entries.end - (to - from) + middle, 0, 0};
  if (!extension) {
    bytes.append(written.substr(to));
    out.entries.extension_begin = entries.extension_begin - to + shift_to;
    out.entries.extension_end = entries.extension_end - to + shift_to;
  } else {
    bytes.append(written.substr(to, entries.extension_begin - to));
    out.entries.extension_begin = bytes.size();
    bytes.append(*extension);
    out.entries.extension_end = bytes.size();
    bytes.append(written.substr(entries.extension_end));
    out.extension_written = true;
  }
  out.kept_front = head;
  out.kept_back = tail;
  return out;
}

}  // namespace quarn::pml
