/*
 * Keeps a presentation's section list in step with its slide order after slides are imported,
 * added or moved. Slides are looked up by id in the sections, and for an import neighbouring
 * slides of equal membership are cut into runs, each of which becomes one section entry. The
 * functions read slide positions from the deck, so the slides must already stand at their final
 * places. Each builds a new list aside and hands it to pml::edit_sections. Moving a slide falls
 * back on the function for added slides when the slide no longer borders its own section.
 */
#include "core/import_sections.hh"

#include <cstdio>
#include <algorithm>
#include <map>

#include "opc/ascii_case.hh"
#include "pml/presentation_part.hh"
#include "xml/conformance.hh"
#include "pml/comment_prefixes.hh"

namespace quarn::core {
namespace {

// Both bounds are inclusive: 255 is refused, 256 is accepted.
constexpr uint32_t kSmallestSlideId = 256;
constexpr uint32_t kImportSectionsLargestSlideId = 2147483647u;

PresentationError import_sections_refused(const xml::OxmlError& error) {
  return PresentationError::mutation(PresentationErrorCode::kInvalidPresentationMutation, "import slide",
                                     xml::to_string(error));
}

// The section a slide id belongs to: the first listing it.
std::optional<size_t> membership(const std::vector<pml::SectionEntry>& sections, uint32_t slide_id) {
  for (size_t k = 0; k < sections.size(); ++k) {
    for (uint32_t id : sections[k].slide_ids) {
      if (id == slide_id) return k;
    }
  }
  return std::nullopt;
}

// No section means the slides stand outside every section. The ids are always the destination's,
// even when the section index points into the source's list.
struct Run {
  std::optional<size_t> section;
  std::vector<uint32_t> ids;
};

// Cuts (membership, destination id) pairs into runs of equal membership.
std::vector<Run> cut_runs(const std::vector<std::pair<std::optional<size_t>, uint32_t>>& slides) {
  // Pairs (0, 256), (0, 257), (1, 258), (0, 259) give three runs: 256 and 257, then 258, then 259.
  // Section 0 occurs twice, so callers must give the later run an id of its own. Neighbouring
  // slides without a section compare equal and share one run.
  std::vector<Run> runs;
  for (const auto& [section, id] : slides) {
    if (runs.empty() || runs.back().section != section) runs.push_back({section, {}});
    runs.back().ids.push_back(id);
  }
  return runs;
}

Result<pml::SectionEntry> new_section_entry(const std::string& id, std::string name, std::vector<uint32_t> slides) {
  if (!pml::is_braced_guid(id)) return std::unexpected(import_sections_refused(xml::invalid_value_error("section id is not a braced GUID: " + id)));
  if (auto chars = xml::check_xml_chars("section name", name); !chars) return std::unexpected(import_sections_refused(chars.error()));
  pml::SectionEntry entry;
  entry.id = id;
  entry.name = std::move(name);
  entry.slide_ids = std::move(slides);
  return entry;
}

}  // namespace

// The set holds lower-cased ids, but the id is returned in its own spelling. Without a usable
// preferred id the counter starts at 1, giving a last group of 000000000001, and goes up until an
// insert succeeds.
std::string unique_section_id(SectionIdSet& taken, const std::optional<std::string>& preferred) {
  if (preferred && !taken.contains(opc::ascii_lowercase(*preferred))) {
    taken.insert(opc::ascii_lowercase(*preferred));
    return *preferred;
  }
  for (uint64_t counter = 1;; ++counter) {
    char digits[16];
    std::snprintf(digits, sizeof digits, "%012llX", static_cast<unsigned long long>(counter));
    std::string id = std::string("{00000000-0000-4000-8000-") + digits + "}";
    if (taken.insert(opc::ascii_lowercase(id)).second) return id;
  }
}

Result<void> copy_imported_sections(Presentation& destination, const Presentation& source,
                                    const std::vector<uint64_t>& imported, uint64_t index) {
  const std::vector<pml::SectionEntry>& theirs = source.presentation_part.get().sections;
  const std::vector<pml::SectionEntry>& ours = destination.presentation_part.get().sections;
  // Starts with all the destination's section ids, so neither a carried section nor a split one
  // can take an id in use.
  SectionIdSet taken;
  for (const pml::SectionEntry& s : ours) {
    if (s.id) taken.insert(opc::ascii_lowercase(*s.id));
  }

  std::map<uint32_t, uint32_t> slide_ids;
  std::vector<std::pair<std::optional<size_t>, uint32_t>> imported_slides;
  for (size_t k = 0; k < imported.size(); ++k) {
    const uint32_t from = source.slides[imported[k]].slide_id;
    const uint32_t to = destination.slides[index + k].slide_id;
    slide_ids[from] = to;
    // Membership is looked up with the source id, while the run is to list the destination id.
    imported_slides.emplace_back(membership(theirs, from), to);
  }
  std::vector<pml::SectionEntry> carried;
  for (Run& run : cut_runs(imported_slides)) {
    // Slides outside the source's sections get a section made for them; a source with no sections
    // at all yields a single one.
    if (!run.section) {
      auto made = new_section_entry(unique_section_id(taken, std::nullopt), "Untitled Section", std::move(run.ids));
      if (!made) return std::unexpected(std::move(made.error()));
      carried.push_back(std::move(*made));
      continue;
    }
    const pml::SectionEntry& from = theirs[*run.section];
    pml::SectionEntry copy = from;
    // The first run of a source section keeps its id unless the destination has it. If the
    // imported slides come from sections A, B, A, the second A is a separate entry with a
    // generated id.
    copy.id = unique_section_id(taken, from.id);
    std::set<uint32_t> seen;
    // This loop only checks the mapped ids for range and repeats; the list the copy ends up with
    // is the run's, in deck order.
    for (uint32_t id : from.slide_ids) {
      auto mapped = slide_ids.find(id);
      if (mapped == slide_ids.end()) continue;
      if (mapped->second < kSmallestSlideId || mapped->second > kImportSectionsLargestSlideId) {
        return std::unexpected(import_sections_refused(xml::invalid_value_error(
            "PowerPoint slide id " + std::to_string(mapped->second) + " is outside 256..=2147483647")));
      }
      if (!seen.insert(mapped->second).second) {
        return std::unexpected(import_sections_refused(xml::invalid_value_error("duplicate copied section slide id")));
      }
    }
    // Elements of slides that were not imported are dropped; the others are copied whole and only
    // their id is changed.
    copy.kept_slide_ids.clear();
    for (const pml::KeptSlideIdElement& kept : from.kept_slide_ids) {
      auto mapped = slide_ids.find(kept.id);
      if (mapped == slide_ids.end()) continue;
      copy.kept_slide_ids.push_back(kept);
      copy.kept_slide_ids.back().id = mapped->second;
    }
    copy.source_slide_ids.clear();
    for (uint32_t id : from.source_slide_ids) {
      if (auto mapped = slide_ids.find(id); mapped != slide_ids.end()) copy.source_slide_ids.push_back(mapped->second);
    }
    copy.slide_ids = std::move(run.ids);
    carried.push_back(std::move(copy));
  }

  // The destination's own slides before and after the imported block keep
  // their sections; a section split in two keeps its id in the first part.
  std::set<size_t> yielded;
  std::vector<pml::SectionEntry> rebuilt;
  // Covers the positions from first up to but not including last, so an import at the very start
  // or end makes one of the two calls an empty one.
  auto own_runs = [&](uint64_t first, uint64_t last) -> Result<void> {
    std::vector<std::pair<std::optional<size_t>, uint32_t>> slides;
    for (uint64_t k = first; k < last; ++k) {
      const uint32_t id = destination.slides[k].slide_id;
      slides.emplace_back(membership(ours, id), id);
    }
    for (Run& run : cut_runs(slides)) {
      if (!run.section) {
        auto made = new_section_entry(unique_section_id(taken, std::nullopt), "Default Section", std::move(run.ids));
        if (!made) return std::unexpected(std::move(made.error()));
        rebuilt.push_back(std::move(*made));
        continue;
      }
      pml::SectionEntry copy = ours[*run.section];
      // With 256 to 259 in one section and an import at index 2, the entry for 256 and 257 keeps
      // the id and the one for 258 and 259 gets a new one.
      if (!yielded.insert(*run.section).second) copy.id = unique_section_id(taken, std::nullopt);
      copy.slide_ids = std::move(run.ids);
      rebuilt.push_back(std::move(copy));
    }
    return {};
  };
  if (auto before = own_runs(0, index); !before) return before;
  for (pml::SectionEntry& s : carried) rebuilt.push_back(std::move(s));
  if (auto after = own_runs(index + imported.size(), destination.slides.size()); !after) return after;
  // The destination is first changed here, after all runs have been built; ours refers to its
  // current list and must not be read past this point.
  if (auto edited = pml::edit_sections(destination.presentation_part.edit(), std::move(rebuilt)); !edited) {
    return std::unexpected(import_sections_refused(edited.error()));
  }
  return {};
}

Result<void> join_neighbour_section(Presentation& p, uint64_t first, uint64_t count,
                                    const std::string& operation) {
  const std::vector<pml::SectionEntry>& sections = p.presentation_part.get().sections;
  // A deck without sections stays without them.
  if (sections.empty() || count == 0) return {};
  const bool after = first == 0;
  const uint64_t neighbour = after ? first + count : first - 1;
  // The new slides fill the whole deck, so there is no neighbour to follow.
  if (neighbour >= p.slides.size()) return {};
  const uint32_t anchor = p.slides[neighbour].slide_id;
  auto section = membership(sections, anchor);
  if (!section) return {};
  std::vector<pml::SectionEntry> edited = sections;
  std::vector<uint32_t>& ids = edited[*section].slide_ids;
  auto at = std::find(ids.begin(), ids.end(), anchor);
  // Added slides go behind a preceding anchor but in front of a following one, so the section's
  // list keeps deck order. With anchor 258 before new slides 300 and 301, the list becomes 258,
  // 300, 301.
  if (!after) ++at;
  std::vector<uint32_t> added;
  for (uint64_t k = first; k < first + count; ++k) added.push_back(p.slides[k].slide_id);
  ids.insert(at, added.begin(), added.end());
  if (auto done = pml::edit_sections(p.presentation_part.edit(), std::move(edited)); !done) {
    return std::unexpected(PresentationError::mutation(PresentationErrorCode::kInvalidPresentationMutation,
                                                       operation, xml::to_string(done.error())));
  }
  return {};
}

Result<void> regroup_moved_slide(Presentation& p, uint64_t at, const std::string& operation) {
  const std::vector<pml::SectionEntry>& sections = p.presentation_part.get().sections;
  if (sections.empty() || at >= p.slides.size()) return {};
  const uint32_t moved = p.slides[at].slide_id;
  const std::optional<size_t> own = membership(sections, moved);
  if (!own) return join_neighbour_section(p, at, 1, operation);
  std::vector<pml::SectionEntry> edited = sections;
  std::vector<uint32_t>& ids = edited[*own].slide_ids;
  // Taking the slide out first means the neighbour tests below see only the other slides of its
  // section.
  ids.erase(std::remove(ids.begin(), ids.end(), moved), ids.end());
  // A slide that still borders its own section stays in it; one moved
  // among other sections' slides joins theirs.
  const auto in_own = [&](uint64_t k) {
    return std::find(ids.begin(), ids.end(), p.slides[k].slide_id) != ids.end();
  };
  const bool after_own = at > 0 && in_own(at - 1);
  const bool before_own = at + 1 < p.slides.size() && in_own(at + 1);
  if (after_own || before_own) {
    // The preceding neighbour wins when both are in the section. With 256 and 258 left and 257 now
    // behind 258, the list becomes 256, 258, 257.
    auto place = after_own ? std::find(ids.begin(), ids.end(), p.slides[at - 1].slide_id) + 1
                           : std::find(ids.begin(), ids.end(), p.slides[at + 1].slide_id);
    ids.insert(place, moved);
  }
  // Written before joining a neighbour, because join_neighbour_section reads the list from the
  // part again; with the removal still pending, the slide would end up listed in two sections.
  if (auto done = pml::edit_sections(p.presentation_part.edit(), std::move(edited)); !done) {
    return std::unexpected(PresentationError::mutation(PresentationErrorCode::kInvalidPresentationMutation,
                                                       operation, xml::to_string(done.error())));
  }
  if (after_own || before_own) return {};
  return join_neighbour_section(p, at, 1, operation);
}

}  // namespace quarn::core
