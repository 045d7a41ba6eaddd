// The device-independent output of a render: per page an ordered list of
// display items (painter's order, never sorted), the page size and an
// optional background brush; the pages with the faces they use, the
// diagnostics and the metadata form a document. Both back-ends draw from
// these records alone. Points, x to the right, y downwards, in the
// coordinates of the enclosing group (the page at the top).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <tuple>
#include <variant>
#include <vector>

#include "dml/paint.hh"
#include "dml/path_scene.hh"
#include "pml/shared_bytes.hh"
#include "scene/stroke.hh"
#include "text/font_database.hh"
#include "text/shaped_text.hh"

namespace quarn::scene {

using dml::Paint;
using dml::Rgba;
using dml::ScenePath;

// (x, y) -> (sx·x + kx·y + tx, ky·x + sy·y + ty).
struct ItemTransform {
  double sx = 1, ky = 0, kx = 0, sy = 1, tx = 0, ty = 0;

  [[nodiscard]] dml::ScenePoint apply(dml::ScenePoint p) const {
    return {sx * p.x + kx * p.y + tx, ky * p.x + sy * p.y + ty};
  }
  // This map after `inner`: a point goes through `inner` first.
  [[nodiscard]] ItemTransform then_inner(const ItemTransform& m) const {
    return {sx * m.sx + kx * m.ky, ky * m.sx + sy * m.ky, sx * m.kx + kx * m.sy,
            ky * m.kx + sy * m.sy, sx * m.tx + kx * m.ty + tx, ky * m.tx + sy * m.ty + ty};
  }
  [[nodiscard]] bool is_identity() const { return *this == ItemTransform{}; }
  bool operator==(const ItemTransform&) const = default;
};

// The mode of a chart label's glyph run, whose PDF text is its own text.
inline constexpr uint8_t kChartLabelMode = 2;

// A run of one face on the simple path. The words without a name are the
// piece's carried attributes, copied through for the back-ends.
struct GlyphRunItem {
  std::optional<Rgba> head_color;      // no producer sets it
  std::optional<uint64_t> head_value;  // no producer sets it
  std::vector<uint16_t> glyphs;
  std::vector<double> advances;  // points, one per glyph
  std::string text;              // the characters the glyphs show
  // The text as read, when the glyphs show it in another order (the
  // number of a right-to-left list); absent, `text` reads as it shows.
  std::optional<std::string> read_as;
  uint32_t value = 0;
  uint8_t mode = 0;  // kChartLabelMode for chart labels
  double x = 0;
  double baseline = 0;
  double size = 0;
  Rgba color;
  uint64_t first_word = 0;
  text::FontId font = 0;
  uint32_t reserved = 0;
  uint64_t second_word = 0;
  uint32_t third_word = 0;
  std::optional<text::TextOutline> outline;

  bool operator==(const GlyphRunItem&) const = default;
};

// A laid-out run of the complex-script path: the shaped run's per-glyph
// data (positions, clusters, text, language, logical position, level,
// size, colour and face live in `run`), placed at (x, baseline).
struct ShapedRunItem {
  text::ShapedRun run;
  double x = 0;
  double baseline = 0;
  uint8_t flags[3] = {0, 0, 0};
  uint64_t first_word = 0;
  uint64_t second_word = 0;

  bool operator==(const ShapedRunItem&) const = default;
};

struct LineSegmentItem {
  bool dashed = false;
  double dash_on = 0;
  double dash_off = 0;
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  double thickness = 0;
  Rgba color;

  bool operator==(const LineSegmentItem&) const = default;
};

struct RectItem {
  double x = 0, y = 0, width = 0, height = 0;
  Rgba color;

  bool operator==(const RectItem&) const = default;
};

// A picture repeated over an area. The cell is one tile, drawn unmirrored;
// copies of it follow at its width and height in both directions, every
// other column mirrored in its own box when `flip_x` is set and every
// other row when `flip_y` is. The picture shows only inside its cell, so a
// cropped picture reaching past it is cut there.
struct ImageTiling {
  double cell_x = 0, cell_y = 0, cell_width = 0, cell_height = 0;
  bool flip_x = false, flip_y = false;
  double area_x = 0, area_y = 0, area_width = 0, area_height = 0;

  bool operator==(const ImageTiling&) const = default;
};

// Stretched to its rectangle, or, with a tiling, laid in the tiling's cell
// and repeated over its area, drawn once however many tiles that makes.
// The bytes are the media's own shared buffer: every item of one picture
// refers to the same bytes. A duotone recolours the decoded pixels; the
// bytes stay as they are.
struct ImageItem {
  pml::SharedBytes bytes;
  std::string format;  // the media's file extension: "png", "jpeg", ...
  double x = 0, y = 0, width = 0, height = 0;
  uint64_t media_key = 0;
  std::optional<dml::DuotonePaint> duotone;
  std::optional<ImageTiling> tiling;

  bool operator==(const ImageItem&) const = default;
};

// Invisible: a link annotation in PDF, nothing in pixels.
struct LinkAreaItem {
  std::string target;
  double x = 0, y = 0, width = 0, height = 0;

  bool operator==(const LinkAreaItem&) const = default;
};

// The fill is painted first, then the stroke; neither draws nothing.
struct PathItem {
  ScenePath path;
  std::optional<SceneStroke> stroke;
  std::optional<Paint> fill;

  bool operator==(const PathItem&) const = default;
};

struct DisplayItem;

// Children in the group's coordinates, mapped to the parent's by the
// transform; the clip is in child coordinates; opacity multiplies the
// alpha of everything inside.
struct GroupItem {
  std::vector<SceneShadow> shadows;  // 0 or 1
  std::vector<DisplayItem> children;
  std::optional<ScenePath> clip;
  ItemTransform transform;
  double opacity = 1;

  bool operator==(const GroupItem&) const;
};

// A transparent container: children drawn in the enclosing coordinates.
struct ItemList {
  std::vector<DisplayItem> children;
  uint32_t value = 0;

  bool operator==(const ItemList&) const;
};

// The back-ends' tag numbers of the kinds (a shaped run's first field is
// an enumeration below 8, hence its tag).
enum class DisplayTag : uint8_t {
  ShapedRun = 0,
  GlyphRun = 8,
  LineSegment = 10,
  Rect = 11,
  Image = 12,
  LinkArea = 13,
  Path = 14,
  Group = 15,
  List = 16,
};

using DisplayItemKinds = std::variant<GlyphRunItem, ShapedRunItem, LineSegmentItem, RectItem,
                                      ImageItem, LinkAreaItem, PathItem, GroupItem, ItemList>;
// Copies are deep, children included; image bytes stay shared.
struct DisplayItem : DisplayItemKinds {
  using DisplayItemKinds::DisplayItemKinds;
  [[nodiscard]] DisplayTag tag() const;
  bool operator==(const DisplayItem& other) const {
    return static_cast<const DisplayItemKinds&>(*this) ==
           static_cast<const DisplayItemKinds&>(other);
  }
};

inline bool GroupItem::operator==(const GroupItem& o) const {
  return std::tie(shadows, children, clip, transform, opacity) ==
         std::tie(o.shadows, o.children, o.clip, o.transform, o.opacity);
}
inline bool ItemList::operator==(const ItemList& o) const {
  return std::tie(children, value) == std::tie(o.children, o.value);
}

// Calls visit(item, transform) for every leaf reachable from the items,
// depth first in list order; a group's children get the parent transform
// after the group's own, a list's children the parent's. Groups are never
// visited. Recurses once per nesting level: lists reaching here were
// checked for depth where they were built.
template <typename Visit>
void walk_display_items(std::span<const DisplayItem> items, const ItemTransform& transform,
                        Visit&& visit) {
  for (const DisplayItem& item : items) {
    if (const auto* group = std::get_if<GroupItem>(&item)) {
      walk_display_items(group->children, transform.then_inner(group->transform), visit);
    } else if (const auto* list = std::get_if<ItemList>(&item)) {
      walk_display_items(list->children, transform, visit);
    } else {
      visit(item, transform);
    }
  }
}

// The first depth above `limit` met in a depth-first walk of the group's
// nested groups (the group itself at depth 1, lists not entered), or
// nothing when every group is within it. No recursion: the groups come
// from files.
[[nodiscard]] std::optional<uint64_t> group_depth_beyond(const GroupItem& group,
                                                         uint64_t limit);

struct DocumentMetadata {
  std::optional<std::string> title;
  std::optional<std::string> author;
  std::optional<std::string> subject;
  std::optional<std::string> keywords;
  std::optional<std::string> free_text;

  bool operator==(const DocumentMetadata&) const = default;
};

struct RenderedPage {
  std::vector<DisplayItem> items;  // a picture background's items first
  // Solid, gradient or pattern background over the whole page; absent for
  // none and for a picture background.
  std::optional<Paint> background;
  uint64_t ordinal = 0;       // 1-based place in the render
  uint64_t slide_number = 0;  // as displayed
  double width = 0;
  double height = 0;
};

using SharedPage = std::shared_ptr<RenderedPage>;

// The page for changing: copied first when another holder shares it.
RenderedPage& page_for_update(SharedPage& page);

struct OutlineEntry {
  std::string title;
  uint64_t words[3] = {0, 0, 0};
};
struct ExtraEntry {
  std::string name;
  std::optional<std::string> value;
  uint64_t word = 0;
};

struct RenderDocument {
  std::vector<SharedPage> pages;
  std::vector<text::FaceDescriptor> faces;
  std::vector<OutlineEntry> entries;  // the renderer leaves it empty
  std::vector<std::string> diagnostics;
  // How the diagnostics name each page ("slide 3", "notes page 2"), set by
  // the job that made the pages, so that what the back-ends note once the
  // pages are drawn names them as the render's own lines do.
  std::vector<std::string> page_names;
  std::optional<std::vector<ExtraEntry>> extra_entries;  // never filled by the renderer
  std::optional<DocumentMetadata> metadata;
  // A structure tree for tagged output; no render fills it.
  std::optional<ItemList> structure;
};

}  // namespace quarn::scene
