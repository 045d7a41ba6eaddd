/*
 * Locates a shape's click action in its part's XML, works out which slide a click leads to, and
 * picks the relationship for a new target. Reading goes through two stages: the shape tree shows
 * that the id is unique, then a scan of the written XML records byte offsets and decoded
 * attributes. The action and relationship id found there, or those of a text run's model, feed the
 * same slide lookup. For a new target, one function tells whether the click already asks for it
 * and another reuses or adds a relationship.
 */
#include "core/click_hyperlink.hh"

#include <limits>
#include <utility>

#include "core/connectors.hh"
#include "core/package_relations.hh"
#include "core/shape_path.hh"
#include "dml/text_body_model.hh"
#include "opc/package.hh"
#include "opc/part_name.hh"
#include "pml/shape_element.hh"
#include "pml/shape_id.hh"
#include "xml/decode.hh"
#include "xml/namespace_scope.hh"
#include "xml/payload.hh"
#include "xml/tokenizer.hh"

namespace quarn::core {
namespace {

constexpr std::string_view kPresentationNs = "http://schemas.openxmlformats.org/presentationml/2006/main";
constexpr std::string_view kClickHyperlinkDrawingNs = "http://schemas.openxmlformats.org/drawingml/2006/main";
// The phrase of failures only the scan itself can meet.
constexpr const char* kScanOperation = "shape hyperlink";

PresentationError click_hyperlink_refused(std::string_view operation, std::string reason) {
  return PresentationError::shape_mutation(std::string(operation), std::move(reason));
}

std::string_view click_hyperlink_local_name(std::string_view qname) {
  const size_t colon = qname.find(':');
  return colon == std::string_view::npos ? qname : qname.substr(colon + 1);
}

// Prefixes are free to vary between documents, so the namespace decides: `<q:cNvPr>` matches when
// q is bound to `ns`, and a prefix that resolves to nothing does not match. The cheap name
// comparison goes first.
bool is_element(const xml::NamespaceScope& scope, std::string_view qname, std::string_view ns,
                std::string_view local) {
  if (click_hyperlink_local_name(qname) != local) return false;
  const auto bound = xml::resolve_element_namespace(scope, qname);
  return bound && *bound == ns;
}

// An unsigned 32-bit decimal: an optional "+", then digits only.
std::optional<uint32_t> parse_id_number(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    // The limit is tested after every digit, so `value` is at most 4294967295 before the
    // multiplication and the 64-bit sum cannot overflow. "+7" and "007" give 7; "4294967296", "+"
    // and " 7" give nothing.
    value = value * 10 + static_cast<uint64_t>(c - '0');
    if (value > std::numeric_limits<uint32_t>::max()) return std::nullopt;
  }
  return static_cast<uint32_t>(value);
}

// An empty optional means the attribute is absent, while an empty string means it was written with
// no text.
struct TagAttributes {
  std::optional<std::string> id;                 // unprefixed id
  std::optional<std::string> action;             // unprefixed action
  std::optional<std::string> relationship_name;  // relationships-namespace id
  std::optional<std::string> relationship_id;
};

xml::Result<TagAttributes> read_tag_attributes(const xml::StartTag& tag, const xml::NamespaceScope& scope) {
  TagAttributes out;
  std::string scratch;
  for (xml::Attributes it(tag);;) {
    auto next = it.next();
    if (!next) return std::unexpected(xml::OxmlError(next.error()));
    if (!*next) break;
    const xml::Attribute& attribute = **next;
    const bool plain = attribute.name.find(':') == std::string_view::npos;
    // The relationship id is told from the plain `id` by its namespace, not by the prefix "r". An
    // unprefixed `id` never counts as one.
    const bool relationship = !plain && click_hyperlink_local_name(attribute.name) == "id" && [&] {
      const auto ns = xml::resolve_attribute_namespace(scope, attribute.name);
      return ns && *ns == xml::kRelationshipsNamespace;
    }();
    // Other attributes are skipped before decoding, so their values cannot make this function fail
    // there.
    if (!(plain && (attribute.name == "id" || attribute.name == "action")) && !relationship) continue;
    auto value = xml::decode_attribute(attribute.raw_value, scratch, xml::XmlVersion::k10,
                                       attribute.value_offset);
    if (!value) return std::unexpected(xml::OxmlError(value.error()));
    if (relationship) {
      // The name is kept as written, prefix included. The value is copied into its own string
      // because `scratch` is used again for the next attribute.
      out.relationship_name = std::string(attribute.name);
      out.relationship_id = std::string(*value);
    } else if (attribute.name == "id") {
      out.id = std::string(*value);
    } else {
      out.action = std::string(*value);
    }
  }
  return out;
}

// Walks the part XML to the p:cNvPr whose id is `shape_id`.
Result<void> scan_click(ClickHyperlinkLocation& at, std::string_view operation, uint32_t shape_id) {
  // The reader works on a view of `at.part_xml`, which the caller must have filled and which must
  // not change during the scan.
  const std::string_view text = at.part_xml;
  xml::Reader reader(text);
  xml::NamespaceStack ns;
  auto scan_error = [](const xml::OxmlError& e) { return click_hyperlink_refused(kScanOperation, xml::to_string(e)); };
  // `depth` counts the open elements. In p:sld, p:cSld, p:spTree, p:sp, p:nvSpPr, p:cNvPr the last
  // has depth 5, so `target_depth` becomes 5 and a direct child has depth 6.
  size_t depth = 0;
  std::optional<size_t> target_depth;
  bool click_open = false;
  while (true) {
    auto event = reader.next();
    if (!event) return std::unexpected(scan_error(xml::OxmlError(event.error())));
    if (event->kind == xml::EventKind::kEof) break;
    if (event->kind == xml::EventKind::kEnd) {
      ns.pop();
      // Lowered before the comparisons, so that `depth` equals the depth of the element being
      // closed, the same figure its start tag had.
      --depth;
      if (!target_depth) continue;
      // Other children of the target close at this depth too; `click_open` tells the hyperlink's
      // end tag from theirs.
      if (click_open && depth == *target_depth + 1) {
        at.click_end = event->offset + event->raw.size();
        click_open = false;
      } else if (depth == *target_depth) {
        // The target's own end tag stops the scan, so later markup in the part is not read.
        return {};
      }
      continue;
    }
    if (!event->is_element()) continue;
    const xml::StartTag tag = event->tag();
    const bool empty = event->kind == xml::EventKind::kEmpty;
    auto scope = ns.enter(tag, empty);
    if (!scope) return std::unexpected(scan_error(scope.error()));
    const size_t element_depth = depth;
    // An empty element has no end event to lower the depth again, so it must not raise it.
    if (!empty) ++depth;
    if (!target_depth) {
      if (!is_element(*scope, tag.name(), kPresentationNs, "cNvPr")) continue;
      auto attributes = read_tag_attributes(tag, *scope);
      if (!attributes) return std::unexpected(scan_error(attributes.error()));
      // An id that is absent or does not parse compares unequal to `shape_id`, so such an element
      // is passed over rather than reported.
      if (!attributes->id || parse_id_number(*attributes->id) != shape_id) continue;
      at.properties_name = std::string(tag.name());
      at.properties_begin = tag.offset;
      at.properties_end = tag.offset + tag.text.size();
      at.properties_empty = empty;
      // Without children there can be no click; `click_state` stays kNone, which is a success and
      // not an error.
      if (empty) return {};
      target_depth = element_depth;
      continue;
    }
    // Only a direct child counts; a hyperlink nested deeper belongs to something else inside the
    // properties.
    if (element_depth != *target_depth + 1 || !is_element(*scope, tag.name(), kClickHyperlinkDrawingNs, "hlinkClick")) {
      continue;
    }
    if (at.click_state != ClickState::kNone) {
      return std::unexpected(click_hyperlink_refused(kScanOperation, "duplicate a:hlinkClick"));
    }
    auto attributes = read_tag_attributes(tag, *scope);
    if (!attributes) return std::unexpected(scan_error(attributes.error()));
    at.click_state = empty ? ClickState::kEmpty : ClickState::kStartTag;
    at.click_begin = tag.offset;
    at.click_start_tag_end = tag.offset + tag.text.size();
    // Final for an empty element. For a start tag it is a first value, moved past the end tag when
    // that is met.
    at.click_end = at.click_start_tag_end;
    click_open = !empty;
    at.relationship_attribute_name = std::move(attributes->relationship_name);
    at.relationship_id = std::move(attributes->relationship_id);
    at.action = std::move(attributes->action);
  }
  return std::unexpected(click_hyperlink_refused(operation, "shape has no p:cNvPr"));
}

// The first p:sp in document order, groups descended, whose id is `id`.
const pml::SpShape* click_hyperlink_find_sp_by_id(const std::vector<pml::ShapeElement>& shapes, uint32_t id) {
  for (const pml::ShapeElement& shape : shapes) {
    // A match must be a p:sp; when the id sits on another kind of shape the search goes on and can
    // end in null. The recursion is as deep as the groups are nested.
    if (const pml::SpShape* sp = shape.sp(); sp && pml::parse_shape_id_attribute(shape) == id) return sp;
    if (const pml::GroupShape* group = shape.group()) {
      if (const pml::SpShape* found = click_hyperlink_find_sp_by_id(group->children, id)) return found;
    }
  }
  return nullptr;
}

// A slide target has to be a part of the package, so an external relationship of this type is
// rejected.
bool is_slide_relationship(const opc::Relationship& rel) {
  return rel.rel_type == rel_type::kSlide && !opc::relationship_is_external(rel);
}

// The reverse of the slide case: an address lies outside the package, so the relationship has to
// be external.
bool is_hyperlink_relationship(const opc::Relationship& rel) {
  return rel.rel_type == rel_type::kHyperlink && opc::relationship_is_external(rel);
}

}  // namespace

bool is_acceptable_hyperlink_address(std::string_view address) {
  if (address.empty()) return false;
  // UTF-8 text: the refused ranges are single bytes below 0x20 and 0x7F, the
  // two-byte forms C2 80 to C2 9F, and EF BF BE / EF BF BF.
  for (size_t i = 0; i < address.size(); ++i) {
    // Plain `char` may be signed, and then bytes from 0x80 up would be negative and fail the test
    // against 0x20.
    const auto byte = static_cast<unsigned char>(address[i]);
    if (byte < 0x20 || byte == 0x7F) return false;
    if (byte == 0xC2 && i + 1 < address.size()) {
      // C2 85 is refused, while C2 A0, the no-break space, passes.
      const auto next = static_cast<unsigned char>(address[i + 1]);
      if (next >= 0x80 && next <= 0x9F) return false;
    }
    if (byte == 0xEF && i + 2 < address.size() && static_cast<unsigned char>(address[i + 1]) == 0xBF) {
      // EF BF BD, the replacement character, passes; only the two code points after it are
      // refused.
      const auto last = static_cast<unsigned char>(address[i + 2]);
      if (last == 0xBE || last == 0xBF) return false;
    }
  }
  return true;
}

Result<void> check_hyperlink_address(std::string_view operation, std::string_view address) {
  if (is_acceptable_hyperlink_address(address)) return {};
  return std::unexpected(click_hyperlink_refused(operation, std::string(kHyperlinkAddressRefusal)));
}

Result<ClickHyperlinkLocation> read_click_hyperlink(const Presentation& p, std::string_view operation,
                                                    PartOwnerKind owner, uint32_t shape_id) {
  auto tree = read_owner_shape_tree(p, owner);
  if (!tree) return std::unexpected(std::move(tree.error()));
  // The scan stops at the first p:cNvPr with the id, so a duplicate has to be refused beforehand.
  if (count_shape_id_in_groups((*tree)->children, shape_id) != 1) {
    return std::unexpected(click_hyperlink_refused(operation, "shape id is missing or ambiguous"));
  }
  auto written = owner_part_xml(p, owner);
  if (!written) {
    // The error is rebuilt under the caller's operation phrase, keeping the inner message of a
    // malformed part.
    const auto* malformed = written.error().get<error_fields::MalformedPart>();
    return std::unexpected(click_hyperlink_refused(operation, malformed ? malformed->message : written.error().message()));
  }
  ClickHyperlinkLocation at;
  // Stored before the scan because the results are offsets into this very string. Being offsets
  // and not pointers, they stay right when `at` is moved.
  at.part_xml = std::move(*written);
  if (auto scanned = scan_click(at, operation, shape_id); !scanned) return std::unexpected(scanned.error());
  return at;
}

std::optional<uint64_t> read_click_target_slide(const Presentation& p, uint64_t slide,
                                                std::optional<std::string_view> action,
                                                std::optional<std::string_view> relationship_id) {
  // A relationship without an action is not a slide jump, whatever it points to.
  if (!action) return std::nullopt;
  const size_t question = action->find('?');
  // Without a question mark `question` is npos, and `substr` then yields the whole action.
  const std::string_view base = action->substr(0, question);
  const std::string_view query =
      question == std::string_view::npos ? std::string_view() : action->substr(question + 1);
  const uint64_t count = p.slides->size();
  if (base == kShowJumpAction) {
    // Goes through the query piece by piece, and the first "jump=" piece decides. For
    // "a=1&jump=lastslide" with 3 slides, "a=1" is dropped together with its ampersand and the
    // result is 2.
    std::string_view rest = query;
    while (true) {
      const size_t amp = rest.find('&');
      const std::string_view piece = rest.substr(0, amp);
      if (piece.starts_with("jump=")) {
        const std::string_view value = piece.substr(5);
        if (value == "firstslide") return 0;
        if (value == "lastslide") return count == 0 ? std::nullopt : std::optional<uint64_t>(count - 1);
        // There is no wrapping: with 3 slides, index 1 leads to 2 and index 2 leads nowhere.
        if (value == "nextslide") return slide + 1 < count ? std::optional<uint64_t>(slide + 1) : std::nullopt;
        if (value == "previousslide") return slide > 0 ? std::optional<uint64_t>(slide - 1) : std::nullopt;
        return std::nullopt;
      }
      if (amp == std::string_view::npos) return std::nullopt;
      rest.remove_prefix(amp + 1);
    }
  }
  if (base != kSlideJumpAction || !relationship_id || slide >= count) return std::nullopt;
  const std::string& source = (*p.slides)[slide].part_name;
  const opc::RelationshipSet* set = opc::part_relationships(p.package, source);
  if (set == nullptr) return std::nullopt;
  const opc::Relationship* rel = opc::find_relationship_by_id(set->relationships, *relationship_id);
  if (rel == nullptr || !is_slide_relationship(*rel)) return std::nullopt;
  // Targets may be written relative to the source part, so they are resolved before being compared
  // with part names.
  const std::string target = opc::resolve_relationship_target(source, rel->target);
  // The answer is a position in the slide list, which need not follow the numbers in part names.
  for (uint64_t i = 0; i < count; ++i) {
    if ((*p.slides)[i].part_name == target) return i;
  }
  return std::nullopt;
}

Result<std::optional<uint64_t>> read_run_target_slide(const Presentation& p, uint64_t slide, uint32_t shape_id,
                                                      uint64_t paragraph, uint64_t run) {
  constexpr const char* kOperation = "read run target slide";
  if (slide >= p.slides->size()) {
    return std::unexpected(PresentationError(error_fields::UnknownSlideIndex{slide, p.slides->size()}));
  }
  auto tree = read_owner_shape_tree(p, {PartOwnerType::kSlide, slide});
  if (!tree) return std::unexpected(std::move(tree.error()));
  if (count_shape_id_in_groups((*tree)->children, shape_id) != 1) {
    return std::unexpected(click_hyperlink_refused(kOperation, "shape id is missing or ambiguous"));
  }
  const dml::TextRun* found = nullptr;
  // Null when the unique id belongs to something other than a p:sp; that case ends in the same
  // refusal as a bad paragraph or run index.
  const pml::SpShape* sp = click_hyperlink_find_sp_by_id((*tree)->children, shape_id);
  if (sp != nullptr && sp->text_body && paragraph < (*sp->text_body)->paragraphs.size()) {
    uint64_t seen = 0;
    for (const dml::TextRunElement& element : (*sp->text_body)->paragraphs[paragraph].run_elements) {
      const auto* text_run = std::get_if<dml::TextRun>(&element);
      if (text_run == nullptr) continue;
      // `seen` moves on for text runs only. In a paragraph of run, line break, run, index 1 picks
      // the third element.
      if (seen++ == run) {
        found = text_run;
        break;
      }
    }
  }
  if (found == nullptr) {
    return std::unexpected(click_hyperlink_refused(kOperation, "shape id " + std::to_string(shape_id) + " has no ordinary shape run " +
                                                   std::to_string(run) + " in paragraph " +
                                                   std::to_string(paragraph)));
  }
  // A run without a link is a success with an empty value, unlike a run that does not exist.
  if (!found->properties || !found->properties->hlink_click) return std::optional<uint64_t>();
  const dml::TextHyperlink& link = *found->properties->hlink_click;
  // These views point into the shape tree, which `tree` keeps alive until the call below has
  // returned.
  std::optional<std::string_view> action, id;
  if (link.action) action = *link.action;
  if (link.relationship_id) id = *link.relationship_id;
  return read_click_target_slide(p, slide, action, id);
}

bool click_already_targets(const opc::Relationship* current, std::optional<std::string_view> action,
                           std::string_view source_part, const ClickTarget& target,
                           std::string_view target_part) {
  if (current == nullptr) return false;
  switch (target.kind) {
    case ClickTarget::Kind::kClear:
      return false;
    case ClickTarget::Kind::kAddress:
      // An address click carries no action, so one with an action does not match even if its
      // address is equal. The address is compared as exact text.
      return !action && is_hyperlink_relationship(*current) && current->target == target.address;
    case ClickTarget::Kind::kSlide:
      return action == kSlideJumpAction && is_slide_relationship(*current) &&
             opc::resolve_relationship_target(source_part, current->target) == target_part;
  }
  return false;
}

// The id returned may already serve other clicks on the same part, so its relationship must not be
// changed or dropped on behalf of one click alone. Expects an address or slide target, since
// whatever is not kSlide is treated as an address.
std::string choose_click_relationship(opc::RelationshipSet& set, std::string_view source_part,
                                      const ClickTarget& target, std::string_view target_part) {
  if (target.kind == ClickTarget::Kind::kSlide) {
    for (const opc::Relationship& rel : set.relationships) {
      if (is_slide_relationship(rel) && opc::resolve_relationship_target(source_part, rel.target) == target_part) {
        return rel.id;
      }
    }
    return opc::add_relationship(set, rel_type::kSlide, relative_part_reference(source_part, target_part));
  }
  for (const opc::Relationship& rel : set.relationships) {
    if (is_hyperlink_relationship(rel) && rel.target == target.address) return rel.id;
  }
  return opc::add_external_relationship(set, rel_type::kHyperlink, target.address);
}

}  // namespace quarn::core
