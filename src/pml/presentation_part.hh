#pragma once
// The presentation part (p:presentation): the slide-master and slide id
// lists, slide and notes sizes, the embedded-font list, the default text
// style and the extension list with its sections. Every child the model
// does not type is kept verbatim with its schema slot, every attribute it
// does not type as a pair, so the writer puts each back in place.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dml/text_list_style.hh"
#include "pml/embedded_font_list.hh"
#include "pml/sections.hh"
#include "pml/slide_id_list.hh"
#include "pml/xml_support.hh"
#include "xml/opaque.hh"

namespace quarn::xml {
class Writer;
}

namespace quarn::pml {

struct MasterIdEntry {
  std::optional<std::uint32_t> id;
  std::string relationship_id;
  AttributePairs attributes;
  xml::OpaqueTokens tokens;  // child elements, all at position 0
  bool operator==(const MasterIdEntry&) const = default;
};

struct PresentationSize {
  std::int64_t cx = 0;  // EMU, > 0
  std::int64_t cy = 0;
  std::optional<std::string> size_type;
  AttributePairs attributes;
  xml::OpaqueTokens tokens;
  bool operator==(const PresentationSize&) const = default;
};

// Schema slots of the children of p:presentation; 0 is before all of them.
enum PresentationSlot : std::uint64_t {
  kSlotMasterList = 1,
  kSlotNotesMasterList = 2,
  kSlotHandoutMasterList = 3,
  kSlotSlideList = 4,
  kSlotSlideSize = 5,
  kSlotNotesSize = 6,
  kSlotSmartTags = 7,
  kSlotEmbeddedFonts = 8,
  kSlotCustomShows = 9,
  kSlotPhotoAlbum = 10,
  kSlotCustomData = 11,
  kSlotKinsoku = 12,
  kSlotDefaultTextStyle = 13,
  kSlotModifyVerifier = 14,
  kSlotExtensionList = 15,
};

struct PresentationPart {
  AttributePairs root_attributes;
  bool master_list_present = false;
  AttributePairs master_list_attributes;
  std::vector<MasterIdEntry> slide_masters;
  xml::OpaqueTokens master_list_tokens;  // position = entries read before
  bool slide_list_present = false;
  AttributePairs slide_list_attributes;
  SlideIdList slides;
  xml::OpaqueTokens slide_list_tokens;  // position = entries read before
  std::vector<std::string> slide_list_source_rids;  // anchors for the tokens
  std::optional<PresentationSize> slide_size;
  PresentationSize notes_size;
  std::optional<EmbeddedFontList> embedded_fonts;
  bool embedded_font_lists_ambiguous = false;
  std::optional<dml::TextListStyle> default_text_style;
  std::optional<std::string> extension_list_xml;
  std::optional<std::pair<std::uint64_t, std::uint64_t>> section_list_span;
  std::vector<SectionEntry> sections;
  NamespaceBindings extension_list_namespaces;
  bool sections_edited = false;
  xml::OpaqueTokens part_tokens;  // position = schema slot
};

// Field by field; the default text style as list styles compare (part_eq.hh).
bool operator==(const PresentationPart& a, const PresentationPart& b);

[[nodiscard]] Result<PresentationPart> read_presentation(std::string_view xml);
// Id lists read_presentation has read in their plain form from the part's
// bytes, stepping over them, on this thread so far.
[[nodiscard]] std::size_t id_lists_read_ahead_on_thread();
// Id list entries the reader has read and the writer has written, in this
// process so far: what a test compares across deck sizes.
[[nodiscard]] std::uint64_t id_list_entry_work();
// Adds to that count (for the reader and the writer).
void count_id_list_entry_work(std::size_t entries);
[[nodiscard]] Result<std::string> write_presentation(const PresentationPart& part);
// Opens the part's root as write_presentation does: the element, the
// namespaces it always declares and the root's attributes as read.
void start_presentation_root(xml::Writer& out, const PresentationPart& part);

// Where the slide list's entries lie in the writer's bytes of a part that
// has some, all written in their plain form (`<p:sldId id="N" r:id="V"/>`,
// the relationship id of letters and digits, nothing kept in or between
// them): the bytes from `begin` to `end` are those entries, one after the
// other. The bytes from `extension_begin` to `extension_end` are the
// extension list, written last of the modelled children (an empty stretch
// where the part has none).
struct WrittenSlideEntries {
  std::size_t begin = 0;
  std::size_t end = 0;
  std::size_t extension_begin = 0;
  std::size_t extension_end = 0;
  // The extension list's stretch of `bytes`, the bytes written; nothing
  // when it does not lie within them.
  [[nodiscard]] std::optional<std::string_view> extension_list_in(std::string_view bytes) const {
    if (extension_begin > extension_end || extension_end > bytes.size()) return std::nullopt;
    return bytes.substr(extension_begin, extension_end - extension_begin);
  }
  bool operator==(const WrittenSlideEntries&) const = default;
};

// write_presentation, telling where the entries lie when they were written
// plain (nothing otherwise).
[[nodiscard]] Result<std::string> write_presentation_locating(
    const PresentationPart& part, std::optional<WrittenSlideEntries>& entries);

struct SplicedPresentation {
  std::string bytes;
  WrittenSlideEntries entries;
  // How many entries at the front and at the back of the list equal
  // base's there (together no more than either list holds).
  std::size_t kept_front = 0;
  std::size_t kept_back = 0;
  // The extension list was written anew: the bytes read as part there only
  // as far as reread_extension_list tells.
  bool extension_written = false;
};
// write_presentation(part), made from `written`, the writer's bytes of
// `base` with its plain entries at `entries`: only the entries that differ
// are written, the other bytes are copied. Taken when the two parts are
// equal but for their slide entries and their extension lists (sections
// included), and part's entries are plain too; a differing extension list
// is written in place of base's. Nothing otherwise, and the caller writes
// the whole part.
[[nodiscard]] std::optional<SplicedPresentation> write_presentation_over(
    const PresentationPart& base, std::string_view written, WrittenSlideEntries entries,
    const PresentationPart& part);

// Whether two parts are equal (as operator== tells) but for their slide
// entries.
[[nodiscard]] bool same_but_slide_entries(const PresentationPart& a, const PresentationPart& b);
// Whether they are equal but for their slide entries and their extension
// lists.
[[nodiscard]] bool same_but_slide_entries_and_extension_list(const PresentationPart& a,
                                                              const PresentationPart& b);
// Whether their extension lists are the same: the list's bytes, its
// sections and what tells how to write them.
[[nodiscard]] bool same_extension_list(const PresentationPart& a, const PresentationPart& b);

// What `bytes` read as, when they are the writer's bytes of `part` with its
// extension list at `entries` and read as part but for that list: part
// with the list's fields as the reader finds them there (its sections read
// under part's as hints). Reads the extension list alone.
[[nodiscard]] Result<PresentationPart> reread_extension_list(const PresentationPart& part,
                                                             std::string_view bytes,
                                                             const WrittenSlideEntries& entries);

// Whether `read`, what `bytes` read as, writes as them again, when they are
// the writer's bytes of `written` with its entries at `entries`: the two
// parts are equal but for their extension lists, and read's is the stored
// list at its place in the bytes, which the writer copies.
[[nodiscard]] bool writes_as_read(const PresentationPart& read, const PresentationPart& written,
                                  std::string_view bytes, const WrittenSlideEntries& entries);

// Whether writing the part writes its section list with the section writer
// (a list that was edited or is new), rather than copying the stored one.
// Reading such bytes back under UseSectionHints(part.sections, true) finds
// the sections that read as they were written.
[[nodiscard]] bool writes_section_list(const PresentationPart& part);

// Slide and notes sizes must be positive: "{} @{} must be a positive EMU value".
[[nodiscard]] Result<void> check_presentation_sizes(const PresentationPart& part);

// Replaces the sections after checking the whole list (ids present, braced
// GUIDs, unique; slide ids known and in one section at most); on failure
// the part is unchanged.
[[nodiscard]] Result<void> edit_sections(PresentationPart& part,
                                         std::vector<SectionEntry> sections);

// Removes every showSpecialPlsOnTitleSld; with a value appends it ("1"/"0").
void set_show_special_pls_on_title_slide(PresentationPart& part, std::optional<bool> value);

}  // namespace quarn::pml
