// libFuzzer harness for text frame layout: runs of any script, direction,
// face and capitals, in a frame of any width, with or without a numbered
// bullet, laid out as a text box lays them out. Every input is laid out or
// fails with a TextLayoutError; every shaped run drawn is valid and every
// line's width finite; nothing may crash or hang.
//
// Input: a byte of flags (direction, wrap, bullet, capitals), a byte of
// width, then runs separated by U+001F, each led by a byte choosing its
// typeface and language; text that is not UTF-8 is passed over.
//
// Build: CC=clang-19 CXX=clang++-19 cmake -B build/fuzz -DQUARN_FUZZ=ON
//   -DQUARN_BUILD_PYTHON=OFF -DQUARN_BUILD_TESTS=OFF
// Run:   build/fuzz/fuzz/render_text_layout_fuzz -dict=fuzz/render_text_layout_fuzz.dict corpus/
// The system's faces come through fontconfig, which keeps what it loads for
// the process: give LeakSanitizer a suppression with "leak:libfontconfig".
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "render/text_layout.hh"
#include "text/system_fonts.hh"
#include "text/unicode.hh"

namespace {

constexpr const char* kTypefaces[] = {"Calibri", "Arial", "Cambria", "Times New Roman", "Noto Sans Symbols 2",
                                      "Noto Sans Arabic"};
constexpr const char* kLanguages[] = {"", "en-US", "ar-SA", "he-IL", "sr-RS", "bn-IN", "ta-IN", "km-KH"};
constexpr const char* kSchemes[] = {"arabicPeriod", "arabicParenR", "arabicParenBoth", "alphaLcPeriod",
                                    "romanUcPeriod", "hebrew2Minus"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  static quarn::text::FontDatabase fonts = [] {
    quarn::text::FontDatabase db;
    db.system_fonts = quarn::text::fontconfig_system_fonts();
    return db;
  }();
  const uint8_t flags = data[0];
  const double width = 4 + double(data[1]) * 2;
  std::string_view rest(reinterpret_cast<const char*>(data) + 2, size - 2);

  quarn::render::RichParagraph paragraph;
  paragraph.paragraph_style.size = 18;
  paragraph.paragraph_style.latin = "Calibri";
  const uint8_t direction = flags & 3;  // 3 reads as automatic
  if (flags & 8) {
    quarn::render::Bullet bullet;
    bullet.kind = quarn::render::Bullet::Kind::AutoNumber;
    bullet.scheme = kSchemes[(flags >> 4) % std::size(kSchemes)];
    bullet.start_at = 1 + (flags >> 4);
    paragraph.bullet = bullet;
    paragraph.margin_left = 27;
    paragraph.indent = -27;
  }
  while (!rest.empty()) {
    const size_t end = rest.find('\x1F');
    std::string_view run = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    if (run.empty()) continue;
    const uint8_t choice = uint8_t(run[0]);
    run.remove_prefix(1);
    if (!quarn::text::is_valid_utf8(run)) continue;
    quarn::render::RunStyle style = paragraph.paragraph_style;
    style.latin = style.complex_script = style.east_asian = kTypefaces[choice % std::size(kTypefaces)];
    style.language = kLanguages[(choice >> 3) % std::size(kLanguages)];
    // Small and all capitals together are refused; either alone is tried.
    style.small_caps = (flags & 0x40) && (choice & 0x40);
    style.all_caps = !style.small_caps && (flags & 0x80) && (choice & 0x80);
    style.bold = choice & 0x20;
    paragraph.runs.push_back(quarn::render::TextRunItem{style, std::string(run)});
  }
  if (paragraph.runs.empty() || paragraph.runs.size() > 64) return 0;

  quarn::render::TextFrameInput input;
  input.wrap = (flags & 4) ? 0 : 1;
  input.paragraphs.push_back(std::move(paragraph));
  const std::vector<uint8_t> directions{uint8_t(direction == 3 ? 0 : direction)};
  auto laid = quarn::render::layout_text_frame(fonts, {0, 0, width, 400}, input, 1, &directions);
  if (!laid) return 0;
  for (const quarn::scene::DisplayItem& item : laid->items) {
    if (const auto* run = std::get_if<quarn::scene::ShapedRunItem>(&item)) {
      if (!quarn::text::shaped_run_valid(run->run)) std::abort();
    }
  }
  for (const quarn::render::TextLine& line : laid->lines) {
    if (!std::isfinite(line.width)) std::abort();
  }
  return 0;
}
