// Page scenes over the corpus: per deck the package is read and its
// layouts, masters and themes are parsed once (not timed); per slide the
// page context is made and the scene built, then every text node's
// paragraphs are laid out with the text engine (faces from the run
// typefaces, shaped, broken with layout_lines at the frame's usable width).
// Prints per-slide median and p90 for the scene alone and with text layout,
// in the thread's CPU time: the machine may be shared, and time spent
// waiting for a core is not the scene's.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>

#include "../tests/native/text/deck_paragraphs.hh"
#include "scene/deck_pages.hh"
#include "scene/page_scene.hh"

#include "thread_cpu.hh"

namespace scene = quarn::scene;
namespace deck = quarn::text::deck;

using quarn::bench::thread_cpu_ms;

// A scene text node's paragraphs as the text engine's input: the frame's
// usable width (extent less insets) and the runs with their resolved faces.
static std::vector<deck::Paragraph> node_paragraphs(const scene::SceneNode& node) {
  std::vector<deck::Paragraph> out;
  const auto* text = std::get_if<scene::TextFrameInput>(&node.content);
  if (text == nullptr) return out;
  // lay_out_paragraph takes the default insets off the width it is given.
  const double usable = node.extent[0] - text->inset_left - text->inset_right;
  for (const auto& p : text->paragraphs) {
    deck::Paragraph paragraph;
    paragraph.width = std::max(0.0, usable - p.margin_left - p.margin_right) + 14.4;
    for (const auto& item : p.runs) {
      deck::Run run;
      const scene::RunStyle* style = nullptr;
      if (const auto* r = std::get_if<scene::TextRunItem>(&item)) {
        run.text = r->text;
        style = &r->style;
      } else if (const auto* f = std::get_if<scene::FieldRunItem>(&item)) {
        run.text = f->text;
        style = &f->style;
      } else {
        run.line_break = true;
      }
      if (style) {
        run.size = style->size;
        run.latin = style->latin;
        run.bold = style->bold;
        run.italic = style->italic;
        if (!style->language.empty()) run.language = style->language;
      }
      paragraph.runs.push_back(std::move(run));
    }
    out.push_back(std::move(paragraph));
  }
  return out;
}

int main(int argc, char** argv) {
  const char* corpus = argc > 1 ? argv[1] : QUARN_CORPUS_DIR;
  std::vector<double> scene_ms, with_text_ms;
  std::size_t failures = 0, pages = 0, text_failures = 0;
  for (const auto& path : deck::corpus_decks(corpus)) {
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    auto package = quarn::opc::read_package_from_bytes(bytes);
    if (!package) continue;
    auto pages_of = scene::DeckPages::open(*package);
    if (!pages_of) continue;
    // Parse every slide and the parts it inherits from before timing.
    std::vector<scene::PageSource> sources;
    for (std::size_t i = 0; i < pages_of->slide_count(); ++i)
      if (auto source = pages_of->page(i)) sources.push_back(std::move(*source));
    quarn::text::FontDatabase db;
    for (const auto& source : sources) {
      const double start = thread_cpu_ms();
      scene::LayoutContext context = pages_of->context(source);
      auto built = scene::build_page_scene(context, pages_of->width(), pages_of->height(), {});
      const double scene_only = thread_cpu_ms() - start;
      if (!built) {
        ++failures;
        continue;
      }
      ++pages;
      for (const auto& node : built->nodes) {
        for (const auto& paragraph : node_paragraphs(node)) {
          if (paragraph.runs.empty()) continue;
          if (!deck::lay_out_paragraph(db, paragraph)) ++text_failures;
        }
      }
      scene_ms.push_back(scene_only);
      with_text_ms.push_back(thread_cpu_ms() - start);
    }
  }
  std::sort(scene_ms.begin(), scene_ms.end());
  std::sort(with_text_ms.begin(), with_text_ms.end());
  auto at = [](const std::vector<double>& v, double q) {
    return v.empty() ? 0.0 : v[std::min(v.size() - 1, std::size_t(q * double(v.size())))];
  };
  std::printf("pages %zu, page failures %zu, paragraph layout failures %zu\n", pages, failures, text_failures);
  std::printf("scene alone: median %.4f ms, p90 %.4f ms, max %.4f ms\n", at(scene_ms, 0.5), at(scene_ms, 0.9),
              scene_ms.empty() ? 0.0 : scene_ms.back());
  std::printf("scene and text layout: median %.4f ms, p90 %.4f ms, max %.4f ms\n", at(with_text_ms, 0.5),
              at(with_text_ms, 0.9), with_text_ms.empty() ? 0.0 : with_text_ms.back());
  return 0;
}
