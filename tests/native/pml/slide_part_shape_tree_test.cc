// The parsed shape tree a slide-type model holds beside its bytes: read
// under the model's own bindings, filled once for concurrent readers,
// shared by copies, dropped when the bytes change, freed with the model;
// edited in place with the bytes written once, when next asked for.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "pml/shape_id.hh"
#include "pml/shape_new.hh"
#include "pml/shape_reading_live.hh"
#include "pml/shape_tree.hh"
#include "pml/slide_part_shape_tree.hh"
#include "pml/limits.hh"
#include "pml/slide_reader.hh"
#include "pml/slide_writer.hh"
#include "test_support.hh"

namespace quarn::pml {
namespace {

using testing::printed;

constexpr std::string_view kSlidePartShapeTreeA = "http://schemas.openxmlformats.org/drawingml/2006/main";

// One tree text whose only child is q:sp: a shape where q is bound to the
// PresentationML namespace, an unknown element (kept, not a shape) where it
// is bound to anything else.
const std::string kTreeText =
    R"(<p:spTree><p:nvGrpSpPr><p:cNvPr id="1" name=""/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr>)"
    R"(<p:grpSpPr/><q:sp><q:nvSpPr><q:cNvPr id="7" name="S"/><q:cNvSpPr/><q:nvPr/></q:nvSpPr>)"
    R"(<q:spPr/></q:sp></p:spTree>)";

NamespaceBindings bindings_with_q(std::string_view q) {
  return {{"a", std::string(kSlidePartShapeTreeA)}, {"p", std::string(testing::kP)}, {"q", std::string(q)}};
}

std::string slide_part_with(std::string_view q, std::string_view tree) {
  return R"(<p:sld xmlns:a=")" + std::string(kSlidePartShapeTreeA) + R"(" xmlns:p=")" + std::string(testing::kP) +
         R"(" xmlns:q=")" + std::string(q) + R"("><p:cSld>)" + std::string(tree) +
         "</p:cSld></p:sld>";
}

std::string slide_part_shape_tree_sp_xml(int id) {
  return R"(<p:sp><p:nvSpPr><p:cNvPr id=")" + std::to_string(id) +
         R"(" name="S"/><p:cNvSpPr/><p:nvPr/></p:nvSpPr><p:spPr/></p:sp>)";
}

std::string tree_of(std::string_view children) {
  return R"(<p:spTree><p:nvGrpSpPr><p:cNvPr id="1" name=""/><p:cNvGrpSpPr/><p:nvPr/>)"
         R"(</p:nvGrpSpPr><p:grpSpPr/>)" +
         std::string(children) + "</p:spTree>";
}

std::string tree_with_sp(int id) { return tree_of(slide_part_shape_tree_sp_xml(id)); }

std::optional<uint32_t> first_id(const GroupShape& tree) {
  if (tree.children.empty()) return std::nullopt;
  return parse_shape_id_attribute(tree.children[0]);
}

// Equal text under different bindings is read under each model's own: the
// same bytes are a shape in one document and an unknown element in another.
TEST(HeldShapeTree, EqualTextUnderDifferentBindings) {
  struct Case {
    std::string_view q;
    size_t shapes;
  };
  const Case cases[] = {{testing::kP, 1}, {"urn:other", 0}, {testing::kP, 1}};
  std::vector<SlidePart> slides;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.q));
    // Read whole, as a document's slide is, and as a bare source.
    auto slide = parse_slide_part(SharedBytes(slide_part_with(c.q, kTreeText)));
    ASSERT_TRUE(slide) << printed(slide);
    EXPECT_EQ(slide->common.shape_tree.xml(), kTreeText);
    ShapeTreeSource bare(kTreeText, bindings_with_q(c.q));
    for (const ShapeTreeSource* source : {&slide->common.shape_tree, &bare}) {
      auto tree = source->tree();
      ASSERT_TRUE(tree) << printed(tree);
      EXPECT_EQ((*tree)->children.size(), c.shapes);
      EXPECT_EQ((*tree)->preserved.size(), 1 - c.shapes);
    }
    slides.push_back(std::move(*slide));
  }
  // The first and the last agree and were each read on their own.
  EXPECT_NE(slides[0].common.shape_tree.held_tree(), slides[2].common.shape_tree.held_tree());
}

// The tree's bytes read from a part are a view of the part's own buffer,
// which they keep alive: no copy is made, and the bytes outlive the caller's
// handle on the part. A copy of the model shares them; a stored tree does not.
TEST(HeldShapeTree, BytesViewThePartBuffer) {
  const std::string text = slide_part_with(testing::kP, tree_with_sp(5));
  std::optional<SlidePart> slide;
  const char* begin = nullptr;
  {
    SharedBytes part(text);
    begin = part.view().data();
    auto parsed = parse_slide_part(part);
    ASSERT_TRUE(parsed) << printed(parsed);
    slide = std::move(*parsed);
  }
  const std::string_view bytes = slide->common.shape_tree.xml();
  EXPECT_EQ(bytes, tree_with_sp(5));
  EXPECT_EQ(bytes.data(), begin + text.find("<p:spTree>"));
  SlidePart copy = *slide;
  EXPECT_EQ(copy.common.shape_tree.xml().data(), bytes.data());
  ASSERT_TRUE(store_shape_tree(copy.common, *copy.common.shape_tree.tree().value()));
  EXPECT_NE(copy.common.shape_tree.xml().data(), bytes.data());
  EXPECT_EQ(slide->common.shape_tree.xml(), tree_with_sp(5));
}

// A shape's p:cNvPr and p:cNvSpPr read from a part are views of the part's
// buffer as well, kept alive by the shape; renaming a copy gives the copy
// bytes of its own and leaves the shape read as it was.
TEST(HeldShapeTree, NonVisualElementsViewThePartBuffer) {
  const std::string text = slide_part_with(testing::kP, tree_with_sp(5));
  std::shared_ptr<const GroupShape> tree;
  const char* begin = nullptr;
  {
    SharedBytes part(text);
    begin = part.view().data();
    auto parsed = parse_slide_part(part);
    ASSERT_TRUE(parsed) << printed(parsed);
    auto held = parsed->common.shape_tree.tree();
    ASSERT_TRUE(held) << printed(held);
    tree = *held;
  }
  ASSERT_EQ(tree->children.size(), 1u);
  const NonVisualProperties& nv = tree->children[0].sp()->non_visual;
  const std::size_t cnvpr_at = text.find(R"(<p:cNvPr id="5")");
  EXPECT_EQ(nv.cnvpr, R"(<p:cNvPr id="5" name="S"/>)");
  EXPECT_EQ(nv.cnvpr.view().data(), begin + cnvpr_at);
  EXPECT_EQ(nv.kind_properties, "<p:cNvSpPr/>");
  EXPECT_EQ(nv.kind_properties.view().data(), begin + text.find("<p:cNvSpPr/>"));

  NonVisualProperties renamed = nv;
  EXPECT_EQ(renamed.cnvpr.view().data(), nv.cnvpr.view().data());
  ASSERT_TRUE(set_shape_name(renamed, "T"));
  EXPECT_EQ(renamed.cnvpr, R"(<p:cNvPr id="5" name="T"/>)");
  EXPECT_EQ(nv.cnvpr, R"(<p:cNvPr id="5" name="S"/>)");
  EXPECT_EQ(nv.cnvpr.view().data(), begin + cnvpr_at);
}

// The reader keeps the tree it read to check the bytes; it is the one a
// fresh read of the same bytes gives.
TEST(HeldShapeTree, ReaderKeepsItsTree) {
  auto slide = parse_slide_part(SharedBytes(slide_part_with(testing::kP, tree_with_sp(5))));
  ASSERT_TRUE(slide) << printed(slide);
  auto held = slide->common.shape_tree.held_tree();
  ASSERT_NE(held, nullptr);
  auto fresh = read_slide_shape_tree(slide->common.shape_tree.xml(),
                                     slide->common.shape_tree.bindings());
  ASSERT_TRUE(fresh) << printed(fresh);
  EXPECT_EQ(*held, *fresh);
  auto tree = slide->common.shape_tree.tree();
  ASSERT_TRUE(tree);
  EXPECT_EQ(*tree, held);
}

// Copies share the parsed tree until one of them stores new bytes; storing
// drops the copy's tree only, and the next read parses the new bytes.
TEST(HeldShapeTree, CopiesShareUntilStored) {
  CommonSlideData original;
  original.shape_tree = ShapeTreeSource(tree_with_sp(5), bindings_with_q(testing::kP));
  EXPECT_EQ(original.shape_tree.held_tree(), nullptr);
  auto first = original.shape_tree.tree();
  ASSERT_TRUE(first) << printed(first);

  CommonSlideData copy = original;
  EXPECT_EQ(copy.shape_tree.held_tree(), *first);

  GroupShape edited = **first;
  edited.children.clear();
  ASSERT_TRUE(store_shape_tree(copy, edited));
  EXPECT_EQ(copy.shape_tree.held_tree(), nullptr);
  auto reread = copy.shape_tree.tree();
  ASSERT_TRUE(reread) << printed(reread);
  EXPECT_TRUE((*reread)->children.empty());
  // The original keeps its bytes and its tree.
  EXPECT_EQ(original.shape_tree.held_tree(), *first);
  EXPECT_EQ(first_id(**first), 5u);

  // Assigning a source brings its tree along and drops the one held.
  copy.shape_tree = original.shape_tree;
  EXPECT_EQ(copy.shape_tree.held_tree(), *first);
  ShapeTreeSource moved = std::move(copy.shape_tree);
  EXPECT_EQ(moved.held_tree(), *first);
}

// A tree that does not read is reported on every call and never kept.
TEST(HeldShapeTree, UnreadableBytesAreNotKept) {
  ShapeTreeSource source("<p:spTree/>", bindings_with_q(testing::kP));
  for (int i = 0; i < 2; ++i) {
    auto tree = source.tree();
    ASSERT_FALSE(tree);
    EXPECT_EQ(printed(tree), "missing required element: p:nvGrpSpPr");
    EXPECT_EQ(source.held_tree(), nullptr);
  }
}

// Readers on several threads at once, before anyone parsed: one tree.
TEST(HeldShapeTree, ConcurrentReadersGetOneTree) {
  // Large enough that the first parse is still running when others ask.
  std::string children;
  for (int id = 2; id < 2000; ++id) children += slide_part_shape_tree_sp_xml(id);
  ShapeTreeSource source(tree_of(children), bindings_with_q(testing::kP));
  constexpr int kThreads = 8;
  std::vector<std::shared_ptr<const GroupShape>> seen(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&source, &seen, t] {
      for (int round = 0; round < 50; ++round) {
        auto tree = source.tree();
        if (!tree) return;
        if (!seen[t]) seen[t] = *tree;
        if (seen[t] != *tree) {
          seen[t].reset();  // a second tree: reported below as a null
          return;
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  ASSERT_NE(seen[0], nullptr);
  EXPECT_EQ(seen[0]->children.size(), 1998u);
  for (const auto& tree : seen) EXPECT_EQ(tree, seen[0]);
  EXPECT_EQ(source.held_tree(), seen[0]);
}

// The parsed tree lives as long as the model, or a reader still holding it.
TEST(HeldShapeTree, FreedWithTheModel) {
  std::weak_ptr<const GroupShape> weak;
  std::shared_ptr<const GroupShape> borrowed;
  {
    auto slide = std::make_shared<SlidePart>();
    slide->common.shape_tree = ShapeTreeSource(tree_with_sp(5), bindings_with_q(testing::kP));
    auto tree = slide->common.shape_tree.tree();
    ASSERT_TRUE(tree);
    weak = *tree;
    borrowed = *tree;
  }
  EXPECT_FALSE(weak.expired());
  borrowed.reset();
  EXPECT_TRUE(weak.expired());
}

std::string grp_xml(int id, std::string_view children) {
  return R"(<p:grpSp><p:nvGrpSpPr><p:cNvPr id=")" + std::to_string(id) +
         R"(" name="G"/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr><p:grpSpPr/>)" +
         std::string(children) + "</p:grpSp>";
}

// Gives the first shape (a p:sp) another id in its p:cNvPr.
void set_first_id(GroupShape& tree, std::string_view id) {
  ASSERT_NE(tree.children[0].sp(), nullptr);
  dml::KeptBytes& kept = tree.children[0].sp()->non_visual.cnvpr;
  std::string cnvpr(kept.view());
  const size_t at = cnvpr.find("id=\"") + 4;
  cnvpr.replace(at, cnvpr.find('"', at) - at, id);
  kept = dml::KeptBytes(std::move(cnvpr));
}

// An edit in place changes the held tree without parsing again (the first
// edit takes a copy of it, so that the tree the bytes were read to keeps
// its records for the write to copy from); the bytes follow from the tree
// when asked for, once, and read back to it.
TEST(HeldShapeTree, EditedInPlaceWritesBytesOnce) {
  ShapeTreeSource source(tree_of(slide_part_shape_tree_sp_xml(5) + slide_part_shape_tree_sp_xml(6)), bindings_with_q(testing::kP));
  auto held = source.tree();
  ASSERT_TRUE(held) << printed(held);
  held->reset();

  auto tree = source.edit_tree();
  ASSERT_TRUE(tree) << printed(tree);
  const GroupShape* parsed = *tree;
  set_first_id(**tree, "9");
  auto again = source.edit_tree();  // a second edit takes the same tree
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, parsed);
  (*again)->children.pop_back();

  EXPECT_EQ(source.held_tree().get(), parsed);
  ASSERT_TRUE(source.settle());
  EXPECT_NE(source.xml(), tree_of(slide_part_shape_tree_sp_xml(5) + slide_part_shape_tree_sp_xml(6)));
  auto reread = read_slide_shape_tree(source.xml(), source.bindings());
  ASSERT_TRUE(reread) << printed(reread);
  EXPECT_EQ(*reread, *source.held_tree());
  EXPECT_EQ(reread->children.size(), 1u);
  EXPECT_EQ(first_id(*reread), 9u);
  EXPECT_EQ(source.held_tree().get(), parsed);  // never parsed again
}

// What `bytes` read as, written whole again.
std::string rewritten(std::string_view bytes, const NamespaceBindings& bindings) {
  auto read = read_slide_shape_tree(bytes, bindings);
  if (!read) return "unreadable: " + printed(read);
  auto whole = shape_tree_to_xml(*read);
  return whole ? *whole : "unwritable: " + printed(whole);
}

// An edit stores its tree and keeps it; the next edit's copy shares its
// records, and its store copies the bytes of each child it left alone. A
// part not yet stored since it was read has the text an edit read before
// changing its copy (shape_tree_text) to copy from, or else the bytes it
// was read from. Whatever came before (a store, a store and a change in
// place, that text, that text and a change in place) and whatever the edit
// did (one record changed, the list reordered, a shared record changed
// through one of two holders, the root changed), the bytes read back as
// the kept tree, and as one a whole write writes as it writes the kept
// tree. (Children copied from the bytes read keep their form there, which
// need not be the writer's: here the writer would declare q on each.)
TEST(HeldShapeTree, StoredEditsWriteWhatAWholeWriteGives) {
  enum class Before { kStore, kStoreThenInPlace, kText, kTextThenInPlace };
  struct Case {
    const char* name;
    void (*edit)(GroupShape&);
  };
  const Case cases[] = {
      {"unchanged", [](GroupShape&) {}},
      {"first id", [](GroupShape& t) { set_first_id(t, "9"); }},
      {"first removed", [](GroupShape& t) { t.children.erase(t.children.begin()); }},
      {"swapped", [](GroupShape& t) { std::swap(t.children[0], t.children[2]); }},
      {"copy of a child changed",
       [](GroupShape& t) {
         t.children.insert(t.children.begin(), t.children[1]);
         set_first_id(t, "12");
       }},
      {"root attribute", [](GroupShape& t) { t.attributes.push_back({"q:x", "1"}); }},
  };
  const std::string text = tree_of(slide_part_shape_tree_sp_xml(5) + slide_part_shape_tree_sp_xml(6) +
                                   slide_part_shape_tree_sp_xml(7));
  for (Before before : {Before::kStore, Before::kStoreThenInPlace, Before::kText, Before::kTextThenInPlace}) {
    const bool in_place = before == Before::kStoreThenInPlace || before == Before::kTextThenInPlace;
    const bool text_first = before == Before::kText || before == Before::kTextThenInPlace;
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (text_first ? ", after a text" : ", after a store") +
                   (in_place ? " and a change in place" : ""));
      CommonSlideData common;
      common.shape_tree = ShapeTreeSource(text, bindings_with_q(testing::kP));
      GroupShape edited;
      {
        auto read = common.shape_tree.tree();
        ASSERT_TRUE(read) << printed(read);
        edited = **read;
      }
      if (text_first) {
        auto written = shape_tree_text(common, edited);
        ASSERT_TRUE(written) << printed(written);
        auto whole = shape_tree_to_xml(edited);
        ASSERT_TRUE(whole) << printed(whole);
        EXPECT_EQ(rewritten(*written, common.shape_tree.bindings()), *whole);
        // The part still holds the bytes it was read from.
        EXPECT_EQ(common.shape_tree.xml(), text);
      } else {
        ASSERT_TRUE(store_edited_shape_tree(common, edited));
        auto held = common.shape_tree.tree();
        ASSERT_TRUE(held) << printed(held);
        edited = **held;
      }
      if (in_place) {
        // Another edit changes the part's tree in place and writes it.
        auto tree = common.shape_tree.edit_tree();
        ASSERT_TRUE(tree) << printed(tree);
        set_first_id(**tree, "8");
        ASSERT_TRUE(common.shape_tree.settle());
        auto held = common.shape_tree.tree();
        ASSERT_TRUE(held) << printed(held);
        edited = **held;
      }
      const GroupShape kept_before = edited;
      c.edit(edited);
      auto whole = shape_tree_to_xml(edited);
      ASSERT_TRUE(whole) << printed(whole);
      ASSERT_TRUE(store_edited_shape_tree(common, edited));
      EXPECT_EQ(rewritten(common.shape_tree.xml(), common.shape_tree.bindings()), *whole);
      auto reread = read_slide_shape_tree(common.shape_tree.xml(), common.shape_tree.bindings());
      ASSERT_TRUE(reread) << printed(reread);
      EXPECT_EQ(*reread, *common.shape_tree.held_tree());
      // The tree before this edit is as it was.
      EXPECT_EQ(first_id(kept_before), in_place ? 8u : 5u);
    }
  }
}

// The first store copies every child the edit left alone and writes the
// one it changed: from the text written before (which copied them all from
// the bytes read), or from the bytes read. The part counts both, and its
// copies carry the counts on.
TEST(HeldShapeTree, StoreAfterATextWritesOnlyWhatChanged) {
  const std::string text = tree_of(slide_part_shape_tree_sp_xml(5) + slide_part_shape_tree_sp_xml(6) +
                                   slide_part_shape_tree_sp_xml(7));
  struct Case {
    const char* name;
    bool text_first;
    std::uint64_t written, copied;
  };
  for (const Case& c : {Case{"after a text", true, 1, 3 + 2}, Case{"alone", false, 1, 2}}) {
    SCOPED_TRACE(c.name);
    CommonSlideData common;
    common.shape_tree = ShapeTreeSource(text, bindings_with_q(testing::kP));
    auto read = common.shape_tree.tree();
    ASSERT_TRUE(read) << printed(read);
    GroupShape edited = **read;
    if (c.text_first) {
      ASSERT_TRUE(shape_tree_text(common, edited));
    }
    set_first_id(edited, "9");
    ASSERT_TRUE(store_edited_shape_tree(common, edited));
    const CommonSlideData copy = common;
    for (const CommonSlideData* each : {static_cast<const CommonSlideData*>(&common), &copy}) {
      EXPECT_EQ(each->shape_tree.write_counts().written, c.written);
      EXPECT_EQ(each->shape_tree.write_counts().copied, c.copied);
    }
  }
}

// Root children in the forms other programs write (single quotes, blanks
// inside tags, line breaks between elements), with one of every kind the
// reader reads its own way, among what the root keeps but does not list.
const std::string kOddSp = "<p:sp >\n <p:nvSpPr><p:cNvPr id='5' name='Odd'/><p:cNvSpPr/><p:nvPr/></p:nvSpPr>"
                           "\n <p:spPr><a:xfrm><a:off x='1'  y='2'/><a:ext cx='3' cy='4'/></a:xfrm></p:spPr>\n</p:sp>";
const std::string kOddPic =
    "<p:pic><p:nvPicPr><p:cNvPr id='6' name='P'/><p:cNvPicPr/><p:nvPr/></p:nvPicPr>"
    "<p:blipFill><a:blip/><a:stretch><a:fillRect/></a:stretch></p:blipFill><p:spPr/>\n</p:pic>";
const std::string kOddConnector =
    "<p:cxnSp><p:nvCxnSpPr><p:cNvPr id='7' name='C'/><p:cNvCxnSpPr/><p:nvPr/></p:nvCxnSpPr><p:spPr/></p:cxnSp>";
const std::string kOddFrame =
    "<p:graphicFrame><p:nvGraphicFramePr><p:cNvPr id='8' name='F'/><p:cNvGraphicFramePr/><p:nvPr/>"
    "</p:nvGraphicFramePr><p:xfrm><a:off x='0' y='0'/><a:ext cx='1' cy='1'/></p:xfrm>"
    "<a:graphic><a:graphicData uri='urn:other'><q:x/></a:graphicData></a:graphic></p:graphicFrame>";
const std::string kOddGroup =
    "<p:grpSp><p:nvGrpSpPr><p:cNvPr id='9' name='G'/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr><p:grpSpPr/>" +
    slide_part_shape_tree_sp_xml(10) + "</p:grpSp>";
const std::string kOddAlternate =
    "<mc:AlternateContent xmlns:mc='" + std::string(testing::kMc) + "'><mc:Fallback/></mc:AlternateContent>";
// A shape that binds r, which the root leaves unbound and the writer binds,
// to a namespace of its own: it reads alike under either root.
const std::string kBindsR = "<p:sp  xmlns:r='urn:elsewhere'><p:nvSpPr><p:cNvPr id='11' name='R' r:x='1'/>"
                            "<p:cNvSpPr/><p:nvPr/></p:nvSpPr><p:spPr/></p:sp>";
// A shape that names r without binding it, which the written root's r
// would give a meaning it did not have.
const std::string kNamesR = "<p:sp  ><p:nvSpPr><p:cNvPr id='13' name='U' r:x='1'/>"
                            "<p:cNvSpPr/><p:nvPr/></p:nvSpPr><p:spPr/></p:sp>";

// The first child, in the writer's form, is the one the edits below change.
std::vector<std::string> odd_children() {
  return {slide_part_shape_tree_sp_xml(4), kOddSp, kOddPic, kOddConnector, kOddFrame, kOddGroup, kOddAlternate,
          kBindsR, kNamesR};
}

std::string odd_tree() {
  std::string children = "\n  <!-- kept --><q:unknown/>\n  ";
  for (const std::string& child : odd_children()) children += child + "\n  ";
  return tree_of(children + "<p:extLst/>");
}

// A read marks where each root child lies, from its "<" to just past its
// end, whichever way it was read, and which fixed prefixes the root left
// unbound.
TEST(HeldShapeTree, ReadMarksWhereEachRootChildLies) {
  const std::string text = odd_tree();
  for (bool capture : {false, true}) {
    SCOPED_TRACE(capture ? "captured" : "read in place");
    std::optional<CaptureShapesWhileAlive> captured;
    if (capture) captured.emplace();
    ReadShapeSpans spans;
    auto tree = read_slide_shape_tree(text, bindings_with_q(testing::kP), &spans);
    ASSERT_TRUE(tree) << printed(tree);
    const std::vector<std::string> children = odd_children();
    ASSERT_EQ(tree->children.size(), children.size());
    ASSERT_EQ(spans.children.size(), children.size());
    for (std::size_t i = 0; i < children.size(); ++i) {
      EXPECT_EQ(text.substr(spans.children[i].begin, spans.children[i].size), children[i]) << i;
    }
    EXPECT_EQ(spans.unbound_fixed, (std::vector<std::string_view>{"r", "mc"}));
  }
}

// The first store of a part read from its bytes copies each child the edit
// left alone as it was read, odd forms and all, and writes the one it
// changed, and the child naming a prefix the root left unbound without
// binding it itself, which the written root binds. Nothing between the children is kept; the bytes read
// back as the kept tree, whose whole write they are but for the copied
// children's forms.
TEST(HeldShapeTree, FirstStoreKeepsTheBytesReadOfWhatItLeftAlone) {
  auto slide = parse_slide_part(SharedBytes(slide_part_with(testing::kP, odd_tree())));
  ASSERT_TRUE(slide) << printed(slide);
  CommonSlideData& common = slide->common;
  GroupShape edited = *common.shape_tree.tree().value();
  set_first_id(edited, "12");
  auto whole = shape_tree_to_xml(edited);
  ASSERT_TRUE(whole) << printed(whole);
  ASSERT_TRUE(store_edited_shape_tree(common, edited));
  const std::string_view bytes = common.shape_tree.xml();
  const std::vector<std::string> children = odd_children();
  EXPECT_EQ(bytes.find(children[0]), bytes.npos);
  EXPECT_NE(bytes.find(R"(<p:cNvPr id="12" name="S"/>)"), bytes.npos);
  for (std::size_t i = 1; i + 1 < children.size(); ++i) EXPECT_NE(bytes.find(children[i]), bytes.npos) << i;
  EXPECT_EQ(bytes.find(kNamesR), bytes.npos);
  EXPECT_NE(bytes.find("name='U' r:x='1'/>"), bytes.npos);
  EXPECT_EQ(bytes.find(">\n  <"), bytes.npos);
  // Written: the edited child and the one naming r unbound. The alternate
  // content and the shape binding r to its own namespace are copied.
  EXPECT_EQ(common.shape_tree.write_counts().written, 2u);
  EXPECT_EQ(common.shape_tree.write_counts().copied, children.size() - 2);
  auto reread = read_slide_shape_tree(bytes, common.shape_tree.bindings());
  ASSERT_TRUE(reread) << printed(reread);
  EXPECT_EQ(*reread, *common.shape_tree.held_tree());
  EXPECT_EQ(rewritten(bytes, common.shape_tree.bindings()), *whole);
}

// A member changed inside groups is written alone: each group on its path
// is written again around it, and every member left alone, at any depth,
// is copied from the bytes read or last written, also after a write that
// copied the groups whole. The bytes always read back as the held tree.
TEST(HeldShapeTree, AMemberChangedInAGroupIsWrittenAlone) {
  const std::string inner = grp_xml(20, slide_part_shape_tree_sp_xml(21) + slide_part_shape_tree_sp_xml(22));
  const std::string outer = grp_xml(10, slide_part_shape_tree_sp_xml(11) + inner + slide_part_shape_tree_sp_xml(12));
  CommonSlideData common;
  common.shape_tree = ShapeTreeSource(tree_of(slide_part_shape_tree_sp_xml(5) + outer), bindings_with_q(testing::kP));
  ASSERT_TRUE(common.shape_tree.tree());
  // Gives member `member` of the inner group (-1: the root's first shape)
  // the id `id`, stores the tree, and returns what the store wrote and
  // copied.
  const auto edit = [&](int member, const char* id) {
    GroupShape edited = *common.shape_tree.tree().value();
    if (member < 0) {
      set_first_id(edited, id);
    } else {
      GroupShape* g20 = edited.children[1].group()->children[1].group();
      GroupShape one;
      one.children.push_back(g20->children[size_t(member)]);
      set_first_id(one, id);
      g20->children[size_t(member)] = one.children[0];
    }
    const auto counts = common.shape_tree.write_counts();
    auto whole = shape_tree_to_xml(edited);
    EXPECT_TRUE(store_edited_shape_tree(common, edited));
    const std::string_view bytes = common.shape_tree.xml();
    EXPECT_NE(bytes.find(std::string(R"(<p:cNvPr id=")") + id + R"(" name="S"/>)"), bytes.npos) << id;
    auto reread = read_slide_shape_tree(bytes, common.shape_tree.bindings());
    EXPECT_TRUE(reread && *reread == *common.shape_tree.held_tree()) << id;
    EXPECT_EQ(rewritten(bytes, common.shape_tree.bindings()), whole.value_or("")) << id;
    return std::pair(common.shape_tree.write_counts().written - counts.written,
                     common.shape_tree.write_counts().copied - counts.copied);
  };
  using Counts = std::pair<std::uint64_t, std::uint64_t>;
  // Shape 5 changed: the groups are copied whole from the bytes read.
  EXPECT_EQ(edit(-1, "6"), Counts(1, 1));
  // The first change inside writes the groups on its path and the member,
  // and copies the members the read listed: 6, 11, 12 and 21.
  EXPECT_EQ(edit(1, "23"), Counts(3, 4));
  // Later: the groups and the member written; 6, 11, 12 and 21 copied.
  EXPECT_EQ(edit(0, "24"), Counts(3, 4));
  EXPECT_EQ(edit(-1, "7"), Counts(1, 1));
  EXPECT_EQ(edit(1, "25"), Counts(3, 4));
}

// The ids a tree uses are collected child by child, reusing what the last
// collection of the part found for the records a tree still shares: after
// each edit they are what a scan of the whole text finds, with the ids the
// edit dropped gone and the ones it gave there.
TEST(HeldShapeTree, UsedIdsAreThoseOfTheWholeTextAfterEachEdit) {
  const std::string connector =
      R"(<p:cxnSp><p:nvCxnSpPr><p:cNvPr id="12" name="C"/><p:cNvCxnSpPr><a:stCxn id="30" idx="0"/>)"
      R"(</p:cNvCxnSpPr><p:nvPr/></p:nvCxnSpPr><p:spPr/></p:cxnSp>)";
  const std::string alternate = "<mc:AlternateContent xmlns:mc='" + std::string(testing::kMc) +
                                "'><mc:Choice Requires='p'>" + slide_part_shape_tree_sp_xml(40) +
                                "</mc:Choice><mc:Fallback/></mc:AlternateContent>";
  const std::string kept = R"(<p:unknown><p:cNvPr id="50" name="K"/></p:unknown>)";
  const std::string children = slide_part_shape_tree_sp_xml(4) + kept +
                               grp_xml(9, slide_part_shape_tree_sp_xml(10) + connector) + alternate;
  CommonSlideData common;
  common.shape_tree = ShapeTreeSource(tree_of(children), bindings_with_q(testing::kP));
  ASSERT_TRUE(common.shape_tree.tree());
  using Ids = std::set<std::uint32_t>;
  const auto collected = [&](GroupShape& edited) {
    const UsedShapeIds used = collect_used_shape_ids(common, edited);
    auto text = shape_tree_text(common, edited);
    EXPECT_TRUE(text) << printed(text);
    const UsedShapeIds whole = collect_used_shape_ids(edited, text.value_or(""));
    EXPECT_EQ(Ids(used.ids.begin(), used.ids.end()), Ids(whole.ids.begin(), whole.ids.end()));
    return Ids(used.ids.begin(), used.ids.end());
  };
  GroupShape edited = *common.shape_tree.tree().value();
  EXPECT_EQ(collected(edited), (Ids{1, 4, 9, 10, 12, 30, 40, 50}));
  ASSERT_NE(common.shape_tree.child_shape_ids(), nullptr);
  for (const char* id : {"60", "61"}) {
    set_first_id(edited, id);
    ASSERT_TRUE(store_edited_shape_tree(common, edited));
    edited = *common.shape_tree.held_tree();
    EXPECT_EQ(collected(edited), (Ids{1, std::uint32_t(std::stoul(id)), 9, 10, 12, 30, 40, 50})) << id;
  }
  // A member changed inside the group changes the group's record.
  GroupShape& group = *edited.children[1].group();
  set_first_id(group, "70");
  ASSERT_TRUE(store_edited_shape_tree(common, edited));
  edited = *common.shape_tree.held_tree();
  EXPECT_EQ(collected(edited), (Ids{1, 61, 9, 70, 12, 30, 40, 50}));
}

// A change in place copies the record it changes first, so the bytes read
// still hold for every other child: a store after it writes what the first
// store of the same edit writes (the changed child and the one naming a
// prefix the root left unbound) and copies the others.
TEST(HeldShapeTree, AChangeInPlaceKeepsTheBytesReadOfWhatItLeftAlone) {
  auto slide = parse_slide_part(SharedBytes(slide_part_with(testing::kP, odd_tree())));
  ASSERT_TRUE(slide) << printed(slide);
  CommonSlideData& common = slide->common;
  auto tree = common.shape_tree.edit_tree();
  ASSERT_TRUE(tree) << printed(tree);
  set_first_id(**tree, "12");
  GroupShape edited = **tree;
  ASSERT_TRUE(store_edited_shape_tree(common, edited));
  EXPECT_EQ(common.shape_tree.write_counts().written, 2u);
  EXPECT_EQ(common.shape_tree.write_counts().copied, odd_children().size() - 2);
  auto reread = read_slide_shape_tree(common.shape_tree.xml(), common.shape_tree.bindings());
  ASSERT_TRUE(reread) << printed(reread);
  EXPECT_EQ(first_id(*reread), 12u);
  EXPECT_EQ(*reread, *common.shape_tree.held_tree());
}

// Whoever shares the tree when it is taken for writing keeps the one it
// has: a copy of the source, a committed model, a reader holding the tree.
TEST(HeldShapeTree, SharersKeepTheirTree) {
  struct Case {
    const char* name;
    bool copy_source;
  };
  for (const Case& c : {Case{"copied source", true}, Case{"reader", false}}) {
    SCOPED_TRACE(c.name);
    CommonSlideData original;
    original.shape_tree = ShapeTreeSource(tree_with_sp(5), bindings_with_q(testing::kP));
    auto first = original.shape_tree.tree();
    ASSERT_TRUE(first);
    std::optional<CommonSlideData> copy;
    std::shared_ptr<const GroupShape> reader;
    if (c.copy_source) {
      copy = original;
    } else {
      reader = *first;
    }
    first->reset();
    const std::string bytes(original.shape_tree.xml());

    auto tree = original.shape_tree.edit_tree();
    ASSERT_TRUE(tree);
    set_first_id(**tree, "8");
    EXPECT_NE(original.shape_tree.held_tree(), nullptr);
    const auto& kept = c.copy_source ? copy->shape_tree.held_tree() : reader;
    ASSERT_NE(kept, nullptr);
    EXPECT_NE(kept.get(), *tree);
    EXPECT_EQ(first_id(*kept), 5u);
    EXPECT_EQ(first_id(*original.shape_tree.held_tree()), 8u);
    if (c.copy_source) {
      EXPECT_EQ(copy->shape_tree.xml(), bytes);
      EXPECT_FALSE(copy->shape_tree == original.shape_tree);
    }
    EXPECT_NE(original.shape_tree.xml(), bytes);
  }
}

// A copy of a source with unwritten edits carries them; either side writes
// its own bytes; new bytes drop the edits with the tree.
TEST(HeldShapeTree, UnwrittenEditsTravelWithCopies) {
  ShapeTreeSource source(tree_with_sp(5), bindings_with_q(testing::kP));
  auto tree = source.edit_tree();
  ASSERT_TRUE(tree) << printed(tree);
  set_first_id(**tree, "7");
  ShapeTreeSource copy = source;
  ShapeTreeSource moved = ShapeTreeSource(source);
  for (const ShapeTreeSource* each : {&source, &copy, &moved}) {
    auto reread = read_slide_shape_tree(each->xml(), each->bindings());
    ASSERT_TRUE(reread) << printed(reread);
    EXPECT_EQ(first_id(*reread), 7u);
  }
  source.set_xml(tree_with_sp(3));
  auto fresh = source.tree();
  ASSERT_TRUE(fresh);
  EXPECT_EQ(first_id(**fresh), 3u);
  EXPECT_EQ(source.xml(), tree_with_sp(3));
}

// A tree the writer refuses is reported by every part writer and leaves the
// bytes as they were.
TEST(HeldShapeTree, RefusedTreeIsReportedByThePartWriters) {
  const std::string slide_xml = slide_part_with(testing::kP, tree_of(grp_xml(2, slide_part_shape_tree_sp_xml(3))));
  auto slide = parse_slide_part(SharedBytes(slide_xml));
  ASSERT_TRUE(slide) << printed(slide);
  const std::string bytes(slide->common.shape_tree.xml());
  auto tree = slide->common.shape_tree.edit_tree();
  ASSERT_TRUE(tree) << printed(tree);
  // Groups nested one level deeper than any tree may be.
  ShapeElement nested = (*tree)->children[0];
  for (size_t depth = 0; depth < kMaxShapeNesting; ++depth) {
    ShapeElement outer = (*tree)->children[0];
    outer.group()->children = {nested};
    nested = std::move(outer);
  }
  (*tree)->children[0] = std::move(nested);

  auto settled = slide->common.shape_tree.settle();
  ASSERT_FALSE(settled);
  const std::string refusal = printed(settled);
  EXPECT_NE(refusal.find("nest"), std::string::npos) << refusal;
  EXPECT_EQ(slide->common.shape_tree.xml(), bytes);

  auto as_slide = write_parsed_slide(*slide);
  auto as_layout = write_layout_part(*slide);
  for (const auto* written : {&as_slide, &as_layout}) {
    ASSERT_FALSE(*written);
    EXPECT_EQ(printed(*written), refusal);
  }
  NotesSlidePart notes;
  notes.common = slide->common;
  auto as_notes = write_notes_slide(notes);
  ASSERT_FALSE(as_notes);
  EXPECT_EQ(printed(as_notes), refusal);
}

}  // namespace
}  // namespace quarn::pml
