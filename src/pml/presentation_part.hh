#pragma once
// The presentation part (p:presentation): the slide-master and slide id
// lists, slide and notes sizes, the embedded-font list, the default text
// style and the extension list with its sections. Every child the model
// does not type is kept verbatim with its schema slot, every attribute it
// does not type as a pair, so the writer puts each back in place.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "dml/text_list_style.hh"
#include "pml/embedded_font_list.hh"
#include "pml/sections.hh"
#include "pml/xml_support.hh"
#include "xml/opaque.hh"

namespace quarn::pml {

struct MasterIdEntry {
  std::optional<std::uint32_t> id;
  std::string relationship_id;
  AttributePairs attributes;
  xml::OpaqueTokens tokens;  // child elements, all at position 0
  bool operator==(const MasterIdEntry&) const = default;
};

struct SlideIdEntry {
  std::uint32_t id = 0;
  std::string relationship_id;
  AttributePairs attributes;
  xml::OpaqueTokens tokens;
  bool operator==(const SlideIdEntry&) const = default;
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
  std::vector<SlideIdEntry> slides;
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
[[nodiscard]] Result<std::string> write_presentation(const PresentationPart& part);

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
