#include "core/import_comments.hh"

#include <map>
#include <set>

#include "core/package_relations.hh"
#include "opc/content_types.hh"
#include "opc/part_name.hh"
#include "opc/relationships_merge.hh"
#include "pml/classic_comments.hh"
#include "xml/payload.hh"

namespace quarn::core {
namespace {

namespace f = error_fields;
constexpr std::string_view kCommentsType = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/comments";
constexpr std::string_view kAuthorsType =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/commentAuthors";
constexpr std::string_view kOperation = "import classic comments";

PresentationError refused(std::string reason) {
  return PresentationError::mutation(PresentationErrorCode::kInvalidPresentationMutation, std::string(kOperation),
                                     std::move(reason));
}

// The comment list of one slide part, or nothing.
Result<std::optional<std::string>> comment_list_of(const opc::OpcPackage& package, const std::string& slide,
                                                   bool count_check) {
  const opc::RelationshipSet* set = opc::part_relationships(package, slide);
  if (set == nullptr) return std::optional<std::string>();
  auto links = opc::relationships_of_type(set->relationships, kCommentsType);
  if (links.empty()) return std::optional<std::string>();
  if (count_check && links.size() > 1) {
    return std::unexpected(PresentationError(f::DuplicateRelationships{slide, std::string(kCommentsType), links.size()}));
  }
  if (auto internal = require_internal_relationship(slide, *links.front()); !internal) {
    return std::unexpected(internal.error());
  }
  return std::optional<std::string>(opc::resolve_relationship_target(slide, links.front()->target));
}

// Every comment list the slides reach, each once, in slide order.
Result<std::vector<pml::ClassicCommentPart>> all_comment_lists(const opc::OpcPackage& package,
                                                               const std::vector<SlideEntry>& slides) {
  std::vector<pml::ClassicCommentPart> out;
  std::set<std::string> seen;
  for (const SlideEntry& slide : slides) {
    auto list = comment_list_of(package, slide.part_name, false);
    if (!list) return std::unexpected(std::move(list.error()));
    if (!*list || !seen.insert(**list).second) continue;
    auto bytes = part_bytes_or_missing(package, **list);
    if (!bytes) return std::unexpected(std::move(bytes.error()));
    out.push_back({**list, std::string(*bytes)});
  }
  return out;
}

// The one author list a presentation part relates to, or nothing.
Result<std::optional<std::string>> author_list_of(const opc::OpcPackage& package, const std::string& main) {
  const opc::RelationshipSet* set = opc::part_relationships(package, main);
  if (set == nullptr) return std::optional<std::string>();
  auto links = opc::relationships_of_type(set->relationships, kAuthorsType);
  if (links.size() > 1) {
    return std::unexpected(PresentationError(f::DuplicateRelationships{main, std::string(kAuthorsType), links.size()}));
  }
  if (links.empty()) return std::optional<std::string>();
  if (auto internal = require_internal_relationship(main, *links.front()); !internal) {
    return std::unexpected(internal.error());
  }
  return std::optional<std::string>(opc::resolve_relationship_target(main, links.front()->target));
}

}  // namespace

Result<void> import_classic_comments(Presentation& destination, const Presentation& source,
                                     const opc::OpcPackage& source_package, const std::vector<uint64_t>& selected,
                                     PartNameMap& part_map, PartNamer& namer) {
  std::vector<pml::ClassicCommentPart> chosen;
  std::set<std::string> seen;
  for (uint64_t index : selected) {
    auto list = comment_list_of(source_package, source.slides[index].part_name, true);
    if (!list) return std::unexpected(std::move(list.error()));
    if (!*list || !seen.insert(**list).second) continue;
    auto bytes = part_bytes_or_missing(source_package, **list);
    if (!bytes) return std::unexpected(std::move(bytes.error()));
    chosen.push_back({**list, std::string(*bytes)});
  }
  if (chosen.empty()) return {};

  auto every = all_comment_lists(source_package, *source.slides);
  if (!every) return std::unexpected(std::move(every.error()));
  auto parents = pml::collect_classic_parent_closure(chosen, *every);
  if (!parents) return std::unexpected(refused(xml::to_string(parents.error())));

  // Each chosen list with its parents appended, and the relationship set
  // it will carry (the parents' lists may bring external links).
  std::map<std::string, opc::RelationshipSet> prepared;
  std::map<std::string, bool> widened;
  for (pml::ClassicCommentPart& part : chosen) {
    const opc::RelationshipSet* own = opc::part_relationships(source_package, part.name);
    opc::RelationshipSet set = own ? *own : opc::RelationshipSet{};
    std::map<std::string, opc::IdRemap> merged_from;
    auto additions = parents->find(part.name);
    if (additions != parents->end()) {
      for (const pml::ClassicParentAddition& parent : additions->second) {
        auto cached = merged_from.find(parent.source_part);
        if (cached == merged_from.end()) {
          const opc::RelationshipSet* theirs = opc::part_relationships(source_package, parent.source_part);
          opc::RelationshipSet parent_set = theirs ? *theirs : opc::RelationshipSet{};
          for (const opc::Relationship& r : parent_set.relationships) {
            if (!opc::relationship_is_external(r)) {
              return std::unexpected(refused(parent.source_part + " parent scope has unsupported internal relationships"));
            }
          }
          auto merged = opc::merge_relationships(set, parent_set);
          if (!merged) return std::unexpected(PresentationError::package(std::move(merged.error())));
          set = std::move(merged->set);
          cached = merged_from.emplace(parent.source_part, std::move(merged->remap)).first;
        }
        const xml::IdMap ids(cached->second.begin(), cached->second.end());
        auto remapped = xml::remap_relationship_ids(parent.bytes, ids, false);
        if (!remapped) return std::unexpected(refused(xml::to_string(remapped.error())));
        auto appended = pml::append_classic_comment_elements(part.bytes, *remapped);
        if (!appended) return std::unexpected(refused(xml::to_string(appended.error())));
        part.bytes = std::move(*appended);
        widened[part.name] = true;
      }
    }
    prepared[part.name] = std::move(set);
  }

  auto source_authors = author_list_of(source_package, source.main_part_name);
  if (!source_authors) return std::unexpected(std::move(source_authors.error()));
  auto destination_authors = author_list_of(destination.package, destination.main_part_name);
  if (!destination_authors) return std::unexpected(std::move(destination_authors.error()));
  if (!*source_authors) {
    return std::unexpected(malformed_part_error_from_str(source.main_part_name,
                                                         "classic comments have no commentAuthors relationship"));
  }
  auto ours = all_comment_lists(destination.package, *destination.slides);
  if (!ours) return std::unexpected(std::move(ours.error()));
  auto their_author_bytes = part_bytes_or_missing(source_package, **source_authors);
  if (!their_author_bytes) return std::unexpected(std::move(their_author_bytes.error()));
  std::optional<std::string_view> our_author_bytes;
  if (*destination_authors) {
    auto bytes = part_bytes_or_missing(destination.package, **destination_authors);
    if (!bytes) return std::unexpected(std::move(bytes.error()));
    our_author_bytes = *bytes;
  }
  std::vector<std::string_view> our_lists;
  for (const pml::ClassicCommentPart& part : *ours) our_lists.push_back(part.bytes);
  auto merged = pml::merge_classic_comments(*their_author_bytes, our_author_bytes, chosen, our_lists);
  if (!merged) return std::unexpected(malformed_part_error_from_xml(**source_authors, merged.error()));

  const std::string authors =
      *destination_authors ? **destination_authors : namer.like(destination.package, **source_authors);
  part_map[**source_authors] = authors;
  opc::set_part_bytes(destination.package, authors, std::move(merged->author_list));
  auto author_type = opc::content_type_of(*source_package.content_types, **source_authors);
  if (!author_type) return std::unexpected(malformed_part_error_from_str(**source_authors, "classic authors have no content type"));
  opc::set_override_content_type(destination.package.content_types, authors, *author_type);
  opc::RelationshipSet& main = opc::part_relationships_entry(destination.package, destination.main_part_name);
  if (opc::find_relationship_by_type(main.relationships, kAuthorsType) == nullptr) {
    opc::add_relationship(main, kAuthorsType, relative_part_reference(destination.main_part_name, authors));
  }

  for (const pml::ClassicCommentPart& part : chosen) {
    const std::string copy = namer.like(destination.package, part.name);
    auto type = opc::content_type_of(*source_package.content_types, part.name);
    if (!type) return std::unexpected(malformed_part_error_from_str(part.name, "classic comments have no content type"));
    opc::set_part_bytes(destination.package, copy, merged->comment_lists.at(part.name));
    opc::set_override_content_type(destination.package.content_types, copy, *type);
    if (opc::part_relationships(source_package, part.name) != nullptr || widened[part.name]) {
      opc::set_part_relationships(destination.package, copy, prepared[part.name]);
    }
    part_map[part.name] = copy;
  }
  return {};
}

}  // namespace quarn::core
