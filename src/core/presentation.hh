// The document record of one open presentation: the package with every
// part's bytes plus the parsed parts the core edits as models.
//
// Copy on write: models are held by shared pointers to const, so cloning a
// record for an edit copies pointers, never models or part bytes. An edit
// takes a model for writing through the entry's `edit_*` call, which copies
// the model only when someone else still shares it and forgets that the
// stored bytes describe it.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "core/app_properties.hh"
#include "core/core_properties.hh"
#include "core/custom_properties.hh"
#include "core/error.hh"
#include "core/media_index.hh"
#include "core/numbered_names.hh"
#include "core/part_index.hh"
#include "core/shared_entries.hh"
#include "dml/theme.hh"
#include "opc/copy_on_write.hh"
#include "opc/package.hh"
#include "pml/comment_authors.hh"
#include "pml/modern_comments.hh"
#include "pml/presentation_part.hh"
#include "pml/slide_part.hh"

namespace quarn::core {

template <class T>
using SharedModel = std::shared_ptr<const T>;

// A model and what it was read from. Models are always allocated as
// non-const objects and only handed out as const, so `edit` may write
// through the pointer once it holds the only reference. `source` is the stored buffer the model
// was parsed from while the model is untouched; an edit clears it, and a
// commit keeps the bytes of every untouched model.
template <class T>
struct ModelSlot {
  SharedModel<T> model;
  opc::SharedBytes source;

  [[nodiscard]] const T& get() const { return *model; }
  // The model for writing: unshared first, and no longer its source's.
  T& edit() {
    if (model.use_count() != 1) model = std::make_shared<T>(*model);
    source.reset();
    return const_cast<T&>(*model);
  }
  [[nodiscard]] bool untouched() const { return source != nullptr; }
};

struct NotesEntry {
  ModelSlot<pml::NotesSlidePart> notes;
  std::string part_name;
};

struct CommentsEntry {
  std::string part_name;
  ModelSlot<pml::ModernCommentList> list;
  bool modified = false;
};

struct SlideEntry {
  ModelSlot<pml::SlidePart> slide;
  std::optional<NotesEntry> notes;
  std::string part_name;
  std::optional<CommentsEntry> comments;
  uint32_t slide_id = 0;
};

struct LayoutEntry {
  ModelSlot<pml::SlidePart> layout;
  std::string part_name;
  bool modified = false;
};

struct MasterEntry {
  // The parsed master, or the reader's error text when it failed to read.
  std::variant<ModelSlot<pml::MasterPart>, std::string> master;
  std::string part_name;
  uint32_t master_id = 0;
  bool modified = false;

  [[nodiscard]] bool failed() const { return master.index() == 1; }
};

struct ThemeEntry {
  std::string part_name;
  SharedModel<dml::ThemeData> theme;
  bool modified = false;
};

// The slide list: clones share the list, and lists share the entries they
// did not change (see SharedEntries).
using SlideEntries = SharedEntries<SlideEntry>;
class SlideList : public opc::CopyOnWrite<SlideEntries> {
 public:
  using CopyOnWrite::CopyOnWrite;
  SlideList(std::vector<SlideEntry> slides)  // NOLINT(google-explicit-constructor)
      : CopyOnWrite(SlideEntries(std::move(slides))) {}
};

// Whether two entries name the same slide, notes and comments parts.
[[nodiscard]] bool same_part_names(const SlideEntry& a, const SlideEntry& b);

class SlidePartIndex;  // slide_part_index.hh

enum class PartOwnerType : uint8_t { kSlide, kLayout, kMaster };
struct PartOwnerKind {
  PartOwnerType type = PartOwnerType::kSlide;
  uint64_t index = 0;
};
// "Slide(2)", "Layout(3)", "Master(0)".
[[nodiscard]] std::string part_owner_debug(const PartOwnerKind& owner);

// What a commit learnt about the package it published, for the next commit
// (an open keeps one for the first). A commit's baseline, our own archive
// read back, reads back as itself, so the next commit may compare against it
// entry by entry; for the package as opened, the open or the first commit
// proves it.
struct CommitState {
  opc::CopyOnWrite<MediaIndex> media;  // as built from the baseline
  std::shared_ptr<const PartNames> names;  // the baseline's folded names
  // The slide list as committed. Held, so an edit taking any slide for
  // writing copies the list: a record whose list still `shares` this one
  // has every slide entry as committed (untouched).
  std::shared_ptr<const SlideEntries> slides;
  // Which entry of `slides` holds each slide, notes and comments part, by
  // folded name; null when two of them fold alike.
  std::shared_ptr<const SlidePartIndex> slide_parts;
  // What `slides` was read from: the main part's model (entry i answers its
  // i-th slide id) and its relationship list, kept only when no two of its
  // entries share an Id. The next reopen carries an entry it still shares
  // with `slides` without resolving it again when its id and relationship
  // Id are as they were and that relationship is still the same entry.
  SharedModel<pml::PresentationPart> slide_ids;
  std::optional<opc::RelationshipList> slide_relationships;
  // The baseline's part relationship sets that hold a signature or origin
  // relationship.
  std::shared_ptr<const std::set<std::string>> signature_sources;
  // Whether the baseline may hold a part in the signature folder: false
  // only when it is known to hold none.
  bool signature_folder_parts = true;
  // The numbers the baseline's part names use, for naming new parts; null
  // until a commit builds it.
  std::shared_ptr<const NumberedNameIndex> numbered;
  // The baseline is known to read back as itself: a commit's, our own
  // archive read back, always; a package as opened once proven.
  bool baseline_reads_back = false;

  // The index in `slides` whose slide, notes or comments part a part name
  // folds to; nothing without an index or a match.
  [[nodiscard]] std::optional<size_t> slide_of(std::string_view part_name) const;
};

// The presentation part's bytes as the writer gave them for a model, with
// where the slide entries lie in them: a commit writes a slide list edit
// into a copy of those bytes, changing only the entries that differ.
// `reads_as_model`: the bytes are also known to read as that very model,
// so the commit's reopen takes the model over instead of reading them.
// Shared, never changed: held by pointer, it stands for the part only while
// the package still holds these very bytes.
struct WrittenPresentationPart {
  SharedModel<pml::PresentationPart> model;
  opc::SharedBytes bytes;
  pml::WrittenSlideEntries entries;
  bool reads_as_model = false;
  // The bytes hold only characters XML carries: the commit's read-back need
  // not scan them. A splice keeps it, since it writes plain entries only.
  bool clean = false;
  // When the bytes were spliced into those of another model: that model,
  // and how many slide entries at the front and at the back of `model`'s
  // list equal its entries there. The reopen carries the slides of those
  // entries without comparing them again.
  SharedModel<pml::PresentationPart> spliced_from;
  std::size_t kept_front = 0;
  std::size_t kept_back = 0;
};

struct Presentation {
  ModelSlot<pml::PresentationPart> presentation_part;
  // Null when the part's bytes are not known to be the writer's.
  std::shared_ptr<const WrittenPresentationPart> presentation_written;
  opc::OpcPackage package;
  opc::CopyOnWrite<MediaIndex> media;
  std::string main_part_name;
  std::string core_properties_part_name = "/docProps/core.xml";
  std::optional<CorePropertiesData> core_properties;
  bool core_properties_modified = false;
  // Shared by clones, and replaced whole by an edit: real decks list every
  // slide's title in their application properties.
  std::shared_ptr<const AppPropertiesData> app_properties;
  std::shared_ptr<const CustomPropertiesData> custom_properties;
  // A property part in an encoding no reader decodes (UTF-16) opens unread
  // and is carried as it is: its values are unknown, not absent, so its
  // members raise this refusal, which names the part, instead of reading
  // them as absent or writing over the part.
  std::optional<PresentationError> core_properties_unread;
  std::optional<PresentationError> app_properties_unread;
  std::optional<PresentationError> custom_properties_unread;
  std::optional<std::string> comment_authors_part_name;
  SharedModel<pml::ModernCommentAuthorList> comment_authors;
  bool comment_authors_modified = false;
  std::optional<std::string> notes_master_part_name;
  std::optional<ModelSlot<pml::NotesMasterPart>> notes_master;
  bool notes_master_modified = false;
  std::optional<std::string> handout_master_part_name;
  std::optional<ModelSlot<pml::HandoutMasterPart>> handout_master;
  bool handout_master_modified = false;
  // Clones share the entries an edit leaves alone (see SharedEntries): a
  // deck merged from many others holds hundreds of layouts.
  SharedEntries<LayoutEntry> layouts;
  SharedEntries<MasterEntry> masters;
  std::vector<ThemeEntry> themes;
  // Shared by clones until an edit takes it with `slides.mut()`.
  SlideList slides;
  std::map<std::string, std::string> text_cache;
  bool signatures_broken = false;
  // The package as last opened or committed. The signature decision of a
  // commit compares against it, so an edit that spliced bytes straight into
  // `package` still counts as a change. Shared, never changed while shared:
  // it is allocated non-const, and a commit that holds the only reference
  // updates it into the next baseline instead of copying the package.
  std::shared_ptr<const opc::OpcPackage> baseline;
  // Set by a commit, for `baseline`; shared, never changed.
  std::shared_ptr<const CommitState> committed;
};

// The slide, layout or master entry an owner names.
[[nodiscard]] Result<const SlideEntry*> slide_entry(const Presentation& p, uint64_t index);
[[nodiscard]] Result<const LayoutEntry*> layout_entry(const Presentation& p, uint64_t index);
[[nodiscard]] Result<const MasterEntry*> master_entry(const Presentation& p, uint64_t index);
// For writing: layouts and masters are marked modified on the way.
[[nodiscard]] Result<SlideEntry*> slide_entry_mut(Presentation& p, uint64_t index);
[[nodiscard]] Result<LayoutEntry*> layout_entry_mut(Presentation& p, uint64_t index);
[[nodiscard]] Result<MasterEntry*> master_entry_mut(Presentation& p, uint64_t index);
// Reads `entry`'s slide again from its part's bytes in `package`, which
// become the model's source.
[[nodiscard]] Result<void> read_slide_from(const opc::OpcPackage& package, SlideEntry& entry);
// The parsed master of an entry; MalformedPart for a failed one.
[[nodiscard]] Result<const pml::MasterPart*> master_model(const MasterEntry& entry);

}  // namespace quarn::core
