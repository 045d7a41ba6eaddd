#include "core/picture_probe.hh"

#include "pdf/raster_painter.hh"
#include "pml/shared_bytes.hh"
#include "scene/display_list.hh"

namespace quarn::core {

bool picture_is_visible(const PictureProbe& probe) {
  // The painted pixels are compared rather than two encodings of them: the
  // answer is the same and nothing is encoded.
  const pml::SharedBytes bytes{std::string(probe.data)};
  for (const dml::Rgba& colour : probe.backgrounds) {
    scene::RenderedPage page;
    page.width = probe.width;
    page.height = probe.height;
    page.items.push_back(scene::RectItem{0, 0, probe.width, probe.height, colour});
    auto ground = pdf::render_page_pixmap(page, {}, 72, false);
    page.items.push_back(scene::ImageItem{bytes, std::string(probe.format), 0, 0, probe.width, probe.height,
                                          probe.media_key, std::nullopt, std::nullopt});
    auto drawn = pdf::render_page_pixmap(page, {}, 72, false);
    if (!ground || !drawn) continue;
    if (ground->rgba != drawn->rgba) return true;
  }
  return false;
}

bool inflated_data_complete(const std::optional<std::string>& inflated, uint64_t expected) {
  return inflated && inflated->size() >= expected;
}

}  // namespace quarn::core
