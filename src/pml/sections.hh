#pragma once
// Sections of a presentation: the p14:sectionLst inside the presentation's
// extension list. Everything a section holds that the model does not type
// is kept (attribute text, slide-id elements, tokens) and written back next
// to what it stood next to. A written section may take another prefix than
// it was read with, so the kept text records the declarations it relies on
// wherever a candidate prefix is bound to something else ("shadow"
// declarations).

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "pml/xml_support.hh"
#include "xml/opaque.hh"
#include "xml/writer.hh"

namespace quarn::pml {

inline constexpr std::string_view kSectionsExtensionUri = "{521415D9-36F7-43E2-AB2F-B90AF26B5E84}";

struct KeptSlideIdElement {
  std::string attributes;  // kept attribute text, `id` left out
  std::string content;     // between start and end tag; empty for an empty element
  std::uint32_t id = 0;
  bool operator==(const KeptSlideIdElement&) const = default;
};

struct SectionTextRecord;

// What a section's bytes are known to be, so that a write or a read of an
// unchanged section among thousands of slide ids copies it instead of
// writing or reading it again. A cache: entries compare equal whatever they
// hold, and a record stands for an entry only while the entry equals the
// one it records.
struct SectionText {
  std::shared_ptr<const SectionTextRecord> record;
  bool operator==(const SectionText&) const { return true; }
};

struct SectionEntry {
  std::vector<std::uint32_t> slide_ids;         // current membership
  std::vector<std::uint32_t> source_slide_ids;  // as read: anchors of the list tokens
  std::string section_attributes;               // kept attribute text
  std::string slide_list_attributes;
  xml::OpaqueTokens slide_list_tokens;  // position = slide ids read before
  std::vector<KeptSlideIdElement> kept_slide_ids;
  xml::OpaqueTokens section_tokens;  // 0 before the slide list, 1 after
  std::optional<std::string> id;     // braced GUID
  std::optional<std::string> name;
  SectionText text;
  bool operator==(const SectionEntry&) const = default;
};

// The bytes of one p14:section element and the entry reading them under
// `bindings` (the scope at the list) gives. `written`: they are also what
// write_section_entry writes for that entry.
struct SectionTextRecord {
  std::string bytes;
  SectionEntry entry;
  NamespaceBindings bindings;
  bool written = false;
};

// The record of `section` when it still stands for it.
[[nodiscard]] const SectionTextRecord* section_text_of(const SectionEntry& section);

// While one lives on a thread, reads of a section list there take each
// section whose bytes are those the entry at the same place in `sections`
// was read from (or, with `written`, those it was written as) from that
// entry instead of reading them. `written`: the bytes about to be read were
// written from `sections` by the section writer, so a section reading as
// its entry there is known to be written as it.
class UseSectionHints {
 public:
  UseSectionHints(const std::vector<SectionEntry>& sections, bool written);
  ~UseSectionHints();
  UseSectionHints(const UseSectionHints&) = delete;
  UseSectionHints& operator=(const UseSectionHints&) = delete;

  [[nodiscard]] const std::vector<SectionEntry>& sections() const { return *sections_; }
  [[nodiscard]] bool written() const { return written_; }

 private:
  const std::vector<SectionEntry>* sections_;
  bool written_;
  const UseSectionHints* previous_;
};

// Sections read from their bytes or written afresh since the process
// started; tests read it to see that an edit of one section reads and
// writes that section alone.
[[nodiscard]] std::uint64_t section_entry_work();
void count_section_entry_work();

// What the extension-list reader finds.
struct ExtensionListSections {
  std::optional<std::pair<std::uint64_t, std::uint64_t>> span;  // of p14:sectionLst
  std::vector<SectionEntry> sections;
  NamespaceBindings namespaces;  // bindings at the list that its text uses
};

// `element` is the whole p:extLst; `scope` the scope in force at it.
[[nodiscard]] Result<ExtensionListSections> read_presentation_extension_list(
    std::string_view element, const NamespaceScope& scope);
[[nodiscard]] Result<std::vector<SectionEntry>> read_section_list(std::string_view element,
                                                                  const NamespaceScope& scope);
[[nodiscard]] Result<SectionEntry> read_section_entry(std::string_view element,
                                                      const NamespaceScope& scope);
[[nodiscard]] NamespaceBindings used_namespace_bindings(const NamespaceBindings& bindings,
                                                        std::string_view text);

// Braced GUIDs are checked with is_braced_guid (comment_prefixes.hh).
// Whether kept attribute text declares `prefix` ("xmlns:" prefix then white
// space or "=").
[[nodiscard]] bool text_declares_prefix(std::string_view text, std::string_view prefix);

// Writing.
[[nodiscard]] Result<std::string> choose_section_prefix(std::string_view kept_attributes,
                                                        std::string_view preferred);
[[nodiscard]] Result<void> write_section_entry(std::string& out, const SectionEntry& section);
[[nodiscard]] Result<std::string> write_new_section_list(const std::vector<SectionEntry>& sections);

// Anchored tokens: for each source item, its index in the current list
// (first equal item), or none when it is gone.
using AnchorMap = std::vector<std::optional<std::size_t>>;
template <class T>
[[nodiscard]] AnchorMap map_source_positions(const std::vector<T>& source,
                                             const std::vector<T>& current) {
  // Lists run to thousands of slides: one lookup per item, not a scan.
  std::unordered_map<T, std::size_t> first;
  first.reserve(current.size());
  for (std::size_t i = 0; i < current.size(); ++i) first.try_emplace(current[i], i);
  AnchorMap map;
  map.reserve(source.size());
  for (const auto& item : source) {
    auto it = first.find(item);
    map.push_back(it == first.end() ? std::nullopt : std::optional<std::size_t>(it->second));
  }
  return map;
}

// A list's kept tokens grouped by the current index they go before: a
// token anchored at a source position goes before the current place of the
// first source item at or after it that is still there, or at `end` when
// none is. Built in one pass, so writing a long list stays linear.
class RemappedTokens {
 public:
  RemappedTokens(const xml::OpaqueTokens& tokens, const AnchorMap& map, std::size_t end);
  // Appends the tokens that go before current index `current` (0..end), in
  // their stored order.
  void write(std::string& out, std::size_t current) const;

 private:
  std::vector<std::vector<const std::string*>> before_;  // end + 1 groups
};

}  // namespace quarn::pml

namespace quarn::pml {

// Whether a stored p14:sectionLst holds anything besides its sections and
// white space (foreign attributes, children, comments), which clearing the
// sections would discard. `bindings` are those in force at the list.
[[nodiscard]] Result<bool> section_list_has_direct_payload(std::string_view element,
                                                           const NamespaceBindings& bindings);

}  // namespace quarn::pml
