/*
 * Holds the ordered family names the script fallback searches and builds, on first use, the shared
 * index of the embedded font files.
 */
#include "text/builtin_faces.hh"

#include "text/builtin_data.hh"

namespace quarn::text {

// Order matters: the search stops at the first face mapping every wanted character, and among
// partial matches a later one wins only by mapping strictly more, so with equal coverage the
// earlier name is taken.
const std::array<std::string_view, 30> kFallbackFamilies = {
    "Noto Sans Arabic",  "Noto Sans Devanagari",
    "Noto Sans Thai",    "Noto Sans SC",
    "Noto Sans CJK SC",  "Noto Sans CJK JP",
    "Noto Sans CJK KR",  "Noto Sans CJK TC",
    "Noto Serif CJK SC", "Source Han Sans SC",
    "WenQuanYi Zen Hei", "WenQuanYi Micro Hei",
    "PingFang SC",       "PingFang TC",
    "Hiragino Sans",     "Hiragino Kaku Gothic ProN",
    "Apple SD Gothic Neo", "Songti SC",
    "STHeiti",           "Microsoft YaHei",
    "Microsoft JhengHei", "SimSun",
    "SimHei",            "NSimSun",
    "Yu Gothic",         "MS Gothic",
    "Meiryo",            "Malgun Gothic",
    "Arial Unicode MS",  "DejaVu Sans",
};

// The lambda runs on the first call only, and concurrent first callers wait until it finishes;
// later calls return the same const object.
const FaceIndex& builtin_face_index() {
  static const FaceIndex index = [] {
    FaceIndex built;
    for (const EmbeddedFile& file : builtin_face_files()) {
      built.add_font_data(FontBytes::view_static(file.bytes()));
    }
    return built;
  }();
  return index;
}

}  // namespace quarn::text
