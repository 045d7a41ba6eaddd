#include "core/slide_remove.hh"

#include <algorithm>
#include <set>
#include <unordered_set>

#include "core/build.hh"
#include "core/media_index.hh"
#include "core/owned_references.hh"
#include "core/package_relations.hh"
#include "core/prune.hh"
#include "core/slide_part_index.hh"
#include "opc/ascii_case.hh"
#include "opc/part_name.hh"
#include "opc/relationship_target_index.hh"
#include "pml/namespaces.hh"
#include "pml/presentation_part.hh"
#include "pml/slide_reader.hh"
#include "pml/slide_writer.hh"
#include "xml/attributes.hh"
#include "xml/namespace_scope.hh"
#include "xml/payload.hh"
#include "xml/splice.hh"
#include "xml/tokenizer.hh"

namespace quarn::core {
namespace {


std::string_view slide_remove_local_name(std::string_view qname) {
  size_t colon = qname.find(':');
  return colon == std::string_view::npos ? qname : qname.substr(colon + 1);
}

bool is_presentation_element(const xml::NamespaceScope& scope, std::string_view qname,
                             std::string_view local) {
  if (slide_remove_local_name(qname) != local) return false;
  auto ns = xml::resolve_element_namespace(scope, qname);
  return ns && *ns == pml::kPresentationMlNs;
}

// The r:id of a tag, the prefix resolved to the relationships namespace.
std::expected<std::optional<std::string>, xml::OxmlError> relationship_id_of(
    const xml::StartTag& tag, const xml::NamespaceScope& scope) {
  auto attributes = xml::collect_attributes(tag);
  if (!attributes) return std::unexpected(attributes.error());
  for (const xml::AttributePair& a : *attributes) {
    if (slide_remove_local_name(a.name) != "id" || a.name.find(':') == std::string::npos) continue;
    auto ns = xml::resolve_attribute_namespace(scope, a.name);
    if (ns && *ns == xml::kRelationshipsNamespace) return a.value;
  }
  return std::optional<std::string>();
}

std::expected<std::string, xml::OxmlError> neutralize_jumps(
    std::string_view xml, const std::set<std::string, std::less<>>& removed) {
  xml::Reader reader(xml);
  xml::NamespaceStack scopes;
  xml::ReplacementList edits;
  for (;;) {
    auto event = reader.next();
    if (!event) return std::unexpected(event.error());
    if (event->kind == xml::EventKind::kEof) break;
    if (event->kind == xml::EventKind::kEnd) {
      scopes.pop();
      continue;
    }
    if (!event->is_element()) continue;
    const xml::StartTag tag = event->tag();
    auto scope = scopes.derive(tag);
    if (!scope) return std::unexpected(scope.error());
    auto replacement = xml::neutralize_removed_hyperlink(tag, *scope, removed);
    if (!replacement) return std::unexpected(replacement.error());
    if (!*replacement) {
      if (event->kind == xml::EventKind::kStart) {
        if (auto pushed = scopes.push(tag); !pushed) return std::unexpected(pushed.error());
      }
      continue;
    }
    uint64_t end = event->offset + event->raw.size();
    if (event->kind == xml::EventKind::kStart) {
      xml::SubReader inner(reader, *event);
      if (auto skipped = inner.skip(); !skipped) return std::unexpected(skipped.error());
      end = inner.end_offset();
    }
    edits.push_back({std::move(**replacement), event->offset, end});
  }
  if (edits.empty()) return std::string(xml);
  return xml::apply_replacements(xml, edits);
}

std::unordered_set<std::string> id_set(const std::vector<std::string>& ids) {
  return {ids.begin(), ids.end()};
}

// Rewrites the jumps of slide `i` to the removed slide and drops the
// relationships only they used.
// Whether a target can resolve to a name whose last segment is `last`,
// told without resolving it. Every deck's slides relate to their pictures
// and layout; only a jump can reach a slide.
bool may_resolve_to(std::string_view target, std::string_view last) {
  const std::string_view tail = opc::target_last_segment(target);
  return opc::names_any_part(tail) || tail == last;
}

struct RepairedJumps {
  std::string xml;
  opc::RelationshipSet relationships;
};

// The XML of part `name` with its jumps to the removed slide turned into
// links that do nothing, and its relationship set without those jumps and
// what only they used; nothing when it has no jump there.
Result<std::optional<RepairedJumps>> repaired_jumps(std::string_view name, const opc::RelationshipSet& set,
                                                    const std::string& removed, std::string_view xml,
                                                    std::set<std::string>& candidates) {
  std::unordered_set<std::string> to_removed;
  std::set<std::string, std::less<>> ids;
  const std::string_view removed_last = std::string_view(removed).substr(removed.rfind('/') + 1);
  for (const opc::Relationship& r : set.relationships) {
    if (!may_resolve_to(r.target, removed_last) || opc::relationship_is_external(r)) continue;
    if (opc::resolve_relationship_target(name, r.target) != removed) continue;
    to_removed.insert(r.id);
    ids.insert(r.id);
  }
  if (ids.empty()) return std::nullopt;
  auto fail = [&](const xml::OxmlError& e) {
    return std::unexpected(PresentationError::malformed_part(std::string(name), xml::to_string(e)));
  };
  auto edited = neutralize_jumps(xml, ids);
  if (!edited) return fail(edited.error());
  auto before = xml::referenced_relationship_ids(xml);
  if (!before) return fail(before.error());
  auto after = xml::referenced_relationship_ids(*edited);
  if (!after) return fail(after.error());
  const auto before_set = id_set(*before);
  const auto after_set = id_set(*after);
  RetainSlideRelationship retain{to_removed, before_set, after_set, name, removed, candidates};
  opc::RelationshipSet kept = set;
  kept.relationships.erase_if([&](const opc::Relationship& r) { return !retain(r); });
  return RepairedJumps{std::move(*edited), std::move(kept)};
}

Result<void> repair_jumps(Presentation& clone, uint64_t i, const std::string& removed,
                          std::set<std::string>& candidates) {
  const std::string name = clone.slides[i].part_name;
  const opc::RelationshipSet* set = opc::part_relationships(clone.package, name);
  if (set == nullptr) return {};
  auto fail = [&](const xml::OxmlError& e) {
    return std::unexpected(PresentationError::malformed_part(name, xml::to_string(e)));
  };
  auto xml = pml::write_parsed_slide(clone.slides[i].slide.get());
  if (!xml) return fail(xml.error());
  auto repaired = repaired_jumps(name, *set, removed, *xml, candidates);
  if (!repaired) return std::unexpected(std::move(repaired.error()));
  if (!*repaired) return {};
  auto model = pml::parse_slide_part(pml::SharedBytes(std::move((*repaired)->xml)));
  if (!model) return fail(model.error());
  opc::set_part_relationships(clone.package, name, std::move((*repaired)->relationships));
  SlideEntry& entry = clone.slides.mut()[i];
  entry.slide.edit() = std::move(*model);
  return {};
}

constexpr std::string_view kDiagramDataContentType =
    "application/vnd.openxmlformats-officedocument.drawingml.diagramData+xml";
constexpr std::string_view kDiagramDrawingContentType = "application/vnd.ms-office.drawingml.diagramDrawing+xml";

// A SmartArt part's jumps to the removed slide, in its bytes: the deck holds
// no model of it.
Result<void> repair_diagram_jumps(opc::OpcPackage& package, std::string_view name, const std::string& removed,
                                  std::set<std::string>& candidates) {
  const auto type = opc::content_type_of(package.content_types, name);
  if (!type || (*type != kDiagramDataContentType && *type != kDiagramDrawingContentType)) return {};
  const opc::RelationshipSet* set = opc::part_relationships(package, name);
  const auto bytes = opc::part_bytes(package, name);
  if (set == nullptr || !bytes) return {};
  auto repaired = repaired_jumps(name, *set, removed, *bytes, candidates);
  if (!repaired) return std::unexpected(std::move(repaired.error()));
  if (!*repaired) return {};
  opc::set_part_relationships(package, name, std::move((*repaired)->relationships));
  opc::set_part_bytes(package, name, std::move((*repaired)->xml));
  return {};
}

void remove_part(opc::OpcPackage& package, const std::string& name) {
  (void)opc::remove_part_bytes(package, name);
  (void)opc::remove_part_relationships(package, name);
  (void)opc::remove_override_content_type(package.content_types, name);
}

// Whether an empty-element tag is a slide-list entry in the writer's own
// form, `<p:sldId id="N" r:id="V"/>` with N digits and V letters and
// digits: its attributes read without fail, so its scope, which matters
// only inside a custom-show list, needs no deriving outside one.
bool writers_slide_entry(std::string_view raw) {
  auto take = [&](std::string_view expected) {
    if (!raw.starts_with(expected)) return false;
    raw.remove_prefix(expected.size());
    return true;
  };
  auto run = [&](auto accepted) {
    size_t n = 0;
    while (n < raw.size() && accepted(raw[n])) ++n;
    raw.remove_prefix(n);
    return n != 0;
  };
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  auto alnum = [&](char c) { return digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  return take("<p:sldId id=\"") && run(digit) && take("\" r:id=\"") && run(alnum) && take("\"/>") &&
         raw.empty();
}

}  // namespace

std::expected<std::string, xml::OxmlError> remove_custom_show_entries(std::string_view xml,
                                                                      std::string_view rid) {
  xml::Reader reader(xml);
  xml::NamespaceStack scopes;
  struct Open {
    uint64_t start;
    bool marked;
  };
  std::vector<Open> open;
  size_t region = 0;  // open elements at p:custShowLst while inside it, else 0
  size_t marked_open = 0;
  xml::ReplacementList deletions;
  for (;;) {
    auto event = reader.next();
    if (!event) return std::unexpected(event.error());
    if (event->kind == xml::EventKind::kEof) break;
    if (event->kind == xml::EventKind::kEnd) {
      if (open.empty()) {
        return std::unexpected(xml::invalid_value_error("custom-show XML has an unmatched closing tag"));
      }
      Open closed = open.back();
      open.pop_back();
      scopes.pop();
      if (closed.marked) {
        --marked_open;
        deletions.push_back({"", closed.start, event->offset + event->raw.size()});
      }
      if (region != 0 && open.size() < region) region = 0;
      continue;
    }
    if (!event->is_element()) continue;
    const bool empty = event->kind == xml::EventKind::kEmpty;
    if (empty && region == 0 && writers_slide_entry(event->raw)) continue;
    const xml::StartTag tag = event->tag();
    // A start tag's scope is derived once, as it is pushed.
    auto scope = scopes.enter(tag, empty);
    if (!scope) return std::unexpected(scope.error());
    bool marked = false;
    if (region != 0 && marked_open == 0 && is_presentation_element(*scope, tag.name(), "sld")) {
      auto id = relationship_id_of(tag, *scope);
      if (!id) return std::unexpected(id.error());
      marked = *id && **id == rid;
    }
    if (empty) {
      if (marked) deletions.push_back({"", event->offset, event->offset + event->raw.size()});
      continue;
    }
    open.push_back({event->offset, marked});
    if (marked) ++marked_open;
    if (region == 0 && is_presentation_element(*scope, tag.name(), "custShowLst")) region = open.size();
  }
  if (!open.empty()) {
    return std::unexpected(xml::invalid_value_error("custom-show XML ended before its root closed"));
  }
  if (deletions.empty()) return std::string(xml);
  return xml::apply_replacements(xml, deletions);
}

namespace {

pml::Result<pml::PresentationPart> round_trip(const pml::PresentationPart& part, std::string_view rid) {
  auto written = pml::write_presentation(part);
  if (!written) return std::unexpected(written.error());
  auto without = remove_custom_show_entries(*written, rid);
  if (!without) return std::unexpected(without.error());
  // The sections the removal left alone read back as they were.
  const pml::UseSectionHints hints(part.sections, pml::writes_section_list(part));
  return pml::read_presentation(*without);
}

// Whether the slide list goes through the round trip untouched: written as
// the writer's own entries (no kept tokens, no attribute on the list or an
// entry, relationship ids of letters and digits), which the scan passes
// over and the reader reads back entry for entry as long as p and r are
// bound as the writer binds them (no namespace declared on the root).
bool slide_list_passes_through(const pml::PresentationPart& part) {
  if (part.slides.empty() || !part.slide_list_tokens.empty() || !part.slide_list_attributes.empty()) {
    return false;
  }
  for (const auto& [name, value] : part.root_attributes) {
    if (name == "xmlns" || name.starts_with("xmlns:")) return false;
  }
  return part.slides.all_plain();
}

}  // namespace

namespace {

// presentation_without_custom_show_entries on a part about to be replaced
// by the result: its slide list may move into the result.
pml::Result<pml::PresentationPart> read_back_into(pml::PresentationPart& part, std::string_view rid) {
  // A slide list that passes through is left out of the round trip and put
  // back after it; anything else, an error included (its text may tell a
  // position), takes the whole round trip.
  if (slide_list_passes_through(part)) {
    pml::SlideIdList slides = std::move(part.slides);
    part.slides.clear();
    const bool present = part.slide_list_present;
    part.slide_list_present = true;
    auto reread = round_trip(part, rid);
    part.slide_list_present = present;
    if (reread) {
      // A list with no kept tokens reads with no anchors for them.
      reread->slides = std::move(slides);
      return reread;
    }
    part.slides = std::move(slides);
  }
  return round_trip(part, rid);
}

}  // namespace

pml::Result<pml::PresentationPart> presentation_without_custom_show_entries(const pml::PresentationPart& part,
                                                                          std::string_view rid) {
  pml::PresentationPart copy = part;
  return read_back_into(copy, rid);
}

namespace {

// The slides whose relationship sets may hold a jump, in list order:
// those named by a source in `jumping`, and when a name may not compare
// plainly (`plain` false, or a name not in normal form) every slide. The
// committed list's name index answers without a pass over the slides when
// it still describes the list and holds only names in normal form.
std::vector<uint64_t> slides_to_repair(const Presentation& clone, const std::vector<std::string_view>& jumping,
                                       bool plain) {
  std::vector<uint64_t> out;
  const CommitState* state = clone.committed.get();
  if (plain && state != nullptr && state->slide_parts && state->slides && clone.slides.shares(state->slides) &&
      state->slide_parts->names_in_normal_form()) {
    for (std::string_view key : jumping) {
      auto i = state->slide_of(key);
      if (i && opc::ascii_iequal(clone.slides[*i].part_name, key)) out.push_back(*i);
    }
    std::ranges::sort(out);
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
  }
  for (uint64_t i = 0; i < clone.slides.size(); ++i) {
    const std::string_view name = clone.slides[i].part_name;
    if (!plain || !opc::is_normal_form(name) ||
        std::ranges::any_of(jumping, [&](std::string_view key) { return opc::ascii_iequal(key, name); })) {
      out.push_back(i);
    }
  }
  return out;
}

}  // namespace

Result<void> remove_slide(Presentation& p, uint64_t index) {
  if (index >= p.slides.size()) {
    return std::unexpected(PresentationError(error_fields::UnknownSlideIndex{index, p.slides.size()}));
  }
  Presentation clone = p;
  const SlideEntry removed = clone.slides[index];
  const uint32_t slide_id = removed.slide_id;
  const std::string main = clone.main_part_name;

  pml::PresentationPart& part = clone.presentation_part.edit();
  for (pml::SectionEntry& section : part.sections) {
    const size_t before = section.slide_ids.size();
    std::erase(section.slide_ids, slide_id);
    if (section.slide_ids.size() != before) part.sections_edited = true;
  }
  if (index >= part.slides.size()) {
    return std::unexpected(malformed_part_error_from_str(main, "slide id list and slide list differ"));
  }
  const std::string rid = part.slides[index].relationship_id;

  auto reread = read_back_into(part, rid);
  if (!reread) return std::unexpected(malformed_part_error_from_xml(main, reread.error()));
  part = std::move(*reread);

  std::set<std::string> candidates;
  collect_media_targets(clone.package, removed.part_name, candidates);
  if (removed.notes) collect_media_targets(clone.package, removed.notes->part_name, candidates);

  // A slide can only jump to the removed one through a relationship whose
  // target may name it. The few sets holding one (the main part's, the
  // removed slide's notes', real jumps) are among those the package's
  // target index names for the removed slide's last segment; a slide whose
  // name is not among them has nothing to repair, and its set is not looked
  // up. A name that cannot be matched plainly is looked up in every set. The
  // sets it names for the media the slide leaves are all that pruning looks
  // at: from here on the package only loses relationships. Both lists may
  // name sets that reach neither, which repairing and pruning, reading each
  // relationship, pass over.
  const std::string_view removed_last =
      std::string_view(removed.part_name).substr(removed.part_name.rfind('/') + 1);
  const std::shared_ptr<const opc::RelationshipTargetIndex> targets = opc::current_target_index(clone.package);
  auto once_each = [](std::vector<std::string_view>& names) {
    std::ranges::sort(names);
    names.erase(std::unique(names.begin(), names.end()), names.end());
  };
  std::vector<std::string_view> jumping;
  targets->candidates(removed_last, jumping);
  once_each(jumping);
  const bool plain = std::ranges::all_of(jumping, [](std::string_view source) { return opc::is_normal_form(source); });
  ReachHint hint;
  std::vector<std::string_view> reaching;
  for (const std::string& candidate : candidates) {
    const std::string folded = opc::folded_part_name(candidate);
    std::string last = folded.substr(folded.rfind('/') + 1);
    if (std::ranges::find(hint.tails, last) != hint.tails.end()) continue;
    targets->candidates(last, reaching);
    hint.tails.push_back(std::move(last));
  }
  once_each(reaching);
  hint.sources.assign(reaching.begin(), reaching.end());
  for (uint64_t i : slides_to_repair(clone, jumping, plain)) {
    if (i == index) continue;
    if (auto repaired = repair_jumps(clone, i, removed.part_name, candidates); !repaired) {
      return repaired;
    }
  }
  // SmartArt data and drawings jump to slides too.
  for (std::string_view source : jumping) {
    if (auto repaired = repair_diagram_jumps(clone.package, source, removed.part_name, candidates); !repaired) {
      return repaired;
    }
  }

  if (removed.notes) remove_part(clone.package, removed.notes->part_name);
  if (removed.comments) remove_part(clone.package, removed.comments->part_name);
  remove_part(clone.package, removed.part_name);

  if (opc::RelationshipSet* rels = opc::part_relationships_mut(clone.package, main)) {
    rels->relationships.erase_if([&](const opc::Relationship& r) { return r.id == rid; });
  }
  part.slides.erase(part.slides.begin() + static_cast<std::ptrdiff_t>(index));
  auto& slides = clone.slides.mut();
  slides.erase(slides.begin() + static_cast<std::ptrdiff_t>(index));

  prune_and_reindex(clone, candidates, hint);
  return commit_staged_edit(p, std::move(clone));
}

}  // namespace quarn::core
