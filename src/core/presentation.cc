/*
 * Finds slide, layout and master entries by index and fills a slide entry from its stored part.
 * Each lookup checks the index before it touches the list, then returns a pointer into the
 * record's own list, so the caller owns nothing. The master lookups also pass through
 * master_model, which turns an entry that failed to read into an error. The writing variants
 * prepare the entry on the way: the slide list is taken for writing as a whole, while layouts and
 * masters are flagged modified.
 */
#include "core/presentation.hh"

#include "core/package_relations.hh"
#include "core/slide_part_index.hh"
#include "pml/slide_reader.hh"

namespace quarn::core {
namespace {

namespace f = error_fields;

PresentationError missing_owner(PartOwnerType type, uint64_t index) {
  return PresentationError::shape_mutation("part owner",
                                           "missing " + part_owner_debug({type, index}));
}

}  // namespace

std::string part_owner_debug(const PartOwnerKind& owner) {
  const char* name = owner.type == PartOwnerType::kSlide    ? "Slide"
                     : owner.type == PartOwnerType::kLayout ? "Layout"
                                                            : "Master";
  return std::string(name) + "(" + std::to_string(owner.index) + ")";
}

// The entry is assigned only after the parse succeeds, so a missing or malformed part leaves its
// old model and source in place.
Result<void> read_slide_from(const opc::OpcPackage& package, SlideEntry& entry) {
  opc::SharedBytes bytes = opc::part_buffer(package, entry.part_name);
  if (!bytes) return std::unexpected(PresentationError::missing_part(entry.part_name));
  auto parsed = pml::parse_slide_part(pml::SharedBytes(bytes, 0, bytes->size()));
  if (!parsed) return std::unexpected(malformed_part_error_from_xml(entry.part_name, parsed.error()));
  // Allocated non-const, because ModelSlot::edit later casts the const away to write.
  entry.slide.model = std::make_shared<pml::SlidePart>(std::move(*parsed));
  // A non-null source marks the model as untouched, so this must be the very buffer that was
  // parsed.
  entry.slide.source = std::move(bytes);
  return {};
}

Result<const pml::MasterPart*> master_model(const MasterEntry& entry) {
  if (const auto* text = std::get_if<std::string>(&entry.master)) {
    return std::unexpected(PresentationError::malformed_part(entry.part_name, *text));
  }
  return &std::get<0>(entry.master).get();
}

// Presence is compared first: a notes or comments part on one side only ends the test before an
// empty optional could be dereferenced.
bool same_part_names(const SlideEntry& a, const SlideEntry& b) {
  return a.part_name == b.part_name && bool(a.notes) == bool(b.notes) &&
         bool(a.comments) == bool(b.comments) &&
         (!a.notes || a.notes->part_name == b.notes->part_name) &&
         (!a.comments || a.comments->part_name == b.comments->part_name);
}

// The result is a position in the committed `slides`, not in the record's current list.
std::optional<size_t> CommitState::slide_of(std::string_view part_name) const {
  if (!slide_parts || !slides) return std::nullopt;
  return slide_parts->find(part_name, *slides);
}

Result<const SlideEntry*> slide_entry(const Presentation& p, uint64_t index) {
  if (index >= p.slides.size()) {
    return std::unexpected(PresentationError(f::UnknownSlideIndex{index, p.slides.size()}));
  }
  return &p.slides[index];
}

Result<const LayoutEntry*> layout_entry(const Presentation& p, uint64_t index) {
  if (index >= p.layouts.size()) return std::unexpected(missing_owner(PartOwnerType::kLayout, index));
  return &p.layouts[index];
}

Result<const MasterEntry*> master_entry(const Presentation& p, uint64_t index) {
  if (index >= p.masters.size()) return std::unexpected(missing_owner(PartOwnerType::kMaster, index));
  const MasterEntry& entry = p.masters[index];
  if (auto model = master_model(entry); !model) return std::unexpected(std::move(model.error()));
  return &entry;
}

Result<SlideEntry*> slide_entry_mut(Presentation& p, uint64_t index) {
  if (index >= p.slides.size()) {
    return std::unexpected(PresentationError(f::UnknownSlideIndex{index, p.slides.size()}));
  }
  // Reached only for a valid index, so a failed lookup does not unshare the list.
  return &p.slides.mut()[index];
}

Result<LayoutEntry*> layout_entry_mut(Presentation& p, uint64_t index) {
  if (index >= p.layouts.size()) return std::unexpected(missing_owner(PartOwnerType::kLayout, index));
  p.layouts[index].modified = true;
  return &p.layouts[index];
}

Result<MasterEntry*> master_entry_mut(Presentation& p, uint64_t index) {
  if (index >= p.masters.size()) return std::unexpected(missing_owner(PartOwnerType::kMaster, index));
  MasterEntry& entry = p.masters[index];
  // Checked before the flag is set, so a master that failed to read is never marked modified here.
  if (auto model = master_model(entry); !model) return std::unexpected(std::move(model.error()));
  entry.modified = true;
  return &entry;
}

}  // namespace quarn::core
