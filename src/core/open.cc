#include "core/open.hh"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <type_traits>
#include <typeinfo>
#include <unordered_map>
#include <unordered_set>
#include <variant>

#include "core/first_positions.hh"
#include "core/media_index_update.hh"
#include "core/package_class.hh"
#include "core/package_relations.hh"
#include "core/part_index.hh"
#include "core/read_back.hh"
#include "core/signature_inventory.hh"
#include "core/slide_part_index.hh"
#include "core/template.hh"
#include "dml/shape_record_memo.hh"
#include "dml/text_record_memo.hh"
#include "opc/ascii_case.hh"
#include "opc/content_types.hh"
#include "opc/package_reader.hh"
#include "opc/parallel.hh"
#include "opc/part_name.hh"
#include "pml/slide_part_comment_relationship.hh"
#include "pml/slide_reader.hh"
#include "xml/encoding.hh"

namespace quarn::core {
namespace {

namespace f = error_fields;

std::atomic<std::uint64_t> slide_entries_resolved{0};
std::atomic<std::uint64_t> slide_entries_compared{0};

// Untouched models of the previous record by folded part name, with the
// bytes each was read from. The slide-level parts are indexed only when a
// lookup misses the others: a commit's reopen takes unchanged slide entries
// over whole and would index hundreds of slides for nothing.
class ModelReuse {
 public:
  // Deck-level names are all recorded, an edited model's with no model, so
  // that a lookup of one never goes on to index the slides.
  explicit ModelReuse(const Presentation* previous) : previous_(previous) {
    if (previous == nullptr) return;
    record(previous->main_part_name, previous->presentation_part);
    for (const auto& l : previous->layouts) record(l.part_name, l.layout);
    for (const auto& m : previous->masters) {
      if (m.failed()) {
        deck_.try_emplace(opc::ascii_lowercase(m.part_name));
      } else {
        record(m.part_name, std::get<0>(m.master));
      }
    }
    if (previous->notes_master_part_name && previous->notes_master) {
      record(*previous->notes_master_part_name, *previous->notes_master);
    }
    if (previous->handout_master_part_name && previous->handout_master) {
      record(*previous->handout_master_part_name, *previous->handout_master);
    }
  }

  template <class T>
  SharedModel<T> find(std::string_view name, const opc::SharedBytes& bytes) const {
    if (previous_ == nullptr || !bytes) return nullptr;
    std::string key = opc::ascii_lowercase(name);
    auto it = deck_.find(key);
    if (it != deck_.end()) return reused<T>(it->second, bytes);
    // The last commit's name index leads straight to the entry; any
    // untouched model read from equal bytes serves, so an entry found
    // touched just means parsing again.
    if (auto slot = indexed_slide_slot(key)) return reused<T>(*slot, bytes);
    index_slides();
    it = slides_.find(key);
    if (it == slides_.end()) return nullptr;
    return reused<T>(it->second, bytes);
  }

 private:
  struct Slot {
    std::shared_ptr<const void> model;
    opc::SharedBytes source;
    const std::type_info* type = nullptr;
  };
  using Slots = std::unordered_map<std::string, Slot>;

  template <class T>
  static SharedModel<T> reused(const Slot& slot, const opc::SharedBytes& bytes) {
    // One part read as two kinds (a slide's notes relationship aimed at the
    // notes master) must not hand one kind's model out as the other's.
    if (!slot.model || slot.type != &typeid(T)) return nullptr;
    if (slot.source != bytes && *slot.source != *bytes) return nullptr;
    return std::static_pointer_cast<const T>(slot.model);
  }
  // No model when the slot is not untouched.
  template <class T>
  static Slot slot_of(const ModelSlot<T>& slot) {
    if (!slot.untouched() || !slot.model) return Slot{};
    return Slot{slot.model, slot.source, &typeid(T)};
  }
  // Keeps a model already recorded under the name.
  template <class T>
  void record(std::string_view name, const ModelSlot<T>& slot) {
    Slot& recorded = deck_[opc::ascii_lowercase(name)];
    if (!recorded.model) recorded = slot_of(slot);
  }
  template <class T>
  static void add(Slots& slots, std::string_view name, const ModelSlot<T>& slot) {
    if (!slot.untouched() || !slot.model) return;
    slots[opc::ascii_lowercase(name)] = slot_of(slot);
  }
  // The slot of the committed slide entry the last commit's index names
  // for a folded name. A committed entry is untouched and holds the bytes
  // it was read from, so it serves wherever the list has since moved it.
  std::optional<Slot> indexed_slide_slot(const std::string& key) const {
    const CommitState* state = previous_->committed.get();
    auto index = state && state->slides ? state->slide_of(key) : std::nullopt;
    if (!index || *index >= state->slides->size()) return std::nullopt;
    const SlideEntry& s = (*state->slides)[*index];
    if (opc::ascii_iequal(s.part_name, key)) return slot_of(s.slide);
    if (s.notes && opc::ascii_iequal(s.notes->part_name, key)) return slot_of(s.notes->notes);
    if (s.comments && opc::ascii_iequal(s.comments->part_name, key)) {
      return slot_of(s.comments->list);
    }
    return std::nullopt;
  }
  // Entries of the list that are not committed ones: the committed ones
  // are all found through the last commit's index already. An edit
  // inserts, removes or moves a few entries, so the committed ones are met
  // in their committed order: each entry is sought among the next few
  // committed ones. One not found there is indexed, which at worst
  // indexes a committed entry twice over.
  void index_slides() const {
    if (slides_indexed_) return;
    slides_indexed_ = true;
    const CommitState* state = previous_->committed.get();
    const SlideEntries* committed =
        state != nullptr && state->slides && state->slide_parts ? &*state->slides : nullptr;
    size_t next = 0;
    auto is_committed = [&](const SlideEntry& s) {
      if (committed == nullptr) return false;
      for (size_t k = next; k < committed->size() && k < next + 3; ++k) {
        if (&(*committed)[k] == &s) {
          next = k + 1;
          return true;
        }
      }
      return false;
    };
    for (const auto& s : previous_->slides) {
      if (is_committed(s)) continue;
      add(slides_, s.part_name, s.slide);
      if (s.notes) add(slides_, s.notes->part_name, s.notes->notes);
      if (s.comments) add(slides_, s.comments->part_name, s.comments->list);
    }
  }

  const Presentation* previous_;
  Slots deck_;
  mutable Slots slides_;
  mutable bool slides_indexed_ = false;
};

pml::SharedBytes open_view(const opc::SharedBytes& bytes) {
  return pml::SharedBytes(bytes, 0, bytes ? bytes->size() : 0);
}

// The untouched model of `hint` when it was read from (or made with) these
// bytes.
template <class T>
SharedModel<T> hinted_model(const ModelSlot<T>* hint, const opc::SharedBytes& bytes) {
  if (hint == nullptr || !hint->untouched() || !hint->model || !hint->source) return nullptr;
  if (hint->source != bytes && *hint->source != *bytes) return nullptr;
  return hint->model;
}

// A part's model as a parse makes it: shared from the start, so a model made
// on a worker thread is allocated once, there, at its own size.
template <class T>
using MadeModel = pml::Result<std::shared_ptr<T>>;

template <class T>
MadeModel<T> made_model(pml::Result<T> parsed) {
  if (!parsed) return std::unexpected(std::move(parsed.error()));
  return std::make_shared<T>(std::move(*parsed));
}

template <class T, class Parse>
Result<ModelSlot<T>> read_model(const PartIndex& package, std::string_view name,
                                const ModelReuse& reuse, Parse parse,
                                const ModelSlot<T>* hint = nullptr) {
  opc::SharedBytes bytes = package.bytes(name);
  if (!bytes) return std::unexpected(PresentationError::missing_part(std::string(name)));
  ModelSlot<T> slot;
  slot.source = bytes;
  if (auto kept = hinted_model(hint, bytes)) {
    slot.model = std::move(kept);
    return slot;
  }
  if (auto kept = reuse.find<T>(name, bytes)) {
    slot.model = std::move(kept);
    return slot;
  }
  auto parsed = parse(open_view(bytes));
  if (!parsed) return std::unexpected(malformed_part_error_from_xml(name, parsed.error()));
  if constexpr (std::is_same_v<std::remove_cvref_t<decltype(*parsed)>, std::shared_ptr<T>>) {
    slot.model = std::move(*parsed);
  } else {
    slot.model = std::make_shared<T>(std::move(*parsed));
  }
  return slot;
}

// Slides, notes slides, layouts and masters parsed ahead of the ordered
// walk, on several threads. A parser reads nothing but its part's bytes, so
// the walk takes a result made ahead as it would have made it, errors
// included, and still meets the first failure in document order. A part the
// walk reaches that was not planned is parsed there, in the walk.
class PartsReadAhead {
 public:
  enum class Kind { kSlide, kLayout, kMaster, kNotesSlide };

  // Plans only parts among `keys` from now on (a reopen's changed parts).
  void only(const std::vector<std::string>& keys) {
    only_.emplace();
    only_->reserve(keys.size());
    for (const std::string& key : keys) only_->insert(opc::ascii_lowercase(key));
  }

  void plan(Kind kind, std::string name, const PartIndex& parts) {
    if (only_ && !only_->contains(opc::ascii_lowercase(name))) return;
    opc::SharedBytes bytes = parts.bytes(name);
    if (!bytes) return;  // the walk reports the missing part
    std::string key = key_of(kind, name);
    if (index_.contains(key)) return;
    index_.emplace(std::move(key), jobs_.size());
    jobs_.push_back(Job{kind, std::move(bytes), {}});
  }

  void run() {
    std::uint64_t total = 0;
    for (const Job& job : jobs_) total += job.bytes->size();
    // Largest parts first: threads take the next job as they free up, so a
    // big slide met last would otherwise leave one thread working alone.
    const std::vector<size_t> order =
        opc::largest_first(jobs_.size(), [&](size_t i) { return jobs_[i].bytes->size(); });
    // The threads share the caller's memos of text and shape records: a
    // record one of them read is held once, not once a thread.
    const unsigned workers = opc::workers_for(total);
    dml::TextRecordMemo* const texts = dml::text_record_memo_in_use();
    dml::ShapeRecordMemo* const shapes = dml::shape_record_memo_in_use();
    opc::run_indexed(order.size(), workers, [&](size_t k) {
      const dml::UseTextRecordMemo use(texts);
      const dml::UseShapeRecordMemo use_shapes(shapes);
      Job& job = jobs_[order[k]];
      const pml::SharedBytes bytes = open_view(job.bytes);
      switch (job.kind) {
        case Kind::kSlide: job.result = made_model(pml::parse_slide_part(bytes)); break;
        case Kind::kLayout: job.result = made_model(pml::parse_layout_part(bytes)); break;
        case Kind::kMaster: job.result = made_model(pml::parse_master_part(bytes)); break;
        case Kind::kNotesSlide: job.result = made_model(pml::parse_notes_slide(bytes)); break;
      }
    });
  }

  // The result made ahead for the part, handed out once, or a parse now.
  template <class T, class Parse>
  MadeModel<T> take(Kind kind, std::string_view name, const pml::SharedBytes& bytes,
                    Parse parse) {
    auto it = index_.find(key_of(kind, name));
    if (it != index_.end()) {
      Job& job = jobs_[it->second];
      auto* made = std::get_if<MadeModel<T>>(&job.result);
      if (made != nullptr && opc::view_of(job.bytes).data() == bytes.view().data()) {
        MadeModel<T> out = std::move(*made);
        job.result = std::monostate();
        return out;
      }
    }
    return made_model(parse(bytes));
  }

 private:
  using Parsed = std::variant<std::monostate, MadeModel<pml::SlidePart>,
                              MadeModel<pml::MasterPart>, MadeModel<pml::NotesSlidePart>>;
  struct Job {
    Kind kind;
    opc::SharedBytes bytes;
    // The model made on the worker is the one the walk keeps: a copy made
    // on the walk's thread would leave the worker's block, sized for the
    // largest kind, free where only that worker could reuse it.
    Parsed result;
  };
  static std::string key_of(Kind kind, std::string_view name) {
    std::string key(1, static_cast<char>('0' + static_cast<int>(kind)));
    key.append(name);
    return key;
  }

  std::vector<Job> jobs_;
  std::unordered_map<std::string, size_t> index_;
  std::optional<std::unordered_set<std::string>> only_;
};

// Changed parts from which a reopen parses ahead what it reads again.
constexpr size_t kManyChangedParts = 16;

// The parser a walk hands to read_model: through the parts read ahead when
// there are any.
template <class T, class Parse>
auto parse_through(PartsReadAhead* ahead, PartsReadAhead::Kind kind, std::string_view name,
                   Parse parse) {
  return [=](const pml::SharedBytes& bytes) -> MadeModel<T> {
    if (ahead == nullptr) return made_model(parse(bytes));
    return ahead->take<T>(kind, name, bytes, parse);
  };
}

const opc::RelationshipList* open_relationships_of(const PartIndex& package,
                                                   std::string_view source) {
  const opc::RelationshipSet* set = package.relationships(source);
  return set ? &set->relationships : nullptr;
}

// Whether no two entries of the set share an Id: the reader and the writer
// refuse a repeated one, so a list still its source's, as read or as
// written, holds none.
bool ids_known_unique(const opc::RelationshipSet* set) {
  return set != nullptr && set->source && set->relationships.shares(set->source->relationships_as_read);
}

// The relationships of one source by Id, the first of each Id as a scan
// finds it. A deck's main part relates every slide: looking each up by a
// scan would make opening quadratic in the slides, while a commit that
// re-reads one slide needs a single scan. So the first few lookups scan and
// later ones go through an index built on demand.
//
// A list that is still the one its part was read from, or written as, has
// no Id twice (the reader and the writer refuse one). Its entries are
// mostly looked up in their own order, the slide list's: the entry after
// the last one found is tried first, and only a miss goes to the index.
class RelationshipsById {
 public:
  explicit RelationshipsById(const opc::RelationshipSet* set)
      : list_(set ? &set->relationships : nullptr), unique_(ids_known_unique(set)) {}
  [[nodiscard]] const opc::Relationship* find(std::string_view id) const {
    if (list_ == nullptr) return nullptr;
    const opc::RelationshipList& list = *list_;
    if (unique_ && next_ < list.size() && list[next_].id == id) return &list[next_++];
    std::optional<std::size_t> at;
    if (scans_left_ > 0) {
      --scans_left_;
      for (std::size_t i = 0; i < list.size() && !at; ++i) {
        if (list[i].id == id) at = i;
      }
    } else {
      if (!index_) index_.emplace(list.size(), IdAt{list_});
      at = index_->find(id);
    }
    if (!at) return nullptr;
    next_ = *at + 1;
    return &list[*at];
  }

 private:
  struct IdAt {
    const opc::RelationshipList* list;
    std::string_view operator()(std::size_t i) const { return (*list)[i].id; }
  };
  const opc::RelationshipList* list_;
  bool unique_;
  mutable std::size_t next_ = 0;
  mutable int scans_left_ = 8;
  mutable std::optional<FirstPositions<IdAt>> index_;
};

// The relationship found for an Id, checked to be of this type and
// internal, resolved.
Result<std::string> follow_found(std::string_view source, const opc::Relationship* r,
                                 std::string_view id, std::string_view type) {
  if (r == nullptr) {
    return std::unexpected(
        PresentationError(f::MissingRelationship{std::string(source), std::string(id)}));
  }
  if (auto typed = require_relationship_type(source, *r, type); !typed) {
    return std::unexpected(std::move(typed.error()));
  }
  if (auto internal = require_internal_relationship(source, *r); !internal) {
    return std::unexpected(std::move(internal.error()));
  }
  return opc::resolve_relationship_target(source, r->target);
}

// Whether follow_found would give `expected`, a name in normal form, for
// the relationship: the usual case of a relative target that names a part
// in the source's own folder or below is answered by comparing the pieces,
// anything else by resolving.
bool follows_to(std::string_view source, const opc::Relationship* r, std::string_view type,
                std::string_view expected) {
  if (r == nullptr || r->rel_type != type || opc::relationship_is_external(*r)) return false;
  const std::string_view target = r->target;
  const size_t slash = source.rfind('/');
  if (!target.empty() && target.front() != '/' && slash != std::string_view::npos &&
      expected.size() == slash + 1 + target.size() && expected.starts_with(source.substr(0, slash + 1)) &&
      expected.ends_with(target) && opc::is_normal_form(expected)) {
    // The joined name is `expected` itself, already in normal form, which
    // resolving leaves as it is.
    return true;
  }
  return opc::resolve_relationship_target(source, target) == expected;
}

// The relationship with this Id, of this type and internal, resolved.
Result<std::string> follow_id(const PartIndex& package, std::string_view source,
                              std::string_view id, std::string_view type) {
  const auto* list = open_relationships_of(package, source);
  return follow_found(source, list ? opc::find_relationship_by_id(*list, id) : nullptr, id, type);
}

// The source's relationships of each of the types, found in one pass over
// its list.
template <size_t N>
std::array<std::vector<const opc::Relationship*>, N> relationships_of_types(
    const PartIndex& package, std::string_view source, const std::array<std::string_view, N>& types) {
  std::array<std::vector<const opc::Relationship*>, N> found;
  const auto* list = open_relationships_of(package, source);
  if (list == nullptr) return found;
  // The types' lengths, as bits of a word: most relationships (a deck's
  // slides) have a type of another length and are passed on one test.
  uint64_t lengths = 0;
  for (std::string_view type : types) lengths |= uint64_t(1) << (type.size() % 64);
  for (const opc::Relationship& r : *list) {
    if ((lengths >> (r.rel_type.size() % 64) & 1) == 0) continue;
    for (size_t t = 0; t < N; ++t) {
      if (r.rel_type == types[t]) found[t].push_back(&r);
    }
  }
  return found;
}

// At most one relationship of the type from the source, of those `found`
// with it: its resolved target.
Result<std::optional<std::string>> single_related(std::string_view source, std::string_view type,
                                                  const std::vector<const opc::Relationship*>& found) {
  if (found.size() >= 2) {
    return std::unexpected(PresentationError(
        f::DuplicateRelationships{std::string(source), std::string(type), found.size()}));
  }
  if (found.empty()) return std::optional<std::string>();
  if (auto internal = require_internal_relationship(source, *found[0]); !internal) {
    return std::unexpected(std::move(internal.error()));
  }
  return std::optional<std::string>(opc::resolve_relationship_target(source, found[0]->target));
}

// A part's bytes through the index, or MissingPart.
Result<std::string_view> indexed_bytes_or_missing(const PartIndex& parts, std::string_view name) {
  opc::SharedBytes bytes = parts.bytes(name);
  if (!bytes) return std::unexpected(PresentationError::missing_part(std::string(name)));
  return opc::view_of(bytes);
}

// Whether `name` holds in `p` the very buffer it held in the package the
// last commit published: then `last`'s model of it serves, unread.
bool unchanged_since(const PartIndex& parts, const Presentation* last, std::string_view name) {
  if (last == nullptr || !last->baseline) return false;
  const opc::SharedBytes now = parts.bytes(name);
  return now && now == opc::part_buffer(*last->baseline, name);
}

// A property part in UTF-16, which no reader decodes: the refusal its
// members raise, named like any other part that cannot be read. Nothing
// else reads the part, so the deck opens and carries it as it is.
std::optional<PresentationError> unread_property_part(std::string_view name, std::string_view bytes) {
  auto refusal = xml::utf16_refusal(bytes);
  if (!refusal) return std::nullopt;
  return malformed_part_error_from_xml(name, xml::OxmlError(std::move(*refusal)));
}

// The single property part of `type` into `field`: the last record's model
// when the part still holds the buffer that model was read from, else the
// model `read` gives; a part that does not read fails as `what`, one in
// UTF-16 is left unread with its refusal in `unread`.
template <class Model, class Read>
Result<void> open_property_part(Presentation& p, const PartIndex& parts, const Presentation* last,
                                std::string_view type, std::string_view content_type,
                                std::shared_ptr<const Model> Presentation::*field,
                                std::optional<PresentationError> Presentation::*unread, Read read,
                                const char* what) {
  auto name = property_part_of_type(parts, type, content_type);
  if (!name) return std::unexpected(std::move(name.error()));
  if (!*name) return {};
  if (last != nullptr && last->*field && unchanged_since(parts, last, **name)) {
    p.*field = last->*field;
    return {};
  }
  auto bytes = indexed_bytes_or_missing(parts, **name);
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  if ((p.*unread = unread_property_part(**name, *bytes))) return {};
  auto data = read(*bytes);
  if (!data) return std::unexpected(PresentationError::shape_mutation(what, xml::to_string(data.error())));
  p.*field = std::make_shared<const Model>(std::move(*data));
  return {};
}

// The three property parts. A commit's reopen takes over the last record's
// models of those it left alone: real decks list every slide's title in
// their application properties, so reading them again would cost each edit
// what the deck holds.
Result<void> open_properties(Presentation& p, const PartIndex& parts, const Presentation* last) {
  if (const opc::Relationship* core = find_core_properties_relationship(p.package)) {
    if (auto internal = require_internal_relationship(kPackageSource, *core); !internal) {
      return std::unexpected(std::move(internal.error()));
    }
    std::string name = opc::resolve_relationship_target(kPackageSource, core->target);
    if (last != nullptr && last->core_properties && last->core_properties_part_name == name &&
        unchanged_since(parts, last, name)) {
      p.core_properties = last->core_properties;
    } else {
      auto bytes = indexed_bytes_or_missing(parts, name);
      if (!bytes) return std::unexpected(std::move(bytes.error()));
      p.core_properties_unread = unread_property_part(name, *bytes);
      if (!p.core_properties_unread) {
        auto data = read_core_properties(*bytes);
        if (!data) return std::unexpected(malformed_part_error_from_xml(name, data.error()));
        p.core_properties = std::move(*data);
      }
    }
    p.core_properties_part_name = std::move(name);
  }
  if (auto done = open_property_part(p, parts, last, rel_type::kExtendedProperties,
                                     kExtendedPropertiesContentType, &Presentation::app_properties,
                                     &Presentation::app_properties_unread, read_app_properties,
                                     "application properties");
      !done) {
    return done;
  }
  return open_property_part(p, parts, last, rel_type::kCustomProperties, kCustomPropertiesContentType,
                            &Presentation::custom_properties, &Presentation::custom_properties_unread,
                            read_custom_properties, "custom properties");
}

// The parts the walks below will read, found as they find them; a step
// that would fail there is left for them to report.
void plan_read_ahead(const Presentation& p, const PartIndex& parts, PartsReadAhead& ahead) {
  using Kind = PartsReadAhead::Kind;
  std::unordered_set<std::string> layouts;
  for (const pml::MasterIdEntry& id : p.presentation_part.get().slide_masters) {
    auto master = follow_id(parts, p.main_part_name, id.relationship_id, rel_type::kSlideMaster);
    if (!master) continue;
    ahead.plan(Kind::kMaster, *master, parts);
    const auto* list = open_relationships_of(parts, *master);
    if (list == nullptr) continue;
    for (const opc::Relationship& r : *list) {
      if (r.rel_type != rel_type::kSlideLayout || !require_internal_relationship(*master, r)) continue;
      std::string name = opc::resolve_relationship_target(*master, r.target);
      if (!layouts.insert(opc::ascii_lowercase(name)).second) continue;
      ahead.plan(Kind::kLayout, std::move(name), parts);
    }
  }
  const RelationshipsById main(parts.relationships(p.main_part_name));
  for (const pml::SlideIdEntry& id : p.presentation_part.get().slides) {
    auto name = follow_found(p.main_part_name, main.find(id.relationship_id), id.relationship_id,
                             rel_type::kSlide);
    if (!name) continue;
    ahead.plan(Kind::kSlide, *name, parts);
    const auto* list = open_relationships_of(parts, *name);
    if (list == nullptr) continue;
    auto notes = opc::relationships_of_type(*list, rel_type::kNotesSlide);
    if (notes.size() != 1 || !require_internal_relationship(*name, *notes[0])) continue;
    ahead.plan(Kind::kNotesSlide, opc::resolve_relationship_target(*name, notes[0]->target), parts);
  }
  ahead.run();
}

Result<void> open_layouts_and_masters(Presentation& p, const PartIndex& parts,
                                      const ModelReuse& reuse, PartsReadAhead* ahead) {
  using Kind = PartsReadAhead::Kind;
  std::unordered_set<std::string> seen;
  for (const pml::MasterIdEntry& id : p.presentation_part.get().slide_masters) {
    auto master = follow_id(parts, p.main_part_name, id.relationship_id, rel_type::kSlideMaster);
    if (!master) return std::unexpected(std::move(master.error()));
    if (!parts.bytes(*master)) {
      return std::unexpected(PresentationError::missing_part(*master));
    }
    const auto* list = open_relationships_of(parts, *master);
    if (list == nullptr) continue;
    for (const opc::Relationship& r : *list) {
      if (r.rel_type != rel_type::kSlideLayout) continue;
      if (auto internal = require_internal_relationship(*master, r); !internal) {
        return std::unexpected(std::move(internal.error()));
      }
      std::string name = opc::resolve_relationship_target(*master, r.target);
      if (!seen.insert(opc::ascii_lowercase(name)).second) continue;
      auto layout = read_model<pml::SlidePart>(
          parts, name, reuse,
          parse_through<pml::SlidePart>(ahead, Kind::kLayout, name, pml::parse_layout_part));
      if (!layout) return std::unexpected(std::move(layout.error()));
      p.layouts.push_back(LayoutEntry{std::move(*layout), std::move(name), false});
    }
  }
  for (const pml::MasterIdEntry& id : p.presentation_part.get().slide_masters) {
    auto name = follow_id(parts, p.main_part_name, id.relationship_id, rel_type::kSlideMaster);
    if (!name) return std::unexpected(std::move(name.error()));
    MasterEntry entry;
    entry.part_name = *name;
    entry.master_id = id.id.value_or(0);
    auto master = read_model<pml::MasterPart>(
        parts, *name, reuse,
        parse_through<pml::MasterPart>(ahead, Kind::kMaster, *name, pml::parse_master_part));
    if (master) {
      entry.master = std::move(*master);
    } else if (master.error().code() == PresentationErrorCode::kMissingPart) {
      return std::unexpected(std::move(master.error()));
    } else {
      // A master that does not read keeps its reader's text; using it fails later.
      entry.master = master.error().get<f::MalformedPart>()->message;
    }
    p.masters.push_back(std::move(entry));
  }
  return {};
}

Result<void> open_side_parts(Presentation& p, const PartIndex& parts, const ModelReuse& reuse) {
  const auto related = relationships_of_types<3>(
      parts, p.main_part_name, {rel_type::kCommentAuthors, rel_type::kNotesMaster, rel_type::kHandoutMaster});
  auto authors = single_related(p.main_part_name, rel_type::kCommentAuthors, related[0]);
  if (!authors) return std::unexpected(std::move(authors.error()));
  if (*authors) {
    opc::SharedBytes bytes = parts.bytes(**authors);
    if (!bytes) return std::unexpected(PresentationError::missing_part(**authors));
    auto list = pml::read_authors_part(*bytes);
    if (!list) return std::unexpected(malformed_part_error_from_xml(**authors, list.error()));
    p.comment_authors = std::make_shared<const pml::ModernCommentAuthorList>(std::move(*list));
    p.comment_authors_part_name = std::move(**authors);
  } else {
    p.comment_authors = std::make_shared<const pml::ModernCommentAuthorList>();
  }
  auto notes_master = single_related(p.main_part_name, rel_type::kNotesMaster, related[1]);
  if (!notes_master) return std::unexpected(std::move(notes_master.error()));
  if (*notes_master) {
    auto model = read_model<pml::NotesMasterPart>(parts, **notes_master, reuse,
                                                  pml::parse_notes_master);
    if (!model) return std::unexpected(std::move(model.error()));
    p.notes_master = std::move(*model);
    p.notes_master_part_name = std::move(**notes_master);
  }
  auto handout = single_related(p.main_part_name, rel_type::kHandoutMaster, related[2]);
  if (!handout) return std::unexpected(std::move(handout.error()));
  if (*handout) {
    auto model = read_model<pml::HandoutMasterPart>(parts, **handout, reuse,
                                                    pml::parse_handout_master);
    if (!model) return std::unexpected(std::move(model.error()));
    p.handout_master = std::move(*model);
    p.handout_master_part_name = std::move(**handout);
  }
  return {};
}

// Whether two names are equal ignoring ASCII case, compared from the end:
// names of numbered parts differ there first.
bool iequal_from_end(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = a.size(); i-- > 0;) {
    if (opc::ascii_lower(a[i]) != opc::ascii_lower(b[i])) return false;
  }
  return true;
}

// Whether a name is among the changed keys. Changes are few: a scan beats
// indexing every name.
bool touched(const std::vector<std::string>& changed, std::string_view name) {
  return std::ranges::any_of(changed,
                             [&](const std::string& key) { return iequal_from_end(key, name); });
}

// The slide entries of the record a commit replaces, for a reopen that
// knows which entries of the package changed: an entry whose slide id,
// parts and relationship set are all as they were is what reading it again
// would give, so it is taken over whole.
class SlideCarry {
 public:
  // Carried entries are shared with the previous list, not copied.
  SlideCarry(const Presentation* previous, const PackageChanges* changes, const Presentation& p,
             const opc::RelationshipSet* main)
      : changes_(changes) {
    if (previous == nullptr || changes == nullptr) return;
    const auto& ids = p.presentation_part.get().slides;
    // The slide list comes from the main part and its relationships. While
    // both are the bytes the previous entries were read from, entry i still
    // answers the i-th id; when either changed (its slide size, its
    // sections, slides added, removed or moved), each id's part is resolved
    // again and must be entry i's.
    if (previous->slides.size() != ids.size() ||
        !opc::ascii_iequal(previous->main_part_name, p.main_part_name)) {
      return;
    }
    resolve_names_ = !previous->presentation_part.untouched() ||
                     touched(changes->parts, p.main_part_name) ||
                     touched(changes->relationship_sets, p.main_part_name);
    slides_ = &*previous->slides;
    if (resolve_names_) match_committed(*previous, p, main);
  }

  // The previous entry at this place, carried or not: a slide the edit
  // added there keeps the model it was made with when its bytes read back.
  [[nodiscard]] const SlideEntry* previous_at(size_t index) const {
    return slides_ != nullptr && index < slides_->size() ? &(*slides_)[index] : nullptr;
  }

  // Appends the previous entries from `index` on that carry over without a
  // look at each: committed ones the splice kept in place, up to the next
  // one set aside. How many.
  [[nodiscard]] size_t carry_known(size_t index, SlideEntries& into) const {
    if (committed_ == nullptr) return 0;
    const size_t n0 = committed_->size();
    const size_t n1 = slides_->size();
    size_t end = 0;
    size_t place = 0;
    if (index < known_front_) {
      end = known_front_;
      place = index;
    } else if (index >= n1 - known_back_ && index < n1) {
      end = n1;
      place = index + n0 - n1;
    } else {
      return 0;
    }
    if (auto next = std::ranges::lower_bound(aside_, place); next != aside_.end()) {
      end = std::min(end, index + (*next - place));
    }
    size_t run = 0;
    while (index + run < end && read_as_committed((*committed_)[place + run])) ++run;
    into.append_shared(*committed_, place, run);
    return run;
  }

  // Appends the previous entry for the id when it can be carried over.
  // `main` holds the main part's relationships.
  [[nodiscard]] bool carry(size_t index, const pml::SlideIdEntry& id, const Presentation& p,
                           const RelationshipsById& main, SlideEntries& into) const {
    if (carry_committed(index, id, into)) return true;
    slide_entries_resolved.fetch_add(1, std::memory_order_relaxed);
    const SlideEntry* old = carried(index, id);
    if (old != nullptr && resolve_names_ &&
        !follows_to(p.main_part_name, main.find(id.relationship_id), rel_type::kSlide, old->part_name)) {
      old = nullptr;
    }
    if (old == nullptr) return false;
    into.push_back_shared(*slides_, index);
    return true;
  }

 private:
  [[nodiscard]] const SlideEntry* carried(size_t index, const pml::SlideIdEntry& id) const {
    if (slides_ == nullptr) return nullptr;
    const SlideEntry& old = (*slides_)[index];
    if (old.slide_id != id.id || !old.slide.untouched() || touched(changes_->parts, old.part_name) ||
        touched(changes_->relationship_sets, old.part_name)) {
      return nullptr;
    }
    if (old.notes && (!old.notes->notes.untouched() || touched(changes_->parts, old.notes->part_name))) {
      return nullptr;
    }
    if (old.comments && (old.comments->modified || !old.comments->list.untouched() ||
                         touched(changes_->parts, old.comments->part_name))) {
      return nullptr;
    }
    return &old;
  }

  // The reopen after an edit of a few slide entries, or of the slide list,
  // when the last commit's list, id list and main relationships are known:
  // the staged list shares its unchanged entries with the committed one,
  // at its front and its back. Such an entry was proven at the last commit
  // to answer the same place of the committed id list through the
  // relationship with its Id. It still does when the id and the Id there
  // are as they were and that relationship is the same entry of the main
  // part's list, which holds no Id twice (so it is what the Id finds). The
  // relationships that are not the same entries, and the parts and sets
  // that changed, are few: the committed places they may name are set
  // aside and take the general path below.
  void match_committed(const Presentation& previous, const Presentation& p, const opc::RelationshipSet* main) {
    const CommitState* state = previous.committed.get();
    if (state == nullptr || !state->slides || !state->slide_parts || !state->slide_ids ||
        !state->slide_relationships || !ids_known_unique(main)) {
      return;
    }
    const SlideEntries& committed = *state->slides;
    const opc::RelationshipList& then = *state->slide_relationships;
    const opc::RelationshipList& now = main->relationships;
    const size_t n0 = committed.size();
    const size_t n1 = slides_->size();
    const size_t shortest = std::min(n0, n1);
    const size_t front = std::min(shortest, slides_->shared_front(committed));
    const size_t back = slides_->shared_back(committed, shortest - front);
    // A slide moved: the entries between its places moved by one.
    int rotation = 0;
    const size_t run = n1 - front - back;
    if (n0 == n1 && run >= 2) {
      const size_t last = front + run - 1;
      bool to_back = slides_->same_entry(last, committed, front);
      for (size_t i = front; to_back && i < last; ++i) to_back = slides_->same_entry(i, committed, i + 1);
      bool to_front = !to_back && slides_->same_entry(front, committed, last);
      for (size_t i = front + 1; to_front && i <= last; ++i) to_front = slides_->same_entry(i, committed, i - 1);
      rotation = to_back ? 1 : to_front ? -1 : 0;
    }
    const auto [same_front, same_back] = opc::RelationshipList::shared_ends(then, now);
    const size_t dropped = then.size() - same_front - same_back;
    if (dropped > kFewChangedRelationships) return;
    std::vector<size_t> aside;
    auto set_aside = [&](std::string_view name) {
      if (auto place = state->slide_of(name)) aside.push_back(*place);
    };
    for (const std::vector<std::string>* keys : {&changes_->parts, &changes_->relationship_sets}) {
      for (const std::string& key : *keys) set_aside(key);
    }
    // A committed slide reached its part through a relationship of the
    // slide type; one that is gone or changed names that part.
    for (size_t i = same_front; i < same_front + dropped; ++i) {
      const opc::Relationship& r = then[i];
      if (r.rel_type != rel_type::kSlide || opc::relationship_is_external(r)) continue;
      set_aside(opc::resolve_relationship_target(previous.main_part_name, r.target));
    }
    std::ranges::sort(aside);
    committed_ = &committed;
    committed_ids_ = state->slide_ids;
    front_ = front;
    back_ = back;
    rotation_ = rotation;
    aside_ = std::move(aside);
    // Ids spliced into the committed list's bytes: the entries the splice
    // kept at either end are the committed ones, so their slide ids and
    // relationship Ids need no comparing.
    const WrittenPresentationPart* written = previous.presentation_written.get();
    if (written != nullptr && written->spliced_from && written->spliced_from == state->slide_ids &&
        written->model == p.presentation_part.model) {
      known_front_ = std::min(front, written->kept_front);
      known_back_ = std::min(back, written->kept_back);
    }
  }

  // Whether the committed entry still holds the models it was read as.
  [[nodiscard]] static bool read_as_committed(const SlideEntry& old) {
    return old.slide.untouched() && (!old.notes || old.notes->notes.untouched()) &&
           (!old.comments || (!old.comments->modified && old.comments->list.untouched()));
  }

  // The place in the committed list of the entry at `index` of the staged
  // one, when it is that very entry.
  [[nodiscard]] std::optional<size_t> committed_place(size_t index) const {
    const size_t n0 = committed_->size();
    const size_t n1 = slides_->size();
    if (index < front_) return index;
    if (index >= n1 - back_) return index + n0 - n1;
    const size_t last = n1 - back_ - 1;
    if (rotation_ > 0) return index == last ? front_ : index + 1;
    if (rotation_ < 0) return index == front_ ? last : index - 1;
    return std::nullopt;
  }

  [[nodiscard]] bool carry_committed(size_t index, const pml::SlideIdEntry& id, SlideEntries& into) const {
    if (committed_ == nullptr) return false;
    const std::optional<size_t> at = committed_place(index);
    if (!at) return false;
    slide_entries_compared.fetch_add(1, std::memory_order_relaxed);
    const size_t place = *at;
    const auto& ids = committed_ids_->slides;
    const SlideEntry& old = (*committed_)[place];
    if (place >= ids.size() || old.slide_id != id.id || ids[place].relationship_id != id.relationship_id ||
        std::ranges::binary_search(aside_, place) || !read_as_committed(old)) {
      return false;
    }
    into.push_back_shared(*committed_, place);
    return true;
  }

  static constexpr size_t kFewChangedRelationships = 8;

  const PackageChanges* changes_;
  const SlideEntries* slides_ = nullptr;
  bool resolve_names_ = false;
  const SlideEntries* committed_ = nullptr;
  SharedModel<pml::PresentationPart> committed_ids_;
  size_t front_ = 0;
  size_t back_ = 0;
  int rotation_ = 0;  // the run between them turned by one place: +1 to the back, -1 to the front
  std::vector<size_t> aside_;
  // Of those, how many at the front and at the back are known to be the
  // committed entries with the committed ids.
  size_t known_front_ = 0;
  size_t known_back_ = 0;
};

// Whether a commit's reopen may take the previous record's slide list as
// it stands: the list is still the one committed (every entry untouched),
// the slide ids come from the same main part bytes, and no changed entry is
// a part or relationship set of any slide. A part added since can only be
// reached through a changed relationship set or slide part, so the names
// of slide parts are the ones the index holds even when names changed.
bool slides_carry_whole(const Presentation& previous, const PackageChanges& changes,
                        const Presentation& p) {
  const CommitState* state = previous.committed.get();
  if (state == nullptr || !state->slides || !state->slide_parts ||
      !previous.slides.shares(state->slides) || !previous.presentation_part.untouched() ||
      previous.slides.size() != p.presentation_part.get().slides.size() ||
      !opc::ascii_iequal(previous.main_part_name, p.main_part_name)) {
    return false;
  }
  auto names_a_slide_part = [&](const std::vector<std::string>& keys) {
    return std::ranges::any_of(
        keys, [&](const std::string& key) { return state->slide_of(key).has_value(); });
  };
  return !touched(changes.parts, p.main_part_name) &&
         !touched(changes.relationship_sets, p.main_part_name) &&
         !names_a_slide_part(changes.parts) && !names_a_slide_part(changes.relationship_sets);
}

Result<void> open_slides(Presentation& p, const PartIndex& parts, const ModelReuse& reuse,
                         const SlideCarry& carry, PartsReadAhead* ahead) {
  using Kind = PartsReadAhead::Kind;
  const auto& ids = p.presentation_part.get().slides;
  SlideEntries& slides = p.slides.mut();
  slides.reserve(ids.size());
  const RelationshipsById main(parts.relationships(p.main_part_name));
  std::unordered_set<std::string> listed;
  std::unordered_set<std::string> listed_notes;
  for (size_t index = 0; index < ids.size(); ++index) {
    if (const size_t run = carry.carry_known(index, slides); run > 0) {
      index += run - 1;
      continue;
    }
    const pml::SlideIdEntry& id = ids[index];
    if (carry.carry(index, id, p, main, slides)) continue;
    auto name = follow_found(p.main_part_name, main.find(id.relationship_id), id.relationship_id,
                             rel_type::kSlide);
    if (!name) return std::unexpected(std::move(name.error()));
    const SlideEntry* before = carry.previous_at(index);
    if (before != nullptr && before->part_name != *name) before = nullptr;
    auto slide = read_model<pml::SlidePart>(
        parts, *name, reuse,
        parse_through<pml::SlidePart>(ahead, Kind::kSlide, *name, pml::parse_slide_part),
        before ? &before->slide : nullptr);
    if (!slide) return std::unexpected(std::move(slide.error()));
    SlideEntry entry;
    entry.part_name = *name;
    entry.slide_id = id.id;
    const auto* list = open_relationships_of(parts, *name);
    if (list != nullptr) {
      auto notes = opc::relationships_of_type(*list, rel_type::kNotesSlide);
      if (notes.size() >= 2) {
        return std::unexpected(PresentationError(f::DuplicateNotesSlides{*name, notes.size()}));
      }
      if (notes.size() == 1) {
        if (auto internal = require_internal_relationship(*name, *notes[0]); !internal) {
          return std::unexpected(std::move(internal.error()));
        }
        std::string notes_name = opc::resolve_relationship_target(*name, notes[0]->target);
        const ModelSlot<pml::NotesSlidePart>* notes_hint =
            before && before->notes && before->notes->part_name == notes_name
                ? &before->notes->notes
                : nullptr;
        auto model = read_model<pml::NotesSlidePart>(
            parts, notes_name, reuse,
            parse_through<pml::NotesSlidePart>(ahead, Kind::kNotesSlide, notes_name,
                                               pml::parse_notes_slide),
            notes_hint);
        if (!model) return std::unexpected(std::move(model.error()));
        entry.notes = NotesEntry{std::move(*model), std::move(notes_name)};
      }
    }
    // The slide names its comment part from its own XML; the stored bytes
    // carry the same extension list the model re-emits. A slide without the
    // element's name in its bytes has no reference and needs no scan.
    std::string_view slide_bytes = opc::view_of(slide->source);
    Result<std::optional<std::string>> reference = std::optional<std::string>();
    if (slide_bytes.find("commentRel") != std::string_view::npos) {
      auto found = pml::slide_comment_relationship_id(slide_bytes);
      if (!found) return std::unexpected(malformed_part_error_from_xml(*name, found.error()));
      reference = std::move(*found);
    }
    std::vector<const opc::Relationship*> comment_rels;
    if (list != nullptr) comment_rels = opc::relationships_of_type(*list, rel_type::kComments);
    if (comment_rels.size() >= 2) {
      return std::unexpected(PresentationError(
          f::DuplicateRelationships{*name, std::string(rel_type::kComments), comment_rels.size()}));
    }
    if (*reference) {
      auto comments_name = follow_id(parts, *name, **reference, rel_type::kComments);
      if (!comments_name) return std::unexpected(std::move(comments_name.error()));
      auto comments = read_model<pml::ModernCommentList>(
          parts, *comments_name, reuse,
          [](const pml::SharedBytes& b) { return pml::read_modern_comment_list(b.view()); });
      if (!comments) return std::unexpected(std::move(comments.error()));
      entry.comments = CommentsEntry{std::move(*comments_name), std::move(*comments), false};
    } else if (comment_rels.size() == 1) {
      if (auto internal = require_internal_relationship(*name, *comment_rels[0]); !internal) {
        return std::unexpected(std::move(internal.error()));
      }
      return std::unexpected(malformed_part_error_from_str(
          *name, "modern comment relationship " + comment_rels[0]->id +
                     " has no p188:commentRel reference"));
    }
    // Two entries of one part would be two slides in the record but one on
    // saving: the edits made through one of them would be lost. So would
    // those of a notes slide that two slides share. Entries carried from the
    // previous record were checked when they were read.
    if (!listed.insert(opc::folded_part_name(entry.part_name)).second) {
      return std::unexpected(malformed_part_error_from_str(
          p.main_part_name, "slide part " + entry.part_name + " is listed more than once in the slide id list"));
    }
    if (entry.notes && !listed_notes.insert(opc::folded_part_name(entry.notes->part_name)).second) {
      return std::unexpected(malformed_part_error_from_str(
          entry.part_name, "notes slide part " + entry.notes->part_name + " belongs to more than one slide"));
    }
    entry.slide = std::move(*slide);
    slides.push_back(std::move(entry));
  }
  return {};
}

std::optional<std::string> check_modern_comments(const Presentation& p) {
  std::unordered_set<std::string> authors;
  for (const auto& author : p.comment_authors->authors) {
    if (!authors.insert(author.id).second) return "duplicate modern comment author id " + author.id;
  }
  std::unordered_set<std::string> parts;
  std::unordered_set<std::string> ids;
  for (const SlideEntry& slide : p.slides) {
    if (!slide.comments) continue;
    if (!parts.insert(slide.comments->part_name).second) {
      return "modern comment part " + slide.comments->part_name +
             " is referenced by more than one slide";
    }
    for (const auto& comment : slide.comments->list.get().comments) {
      if (!authors.contains(comment.author_id)) {
        return "modern comment " + comment.id + " refers to unknown author " + comment.author_id;
      }
      if (!ids.insert(comment.id).second) return "duplicate modern comment id " + comment.id;
      for (const auto& reply : comment.replies) {
        if (!authors.contains(reply.author_id)) {
          return "modern comment reply " + reply.id + " refers to unknown author " + reply.author_id;
        }
        if (!ids.insert(reply.id).second) return "duplicate modern comment id " + reply.id;
      }
    }
  }
  return std::nullopt;
}

// The presentation part. Bytes the last build wrote and knows to read as
// their model give that model without being read; others are read, and
// when they were written from a model that they read as, they are known to
// read as it from then on.
Result<void> open_presentation_part(Presentation& p, const PartIndex& parts, const ModelReuse& reuse,
                                    const Presentation* previous) {
  const std::shared_ptr<const WrittenPresentationPart> written =
      previous != nullptr ? previous->presentation_written : nullptr;
  const opc::SharedBytes bytes = parts.bytes(p.main_part_name);
  const bool holds = written && bytes && written->bytes == bytes;
  if (holds && written->reads_as_model) {
    p.presentation_part.model = written->model;
    p.presentation_part.source = bytes;
    p.presentation_written = written;
    return {};
  }
  // Bytes the last build wrote from a model: its sections that read as
  // they were written or read are taken over rather than read again.
  static const std::vector<pml::SectionEntry> no_sections;
  const pml::PresentationPart* source = holds ? &*written->model : nullptr;
  const pml::UseSectionHints hints(source != nullptr ? source->sections : no_sections,
                                   source != nullptr && pml::writes_section_list(*source));
  auto presentation = read_model<pml::PresentationPart>(
      parts, p.main_part_name, reuse,
      [](const pml::SharedBytes& b) { return pml::read_presentation(b.view()); });
  if (!presentation) return std::unexpected(std::move(presentation.error()));
  p.presentation_part = std::move(*presentation);
  // Bytes that read as another model than they were written from (an
  // edited section list reads as the list it was written as) still stand
  // for what they read as, when writing that gives them again.
  if (holds && (*p.presentation_part.model == *written->model ||
                pml::writes_as_read(*p.presentation_part.model, *written->model, opc::view_of(bytes),
                                    written->entries))) {
    p.presentation_written = std::make_shared<const WrittenPresentationPart>(WrittenPresentationPart{
        p.presentation_part.model, bytes, written->entries, true, written->clean, nullptr, 0, 0});
  }
  return {};
}

// Whether a changed part lies where the media index looks.
bool touches_media(const PackageChanges& changes) {
  for (const std::string& key : changes.parts) {
    if (key.size() >= 11 && opc::ascii_iequal(std::string_view(key).substr(0, 11), "/ppt/media/")) {
      return true;
    }
  }
  return false;
}

// What the slide list of `p` was read from, for the next commit's carry.
void keep_slide_list_sources(CommitState& state, const Presentation& p, const PartIndex& parts) {
  state.slide_ids = p.presentation_part.model;
  const opc::RelationshipSet* main = parts.relationships(p.main_part_name);
  if (ids_known_unique(main)) state.slide_relationships = main->relationships;
}

// The open procedure. With `changes`, the entries of `package` that differ
// from `previous`'s committed baseline, what those entries cannot have
// changed is taken over from `previous` instead of being read again.
// `committing` marks the reopen of a commit, which keeps for the next
// commit what it built.
Result<Presentation> open_package(opc::OpcPackage package, const Presentation* previous,
                                  const PackageChanges* changes, bool committing) {
  if (previous == nullptr || previous->committed == nullptr) changes = nullptr;
  // Text records repeated among the parts read here are read once and shared.
  dml::TextRecordMemo memo;
  const dml::UseTextRecordMemo use_memo(memo);
  dml::ShapeRecordMemo shape_memo;
  const dml::UseShapeRecordMemo use_shape_memo(&shape_memo);
  const CommitState* last = changes != nullptr ? previous->committed.get() : nullptr;
  ModelReuse reuse(previous);
  Presentation p;
  p.package = std::move(package);
  // The changed sets are all a read-back can have added signature
  // relationships to.
  auto sources = last != nullptr && last->signature_sources
                     ? std::make_shared<const SignatureSources>(signature_sources_after(
                           *last->signature_sources, p.package, changes->relationship_sets,
                           previous->baseline.get()))
                     : std::make_shared<const SignatureSources>(signature_sources(p.package));
  // A commit that already decided its signatures are broken keeps that
  // verdict whatever this decision says, so it need not verify.
  // Parts enter the signature folder only as changed parts.
  const bool folder_parts = last != nullptr && !last->signature_folder_parts
                                ? holds_signature_folder_part_after(p.package, changes->parts)
                                : holds_signature_folder_part(p.package);
  p.signatures_broken = (committing && previous->signatures_broken) ||
                        decide_signatures_broken(p.package, *sources, folder_parts);
  if (last != nullptr && !touches_media(*changes)) {
    p.media = last->media;
  } else if (last != nullptr) {
    // An edit that pruned or added media updated its own index from the
    // same one; when it was updated for exactly these media parts and
    // types, the commit takes it over instead of updating a copy again.
    if (committing && media_update_holds(previous->media.share(), last->media.share(), p.package,
                                         changes->parts)) {
      p.media = previous->media;
    } else {
      p.media = update_media_index(*last->media, p.package, changes->parts);
    }
  } else {
    p.media = build_media_index(p.package);
  }

  const auto& root = p.package.package_relationships.relationships;
  const opc::Relationship* main = opc::find_relationship_by_type(root, rel_type::kOfficeDocument);
  if (main == nullptr) {
    const bool strict = opc::find_relationship_by_type(root, rel_type::kStrictOfficeDocument) != nullptr;
    return std::unexpected(PresentationError(f::MissingMainDocument{strict}));
  }
  if (auto internal = require_internal_relationship(kPackageSource, *main); !internal) {
    return std::unexpected(std::move(internal.error()));
  }
  p.main_part_name = opc::resolve_relationship_target(kPackageSource, main->target);
  // Named as missing, not as a part of no known type: the type is not what is wrong.
  if (!opc::part_bytes(p.package, p.main_part_name)) {
    return std::unexpected(PresentationError::missing_part(p.main_part_name));
  }
  auto type = opc::content_type_of(p.package.content_types, p.main_part_name);
  if (!type || !package_class_of_content_type(*type)) {
    std::optional<std::string> found;
    if (type) found = std::string(*type);
    return std::unexpected(PresentationError(f::UnsupportedPackageClass{std::move(found)}));
  }
  // A read-back that added and removed no part has the baseline's names;
  // one that did layers its changed names over them.
  std::shared_ptr<const PartNames> names;
  if (last != nullptr && last->names) {
    names = changes->names_changed ? PartIndex::layered(last->names, p.package, changes->parts,
                                                        changes->relationship_sets)
                                   : last->names;
  }
  PartIndex parts = names ? PartIndex(p.package, std::move(names)) : PartIndex(p.package);
  if (auto done = open_presentation_part(p, parts, reuse, previous); !done) {
    return std::unexpected(std::move(done.error()));
  }

  // Only a commit's reopen has a published record to take models over from.
  const Presentation* published = last != nullptr ? previous : nullptr;
  if (auto done = open_properties(p, parts, published); !done) {
    return std::unexpected(std::move(done.error()));
  }
  // A fresh open reads every part: those that take most of the time are
  // parsed ahead on several threads. A commit's reopen mostly reads few
  // parts and takes the rest over; when it reads many again (an edit of
  // every slide), those are parsed ahead.
  std::optional<PartsReadAhead> ahead;
  if (previous == nullptr) {
    ahead.emplace();
    plan_read_ahead(p, parts, *ahead);
  } else if (changes != nullptr && changes->parts.size() >= kManyChangedParts) {
    ahead.emplace();
    ahead->only(changes->parts);
    plan_read_ahead(p, parts, *ahead);
  }
  PartsReadAhead* read_ahead = ahead ? &*ahead : nullptr;
  if (auto done = open_layouts_and_masters(p, parts, reuse, read_ahead); !done) {
    return std::unexpected(std::move(done.error()));
  }
  if (auto done = open_side_parts(p, parts, reuse); !done) return std::unexpected(std::move(done.error()));
  // A whole list carried over reads as it read at the last commit; its
  // comments then need checking again only against changed authors.
  const bool whole = last != nullptr && slides_carry_whole(*previous, *changes, p);
  bool check_comments = true;
  if (whole) {
    p.slides = previous->slides;
    check_comments =
        p.comment_authors_part_name && touched(changes->parts, *p.comment_authors_part_name);
  } else {
    SlideCarry carry(previous, changes, p, parts.relationships(p.main_part_name));
    if (auto done = open_slides(p, parts, reuse, carry, read_ahead); !done) {
      return std::unexpected(std::move(done.error()));
    }
  }
  if (auto failure = check_comments ? check_modern_comments(p) : std::nullopt) {
    return std::unexpected(malformed_part_error_from_str(p.main_part_name, *failure));
  }
  // A commit sets the baseline itself, once nothing can fail any more.
  if (!committing) {
    p.baseline = std::make_shared<opc::OpcPackage>(p.package);
    // What a fresh open found is kept for the first commit, as a commit
    // keeps what it found for the next. That commit first proves that the
    // package as opened reads back as itself before it reads back and
    // reopens only what it changed.
    if (previous == nullptr) {
      auto state = std::make_shared<CommitState>();
      state->media = p.media;
      state->names = parts.names();
      state->slides = p.slides.share();
      state->slide_parts = index_slide_parts(p.slides, nullptr);
      keep_slide_list_sources(*state, p, parts);
      state->signature_sources = std::move(sources);
      p.committed = std::move(state);
    }
    return p;
  }
  auto state = std::make_shared<CommitState>();
  state->baseline_reads_back = true;
  state->media = p.media;
  state->names = parts.names();
  state->slides = p.slides.share();
  state->slide_parts = whole ? last->slide_parts : index_slide_parts(p.slides, last);
  keep_slide_list_sources(*state, p, parts);
  state->signature_sources = std::move(sources);
  state->signature_folder_parts = folder_parts;
  // Changes name the keys that differ from `previous`'s baseline, which the
  // commit has not replaced yet.
  if (last != nullptr && last->numbered && previous->baseline) {
    state->numbered = changes->names_changed ? update_numbered_name_index(last->numbered, *previous->baseline,
                                                                          p.package, changes->parts)
                                             : last->numbered;
  } else {
    state->numbered = std::make_shared<const NumberedNameIndex>(build_numbered_name_index(p.package));
  }
  p.committed = std::move(state);
  return p;
}

}  // namespace

std::uint64_t slide_entries_compared_by_reopens() {
  return slide_entries_compared.load(std::memory_order_relaxed);
}

std::uint64_t slide_entries_resolved_by_reopens() {
  return slide_entries_resolved.load(std::memory_order_relaxed);
}

Result<Presentation> inventory_opened_package(opc::OpcPackage package, const Presentation* previous) {
  return open_package(std::move(package), previous, nullptr, false);
}

Result<Presentation> reopen_committed_package(opc::OpcPackage package, Presentation& staged,
                                              const PackageChanges* changes) {
  return open_package(std::move(package), &staged, changes, true);
}

Result<Presentation> open_presentation_bytes(std::string_view bytes) {
  auto package = opc::read_package_with_limits(bytes, opc::kUncheckedLimits);
  if (!package) return std::unexpected(PresentationError::package(std::move(package.error())));
  return inventory_opened_package(std::move(*package));
}

Result<Presentation> open_builtin_template() {
  return open_presentation_bytes(builtin_template_bytes());
}

}  // namespace quarn::core
