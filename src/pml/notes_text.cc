/*
 * Gathers the text of the body placeholders in a shape tree and reads or sets the showMasterSp
 * flag among a notes slide's root attributes. The shape walk reduces the tree to body shapes with
 * text, and the text function joins what that walk returns, so both agree on which shapes count
 * and in what order.
 */
#include "pml/notes_text.hh"

#include <utility>

#include "dml/text_ops.hh"
#include "pml/slide_reader_support.hh"

namespace quarn::pml {

std::vector<const SpShape*> notes_body_shapes(const std::vector<ShapeElement>& children) {
  // The pointers lead into the caller's tree, so they last only while that tree lives and its
  // lists are not resized.
  std::vector<const SpShape*> shapes;
  // Depth first, in document order, with an explicit stack of lists.
  std::vector<std::pair<const std::vector<ShapeElement>*, std::size_t>> stack{{&children, 0}};
  while (!stack.empty()) {
    auto& [elements, next] = stack.back();
    if (next == elements->size()) {
      stack.pop_back();
      continue;
    }
    // The index moves on before any push: emplace_back may reallocate the stack, after which
    // elements and next dangle. The element itself lies in the tree and stays valid.
    const ShapeElement& element = (*elements)[next++];
    if (const GroupShape* group = element.group()) {
      stack.emplace_back(&group->children, 0);
      continue;
    }
    if (const AlternateContentShape* alternate = element.alternate()) {
      if (alternate->fallback) stack.emplace_back(&*alternate->fallback, 0);
      continue;
    }
    const SpShape* shape = element.sp();
    if (!shape || !shape->text_body || !shape->non_visual.placeholder) continue;
    if (placeholder_type_of(*shape->non_visual.placeholder).kind != PlaceholderKind::Body) continue;
    // Text of several paragraphs holds at least their line feeds.
    const auto& paragraphs = (*shape->text_body)->paragraphs;
    // A single empty paragraph drops the shape, while two empty ones give a line feed and keep it.
    if (paragraphs.empty() || (paragraphs.size() == 1 && dml::paragraph_plain_text(paragraphs[0]).empty())) continue;
    shapes.push_back(shape);
  }
  return shapes;
}

std::string notes_body_text(const std::vector<ShapeElement>& children) {
  std::string out;
  for (const SpShape* shape : notes_body_shapes(children)) {
    // This works as a test for the first shape because the walk returns no shape with empty text.
    if (!out.empty()) out += '\n';
    out += dml::paragraphs_plain_text((*shape->text_body)->paragraphs);
  }
  return out;
}

Result<std::optional<bool>> read_notes_show_master_shapes(const AttributePairs& root_attributes) {
  const std::string* value = find_attribute(root_attributes, "showMasterSp");
  // An absent attribute gives an empty optional, distinct from an explicit false.
  if (!value) return std::optional<bool>();
  const std::string_view v = trim_unicode_white_space(*value);
  if (v == "true" || v == "1") return std::optional<bool>(true);
  if (v == "false" || v == "0") return std::optional<bool>(false);
  return std::unexpected(xml::invalid_value_error("invalid notes showMasterSp Boolean"));
}

void hide_notes_master_shapes(NotesSlidePart& notes) {
  remove_attribute(notes.root_attributes, "showMasterSp");
  notes.root_attributes.emplace_back("showMasterSp", "0");
}

}  // namespace quarn::pml
