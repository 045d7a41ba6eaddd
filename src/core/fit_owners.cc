/*
 * Turns the shape trees of a page, its layout and its master into a list of text owners, each with
 * the contexts in which its text is drawn. A tree is walked with the group transforms composed on
 * the way down, then each shape's content is resolved and split into candidates: the shape itself
 * or the cells of its table. An owner is identified by part, child path, cell and XML, so a layout
 * shape met again on another slide gains a context instead of a second entry. Shared parts are
 * gone through once more afterwards for autofit text that has no owner yet. An owner that cannot
 * be fitted stays in the list with a reason.
 */
#include "core/fit_owners.hh"

#include <algorithm>
#include <cmath>
#include <utility>
#include <variant>

#include "core/fit_xml_scan.hh"
#include "core/shape_readouts.hh"
#include "dml/text_ops.hh"
#include "pml/shape_id.hh"
#include "scene/page_scene.hh"
#include "scene/shape_content.hh"

namespace quarn::core {

namespace {

PresentationError fit_owners_render_failure(std::string message) {
  return PresentationError(error_fields::Render{std::move(message)});
}

// Given to a group without a usable child transform. Any flag other than zero later marks the
// shapes below it as unsupported.
constexpr uint8_t kBothZeroExtents = scene::kZeroChildWidth | scene::kZeroChildHeight;

// A shape found by the walk; `path` holds the child indices from the top of the tree, so [2, 0] is
// the first child of the third shape.
struct FitOwnersLocated {
  std::vector<uint64_t> path;
  scene::PageWalkEntry entry;
};

render::ShapePlacement placement_of(const scene::SceneNode& node) {
  return {node.offset[0], node.offset[1], node.extent[0], node.extent[1], node.rotation,
          node.flip_h,    node.flip_v,
          scene::ItemTransform{node.frame[0], node.frame[1], node.frame[2], node.frame[3],
                               node.frame[4], node.frame[5]}};
}

constexpr std::string_view kRefusedCell = "autofit table cell is missing or a merge continuation";
constexpr std::string_view kNoUsableExtent = "table cell has no usable extent";

// A width or height the table holds as negative or NaN takes no room.
double extent_or_zero(double value) { return value > 0 ? value : 0; }

// The cell's box in the table frame, its margins as insets; otherwise why not.
// A cell that continues a merge is drawn by the cell it continues, so it has
// no box of its own.
std::optional<FitContext> table_cell_context(const scene::SceneNode& node, const scene::SceneTable& table,
                                             uint64_t row, uint64_t column,
                                             const std::vector<std::vector<uint8_t>>& flags,
                                             std::string_view& why) {
  // The refused-cell reason is set in advance for the early returns; only the extent test below
  // replaces it. `why` means nothing when a context is returned.
  why = kRefusedCell;
  if (row >= table.rows.size() || column >= table.rows[row].cells.size()) return std::nullopt;
  const scene::SceneTableCell& cell = table.rows[row].cells[column];
  if (cell.horizontal_merge || cell.vertical_merge || !cell.text) return std::nullopt;
  std::vector<double> widths = table.column_widths;
  // Column positions are summed from left to right, but a right-to-left table draws its first
  // column at the right edge, so the widths are reversed before summing.
  if (table.right_to_left) std::ranges::reverse(widths);
  const size_t m = widths.size();
  const size_t n = table.rows.size();
  if (column >= m) return std::nullopt;
  // Running sums of the widths, with one element more than there are columns: widths 100 and 50
  // give edges 0, 100 and 150. A span is then the difference of two edges.
  std::vector<double> xs{0};
  for (double w : widths) xs.push_back(xs.back() + extent_or_zero(w));
  std::vector<double> ys{0};
  for (const scene::SceneTableRow& r : table.rows) ys.push_back(ys.back() + extent_or_zero(r.height));
  // A span counts as at least 1 and ends at the table's edge: a span of 5 at column 2 of 4 becomes
  // 2. Without the limit, `g + cs` and `row + rs` could index past the edge lists.
  const size_t cs = std::min<size_t>(std::max<uint32_t>(cell.grid_span, 1), m - column);
  const size_t rs = std::min<size_t>(std::max<uint32_t>(cell.row_span, 1), n - row);
  // Index of the cell's left edge among the reversed widths. With 3 columns, column 0 with span 1
  // starts at edge 2, and with span 2 at edge 1.
  const size_t g = table.right_to_left ? (m >= cs + column ? m - cs - column : 0) : column;
  // A row's stored height is the least it takes: rows written with height
  // 0 grow to their text where they are drawn. Such a cell has no box of
  // its own to fit text into.
  const double usable_width = xs[g + cs] - xs[g] - cell.margin_left - cell.margin_right;
  const double usable_height = ys[row + rs] - ys[row] - cell.margin_top - cell.margin_bottom;
  // Written as a negated test so that NaN is refused too, along with infinite sizes and margins
  // that use up the whole cell.
  if (!(std::isfinite(usable_width) && usable_width > 0 && std::isfinite(usable_height) && usable_height > 0)) {
    why = kNoUsableExtent;
    return std::nullopt;
  }
  FitContext out;
  // The box is the full cell; its margins travel as insets, so taking them off here as well would
  // count them twice.
  out.rect = {xs[g], ys[row], xs[g + cs] - xs[g], ys[row + rs] - ys[row]};
  out.input = *cell.text;
  out.input.inset_left = cell.margin_left;
  out.input.inset_right = cell.margin_right;
  out.input.inset_top = cell.margin_top;
  out.input.inset_bottom = cell.margin_bottom;
  out.placement = placement_of(node);
  // The flags are listed cell by cell in row order. Rows may differ in length, so the cells of the
  // earlier rows are counted: after rows of 3 and 2 cells, column 1 of the third row is entry 6.
  size_t entry = 0;
  for (size_t r = 0; r < row; ++r) entry += table.rows[r].cells.size();
  entry += column;
  out.paragraph_flags.push_back(entry < flags.size() ? flags[entry] : std::vector<uint8_t>{});
  return out;
}

// Uses the codes of `body_autofit_mode`: 0 for no autofit, 1 for shrinking text, 2 for a shape
// that grows. The two must agree, since an owner's mode may come from either.
uint8_t input_mode(const scene::TextFrameInput& input) {
  using Tag = scene::AutofitPolicy::Tag;
  switch (input.autofit.tag) {
    case Tag::ShrinkOnOverflow:
    case Tag::StoredScale: return 1;
    case Tag::Shape: return 2;
    case Tag::None: return 0;
  }
  return 0;
}

// A run that is neither text nor a field, such as a line break, counts as content because it takes
// up height.
bool rich_text_empty(const scene::TextFrameInput& input) {
  for (const scene::RichParagraph& paragraph : input.paragraphs) {
    for (const scene::StyledRun& run : paragraph.runs) {
      if (const auto* t = std::get_if<scene::TextRunItem>(&run)) {
        if (!t->text.empty()) return false;
      } else if (const auto* f = std::get_if<scene::FieldRunItem>(&run)) {
        if (!f->text.empty()) return false;
      } else {
        return false;
      }
    }
  }
  return true;
}

// The returned pointer borrows from `element`. It is null for shapes without a text body of their
// own model, such as pictures and alternate content, and for a cell outside the table.
const dml::TextBody* candidate_body(const pml::ShapeElement& element, const OwnerCell& cell) {
  if (!cell.is_cell) {
    const pml::SpShape* sp = element.sp();
    return sp && sp->text_body ? &**sp->text_body : nullptr;
  }
  const pml::GraphicFrameShape* frame = element.frame();
  if (!frame || !frame->graphic.data.payload.table) return nullptr;
  const dml::TableModel& table = **frame->graphic.data.payload.table;
  if (cell.row >= table.rows.size() || cell.column >= table.rows[cell.row].cells.size()) return nullptr;
  const auto& body = table.rows[cell.row].cells[cell.column].text_body;
  return body ? &body->body() : nullptr;
}

// Lists what can own text in an element. With `shared` set it also lists shapes without a body,
// pictures and connectors, but leaves diagrams out. Groups give nothing, because their children
// are visited on their own.
std::vector<OwnerCell> candidates_of(const pml::ShapeElement& element, bool shared) {
  std::vector<OwnerCell> out;
  if (const pml::SpShape* sp = element.sp()) {
    if (sp->text_body || shared) out.push_back({});
  } else if (const pml::GraphicFrameShape* frame = element.frame()) {
    const pml::GraphicPayload& payload = frame->graphic.data.payload;
    if (payload.kind == pml::GraphicPayload::Kind::Table && payload.table) {
      const dml::TableModel& table = **payload.table;
      for (uint64_t r = 0; r < table.rows.size(); ++r) {
        // Merge continuations are listed too; `table_cell_context` refuses them later with a
        // reason.
        for (uint64_t c = 0; c < table.rows[r].cells.size(); ++c) out.push_back({true, r, c});
      }
    } else if (payload.kind == pml::GraphicPayload::Kind::Diagram && !shared) {
      out.push_back({});
    }
  } else if (element.alternate() != nullptr) {
    out.push_back({});
  } else if (shared && element.group() == nullptr) {
    out.push_back({});  // pictures and connectors: their XML is scanned
  }
  return out;
}

// The first mode other than 0 found in the XML stands for the whole element, so an element with
// several text bodies reports one mode.
Result<uint8_t> scanned_mode(const std::string& xml) {
  auto modes = read_autofit_owner_xml(xml);
  if (!modes) return std::unexpected(std::move(modes.error()));
  for (uint8_t m : *modes) {
    if (m != 0) return m;
  }
  return uint8_t{0};
}

// The cache is keyed by the element's address, so the shape trees must neither move nor be freed
// while it is in use. A failed serialization is not cached.
Result<OwnerXml> element_xml(const pml::ShapeElement& element, OwnerXmlCache* cache) {
  if (cache != nullptr) {
    auto found = cache->find(&element);
    if (found != cache->end()) return found->second;
  }
  auto xml = serialize_shape_xml(element);
  if (!xml) return std::unexpected(std::move(xml.error()));
  OwnerXml shared(std::move(*xml));
  if (cache != nullptr) cache->emplace(&element, shared);
  return shared;
}

}  // namespace

std::string child_path_text(const std::vector<uint64_t>& path) {
  std::string out = "[";
  for (size_t i = 0; i < path.size(); ++i) {
    if (i > 0) out += ", ";
    out += std::to_string(path[i]);
  }
  return out + "]";
}

std::string owner_cell_text(const OwnerCell& cell) {
  if (!cell.is_cell) return "None";
  return "Some((" + std::to_string(cell.row) + ", " + std::to_string(cell.column) + "))";
}

std::string autofit_diagnostic_text(const AutofitUpdate& owner, std::string_view message) {
  return "autofit " + owner.owner_part + " " + child_path_text(owner.child_path) + " cell " +
         owner_cell_text(owner.cell) + ": " + std::string(message);
}

PresentationError autofit_diagnostic(const AutofitUpdate& owner, std::string_view message) {
  return fit_owners_render_failure(autofit_diagnostic_text(owner, message));
}

// Records the reason only; the status is left to `note_unsupported`. The owner's name is cut from
// the front, as that function adds it again and it would otherwise appear twice.
void mark_unsupported(TextOwner& owner, const PresentationError& error) {
  const auto* render = error.get<error_fields::Render>();
  std::string reason = render ? render->message : error.message();
  // The owner's own diagnostic carries the reason after its name.
  const std::string named = autofit_diagnostic_text(owner.update, "");
  // `named` was built with an empty message and so ends in ": ", which leaves the bare reason
  // after the cut.
  if (reason.starts_with(named)) reason.erase(0, named.size());
  owner.reason = std::move(reason);
}

void note_unsupported(TextOwner& owner) {
  owner.update.status = "unsupported";
  if (owner.reason) owner.update.diagnostics.push_back(autofit_diagnostic_text(owner.update, *owner.reason));
}

uint8_t body_autofit_mode(const dml::TextBody& body) {
  const auto& autofit = body.body_properties.autofit;
  if (!autofit) return 0;
  if (std::holds_alternative<dml::NormalAutofit>(*autofit)) return 1;
  if (std::holds_alternative<dml::ShapeAutofit>(*autofit)) return 2;
  return 0;
}

// The comma after each index keeps path [1, 2], written "1,2,", apart from [12], written "12,". A
// shape that is not a cell leaves the last field empty, which differs from "0,0" for the first
// cell.
std::string OwnerList::key(std::string_view part, const std::vector<uint64_t>& path,
                           const OwnerCell& cell) {
  std::string out(part);
  out += '\0';
  for (uint64_t i : path) out += std::to_string(i) + ',';
  out += '\0';
  if (cell.is_cell) out += std::to_string(cell.row) + ',' + std::to_string(cell.column);
  return out;
}

// Without `xml` the first owner at this place is returned, whatever its content. With it the XML
// must match as well. The pointer is good only until the next `append`, which may move the owners.
TextOwner* OwnerList::find(std::string_view part, const std::vector<uint64_t>& path,
                           const OwnerCell& cell, const OwnerXml* xml) {
  auto found = index_.find(key(part, path, cell));
  if (found == index_.end()) return nullptr;
  for (size_t i : found->second) {
    if (xml == nullptr || owners_[i].update.owner_xml == *xml) return &owners_[i];
  }
  return nullptr;
}

TextOwner& OwnerList::append(TextOwner owner) {
  // Done before the push: the current size is the position the new owner will take, and the key
  // needs fields that the move below takes away.
  index_[key(owner.update.owner_part, owner.update.child_path, owner.update.cell)].push_back(
      owners_.size());
  owners_.push_back(std::move(owner));
  return owners_.back();
}

std::vector<TextOwner> OwnerList::take_sorted() {
  // The index holds positions, which sorting makes wrong.
  index_.clear();
  sort_text_owners(owners_);
  return std::move(owners_);
}

void sort_text_owners(std::vector<TextOwner>& owners) {
  // Owners with equal part, path and cell but different XML keep the order in which they were
  // added. Paths compare index by index, so [1] comes before [1, 0] and [1, 0] before [2].
  std::ranges::stable_sort(owners, [](const TextOwner& a, const TextOwner& b) {
    const AutofitUpdate& x = a.update;
    const AutofitUpdate& y = b.update;
    if (x.owner_part != y.owner_part) return x.owner_part < y.owner_part;
    if (x.child_path != y.child_path) return x.child_path < y.child_path;
    if (x.cell.is_cell != y.cell.is_cell) return !x.cell.is_cell;
    if (x.cell.row != y.cell.row) return x.cell.row < y.cell.row;
    return x.cell.column < y.cell.column;
  });
}

// Adds one tree of one page to `owners`: pass 1 takes the master, pass 2 the layout and any other
// value the page's own shapes. Calls for further pages with the same list add contexts to shared
// owners already there. A shape that cannot be measured becomes a reason on its owner, while a
// failure to write or scan XML ends the call, with the owners found so far left in the list.
Result<void> resolve_fit_geometry(OwnerList& owners, const scene::LayoutContext& context, uint8_t pass,
                                  const std::string& owner_part, std::string_view owner_kind,
                                  const FitPage& page, OwnerXmlCache* xml_cache) {
  const std::vector<pml::ShapeElement>& tree = pass == 1   ? context.master_shapes()
                                               : pass == 2 ? context.layout_shapes()
                                                           : context.page_shapes();
  // Walk: depth first in document order with an explicit stack.
  struct Item {
    const pml::ShapeElement* element;
    scene::Affine map;
    uint8_t flags;
    std::vector<uint64_t> path;
  };
  std::vector<Item> stack;
  std::vector<FitOwnersLocated> located;
  stack.reserve(tree.size());
  // Pushed from last to first, so the stack hands the shapes back in document order.
  for (size_t i = tree.size(); i-- > 0;) stack.push_back({&tree[i], {}, 0, {uint64_t(i)}});
  while (!stack.empty()) {
    Item item = std::move(stack.back());
    stack.pop_back();
    if (const pml::GroupShape* group = item.element->group()) {
      scene::Affine own;
      uint8_t own_flags = kBothZeroExtents;
      if (group->group_properties.xfrm) {
        if (auto child = scene::group_child_transform(*group->group_properties.xfrm)) {
          own = child->map;
          own_flags = child->flags;
        }
      }
      // The parent's map comes first and the group's own second; every level adds its step, so a
      // nested shape arrives with the map of its whole chain.
      const scene::Affine composed = scene::compose(item.map, own);
      for (size_t i = group->children.size(); i-- > 0;) {
        std::vector<uint64_t> path = item.path;
        path.push_back(i);
        // Flags gather downwards: a single unusable group marks everything inside it, however
        // deep.
        stack.push_back({&group->children[i], composed, uint8_t(item.flags | own_flags), std::move(path)});
      }
      continue;
    }
    std::vector<scene::PageWalkEntry> entry;
    scene::push_walk_entry(entry, pass, item.element, item.map, item.flags);
    // Shapes for which the walk makes no entry get no owner. Their index is still used up, so the
    // paths of their siblings stay true to the tree.
    if (entry.empty()) continue;
    located.push_back({std::move(item.path), entry.back()});
  }

  // Owners are told apart by their paths, so shapes sharing an id (as
  // LibreOffice writes layouts) are measured like any others.
  for (const FitOwnersLocated& shape : located) {
    const pml::ShapeElement& element = *shape.entry.shape;
    const std::vector<OwnerCell> cells = candidates_of(element, false);
    // Leaves before the XML is written and the style resolved, the costly steps below.
    if (cells.empty()) continue;

    auto xml = element_xml(element, xml_cache);
    if (!xml) return std::unexpected(std::move(xml.error()));

    // Resolved once for all candidates of the element.
    std::vector<std::string> diagnostics;
    scene::record_group_approximations(shape.entry.flags, diagnostics);
    std::vector<std::vector<uint8_t>> flags;
    scene::SceneResources resources;
    auto content = scene::resolve_shape_content(context, shape.entry, resources, diagnostics, flags);
    std::optional<std::string> failure;
    const scene::SceneNode* node = nullptr;
    if (const auto* error = std::get_if<scene::StyleResolutionError>(&content)) {
      failure = scene::describe_style_error(*error);
    } else {
      // Stays null when the content is neither an error nor a node; the candidates then get the
      // "opaque or unresolved" reason.
      node = std::get_if<scene::SceneNode>(&content);
    }

    // Bounds.
    OwnerBounds bounds;
    std::optional<dml::Transform2D> transform = scene::element_transform(context, element);
    // Bounds are taken only from a transform with both offset and extent; otherwise they keep
    // their default values.
    if (transform && transform->off && transform->ext) {
      bounds = {transform->off->x, transform->off->y, transform->ext->cx, transform->ext->cy};
    }

    for (const OwnerCell& cell : cells) {
      std::optional<FitContext> measured;
      std::optional<std::string_view> cell_failure;
      if (node != nullptr) {
        if (const auto* text = std::get_if<scene::TextFrameInput>(&node->content); text && !cell.is_cell) {
          FitContext fit;
          fit.rect = {0, 0, node->extent[0], node->extent[1]};
          if (node->geometry.text_rectangle) {
            const auto& r = *node->geometry.text_rectangle;
            fit.rect = {r[0], r[1], r[2], r[3]};
            // The scene evaluated the shape's own geometry, or borrowed
            // one; it has a text rectangle only then.
            if (const pml::SpShape* sp = element.sp(); sp && input_mode(*text) == 2) {
              // The shape's own geometry goes before the inherited one. The outline is kept only
              // for a shape that grows with its text.
              const dml::ShapeProperties& own = sp->shape_properties;
              fit.outline = own.geometry ? own.geometry : scene::inherited_geometry(context, element);
            }
          }
          fit.input = *text;
          fit.placement = placement_of(*node);
          fit.paragraph_flags = flags;
          measured = std::move(fit);
        } else if (const auto* table = std::get_if<scene::SceneTable>(&node->content);
                   table && cell.is_cell) {
          std::string_view why;
          measured = table_cell_context(*node, *table, cell.row, cell.column, flags, why);
          if (!measured) cell_failure = why;
        }
      }
      if (measured) {
        measured->page_name = page.name;
        measured->slide_index = page.slide_index;
      }
      std::optional<std::string> reason;
      // Later reasons replace earlier ones: a style error or a missing measurement hides the group
      // reason. A shape that was measured under a flagged group keeps its context and has a reason
      // too.
      if (shape.entry.flags != 0) reason = "noninvertible or sheared group transform";
      if (failure) {
        reason = *failure;
      } else if (!measured) {
        reason = cell_failure ? std::string(*cell_failure) : "opaque or unresolved text owner";
      }

      const dml::TextBody* body = candidate_body(element, cell);
      uint8_t mode = 0;
      // The resolved input knows inherited autofit, so it goes first for shapes. Cells use their
      // own body, and the XML is scanned only when there is no body to read.
      if (measured && !cell.is_cell) {
        mode = input_mode(measured->input);
      } else if (body != nullptr) {
        mode = body_autofit_mode(*body);
      } else {
        auto scanned = scanned_mode(**xml);
        if (!scanned) return std::unexpected(std::move(scanned.error()));
        mode = *scanned;
      }
      if (cell.is_cell && mode == 2) reason = "table-cell shape autofit has no independently owned extent";

      // Stays false when there is neither a measurement nor a body, so opaque content is not
      // reported as empty.
      bool empty = false;
      if (measured) {
        empty = rich_text_empty(measured->input);
      } else if (body != nullptr) {
        empty = dml::paragraphs_plain_text(body->paragraphs).empty();
      }

      // The XML is compared too, so a place whose content differs between calls gets separate
      // owners instead of mixed contexts.
      if (TextOwner* existing = owners.find(owner_part, shape.path, cell, &*xml)) {
        // Slides that inherit different autofit modes for one shared owner
        // leave no single setting to report or write.
        if (existing->update.mode != mode) reason = "inconsistent inherited autofit mode across contexts";
        if (measured) existing->contexts.push_back(std::move(*measured));
        // A new reason replaces the old one, but a context without one does not clear it: one bad
        // page is enough to make a shared owner unsupported.
        if (reason) existing->reason = std::move(reason);
        continue;
      }
      TextOwner owner;
      AutofitUpdate& u = owner.update;
      u.cell = cell;
      u.owner_part = owner_part;
      u.child_path = shape.path;
      u.owner_xml = *xml;
      // Owners in layouts and masters get no slide number, as several slides may draw them.
      if (owner_kind == "slide" || owner_kind == "notes-slide") u.slide_index = page.slide_index;
      u.owner_kind = std::string(owner_kind);
      u.status = empty ? "empty" : "unchanged";
      u.name = pml::shape_element_name(element);
      u.shape_id = pml::parse_shape_id_attribute(element);
      // New bounds start equal to the old ones, so an owner that nothing resizes shows no change.
      u.old_bounds = u.new_bounds = bounds;
      u.mode = mode;
      if (measured) owner.contexts.push_back(std::move(*measured));
      owner.reason = std::move(reason);
      owner.text_empty = empty;
      owners.append(std::move(owner));
    }
  }
  return {};
}

// Adds owners for autofit text in a shared part that no page has drawn. Call it after
// `resolve_fit_geometry` has run for the pages: places that already have an owner are skipped, and
// called earlier it would mark drawn shapes as having no context.
Result<void> instantiate_shared_owners(OwnerList& owners, const std::string& part_name,
                                       const std::vector<pml::ShapeElement>& shapes,
                                       std::vector<uint64_t> prefix) {
  for (size_t i = 0; i < shapes.size(); ++i) {
    const pml::ShapeElement& element = shapes[i];
    std::vector<uint64_t> path = prefix;
    path.push_back(i);
    if (const pml::GroupShape* group = element.group()) {
      if (auto inner = instantiate_shared_owners(owners, part_name, group->children, path); !inner) {
        return inner;
      }
      continue;
    }
    std::optional<OwnerXml> xml;
    for (const OwnerCell& cell : candidates_of(element, true)) {
      // Looked up without XML, so an owner at this place counts even if its content differs.
      if (owners.find(part_name, path, cell) != nullptr) continue;
      // Written at most once per element, and only when a candidate has no owner yet; the cells of
      // a table share the result.
      if (!xml) {
        auto written = serialize_shape_xml(element);
        if (!written) return std::unexpected(std::move(written.error()));
        xml = OwnerXml(std::move(*written));
      }
      const dml::TextBody* body = candidate_body(element, cell);
      uint8_t mode = 0;
      bool empty = false;
      if (body != nullptr) {
        mode = body_autofit_mode(*body);
        empty = dml::paragraphs_plain_text(body->paragraphs).empty();
      } else if (!element.sp()) {
        auto scanned = scanned_mode(**xml);
        if (!scanned) return std::unexpected(std::move(scanned.error()));
        mode = *scanned;
      }
      // Undrawn text without autofit needs no action and is left out, unlike drawn text, which is
      // listed with mode 0 as well.
      if (mode == 0) continue;
      TextOwner owner;
      AutofitUpdate& u = owner.update;
      u.cell = cell;
      u.owner_part = part_name;
      u.child_path = path;
      u.owner_xml = *xml;
      u.owner_kind = "uninstantiated-shared";
      u.status = empty ? "empty" : "unsupported";
      u.name = pml::shape_element_name(element);
      u.shape_id = pml::parse_shape_id_attribute(element);
      u.mode = mode;
      owner.reason = "shared flagged owner has no instantiated context";
      owner.text_empty = empty;
      owners.append(std::move(owner));
    }
  }
  return {};
}

}  // namespace quarn::core
