// Every slide, layout, master and notes slide of the corpus read with a text
// record memo in use (one per deck, as a reading thread keeps one over the
// parts it reads) against the same part read without one: the same fault,
// or an equal model written back to the same bytes; and the same for each
// part cut short inside its text.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "dml/text_record_memo.hh"
#include "opc/package_reader.hh"
#include "pml/part_eq.hh"
#include "pml/shape_tree.hh"
#include "pml/slide_reader.hh"
#include "pml/slide_writer.hh"
#include "test_support.hh"

namespace quarn::pml {
namespace {

using testing::printed;

constexpr std::string_view kSlidePartMemoTypePrefix =
    "application/vnd.openxmlformats-officedocument.presentationml.";

template <class Parse, class Write>
void slide_part_memo_reads_alike(const SharedBytes& stored, dml::TextRecordMemo& memo, Parse parse, Write write) {
  auto before = parse(stored);
  auto now = [&] {
    const dml::UseTextRecordMemo use(memo);
    return parse(stored);
  }();
  ASSERT_EQ(printed(now), printed(before));
  if (!now) return;
  EXPECT_TRUE(*now == *before) << "read apart";
  auto a = write(*now);
  auto b = write(*before);
  ASSERT_EQ(printed(a), printed(b));
  if (a) {
    EXPECT_EQ(*a, *b);
  }
}

// The part cut short just after the start of a run property element deep in
// it, so the fault is met among records the memo already holds.
std::string cut_inside_text(std::string_view part) {
  const auto at = part.rfind("<a:rPr");
  return std::string(part.substr(0, at == std::string_view::npos ? part.size() / 2 : at + 10));
}

const NamespaceBindings kSlidePartMemoSlideBindings = {
    {"a", "http://schemas.openxmlformats.org/drawingml/2006/main"},
    {"p", "http://schemas.openxmlformats.org/presentationml/2006/main"},
    {"r", "http://schemas.openxmlformats.org/officeDocument/2006/relationships"},
};

constexpr std::string_view kSlidePartMemoBody =
    "<p:txBody><a:bodyPr/><a:lstStyle/><a:p><a:r><a:rPr lang=\"en-US\"><a:hlinkClick "
    "r:id=\"rId2\"/></a:rPr><a:t>Click to edit</a:t></a:r></a:p></p:txBody>";

std::string slide_part_memo_sp(int id, std::string_view around, std::string_view body = kSlidePartMemoBody) {
  return "<p:sp" + std::string(around) + "><p:nvSpPr><p:cNvPr id=\"" + std::to_string(id) +
         "\" name=\"S\"/><p:cNvSpPr/><p:nvPr/></p:nvSpPr><p:spPr/>" + std::string(body) +
         "</p:sp>";
}

const dml::TextBody& body_at(const GroupShape& tree, std::size_t i) {
  return **tree.children.at(i).sp()->text_body;
}

TEST(SlidePartMemo, RepeatedShapeBodiesAreShared) {
  // The third body repeats the bytes of the others under r bound elsewhere,
  // the fourth is a repeat inside a group, deeper in the tree.
  const std::string xml =
      "<p:spTree><p:nvGrpSpPr><p:cNvPr id=\"1\" name=\"\"/><p:cNvGrpSpPr/><p:nvPr/>"
      "</p:nvGrpSpPr><p:grpSpPr/>" +
      slide_part_memo_sp(2, "") + slide_part_memo_sp(3, "") + slide_part_memo_sp(4, " xmlns:r=\"urn:elsewhere\"") +
      "<p:grpSp><p:nvGrpSpPr><p:cNvPr id=\"5\" name=\"G\"/><p:cNvGrpSpPr/><p:nvPr/>"
      "</p:nvGrpSpPr><p:grpSpPr/>" + slide_part_memo_sp(6, "") + "</p:grpSp></p:spTree>";
  auto plain = read_slide_shape_tree(xml, kSlidePartMemoSlideBindings);
  ASSERT_TRUE(plain) << printed(plain);
  dml::TextRecordMemo memo;
  auto tree = [&] {
    const dml::UseTextRecordMemo use(memo);
    return read_slide_shape_tree(xml, kSlidePartMemoSlideBindings);
  }();
  ASSERT_TRUE(tree) << printed(tree);
  EXPECT_TRUE(*tree == *plain);
  EXPECT_EQ(&body_at(*tree, 0), &body_at(*tree, 1));
  EXPECT_NE(&body_at(*tree, 0), &body_at(*tree, 2));
  EXPECT_FALSE(body_at(*tree, 2) == body_at(*tree, 0));  // declares r as bound there
  const auto& group = *std::get<Boxed<GroupShape>>(tree->children.at(3).value);
  EXPECT_NE(&body_at(group, 0), &body_at(*tree, 0));
  EXPECT_TRUE(body_at(group, 0) == body_at(*tree, 0));

  // Editing one shape's body leaves its twin as read.
  GroupShape edited = *tree;
  auto& first = *edited.children[0].sp();
  dml::append_text_run(first.text_body.value()->paragraphs[0], "!");
  EXPECT_EQ(body_at(edited, 0).paragraphs[0].run_elements.size(), 2u);
  EXPECT_EQ(body_at(edited, 1).paragraphs[0].run_elements.size(), 1u);
  EXPECT_EQ(body_at(*tree, 0).paragraphs[0].run_elements.size(), 1u);
}

// Layouts repeat whole shapes byte for byte: under one memo, a repeat in the
// same bindings and at the same depth shares the record read first, and an
// edit of one leaves the other as read.
TEST(SlidePartMemo, RepeatedWholeShapesAreShared) {
  const std::string head =
      "<p:spTree><p:nvGrpSpPr><p:cNvPr id=\"1\" name=\"\"/><p:cNvGrpSpPr/><p:nvPr/>"
      "</p:nvGrpSpPr><p:grpSpPr/>";
  const std::string group_head =
      "<p:grpSp><p:nvGrpSpPr><p:cNvPr id=\"5\" name=\"G\"/><p:cNvGrpSpPr/><p:nvPr/>"
      "</p:nvGrpSpPr><p:grpSpPr/>";
  // The second tree holds the shape again, the same shape under r bound
  // elsewhere, and the shape again inside a group.
  const std::string first = head + slide_part_memo_sp(2, "") + "</p:spTree>";
  const std::string second = head + slide_part_memo_sp(2, "") + slide_part_memo_sp(2, " xmlns:r=\"urn:elsewhere\"") + group_head +
                             slide_part_memo_sp(2, "") + "</p:grpSp></p:spTree>";
  auto plain = read_slide_shape_tree(second, kSlidePartMemoSlideBindings);
  ASSERT_TRUE(plain) << printed(plain);
  dml::TextRecordMemo memo;
  const dml::UseTextRecordMemo use(memo);
  auto one = read_slide_shape_tree(first, kSlidePartMemoSlideBindings);
  auto two = read_slide_shape_tree(second, kSlidePartMemoSlideBindings);
  ASSERT_TRUE(one) << printed(one);
  ASSERT_TRUE(two) << printed(two);
  EXPECT_TRUE(*two == *plain);
  const GroupShape& a = *one;
  const GroupShape& b = *two;
  EXPECT_EQ(a.children[0].sp(), b.children[0].sp());
  EXPECT_NE(a.children[0].sp(), b.children[1].sp());
  const auto& group = *std::get<Boxed<GroupShape>>(b.children.at(2).value);
  EXPECT_NE(group.children[0].sp(), a.children[0].sp());
  EXPECT_TRUE(*group.children[0].sp() == *a.children[0].sp());

  // Writing through one tree gives it a shape of its own.
  GroupShape edited = *two;
  edited.children[0].sp()->non_visual.name = "Renamed";
  EXPECT_EQ(a.children[0].sp()->non_visual.name, plain->children[0].sp()->non_visual.name);
  EXPECT_EQ(edited.children[0].sp()->non_visual.name, "Renamed");
  EXPECT_TRUE(a.children[0].sp() == b.children[0].sp());
}

TEST(SlidePartMemo, KeysViewingAPartKeepItAliveWithTheMemo) {
  const std::string slide =
      "<p:sld xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
      "xmlns:p=\"http://schemas.openxmlformats.org/presentationml/2006/main\" "
      "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
      "<p:cSld><p:spTree><p:nvGrpSpPr><p:cNvPr id=\"1\" name=\"\"/><p:cNvGrpSpPr/><p:nvPr/>"
      "</p:nvGrpSpPr><p:grpSpPr/>" +
      slide_part_memo_sp(2, "") + "</p:spTree></p:cSld></p:sld>";
  const auto plain = parse_slide_part(SharedBytes(slide));
  ASSERT_TRUE(plain) << printed(plain);
  std::weak_ptr<const std::string> first_buffer;
  {
    dml::TextRecordMemo memo;
    const dml::UseTextRecordMemo use(memo);
    {
      const SharedBytes first(slide);
      first_buffer = first.buffer();
      auto read = parse_slide_part(first);
      ASSERT_TRUE(read) << printed(read);
    }
    // The memo's keys view the first part's bytes, which it holds.
    EXPECT_FALSE(first_buffer.expired());
    const std::size_t before = memo.repeats();
    // A twin in a buffer of its own finds what was kept from the first.
    auto twin = parse_slide_part(SharedBytes(slide));
    ASSERT_TRUE(twin) << printed(twin);
    EXPECT_GT(memo.repeats(), before);
    EXPECT_TRUE(*twin == *plain);
  }
  EXPECT_TRUE(first_buffer.expired());
}

TEST(SlidePartMemo, EveryCorpusPartReadsAsWithoutAMemo) {
  const std::filesystem::path dir(QUARN_CORPUS_DIR);
  if (!std::filesystem::exists(dir)) GTEST_SKIP() << "no corpus at " << dir;
  std::size_t parts = 0, repeats = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (entry.path().extension() != ".pptx") continue;
    auto package = opc::read_package_from_path(entry.path());
    if (!package) continue;
    dml::TextRecordMemo memo;
    for (const auto& [name, buffer] : package->parts) {
      auto type = opc::content_type_of(package->content_types, name);
      if (!type || !type->starts_with(kSlidePartMemoTypePrefix)) continue;
      const std::string_view kind = type->substr(kSlidePartMemoTypePrefix.size());
      SCOPED_TRACE(entry.path().filename().string() + name);
      for (bool whole : {true, false}) {
        const SharedBytes stored = whole ? SharedBytes(buffer, 0, buffer->size())
                                         : SharedBytes(cut_inside_text(*buffer));
        if (kind == "slide+xml") {
          slide_part_memo_reads_alike(stored, memo, parse_slide_part, write_parsed_slide);
        } else if (kind == "slideLayout+xml") {
          slide_part_memo_reads_alike(stored, memo, parse_layout_part, write_layout_part);
        } else if (kind == "slideMaster+xml") {
          slide_part_memo_reads_alike(stored, memo, parse_master_part, write_master_part);
        } else if (kind == "notesSlide+xml") {
          slide_part_memo_reads_alike(stored, memo, parse_notes_slide, write_notes_slide);
        } else {
          break;
        }
        parts += whole ? 1 : 0;
      }
    }
    repeats += memo.repeats();
  }
  EXPECT_GT(parts, 500u);
  // Most run and paragraph properties of real decks are repeats.
  EXPECT_GT(repeats, 10 * parts);
}

}  // namespace
}  // namespace quarn::pml
