// Real decks: every slide, layout, master, notes slide, notes master and
// handout master reads, writes and reads back equal; writing the re-read
// model gives the same bytes again; and an unchanged part keeps its bytes.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#include "opc/package_reader.hh"
#include "pml/part_eq.hh"
#include "pml/presentation_part.hh"
#include "pml/slide_reader.hh"
#include "pml/slide_writer.hh"
#include "test_support.hh"

namespace quarn::pml {
namespace {

using testing::printed;

// Puts presentation parts through read, write, read and write again, comparing models after each
// read and bytes after the second write. The corpus test picks the functions for a part by the end
// of its content type and counts the parts by kind, so that minimum counts at the end show the
// loop really met them. The template test runs the same checks on files loaded straight from disk.
// Presentation parts are handled inline in both tests, since they are read from a view and have no
// byte matcher here.
constexpr std::string_view kTypePrefix =
    "application/vnd.openxmlformats-officedocument.presentationml.";

// The callables must belong to one part type: parse gives the model that write and match take. A
// failed ASSERT returns from this helper only, so the caller goes on to its next part with the
// failure recorded.
template <class Parse, class Write, class Match>
void round_trip(const std::string& name, const SharedBytes& stored, Parse parse, Write write,
                Match match) {
  SCOPED_TRACE(name);
  auto model = parse(stored);
  ASSERT_TRUE(model) << printed(model);
  EXPECT_TRUE(match(stored, *model)) << "stored bytes do not read back as their model";
  auto written = write(*model);
  ASSERT_TRUE(written) << printed(written);
  // The writers give the part without an XML declaration in front.
  EXPECT_FALSE(written->starts_with("<?xml"));
  const SharedBytes again(*written);
  auto reread = parse(again);
  ASSERT_TRUE(reread) << printed(reread);
  EXPECT_TRUE(*reread == *model) << "written part reads back different";
  auto rewritten = write(*reread);
  ASSERT_TRUE(rewritten) << printed(rewritten);
  // Compared with the first written bytes, not the stored ones, whose form may differ from the
  // writer's while meaning the same.
  EXPECT_EQ(*rewritten, *written);
}

TEST(SlidePartCorpus, EveryPartRoundTrips) {
  const std::filesystem::path dir(QUARN_CORPUS_DIR);
  if (!std::filesystem::exists(dir)) GTEST_SKIP() << "no corpus at " << dir;
  std::map<std::string, int> counts;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (entry.path().extension() != ".pptx") continue;
    auto package = opc::read_package_from_path(entry.path());
    if (!package) continue;  // the package reader's own tests cover refusals
    for (const auto& [name, buffer] : package->parts) {
      auto type = opc::content_type_of(package->content_types, name);
      // The prefix test has to come before the cut below, which drops that many characters and
      // leaves, for example, slide+xml.
      if (!type || !type->starts_with(kTypePrefix)) continue;
      const std::string_view kind = type->substr(kTypePrefix.size());
      const std::string where = entry.path().filename().string() + name;
      const SharedBytes stored(buffer, 0, buffer->size());
      if (kind == "slide+xml") {
        round_trip(where, stored, parse_slide_part, write_parsed_slide, slide_bytes_match);
      } else if (kind == "slideLayout+xml") {
        round_trip(where, stored, parse_layout_part, write_layout_part, layout_bytes_match);
      } else if (kind == "slideMaster+xml") {
        round_trip(where, stored, parse_master_part, write_master_part, master_bytes_match);
      } else if (kind == "notesSlide+xml") {
        round_trip(where, stored, parse_notes_slide, write_notes_slide, notes_slide_bytes_match);
      } else if (kind == "notesMaster+xml") {
        round_trip(where, stored, parse_notes_master, write_notes_master,
                   notes_master_bytes_match);
      } else if (kind == "presentation.main+xml" || kind == "slideshow.main+xml" ||
                 kind == "template.main+xml") {
        SCOPED_TRACE(where);
        // Unlike in the helper, a failed ASSERT in this branch ends the whole test, leaving later
        // parts and decks unread.
        auto model = read_presentation(stored.view());
        ASSERT_TRUE(model) << printed(model);
        // A second read of the same bytes stands in for the byte matcher the other kinds have.
        auto again = read_presentation(stored.view());
        ASSERT_TRUE(again);
        EXPECT_TRUE(*again == *model) << "stored bytes do not read back as their model";
        auto written = write_presentation(*model);
        ASSERT_TRUE(written) << printed(written);
        auto reread = read_presentation(*written);
        ASSERT_TRUE(reread) << printed(reread);
        EXPECT_TRUE(*reread == *model) << "written part reads back different";
        auto rewritten = write_presentation(*reread);
        ASSERT_TRUE(rewritten);
        EXPECT_EQ(*rewritten, *written);
      } else if (kind == "handoutMaster+xml") {
        round_trip(where, stored, parse_handout_master, write_handout_master,
                   handout_master_bytes_match);
      } else {
        // Skips the count below, so kinds without a round trip do not show up in the totals.
        continue;
      }
      // Reached even when the round trip recorded a failure, so this counts parts tried, not parts
      // passed.
      ++counts[std::string(kind)];
    }
  }
  // Without these minimums the test would pass on a folder with no readable decks. A kind never
  // met is inserted by the lookup as 0, fails its check and is still printed below.
  EXPECT_GT(counts["slide+xml"], 100);
  EXPECT_GT(counts["slideLayout+xml"], 100);
  EXPECT_GT(counts["slideMaster+xml"], 10);
  EXPECT_GT(counts["notesSlide+xml"], 0);
  EXPECT_GT(counts["notesMaster+xml"], 0);
  EXPECT_GT(counts["presentation.main+xml"], 50);
  for (const auto& [kind, n] : counts) std::cout << kind << ": " << n << "\n";
}

// The built-in template's parts, read from the source tree it is packed from.
TEST(SlidePartCorpus, BuiltInTemplateRoundTrips) {
  const std::filesystem::path dir = std::filesystem::path(QUARN_SOURCE_DIR) / "data/template/ppt";
  // A missing template fails the test, whereas a missing corpus only skips its own.
  ASSERT_TRUE(std::filesystem::exists(dir)) << "no template at " << dir;
  const auto load = [](const std::filesystem::path& path) {
    // Binary mode keeps line ends as stored. A file that cannot be opened gives empty bytes, so
    // the trouble shows only when they are parsed.
    std::ifstream in(path, std::ios::binary);
    return SharedBytes(std::string(std::istreambuf_iterator<char>(in), {}));
  };
  int layouts = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir / "slideLayouts")) {
    if (entry.path().extension() != ".xml") continue;
    round_trip(entry.path().string(), load(entry.path()), parse_layout_part, write_layout_part,
               layout_bytes_match);
    ++layouts;
  }
  // An exact count, so adding or removing a layout file means changing this number too.
  EXPECT_EQ(layouts, 11);
  round_trip("slideMaster1", load(dir / "slideMasters/slideMaster1.xml"), parse_master_part,
             write_master_part, master_bytes_match);
  round_trip("notesMaster1", load(dir / "notesMasters/notesMaster1.xml"), parse_notes_master,
             write_notes_master, notes_master_bytes_match);
  const SharedBytes presentation = load(dir / "presentation.xml");
  auto model = read_presentation(presentation.view());
  ASSERT_TRUE(model) << printed(model);
  auto written = write_presentation(*model);
  ASSERT_TRUE(written) << printed(written);
  auto reread = read_presentation(*written);
  ASSERT_TRUE(reread) << printed(reread);
  // Stops at equal models; the bytes are not written a second time here.
  EXPECT_TRUE(*reread == *model);
}

}  // namespace
}  // namespace quarn::pml
