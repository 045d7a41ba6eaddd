/*
 * Sets, changes or clears the click of a shape by editing the owner part's XML as text, then
 * brings the parsed model, the part bytes and the relationships into line with that text.
 * set_shape_click_action locates the click, settles on a relationship id, has spliced_xml build
 * the new part text, and drops the relationships the edit no longer names. The result is put
 * together in a clone: the rebuilt package first, then the reparsed owner, its bytes and its
 * relationships, then pruning and the commit. The caller's document is assigned last, so an error
 * on the way returns with the old one still in place.
 */
#include "core/shape_click_action.hh"

#include <optional>
#include <set>
#include <string>
#include <utility>

#include "core/build.hh"
#include "core/owned_references.hh"
#include "core/part_xml_commit.hh"
#include "core/shape_path.hh"
#include "opc/bytes.hh"
#include "opc/package.hh"
#include "pml/slide_reader.hh"
#include "xml/attribute_text.hh"
#include "xml/payload.hh"
#include "xml/tokenizer.hh"
#include "xml/writer.hh"

namespace quarn::core {
namespace {

constexpr std::string_view kShapeClickActionDrawingNs = "http://schemas.openxmlformats.org/drawingml/2006/main";
// Failures of the splice itself carry this phrase whoever asked.
constexpr const char* kSpliceOperation = "shape hyperlink";

PresentationError shape_click_action_refused(std::string_view operation, std::string reason) {
  return PresentationError::shape_mutation(std::string(operation), std::move(reason));
}

// A new empty a:hlinkClick declaring the prefixes it uses.
std::string new_click_element(std::string_view id, bool slide) {
  std::string out = "<a:hlinkClick";
  // Both prefixes are declared on the element itself, so it reads correctly whatever the part's
  // outer elements bind a and r to.
  xml::append_attribute(out, "xmlns:a", kShapeClickActionDrawingNs);
  xml::append_attribute(out, "xmlns:r", xml::kRelationshipsNamespace);
  xml::append_attribute(out, "r:id", id);
  if (slide) xml::append_attribute(out, "action", kSlideJumpAction);
  return out + "/>";
}

// The existing start tag again, with the new id and the action the target
// asks for; content and end tag are left to the caller.
Result<std::string> rewrite_click_tag(const ClickHyperlinkLocation& at, std::string_view id, bool slide) {
  // The span covers the start tag alone, from its opening bracket to its closing one. For an
  // element without content that is the whole element.
  const std::string_view text =
      std::string_view(at.part_xml).substr(at.click_begin, at.click_start_tag_end - at.click_begin);
  const std::optional<xml::StartTag> tag = xml::parse_start_tag(text);
  // The parser must have used the entire span. The rewritten tag replaces all of it, so text left
  // over after a shorter tag would vanish from the part.
  if (!tag || tag->text.size() != text.size()) {
    return std::unexpected(shape_click_action_refused(kSpliceOperation, "malformed a:hlinkClick"));
  }
  // The name is taken from the tag, prefix included, because an end tag further on stays as it is
  // and has to match.
  std::string out = "<" + std::string(tag->name());
  bool action_written = false;
  std::optional<std::string> declared_r;  // the value of an xmlns:r already on the tag
  for (xml::Attributes it(*tag);;) {
    auto next = it.next();
    if (!next) return std::unexpected(shape_click_action_refused(kSpliceOperation, xml::to_string(next.error())));
    if (!*next) break;
    const xml::Attribute& attribute = **next;
    // The id goes where the old one stood, under the attribute name the reader found, so a part
    // that uses another prefix than r keeps it.
    if (at.relationship_attribute_name && attribute.name == *at.relationship_attribute_name) {
      xml::append_attribute(out, attribute.name, id);
      continue;
    }
    // An old action never carries over as it was: a slide target overwrites it in place, and other
    // targets drop it, since a jump action beside a web address would contradict the new
    // relationship.
    if (attribute.name == "action") {
      if (slide) {
        xml::append_attribute(out, "action", kSlideJumpAction);
        action_written = true;
      }
      continue;
    }
    if (attribute.name == "xmlns:r") declared_r = std::string(attribute.raw_value);
    out += ' ';
    out += attribute.name;
    out += '=';
    // Raw values are still in their escaped form, so they are copied between their own quote
    // characters. A value in single quotes may hold a double quote and would break if the quotes
    // were changed.
    out += attribute.quote;
    out += attribute.raw_value;
    out += attribute.quote;
  }
  if (!at.relationship_attribute_name) {
    // Declaring xmlns:r twice would break the tag; a tag that binds r to
    // something else gets a prefix of its own.
    std::string_view prefix = "r";
    // With id rId7, a tag without xmlns:r gains that declaration and r:id="rId7"; one that already
    // binds r to the relationships namespace gains only r:id="rId7"; one that binds r elsewhere
    // gains xmlns:rel and rel:id="rId7".
    if (!declared_r) {
      xml::append_attribute(out, "xmlns:r", xml::kRelationshipsNamespace);
    } else if (*declared_r != xml::kRelationshipsNamespace) {
      prefix = "rel";
      xml::append_attribute(out, "xmlns:rel", xml::kRelationshipsNamespace);
    }
    xml::append_attribute(out, std::string(prefix) + ":id", id);
  }
  // Added only when the loop met no action attribute, because a tag that names an attribute twice
  // is not well-formed.
  if (slide && !action_written) xml::append_attribute(out, "action", kSlideJumpAction);
  out += tag->empty ? "/>" : ">";
  return out;
}

Result<std::string> spliced_xml(const ClickHyperlinkLocation& at, const ClickTarget& target, std::string_view id) {
  const std::string& xml = at.part_xml;
  const bool slide = target.kind == ClickTarget::Kind::kSlide;
  // The caller returns early when a clear finds no click, so the click offsets are set here. The
  // cut runs to click_end and takes the element's content and end tag along.
  if (target.kind == ClickTarget::Kind::kClear) {
    return xml.substr(0, at.click_begin) + xml.substr(at.click_end);
  }
  // Only the start tag is exchanged. Children of the click and its end tag follow from
  // click_start_tag_end as they were.
  if (at.click_state != ClickState::kNone) {
    auto tag = rewrite_click_tag(at, id, slide);
    if (!tag) return std::unexpected(std::move(tag.error()));
    return xml.substr(0, at.click_begin) + *tag + xml.substr(at.click_start_tag_end);
  }
  const std::string element = new_click_element(id, slide);
  if (!at.properties_empty) {
    return xml.substr(0, at.properties_end) + element + xml.substr(at.properties_end);
  }
  // An empty properties element has no inside to insert into, so its tag is opened: the last two
  // characters of <p:cNvPr id="4" name="A"/> are cut, then ">", the click and </p:cNvPr> are
  // added. properties_name supplies the prefix the part uses.
  const std::string_view tag = std::string_view(xml).substr(at.properties_begin, at.properties_end - at.properties_begin);
  if (!tag.ends_with("/>")) return std::unexpected(shape_click_action_refused(kSpliceOperation, "malformed empty p:cNvPr"));
  std::string opened(tag.substr(0, tag.size() - 2));
  opened += '>';
  opened += element;
  opened += "</" + at.properties_name + ">";
  return xml.substr(0, at.properties_begin) + opened + xml.substr(at.properties_end);
}

Result<RelationshipIdSet> referenced_ids(std::string_view operation, std::string_view xml) {
  auto ids = xml::referenced_relationship_ids(xml);
  if (!ids) return std::unexpected(shape_click_action_refused(operation, xml::to_string(ids.error())));
  return RelationshipIdSet(ids->begin(), ids->end());
}

// The owner's model replaced by the new XML, which becomes its stored bytes.
Result<void> install_owner_xml(Presentation& clone, std::string_view operation, PartOwnerKind owner,
                               const opc::SharedBytes& bytes) {
  // One buffer serves three uses: it is parsed here, kept as the slot's source, and stored by the
  // caller as the part's bytes, so model, source and package cannot differ.
  const pml::SharedBytes view(bytes, 0, bytes->size());
  auto parse_error = [&](const auto& error) { return shape_click_action_refused(operation, xml::to_string(error)); };
  switch (owner.type) {
    case PartOwnerType::kSlide: {
      auto parsed = pml::parse_slide_part(view);
      if (!parsed) return std::unexpected(parse_error(parsed.error()));
      ModelSlot<pml::SlidePart>& slot = clone.slides.mut()[owner.index].slide;
      // The slot gets a new model object instead of a write through the old pointer, so a model
      // that the original document still holds is left alone.
      slot.model = std::make_shared<pml::SlidePart>(std::move(*parsed));
      slot.source = bytes;
      return {};
    }
    case PartOwnerType::kLayout: {
      auto parsed = pml::parse_layout_part(view);
      if (!parsed) return std::unexpected(parse_error(parsed.error()));
      LayoutEntry& entry = clone.layouts[owner.index];
      entry.layout = ModelSlot<pml::SlidePart>{std::make_shared<pml::SlidePart>(std::move(*parsed)), bytes};
      // The model was just read from the bytes stored beside it, so there is no model change left
      // to write out.
      entry.modified = false;
      return {};
    }
    case PartOwnerType::kMaster: {
      auto parsed = pml::parse_master_part(view);
      if (!parsed) return std::unexpected(parse_error(parsed.error()));
      MasterEntry& entry = clone.masters[owner.index];
      entry.master = ModelSlot<pml::MasterPart>{std::make_shared<pml::MasterPart>(std::move(*parsed)), bytes};
      entry.modified = false;
      return {};
    }
  }
  return {};
}

}  // namespace

Result<void> set_shape_click_action(Presentation& p, std::string_view operation, PartOwnerKind owner,
                                    uint32_t shape_id, const ClickTarget& target) {
  std::string target_part;
  if (target.kind == ClickTarget::Kind::kSlide) {
    // Indices count from 0: in a deck of 5 slides, 4 passes and 5 is refused with both numbers in
    // the error.
    if (target.slide >= p.slides->size()) {
      return std::unexpected(PresentationError(error_fields::UnknownSlideIndex{target.slide, p.slides->size()}));
    }
    target_part = (*p.slides)[target.slide].part_name;
  }
  auto at = read_click_hyperlink(p, operation, owner, shape_id);
  if (!at) return std::unexpected(std::move(at.error()));
  auto part = owner_part_name(p, owner);
  if (!part) return std::unexpected(std::move(part.error()));
  const opc::RelationshipSet* stored = opc::part_relationships(p.package, *part);
  // A working copy, empty for a part without relationships. It reaches the package only after the
  // splice and the orphan check have succeeded.
  opc::RelationshipSet relationships = stored != nullptr ? *stored : opc::RelationshipSet{};

  std::string id;
  if (target.kind == ClickTarget::Kind::kClear) {
    // Clearing a shape without a click succeeds at once, with no package rebuilt. For a clear that
    // goes on, id stays empty and spliced_xml does not read it.
    if (at->click_state == ClickState::kNone) return {};
  } else {
    const opc::Relationship* current = nullptr;
    if (at->relationship_id) current = opc::find_relationship_by_id(relationships.relationships, *at->relationship_id);
    std::optional<std::string_view> action;
    if (at->action) action = *at->action;
    // Asking for the target the click already has also ends here as a success, before an id is
    // chosen or text is built.
    if (at->click_state != ClickState::kNone &&
        click_already_targets(current, action, *part, target, target_part)) {
      return {};
    }
    id = choose_click_relationship(relationships, *part, target, target_part);
  }
  auto edited = spliced_xml(*at, target, id);
  if (!edited) return std::unexpected(std::move(edited.error()));

  // A click given to a shape that had none only adds text, and a rewritten
  // start tag drops nothing but its old id (a declaration it gains binds
  // the prefix as it was, or adds references), so only a removed element,
  // whose content may name more, needs the part scanned before the edit.
  std::set<std::string> candidates;
  std::optional<RelationshipIdSet> before;
  if (target.kind == ClickTarget::Kind::kClear) {
    auto all = referenced_ids(operation, at->part_xml);
    if (!all) return std::unexpected(std::move(all.error()));
    before = std::move(*all);
  } else if (at->relationship_id) {  // read from the click the shape had
    before = RelationshipIdSet{*at->relationship_id};
  }
  if (before) {
    // The whole new text is scanned, since another element may share the old id. If a click moves
    // from rId4 to rId7 while a second shape still names rId4, then rId4 is in both sets and is
    // not orphaned.
    auto after = referenced_ids(operation, *edited);
    if (!after) return std::unexpected(std::move(after.error()));
    drop_orphaned_relationships(relationships, *before, *after, *part, candidates);
  }

  Presentation clone = p;
  // The build must come before the owner's new bytes are stored: assigning it to clone.package
  // later would put the unedited part back.
  auto built = build_package(p, true);
  if (!built) return std::unexpected(std::move(built.error()));
  clone.package = std::move(*built);
  // This moves the edited text away, so the scan for referenced ids has to be finished by now.
  const opc::SharedBytes bytes = opc::make_shared_bytes(std::move(*edited));
  if (auto installed = install_owner_xml(clone, operation, owner, bytes); !installed) return installed;
  opc::set_part_bytes(clone.package, *part, bytes);
  opc::set_part_relationships(clone.package, *part, std::move(relationships));
  // Runs once the reduced relationship set is in the package, so links dropped above no longer
  // count when the candidates are judged.
  prune_and_reindex(clone, candidates);
  if (auto committed = commit_part_xml_edit(clone, std::nullopt); !committed) return committed;
  p = std::move(clone);
  return {};
}

// An absent target means clear. Only the target's index is checked here; the shape's own slide and
// id are resolved when the click is read.
Result<void> set_shape_target_slide(Presentation& p, uint64_t slide, uint32_t shape_id,
                                    std::optional<uint64_t> target) {
  if (target && *target >= p.slides->size()) {
    return std::unexpected(PresentationError(error_fields::UnknownSlideIndex{*target, p.slides->size()}));
  }
  return set_shape_click_action(p, "set shape target slide", {PartOwnerType::kSlide, slide}, shape_id,
                                target ? ClickTarget::to_slide(*target) : ClickTarget::clear());
}

}  // namespace quarn::core
