// Text owners of the fit services: one text body in one physical place of
// the package (a shape, a table cell, or text kept only as XML), with one
// measurement per page that draws it. A page pass walks one shape tree in
// one page's context and merges what it finds into the shared list.
#pragma once

#include <compare>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/error.hh"
#include "pml/shape_element.hh"
#include "render/shape_transform.hh"
#include "render/text_fit.hh"
#include "scene/layout_context.hh"
#include "scene/scene_node.hh"

namespace quarn::core {

// The shape itself, or one table cell by row and column (both from 0).
struct OwnerCell {
  bool is_cell = false;
  uint64_t row = 0;
  uint64_t column = 0;
  bool operator==(const OwnerCell&) const = default;
};

// x, y, cx, cy in EMU.
struct OwnerBounds {
  int64_t x = 0, y = 0, cx = 0, cy = 0;
  bool operator==(const OwnerBounds&) const = default;
};

// A shape's XML as stored, one buffer for every owner the shape holds:
// each cell of a table is an owner of its own, and a copy of the frame's
// XML per cell made a table's report grow with the square of its cells.
// Compared by content, as a string is.
class OwnerXml {
 public:
  OwnerXml() = default;
  explicit OwnerXml(std::string xml) : text_(std::make_shared<const std::string>(std::move(xml))) {}

  [[nodiscard]] const std::string& operator*() const {
    static const std::string kNone;
    return text_ ? *text_ : kNone;
  }
  [[nodiscard]] const std::string* operator->() const { return &**this; }
  friend bool operator==(const OwnerXml& a, const OwnerXml& b) { return a.text_ == b.text_ || *a == *b; }

 private:
  std::shared_ptr<const std::string> text_;
};

// What a fit service reports of one owner: its identity (cell, part, path
// and the shape's XML as stored) and what a pass did or would do to it.
struct AutofitUpdate {
  OwnerCell cell;
  std::string owner_part;
  std::vector<uint64_t> child_path;
  OwnerXml owner_xml;
  std::optional<uint64_t> slide_index;
  std::string owner_kind;
  std::string status;
  std::vector<std::string> diagnostics;
  std::optional<std::string> name;
  std::optional<uint32_t> shape_id;
  std::optional<uint32_t> font_scale;
  std::optional<uint32_t> line_spacing_reduction;
  OwnerBounds old_bounds;
  OwnerBounds new_bounds;
  std::optional<int16_t> point_size;
  bool changed = false;
  uint8_t mode = 0;  // 0 none, 1 normal, 2 shape
  bool operator==(const AutofitUpdate&) const = default;
};

// One page on which an owner is measured: its text rectangle in the
// shape's own box with the resolved text, the shape's placement on the
// page, and the page it belongs to.
struct FitContext {
  render::TextRect rect;
  // For an owner that grows with its text, the geometry that gives `rect`,
  // evaluated again at the sizes the refresh tries; none when the text
  // takes the shape's box at every size.
  dml::OptionalBox<dml::Geometry> outline;
  scene::TextFrameInput input;
  render::ShapePlacement placement;
  std::string page_name;
  std::vector<std::vector<uint8_t>> paragraph_flags;
  uint64_t slide_index = 0;

  [[nodiscard]] const std::vector<uint8_t>* directions() const {
    return paragraph_flags.empty() ? nullptr : &paragraph_flags[0];
  }
};

struct TextOwner {
  AutofitUpdate update;
  std::vector<FitContext> contexts;
  std::optional<std::string> reason;
  bool text_empty = false;
};

// An owner whose measurement failed over its own content: the failure, an
// owner's autofit diagnostic, becomes its reason.
void mark_unsupported(TextOwner& owner, const PresentationError& error);
// Reports the owner "unsupported", its reason as its diagnostic line.
void note_unsupported(TextOwner& owner);

// "[2, 0]".
[[nodiscard]] std::string child_path_text(const std::vector<uint64_t>& path);
// "None" or "Some((1, 3))".
[[nodiscard]] std::string owner_cell_text(const OwnerCell& cell);
// The fit services' error about one owner: "autofit {part} {path} cell {cell}: {message}".
[[nodiscard]] std::string autofit_diagnostic_text(const AutofitUpdate& owner, std::string_view message);
[[nodiscard]] PresentationError autofit_diagnostic(const AutofitUpdate& owner, std::string_view message);

// The owners of one fit run, with an index on identity so that merging a
// page's findings stays linear in the number of owners.
class OwnerList {
 public:
  [[nodiscard]] std::vector<TextOwner>& owners() { return owners_; }
  [[nodiscard]] const std::vector<TextOwner>& owners() const { return owners_; }
  // The owner with this part, path and cell (and, when given, XML).
  [[nodiscard]] TextOwner* find(std::string_view part, const std::vector<uint64_t>& path,
                                const OwnerCell& cell, const OwnerXml* xml = nullptr);
  TextOwner& append(TextOwner owner);
  // Sorted by part name (bytes), path (element by element, a prefix
  // first) and cell (the shape before its cells, cells by row, column).
  [[nodiscard]] std::vector<TextOwner> take_sorted();

 private:
  static std::string key(std::string_view part, const std::vector<uint64_t>& path,
                         const OwnerCell& cell);
  std::vector<TextOwner> owners_;
  std::unordered_map<std::string, std::vector<size_t>> index_;
};

void sort_text_owners(std::vector<TextOwner>& owners);

// The page a pass measures on.
struct FitPage {
  uint64_t slide_index = 0;
  std::string name;
  double width = 720;
  double height = 540;
};

// XML of the shared trees' elements, serialised once per run; only for
// trees that outlive the run.
using OwnerXmlCache = std::unordered_map<const pml::ShapeElement*, OwnerXml>;

// One pass over a tree of the context (1 master, 2 layout, 3 the page's
// own) with the owners' kind label.
[[nodiscard]] Result<void> resolve_fit_geometry(OwnerList& owners, const scene::LayoutContext& context,
                                                uint8_t pass, const std::string& owner_part,
                                                std::string_view owner_kind, const FitPage& page,
                                                OwnerXmlCache* xml_cache);

// Owners for the text bodies of a layout, master or notes master that ask
// for autofit and that no page measured.
[[nodiscard]] Result<void> instantiate_shared_owners(OwnerList& owners, const std::string& part_name,
                                                     const std::vector<pml::ShapeElement>& shapes,
                                                     std::vector<uint64_t> prefix);

// 0, 1 or 2 from a body's own a:bodyPr.
[[nodiscard]] uint8_t body_autofit_mode(const dml::TextBody& body);

}  // namespace quarn::core
