// The slide, layout, master and notes-family readers: what they refuse and
// with which message, where kept children go back, and flags as read.

#include <gtest/gtest.h>

#include "pml/part_eq.hh"
#include "pml/slide_part_shape_tree.hh"
#include "pml/slide_reader.hh"
#include "pml/slide_writer.hh"
#include "test_support.hh"

namespace quarn::pml {
namespace {

using testing::printed;

// The leading space lets this text follow a root name directly. The declaration order p, a, r
// matters: the round-trip test compares whole written parts with parts built from this constant,
// and FlagsAsRead searches for the r declaration immediately followed by the root flags.
constexpr std::string_view kSlideReaderNs =
    R"( xmlns:p="http://schemas.openxmlformats.org/presentationml/2006/main")"
    R"( xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main")"
    R"( xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships")";
// A macro rather than a constant, because the cases paste it between raw strings through the
// joining of adjacent literals, which a string_view cannot do. The tree has its required group
// properties but no shapes; a bare p:spTree would be refused for its missing p:nvGrpSpPr.
#define TREE                                                                           \
  "<p:spTree><p:nvGrpSpPr><p:cNvPr id=\"1\" name=\"\"/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr>" \
  "<p:grpSpPr/></p:spTree>"
// Enough content by itself for a slide, layout or notes part to parse. Masters and handouts also
// need a colour map.
constexpr std::string_view kCsld = "<p:cSld>" TREE "</p:cSld>";
// The attributes stand in the order in which the writer puts them back, so a master built from
// this constant survives a round trip byte for byte. All twelve are present because a map that
// lacks one, such as folHlink, is refused.
constexpr std::string_view kSlideReaderClrMap =
    R"(<p:clrMap bg1="lt1" tx1="dk1" bg2="lt2" tx2="dk2" accent1="accent1" accent2="accent2")"
    R"( accent3="accent3" accent4="accent4" accent5="accent5" accent6="accent6")"
    R"( hlink="hlink" folHlink="folHlink"/>)";
// The choice is self-closed because that is the written form: a start and end tag pair with
// nothing between comes back like this.
constexpr std::string_view kOvr = "<p:clrMapOvr><a:masterClrMapping/></p:clrMapOvr>";
constexpr std::string_view kTransition = "<p:transition/>";
constexpr std::string_view kTiming = "<p:timing/>";
// A typed child on a layout, where it has to follow timing. On a slide or a notes page it is kept
// as unread XML, so there it may stand before the override.
constexpr std::string_view kHf = "<p:hf/>";
// Contains each of the three styles once. Their order is free, but a missing or repeated style is
// refused.
constexpr std::string_view kSlideReaderStyles =
    "<p:txStyles><p:titleStyle/><p:bodyStyle/><p:otherStyle/></p:txStyles>";

// Selects the parser for a case, and in the round-trip test the writer and root name as well. It
// is independent of the root in the XML, which lets a case feed a layout root to the slide reader.
enum class Kind { Slide, Layout, Master, Notes, NotesMaster, Handout };

// Builds both the input parts and the expected output of the round trip. Nothing is escaped or
// checked, so content can be malformed on purpose. The attributes land after the namespace
// declarations and must bring their own leading space, as in the show flag of the "bad show" case.
std::string slide_reader_part(std::string_view root, std::string_view content,
                 std::string_view attributes = {}) {
  return "<" + std::string(root) + std::string(kSlideReaderNs) + std::string(attributes) + ">" +
         std::string(content) + "</" + std::string(root) + ">";
}

// Joins constants, literals and std::string values in one call, since each converts to a
// string_view. The views are read before the call returns, so temporaries in the list are fine.
std::string cat(std::initializer_list<std::string_view> pieces) {
  std::string out;
  for (auto p : pieces) out += p;
  return out;
}

// Reduces the different result types of the six parsers to one string, so a single table can hold
// successes and errors. The table relies on printed giving "ok" for a part that parses and the
// error text otherwise.
std::string read_printed(Kind kind, std::string_view xml) {
  // The braces are needed: with parentheses this line would declare a function named bytes that
  // takes a std::string parameter called xml.
  const SharedBytes bytes{std::string(xml)};
  switch (kind) {
    case Kind::Slide: return printed(parse_slide_part(bytes));
    case Kind::Layout: return printed(parse_layout_part(bytes));
    case Kind::Master: return printed(parse_master_part(bytes));
    case Kind::Notes: return printed(parse_notes_slide(bytes));
    case Kind::NotesMaster: return printed(parse_notes_master(bytes));
    case Kind::Handout: return printed(parse_handout_master(bytes));
  }
  // Reached only with a value outside the enumeration. The empty string equals no expected text in
  // the table, so such a case would fail instead of passing unnoticed.
  return {};
}

// Here xml is the complete part with its root, because many cases damage the root itself or the
// text after it. The expected text is compared exactly, so rewording a reader message breaks the
// matching rows.
struct RefusalCase {
  const char* label;
  Kind kind;
  std::string xml;
  std::string expected;
};

// Slides and layouts report order and repetition with separate messages, while the notes family
// uses one message for both and names the root. The blamed element differs too: with the override
// ahead of p:cSld, the slide reader names p:cSld, which arrived too late, but the notes reader
// names p:clrMapOvr, which arrived too early. Code that shares checks between the two families has
// to keep this difference.
TEST(SlideReader, RefusalsAndAcceptances) {
  const std::string ok = "ok";
  // Several rows fix which error wins. A master lacking both parts reports p:clrMap before p:cSld,
  // and a map with bad values x, accent7 and y reports x, the one on bg1. Self-closed elements
  // have their own wording: an empty p:clrMapOvr tag names itself as missing, whereas an open and
  // close pair names the absent choice inside it. Text after the root is refused for a slide but
  // left unread for notes, and a second p:sldLayoutIdLst is accepted although a second p:txStyles
  // is not.
  const RefusalCase cases[] = {
      {"empty input", Kind::Slide, "<!-- only -->", "missing required element: p:sld"},
      {"layout root read as slide", Kind::Slide, slide_reader_part("p:sldLayout", kCsld),
       "unexpected element: p:sldLayout"},
      {"root in another namespace", Kind::Slide,
       R"(<p:sld xmlns:p="urn:other"><p:cSld>)" TREE R"(</p:cSld></p:sld>)",
       "unexpected element: p:sld"},
      {"empty root", Kind::Slide, cat({"<p:sld", kSlideReaderNs, "/>"}),
       "missing required element: p:sld requires p:cSld"},
      {"rebound a", Kind::Slide,
       R"(<p:sld xmlns:p="http://schemas.openxmlformats.org/presentationml/2006/main" xmlns:a="urn:x"><p:cSld>)" TREE R"(</p:cSld></p:sld>)",
       "invalid value: xmlns:a conflicts with the fixed writer namespace"},
      {"rebound r on a child", Kind::Slide,
       slide_reader_part("p:sld", R"(<p:cSld xmlns:r="urn:x">)" TREE R"(</p:cSld>)"),
       "invalid value: xmlns:r conflicts with the fixed writer namespace"},
      {"no cSld", Kind::Slide, slide_reader_part("p:sld", kOvr), "missing required element: p:cSld"},
      {"unclosed root", Kind::Slide, cat({"<p:sld", kSlideReaderNs, ">", kCsld}),
       "missing required element: closing p:sld"},
      {"trailing element", Kind::Slide, slide_reader_part("p:sld", kCsld) + "<x/>",
       "invalid value: trailing presentation part XML content"},
      {"trailing text", Kind::Slide, slide_reader_part("p:sld", kCsld) + " junk",
       "invalid value: trailing presentation part XML content"},
      {"trailing comment and space", Kind::Slide, slide_reader_part("p:sld", kCsld) + "\n<!-- c -->\n", ok},
      {"override before cSld", Kind::Slide, slide_reader_part("p:sld", cat({kOvr, kCsld})),
       "invalid value: p:cSld is out of schema order"},
      {"timing before transition", Kind::Slide,
       slide_reader_part("p:sld", cat({kCsld, kTiming, kTransition})),
       "invalid value: p:transition is out of schema order"},
      {"two timings", Kind::Slide, slide_reader_part("p:sld", cat({kCsld, kTiming, kTiming})),
       "invalid value: duplicate PresentationML timing"},
      {"two transitions", Kind::Slide, slide_reader_part("p:sld", cat({kCsld, kTransition, kTransition})),
       "invalid value: duplicate PresentationML transition"},
      {"two cSld", Kind::Slide, slide_reader_part("p:sld", cat({kCsld, kCsld})),
       "invalid value: duplicate PresentationML cSld"},
      {"extLst then transition", Kind::Slide,
       slide_reader_part("p:sld", cat({kCsld, "<p:extLst/>", kTransition})),
       "invalid value: p:transition is out of schema order"},
      {"slide hf stays kept", Kind::Slide, slide_reader_part("p:sld", cat({kCsld, kHf, kOvr})), ok},
      {"bad show", Kind::Slide, slide_reader_part("p:sld", kCsld, R"( show="yes")"),
       "invalid value: invalid boolean @show value yes"},
      {"bad showMasterSp", Kind::Layout, slide_reader_part("p:sldLayout", kCsld, R"( showMasterSp="2")"),
       "invalid value: invalid boolean @showMasterSp value 2"},
      {"layout show is not read", Kind::Layout, slide_reader_part("p:sldLayout", kCsld, R"( show="yes")"),
       ok},
      {"layout full order", Kind::Layout,
       slide_reader_part("p:sldLayout", cat({kCsld, kOvr, kTransition, kTiming, kHf})), ok},
      {"layout hf before timing", Kind::Layout,
       slide_reader_part("p:sldLayout", cat({kCsld, kHf, kTiming})),
       "invalid value: p:timing is out of schema order"},
      {"layout hf before transition", Kind::Layout,
       slide_reader_part("p:sldLayout", cat({kCsld, kHf, kTransition})),
       "invalid value: p:transition is out of schema order"},
      {"master without clrMap or cSld", Kind::Master, slide_reader_part("p:sldMaster", ""),
       "missing required element: p:clrMap"},
      {"master without cSld", Kind::Master, slide_reader_part("p:sldMaster", kSlideReaderClrMap),
       "missing required element: p:cSld"},
      {"layout list before clrMap", Kind::Master,
       slide_reader_part("p:sldMaster", cat({kCsld, "<p:sldLayoutIdLst/>", kSlideReaderClrMap})),
       "invalid value: p:clrMap is out of schema order"},
      {"two layout lists read", Kind::Master,
       slide_reader_part("p:sldMaster", cat({kCsld, kSlideReaderClrMap, "<p:sldLayoutIdLst/><p:sldLayoutIdLst/>"})), ok},
      {"styles in any order", Kind::Master,
       slide_reader_part("p:sldMaster", cat({kCsld, kSlideReaderClrMap,
                                "<p:txStyles><p:otherStyle/><p:titleStyle/><p:bodyStyle/>"
                                "</p:txStyles>"})),
       ok},
      {"styles without body", Kind::Master,
       slide_reader_part("p:sldMaster",
            cat({kCsld, kSlideReaderClrMap, "<p:txStyles><p:titleStyle/><p:otherStyle/></p:txStyles>"})),
       "missing required element: p:bodyStyle"},
      {"empty txStyles", Kind::Master, slide_reader_part("p:sldMaster", cat({kCsld, kSlideReaderClrMap, "<p:txStyles/>"})),
       "missing required element: p:txStyles"},
      {"two title styles", Kind::Master,
       slide_reader_part("p:sldMaster", cat({kCsld, kSlideReaderClrMap,
                                "<p:txStyles><p:titleStyle/><p:titleStyle/></p:txStyles>"})),
       "invalid value: duplicate PresentationML titleStyle"},
      {"two txStyles", Kind::Master, slide_reader_part("p:sldMaster", cat({kCsld, kSlideReaderClrMap, kSlideReaderStyles, kSlideReaderStyles})),
       "invalid value: duplicate PresentationML txStyles"},
      {"cSld without tree", Kind::Slide, slide_reader_part("p:sld", "<p:cSld><p:bg><p:bgRef idx=\"1\"/></p:bg></p:cSld>"),
       "missing required element: p:spTree"},
      {"empty cSld", Kind::Slide, slide_reader_part("p:sld", "<p:cSld/>"), "missing required element: p:cSld"},
      {"tree the shape-tree reader refuses", Kind::Slide, slide_reader_part("p:sld", "<p:cSld><p:spTree/></p:cSld>"),
       "missing required element: p:nvGrpSpPr"},
      {"two trees", Kind::Slide, slide_reader_part("p:sld", "<p:cSld>" TREE "" TREE "</p:cSld>"),
       "invalid value: duplicate PresentationML spTree"},
      {"two backgrounds", Kind::Slide,
       slide_reader_part("p:sld",
            R"(<p:cSld><p:bg><p:bgRef idx="1"/></p:bg><p:bg><p:bgRef idx="1"/></p:bg>)" TREE R"(</p:cSld>)"),
       "invalid value: duplicate PresentationML bg"},
      {"clrMap missing folHlink", Kind::Master,
       slide_reader_part("p:sldMaster",
            cat({kCsld,
                 R"(<p:clrMap bg1="lt1" tx1="dk1" bg2="lt2" tx2="dk2" accent1="accent1" accent2="accent2" accent3="accent3" accent4="accent4" accent5="accent5" accent6="accent6" hlink="hlink"/>)"})),
       "missing required element: colour map requires @folHlink"},
      {"clrMap bad slots, first reported", Kind::Master,
       slide_reader_part("p:sldMaster",
            cat({kCsld,
                 R"(<p:clrMap bg1="x" tx1="dk1" bg2="lt2" tx2="dk2" accent1="accent7" accent2="accent2" accent3="accent3" accent4="accent4" accent5="accent5" accent6="accent6" hlink="y" folHlink="folHlink"/>)"})),
       "invalid value: invalid colour-map slot x"},
      {"override with both choices", Kind::Slide,
       slide_reader_part("p:sld", cat({kCsld,
                          "<p:clrMapOvr><a:masterClrMapping/><a:masterClrMapping/></p:clrMapOvr>"})),
       "invalid value: duplicate PresentationML colour-map override choice"},
      {"override without choice", Kind::Slide, slide_reader_part("p:sld", cat({kCsld, "<p:clrMapOvr></p:clrMapOvr>"})),
       "missing required element: a:masterClrMapping or a:overrideClrMapping"},
      {"empty override", Kind::Slide, slide_reader_part("p:sld", cat({kCsld, "<p:clrMapOvr/>"})),
       "missing required element: p:clrMapOvr"},
      {"bad hf flag", Kind::Layout, slide_reader_part("p:sldLayout", cat({kCsld, R"(<p:hf hdr="no"/>)"})),
       "invalid value: invalid boolean @hdr value no"},
      {"notes ext then override", Kind::Notes, slide_reader_part("p:notes", cat({kCsld, "<p:extLst/>", kOvr})),
       "invalid value: p:clrMapOvr is duplicated or out of sequence in p:notes"},
      {"notes override first", Kind::Notes, slide_reader_part("p:notes", cat({kOvr, kCsld})),
       "invalid value: p:clrMapOvr is duplicated or out of sequence in p:notes"},
      {"notes two cSld", Kind::Notes, slide_reader_part("p:notes", cat({kCsld, kCsld})),
       "invalid value: p:cSld is duplicated or out of sequence in p:notes"},
      {"notes two extLst", Kind::Notes, slide_reader_part("p:notes", cat({kCsld, "<p:extLst/><p:extLst/>"})),
       "invalid value: p:extLst is duplicated or out of sequence in p:notes"},
      {"notes hf kept", Kind::Notes, slide_reader_part("p:notes", cat({kCsld, kHf, kOvr})), ok},
      {"notes trailing text not read", Kind::Notes, slide_reader_part("p:notes", kCsld) + "junk", ok},
      {"notes master style then hf", Kind::NotesMaster,
       slide_reader_part("p:notesMaster", cat({kCsld, kSlideReaderClrMap, "<p:notesStyle/>", kHf})),
       "invalid value: p:hf is duplicated or out of sequence in p:notesMaster"},
      {"notes master full order", Kind::NotesMaster,
       slide_reader_part("p:notesMaster", cat({kCsld, kSlideReaderClrMap, kHf, "<p:notesStyle/>", "<p:extLst/>"})), ok},
      {"empty notes master", Kind::NotesMaster, cat({"<p:notesMaster", kSlideReaderNs, "/>"}),
       "missing required element: p:notesMaster requires p:cSld"},
      {"notes read as notes master", Kind::NotesMaster, slide_reader_part("p:notes", kCsld),
       "unexpected element: p:notes"},
      {"handout without clrMap", Kind::Handout, slide_reader_part("p:handoutMaster", kCsld),
       "missing required element: p:clrMap"},
      {"handout notesStyle kept", Kind::Handout,
       slide_reader_part("p:handoutMaster", cat({kCsld, kSlideReaderClrMap, "<p:notesStyle/>", kHf})), ok},
  };
  for (const auto& c : cases) {
    // EXPECT rather than ASSERT, so one wrong message does not hide the rows after it; the label
    // tells which row failed.
    EXPECT_EQ(read_printed(c.kind, c.xml), c.expected) << c.label;
  }
}

// Kept children come back between the typed children they stood between.
TEST(SlideReader, KeptChildrenKeepTheirPlace) {
  // Unlike RefusalCase, this holds what goes inside the root, since the same root has to wrap the
  // input and the expected output. The two contents differ where the writer normalises typed data,
  // and are equal where the XML must return untouched.
  struct Case {
    const char* label;
    Kind kind;
    std::string content;
    std::string written_content;  // as the writer puts it back
  };
  // Declares its own prefix, so the fragment stays well formed wherever a case inserts it and
  // needs nothing from the root.
  const std::string unknown = R"(<x:u xmlns:x="urn:x"/>)";
  // Kept children hold their place relative to typed ones, but typed data is written in a fixed
  // order. A background read after the tree therefore moves ahead of it, and an extLst read before
  // the tree moves behind it. Header flags show the same: dt="false" x="1" sldNum="0" returns as
  // sldNum="0" dt="0" x="1", with known flags first, booleans as digits and the unknown attribute
  // last. Slides drop whitespace and comments between children; notes keep them.
  const Case cases[] = {
      {"unknown between cSld and override", Kind::Slide, cat({kCsld, unknown, kOvr}),
       cat({kCsld, unknown, kOvr})},
      {"extLst after timing", Kind::Slide, cat({kCsld, kTiming, "<p:extLst/>"}),
       cat({kCsld, kTiming, "<p:extLst/>"})},
      {"two extLst", Kind::Slide, cat({kCsld, "<p:extLst/>", unknown, "<p:extLst/>"}),
       cat({kCsld, "<p:extLst/>", unknown, "<p:extLst/>"})},
      {"layout in order", Kind::Layout, cat({kCsld, kOvr, kTransition, kTiming, kHf}),
       cat({kCsld, kOvr, kTransition, kTiming, kHf})},
      {"background after tree goes first", Kind::Slide,
       R"(<p:cSld>)" TREE R"(<p:bg><p:bgRef idx="1"/></p:bg></p:cSld>)",
       R"(<p:cSld><p:bg><p:bgRef idx="1"/></p:bg>)" TREE R"(</p:cSld>)"},
      {"cSld extLst before tree", Kind::Slide,
       "<p:cSld><p:extLst/>" TREE "" + unknown + "</p:cSld>",
       "<p:cSld>" TREE "<p:extLst/>" + unknown + "</p:cSld>"},
      {"whitespace and comments between slide children dropped", Kind::Slide,
       cat({"\n  ", kCsld, "<!-- c -->\n"}), std::string(kCsld)},
      {"notes keep whitespace and comments", Kind::Notes,
       cat({"\n  ", kCsld, "\n  <!-- c -->", kOvr, "\n"}),
       cat({"\n  ", kCsld, "\n  <!-- c -->", kOvr, "\n"})},
      {"master layout list after clrMap", Kind::Master,
       cat({kCsld, kSlideReaderClrMap, "<p:sldLayoutIdLst/>", kHf}),
       cat({kCsld, kSlideReaderClrMap, "<p:sldLayoutIdLst/>", kHf})},
      {"colour map written in fixed order with children", Kind::Master,
       cat({kCsld,
            R"(<p:clrMap tx1="dk1" bg1="lt1" bg2="lt2" tx2="dk2" accent1="accent1" accent2="accent2" accent3="accent3" accent4="accent4" accent5="accent5" accent6="accent6" hlink="hlink" folHlink="folHlink" x="&lt;&apos;"><p:extLst/></p:clrMap>)"}),
       cat({kCsld,
            R"(<p:clrMap bg1="lt1" tx1="dk1" bg2="lt2" tx2="dk2" accent1="accent1" accent2="accent2" accent3="accent3" accent4="accent4" accent5="accent5" accent6="accent6" hlink="hlink" folHlink="folHlink" x="&lt;&apos;"><p:extLst/></p:clrMap>)"})},
      {"override foreign child after choice", Kind::Slide,
       cat({kCsld, "<p:clrMapOvr>", unknown, "<a:masterClrMapping></a:masterClrMapping>", unknown,
            "</p:clrMapOvr>"}),
       cat({kCsld, "<p:clrMapOvr>", unknown, "<a:masterClrMapping/>", unknown, "</p:clrMapOvr>"})},
      {"hf flags and kept child", Kind::Layout,
       cat({kCsld, R"(<p:hf dt="false" x="1" sldNum="0"><p:extLst/></p:hf>)"}),
       cat({kCsld, R"(<p:hf sldNum="0" dt="0" x="1"><p:extLst/></p:hf>)"})},
      {"hf with start and end tag but nothing inside", Kind::Layout,
       cat({kCsld, "<p:hf></p:hf>"}), cat({kCsld, kHf})},
  };
  // The same name is used to build the input and the expected part, so a difference in the
  // comparison comes from the reader or the writer and not from the wrapping.
  const auto root_of = [](Kind kind) -> std::string_view {
    switch (kind) {
      case Kind::Slide: return "p:sld";
      case Kind::Layout: return "p:sldLayout";
      case Kind::Master: return "p:sldMaster";
      case Kind::Notes: return "p:notes";
      case Kind::NotesMaster: return "p:notesMaster";
      case Kind::Handout: return "p:handoutMaster";
    }
    return {};
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const SharedBytes bytes(slide_reader_part(root_of(c.kind), c.content));
    // Starts as an empty success so that it can be declared before the switch. The models have
    // different types and live within their own case, so the written text is all that leaves it.
    Result<std::string> written = std::string();
    switch (c.kind) {
      case Kind::Slide: {
        auto m = parse_slide_part(bytes);
        // The model may be dereferenced only after this check. ASSERT leaves the whole test, so a
        // refusal here also skips the remaining rows, and the trace names the row that stopped it.
        ASSERT_TRUE(m) << printed(m);
        written = write_parsed_slide(*m);
        break;
      }
      case Kind::Layout: {
        auto m = parse_layout_part(bytes);
        ASSERT_TRUE(m) << printed(m);
        written = write_layout_part(*m);
        break;
      }
      case Kind::Master: {
        auto m = parse_master_part(bytes);
        ASSERT_TRUE(m) << printed(m);
        written = write_master_part(*m);
        break;
      }
      case Kind::Notes: {
        auto m = parse_notes_slide(bytes);
        ASSERT_TRUE(m) << printed(m);
        written = write_notes_slide(*m);
        break;
      }
      // NotesMaster and Handout have a root name above but no parse and write pair in this switch.
      // A row of either kind stops here until such a case is added.
      default:
        FAIL();
    }
    ASSERT_TRUE(written) << printed(written);
    // Compares the entire part, including the root and its declarations, so a reordered namespace
    // or a stray space fails as surely as a misplaced child.
    EXPECT_EQ(*written, slide_reader_part(root_of(c.kind), c.written_content));
  }
}

// Flags with a typed field leave the attribute list, other root attributes stay in it as text, and
// an absent flag stays unset instead of taking a default. The writer depends on this split: a flag
// held in both places would be written twice.
TEST(SlideReader, FlagsAsRead) {
  auto slide = parse_slide_part(SharedBytes(slide_reader_part("p:sld", kCsld, R"( show="0" a="1")")));
  ASSERT_TRUE(slide) << printed(slide);
  EXPECT_EQ(slide->show, false);
  EXPECT_EQ(slide->show_master_shapes, std::nullopt);
  // The three namespace declarations of the root are absent from this list, although they were
  // attributes in the source.
  EXPECT_EQ(slide->root_attributes, (AttributePairs{{"a", "1"}}));
  auto written = write_parsed_slide(*slide);
  ASSERT_TRUE(written);
  // Fixes the order of the root tag: declarations, then typed flags, then kept attributes. The
  // closing bracket in the searched text proves that nothing else follows, such as a showMasterSp
  // that was never read.
  EXPECT_TRUE(written->find(R"(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships" show="0" a="1">)") != std::string::npos) << *written;

  auto layout = parse_layout_part(SharedBytes(slide_reader_part("p:sldLayout", cat({kCsld, kHf}), R"( show="0")")));
  ASSERT_TRUE(layout) << printed(layout);
  // A layout has no typed show flag. The attribute stays raw text, which is why the refusal table
  // accepts show="yes" on a layout but not on a slide.
  EXPECT_EQ(layout->show, std::nullopt);
  EXPECT_EQ(layout->root_attributes, (AttributePairs{{"show", "0"}}));
  ASSERT_TRUE(layout->header_footer);
  // The element is present but bare. Its flags remain unset, so writing it again adds no
  // attributes the source did not have.
  EXPECT_EQ(layout->header_footer->slide_number, std::nullopt);
  EXPECT_EQ(layout->header_footer->header, std::nullopt);

  auto master = parse_master_part(SharedBytes(slide_reader_part(
      "p:sldMaster",
      cat({kCsld,
           R"(<p:clrMap bg1="lt1" tx1="dk1" bg2="dk2" tx2="lt2" accent1="accent1" accent2="accent2" accent3="accent3" accent4="accent4" accent5="accent5" accent6="accent6" hlink="hlink" folHlink="folHlink"/>)"}))));
  ASSERT_TRUE(master) << printed(master);
  // The array is indexed by the attribute being mapped, starting bg1, tx1, bg2, and holds a number
  // for the target: dk1 is 0, lt1 is 1 and dk2 is 2. With bg1="lt1", tx1="dk1" and bg2="dk2" the
  // first three entries are 1, 0 and 2. This input swaps dk2 and lt2 compared with the shared map,
  // so a reader that ignored the values would be noticed.
  EXPECT_EQ(master->color_map.map.slots[0], 1);
  EXPECT_EQ(master->color_map.map.slots[1], 0);
  EXPECT_EQ(master->color_map.map.slots[2], 2);
}

TEST(SlideReader, CommonSlideDataNameAndAttributes) {
  auto slide = parse_slide_part(SharedBytes(slide_reader_part(
      "p:sld",
      R"(<p:cSld name="a &amp; b	c" xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" xmlns:x="urn:x">)" TREE R"(</p:cSld>)")));
  ASSERT_TRUE(slide) << printed(slide);
  // The entity is decoded, and the literal tab between b and c in the source becomes a space, as
  // XML attribute normalisation demands.
  EXPECT_EQ(slide->common.name, "a & b c");
  // Repeating the a declaration with the writer's own address is harmless and is dropped, because
  // the root declares it again on writing. The foreign x declaration has to be kept, since held
  // XML below may use the prefix.
  EXPECT_EQ(slide->common.attributes, (AttributePairs{{"xmlns:x", "urn:x"}}));
}

// Equality decides whether stored bytes are kept: it sees attribute order
// and the bytes of held XML.
TEST(SlideReader, EqualityIsStructural) {
  // The second text swaps two attributes and the third adds one space inside the transition tag.
  // Both mean the same as XML, yet both have to compare unequal to the first.
  const std::string a = slide_reader_part("p:sld", cat({kCsld, kTransition}), R"( x="1" y="2")");
  const std::string b = slide_reader_part("p:sld", cat({kCsld, kTransition}), R"( y="2" x="1")");
  const std::string c = slide_reader_part("p:sld", cat({kCsld, "<p:transition />"}), R"( x="1" y="2")");
  auto ma = parse_slide_part(SharedBytes(a));
  // A second parse of equal text in its own buffer, which shows that equality looks at content and
  // not at shared storage.
  auto ma2 = parse_slide_part(SharedBytes(a));
  auto mb = parse_slide_part(SharedBytes(b));
  auto mc = parse_slide_part(SharedBytes(c));
  ASSERT_TRUE(ma && ma2 && mb && mc);
  EXPECT_TRUE(*ma == *ma2);
  EXPECT_FALSE(*ma == *mb);
  EXPECT_FALSE(*ma == *mc);
  EXPECT_TRUE(slide_bytes_match(SharedBytes(a), *ma));
  EXPECT_FALSE(slide_bytes_match(SharedBytes(b), *ma));
  // Bytes that do not parse as a slide give a plain false, so a caller gets an answer without
  // handling a parse error.
  EXPECT_FALSE(slide_bytes_match(SharedBytes(std::string("<p:sld/>")), *ma));
}

// The held tree reads as a model; a stored model is what the slide writes.
TEST(SlideReader, ShapeTreeThroughTheModel) {
  auto slide = parse_slide_part(SharedBytes(slide_reader_part("p:sld", kCsld)));
  ASSERT_TRUE(slide) << printed(slide);
  // The common data holds the tree as XML, and this call parses it into a model on request.
  // Changes to that model do not reach the slide until store_shape_tree puts it back.
  auto tree = read_shape_tree(slide->common);
  ASSERT_TRUE(tree) << printed(tree);
  EXPECT_TRUE(tree->children.empty());
  // Storing has to come before writing, as the writer works from the slide and not from the
  // separate tree model.
  ASSERT_TRUE(store_shape_tree(slide->common, *tree));
  auto written = write_parsed_slide(*slide);
  ASSERT_TRUE(written) << printed(written);
  auto reread = parse_slide_part(SharedBytes(*written));
  ASSERT_TRUE(reread) << printed(reread);
  // Compares with the slide after the store, so the XML generated from the model must come back
  // unchanged through a write and a read.
  EXPECT_TRUE(*reread == *slide);
  auto again = read_shape_tree(reread->common);
  ASSERT_TRUE(again) << printed(again);
  EXPECT_EQ(*again, *tree);
}

}  // namespace
}  // namespace quarn::pml
