/*
 * Checks whether the parts a slide or its notes page reaches through relationships can be carried
 * along by an import, and stops with an error at the first that cannot. Each internal relationship
 * is judged by its type: some are passed over, some need only an existing target, and diagrams and
 * linked parts are followed further with an explicit stack. The sets of visited parts belong to
 * the caller, so one set can serve several calls and a part already in it is not walked again.
 * SmartArt frames get a check of their own, which starts from the ids in the shape tree instead of
 * the relationship list.
 */
#include "core/import_closure.hh"

#include <vector>

#include "core/master_lookup.hh"
#include "core/package_relations.hh"
#include "core/related_part_copy.hh"
#include "core/slide_jumps.hh"
#include "opc/part_name.hh"
#include "pml/diagram_data.hh"
#include "pml/shape_element.hh"
#include "pml/shape_id.hh"
#include "pml/slide_part_shape_tree.hh"

namespace quarn::core {
namespace {

constexpr std::string_view kImportClosureMediaType = "http://schemas.microsoft.com/office/2007/relationships/media";
constexpr std::string_view kImportClosureOperation = "import slide";

PresentationError import_closure_not_carried(std::string_view part, std::string_view type) {
  return PresentationError::mutation(PresentationErrorCode::kInvalidPresentationMutation, std::string(kImportClosureOperation),
                                     std::string(part) + " has an internal relationship of type " +
                                         std::string(type) + ", which is not carried");
}

// Either chart type gives the part it leads to the right to own what is_chart_owned_type accepts;
// check_linked_part_closure relies on this.
bool is_chart_type(std::string_view type) {
  return rel_type::is_office(type, "chart") || type == "http://schemas.microsoft.com/office/2014/relationships/chartEx";
}

bool is_chart_owned_type(std::string_view type) {
  return is_embedded_object_relationship(type) || type == rel_type::kThemeOverride ||
         type == "http://schemas.microsoft.com/office/2011/relationships/chartStyle" ||
         type == "http://schemas.microsoft.com/office/2011/relationships/chartColorStyle" ||
         rel_type::is_office(type, "chartUserShapes");
}

// Gathers the diagram references of graphic frames in document order, through nested groups. The
// pointers lead into `shapes`, so the tree must outlive `out`.
void collect_frames(const std::vector<pml::ShapeElement>& shapes,
                    std::vector<const pml::DiagramReference*>& out) {
  for (const pml::ShapeElement& element : shapes) {
    if (const pml::GraphicFrameShape* frame = element.frame()) {
      const auto& diagram = frame->graphic.data.payload.diagram;
      // A diagram frame counts only when its shape id attribute can be parsed; others are passed
      // over without an error.
      if (diagram && pml::parse_shape_id_attribute(element)) out.push_back(&**diagram);
    } else if (const pml::GroupShape* group = element.group()) {
      collect_frames(group->children, out);
    } else if (const pml::AlternateContentShape* alternate = element.alternate()) {
      // Of alternate content only the fallback is searched; without a fallback it adds no frames.
      if (alternate->fallback) collect_frames(*alternate->fallback, out);
    }
  }
}

// Demands that a part own no internal relationship at all: the first one found is refused,
// whatever its type. External ones are fine, and so is a part without a relationship set. Comment
// parts are held to this.
Result<void> check_relationship_parts(const opc::OpcPackage& source, const std::string& part) {
  const opc::RelationshipSet* set = opc::part_relationships(source, part);
  if (set == nullptr) return {};
  for (const opc::Relationship& r : set->relationships) {
    if (opc::relationship_is_external(r)) continue;
    return std::unexpected(import_closure_not_carried(part, r.rel_type));
  }
  return {};
}

// Follows the diagram relationships from `start` through every part they reach. Besides those, a
// diagram part may own pictures, external targets and slide jumps; another internal type is
// refused. On failure `visited` keeps the parts entered so far.
Result<void> walk_diagram(const opc::OpcPackage& source, const std::string& start, PartNameSet& visited) {
  std::vector<std::string> stack = {start};
  while (!stack.empty()) {
    // The name is moved out before the pop, which destroys the stack's own element.
    const std::string part = std::move(stack.back());
    stack.pop_back();
    // A part is marked before its relationships are read, so cycles end: if a leads to b and b
    // back to a, the second a is popped, the insert reports it as present and it is skipped.
    if (!visited.insert(part).second) continue;
    if (!opc::part_bytes(source, part)) return std::unexpected(PresentationError::missing_part(part));
    const opc::RelationshipSet* set = opc::part_relationships(source, part);
    if (set == nullptr) continue;
    for (const opc::Relationship& r : set->relationships) {
      // Slide jumps follow the import's slide map in the copy, as a slide's do.
      if (opc::relationship_is_external(r) || rel_type::is_office(r.rel_type, "slide")) continue;
      const std::string target = opc::resolve_relationship_target(part, r.target);
      // This comes before the picture test, so a picture without a part is an error inside a
      // diagram, whereas check_slide_relationship_closure lets one on the slide itself pass.
      if (!opc::part_bytes(source, target)) return std::unexpected(PresentationError::missing_part(target));
      if (is_picture_relationship(r.rel_type)) {
        if (auto leaf = leaf_part_for_copy(source, target, std::string(kImportClosureOperation)); !leaf) return leaf;
      } else if (diagram_relationship_types(r.rel_type)) {
        stack.push_back(target);
      } else {
        return std::unexpected(PresentationError::mutation(
            PresentationErrorCode::kInvalidPresentationMutation, std::string(kImportClosureOperation),
            "diagram part " + part + " owns internal relationship type " + r.rel_type +
                " outside the bounded cross-presentation transfer"));
      }
    }
  }
  return {};
}

}  // namespace

// Each frame's four ids must resolve through the slide's relationships to parts of the matching
// types, and its data part must parse. The data model may then name a drawing, which is checked
// only when the slide has a diagram drawing relationship under that id.
Result<void> check_smartart_frames(const opc::OpcPackage& source, const SlideEntry& slide) {
  // `frames` points into this tree, so `tree` has to stay alive until the loop below is done.
  auto tree = pml::shared_shape_tree(slide.slide.get().common);
  if (!tree) return std::unexpected(malformed_part_error_from_xml(slide.part_name, tree.error()));
  std::vector<const pml::DiagramReference*> frames;
  collect_frames((*tree)->children, frames);
  const std::string data_type = std::string(rel_type::kOfficePrefix) + "diagramData";
  for (const pml::DiagramReference* frame : frames) {
    auto data = related_part_name(source, slide.part_name, frame->dm, data_type);
    if (!data) return std::unexpected(std::move(data.error()));
    const std::pair<const std::string*, const char*> others[] = {
        {&frame->lo, "diagramLayout"}, {&frame->qs, "diagramQuickStyle"}, {&frame->cs, "diagramColors"}};
    // The layout, style and colour parts only have to resolve; unlike the data part, their
    // contents are not read here.
    for (const auto& [id, suffix] : others) {
      auto related = related_part_name(source, slide.part_name, *id, std::string(rel_type::kOfficePrefix) + suffix);
      if (!related) return std::unexpected(std::move(related.error()));
    }
    auto bytes = part_bytes_or_missing(source, *data);
    if (!bytes) return std::unexpected(std::move(bytes.error()));
    auto model = pml::read_diagram_data_model(*bytes);
    if (!model) return std::unexpected(malformed_part_error_from_xml(*data, model.error()));
    // LibreOffice keeps the data part's drawing id when it saves a diagram
    // without its drawing, so the id may name no relationship of the slide,
    // or one of another kind: that diagram has no drawing to carry.
    const opc::Relationship* drawing_relationship =
        model->drawing_relationship_id
            ? opc::find_part_relationship(source, slide.part_name, *model->drawing_relationship_id)
            : nullptr;
    if (drawing_relationship != nullptr && pml::is_diagram_drawing_relationship(drawing_relationship->rel_type)) {
      // Only success matters here; the resolved name is not used further.
      auto drawing = related_part_name(source, slide.part_name, drawing_relationship->id,
                                       drawing_relationship->rel_type);
      if (!drawing) return std::unexpected(std::move(drawing.error()));
    }
  }
  return {};
}

// Serves both a slide part and a notes part: an `owner_slide` with a value marks `part` as notes,
// and the value itself is not used. Notes are held to a narrower set, without diagrams, linked
// parts or comments. The branches below are tried in order, so a type tested early never reaches
// the general rule at the end.
Result<void> check_slide_relationship_closure(const opc::OpcPackage& source, const std::string& part,
                                              const std::optional<std::string>& owner_slide,
                                              const std::optional<std::string>& modern_comment_part,
                                              PartNameSet& diagram_parts, PartNameSet& linked_parts) {
  const opc::RelationshipSet* set = opc::part_relationships(source, part);
  if (set == nullptr) return {};
  const bool notes = owner_slide.has_value();
  // What a slide part carries beyond the fixed rows: SmartArt graphs and
  // linked parts.
  auto diagram_or_linked = [&](const opc::Relationship& r, const std::string& target) -> Result<void> {
    if (notes) return std::unexpected(import_closure_not_carried(part, r.rel_type));
    if (diagram_relationship_types(r.rel_type)) return walk_diagram(source, target, diagram_parts);
    if (is_linked_part_relationship(r.rel_type)) {
      return check_linked_part_closure(source, target, r.rel_type, linked_parts);
    }
    return std::unexpected(import_closure_not_carried(part, r.rel_type));
  };
  for (const opc::Relationship& r : set->relationships) {
    if (opc::relationship_is_external(r)) continue;
    const std::string target = opc::resolve_relationship_target(part, r.target);
    const std::string_view type = r.rel_type;
    // Starts as success, so a branch that assigns nothing lets the relationship pass, as happens
    // for a slide's layout and its notes.
    Result<void> checked;
    // Sound and video targets only have to exist; relationships of their own are not looked at.
    if (rel_type::is_office(type, "audio") || rel_type::is_office(type, "video") || type == kImportClosureMediaType) {
      if (!opc::part_bytes(source, target)) checked = std::unexpected(PresentationError::missing_part(target));
    } else if (is_picture_relationship(type)) {
      // A picture that points at no part is carried dangling.
      if (opc::part_bytes(source, target)) checked = leaf_part_for_copy(source, target, std::string(kImportClosureOperation));
    } else if (rel_type::is_office(type, "slide")) {
      continue;
    } else if (type == rel_type::kHyperlink) {
      // A jump to a slide is retargeted in the copy; a place in the part, or
      // a name no part has, stays as written; a part comes along linked.
      const HyperlinkTarget link = internal_hyperlink_target(source, part, r.target);
      // Only a link that leads to a part needs a check; for notes that case is refused, since
      // notes carry no linked parts.
      if (link.kind != HyperlinkTarget::Kind::kPart) continue;
      checked = notes ? Result<void>(std::unexpected(import_closure_not_carried(part, type)))
                      : check_linked_part_closure(source, link.part, type, linked_parts);
    } else if (rel_type::is_office(type, "notesSlide") || rel_type::is_office(type, "slideLayout")) {
      if (notes) checked = std::unexpected(import_closure_not_carried(part, type));
    } else if (rel_type::is_office(type, "notesMaster")) {
      // A notes page may name its notes master without further checks; on a slide the same type
      // has no special standing and goes through the general rule.
      if (!notes) checked = diagram_or_linked(r, target);
    } else if (type == rel_type::kComments) {
      if (notes) {
        checked = std::unexpected(import_closure_not_carried(part, type));
      } else if (modern_comment_part && target == *modern_comment_part) {
        checked = check_relationship_parts(source, target);
      } else {
        checked = diagram_or_linked(r, target);
      }
    } else if (rel_type::is_office(type, "comments")) {
      if (notes) {
        checked = std::unexpected(import_closure_not_carried(part, type));
      } else if (!opc::part_bytes(source, target)) {
        checked = std::unexpected(PresentationError::missing_part(target));
      } else {
        checked = check_relationship_parts(source, target);
      }
    } else {
      checked = diagram_or_linked(r, target);
    }
    if (!checked) return checked;
  }
  return {};
}

// Walks a linked part and what it owns. The relationship type that led to a part decides what it
// may own, and owned parts get no such right themselves. A chart may thus own a user-shapes part,
// and that part may hold pictures, but a chart below it is refused with the user-shapes part named
// in the error.
Result<void> check_linked_part_closure(const opc::OpcPackage& source, const std::string& part,
                                       std::string_view type, PartNameSet& visited) {
  // A chart may own its workbook, styles and drawings; customer data its
  // properties part; a VML drawing the text of its legacy diagrams; an
  // ActiveX control its binary state.
  enum class Owner : uint8_t { kNone, kChart, kCustomerData, kDrawing, kControl };
  const auto owner_of = [](std::string_view reached_by) {
    if (is_chart_type(reached_by)) return Owner::kChart;
    if (reached_by == rel_type::kCustomXml) return Owner::kCustomerData;
    if (reached_by == rel_type::kVmlDrawing) return Owner::kDrawing;
    return reached_by == rel_type::kControl ? Owner::kControl : Owner::kNone;
  };
  const auto owns = [](Owner owner, std::string_view owned) {
    switch (owner) {
      case Owner::kChart: return is_chart_owned_type(owned);
      case Owner::kCustomerData: return owned == rel_type::kCustomXmlProps;
      case Owner::kDrawing: return owned == rel_type::kLegacyDiagramText;
      case Owner::kControl: return owned == rel_type::kActiveXControlBinary;
      case Owner::kNone: return false;
    }
    return false;
  };
  struct Visit {
    std::string part;
    Owner owner = Owner::kNone;
  };
  std::vector<Visit> stack = {{part, owner_of(type)}};
  while (!stack.empty()) {
    Visit visit = std::move(stack.back());
    stack.pop_back();
    // Parts are known by name alone, so a part is checked once, under the owner it was first
    // reached with, and a cycle comes to an end.
    if (!visited.insert(visit.part).second) continue;
    if (!opc::part_bytes(source, visit.part)) return std::unexpected(PresentationError::missing_part(visit.part));
    const opc::RelationshipSet* set = opc::part_relationships(source, visit.part);
    if (set == nullptr) continue;
    // Children are held back until all relationships of this part have passed, so a refusal of the
    // part itself is reported before one from deeper down.
    std::vector<Visit> children;
    for (const opc::Relationship& r : set->relationships) {
      if (opc::relationship_is_external(r)) continue;
      const std::string target = opc::resolve_relationship_target(visit.part, r.target);
      if (is_picture_relationship(r.rel_type)) {
        if (auto leaf = leaf_part_for_copy(source, target, std::string(kImportClosureOperation)); !leaf) return leaf;
      } else if (owns(visit.owner, r.rel_type)) {
        // With no owner kind, the child may have only external relationships and pictures, which
        // keeps the walk to one level of ownership below the starting part.
        children.push_back({target, Owner::kNone});
      } else {
        return std::unexpected(import_closure_not_carried(visit.part, r.rel_type));
      }
    }
    // Depth first in relationship order, as a recursive walk would go.
    for (auto c = children.rbegin(); c != children.rend(); ++c) stack.push_back(std::move(*c));
  }
  return {};
}

}  // namespace quarn::core
