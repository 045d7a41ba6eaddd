/*
 * Goes from a slide index and a shape id to the name of the chart part, and from there to its
 * bytes. The lookup insists on a single shape with the id, then on a chart frame, then on a single
 * relationship of the right type, and last on the content type of the target. A step that fails
 * ends the lookup with an error, so a returned location has passed all of these checks.
 */
#include "core/chart_lookup.hh"

#include "core/package_relations.hh"
#include "opc/content_types.hh"
#include "pml/shape_id.hh"

namespace quarn::core {

namespace {

PresentationError chart_lookup_chart_error(std::string_view phrase, std::string message) {
  return PresentationError::mutation(PresentationErrorCode::kInvalidChartMutation,
                                     std::string(phrase), std::move(message));
}

}  // namespace

// Lists come off the stack last in, first out, not in document order, which is harmless because
// nothing but the total leaves this function.
uint64_t count_shapes_with_id(const std::vector<pml::ShapeElement>& shapes, uint32_t id) {
  uint64_t count = 0;
  // An explicit stack: shape trees nest as deep as the file says.
  std::vector<const std::vector<pml::ShapeElement>*> lists{&shapes};
  while (!lists.empty()) {
    const auto* list = lists.back();
    lists.pop_back();
    for (const pml::ShapeElement& e : *list) {
      if (pml::parse_shape_id_attribute(e) == id) ++count;
      if (const auto* g = e.group()) lists.push_back(&g->children);
      if (const auto* a = e.alternate()) {
        // The alternate content's own id is that of its chart choice, counted
        // above; its fallback shapes are further shapes.
        if (a->fallback) lists.push_back(&*a->fallback);
      }
    }
  }
  return count;
}

Result<std::string> relationship_target_of(const opc::OpcPackage& package, std::string_view source,
                                           std::string_view id, std::string_view expected_type,
                                           std::string_view phrase) {
  const opc::RelationshipSet* set = opc::part_relationships(package, source);
  // Ids are counted rather than looked up so that a duplicate is refused instead of one being
  // picked: with rId1, rId2, rId2, asking for rId1 gives 1 and passes, while rId2 gives 2 and rId9
  // gives 0.
  uint64_t matches = 0;
  if (set)
    for (const opc::Relationship& r : set->relationships) matches += r.id == id ? 1 : 0;
  if (!set || matches != 1)
    return std::unexpected(chart_lookup_chart_error(phrase, "relationship " + std::string(id) +
                                                   " is missing or ambiguous in " +
                                                   std::string(source)));
  return related_part_name(package, source, id, expected_type);
}

Result<ChartPartLocation> locate_chart_part(const Presentation& p, uint64_t slide_index,
                                            uint32_t shape_id, std::string_view phrase) {
  const uint64_t slide_count = p.slides->size();
  // Must come before the slide list is indexed further down; with 3 slides, index 2 passes and 3
  // is refused.
  if (slide_index >= slide_count)
    return std::unexpected(PresentationError(error_fields::UnknownSlideIndex{slide_index, slide_count}));
  auto tree = read_owner_shape_tree(p, PartOwnerKind{PartOwnerType::kSlide, slide_index});
  if (!tree) return std::unexpected(tree.error());
  const std::vector<pml::ShapeElement>& shapes = (*tree)->children;
  // The path search yields a single path, so uniqueness has to be settled first.
  if (count_shapes_with_id(shapes, shape_id) != 1)
    return std::unexpected(
        chart_lookup_chart_error(phrase, "shape id " + std::to_string(shape_id) + " is missing or ambiguous"));
  auto path = find_shape_path_by_id(shapes, shape_id);
  if (!path) return std::unexpected(chart_lookup_chart_error(phrase, "chart has no physical owner"));
  const pml::ShapeElement* at = shape_at_path(shapes, *path);
  if (!at || !at->frame()) return std::unexpected(chart_lookup_chart_error(phrase, "the selected shape is not a chart frame"));
  const pml::GraphicData& data = at->frame()->graphic.data;
  if (data.payload.kind != pml::GraphicPayload::Kind::Chart || !data.chart_relationship_id)
    return std::unexpected(chart_lookup_chart_error(phrase, "the selected graphic frame is not a chart"));
  // Relationship ids have meaning only within their source part, so the id is looked up on this
  // slide's part.
  const std::string& slide_part = (*p.slides)[slide_index].part_name;
  auto target = relationship_target_of(p.package, slide_part, *data.chart_relationship_id,
                                       kChartRelationshipType, phrase);
  if (!target) return std::unexpected(target.error());
  const auto type = opc::content_type_of(*p.package.content_types, *target);
  if (!type || *type != kChartContentType)
    return std::unexpected(chart_lookup_chart_error(phrase, "chart target has an invalid content type"));
  return ChartPartLocation{std::move(*path), *data.chart_relationship_id, std::move(*target)};
}

// The view owns no bytes; their storage must outlive its use.
Result<std::string_view> chart_part_bytes(const Presentation& p, const ChartPartLocation& at) {
  return part_bytes_or_missing(p.package, at.chart_part_name);
}

}  // namespace quarn::core
