// What a PDF write settles before its first object: object numbers, the
// resource tables found by (page, item ordinal[, role]), the graphics
// states, the tagging decision and marked-content numbers. Private to the
// writer.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "pdf/error.hh"
#include "pdf/fonts.hh"
#include "pdf/image.hh"
#include "pdf/structure.hh"
#include "scene/display_list.hh"
#include "scene/page_notes.hh"

namespace quarn::pdf {

enum class PdfConformance : uint8_t;
class ContentBuilder;

inline constexpr uint64_t kNoOrdinal = UINT64_MAX;

// Items that take a place on their page: everything but groups, lists and
// runs with neither text nor glyphs.
[[nodiscard]] bool takes_ordinal(const scene::DisplayItem& item);

// Every leaf of a page in drawing order with its transform, the product of
// its groups' opacities and its ordinal. Groups whose own numbers are not
// finite are still walked: their items keep their ordinals.
template <typename Visit>
void walk_page_items(std::span<const scene::DisplayItem> items, const scene::ItemTransform& t,
                     double opacity, uint64_t& ordinal, Visit&& visit) {
  for (const scene::DisplayItem& item : items) {
    if (const auto* group = std::get_if<scene::GroupItem>(&item)) {
      walk_page_items(group->children, t.then_inner(group->transform), opacity * group->opacity,
                      ordinal, visit);
    } else if (const auto* list = std::get_if<scene::ItemList>(&item)) {
      walk_page_items(list->children, t, opacity, ordinal, visit);
    } else if (takes_ordinal(item)) {
      visit(item, t, opacity, ordinal);
      ++ordinal;
    } else {
      visit(item, t, opacity, kNoOrdinal);
    }
  }
}

// The 32-bit pattern of a translucent alpha (clamped, non-finite as 1), or
// nothing for an opaque one.
[[nodiscard]] std::optional<uint32_t> alpha_key(double alpha);
// The alpha below 1 that every visible cell of a pattern shares, else 1. A
// tiling pattern with such an alpha is drawn from opaque cells, with the
// alpha applied once to the fill: viewers composite each translucent cell's
// edges over its neighbours', which darkens the whole pattern.
[[nodiscard]] double shared_cell_alpha(const dml::GridPatternPaint& grid);

// Whether a translucent group draws more than one thing (a path with a fill
// and a line counts twice). Such a group fades as one, as the raster
// painter composites it: its children go into a transparency group that
// the page paints with the group's opacity, since fading each child on its
// own darkens wherever they overlap, along the seams of tiled pictures too.
[[nodiscard]] bool fades_as_one(const scene::GroupItem& group);

// Whether every number the item draws with is finite (its own numbers
// only; a group's children are checked on their own).
[[nodiscard]] bool item_numbers_finite(const scene::DisplayItem& item);
[[nodiscard]] bool paint_numbers_finite(const dml::Paint& paint);

class RefAllocator {
 public:
  // The next number; fails beyond the 32-bit range.
  PdfResult<int32_t> next();

 private:
  int64_t next_ = 5;
};

// A picture as its objects hold it: JPEG bytes passed through, or samples
// already deflated, so that a document's pictures are never held decoded
// all at once.
struct ImageResource {
  std::string stream;
  std::optional<std::string> mask_stream;  // deflated alpha samples
  std::string color_space;                 // "DeviceRGB" or "DeviceGray"
  uint32_t width = 0;
  uint32_t height = 0;
  bool is_jpeg = false;
  int32_t image_ref = 0;
  std::optional<int32_t> soft_mask_ref;
};

struct GraphicsState {
  std::string name;
  int32_t ref = 0;
  float alpha = 0;
};

enum class PaintKind : uint8_t { Linear, Radial, Grid, Picture };

struct PaintResource {
  std::string name;
  PaintKind kind = PaintKind::Linear;
  float coords[6] = {0, 0, 0, 0, 0, 0};
  std::vector<dml::PaintStop> stops;
  std::vector<int32_t> segment_functions;
  dml::GridPatternPaint grid;
  // Picture: a tiled picture's cell, and the image object laid in it at
  // `picture_box` (x, y, width, height, from the cell's corner). The
  // pattern's space starts at that corner: poppler shifts the tiles of a
  // cell that does not start at its origin by part of a pixel, which
  // leaves seams.
  scene::ImageTiling tiling;
  double picture_box[4] = {0, 0, 0, 0};
  int32_t picture_ref = 0;
  // A small cell is gathered, columns x rows of it at a time, into larger
  // cells until a step is a few points: one entry per level, innermost
  // first, with the pattern number of the level's own cell (the picture's
  // cell first); `pattern_ref` is the outermost, which the page uses.
  std::vector<std::array<uint32_t, 2>> gathered;
  std::vector<int32_t> cell_refs;
  uint64_t page_index = 0;
  double matrix[6] = {1, 0, 0, 1, 0, 0};
  int32_t pattern_ref = 0, shading_ref = 0, function_ref = 0;  // a picture takes only the first
  bool extend_start = true, extend_end = true;
  // A gradient with a translucent stop keeps its stop colours and carries
  // the stops' alpha as a grey shading of the same geometry in a soft mask,
  // which its own graphics state selects where the gradient paints. The
  // mask's group covers `mask_box`, in the coordinates of the gradient.
  std::string mask_name;  // empty when every stop is opaque
  double mask_box[4] = {0, 0, 0, 0};
  int32_t mask_state_ref = 0, mask_group_ref = 0, mask_shading_ref = 0, mask_function_ref = 0;
  std::vector<int32_t> mask_segment_functions;
};

struct PaintKey {
  uint64_t page = 0;
  uint64_t ordinal = 0;
  uint8_t role = 0;  // 0 background, 1 fill, 2 stroke
  bool operator==(const PaintKey&) const = default;
};
struct PaintKeyHash {
  size_t operator()(const PaintKey& k) const {
    return std::hash<uint64_t>()(k.page * 0x9E3779B97F4A7C15ull ^ (k.ordinal << 2 | k.role));
  }
};
using ItemKey = std::pair<uint64_t, uint64_t>;
struct ItemKeyHash {
  size_t operator()(const ItemKey& k) const {
    return std::hash<uint64_t>()(k.first * 0x9E3779B97F4A7C15ull ^ k.second);
  }
};

struct MarkedContentRef {
  uint64_t page = 0;
  int32_t mcid = 0;
};

// Form object numbers of the groups that fade as one, by page index and the
// group's record.
using GroupForms = std::map<std::pair<uint64_t, const scene::GroupItem*>, int32_t>;

// A shadow as a picture: one sample of its colour, masked by the blurred
// silhouette of what casts it. Equal shadows share one picture.
struct ShadowPicture {
  int32_t image_ref = 0, mask_ref = 0;
  uint32_t width = 0, height = 0;  // of the mask
  std::string mask;                // deflated
  std::string rgb;
};

// Where a shadow's picture lies on the page, in points.
struct ShadowPlacement {
  int32_t image_ref = 0;
  double x = 0, y = 0, width = 0, height = 0;
};

// The name a page's resources give a shadow's picture.
inline std::string shadow_resource(int32_t image_ref) { return "Sh" + std::to_string(image_ref); }

// The shadows a group casts on the page, by page index and the group's
// record; a shadow that casts nothing there has no placement.
using GroupShadows = std::map<std::pair<uint64_t, const scene::GroupItem*>, std::vector<ShadowPlacement>>;

// Shadows are drawn from masks cast by the raster painter: a sharp one at
// the resolution raster pages take by default, a blurred one at whatever
// puts a few pixels into its blur, not below a third of that.
inline constexpr double kShadowDpi = 150;
inline constexpr double kShadowBlurPixels = 4;
inline constexpr double kLeastShadowDpi = 48;

struct DocumentPlan {
  PdfConformance conformance{};
  std::vector<int32_t> page_refs;
  std::vector<int32_t> content_refs;
  std::map<uint32_t, FontRefs> font_refs;
  std::vector<ImageResource> images;
  std::unordered_map<ItemKey, size_t, ItemKeyHash> image_index;
  std::unordered_map<ItemKey, int32_t, ItemKeyHash> link_refs;
  std::vector<GraphicsState> states;
  std::map<uint32_t, size_t> state_index;  // alpha key -> entry
  std::vector<PaintResource> paints;
  std::unordered_map<PaintKey, size_t, PaintKeyHash> paint_index;
  // The form of every group that fades as one (untagged output only), by
  // page index and the group's record in the document being written (a
  // page listed twice gets forms of its own each time).
  GroupForms group_forms;
  GroupShadows group_shadows;
  std::vector<ShadowPicture> shadow_pictures;
  std::vector<int32_t> outline_refs;
  // Tagged output.
  const StructureTree* structure = nullptr;  // set only when tagged
  int32_t structure_root = 0;
  std::map<uint32_t, int32_t> element_refs;
  std::map<uint32_t, int32_t> list_body_refs;
  std::vector<int32_t> parent_tree_refs;
  std::map<uint32_t, std::vector<MarkedContentRef>> marked_content;
  bool ua_claim = false;
  std::optional<int32_t> metadata_ref;
  std::optional<int32_t> output_intent_ref;

  [[nodiscard]] bool tagged() const { return structure != nullptr; }
  [[nodiscard]] const GraphicsState* state_for(double alpha) const;
  [[nodiscard]] const PaintResource* paint_for(uint64_t page, uint64_t ordinal, uint8_t role) const;
};

// A picture that cannot be prepared is left out of the plan and noted in
// `notes`.
[[nodiscard]] PdfResult<DocumentPlan> plan_document(const scene::RenderDocument& document,
                                                    PdfConformance conformance,
                                                    const PreparedFonts& fonts,
                                                    const StructureTree* structure, scene::PageNotes& notes);

// The alpha keys a page needs: background, then its items (the children
// of a group in `forms` at their own alpha).
void collect_page_alphas(const scene::RenderedPage& page, uint64_t page_index,
                         const GroupForms& forms,
                         std::set<uint32_t>& keys);

// The content of one group's form, uncompressed.
struct FormContent {
  int32_t ref = 0;
  std::string content;
};

// The page's content stream, uncompressed; the forms its groups paint are
// added to `forms`.
[[nodiscard]] std::string write_page_content(const scene::RenderedPage& page, uint64_t page_index,
                                             const DocumentPlan& plan, const PreparedFonts& fonts,
                                             std::vector<FormContent>& forms);

// Whether the item (or a child of a group or list, recursively) draws.
[[nodiscard]] bool has_paintable_content(const scene::DisplayItem& item);

}  // namespace quarn::pdf
