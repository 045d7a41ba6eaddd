/*
 * Supports display items with their back-end tags, a nesting check for groups and copy-on-write
 * for shared pages.
 */
#include "scene/display_list.hh"

#include <utility>

namespace quarn::scene {

DisplayTag DisplayItem::tag() const {
  // Indexed by variant position, so the order must follow DisplayItemKinds: index 1, a shaped run,
  // gives tag 0. The assertion below checks the length, not the order.
  static constexpr DisplayTag kTags[] = {
      DisplayTag::GlyphRun, DisplayTag::ShapedRun, DisplayTag::LineSegment,
      DisplayTag::Rect,     DisplayTag::Image,     DisplayTag::LinkArea,
      DisplayTag::Path,     DisplayTag::Group,     DisplayTag::List,
  };
  static_assert(std::size(kTags) == std::variant_size_v<DisplayItemKinds>);
  return kTags[index()];
}

std::optional<uint64_t> group_depth_beyond(const GroupItem& group, uint64_t limit) {
  std::vector<std::pair<const GroupItem*, uint64_t>> stack{{&group, 1}};
  while (!stack.empty()) {
    auto [current, depth] = stack.back();
    stack.pop_back();
    // With limit 2, a group inside a group inside this one returns 3.
    if (depth > limit) return depth;
    // Pushed in reverse so the walk meets children in list order.
    for (auto it = current->children.rbegin(); it != current->children.rend(); ++it) {
      if (const auto* child = std::get_if<GroupItem>(&*it)) stack.emplace_back(child, depth + 1);
    }
  }
  return std::nullopt;
}

RenderedPage& page_for_update(SharedPage& page) {
  // Other holders keep the old page; the caller's pointer moves to the copy.
  if (page.use_count() > 1) page = std::make_shared<RenderedPage>(*page);
  return *page;
}

}  // namespace quarn::scene
