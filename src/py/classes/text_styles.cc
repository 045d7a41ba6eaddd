// MasterTextStyles and TextStyleList: a master's title, body and other
// styles, whose nine levels are Paragraph views (and their Fonts) edited
// through the master level transaction.
#include "py/classes/text_support.hh"

namespace quarn::py {
namespace {

constexpr uint64_t kTextStyleLevels = 9;

// A copy of `self`'s identity with one more segment: the new handle shares
// the scopes of the one it came from, without a capture of its own.
PyResult<Ref> extended_view(HandleObject& self, HandleKind kind, ClassDef& def, SegmentKind segment,
                            uint64_t value) {
  {
    auto access = Access::begin(self, kind);
    if (!access) return std::unexpected(std::move(access.error()));
  }
  auto identity = self.value.identity.try_clone();
  if (!identity || !identity->path.try_push(segment, value)) {
    return std::unexpected(path_memory_error());
  }
  return make_instance(def, HandlePayload{std::move(*identity), self.value.presentation.clone()});
}

template <uint64_t kStyle>
PyResult<Ref> style_list(HandleObject& self) {
  return extended_view(self, kMasterTextStylesHandle, kTextStyleListClass, SegmentKind::kTextStyles,
                       kStyle);
}

PyResult<Ref> text_style_level_paragraph(HandleObject& self, uint64_t index) {
  if (index >= kTextStyleLevels) {
    // Checked after the handle, as every view maker checks it first.
    auto access = Access::begin(self, kTextStyleListHandle);
    if (!access) return std::unexpected(std::move(access.error()));
    return std::unexpected(index_error("text style level is out of range"));
  }
  return extended_view(self, kTextStyleListHandle, kParagraphClass, SegmentKind::kParagraph, index);
}

PyResult<uint64_t> style_list_length(HandleObject& self) {
  auto access = Access::begin(self, kTextStyleListHandle);
  if (!access) return std::unexpected(std::move(access.error()));
  return kTextStyleLevels;
}

PyResult<Ref> style_list_level(HandleObject& self, uint64_t level) {
  if (level == 0 || level > kTextStyleLevels) {
    return std::unexpected(value_error("level must be from 1 through 9"));
  }
  return text_style_level_paragraph(self, level - 1);
}

PyResult<Ref> style_list_item(HandleObject& self, int64_t index) {
  auto normalized = normalize_index(index, int64_t(kTextStyleLevels), "text style level");
  if (!normalized) return std::unexpected(std::move(normalized.error()));
  return text_style_level_paragraph(self, uint64_t(*normalized));
}

PyResult<Ref> style_list_font(HandleObject& self) {
  return extended_view(self, kTextStyleListHandle, kFontClass, SegmentKind::kParagraph, 0);
}

constexpr Member kMasterTextStylesMembers[] = {
    prop<&style_list<0>>("title"),
    prop<&style_list<1>>("body"),
    prop<&style_list<2>>("other"),
};

constexpr Member kTextStyleListMembers[] = {
    len_slot<&style_list_length>(),
    subscript_slot<&style_list_item>(),
    method<&style_list_level, "level(level)">(
        "One-based selection matching the native DrawingML level number."),
    prop<&style_list_font>("font", "The first level's direct font, without materializing absent defaults."),
};

}  // namespace

constinit ClassDef kMasterTextStylesClass = handle_class(
    "MasterTextStyles", "Master title, body and other styles, bound to the existing physical owner.",
    kMasterTextStylesMembers);
constinit ClassDef kTextStyleListClass = handle_class(
    "TextStyleList", "Nine master levels with the existing paragraph-format editing interface.",
    kTextStyleListMembers);

}  // namespace quarn::py
