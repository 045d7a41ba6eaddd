/*
 * Carries comments of imported slides into another presentation, with one path for classic
 * comments and one for modern ones. The classic path gathers the selected slides' lists, appends
 * the parents their replies need, merges authors and comments with the destination's, then writes
 * parts, content types and relationships into the destination package. The modern path works on
 * one parsed list: it settles authors first, then comment and reply ids, and rewrites the list
 * with both maps before turning it into XML. The classic path records its copies in the part map,
 * while the modern one returns its result and adds authors to the destination's shared list.
 */
#include "core/import_comments.hh"

#include <cstdio>
#include <map>
#include <set>

#include "core/modern_comment_edits.hh"
#include "core/package_relations.hh"
#include "opc/content_types.hh"
#include "opc/part_name.hh"
#include "opc/relationships_merge.hh"
#include "pml/classic_comments.hh"
#include "pml/modern_comment_copy.hh"
#include "xml/attributes.hh"
#include "xml/decode.hh"
#include "xml/namespace_scope.hh"
#include "xml/payload.hh"
#include "xml/tokenizer.hh"
#include "xml/writer.hh"
#include "opc/ascii_case.hh"
#include "pml/comment_prefixes.hh"

namespace quarn::core {
namespace {

namespace f = error_fields;
constexpr std::string_view kCommentsType = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/comments";
constexpr std::string_view kAuthorsType =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/commentAuthors";
constexpr std::string_view kImportCommentsOperation = "import classic comments";

// Classic refusals carry their own operation name, while refusals of modern comments go through
// import_refused and are reported as part of importing a slide.
PresentationError import_comments_refused(std::string reason) {
  return PresentationError::mutation(PresentationErrorCode::kInvalidPresentationMutation, std::string(kImportCommentsOperation),
                                     std::move(reason));
}

// The comment list of one slide part, or nothing.
Result<std::optional<std::string>> comment_list_of(const opc::OpcPackage& package, const std::string& slide,
                                                   bool count_check) {
  // A slide without a relationship set and one without a comments relationship both give an empty
  // optional, which callers read as "no comments". Errors are kept for links that exist but cannot
  // be followed.
  const opc::RelationshipSet* set = opc::part_relationships(package, slide);
  if (set == nullptr) return std::optional<std::string>();
  auto links = opc::relationships_of_type(set->relationships, kCommentsType);
  if (links.empty()) return std::optional<std::string>();
  // Only slides being imported are held to a single list. all_comment_lists passes false, so in
  // its survey a slide with several links is read through the first one and does not stop the
  // import.
  if (count_check && links.size() > 1) {
    return std::unexpected(PresentationError(f::DuplicateRelationships{slide, std::string(kCommentsType), links.size()}));
  }
  // An external target names no part of this package, so there would be no bytes to read or copy.
  if (auto internal = require_internal_relationship(slide, *links.front()); !internal) {
    return std::unexpected(internal.error());
  }
  return std::optional<std::string>(opc::resolve_relationship_target(slide, links.front()->target));
}

// Every comment list the slides reach, each once, in slide order.
Result<std::vector<pml::ClassicCommentPart>> all_comment_lists(const opc::OpcPackage& package,
                                                               const SlideEntries& slides) {
  std::vector<pml::ClassicCommentPart> out;
  std::set<std::string> seen;
  for (const SlideEntry& slide : slides) {
    auto list = comment_list_of(package, slide.part_name, false);
    if (!list) return std::unexpected(std::move(list.error()));
    // Inserting into `seen` both tests and records the name, so a list that two slides share is
    // returned once, at the place of the first slide.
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
  // The count is checked before the empty case and without a switch: with two author lists, an
  // author id in a comment would not tell which list it refers to.
  if (links.size() > 1) {
    return std::unexpected(PresentationError(f::DuplicateRelationships{main, std::string(kAuthorsType), links.size()}));
  }
  if (links.empty()) return std::optional<std::string>();
  if (auto internal = require_internal_relationship(main, *links.front()); !internal) {
    return std::unexpected(internal.error());
  }
  return std::optional<std::string>(opc::resolve_relationship_target(main, links.front()->target));
}



PresentationError import_refused(std::string reason) {
  return PresentationError::mutation(PresentationErrorCode::kInvalidPresentationMutation, "import slide",
                                     std::move(reason));
}

// The comment's attribute text read as one tag: the value of assignedTo
// with its place in the text, or nothing.
struct Assigned {
  std::string value;
};
// Wraps the raw attribute text in a made-up element so that the ordinary tokenizer can read it.
// The text ` assignedTo="{A} {B}"` becomes `<record assignedTo="{A} {B}"/>` and gives the value
// `{A} {B}`. The text has to bring its own leading space, since none is added here.
xml::Result<std::optional<Assigned>> assigned_to(std::string_view attributes) {
  const std::string record = "<record" + std::string(attributes) + "/>";
  xml::Reader reader(record);
  auto ev = reader.next();
  if (!ev) return std::unexpected(xml::OxmlError(ev.error()));
  // The text must stay inside the one tag. If it closed the tag early, as in ` a="1"><b`, the
  // first event would be a plain start tag and not an empty element, and the text is refused.
  if (ev->kind != xml::EventKind::kEmpty) return std::unexpected(xml::invalid_value_error("invalid comment attributes"));
  const xml::StartTag tag = ev->tag();
  xml::Attributes it(tag);
  std::string scratch;
  for (;;) {
    auto a = it.next();
    if (!a) return std::unexpected(xml::OxmlError(a.error()));
    if (!*a) return std::optional<Assigned>();
    if ((*a)->name != "assignedTo") continue;
    // The decoded value may point into `scratch` or `record`, both local to this call, so it is
    // copied into the result before returning.
    auto value = xml::decode_attribute((*a)->raw_value, scratch);
    if (!value) return std::unexpected(xml::OxmlError(value.error()));
    return std::optional<Assigned>(Assigned{std::string(*value)});
  }
}

// Runs of white space count as one separator and never give empty pieces: "{A}  {B}\n" yields
// "{A}" and "{B}", and an all-blank text yields nothing.
std::vector<std::string> split_white(std::string_view text) {
  std::vector<std::string> out;
  std::string piece;
  for (char c : text) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
      if (!piece.empty()) out.push_back(std::move(piece));
      // `piece` may just have been moved from, which leaves its content unspecified; clearing it
      // gives the next piece an empty start.
      piece.clear();
    } else {
      piece += c;
    }
  }
  if (!piece.empty()) out.push_back(std::move(piece));
  return out;
}

// The id is deliberately not compared: two entries that agree in everything else count as one
// author, and the caller then maps the source id to the destination's id.
bool same_author(const pml::ModernCommentAuthor& a, const pml::ModernCommentAuthor& b) {
  return a.name == b.name && a.initials == b.initials && a.user_id == b.user_id && a.provider_id == b.provider_id &&
         a.raw_attributes == b.raw_attributes && a.preserved_children == b.preserved_children;
}

}  // namespace

// The search starts at 1 on each call and relies on `taken` to move on: the first call on an empty
// set gives the id ending in 000000000001, the next one ending in 000000000002, and the tenth ends
// in 00000000000A. The upper-case digits match the upper-cased ids in the set. Twelve digits and
// the terminator fit the 16-byte buffer.
std::string fresh_comment_id(std::set<std::string>& taken) {
  for (uint64_t counter = 1;; ++counter) {
    char digits[16];
    std::snprintf(digits, sizeof digits, "%012llX", static_cast<unsigned long long>(counter));
    std::string id = std::string("{00000000-0000-4000-8000-") + digits + "}";
    if (taken.insert(id).second) return id;
  }
}

Result<CarriedComments> carry_modern_comments(Presentation& destination, const Presentation& source,
                                              const pml::ModernCommentList& comments, uint32_t slide_id,
                                              const std::unordered_map<uint32_t, uint32_t>& shape_ids) {
  // One set holds author, comment and reply ids alike, so a new id cannot repeat one of another
  // kind. Ids enter it upper-cased, which makes two GUIDs that differ only in letter case collide.
  std::set<std::string> taken;
  if (destination.comment_authors) {
    for (const pml::ModernCommentAuthor& a : destination.comment_authors->authors) taken.insert(opc::ascii_uppercase(a.id));
  }
  for (const SlideEntry& slide : *destination.slides) {
    if (!slide.comments) continue;
    for (const pml::ModernComment& c : slide.comments->list.get().comments) {
      taken.insert(opc::ascii_uppercase(c.id));
      for (const pml::ModernCommentReply& r : c.replies) taken.insert(opc::ascii_uppercase(r.id));
    }
  }
  // Every author the comments name, in order.
  std::vector<std::string> referenced;
  for (const pml::ModernComment& c : comments.comments) {
    referenced.push_back(c.author_id);
    for (const pml::ModernCommentReply& r : c.replies) referenced.push_back(r.author_id);
    // Assignees are named in an attribute that the parsed comment keeps as raw text. They must be
    // collected too, or the copy could name an author the destination lacks.
    auto found = assigned_to(c.raw_attributes);
    if (!found) return std::unexpected(import_refused(xml::to_string(found.error())));
    if (*found) {
      for (const std::string& piece : split_white((*found)->value)) {
        if (!pml::is_braced_guid(piece)) {
          return std::unexpected(import_refused(xml::to_string(
              xml::invalid_value_error("assigned comment author id is not a braced GUID: " + piece))));
        }
        referenced.push_back(piece);
      }
    }
  }
  std::map<std::string, std::string> authors;
  for (const std::string& id : referenced) {
    // An author named by several comments is settled once, which keeps its id the same throughout
    // the copied list.
    if (authors.contains(id)) continue;
    const pml::ModernCommentAuthor* theirs = nullptr;
    if (source.comment_authors) {
      for (const pml::ModernCommentAuthor& a : source.comment_authors->authors) {
        if (a.id == id) {
          theirs = &a;
          break;
        }
      }
    }
    if (theirs == nullptr) return std::unexpected(import_refused("modern comment author " + id + " is absent"));
    const pml::ModernCommentAuthor* match = nullptr;
    // The destination list is looked at afresh for each author, because an earlier turn of this
    // loop may have replaced it with a longer one.
    if (destination.comment_authors) {
      for (const pml::ModernCommentAuthor& a : destination.comment_authors->authors) {
        if (same_author(a, *theirs)) {
          match = &a;
          break;
        }
      }
    }
    if (match != nullptr) {
      authors[id] = match->id;
      continue;
    }
    pml::ModernCommentAuthor copy = *theirs;
    // The author keeps its id unless the destination already uses it for something else. Inserting
    // also reserves the id, so the comments handled below cannot take it.
    if (!taken.insert(opc::ascii_uppercase(copy.id)).second) copy.id = fresh_comment_id(taken);
    authors[id] = copy.id;
    // The part is reserved before the list is touched, so a failure here leaves the current author
    // list as it was.
    if (auto reserved = reserve_authors_part(destination); !reserved) return std::unexpected(reserved.error());
    // The list is copied, extended and swapped in, not edited in place, so whoever still holds the
    // earlier pointer sees no change.
    auto list = destination.comment_authors ? std::make_shared<pml::ModernCommentAuthorList>(*destination.comment_authors)
                                            : std::make_shared<pml::ModernCommentAuthorList>();
    list->authors.push_back(std::move(copy));
    list->modified = true;
    destination.comment_authors = std::move(list);
    destination.comment_authors_modified = true;
  }

  // Comment and reply ids in use get fresh ones.
  pml::TextMap comment_ids;
  // This runs after the authors are settled, so their ids are already in `taken`. Only ids that
  // collide get an entry in `comment_ids`; the others are kept and merely reserved.
  for (const pml::ModernComment& c : comments.comments) {
    for (const std::string* id : {&c.id}) {
      if (!taken.insert(opc::ascii_uppercase(*id)).second) comment_ids[*id] = fresh_comment_id(taken);
    }
    for (const pml::ModernCommentReply& r : c.replies) {
      if (!taken.insert(opc::ascii_uppercase(r.id)).second) comment_ids[r.id] = fresh_comment_id(taken);
    }
  }
  CarriedComments out;
  out.list = comments;
  // Unlike `comment_ids`, this map has an entry for each author the comments name, even where the
  // id stays the same.
  const pml::TextMap author_ids(authors.begin(), authors.end());
  const std::map<uint32_t, uint32_t> shapes(shape_ids.begin(), shape_ids.end());
  if (auto moved = pml::retarget_copied_modern_comments(out.list, comment_ids, author_ids, slide_id, shapes);
      !moved) {
    return std::unexpected(import_refused(xml::to_string(moved.error())));
  }
  // The XML is written from the retargeted list, so `out.list` and `out.xml` describe the same
  // comments.
  auto written = pml::write_modern_comment_list(out.list);
  if (!written) return std::unexpected(import_refused(xml::to_string(written.error())));
  out.xml = std::move(*written);
  return out;
}

// `selected` holds indexes into `source.slides` and must be in range, as they are used without a
// check. The source is only read. The merge has to finish before the author part is overwritten,
// since it reads views of the destination's current bytes.
Result<void> import_classic_comments(Presentation& destination, const Presentation& source,
                                     const opc::OpcPackage& source_package, const std::vector<uint64_t>& selected,
                                     PartNameMap& part_map, PartNamer& namer) {
  std::vector<pml::ClassicCommentPart> chosen;
  std::set<std::string> seen;
  for (uint64_t index : selected) {
    auto list = comment_list_of(source_package, source.slides[index].part_name, true);
    if (!list) return std::unexpected(std::move(list.error()));
    // Selected slides that share a list, or a slide selected twice, lead to one copy. A second one
    // would duplicate the comments.
    if (!*list || !seen.insert(**list).second) continue;
    auto bytes = part_bytes_or_missing(source_package, **list);
    if (!bytes) return std::unexpected(std::move(bytes.error()));
    chosen.push_back({**list, std::string(*bytes)});
  }
  // Leaving here keeps the demand for an author list, made further down, away from sources whose
  // selected slides have no classic comments.
  if (chosen.empty()) return {};

  // The parent of a reply may sit in the list of a slide that was not selected, so the search
  // covers the whole source presentation.
  auto every = all_comment_lists(source_package, *source.slides);
  if (!every) return std::unexpected(std::move(every.error()));
  auto parents = pml::collect_classic_parent_closure(chosen, *every);
  if (!parents) return std::unexpected(import_comments_refused(xml::to_string(parents.error())));

  // Each chosen list with its parents appended, and the relationship set
  // it will carry (the parents' lists may bring external links).
  std::map<std::string, opc::RelationshipSet> prepared;
  std::map<std::string, bool> widened;
  for (pml::ClassicCommentPart& part : chosen) {
    const opc::RelationshipSet* own = opc::part_relationships(source_package, part.name);
    // This is a working copy that grows as parents are merged in; the source package keeps its own
    // set.
    opc::RelationshipSet set = own ? *own : opc::RelationshipSet{};
    std::map<std::string, opc::IdRemap> merged_from;
    auto additions = parents->find(part.name);
    if (additions != parents->end()) {
      for (const pml::ClassicParentAddition& parent : additions->second) {
        // Several parents may come from the same list. Its relationships are merged once and the
        // id map is reused, so the second parent adds no further copies.
        auto cached = merged_from.find(parent.source_part);
        if (cached == merged_from.end()) {
          const opc::RelationshipSet* theirs = opc::part_relationships(source_package, parent.source_part);
          opc::RelationshipSet parent_set = theirs ? *theirs : opc::RelationshipSet{};
          for (const opc::Relationship& r : parent_set.relationships) {
            // An internal relationship would lead to another part, which nothing here copies. The
            // whole set of the parent's list is tested, not just the ids that the parent element
            // uses.
            if (!opc::relationship_is_external(r)) {
              return std::unexpected(import_comments_refused(parent.source_part + " parent scope has unsupported internal relationships"));
            }
          }
          auto merged = opc::merge_relationships(set, parent_set);
          if (!merged) return std::unexpected(PresentationError::package(std::move(merged.error())));
          set = std::move(merged->set);
          cached = merged_from.emplace(parent.source_part, std::move(merged->remap)).first;
        }
        // Ids are unique within one part only, so the parent's rId1 may mean something else in the
        // list it moves to. Its XML is rewritten to the merged ids before it is appended.
        const xml::IdMap ids(cached->second.begin(), cached->second.end());
        auto remapped = xml::remap_relationship_ids(parent.bytes, ids, false);
        if (!remapped) return std::unexpected(import_comments_refused(xml::to_string(remapped.error())));
        auto appended = pml::append_classic_comment_elements(part.bytes, *remapped);
        if (!appended) return std::unexpected(import_comments_refused(xml::to_string(appended.error())));
        // The enlarged bytes go back into `chosen`, so the next parent is appended after this one
        // and the merge below sees them all.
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
  // Comments refer to authors by id, so without the source's list there is nothing to merge them
  // with.
  if (!*source_authors) {
    return std::unexpected(malformed_part_error_from_str(source.main_part_name,
                                                         "classic comments have no commentAuthors relationship"));
  }
  auto ours = all_comment_lists(destination.package, *destination.slides);
  if (!ours) return std::unexpected(std::move(ours.error()));
  auto their_author_bytes = part_bytes_or_missing(source_package, **source_authors);
  if (!their_author_bytes) return std::unexpected(std::move(their_author_bytes.error()));
  // Stays empty when the destination has no author list, which tells the merge that there is
  // nothing to add to.
  std::optional<std::string_view> our_author_bytes;
  if (*destination_authors) {
    auto bytes = part_bytes_or_missing(destination.package, **destination_authors);
    if (!bytes) return std::unexpected(std::move(bytes.error()));
    our_author_bytes = *bytes;
  }
  // These are views into the strings held by `ours`, which must outlive the merge.
  std::vector<std::string_view> our_lists;
  for (const pml::ClassicCommentPart& part : *ours) our_lists.push_back(part.bytes);
  auto merged = pml::merge_classic_comments(*their_author_bytes, our_author_bytes, chosen, our_lists);
  if (!merged) return std::unexpected(malformed_part_error_from_xml(**source_authors, merged.error()));

  // An existing author part keeps its name and has its content replaced. Otherwise the namer
  // supplies a name modelled on the source's.
  const std::string authors =
      *destination_authors ? **destination_authors : namer.like(destination.package, **source_authors);
  part_map[**source_authors] = authors;
  opc::set_part_bytes(destination.package, authors, std::move(merged->author_list));
  auto author_type = opc::content_type_of(*source_package.content_types, **source_authors);
  if (!author_type) return std::unexpected(malformed_part_error_from_str(**source_authors, "classic authors have no content type"));
  opc::set_override_content_type(destination.package.content_types, authors, *author_type);
  opc::RelationshipSet& main = opc::part_relationships_entry(destination.package, destination.main_part_name);
  // A destination that already had an author list keeps its relationship; adding another would
  // make author_list_of fail on the next call.
  if (opc::find_relationship_by_type(main.relationships, kAuthorsType) == nullptr) {
    opc::add_relationship(main, kAuthorsType, relative_part_reference(destination.main_part_name, authors));
  }

  for (const pml::ClassicCommentPart& part : chosen) {
    const std::string copy = namer.like(destination.package, part.name);
    auto type = opc::content_type_of(*source_package.content_types, part.name);
    if (!type) return std::unexpected(malformed_part_error_from_str(part.name, "classic comments have no content type"));
    // `at` relies on the merge returning a list under the source name of each chosen part.
    opc::set_part_bytes(destination.package, copy, merged->comment_lists.at(part.name));
    opc::set_override_content_type(destination.package.content_types, copy, *type);
    // A set is stored if the source list had one or if parents were appended, since those may have
    // brought links. A list with neither gets no relationship part.
    if (opc::part_relationships(source_package, part.name) != nullptr || widened[part.name]) {
      opc::set_part_relationships(destination.package, copy, prepared[part.name]);
    }
    part_map[part.name] = copy;
  }
  return {};
}

}  // namespace quarn::core
