#include "core/build.hh"

#include <algorithm>
#include <optional>
#include <span>

#include "core/numbered_names.hh"
#include "core/open.hh"
#include "core/package_relations.hh"
#include "core/part_index.hh"
#include "core/package_changes.hh"
#include "core/read_back.hh"
#include "core/signature_inventory.hh"
#include "opc/ascii_case.hh"
#include "opc/content_types.hh"
#include "opc/crc32.hh"
#include "opc/parallel.hh"
#include "opc/package_reader.hh"
#include "opc/package_writer.hh"
#include "opc/save.hh"
#include "opc/xml_chars.hh"
#include "pml/part_eq.hh"
#include "pml/slide_writer.hh"

namespace quarn::core {
namespace {

namespace f = error_fields;

constexpr std::string_view kCommentAuthorsContentType = "application/vnd.ms-powerpoint.authors+xml";
constexpr std::string_view kCommentsContentType = "application/vnd.ms-powerpoint.comments+xml";

pml::SharedBytes build_view(const opc::SharedBytes& bytes) {
  return pml::SharedBytes(bytes, 0, bytes ? bytes->size() : 0);
}

// Whether the stored bytes are still the very bytes the model was read from.
template <class T>
bool stored_is_source(const opc::SharedBytes& bytes, const ModelSlot<T>& slot) {
  return slot.untouched() && bytes && (bytes == slot.source || *bytes == *slot.source);
}

template <class T>
bool stored_is_source(const PartIndex& stored, std::string_view name, const ModelSlot<T>& slot) {
  return stored_is_source(stored.bytes(name), slot);
}

// Part bytes the build writes, held back until every stored part has been
// looked at: the package being built may be the stored package itself, and
// each lookup must see the bytes as stored.
class PartWrites {
 public:
  void set(std::string_view name, opc::SharedBytes bytes) {
    writes_.emplace_back(std::string(name), std::move(bytes));
  }
  void set(std::string_view name, std::string bytes) {
    set(name, opc::make_shared_bytes(std::move(bytes)));
  }
  // `index` was built over `package` before any write; a name it does not
  // know (a new part) goes through the package's own lookup.
  void apply(opc::OpcPackage& package, const PartIndex& index) {
    for (auto& [name, bytes] : writes_) {
      const std::string* key = index.key(name);
      opc::SharedBytes* stored = key ? package.parts.find_mut(*key) : nullptr;
      if (stored != nullptr) {
        *stored = std::move(bytes);
      } else {
        opc::set_part_bytes(package, name, std::move(bytes));
      }
    }
    writes_.clear();
  }

 private:
  std::vector<std::pair<std::string, opc::SharedBytes>> writes_;
};

// Which stored bytes of the presentation part, the slides and the notes
// slides a build keeps instead of writing the model again.
enum class Keep {
  // None: every model is written again.
  kNone,
  // Any bytes the model was read from: an edit writes what it changed.
  kSources,
  // Those, and any bytes that read back as the model.
  kUnchanged,
};

// The bytes a build writes for the model of part `name` over its stored
// `bytes` (none for a new part), or none where it keeps the stored ones.
template <class T, class Matches, class Write>
Result<std::optional<std::string>> model_bytes_to_write(const opc::SharedBytes& bytes, std::string_view name,
                                                        const ModelSlot<T>& slot, Keep keep, Matches matches,
                                                        Write write) {
  if (keep != Keep::kNone && stored_is_source(bytes, slot)) return std::nullopt;
  if (keep == Keep::kUnchanged && bytes && matches(build_view(bytes), slot.get())) return std::nullopt;
  auto written = write(slot.get());
  if (!written) return std::unexpected(malformed_part_error_from_xml(name, written.error()));
  // Written bytes equal to the stored ones leave the stored buffer in place,
  // so the part reads back, and opens again, as unchanged.
  if (bytes && *bytes == *written) return std::nullopt;
  return std::optional<std::string>(std::move(*written));
}

// Keeps the stored bytes or writes the model into the copy.
template <class T, class Matches, class Write>
Result<void> emit_model(const PartIndex& stored, PartWrites& copy, std::string_view name,
                        const ModelSlot<T>& slot, Keep keep, Matches matches, Write write) {
  auto written = model_bytes_to_write(stored.bytes(name), name, slot, keep, matches, write);
  if (!written) return std::unexpected(std::move(written.error()));
  if (*written) copy.set(name, opc::make_shared_bytes(std::move(**written)));
  return {};
}

template <class T, class Matches, class Write>
Result<void> emit_flagged(const PartIndex& stored, PartWrites& copy, std::string_view name,
                          const ModelSlot<T>& slot, Matches matches, Write write) {
  return emit_model(stored, copy, name, slot, Keep::kUnchanged, matches, write);
}

bool presentation_part_matches(const pml::SharedBytes& b, const pml::PresentationPart& m) {
  auto read = pml::read_presentation(b.view());
  return read && *read == m;
}

// The presentation part as emit_model emits it, but when the stored bytes
// are the writer's bytes of a model that differs from the record's in its
// slide entries alone: then only the entries that differ are written into
// a copy of them. `written` as build_into gives it.
Result<void> emit_presentation(const PartIndex& stored, PartWrites& copy, const Presentation& p,
                               Keep keep,
                               std::shared_ptr<const WrittenPresentationPart>* written) {
  const ModelSlot<pml::PresentationPart>& slot = p.presentation_part;
  const std::string& name = p.main_part_name;
  const opc::SharedBytes bytes = stored.bytes(name);
  const WrittenPresentationPart* last = p.presentation_written.get();
  const bool last_stored = last != nullptr && bytes && last->bytes == bytes;
  auto record = [&](std::shared_ptr<const WrittenPresentationPart> known) {
    if (written != nullptr) *written = std::move(known);
  };
  if (keep != Keep::kNone && stored_is_source(stored, name, slot)) {
    record(last_stored && last->model == slot.model ? p.presentation_written : nullptr);
    return {};
  }
  if (keep == Keep::kUnchanged && bytes && presentation_part_matches(build_view(bytes), slot.get())) {
    record(nullptr);
    return {};
  }
  auto emit = [&](std::string text, std::optional<pml::WrittenSlideEntries> entries,
                  bool reads_as_model, std::optional<bool> clean,
                  const pml::SplicedPresentation* spliced,
                  SharedModel<pml::PresentationPart> model) {
    // Written bytes equal to the stored ones leave the stored buffer in
    // place, so the part reads back, and opens again, as unchanged.
    opc::SharedBytes now = bytes && *bytes == text ? bytes : opc::make_shared_bytes(std::move(text));
    if (now != bytes) copy.set(name, now);
    // Bytes written whole are scanned here rather than in the read-back, so
    // that later splices of their entries know what they copy to be clean.
    if (!clean) clean = entries && now != bytes && !opc::find_illegal_xml_char(*now);
    if (!entries) {
      record(nullptr);
      return;
    }
    WrittenPresentationPart known{std::move(model), std::move(now), *entries, reads_as_model, *clean, nullptr, 0, 0};
    if (spliced != nullptr) {
      known.spliced_from = last->model;
      known.kept_front = spliced->kept_front;
      known.kept_back = spliced->kept_back;
    }
    record(std::make_shared<const WrittenPresentationPart>(std::move(known)));
  };
  if (last_stored) {
    // The stored bytes read as the last model, when it is known to, and the
    // spliced entries read as the entries they were written from: the
    // result reads as the record's model just as well.
    if (auto spliced = pml::write_presentation_over(*last->model, opc::view_of(bytes), last->entries,
                                                    slot.get())) {
      SharedModel<pml::PresentationPart> model = slot.model;
      bool reads_as_model = last->reads_as_model;
      if (spliced->extension_written && reads_as_model) {
        // The rest reads as the model it was; the new extension list reads as its
        // reading alone tells, as the reopen would read it.
        auto read = pml::reread_extension_list(slot.get(), spliced->bytes, spliced->entries);
        if (read) {
          model = std::make_shared<const pml::PresentationPart>(std::move(*read));
        } else {
          reads_as_model = false;
        }
      }
      emit(std::move(spliced->bytes), spliced->entries, reads_as_model, last->clean, &*spliced,
           std::move(model));
      return {};
    }
  }
  std::optional<pml::WrittenSlideEntries> entries;
  auto text = pml::write_presentation_locating(slot.get(), entries);
  if (!text) return std::unexpected(malformed_part_error_from_xml(name, text.error()));
  emit(std::move(*text), entries, false, std::nullopt, nullptr, slot.model);
  return {};
}

void write_media(const Presentation& p, opc::OpcPackage& copy, PartWrites& writes) {
  p.media->by_content.for_each_added([&](const MediaRecord& record) {
    writes.set(record.part_name, record.bytes);
    auto type = opc::content_type_of(copy.content_types, record.part_name);
    if (!type) {
      opc::add_default_content_type(copy.content_types, record.extension, record.content_type);
    } else if (*type != record.content_type) {
      opc::set_override_content_type(copy.content_types, record.part_name, record.content_type);
    }
  });
}

Result<std::string> zip_bytes(const opc::OpcPackage& package) {
  auto bytes = opc::write_package_zip(package);
  if (!bytes) return std::unexpected(PresentationError::package(std::move(bytes.error())));
  return std::move(*bytes);
}

// Little-endian fields of the stored archive.
void put16(std::string& out, uint32_t v) {
  out += char(v & 0xff);
  out += char((v >> 8) & 0xff);
}
void put32(std::string& out, uint32_t v) {
  put16(out, v & 0xffff);
  put16(out, v >> 16);
}

// The build over `copy`, which holds the record's stored package: a copy
// of it, or the package itself when the record is not needed afterwards.
// The index of a package, sharing the folded names of the last commit when
// the package still has exactly its keys (as `edited`, the package's
// changes since the commit, says when given).
PartIndex index_of(const Presentation& p, const opc::OpcPackage& package,
                   const PackageChanges* edited) {
  if (!p.committed || !p.committed->names || !p.baseline) return PartIndex(package);
  if (edited != nullptr && edited->names_changed) {
    auto names = PartIndex::layered(p.committed->names, package, edited->parts,
                                    edited->relationship_sets);
    return names ? PartIndex(package, std::move(names)) : PartIndex(package);
  }
  if (edited != nullptr || package_changes(package, *p.baseline)) {
    return PartIndex(package, p.committed->names);
  }
  return PartIndex(package);
}

template <class T>
bool same_slot(const ModelSlot<T>& a, const ModelSlot<T>& b) {
  return a.model == b.model && a.source == b.source;
}

// Whether an entry is still the committed one: the same models read from
// the same bytes, under the same part names.
bool same_entry(const SlideEntry& a, const SlideEntry& b) {
  return same_part_names(a, b) && same_slot(a.slide, b.slide) &&
         (!a.notes || same_slot(a.notes->notes, b.notes->notes)) &&
         (!a.comments || (same_slot(a.comments->list, b.comments->list) &&
                          !a.comments->modified && !b.comments->modified));
}

// The slide entries the build must look at. Entries of the list last
// committed hold the bytes stored for them, so only those whose parts
// `edited` (the package's changes since the commit) names, or that are not
// the very committed entries, need looking at; without a commit to compare
// with, all of them. Committed entries are found in order: an edit
// inserts, removes or moves a few, and an entry not found is merely looked
// at. A build that keeps no stored bytes looks at every entry.
std::vector<size_t> slides_to_emit(const Presentation& p, const PackageChanges* edited, Keep keep) {
  std::vector<size_t> indexes;
  const CommitState* state = p.committed.get();
  if (keep == Keep::kNone || edited == nullptr || state == nullptr || !state->slides ||
      !state->slide_parts) {
    indexes.resize(p.slides.size());
    for (size_t i = 0; i < indexes.size(); ++i) indexes[i] = i;
    return indexes;
  }
  const SlideEntries& now = *p.slides;
  const SlideEntries& then = *state->slides;
  // Where in `now` the committed entries found there are: runs of
  // committed places found at places one after another, in the order of
  // both (the committed places rise), and the entries found equal at their
  // own place, rising too.
  struct Found {
    size_t then_from = 0;
    size_t now_from = 0;
    size_t count = 0;
  };
  std::vector<Found> runs;
  std::vector<size_t> in_place;
  auto run_holding = [&](size_t k) -> std::optional<size_t> {
    auto it = std::upper_bound(runs.begin(), runs.end(), k, [](size_t v, const Found& r) { return v < r.then_from; });
    if (it == runs.begin()) return std::nullopt;
    --it;
    if (k >= it->then_from + it->count) return std::nullopt;
    return it->now_from + (k - it->then_from);
  };
  auto found_at = [&](size_t k) -> std::optional<size_t> {
    if (auto place = run_holding(k)) return place;
    if (std::binary_search(in_place.begin(), in_place.end(), k)) return k;
    return std::nullopt;
  };
  const bool shared = p.slides.shares(state->slides);
  if (!shared) {
    auto note = [&](size_t k, size_t i, size_t count) {
      Found* last = runs.empty() ? nullptr : &runs.back();
      if (last != nullptr && last->then_from + last->count == k && last->now_from + last->count == i) {
        last->count += count;
      } else {
        runs.push_back({k, i, count});
      }
    };
    size_t j = 0;
    for (size_t i = 0; i < now.size();) {
      // Entries shared at the same places are passed a block at a time.
      if (i == j) {
        if (const size_t same = now.same_entries_from(i, then); same > 0) {
          note(j, i, same);
          i += same;
          j += same;
          continue;
        }
      }
      size_t k = j;
      while (k < then.size() && k < j + 2 && !now.same_entry(i, then, k)) ++k;
      if (k < then.size() && k < j + 2) {
        note(k, i, 1);
        j = k + 1;
      } else if (i < then.size() && !found_at(i) && same_entry(now[i], then[i])) {
        in_place.push_back(i);
      } else {
        indexes.push_back(i);
      }
      ++i;
    }
  }
  for (const std::string& key : edited->parts) {
    auto index = state->slide_of(key);
    if (!index) continue;
    if (shared) {
      indexes.push_back(*index);
    } else if (auto place = found_at(*index)) {
      indexes.push_back(*place);
    }
    // Otherwise no entry found above holds the part: each holds its
    // committed entry's names, and only entry *index held one folding like
    // it. Any entry that now holds it was not found, and is listed already.
  }
  std::sort(indexes.begin(), indexes.end());
  indexes.erase(std::unique(indexes.begin(), indexes.end()), indexes.end());
  return indexes;
}

// `edited`, when given, lists what of `copy` differs from the committed
// baseline (`copy` then still holds the record's own package).
// `presentation_written`, when given, is set to what is known of the
// presentation part's bytes in the built package: null when they are not
// known to be the writer's bytes of the record's model.
// `only_slides`, when given, lists (ascending) the slides whose parts are
// written; the others stay as stored.
Result<opc::OpcPackage> build_into(
    const Presentation& p, opc::OpcPackage copy, Keep keep, const PackageChanges* edited = nullptr,
    std::shared_ptr<const WrittenPresentationPart>* presentation_written = nullptr,
    std::optional<std::span<const uint64_t>> only_slides = std::nullopt) {
  PartIndex index = index_of(p, copy, edited);
  if (p.core_properties_modified && find_core_properties_relationship(copy) == nullptr &&
      index.bytes(p.core_properties_part_name)) {
    return std::unexpected(
        PresentationError(f::CorePropertiesPartCollision{p.core_properties_part_name}));
  }
  PartWrites writes;
  write_media(p, copy, writes);

  if (p.core_properties_modified && p.core_properties) {
    auto bytes = write_core_properties(*p.core_properties);
    if (!bytes) {
      return std::unexpected(malformed_part_error_from_xml(p.core_properties_part_name, bytes.error()));
    }
    writes.set(p.core_properties_part_name, std::move(*bytes));
    opc::set_override_content_type(copy.content_types, p.core_properties_part_name,
                                   kCorePropertiesContentType);
    if (find_core_properties_relationship(copy) == nullptr) {
      std::string_view target = p.core_properties_part_name;
      while (target.starts_with('/')) target.remove_prefix(1);
      opc::add_relationship(copy.package_relationships, rel_type::kCoreProperties, target);
    }
  }

  auto done = emit_presentation(index, writes, p, keep, presentation_written);
  if (!done) return std::unexpected(std::move(done.error()));

  if (p.comment_authors_part_name && p.comment_authors_modified) {
    auto bytes = pml::write_authors_part(*p.comment_authors);
    if (!bytes) {
      return std::unexpected(malformed_part_error_from_xml(*p.comment_authors_part_name, bytes.error()));
    }
    writes.set(*p.comment_authors_part_name, std::move(*bytes));
    opc::set_override_content_type(copy.content_types, *p.comment_authors_part_name,
                                   kCommentAuthorsContentType);
  }
  if (p.notes_master_part_name && p.notes_master && p.notes_master_modified) {
    done = emit_flagged(index, writes, *p.notes_master_part_name, *p.notes_master,
                        pml::notes_master_bytes_match, pml::write_notes_master);
    if (!done) return std::unexpected(std::move(done.error()));
  }
  if (p.handout_master_part_name && p.handout_master && p.handout_master_modified) {
    done = emit_flagged(index, writes, *p.handout_master_part_name, *p.handout_master,
                        pml::handout_master_bytes_match, pml::write_handout_master);
    if (!done) return std::unexpected(std::move(done.error()));
  }
  for (const MasterEntry& master : p.masters) {
    if (!master.modified) continue;
    if (const auto* text = std::get_if<std::string>(&master.master)) {
      return std::unexpected(PresentationError::malformed_part(master.part_name, *text));
    }
    done = emit_flagged(index, writes, master.part_name, std::get<0>(master.master),
                        pml::master_bytes_match, pml::write_master_part);
    if (!done) return std::unexpected(std::move(done.error()));
  }
  for (const LayoutEntry& layout : p.layouts) {
    if (!layout.modified) continue;
    done = emit_flagged(index, writes, layout.part_name, layout.layout, pml::layout_bytes_match,
                        pml::write_layout_part);
    if (!done) return std::unexpected(std::move(done.error()));
  }
  for (const ThemeEntry& theme : p.themes) {
    if (!theme.modified) continue;
    if (opc::SharedBytes bytes = index.bytes(theme.part_name)) {
      auto read = dml::parse_theme(opc::view_of(bytes));
      if (read && *read == *theme.theme) continue;
    }
    auto written = dml::write_theme(*theme.theme);
    if (!written) {
      return std::unexpected(
          PresentationError::malformed_part(theme.part_name, dml::fmt_theme_error(written.error())));
    }
    writes.set(theme.part_name, std::move(*written));
  }
  for (size_t i : slides_to_emit(p, edited, keep)) {
    if (only_slides && !std::binary_search(only_slides->begin(), only_slides->end(), uint64_t(i))) continue;
    const SlideEntry& slide = p.slides[i];
    done = emit_model(index, writes, slide.part_name, slide.slide, keep, pml::slide_bytes_match,
                      pml::write_parsed_slide);
    if (!done) return std::unexpected(std::move(done.error()));
    if (slide.notes) {
      done = emit_model(index, writes, slide.notes->part_name, slide.notes->notes, keep,
                        pml::notes_slide_bytes_match, pml::write_notes_slide);
      if (!done) return std::unexpected(std::move(done.error()));
    }
    if (slide.comments && slide.comments->modified) {
      auto written = pml::write_modern_comment_list(slide.comments->list.get());
      if (!written) {
        return std::unexpected(malformed_part_error_from_xml(slide.comments->part_name, written.error()));
      }
      writes.set(slide.comments->part_name, std::move(*written));
      opc::set_override_content_type(copy.content_types, slide.comments->part_name,
                                     kCommentsContentType);
    }
  }
  writes.apply(copy, index);
  return copy;
}

// The baseline of a committed package: a copy, which shares every bucket
// of the package's maps, so the next commit compares only what it changed.
std::shared_ptr<const opc::OpcPackage> next_baseline(const opc::OpcPackage& package) {
  return std::make_shared<opc::OpcPackage>(package);
}

}  // namespace

namespace {

// Below this many parts the proof that a package reads back as itself takes
// less than starting a thread for it.
constexpr size_t kPartsWorthASecondThread = 64;

// The signature sources of the record's baseline, when its commit knows them.
const SignatureSources* baseline_sources(const Presentation& p) {
  if (!p.baseline || !p.committed || !p.committed->signature_sources) return nullptr;
  return p.committed->signature_sources.get();
}

}  // namespace

Result<opc::OpcPackage> build_package(const Presentation& p, bool preserve_unchanged) {
  return build_into(p, p.package, preserve_unchanged ? Keep::kUnchanged : Keep::kNone);
}

Result<opc::OpcPackage> build_package_for_slides(const Presentation& p, std::span<const uint64_t> only) {
  return build_into(p, p.package, Keep::kUnchanged, nullptr, nullptr, only);
}

Result<opc::OpcPackage> build_package_since_commit(const Presentation& p) {
  if (!p.committed || !p.baseline) return build_package(p, true);
  const PackageChanges edited = package_changes_by_key(p.package, *p.baseline);
  return build_into(p, p.package, Keep::kUnchanged, &edited);
}

Result<bool> package_bytes_differ(const Presentation& p) {
  auto built = build_package(p, true);
  if (!built) return std::unexpected(std::move(built.error()));
  auto now = zip_bytes(*built);
  if (!now) return std::unexpected(std::move(now.error()));
  const opc::OpcPackage& baseline = p.baseline ? *p.baseline : p.package;
  auto before = zip_bytes(baseline);
  if (!before) return std::unexpected(std::move(before.error()));
  return *now != *before;
}

Result<bool> signature_marker_decision(const Presentation& p) {
  if (p.signatures_broken) return true;
  // Signed as last opened or committed: edits since then may have removed
  // or changed the signature structure of the working package.
  const opc::OpcPackage& baseline = p.baseline ? *p.baseline : p.package;
  const SignatureSources* known = baseline_sources(p);
  auto inventory = known ? inventory_embedded_content(baseline, *known)
                         : inventory_embedded_content(baseline);
  if (!inventory) return std::unexpected(std::move(inventory.error()));
  if (!*inventory) return false;
  return package_bytes_differ(p);
}

Result<std::string> write_package_stored(const opc::OpcPackage& package) {
  auto entries = opc::prepare_package_entries(package);
  if (!entries) return std::unexpected(PresentationError::package(std::move(entries.error())));
  std::vector<std::pair<std::string_view, std::string_view>> files;
  files.emplace_back("[Content_Types].xml", entries->content_types);
  files.emplace_back("_rels/.rels", entries->package_relationships);
  for (const auto& [name, bytes] : entries->relationship_parts) files.emplace_back(name, bytes);
  for (const auto& [name, bytes] : entries->parts) files.emplace_back(name, opc::view_of(bytes));
  uint64_t total = 0;
  for (const auto& [name, bytes] : files) total += 30 + 46 + 2 * name.size() + bytes.size();
  // Beyond the classic field limits the regular writer, with its ZIP64
  // records, serves instead.
  if (files.size() >= 0xffff || total + 22 >= 0xffffffffull) return zip_bytes(package);
  std::string out;
  out.reserve(total + 22);
  std::string central;
  for (const auto& [name, bytes] : files) {
    uint32_t crc = opc::crc32_update(0, bytes);
    uint32_t offset = uint32_t(out.size());
    put32(out, 0x04034b50);
    put16(out, 20);
    put16(out, 0x0800);  // names are UTF-8
    put16(out, 0);       // stored
    put16(out, 0);
    put16(out, 0x21);    // 1980-01-01
    put32(out, crc);
    put32(out, uint32_t(bytes.size()));
    put32(out, uint32_t(bytes.size()));
    put16(out, uint32_t(name.size()));
    put16(out, 0);
    out += name;
    out += bytes;
    put32(central, 0x02014b50);
    put16(central, 0x0314);
    put16(central, 20);
    put16(central, 0x0800);
    put16(central, 0);
    put16(central, 0);
    put16(central, 0x21);
    put32(central, crc);
    put32(central, uint32_t(bytes.size()));
    put32(central, uint32_t(bytes.size()));
    put16(central, uint32_t(name.size()));
    put16(central, 0);
    put16(central, 0);
    put16(central, 0);
    put16(central, 0);
    put32(central, 0644u << 16);
    put32(central, offset);
    central += name;
  }
  uint32_t central_offset = uint32_t(out.size());
  out += central;
  put32(out, 0x06054b50);
  put16(out, 0);
  put16(out, 0);
  put16(out, uint32_t(files.size()));
  put16(out, uint32_t(files.size()));
  put32(out, uint32_t(central.size()));
  put32(out, central_offset);
  put16(out, 0);
  return out;
}

Result<void> commit_staged_edit(Presentation& target, Presentation staged) {
  auto decision = signature_marker_decision(staged);
  if (!decision) return std::unexpected(std::move(decision.error()));
  // What the edit changed in the package itself since the last commit.
  std::optional<PackageChanges> edited;
  if (staged.committed && staged.baseline) {
    edited = package_changes_by_key(staged.package, *staged.baseline);
    // Every relationship part the edit writes gets a content type, and the
    // Overrides of the parts it removed go; parts it did not touch keep
    // what they had, so an unedited deck keeps its bytes.
    opc::settle_content_types(staged.package, edited->parts, edited->relationship_sets);
  }
  // A signed package that the edit left as signed keeps its stored bytes:
  // writing unchanged models again could change bytes the signatures cover
  // without any marker saying so.
  bool keep_signed_bytes = false;
  if (!*decision) {
    const SignatureSources* known = baseline_sources(staged);
    auto inventory =
        known && edited
            ? inventory_embedded_content(
                  staged.package,
                  signature_sources_after(*known, staged.package, edited->relationship_sets,
                                          staged.baseline.get()))
            : inventory_embedded_content(staged.package);
    keep_signed_bytes = inventory && inventory->has_value();
  }
  // After a first commit the baseline is our own archive read back, and
  // what changed since can be read back entry by entry; so is what changed
  // since opening, when the package as opened reads back as itself. That
  // proof reads only the baseline, which the build reads but never changes,
  // so a large package has it made on a second thread beside the build.
  const bool known = staged.committed && staged.committed->baseline_reads_back;
  const bool prove = !known && staged.baseline;
  bool proved = false;
  std::optional<Result<opc::OpcPackage>> built;
  std::shared_ptr<const WrittenPresentationPart> written;
  const unsigned threads =
      prove && staged.baseline->parts.size() >= kPartsWorthASecondThread ? 2 : 1;
  opc::run_indexed(prove ? 2 : 1, threads, [&](size_t task) {
    if (task == 0) {
      // The staged record is consumed: its package becomes the built one.
      // Untouched models keep the bytes they were read from: only what the
      // edit changed is written.
      built.emplace(build_into(staged, std::move(staged.package),
                               keep_signed_bytes ? Keep::kUnchanged : Keep::kSources,
                               edited ? &*edited : nullptr, &written));
    } else {
      proved = reads_back_as_itself(*staged.baseline);
    }
  });
  if (!*built) return std::unexpected(std::move(built->error()));
  if (auto marked = write_signature_invalidation_marker(**built, *decision); !marked) {
    return std::unexpected(std::move(marked.error()));
  }
  staged.signatures_broken = staged.signatures_broken || *decision;
  staged.presentation_written = std::move(written);
  const opc::OpcPackage* baseline = known || proved ? staged.baseline.get() : nullptr;
  auto read_back = read_back_package(std::move(**built), baseline,
                                     staged.presentation_written && staged.presentation_written->clean
                                         ? staged.presentation_written->bytes
                                         : nullptr);
  if (!read_back) return std::unexpected(std::move(read_back.error()));
  // The archive's round trip, taken on any doubt, reads everything again.
  auto reopened = reopen_committed_package(std::move(read_back->package), staged,
                                           read_back->changes ? &*read_back->changes : nullptr);
  if (!reopened) return std::unexpected(std::move(reopened.error()));
  reopened->text_cache = std::move(staged.text_cache);
  // A verdict of broken signatures is never cleared by a commit.
  reopened->signatures_broken = *decision || staged.signatures_broken || reopened->signatures_broken;
  // Nothing can fail from here on.
  reopened->baseline = next_baseline(reopened->package);
  if (staged.baseline) {
    // Read back without the archive, the package differs from the baseline
    // only in the entries listed: their field ids are all that changed.
    if (read_back->changes && baseline == staged.baseline.get()) {
      carry_field_ids(*staged.baseline, reopened->baseline, read_back->changes->parts);
    } else {
      carry_field_ids(*staged.baseline, reopened->baseline);
    }
  }
  target = std::move(*reopened);
  return {};
}

void prepare_first_commit(Presentation& p) {
  if (!p.committed || !p.baseline) return;
  if (p.committed->baseline_reads_back && p.committed->numbered) return;
  auto state = std::make_shared<CommitState>(*p.committed);
  if (!state->baseline_reads_back) state->baseline_reads_back = reads_back_as_itself(*p.baseline);
  if (!state->numbered) {
    state->numbered = std::make_shared<const NumberedNameIndex>(build_numbered_name_index(*p.baseline));
  }
  p.committed = std::move(state);
}

Result<opc::OpcPackage> build_saved_package(const Presentation& p) {
  auto decision = signature_marker_decision(p);
  if (!decision) return std::unexpected(std::move(decision.error()));
  auto built = build_package(p, true);
  if (!built) return std::unexpected(std::move(built.error()));
  if (auto marked = write_signature_invalidation_marker(*built, *decision); !marked) {
    return std::unexpected(std::move(marked.error()));
  }
  return built;
}

Result<std::string> presentation_to_bytes(const Presentation& p) {
  auto built = build_saved_package(p);
  if (!built) return std::unexpected(std::move(built.error()));
  return zip_bytes(*built);
}

Result<bool> same_presentation_bytes(const Presentation& a, const Presentation& b) {
  Result<opc::PackageEntries> entries[2];
  const Presentation* records[2] = {&a, &b};
  for (int i = 0; i < 2; ++i) {
    auto built = build_saved_package(*records[i]);
    if (!built) return std::unexpected(std::move(built.error()));
    auto prepared = opc::prepare_package_entries(*built);
    if (!prepared) return std::unexpected(PresentationError::package(std::move(prepared.error())));
    entries[i] = std::move(*prepared);
  }
  const opc::PackageEntries& x = *entries[0];
  const opc::PackageEntries& y = *entries[1];
  if (x.content_types != y.content_types || x.package_relationships != y.package_relationships ||
      x.relationship_parts != y.relationship_parts || x.parts.size() != y.parts.size()) {
    return false;
  }
  for (size_t i = 0; i < x.parts.size(); ++i) {
    const auto& [name, bytes] = x.parts[i];
    if (name != y.parts[i].first) return false;
    // Parts an edit left alone share their buffer; only the others are read.
    if (bytes != y.parts[i].second && opc::view_of(bytes) != opc::view_of(y.parts[i].second)) {
      return false;
    }
  }
  return true;
}

Result<bool> same_notes_slide_bytes(const Presentation& a, const Presentation& b, uint64_t index) {
  if (index >= a.slides.size() || index >= b.slides.size()) return false;
  const std::optional<NotesEntry>& x = a.slides[index].notes;
  const std::optional<NotesEntry>& y = b.slides[index].notes;
  if (!x || !y || x->part_name != y->part_name) return false;
  const opc::SharedBytes stored = opc::part_buffer(a.package, x->part_name);
  const opc::SharedBytes other = opc::part_buffer(b.package, y->part_name);
  if (stored != other && (!stored || !other || *stored != *other)) return false;
  // The bytes a saving build gives the part on each side.
  auto emitted = [&](const ModelSlot<pml::NotesSlidePart>& slot) {
    return model_bytes_to_write(stored, x->part_name, slot, Keep::kUnchanged, pml::notes_slide_bytes_match,
                                pml::write_notes_slide);
  };
  auto first = emitted(x->notes);
  if (!first) return std::unexpected(std::move(first.error()));
  auto second = emitted(y->notes);
  if (!second) return std::unexpected(std::move(second.error()));
  return *first == *second;
}

Result<PackageClass> current_package_class(const Presentation& p) {
  auto type = opc::content_type_of(p.package.content_types, p.main_part_name);
  if (type) {
    if (auto found = package_class_of_content_type(*type)) return *found;
    return std::unexpected(PresentationError(f::UnsupportedPackageClass{std::string(*type)}));
  }
  return std::unexpected(PresentationError(f::UnsupportedPackageClass{}));
}

Result<std::string> presentation_save_bytes(const Presentation& p, const std::filesystem::path& path) {
  std::string file = path.filename().string();
  std::optional<PackageClass> wanted;
  size_t dot = file.rfind('.');
  if (dot != std::string::npos && dot != 0 && dot + 1 < file.size()) {
    wanted = package_class_of_extension(std::string_view(file).substr(dot + 1));
  }
  if (!wanted) return presentation_to_bytes(p);
  auto current = current_package_class(p);
  if (!current) return std::unexpected(std::move(current.error()));
  if (*current == *wanted) return presentation_to_bytes(p);

  const auto* main_rels = opc::part_relationships(p.package, p.main_part_name);
  if (package_class_is_macro_free(*wanted) && main_rels != nullptr &&
      opc::find_relationship_by_type(main_rels->relationships, rel_type::kVbaProject)) {
    return std::unexpected(PresentationError::mutation(
        PresentationErrorCode::kInvalidPresentationMutation, "save",
        path.string() +
            " cannot be written: the presentation carries a VBA project and the extension names "
            "a macro-free class, save it as .pptm, .potm, or .ppsm"));
  }
  // A class change rewrites the main part's content type, which breaks every
  // signature over it.
  bool marker = p.signatures_broken;
  if (!marker) {
    auto inventory = inventory_embedded_content(p.package);
    if (!inventory) return std::unexpected(std::move(inventory.error()));
    marker = inventory->has_value();
  }
  auto built = build_package(p, true);
  if (!built) return std::unexpected(std::move(built.error()));
  opc::set_override_content_type(built->content_types, p.main_part_name,
                                 package_class_content_type(*wanted));
  if (auto marked = write_signature_invalidation_marker(*built, marker); !marked) {
    return std::unexpected(std::move(marked.error()));
  }
  return zip_bytes(*built);
}

Result<void> save_presentation(const Presentation& p, const std::filesystem::path& path) {
  auto bytes = presentation_save_bytes(p, path);
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  auto saved = opc::save_file_atomically(path, *bytes, opc::kPackageSaveMessages);
  if (!saved) {
    return std::unexpected(PresentationError::package(opc::OpcError::io(std::move(saved.error()).about_path("save", path.native()))));
  }
  return {};
}

}  // namespace quarn::core
