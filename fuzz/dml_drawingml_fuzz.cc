// DrawingML colour, fill, line, effect, transform, style-reference, shape-
// property and theme readers on arbitrary bytes: reading never crashes, and
// whatever reads writes back to text that reads and writes back to the same
// text. (The models may differ in a token's slot number where the typed child
// it followed is not written, such as an empty a:fgClr; the text may not.)
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "dml/color.hh"
#include "dml/effect.hh"
#include "dml/fill.hh"
#include "dml/line.hh"
#include "dml/shape_properties.hh"
#include "dml/shape_properties_merge.hh"
#include "dml/style_reference.hh"
#include "dml/theme.hh"
#include "dml/transform.hh"

using namespace quarn::dml;

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

template <class Read, class Write>
void round_trip(std::string_view text, Read read, Write write) {
  auto model = read(text);
  if (!model) return;
  std::string out;
  quarn::xml::Writer w(out);
  if (!write(w, *model)) return;  // models the writer refuses are fine
  auto again = read(out);
  check(again.has_value());
  std::string out2;
  quarn::xml::Writer w2(out2);
  check(write(w2, *again));
  check(out2 == out);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  round_trip(text, [](std::string_view t) { return read_fill(t); },
             [](quarn::xml::Writer& w, const Fill& f) { return write_fill(w, f).has_value(); });
  round_trip(text, [](std::string_view t) { return read_line_properties(t, {}); },
             [](quarn::xml::Writer& w, const LineProperties& l) {
               return write_line_properties(w, l).has_value();
             });
  round_trip(text, [](std::string_view t) { return read_effect_list(t); },
             [](quarn::xml::Writer& w, const EffectList& e) {
               return write_effect_list(w, e).has_value();
             });
  round_trip(text, [](std::string_view t) { return read_transform2d(t); },
             [](quarn::xml::Writer& w, const Transform2D& x) {
               return write_transform2d(w, x, "a:xfrm").has_value();
             });
  round_trip(text, [](std::string_view t) { return read_style_matrix_reference(t); },
             [](quarn::xml::Writer& w, const StyleMatrixReference& r) {
               return write_style_matrix_reference(w, r).has_value();
             });
  (void)fragment_uses_placeholder_color(text);
  (void)fragment_has_effect_dag(text);

  if (auto sp = read_shape_properties(text, {})) {
    auto again = read_shape_properties(sp->baseline_xml, {});
    check(again.has_value());
    check(again->baseline_xml == sp->baseline_xml);
    (void)merge_inherited_shape_properties(*sp, *sp);
    (void)merge_inherited_shape_properties(ShapeProperties{}, *sp);
  }
  if (auto theme = parse_theme(text)) {
    auto written = write_theme(*theme);
    if (written) {
      auto again = parse_theme(*written);
      check(again.has_value());
      auto rewritten = write_theme(*again);
      check(rewritten.has_value() && *rewritten == *written);
    }
  }
  return 0;
}
