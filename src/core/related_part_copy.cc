/*
 * Copies what a slide or notes part relates to into a destination package and rebuilds the
 * relationship set of the copy. copy_related_parts chooses a target for each internal relationship
 * by its type: pictures and media go to storage keyed by content, SmartArt to copy_diagram_graph,
 * other linked parts to copy_linked_part. PartNamer names the new diagram and linked parts, and
 * memos from source name to copy name keep shared parts shared and end cycles. Errors return at
 * once and leave the parts stored so far in the destination. settle_dangling_pictures works
 * afterwards on the picture records that copy_related_parts collected.
 */
#include "core/related_part_copy.hh"

#include <algorithm>
#include <array>
#include <span>
#include <vector>

#include "core/master_lookup.hh"
#include "core/media_source.hh"
#include "core/package_relations.hh"
#include "core/media_store.hh"
#include "core/picture_insert.hh"
#include "core/slide_jumps.hh"
#include "media/media_type.hh"
#include "opc/ascii_case.hh"
#include "opc/content_types.hh"
#include "opc/part_name.hh"
#include "pml/diagram_data.hh"
#include "xml/payload.hh"

namespace quarn::core {
namespace {

// Compared as a whole string. A slide can hold this relationship beside a plain video one to the
// same file; both go through copy_media.
constexpr std::string_view kRelatedPartCopyMediaType = "http://schemas.microsoft.com/office/2007/relationships/media";
// A copy of one SmartArt graph that the caller did not bound by memos of
// its own stops here: data parts can link diagram parts without end.
constexpr size_t kDiagramCopyBound = 128;

std::string lower(std::string_view text) { return opc::ascii_lowercase(text); }

// Accepts "rId" followed by one or more ASCII digits, so "rId7" passes while "rId", "rid7" and
// "rId7a" do not. The length test keeps a bare "rId" out, since all_of is true for an empty range.
bool is_rid_form(std::string_view id) {
  if (id.size() < 4 || !id.starts_with("rId")) return false;
  return std::all_of(id.begin() + 3, id.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The copied set's source list with a new list, following `ids`.
Result<opc::RelationshipSet> rebuilt_set(const opc::RelationshipSet& base,
                                         std::vector<opc::Relationship> list, const opc::IdRemap& ids) {
  auto set = opc::replace_relationship_list(base, std::move(list), ids);
  if (!set) return std::unexpected(PresentationError::package(std::move(set.error())));
  return std::move(*set);
}

// Sets the source's content type as the copy's Override when the
// destination would give it another (or none).
void carry_content_type(const opc::OpcPackage& source, std::string_view source_part,
                        opc::OpcPackage& destination, std::string_view copy, bool always) {
  auto type = opc::content_type_of(*source.content_types, source_part);
  // With no type known in the source there is nothing to carry, even when `always` is set.
  if (!type) return;
  auto current = opc::content_type_of(*destination.content_types, copy);
  // `always` writes the Override even where the destination already gives the copy the same type;
  // otherwise an equal type adds no entry.
  if (always || !current || *current != *type) {
    opc::set_override_content_type(destination.content_types, copy, *type);
  }
}

// Audio and video: kept when the destination already stores the same bytes
// under the name, else stored once per content, extension and type.
Result<std::string> copy_media(const opc::OpcPackage& source, Presentation& destination,
                               const std::string& media) {
  auto bytes = opc::part_bytes(source, media);
  if (!bytes) return std::unexpected(PresentationError::missing_part(media));
  if (auto held = opc::part_bytes(destination.package, media); held && *held == *bytes) return media;
  // Stands in for whatever the source leaves out: its extension is used when the name has none,
  // its content type when the source declares none. The bytes are asked first, then the extension,
  // and PNG is the last resort.
  const media::ImageFormat fallback =
      media::sniff_image_type(*bytes)
          .or_else([&]() -> std::optional<media::ImageFormat> {
            const size_t dot = media.rfind('.');
            if (dot == std::string::npos) return std::nullopt;
            return media::image_format_from_extension(std::string_view(media).substr(dot + 1));
          })
          .value_or(media::ImageFormat::kPng);
  const size_t dot = media.rfind('.');
  const size_t slash = media.rfind('/');
  // A dot counts only after the last slash: "media.v1/clip" has no extension, "media.v1/clip.mp4"
  // has "mp4".
  const bool has_extension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
  const std::string extension = has_extension ? media.substr(dot + 1)
                                              : std::string(media::image_canonical_extension(fallback));
  auto type = opc::content_type_of(*source.content_types, media);
  const std::string content_type =
      type ? std::string(*type) : std::string(media::image_content_type(fallback));
  return memoized_copy_target(destination.media.mut(), destination.package, *bytes, extension, content_type);
}

PresentationError diagram_bound_error() {
  return PresentationError::mutation(
      PresentationErrorCode::kInvalidPresentationMutation, "copy SmartArt diagram graph",
      "diagram graph exceeds the " + std::to_string(kDiagramCopyBound) + "-part copy bound");
}

// A copy of the SmartArt graph rooted at `root`: every diagram part it
// reaches gets a copy of its own, pictures are interned, slide jumps follow
// the import's slide map (`jumps`; dropped when their slide does not come
// along), anything else keeps its name. Depth first, a part named in the
// memo before it is followed.
Result<std::string> copy_diagram_graph(const opc::OpcPackage& source, Presentation& destination,
                                       const std::string& root, PartNameMap& memo, bool bounded,
                                       const SlideImportContext* jumps, PartNamer& namer) {
  if (auto hit = memo.find(root); hit != memo.end()) return hit->second;
  // Names a part not yet copied and stores its bytes.
  auto enter = [&](const std::string& part) -> Result<std::string> {
    // Tested before the part is named, so 128 parts fit and the next one fails. The count is the
    // size of the memo, which every graph met in the same copy_related_parts call shares.
    if (bounded && memo.size() >= kDiagramCopyBound) return std::unexpected(diagram_bound_error());
    std::string copy = namer.like(destination.package, part);
    memo.emplace(part, copy);
    opc::SharedBytes bytes = opc::part_buffer(source, part);
    if (!bytes) return std::unexpected(PresentationError::missing_part(part));
    // Stored before the part is processed, so the new name is taken in the package; the bytes are
    // written again once the part's XML has been checked.
    opc::set_part_bytes(destination.package, copy, bytes);
    return copy;
  };
  auto root_copy = enter(root);
  if (!root_copy) return root_copy;
  // Holds source names that already have a copy in the memo. A part is pushed only right after
  // enter() named it, so each one is processed once even when diagram parts refer back to each
  // other.
  std::vector<std::string> stack = {root};
  while (!stack.empty()) {
    const std::string part = std::move(stack.back());
    stack.pop_back();
    const std::string copy = memo.at(part);
    auto bytes = opc::part_bytes(source, part);
    if (!bytes) return std::unexpected(PresentationError::missing_part(part));
    carry_content_type(source, part, destination.package, copy, true);
    const opc::RelationshipSet* set = opc::part_relationships(source, part);
    // A working copy, because retargeting consumes it. A part without a set goes on with an empty
    // one, and the null `set` later keeps a set from being stored for its copy.
    opc::RelationshipSet base = set ? *set : opc::RelationshipSet{};
    std::optional<std::string> retargeted_xml;
    if (jumps != nullptr && set != nullptr) {
      // Must run before the list is built: it can change both the XML and the relationships, and
      // the loop below reads the relationships it returns.
      auto retargeted = retarget_imported_hyperlinks(*jumps, part, std::nullopt, std::string(*bytes), std::move(base));
      if (!retargeted) return std::unexpected(std::move(retargeted.error()));
      retargeted_xml = std::move(retargeted->xml);
      base = std::move(retargeted->relationships);
    }
    const std::string_view xml = retargeted_xml ? std::string_view(*retargeted_xml) : *bytes;
    std::vector<opc::Relationship> list;
    for (const opc::Relationship& r : base.relationships) {
      opc::Relationship out = r;
      if (!opc::relationship_is_external(r)) {
        const std::string target = opc::resolve_relationship_target(part, r.target);
        // The default keeps the resolved source name; only the branches below replace it.
        std::string chosen = target;
        if (is_picture_relationship(r.rel_type)) {
          auto picture = intern_picture(source, destination, target, r.rel_type);
          if (!picture) return std::unexpected(std::move(picture.error()));
          chosen = std::move(*picture);
        } else if (jumps != nullptr && jumps->slide_map != nullptr && rel_type::is_office(r.rel_type, "slide")) {
          // Only jumps to slides of the map are left.
          if (auto mapped = jumps->slide_map->find(target); mapped != jumps->slide_map->end()) {
            chosen = mapped->second;
          }
        } else if (diagram_relationship_types(r.rel_type)) {
          // A hit is a part copied earlier or still waiting on the stack. Either way its final
          // name is known, so the reference can be written now.
          if (auto hit = memo.find(target); hit != memo.end()) {
            chosen = hit->second;
          } else {
            auto entered = enter(target);
            if (!entered) return entered;
            chosen = std::move(*entered);
            stack.push_back(target);
          }
        }
        // Targets are relative to the folder of the part holding them, so the reference is
        // computed from the copy's name, not the source's.
        out.target = relative_part_reference(copy, chosen);
      }
      list.push_back(std::move(out));
    }
    // Runs the payload rules over the part; its ids stay as they are.
    xml::IdMap same;
    // Maps each id to itself, so that the rewriting pass serves as a check and its output replaces
    // the bytes stored by enter(). The ids come from `base`, which may have lost dropped jumps.
    for (const opc::Relationship& r : base.relationships) same[r.id] = r.id;
    auto checked = xml::remap_relationship_ids(xml, same, false);
    if (!checked) return std::unexpected(malformed_part_error_from_xml(part, checked.error()));
    opc::set_part_bytes(destination.package, copy, std::move(*checked));
    auto rebuilt = rebuilt_set(base, std::move(list), {});
    if (!rebuilt) return std::unexpected(std::move(rebuilt.error()));
    // The set is always rebuilt but stored only if the source part had one.
    if (set != nullptr) opc::set_part_relationships(destination.package, copy, std::move(*rebuilt));
  }
  return *root_copy;
}

}  // namespace

// Splits the source name and leaves the number to numbered(): "ppt/charts/chart12.xml" gives
// folder "ppt/charts", stem "chart" and extension "xml", so the copy becomes chart13.xml if 12 is
// the largest number in use.
std::string PartNamer::like(const opc::OpcPackage& package, std::string_view source_part) {
  const size_t slash = source_part.rfind('/');
  std::string_view folder = slash == std::string_view::npos ? std::string_view() : source_part.substr(0, slash);
  std::string_view file = slash == std::string_view::npos ? source_part : source_part.substr(slash + 1);
  const size_t dot = file.rfind('.');
  std::string_view stem = dot == std::string_view::npos ? file : file.substr(0, dot);
  // A file name without a dot gets "xml" as its extension.
  std::string_view extension = dot == std::string_view::npos ? "xml" : file.substr(dot + 1);
  while (!stem.empty() && stem.back() >= '0' && stem.back() <= '9') stem.remove_suffix(1);
  // A name made of digits alone, such as "7.xml", has no stem left after stripping, so its copies
  // are numbered as "part".
  if (stem.empty()) stem = "part";
  return numbered(package, folder, stem, extension);
}

namespace {

// Lower case and no trailing slash make "ppt/Charts/" and "ppt/charts" share one counter. The line
// feed keeps the two pieces apart: without it "ab" with "c" and "a" with "bc" would give the same
// key.
std::string folder_key(std::string_view directory, std::string_view prefix) {
  std::string key = lower(directory);
  while (!key.empty() && key.back() == '/') key.pop_back();
  key += '\n';
  key += lower(prefix);
  return key;
}

}  // namespace

void PartNamer::prime(const opc::OpcPackage& package, std::span<const Stem> stems) {
  struct Pending {
    std::string key;
    NumberedPartNames names;
    std::optional<uint64_t> largest;
  };
  std::vector<Pending> pending;
  for (const auto& [directory, prefix] : stems) {
    std::string key = folder_key(directory, prefix);
    // A folder already known keeps its counter; reading it again could hand out numbers that were
    // given out but not yet stored.
    if (names_.contains(key)) continue;
    pending.push_back({std::move(key), empty_numbered_names(directory, prefix), std::nullopt});
  }
  if (pending.empty()) return;
  // The index is used only if it can answer for every pending folder. One folder it cannot serve
  // forces the pass over all names, and that pass then answers for the rest at no extra reading.
  if (index_ && std::ranges::all_of(pending, [](const Pending& f) { return numbered_name_indexable(f.names); })) {
    for (Pending& folder : pending) folder.largest = indexed_largest(package, folder.names);
  } else {
    // One pass over the names for every folder: the names are what costs.
    for (const auto& [name, bytes] : package.parts) {
      for (Pending& folder : pending) {
        if (auto number = numbered_name_number(folder.names, name);
            number && (!folder.largest || *number > *folder.largest)) {
          folder.largest = number;
        }
      }
    }
  }
  for (Pending& folder : pending) {
    Folder primed{std::move(folder.names), std::nullopt};
    // With no number found, the empty set is already complete and partial_up_to stays unset. With
    // 12 as the largest, only 12 is entered as taken, counting goes on from there, and
    // partial_up_to = 12 records that lower numbers are unknown.
    if (folder.largest) {
      primed.names.taken.insert(*folder.largest);
      settle_next_number(primed.names);
      primed.partial_up_to = folder.largest;
    }
    // emplace keeps the first entry, so a stem listed twice in one call does no harm: both were
    // read from the same package.
    names_.emplace(std::move(folder.key), std::move(primed));
  }
}

PartNamer::PartNamer(const Presentation& p) {
  // The index and the package it describes are taken together or not at all. Without them index_
  // stays null and prime() reads the package's names.
  if (p.committed && p.committed->numbered && p.baseline) {
    index_ = p.committed->numbered;
    indexed_ = p.baseline;
  }
}

// Combines two sources: numbers from names added since the indexed package, and the index's own
// numbers less those of removed names. Call it only with index_ and indexed_ set, as prime() does;
// neither is checked here.
std::optional<uint64_t> PartNamer::indexed_largest(const opc::OpcPackage& package,
                                                   const NumberedPartNames& names) const {
  // The names added or removed since the indexed package: the maps share
  // every bucket the package has not changed since, so this reads few.
  const std::string key = numbered_name_key(names);
  std::vector<std::pair<std::string, uint64_t>> numbers;
  std::optional<uint64_t> largest;
  std::vector<uint64_t> removed;
  package.parts.visit_unshared(indexed_->parts, [&](const std::string& name, const auto* mine, const auto* theirs) {
    // Present on both sides means that only the content changed, which leaves the numbers as they
    // were. After this test, a null `mine` is a removed name and a null `theirs` an added one.
    if ((mine == nullptr) == (theirs == nullptr)) return;
    numbers.clear();
    append_name_numbers(name, numbers);
    // One name may yield numbers for several folder keys; only those of the folder asked about
    // count.
    for (const auto& [folder, number] : numbers) {
      if (folder != key) continue;
      if (mine == nullptr) {
        removed.push_back(number);
      } else if (!largest || number > *largest) {
        largest = number;
      }
    }
  });
  auto held = index_->folders.find(key);
  // The index knows no number in this folder, so only added names can supply one.
  if (held == index_->folders.end()) return largest;
  // The largest held number that no removed name took away.
  std::ranges::sort(removed);
  // Both lists are walked downwards from their largest number. With 3, 7 and 9 held and 7 and 9
  // removed, 9 and 7 cancel out and 3 is the answer, unless an added name brought a larger one.
  const NumberedNameIndex::Numbers& in_use = *held->second;
  for (auto it = in_use.rbegin(); it != in_use.rend(); ++it) {
    while (!removed.empty() && removed.back() > *it) removed.pop_back();
    if (!removed.empty() && removed.back() == *it) {
      removed.pop_back();
      continue;
    }
    // The first surviving held number is the largest, so the walk ends here; an added number above
    // it still wins.
    if (!largest || *it > *largest) largest = *it;
    break;
  }
  return largest;
}

std::string PartNamer::numbered(const opc::OpcPackage& package, std::string_view directory,
                                std::string_view prefix, std::string_view extension) {
  auto it = names_.find(folder_key(directory, prefix));
  if (it == names_.end()) {
    // The first request for a folder and stem primes it alone. Calling prime() beforehand with
    // several stems saves a pass over the names for each.
    const Stem stem{directory, prefix};
    prime(package, std::span(&stem, 1));
    it = names_.find(folder_key(directory, prefix));
  }
  Folder& folder = it->second;
  for (;;) {
    // Counting from the largest number hands out what the allocator primed
    // with every number would, until the count wraps to numbers at or below
    // it (or starts there, at the very top): from then on every number in
    // use counts, with those handed out so far.
    if (folder.partial_up_to && folder.names.next <= *folder.partial_up_to) {
      NumberedPartNames every = collect_numbered_names(directory, prefix, package_part_names(package));
      // Numbers handed out but perhaps not yet stored are missing from the package, so they are
      // merged in; the position of the count is carried over as well.
      every.taken.insert(folder.names.taken.begin(), folder.names.taken.end());
      every.next = folder.names.next;
      folder.names = std::move(every);
      folder.partial_up_to.reset();
    }
    std::string name = next_free_numbered_name(folder.names, extension);
    // The name is returned without being stored. Within one namer the counter keeps it from coming
    // up again; a second namer on the same package sees it only once the caller has stored the
    // part.
    if (opc::resolve_part_data_key(package, name) == nullptr) return name;
  }
}

bool diagram_relationship_types(std::string_view type) {
  return rel_type::is_office(type, "diagramData") || rel_type::is_office(type, "diagramLayout") ||
         rel_type::is_office(type, "diagramQuickStyle") || rel_type::is_office(type, "diagramColors") ||
         pml::is_diagram_drawing_relationship(type);
}

// In copy_related_parts this matters only when context.import is set; otherwise such a
// relationship keeps pointing at the part with the source's name.
bool is_linked_part_relationship(std::string_view type) {
  return rel_type::is_office(type, "chart") || type == "http://schemas.microsoft.com/office/2014/relationships/chartEx" ||
         is_embedded_object_relationship(type) || rel_type::is_office(type, "vmlDrawing") || rel_type::is_office(type, "comments") ||
         type == rel_type::kTags || type == rel_type::kCustomXml || type == rel_type::kModel3d ||
         type == rel_type::kThemeOverride || type == rel_type::kControl;
}

bool is_picture_relationship(std::string_view type) { return type == rel_type::kImage || type == rel_type::kHdPhoto; }

bool is_embedded_object_relationship(std::string_view type) {
  return type == rel_type::kOleObject || type == rel_type::kStrictOleObject || type == rel_type::kPackage;
}

Result<std::string> intern_picture(const opc::OpcPackage& source, Presentation& destination,
                                   const std::string& part, std::string_view type) {
  // HD Photo takes the path that trusts the declared type, with its usual content type as fallback
  // when the source gives none.
  if (type != rel_type::kImage) return intern_declared_picture(source, destination, part, "image/vnd.ms-photo");
  opc::SharedBytes bytes = opc::part_buffer(source, part);
  if (!bytes) return std::unexpected(PresentationError::missing_part(part));
  return intern_media_part(destination, bytes, part);
}

Result<std::string> intern_declared_picture(const opc::OpcPackage& source, Presentation& destination,
                                            const std::string& part, std::string_view fallback) {
  opc::SharedBytes bytes = opc::part_buffer(source, part);
  if (!bytes) return std::unexpected(PresentationError::missing_part(part));
  const std::optional<std::string_view> content_type = opc::content_type_of(*source.content_types, part);
  // Only the file name is passed on. For a name without a slash, npos + 1 wraps to 0 and the whole
  // name is used.
  return intern_media_part(destination, bytes, part.substr(part.rfind('/') + 1), content_type.value_or(fallback));
}

Result<std::string> copy_linked_part(const opc::OpcPackage& source, Presentation& destination,
                                     const std::string& part, PartNameMap& memo, PartNamer& namer,
                                     LinkedPictures pictures) {
  // A part copied earlier under this memo is reused with its closure, so two charts sharing a
  // workbook still share it after the copy.
  if (auto hit = memo.find(part); hit != memo.end()) return hit->second;
  // Names the whole closure first, depth first in relationship order (the
  // order a recursive copy would meet the parts in), then writes each part.
  std::vector<std::string> named;
  std::vector<std::string> stack = {part};
  while (!stack.empty()) {
    std::string next = std::move(stack.back());
    stack.pop_back();
    // A part can be pushed by several parents before its turn comes, so the memo is asked again
    // here. This also ends cycles.
    if (memo.contains(next)) continue;
    if (!opc::part_bytes(source, next)) return std::unexpected(PresentationError::missing_part(next));
    std::string copy = namer.like(destination.package, next);
    // Reserved at once, so the next name of this folder and stem differs.
    opc::set_part_bytes(destination.package, copy, opc::part_buffer(source, next));
    memo.emplace(next, std::move(copy));
    named.push_back(next);
    const opc::RelationshipSet* set = opc::part_relationships(source, next);
    if (set == nullptr) continue;
    // Pushed in reverse so that the first relationship is popped first: for A and B, A and all it
    // reaches are named before B.
    for (auto r = set->relationships.rbegin(); r != set->relationships.rend(); ++r) {
      // This filter must match the choice in the writing loop below, which looks up every internal
      // target that is not a picture in the memo. Skipping another kind here would make memo.at
      // throw there.
      if (opc::relationship_is_external(*r) || is_picture_relationship(r->rel_type)) continue;
      stack.push_back(opc::resolve_relationship_target(next, r->target));
    }
  }
  // By now every part of the closure has its name, so parts that refer to each other can be
  // written in one pass.
  for (const std::string& name : named) {
    const std::string& copy = memo.at(name);
    carry_content_type(source, name, destination.package, copy, false);
    const opc::RelationshipSet* set = opc::part_relationships(source, name);
    if (set == nullptr) continue;
    std::vector<opc::Relationship> list;
    for (const opc::Relationship& r : set->relationships) {
      opc::Relationship out = r;
      if (!opc::relationship_is_external(r)) {
        const std::string target = opc::resolve_relationship_target(name, r.target);
        std::string chosen;
        if (is_picture_relationship(r.rel_type)) {
          auto picture = pictures == LinkedPictures::kDeclared
                             ? intern_declared_picture(source, destination, target, "application/octet-stream")
                             : intern_picture(source, destination, target, r.rel_type);
          if (!picture) return std::unexpected(std::move(picture.error()));
          chosen = std::move(*picture);
        } else {
          // at() is sound because the naming loop followed this same relationship.
          chosen = memo.at(target);
        }
        out.target = relative_part_reference(copy, chosen);
      }
      list.push_back(std::move(out));
    }
    auto rebuilt = rebuilt_set(*set, std::move(list), {});
    if (!rebuilt) return std::unexpected(std::move(rebuilt.error()));
    opc::set_part_relationships(destination.package, copy, std::move(*rebuilt));
  }
  return memo.at(part);
}

// Walks the relationships once to choose targets and ids, then mends copied diagram data with the
// finished id map, and last rebuilds the set. The caller stores the returned set and uses `ids` to
// rewrite the XML of the new part.
Result<RelatedPartCopy> copy_related_parts(const opc::OpcPackage& source, Presentation& destination,
                                           std::string_view source_part, std::string_view new_part,
                                           const opc::RelationshipSet& relationships,
                                           const PartCopyContext& context, PartNamer& namer) {
  PartNameMap own_diagram_memo;
  PartNameMap own_linked_memo;
  // Both memos must be given; with only one, neither is used. The flag decides two more things:
  // without supplied memos the diagram copy is bounded and plain ids are renumbered.
  const bool supplied = context.diagram_memo != nullptr && context.linked_memo != nullptr;
  PartNameMap& diagram_memo = supplied ? *context.diagram_memo : own_diagram_memo;
  PartNameMap& linked_memo = supplied ? *context.linked_memo : own_linked_memo;
  const std::string source_name(source_part);

  RelatedPartCopy out;
  std::vector<opc::Relationship> list;
  uint32_t counter = 1;
  for (const opc::Relationship& r : relationships.relationships) {
    opc::Relationship copy = r;
    bool dangling = false;
    if (!opc::relationship_is_external(r)) {
      const std::string resolved = opc::resolve_relationship_target(source_name, r.target);
      const std::string_view type = r.rel_type;
      // Unless a branch below chooses otherwise, the copy points at the part of the same name, as
      // with a layout when no destination layout is given.
      std::string chosen = resolved;
      std::string fragment;
      bool as_written = false;
      if (type == rel_type::kComments) {
        if (context.new_comment_part) chosen = *context.new_comment_part;
      } else if (rel_type::is_office(type, "slide")) {
        // The default-made iterator only fills the type; slide_map is tested before it is ever
        // compared.
        const auto mapped = context.slide_map ? context.slide_map->find(resolved) : SlideMap::const_iterator();
        if (context.slide_map && mapped != context.slide_map->end()) {
          chosen = mapped->second;
        } else if (context.owner_slide) {
          // A slide outside the map falls back to the owner, which is how the link of a notes part
          // back to its slide comes to name the new slide.
          chosen = *context.owner_slide;
        }
      } else if (rel_type::is_office(type, "notesSlide")) {
        if (context.new_notes_slide) chosen = *context.new_notes_slide;
      } else if (rel_type::is_office(type, "slideLayout")) {
        if (context.destination_layout) chosen = *context.destination_layout;
      } else if (rel_type::is_office(type, "notesMaster")) {
        if (context.destination_notes_master) chosen = *context.destination_notes_master;
      } else if (type == rel_type::kHyperlink) {
        // Slide jumps the copy keeps lead to slides of the map; a part is
        // carried as a linked part.
        HyperlinkTarget link = internal_hyperlink_target(source, source_name, r.target);
        fragment = std::move(link.fragment);
        if (link.kind == HyperlinkTarget::Kind::kElsewhere) {
          // The target leads to something that is not a part here, so its text is kept untouched.
          as_written = true;
        } else if (auto mapped = context.slide_map ? context.slide_map->find(link.part) : SlideMap::const_iterator();
                   context.slide_map && mapped != context.slide_map->end()) {
          chosen = mapped->second;
        } else if (link.kind == HyperlinkTarget::Kind::kPart && context.import) {
          auto linked = copy_linked_part(source, destination, link.part, linked_memo, namer);
          if (!linked) return std::unexpected(std::move(linked.error()));
          chosen = std::move(*linked);
        } else {
          chosen = std::move(link.part);
        }
      } else if (is_picture_relationship(type) && !opc::part_bytes(source, resolved)) {
        // Some programs write pictures that point at no part: the copy points
        // at the same nothing, and draws and exports as the source does.
        dangling = true;
        // The written text is kept if it means the same from the new part's folder, as
        // "../media/a.png" does from both ppt/slides and ppt/notesSlides. Otherwise a new
        // reference to the same absent name is written.
        as_written = opc::resolve_relationship_target(new_part, r.target) == resolved;
      } else if (is_picture_relationship(type)) {
        auto picture = intern_picture(source, destination, resolved, type);
        if (!picture) return std::unexpected(std::move(picture.error()));
        chosen = std::move(*picture);
      } else if (rel_type::is_office(type, "audio") || rel_type::is_office(type, "video") || type == kRelatedPartCopyMediaType) {
        // Unlike a picture, an audio or video target that names no part fails the whole copy.
        auto media = copy_media(source, destination, resolved);
        if (!media) return std::unexpected(std::move(media.error()));
        chosen = std::move(*media);
      } else if (diagram_relationship_types(type)) {
        auto graph = copy_diagram_graph(source, destination, resolved, diagram_memo, !supplied, context.jumps, namer);
        if (!graph) return std::unexpected(std::move(graph.error()));
        chosen = std::move(*graph);
      } else if (is_linked_part_relationship(type) && context.import) {
        auto linked = copy_linked_part(source, destination, resolved, linked_memo, namer);
        if (!linked) return std::unexpected(std::move(linked.error()));
        chosen = std::move(*linked);
      }
      // The fragment is appended as it is, so it has to bring its own "#".
      if (!as_written) copy.target = relative_part_reference(new_part, chosen) + fragment;
    }
    // A copy inside one presentation renumbers the plain "rId" ids.
    if (!supplied && is_rid_form(r.id)) copy.id = "rId" + std::to_string(counter++);
    // Unchanged ids are entered too, so the map covers the whole input set.
    out.ids[r.id] = copy.id;
    if (dangling && context.dangling_pictures != nullptr) {
      // Records the resolved name the copy now points at, with moved_to empty. Parts stored later
      // may take that very name, which is what settle_dangling_pictures looks for.
      context.dangling_pictures->push_back(
          {std::string(new_part), copy.id, source_name, r.id, context.jumps ? context.jumps->source_slide_index : 0,
           opc::resolve_relationship_target(new_part, copy.target), std::nullopt});
    }
    list.push_back(std::move(copy));
  }

  // A copied data part names its drawing part by an id of this part's own
  // set, which may just have changed.
  for (const opc::Relationship& r : relationships.relationships) {
    if (opc::relationship_is_external(r) || !rel_type::is_office(r.rel_type, "diagramData")) continue;
    auto hit = diagram_memo.find(opc::resolve_relationship_target(source_name, r.target));
    if (hit == diagram_memo.end()) continue;
    const std::string& data = hit->second;
    // Read from the destination, not the source, because copy_diagram_graph may already have
    // changed the copy's hyperlinks.
    auto bytes = opc::part_bytes(destination.package, data);
    if (!bytes) return std::unexpected(PresentationError::missing_part(data));
    auto model = pml::read_diagram_data_model(*bytes);
    if (!model) return std::unexpected(malformed_part_error_from_xml(data, model.error()));
    if (auto rewritten = pml::rewrite_diagram_relationships(*model, out.ids); !rewritten) {
      return std::unexpected(malformed_part_error_from_xml(data, rewritten.error()));
    }
    opc::set_part_bytes(destination.package, data, pml::write_diagram_data_model(*model));
  }

  auto rebuilt = rebuilt_set(relationships, std::move(list), out.ids);
  if (!rebuilt) return std::unexpected(std::move(rebuilt.error()));
  out.relationships = std::move(*rebuilt);
  return out;
}

Result<void> settle_dangling_pictures(opc::OpcPackage& package, std::span<DanglingPicture> pictures) {
  for (DanglingPicture& picture : pictures) {
    // After an earlier call the picture points at its moved name, so that is the one tested.
    // Repeated calls change nothing until a part takes it.
    const std::string& now = picture.moved_to ? *picture.moved_to : picture.target;
    if (opc::resolve_part_data_key(package, now) == nullptr) continue;
    const opc::RelationshipSet* set = opc::part_relationships(package, picture.part);
    if (set == nullptr) continue;
    // Built from the first target, not the moved one, so suffixes do not pile up:
    // "image9.png.missing", then "image9.png.missing2", then "image9.png.missing3".
    std::string unused = picture.target + ".missing";
    for (uint64_t n = 2; opc::resolve_part_data_key(package, unused) != nullptr; ++n) {
      unused = picture.target + ".missing" + std::to_string(n);
    }
    std::vector<opc::Relationship> list = set->relationships.values();
    for (opc::Relationship& r : list) {
      if (r.id == picture.id) r.target = relative_part_reference(picture.part, unused);
    }
    auto rebuilt = rebuilt_set(*set, std::move(list), {});
    if (!rebuilt) return std::unexpected(std::move(rebuilt.error()));
    opc::set_part_relationships(package, picture.part, std::move(*rebuilt));
    // Recorded only after the new set is stored, so the record matches what the package says.
    picture.moved_to = std::move(unused);
  }
  return {};
}

}  // namespace quarn::core
