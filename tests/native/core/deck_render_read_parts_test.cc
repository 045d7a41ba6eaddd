// A render of an open presentation takes the slide, layout and master models
// the open already read instead of reading their parts again, and draws
// exactly what reading the built package draws.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/build.hh"
#include "core/deck_render.hh"
#include "core/handout_export.hh"
#include "core/notes_export.hh"
#include "core/open.hh"
#include "deck_fixture.hh"
#include "opc/package_reader.hh"
#include "pdf/writer.hh"
#include "pml/slide_reader.hh"
#include "scene/deck_pages.hh"

namespace quarn::core {
namespace {

using testing::deck_package;

std::string deck_render_read_parts_read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

Presentation open_or_fail(opc::OpcPackage package) {
  auto opened = inventory_opened_package(std::move(package));
  EXPECT_TRUE(opened) << opened.error().message();
  return opened ? std::move(*opened) : Presentation{};
}

// The render that reads every part of the snapshot package.
Result<scene::RenderDocument> render_by_reading(const Presentation& p) {
  auto package = build_package(p, false);
  if (!package) return std::unexpected(std::move(package.error()));
  return render_slides_document(*package, {});
}

// Same outcome: the same error text, or equal pages, diagnostics and PDF.
void expect_same_render(const Result<scene::RenderDocument>& read, const Result<scene::RenderDocument>& taken,
                        const std::string& what) {
  ASSERT_EQ(bool(read), bool(taken)) << what << ": "
                                     << (read ? taken.error().message() : read.error().message());
  if (!read) {
    EXPECT_EQ(read.error().message(), taken.error().message()) << what;
    EXPECT_EQ(read.error().code(), taken.error().code()) << what;
    return;
  }
  ASSERT_EQ(read->pages.size(), taken->pages.size()) << what;
  for (size_t i = 0; i < read->pages.size(); ++i) {
    const scene::RenderedPage& a = *read->pages[i];
    const scene::RenderedPage& b = *taken->pages[i];
    EXPECT_TRUE(a.items == b.items) << what << " page " << i + 1;
    EXPECT_TRUE(a.background == b.background) << what << " page " << i + 1;
    EXPECT_EQ(a.ordinal, b.ordinal);
    EXPECT_EQ(a.slide_number, b.slide_number);
    EXPECT_EQ(a.width, b.width);
    EXPECT_EQ(a.height, b.height);
  }
  EXPECT_EQ(read->diagnostics, taken->diagnostics) << what;
  auto pdf_read = pdf::export_pdf(*read, pdf::PdfConformance::Plain);
  auto pdf_taken = pdf::export_pdf(*taken, pdf::PdfConformance::Plain);
  ASSERT_EQ(bool(pdf_read), bool(pdf_taken)) << what;
  if (pdf_read) {
    EXPECT_TRUE(*pdf_read == *pdf_taken) << what << ": PDF bytes differ";
  }
}

// How many of the deck's pages took the presentation's own slide model,
// and whether every layout and master they reached was the presentation's.
struct Taken {
  size_t slides = 0;
  size_t pages = 0;
  bool inherited_all = true;
};

Taken models_taken(const Presentation& p, const opc::OpcPackage& built) {
  Taken taken;
  auto deck = scene::DeckPages::open(built, read_parts_of(p, built));
  if (!deck) return taken;
  for (size_t i = 0; i < deck->slide_count(); ++i) {
    auto page = deck->page(i);
    if (!page) continue;
    ++taken.pages;
    if (i < p.slides.size() && page->page.get() == p.slides[i].slide.model.get()) ++taken.slides;
    bool layout = false, master = false;
    for (const LayoutEntry& l : p.layouts) layout |= page->layout.get() == l.layout.model.get();
    for (const MasterEntry& m : p.masters) {
      if (const auto* slot = std::get_if<ModelSlot<pml::MasterPart>>(&m.master)) {
        master |= page->master.get() == slot->model.get();
      }
    }
    taken.inherited_all &= layout && master;
  }
  return taken;
}

// Notes pages (and handouts) of the package built to keep what is
// unchanged, with and without the record's models.
void expect_same_exports(const Presentation& p, const std::string& what, bool handouts) {
  auto kept = build_package(p, true);
  ASSERT_TRUE(kept) << what;
  expect_same_render(export_notes_pages(*kept, {}), export_notes_pages(*kept, {}, read_parts_of(p, *kept)),
                     what + " notes");
  if (!handouts) return;
  expect_same_render(export_handout_pages(*kept, 4, {}),
                     export_handout_pages(*kept, 4, {}, read_parts_of(p, *kept)), what + " handouts");
}

TEST(DeckRenderReadParts, CorpusDecksRenderAlikeFromTheOpenModels) {
  size_t decks = 0, slides = 0, taken_snapshot = 0;
  for (const auto& entry : std::filesystem::directory_iterator(QUARN_CORPUS_DIR)) {
    if (entry.path().extension() != ".pptx") continue;
    const std::string name = entry.path().filename().string();
    auto opened = open_presentation_bytes(deck_render_read_parts_read_file(entry.path()));
    if (!opened) continue;
    const Presentation& p = *opened;
    auto read = render_by_reading(p);
    auto taken = render_deck_document(p, {});
    expect_same_render(read, taken, name);
    if (!read) continue;
    ++decks;
    slides += p.slides.size();
    // Built to keep what is unchanged, the package holds every part's own
    // buffer: every page takes every model.
    auto kept = build_package(p, true);
    ASSERT_TRUE(kept) << name;
    const Taken all = models_taken(p, *kept);
    EXPECT_EQ(all.pages, p.slides.size()) << name;
    EXPECT_EQ(all.slides, p.slides.size()) << name;
    EXPECT_TRUE(all.inherited_all) << name;
    // The snapshot writes slides again; a page takes the slide model where
    // the written bytes read as it.
    auto snapshot = build_package(p, false);
    ASSERT_TRUE(snapshot) << name;
    taken_snapshot += models_taken(p, *snapshot).slides;
  }
  EXPECT_GT(decks, 50u);
  // Most real slides are written in a form that reads as the source.
  EXPECT_GE(taken_snapshot * 10, slides * 9) << taken_snapshot << " of " << slides;
}

// Handouts draw the very slide pages; the fixtures below compare them too.
TEST(DeckRenderReadParts, CorpusNotesPagesAlikeFromTheOpenModels) {
  size_t decks = 0;
  for (const auto& entry : std::filesystem::directory_iterator(QUARN_CORPUS_DIR)) {
    if (entry.path().extension() != ".pptx") continue;
    auto opened = open_presentation_bytes(deck_render_read_parts_read_file(entry.path()));
    if (!opened) continue;
    expect_same_exports(*opened, entry.path().filename().string(), false);
    ++decks;
  }
  EXPECT_GT(decks, 50u);
}

// A slide of the fixture deck with `show` set on its root.
std::string hidden_slide_xml(int number) {
  std::string xml = testing::slide_xml(number);
  xml.insert(xml.find("<p:sld ") + 6, " show=\"0\"");
  return xml;
}

TEST(DeckRenderReadParts, EditedHiddenAndFailedPartsRenderAsRead) {
  struct Case {
    const char* name;
    // Prepares the package before the open, and the record after it.
    void (*package)(opc::OpcPackage&);
    void (*record)(Presentation&);
    size_t slides_taken;  // pages that take the record's slide model
    bool inherited_taken;  // every page takes the record's layout and master
  };
  auto other_tree = [](Presentation& p) {
    const std::string tree(p.slides[2].slide.get().common.shape_tree.xml());
    p.slides.mut()[0].slide.edit().common.shape_tree.set_xml(tree);
  };
  const Case cases[] = {
      {"untouched", [](opc::OpcPackage&) {}, [](Presentation&) {}, 3, true},
      {"hidden slide",
       [](opc::OpcPackage& package) { opc::set_part_bytes(package, "/ppt/slides/slide2.xml", hidden_slide_xml(2)); },
       [](Presentation&) {}, 3, true},
      {"edited slide", [](opc::OpcPackage&) {}, other_tree, 2, true},
      {"edited then committed", [](opc::OpcPackage&) {},
       [](Presentation& p) {
         Presentation staged = p;
         const std::string tree(staged.slides[2].slide.get().common.shape_tree.xml());
         staged.slides.mut()[0].slide.edit().common.shape_tree.set_xml(tree);
         ASSERT_TRUE(commit_staged_edit(p, std::move(staged)));
       },
       3, true},
      {"edited layout", [](opc::OpcPackage&) {},
       [](Presentation& p) {
         for (LayoutEntry& l : p.layouts) {
           if (l.part_name != "/ppt/slideLayouts/slideLayout2.xml") continue;
           l.layout.edit().common.shape_tree.set_xml(std::string(p.slides[0].slide.get().common.shape_tree.xml()));
           l.modified = true;
         }
       },
       3, false},
      {"unreadable master",
       [](opc::OpcPackage& package) {
         opc::set_part_bytes(package, "/ppt/slideMasters/slideMaster1.xml", std::string("<p:sldMaster>"));
       },
       [](Presentation&) {}, 0, true},
  };
  for (const Case& c : cases) {
    opc::OpcPackage package = deck_package(3);
    c.package(package);
    Presentation p = open_or_fail(std::move(package));
    ASSERT_EQ(p.slides.size(), 3u) << c.name;
    c.record(p);
    auto read = render_by_reading(p);
    auto taken = render_deck_document(p, {});
    expect_same_render(read, taken, c.name);
    expect_same_exports(p, c.name, true);
    auto kept = build_package(p, true);
    ASSERT_TRUE(kept) << c.name;
    const Taken taken_models = models_taken(p, *kept);
    EXPECT_EQ(taken_models.slides, c.slides_taken) << c.name;
    EXPECT_EQ(taken_models.inherited_all, c.inherited_taken) << c.name;
    if (std::string_view(c.name) == "unreadable master") {
      ASSERT_FALSE(taken) << c.name;
      EXPECT_EQ(taken.error().code(), PresentationErrorCode::kMalformedPart);
      continue;
    }
    ASSERT_TRUE(taken) << c.name << ": " << taken.error().message();
    ASSERT_EQ(taken->pages.size(), 3u) << c.name;
    if (std::string_view(c.name).starts_with("edited slide") ||
        std::string_view(c.name).starts_with("edited then")) {
      // The edit is drawn: page 1 shows slide 3's tree.
      EXPECT_TRUE(taken->pages[0]->items == taken->pages[2]->items) << c.name;
    } else {
      EXPECT_FALSE(taken->pages[0]->items == taken->pages[2]->items) << c.name;
    }
  }
}

// The page's own decision: a model is taken only for the very buffer the
// package holds; other bytes are read, and fail as they would.
TEST(DeckRenderReadParts, PagesTakeModelsOnlyForTheBufferHeld) {
  const opc::OpcPackage base = deck_package(1);
  const std::string slide = "/ppt/slides/slide1.xml";
  const std::string layout = "/ppt/slideLayouts/slideLayout2.xml";
  const std::string master = "/ppt/slideMasters/slideMaster1.xml";
  auto view = [](const opc::SharedBytes& b) { return pml::SharedBytes(b, 0, b->size()); };
  struct Case {
    const char* name;
    const char* offered_name;  // the slide's name as offered
    bool copy_buffer;          // offer an equal copy instead of the buffer held
    bool break_package;        // the package then holds unreadable slide bytes
    bool taken;
  };
  const Case cases[] = {
      {"the buffer held", "/ppt/slides/slide1.xml", false, false, true},
      {"another case of the name", "/PPT/Slides/Slide1.XML", false, false, true},
      {"an equal copy", "/ppt/slides/slide1.xml", true, false, false},
      {"other bytes held", "/ppt/slides/slide1.xml", false, true, false},
      {"another part's name", "/ppt/slides/slide2.xml", false, false, false},
  };
  for (const Case& c : cases) {
    opc::OpcPackage package = base;
    const opc::SharedBytes held = opc::part_buffer(package, slide);
    auto model = pml::parse_slide_part(view(held));
    ASSERT_TRUE(model);
    auto shared = std::make_shared<const pml::SlidePart>(std::move(*model));
    if (c.break_package) opc::set_part_bytes(package, slide, std::string("<p:sld>"));
    scene::ReadParts read;
    read.add_slide(c.offered_name, shared, c.copy_buffer ? std::make_shared<const std::string>(*held) : held);
    const opc::SharedBytes layout_bytes = opc::part_buffer(package, layout);
    const opc::SharedBytes master_bytes = opc::part_buffer(package, master);
    auto layout_model = std::make_shared<const pml::SlidePart>(*pml::parse_layout_part(view(layout_bytes)));
    auto master_model = std::make_shared<const pml::MasterPart>(*pml::parse_master_part(view(master_bytes)));
    read.add_layout(layout, layout_model, c.copy_buffer ? std::make_shared<const std::string>(*layout_bytes)
                                                        : layout_bytes);
    read.add_master(master, master_model, master_bytes);

    auto plain = scene::DeckPages::open(package);
    auto offered = scene::DeckPages::open(package, std::move(read));
    ASSERT_TRUE(plain && offered) << c.name;
    auto a = plain->page(0);
    auto b = offered->page(0);
    ASSERT_EQ(bool(a), bool(b)) << c.name;
    if (!a) {
      EXPECT_EQ(a.error().message, b.error().message) << c.name;
      EXPECT_EQ(b.error().kind, scene::DeckError::Kind::MalformedPart) << c.name;
      continue;
    }
    EXPECT_EQ(b->page.get() == shared.get(), c.taken) << c.name;
    EXPECT_EQ(b->layout.get() == layout_model.get(), !c.copy_buffer) << c.name;
    EXPECT_EQ(b->master.get(), master_model.get()) << c.name;
    EXPECT_EQ(a->page->common.shape_tree.xml(), b->page->common.shape_tree.xml()) << c.name;
  }
}

}  // namespace
}  // namespace quarn::core
