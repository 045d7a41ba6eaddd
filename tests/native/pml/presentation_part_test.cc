// The presentation part: refusals, schema slots, anchored list tokens,
// sections kept and rewritten, the embedded-font list kept byte for byte.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "pml/presentation_part.hh"
#include "test_support.hh"

namespace quarn::pml {
namespace {

using testing::printed;

// Takes the presentation part through reading, editing and writing, and compares the model, the
// bytes or the printed refusal with expected values. The earlier tests cover refusals, child
// order, kept tokens, fonts and sections. The later ones hold a short road to a general one: id
// lists read ahead must equal the walk, and a splice must equal a whole write. Splicing has an
// order of calls: write_presentation_locating gives bytes and a span, which go with the base part
// and the edited part to write_presentation_over.
constexpr std::string_view kPresentationPartRoot =
    R"(<p:presentation xmlns:p="http://schemas.openxmlformats.org/presentationml/2006/main")"
    R"( xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main")"
    R"( xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)";
constexpr std::string_view kPresentationPartNotes = R"(<p:notesSz cx="6858000" cy="9144000"/>)";
constexpr std::string_view kP14 = "http://schemas.microsoft.com/office/powerpoint/2010/main";

std::string presentation_part_presentation(std::string_view content) {
  return std::string(kPresentationPartRoot) + std::string(content) + "</p:presentation>";
}

// Gives back either the written bytes or the text of whichever step refused, so a failed
// comparison shows the refusal itself.
std::string written_of(std::string_view xml) {
  auto part = read_presentation(xml);
  if (!part) return printed(part);
  auto written = write_presentation(*part);
  return written ? *written : printed(written);
}

TEST(PresentationPart, Refusals) {
  struct Case {
    const char* label;
    std::string xml;
    std::string expected;
  };
  const std::string sizes = std::string(kPresentationPartNotes);
  // The limits sit side by side: 4294967295 is accepted as a slide id and 4294967296, one past 32
  // bits, is malformed; a leading plus or leading zeros are accepted. A slide needs an id, a slide
  // master does not. Sizes must be whole and above zero, but the type of a slide size is not
  // checked. Rebinding the prefix a is refused because the writer uses that prefix with a set
  // meaning.
  const Case cases[] = {
      {"comment only", "<!-- c -->", "missing required element: PresentationML presentation"},
      {"strict namespace",
       R"(<p:presentation xmlns:p="http://purl.oclc.org/ooxml/presentationml/main"/>)",
       "unexpected element: p:presentation"},
      {"empty root",
       R"(<p:presentation xmlns:p="http://schemas.openxmlformats.org/presentationml/2006/main"/>)",
       "missing required element: p:notesSz"},
      {"rebound a",
       R"(<p:presentation xmlns:p="http://schemas.openxmlformats.org/presentationml/2006/main" xmlns:a="urn:x">)" +
           sizes + "</p:presentation>",
       "invalid value: xmlns:a conflicts with the fixed writer namespace"},
      {"no notes size", presentation_part_presentation(""), "missing required element: p:notesSz"},
      {"unclosed", std::string(kPresentationPartRoot) + sizes, "missing required element: closing p:presentation"},
      {"two slide sizes",
       presentation_part_presentation(R"(<p:sldSz cx="1" cy="1"/><p:sldSz cx="1" cy="1"/>)" + sizes),
       "invalid value: duplicate PresentationML sldSz"},
      {"zero cx", presentation_part_presentation(R"(<p:sldSz cx="0" cy="1"/>)" + sizes),
       "invalid value: sldSz @cx must be a positive EMU value"},
      {"decimal cx", presentation_part_presentation(R"(<p:sldSz cx="1.5" cy="1"/>)" + sizes),
       "invalid value: sldSz has malformed @cx: 1.5"},
      {"missing cy", presentation_part_presentation(R"(<p:sldSz cx="1"/>)" + sizes),
       "missing required element: sldSz requires @cy"},
      {"plus cx", presentation_part_presentation(R"(<p:sldSz cx="+5" cy="1" type="anything"/>)" + sizes), "ok"},
      {"slide without id", presentation_part_presentation(R"(<p:sldIdLst><p:sldId r:id="rId1"/></p:sldIdLst>)" + sizes),
       "missing required element: sldId requires @id"},
      {"master without id", presentation_part_presentation(R"(<p:sldMasterIdLst><p:sldMasterId r:id="rId1"/></p:sldMasterIdLst>)" + sizes),
       "ok"},
      {"slide without r:id", presentation_part_presentation(R"(<p:sldIdLst><p:sldId id="256"/></p:sldIdLst>)" + sizes),
       "missing required element: sldId requires @r:id"},
      {"id too large",
       presentation_part_presentation(R"(<p:sldIdLst><p:sldId id="4294967296" r:id="rId1"/></p:sldIdLst>)" + sizes),
       "invalid value: sldId has malformed @id: 4294967296"},
      {"negative id", presentation_part_presentation(R"(<p:sldIdLst><p:sldId id="-1" r:id="rId1"/></p:sldIdLst>)" + sizes),
       "invalid value: sldId has malformed @id: -1"},
      {"largest id, leading zeros",
       presentation_part_presentation(R"(<p:sldIdLst><p:sldId id="4294967295" r:id="rId1"/><p:sldId id="0007" r:id="rId2"/></p:sldIdLst>)" + sizes),
       "ok"},
      {"two relationship ids",
       presentation_part_presentation(R"(<p:sldIdLst><p:sldId id="1" r:id="rId1" xmlns:q="http://schemas.openxmlformats.org/officeDocument/2006/relationships" q:id="rId2"/></p:sldIdLst>)" + sizes),
       "invalid value: duplicate PresentationML relationship id attribute"},
      {"unclosed list", presentation_part_presentation("<p:sldIdLst><p:sldId id=\"1\" r:id=\"rId1\"/>") ,
       "XML error"},
      {"empty section list",
       presentation_part_presentation(sizes + R"(<p:extLst><p:ext uri="{521415D9-36F7-43E2-AB2F-B90AF26B5E84}"><p14:sectionLst xmlns:p14="http://schemas.microsoft.com/office/powerpoint/2010/main"/></p:ext></p:extLst>)"),
       "missing required element: p14:sectionLst requires p14:section"},
      {"foreign font list root is kept", presentation_part_presentation(sizes + "<x:embeddedFontLst xmlns:x=\"urn:x\"/>"), "ok"},
  };
  for (const auto& c : cases) {
    const std::string got = printed(read_presentation(c.xml));
    // For a syntax error just the start of the message is compared; the detail after it is left
    // open.
    if (c.expected == "XML error") {
      EXPECT_TRUE(got.starts_with("XML error")) << c.label << ": " << got;
    } else {
      EXPECT_EQ(got, c.expected) << c.label;
    }
  }
}

TEST(PresentationPart, SlotsAndKeptChildren) {
  const std::string unknown = R"(<x:u xmlns:x="urn:x"/>)";
  struct Case {
    const char* label;
    std::string content;
    std::string written;
  };
  // Known children are written in schema order whatever order they were read in. In these rows an
  // unknown child comes out after the furthest slot that was read before it: with notesSz,
  // sldIdLst, sldSz, unknown as input, the furthest slot is notesSz, so the unknown lands behind
  // it. With nothing before it, it stays first. Comments directly under the root are dropped.
  const Case cases[] = {
      {"notes size first, unknown kept at its slot",
       std::string(kPresentationPartNotes) + R"(<p:sldIdLst/><p:sldSz cx="1" cy="2"/>)" + unknown,
       R"(<p:sldIdLst/><p:sldSz cx="1" cy="2"/>)" + std::string(kPresentationPartNotes) + unknown},
      {"unknown before everything stays first", unknown + R"(<p:sldMasterIdLst/>)" + std::string(kPresentationPartNotes),
       unknown + R"(<p:sldMasterIdLst/>)" + std::string(kPresentationPartNotes)},
      {"unknown between sizes", R"(<p:sldSz cx="1" cy="2"/>)" + unknown + std::string(kPresentationPartNotes),
       R"(<p:sldSz cx="1" cy="2"/>)" + unknown + std::string(kPresentationPartNotes)},
      {"notes master list after master list",
       R"(<p:sldIdLst/><p:notesMasterIdLst/><p:sldMasterIdLst/>)" + std::string(kPresentationPartNotes),
       R"(<p:sldMasterIdLst/><p:notesMasterIdLst/><p:sldIdLst/>)" + std::string(kPresentationPartNotes)},
      {"kinsoku before sizes keeps slot 12", R"(<p:kinsoku/>)" + unknown + std::string(kPresentationPartNotes),
       std::string(kPresentationPartNotes) + R"(<p:kinsoku/>)" + unknown},
      {"comments dropped", "<!-- c -->" + std::string(kPresentationPartNotes), std::string(kPresentationPartNotes)},
      {"entry children kept",
       R"(<p:sldIdLst><p:sldId id="256" r:id="rId2"><p:extLst/></p:sldId></p:sldIdLst>)" + std::string(kPresentationPartNotes),
       R"(<p:sldIdLst><p:sldId id="256" r:id="rId2"><p:extLst/></p:sldId></p:sldIdLst>)" + std::string(kPresentationPartNotes)},
      {"second font list kept at slot 8",
       std::string(kPresentationPartNotes) + "<p:embeddedFontLst/><p:embeddedFontLst> </p:embeddedFontLst>",
       std::string(kPresentationPartNotes) + "<p:embeddedFontLst/><p:embeddedFontLst> </p:embeddedFontLst>"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(written_of(presentation_part_presentation(c.content)), presentation_part_presentation(c.written)) << c.label;
  }
  auto part = read_presentation(
      presentation_part_presentation(std::string(kPresentationPartNotes) + "<p:embeddedFontLst/><p:embeddedFontLst/>"));
  ASSERT_TRUE(part);
  // A second font list is not refused, as a second slide size is. Both are kept and written, and
  // the part is marked as ambiguous instead.
  EXPECT_TRUE(part->embedded_font_lists_ambiguous);
}

// Embedded-font entries, whatever they hold, come back byte for byte.
TEST(PresentationPart, EmbeddedFontListKeptByteForByte) {
  // The text mixes what a rewrite would be likely to change: single quotes, line breaks, a
  // comment, a foreign child, and the prefix x bound to two namespaces. The entries can come back
  // like this because the part stores the source text of the list.
  const std::string list =
      "<p:embeddedFontLst>\n  <p:embeddedFont><p:font typeface=\"A&amp;B\" x:q=\"1\" "
      "xmlns:x=\"urn:x\"/><p:regular r:id='rId9'/><x:other xmlns:x=\"urn:y\"><!-- c --></x:other>"
      "</p:embeddedFont>\n  <q:foreign xmlns:q=\"urn:q\"/>\n</p:embeddedFontLst>";
  const std::string xml = presentation_part_presentation(std::string(kPresentationPartNotes) + list);
  auto part = read_presentation(xml);
  ASSERT_TRUE(part) << printed(part);
  ASSERT_TRUE(part->embedded_fonts);
  EXPECT_EQ(part->embedded_fonts->stored, list);
  EXPECT_EQ(written_of(xml), xml);
  const NamespaceScope scope = new_namespace_scope({{"p", std::string(testing::kP)}});
  // The first fragment binds p itself, which overrides the scope and makes the element foreign.
  // The second has the right namespace but the wrong name. Each gets its own message.
  EXPECT_EQ(printed(read_embedded_font_list("<p:embeddedFontLst xmlns:p=\"urn:x\"/>", scope)),
            "invalid value: foreign embedded font list");
  EXPECT_EQ(printed(read_embedded_font_list("<p:embeddedFont/>", scope)),
            "invalid value: not an embedded font list");
}

TEST(PresentationPart, SlideListTokensFollowTheirSlides) {
  auto part = read_presentation(presentation_part_presentation(
      R"(<p:sldIdLst><p:sldId id="1" r:id="rA"/><x:a xmlns:x="urn:x"/><p:sldId id="2" r:id="rB"/>)"
      R"(<x:b xmlns:x="urn:x"/><p:sldId id="3" r:id="rC"/></p:sldIdLst>)" +
      std::string(kPresentationPartNotes)));
  ASSERT_TRUE(part) << printed(part);
  // Reorder to C, A; B is removed: x:a stood before B, which is gone, so it
  // goes before C (the next surviving source slide); x:b before C too.
  std::swap(part->slides.edit(0), part->slides.edit(2));
  // After the swap the list reads C, B, A. Dropping the last entry and then the one at index 1
  // leaves C, and A comes back as a newly made entry with its old ids.
  part->slides.pop_back();
  part->slides.erase(part->slides.begin() + 1);
  part->slides.push_back(SlideIdEntry{1, "rA", {}, {}});
  auto written = write_presentation(*part);
  ASSERT_TRUE(written) << printed(written);
  EXPECT_NE(written->find(
                R"(<p:sldIdLst><x:a xmlns:x="urn:x"/><x:b xmlns:x="urn:x"/><p:sldId id="3" r:id="rC"/><p:sldId id="1" r:id="rA"/></p:sldIdLst>)"),
            std::string::npos)
      << *written;
}

// Tokens that followed master entries no longer listed are written at the
// end of the list, never dropped.
TEST(PresentationPart, MasterListTokensBeyondTheEntriesSurvive) {
  auto part = read_presentation(presentation_part_presentation(
      R"(<p:sldMasterIdLst><x:a xmlns:x="urn:x"/><p:sldMasterId id="2147483648" r:id="rA"/><x:b xmlns:x="urn:x"/>)"
      R"(<p:sldMasterId r:id="rB"/><x:c xmlns:x="urn:x"/></p:sldMasterIdLst>)" +
      std::string(kPresentationPartNotes)));
  ASSERT_TRUE(part) << printed(part);
  // A slide master may lack an id, and the reader leaves the optional empty rather than inventing
  // a number.
  EXPECT_FALSE(part->slide_masters[1].id);
  part->slide_masters.pop_back();
  auto written = write_presentation(*part);
  ASSERT_TRUE(written) << printed(written);
  EXPECT_NE(written->find(
                R"(<p:sldMasterIdLst><x:a xmlns:x="urn:x"/><p:sldMasterId id="2147483648" r:id="rA"/><x:b xmlns:x="urn:x"/><x:c xmlns:x="urn:x"/></p:sldMasterIdLst>)"),
            std::string::npos)
      << *written;
}

TEST(PresentationPart, SizesCheckedBeforeWriting) {
  auto part = read_presentation(presentation_part_presentation(kPresentationPartNotes));
  ASSERT_TRUE(part);
  // The zero is put in after a successful read, so the reader's check cannot catch it. The writer
  // checks the sizes again and refuses instead of producing a part that would not read back.
  part->notes_size.cx = 0;
  EXPECT_EQ(printed(write_presentation(*part)),
            "invalid value: notesSz @cx must be a positive EMU value");
}

TEST(PresentationPart, ShowSpecialPlaceholdersFlag) {
  // Cutting the last character off the root constant removes its ">", so that more attributes can
  // be added to the same start tag. The text that follows brings its own ">".
  auto part = read_presentation(std::string(kPresentationPartRoot).substr(0, kPresentationPartRoot.size() - 1) +
                                R"( showSpecialPlsOnTitleSld="1" a="b" showSpecialPlsOnTitleSld2="x">)" +
                                std::string(kPresentationPartNotes) + "</p:presentation>");
  ASSERT_TRUE(part) << printed(part);
  set_show_special_pls_on_title_slide(*part, false);
  // Setting the flag removes the old attribute and appends the new one, so it moves behind the
  // others. The name must match in full: the attribute with a 2 at its end stays. Passing nullopt
  // then removes the flag without replacement, which leaves two attributes.
  EXPECT_EQ(part->root_attributes,
            (AttributePairs{{"a", "b"}, {"showSpecialPlsOnTitleSld2", "x"}, {"showSpecialPlsOnTitleSld", "0"}}));
  set_show_special_pls_on_title_slide(*part, std::nullopt);
  EXPECT_EQ(part->root_attributes.size(), 2u);
}

constexpr std::string_view kGuid1 = "{11111111-1111-1111-1111-111111111111}";
constexpr std::string_view kGuid2 = "{22222222-2222-2222-2222-222222222222}";

// The part has slides 256, 257 and 258, and edited sections may name just these. Empty inner text
// gives an extension list with separate start and end tags, not a self-closed one.
std::string with_sections(std::string_view ext_inner) {
  return presentation_part_presentation(
      R"(<p:sldIdLst><p:sldId id="256" r:id="rA"/><p:sldId id="257" r:id="rB"/><p:sldId id="258" r:id="rC"/></p:sldIdLst>)" +
      std::string(kPresentationPartNotes) + "<p:extLst>" + std::string(ext_inner) + "</p:extLst>");
}

// A section list whose p14 prefix is shadowed by another namespace that its
// kept text uses reads, writes back unchanged, and, rewritten, keeps the
// shadowing declaration while the section takes another prefix.
TEST(PresentationPart, SectionsWithAShadowedPrefix) {
  // The list itself uses the prefix s for the section namespace. The first section binds p14 to an
  // unrelated one and carries an attribute that depends on that binding, so the writer cannot use
  // p14 for this section without changing what the attribute means.
  const std::string list =
      R"(<s:sectionLst xmlns:s="http://schemas.microsoft.com/office/powerpoint/2010/main">)"
      R"(<s:section name="One" id=")" + std::string(kGuid1) +
      R"(" xmlns:p14="urn:shadow" p14:flag="1"><s:sldIdLst><s:sldId id="256"/><!-- keep --><s:sldId id="257"/></s:sldIdLst></s:section>)"
      R"(<s:section name="Two" id=")" + std::string(kGuid2) +
      R"("><s:sldIdLst><s:sldId id="258"/></s:sldIdLst></s:section></s:sectionLst>)";
  const std::string ext = R"(<p:ext uri="{521415D9-36F7-43E2-AB2F-B90AF26B5E84}">)" + list + "</p:ext>";
  const std::string xml = with_sections(ext);
  auto part = read_presentation(xml);
  ASSERT_TRUE(part) << printed(part);
  ASSERT_EQ(part->sections.size(), 2u);
  EXPECT_EQ(part->sections[0].name, "One");
  EXPECT_EQ(part->sections[0].slide_ids, (std::vector<std::uint32_t>{256, 257}));
  // Kept attributes first, then the shadowing declaration they rely on.
  EXPECT_EQ(part->sections[0].section_attributes, R"( p14:flag="1" xmlns:p14="urn:shadow")");
  ASSERT_TRUE(part->section_list_span);
  // The span holds a begin and an end offset into the stored extension list, hence the subtraction
  // to get a length.
  EXPECT_EQ(part->extension_list_xml->substr(part->section_list_span->first,
                                             part->section_list_span->second - part->section_list_span->first),
            list);
  // "p" counts too: the text holds "p:" (inside "http:"), and the
  // bindings are kept by a plain search.
  EXPECT_EQ(part->extension_list_namespaces,
            (NamespaceBindings{{"p", std::string(testing::kP)}, {"s", std::string(kP14)}}));
  EXPECT_EQ(written_of(xml), xml);  // unedited: the stored list as it was

  // Move slide 257 to the second section: the comment that stood before 257
  // goes with it, and the first section is written under p14m because its
  // kept text declares p14 elsewhere.
  auto sections = part->sections;
  // edit_sections takes the complete new list of sections, so the changes are made on a copy of
  // the current one and then handed over together.
  sections[0].slide_ids = {256};
  sections[1].slide_ids = {257, 258};
  ASSERT_TRUE(edit_sections(*part, sections));
  auto written = write_presentation(*part);
  ASSERT_TRUE(written) << printed(written);
  // Each rewritten section declares its own prefix, p14m where p14 is taken and p14 otherwise,
  // while the start and end tags of the surrounding list stay as they were read. The kept comment
  // is written in section One, after slide 256. Section Two has no kept text of its own and comes
  // out in the usual form.
  const std::string expected_list =
      R"(<s:sectionLst xmlns:s="http://schemas.microsoft.com/office/powerpoint/2010/main">)"
      R"(<p14m:section xmlns:p14m="http://schemas.microsoft.com/office/powerpoint/2010/main" name="One" id=")" +
      std::string(kGuid1) +
      R"(" p14:flag="1" xmlns:p14="urn:shadow"><p14m:sldIdLst><p14m:sldId id="256"/><!-- keep --></p14m:sldIdLst></p14m:section>)"
      R"(<p14:section xmlns:p14="http://schemas.microsoft.com/office/powerpoint/2010/main" name="Two" id=")" +
      std::string(kGuid2) +
      R"("><p14:sldIdLst><p14:sldId id="257"/><p14:sldId id="258"/></p14:sldIdLst></p14:section></s:sectionLst>)";
  EXPECT_EQ(*written, with_sections(R"(<p:ext uri="{521415D9-36F7-43E2-AB2F-B90AF26B5E84}">)" +
                                    expected_list + "</p:ext>"));
  auto reread = read_presentation(*written);
  ASSERT_TRUE(reread) << printed(reread);
  EXPECT_EQ(reread->sections[1].slide_ids, (std::vector<std::uint32_t>{257, 258}));
  // The p14m declaration is the writer's own and must not turn up among the kept attributes. If it
  // did, each round of editing and reading would add to them.
  EXPECT_EQ(reread->sections[0].section_attributes, R"( p14:flag="1" xmlns:p14="urn:shadow")");
}

TEST(PresentationPart, SectionEditsRefused) {
  // The comment stands directly in the section list, outside any section. That is what makes
  // clearing the sections impossible in the table below, since the comment would have no list left
  // to stand in.
  const std::string xml = with_sections(
      R"(<p:ext uri="{521415D9-36F7-43E2-AB2F-B90AF26B5E84}"><p14:sectionLst xmlns:p14="http://schemas.microsoft.com/office/powerpoint/2010/main"><!-- direct --><p14:section name="A" id=")" +
      std::string(kGuid1) + R"("><p14:sldIdLst/></p14:section></p14:sectionLst></p:ext>)");
  auto part = read_presentation(xml);
  ASSERT_TRUE(part) << printed(part);
  const PresentationPart before = *part;
  SectionEntry good;
  good.id = std::string(kGuid1);
  struct Case {
    const char* label;
    std::vector<SectionEntry> sections;
    std::string expected;
  };
  SectionEntry no_id;
  SectionEntry bad_id = good;
  bad_id.id = "11111111-1111-1111-1111-111111111111";
  SectionEntry unknown = good;
  unknown.slide_ids = {999};
  SectionEntry twice = good;
  twice.slide_ids = {256, 256};
  SectionEntry lower = good;
  lower.id = "{aaaaaaaa-1111-1111-1111-111111111111}";
  SectionEntry upper = good;
  upper.id = "{AAAAAAAA-1111-1111-1111-111111111111}";
  // Ids are compared character by character, so the same GUID in lower and upper case counts as
  // two sections. The braces are required. Slide 999 is refused because the part has just 256 to
  // 258, and a slide may be named once across the sections, which also forbids naming it twice
  // within one.
  const Case cases[] = {
      {"no id", {no_id}, "invalid value: section mutation requires an id"},
      {"unbraced", {bad_id},
       "invalid value: section id is not a braced GUID: 11111111-1111-1111-1111-111111111111"},
      {"duplicate", {good, good}, "invalid value: duplicate section id " + std::string(kGuid1)},
      {"unknown slide", {unknown}, "invalid value: unknown section slide id 999"},
      {"slide twice", {twice}, "invalid value: slide id 256 belongs to more than one section"},
      {"clear with direct payload", {},
       "invalid value: cannot clear sections while preserving direct section-list raw payload"},
      {"case makes ids differ", {lower, upper}, "ok"},
  };
  for (const auto& c : cases) {
    // Each row edits a fresh copy, so no row sees the result of an earlier one. The copy is
    // compared with the saved part after a refusal: an edit that fails has to leave the part
    // exactly as it was.
    PresentationPart copy = before;
    const auto result = edit_sections(copy, c.sections);
    EXPECT_EQ(printed(result), c.expected) << c.label;
    if (!result) {
      EXPECT_TRUE(copy == before) << c.label;
    }
  }
}

TEST(PresentationPart, SectionsAddedAndCleared) {
  // A self-closed extension list gains the sections extension.
  auto part = read_presentation(with_sections("").replace(with_sections("").find("<p:extLst></p:extLst>"), 21, "<p:extLst/>"));
  // The source was made by replacing the 21 characters of an empty extension list, 10 for the
  // start tag and 11 for the end tag, with the self-closed form.
  ASSERT_TRUE(part) << printed(part);
  SectionEntry first;
  first.id = std::string(kGuid1);
  first.name = "N";
  first.slide_ids = {256};
  ASSERT_TRUE(edit_sections(*part, {first}));
  auto written = write_presentation(*part);
  ASSERT_TRUE(written) << printed(written);
  // The writer has to open the self-closed list and make the extension, the section list and the
  // section inside it. Both the section list and the section declare p14, so a section stands on
  // its own wherever it is written.
  EXPECT_NE(written->find(
                R"(<p:extLst><p:ext uri="{521415D9-36F7-43E2-AB2F-B90AF26B5E84}"><p14:sectionLst xmlns:p14="http://schemas.microsoft.com/office/powerpoint/2010/main"><p14:section xmlns:p14="http://schemas.microsoft.com/office/powerpoint/2010/main" name="N" id=")" +
                std::string(kGuid1) +
                R"("><p14:sldIdLst><p14:sldId id="256"/></p14:sldIdLst></p14:section></p14:sectionLst></p:ext></p:extLst>)"),
            std::string::npos)
      << *written;

  // Clearing a list that holds only sections leaves the extension, empty.
  auto reread = read_presentation(*written);
  ASSERT_TRUE(reread) << printed(reread);
  // An empty list of sections means clear. This passes where the direct comment made it fail,
  // because the list here holds nothing besides its section.
  ASSERT_TRUE(edit_sections(*reread, {}));
  auto cleared = write_presentation(*reread);
  ASSERT_TRUE(cleared) << printed(cleared);
  EXPECT_NE(cleared->find(R"(<p:extLst><p:ext uri="{521415D9-36F7-43E2-AB2F-B90AF26B5E84}"></p:ext></p:extLst>)"),
            std::string::npos)
      << *cleared;
}

TEST(PresentationPart, SectionReaderRefusals) {
  // Puts the given text straight into a section list of an otherwise valid part, so a refusal can
  // come only from that text.
  const auto read = [](std::string_view list_inner) {
    return printed(read_presentation(with_sections(
        R"(<p:ext uri="{521415D9-36F7-43E2-AB2F-B90AF26B5E84}"><p14:sectionLst xmlns:p14="http://schemas.microsoft.com/office/powerpoint/2010/main">)" +
        std::string(list_inner) + "</p14:sectionLst></p:ext>")));
  };
  // The reader is more lenient than edit_sections. The last row passes although its section has no
  // id and names slide 7, which is not in the slide list; an edit would refuse both. What the
  // reader does insist on is at least one section, a slide list in each, and slide ids that parse.
  const std::pair<std::string, std::string> cases[] = {
      {"<x:y xmlns:x=\"urn:x\"/>", "missing required element: p14:sectionLst requires p14:section"},
      {"<p14:section/>", "missing required element: p14:section requires p14:sldIdLst"},
      {"<p14:section name=\"a\"></p14:section>",
       "missing required element: p14:section requires p14:sldIdLst"},
      {"<p14:section id=\"x\"><p14:sldIdLst/></p14:section>",
       "invalid value: section id is not a braced GUID: x"},
      {"<p14:section><p14:sldIdLst><p14:sldId id=\" 1\"/></p14:sldIdLst></p14:section>",
       "invalid value: p14:sldId has malformed @id"},
      {"<p14:section><p14:sldIdLst><p14:sldId/></p14:sldIdLst></p14:section>",
       "missing required element: p14:sldId requires @id"},
      {"<p14:section><p14:sldIdLst><p14:sldId id=\"+7\"/></p14:sldIdLst></p14:section>", "ok"},
  };
  for (const auto& [inner, expected] : cases) EXPECT_EQ(read(inner), expected) << inner;
  // Other extensions only: no sections, the list kept whole.
  auto part = read_presentation(with_sections(R"(<p:ext uri="{other}"><x:y xmlns:x="urn:x"/></p:ext>)"));
  // An extension with another uri is not searched for sections. The span stays empty, which tells
  // this state apart from a part that has a section list to replace.
  ASSERT_TRUE(part);
  EXPECT_TRUE(part->sections.empty());
  EXPECT_FALSE(part->section_list_span);
}


// Slide and master id lists read to the same entries whatever form they
// take: the form the writer leaves (empty entries, p and r prefixes, one
// after another) and every other form, which a comment after the list's
// start tag also reads as; and the same refusals.
TEST(PresentationPart, IdListEntriesInEveryForm) {
  constexpr std::string_view kPml = "http://schemas.openxmlformats.org/presentationml/2006/main";
  struct Case {
    const char* label;
    std::string list;      // the whole sldIdLst or sldMasterIdLst element
    std::string expected;  // entries as "id rid [name=value ...]", or the error
  };
  // Rows that spell the same entry in different ways must come out alike: swapped attributes,
  // other prefixes bound to the same namespaces, or a start and end tag pair. Character references
  // are resolved in both values, so "2&#53;9" is 259. An entry in a foreign namespace is not an
  // entry and gives an empty result. Rebinding r on the list is refused outright, like rebinding a
  // on the root.
  const Case cases[] = {
      {"written form", R"(<p:sldIdLst><p:sldId id="256" r:id="rId2"/><p:sldId id="4294967295" r:id="rId10"/></p:sldIdLst>)",
       "256 rId2|4294967295 rId10|"},
      {"no entries", "<p:sldIdLst></p:sldIdLst>", ""},
      {"white space between", "<p:sldIdLst>\n <p:sldId id=\"256\" r:id=\"rId2\"/>\n</p:sldIdLst>", "256 rId2|"},
      {"leading zeros", R"(<p:sldIdLst><p:sldId id="0257" r:id="rId2"/></p:sldIdLst>)", "257 rId2|"},
      {"plus sign", R"(<p:sldIdLst><p:sldId id="+258" r:id="rId2"/></p:sldIdLst>)", "258 rId2|"},
      {"reference in the id", R"(<p:sldIdLst><p:sldId id="2&#53;9" r:id="r&amp;d"/></p:sldIdLst>)",
       "259 r&d|"},
      {"tab reference read as space", R"(<p:sldIdLst><p:sldId id="1" r:id="a&#9;b"/></p:sldIdLst>)", "1 a b|"},
      {"greater-than and quote kinds",
       R"(<p:sldIdLst><p:sldId id="1" r:id="a>'b"/><p:sldId id='2' r:id='c"d'/></p:sldIdLst>)",
       "1 a>'b|2 c\"d|"},
      {"beyond ASCII", "<p:sldIdLst><p:sldId id=\"1\" r:id=\"r\xC3\xA9\"/></p:sldIdLst>", "1 r\xC3\xA9|"},
      {"attributes swapped", R"(<p:sldIdLst><p:sldId r:id="rB" id="2"/></p:sldIdLst>)", "2 rB|"},
      {"another attribute", R"(<p:sldIdLst><p:sldId id="2" r:id="rB" x="y"/></p:sldIdLst>)", "2 rB x=y|"},
      {"other prefixes", std::string(R"(<p:sldIdLst xmlns:q=")") + std::string(kPml) +
                             R"(" xmlns:rel="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)"
                             R"(<q:sldId id="3" rel:id="rC"/></p:sldIdLst>)",
       "3 rC|"},
      {"start and end tags", R"(<p:sldIdLst><p:sldId id="4" r:id="rD"></p:sldId></p:sldIdLst>)", "4 rD|"},
      {"end tag with space", R"(<p:sldIdLst><p:sldId id="5" r:id="rE"/></p:sldIdLst >)", "5 rE|"},
      {"foreign entry kept aside", R"(<p:sldIdLst><x:sldId xmlns:x="urn:x" id="6" r:id="rF"/></p:sldIdLst>)", ""},
      {"master list", R"(<p:sldMasterIdLst><p:sldMasterId id="2147483648" r:id="rId1"/></p:sldMasterIdLst>)",
       "2147483648 rId1|"},
      {"master without id", R"(<p:sldMasterIdLst><p:sldMasterId r:id="rId1"/></p:sldMasterIdLst>)", "- rId1|"},
      {"id too large", R"(<p:sldIdLst><p:sldId id="4294967296" r:id="rId2"/></p:sldIdLst>)",
       "invalid value: sldId has malformed @id: 4294967296"},
      {"empty id", R"(<p:sldIdLst><p:sldId id="" r:id="rId2"/></p:sldIdLst>)",
       "invalid value: sldId has malformed @id: "},
      {"no relationship", R"(<p:sldIdLst><p:sldId id="7"/></p:sldIdLst>)", "missing required element: sldId requires @r:id"},
      {"no id", R"(<p:sldIdLst><p:sldId r:id="rG"/></p:sldIdLst>)", "missing required element: sldId requires @id"},
      {"r bound elsewhere", R"(<p:sldIdLst xmlns:r="urn:other"><p:sldId id="8" r:id="rH"/></p:sldIdLst>)",
       "invalid value: xmlns:r conflicts with the fixed writer namespace"},
  };
  // Prints masters before slides, each entry closed by a bar, with a dash where a master has no
  // id. The bar also shows where an entry ends when its relationship id holds a space.
  auto entries_of = [](const std::string& list) {
    auto part = read_presentation(presentation_part_presentation(list + std::string(kPresentationPartNotes)));
    if (!part) return printed(part);
    std::string out;
    auto one = [&](std::optional<std::uint32_t> id, const std::string& rid, const AttributePairs& attributes) {
      out += (id ? std::to_string(*id) : "-") + " " + rid;
      for (const auto& [name, value] : attributes) out += " " + name + "=" + value;
      out += "|";
    };
    for (const auto& e : part->slide_masters) one(e.id, e.relationship_id, e.attributes);
    for (const auto& e : part->slides) one(e.id, e.relationship_id, e.attributes);
    return out;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(entries_of(c.list), c.expected);
    // A comment after the start tag changes nothing the list reads as.
    std::string commented = c.list;
    // The first ">" belongs to the start tag of the list, since none of these start tags has one
    // inside an attribute value. The comment therefore lands just inside the list.
    commented.insert(commented.find('>') + 1, "<!-- c -->");
    EXPECT_EQ(entries_of(commented), c.expected);
    // Equal printed entries do not prove equal parts, so the models are compared too. They could
    // not be equal if the comment were kept as a token of the list.
    auto plain = read_presentation(presentation_part_presentation(c.list + std::string(kPresentationPartNotes)));
    auto other = read_presentation(presentation_part_presentation(commented + std::string(kPresentationPartNotes)));
    if (plain && other) {
      EXPECT_TRUE(*plain == *other);
    }
  }
}


// An id list of the root in the plain form is read from the part's bytes
// and stepped over; any other is captured and read by the general walk.
// Both give the same part, or the same refusal, with the rest of the part
// read after it as before. The same part with a comment after each list's
// start tag, which only the walk reads, must come out the same. A refusal
// of the list's start tag comes before either road.
TEST(PresentationPart, PlainIdListsSteppedOverAsTheWalkReads) {
  constexpr std::string_view kPml = "http://schemas.openxmlformats.org/presentationml/2006/main";
  const std::string notes(kPresentationPartNotes);
  struct Case {
    const char* label;
    std::string content;   // the root's children
    std::string expected;  // as summary() prints the part, or the error
    std::size_t ahead;     // lists stepped over
  };
  // The last number says how many lists were stepped over. Zero means the general walk did the
  // work, as for a foreign prefix, an entry with a child, a kept child or an id out of range. A
  // repeated list is stepped over both times and refused afterwards as a duplicate. The positions
  // 18 and 12 in the attribute error count from the "<" of the list: eleven characters of tag and
  // a space put the first x at 12, and its five characters and another space put the second at 18.
  const Case cases[] = {
      {"both lists, then the sizes",
       R"(<p:sldMasterIdLst><p:sldMasterId id="2147483648" r:id="rId1"/></p:sldMasterIdLst>)"
       R"(<p:sldIdLst><p:sldId id="256" r:id="rId2"/><p:sldId id="257" r:id="rId3"/></p:sldIdLst>)"
       R"(<p:sldSz cx="9144000" cy="6858000"/>)" + notes,
       "masters 2147483648 rId1| slides 256 rId2|257 rId3| list attrs 0 tokens 0 sldSz 9144000 part tokens 0", 2},
      {"no entries", "<p:sldIdLst></p:sldIdLst>" + notes,
       "masters  slides  list attrs 0 tokens 0 part tokens 0", 1},
      {"kept attribute and p declared again on the list",
       std::string(R"(<p:sldIdLst x="1" xmlns:p=")") + std::string(kPml) +
           R"("><p:sldId id="256" r:id="a>'b"/></p:sldIdLst>)" + notes,
       "masters  slides 256 a>'b| list attrs 2 tokens 0 part tokens 0", 1},
      {"attribute repeated on the list",
       R"(<p:sldIdLst x="1" x="2"><p:sldId id="256" r:id="rId2"/></p:sldIdLst>)" + notes,
       "XML attribute error: position 18: duplicated attribute, previous declaration at position 12", 0},
      {"two lists", R"(<p:sldIdLst></p:sldIdLst><p:sldIdLst><p:sldId id="256" r:id="rId2"/></p:sldIdLst>)" + notes,
       "invalid value: duplicate PresentationML sldIdLst", 2},
      {"list under another prefix",
       std::string(R"(<q:sldIdLst xmlns:q=")") + std::string(kPml) +
           R"("><p:sldId id="256" r:id="rId2"/></q:sldIdLst>)" + notes,
       "masters  slides 256 rId2| list attrs 1 tokens 0 part tokens 0", 0},
      {"p bound elsewhere on the list",
       R"(<p:sldIdLst xmlns:p="urn:other"><p:sldId id="256" r:id="rId2"/></p:sldIdLst>)" + notes,
       "masters  slides  list attrs 0 tokens 0 part tokens 1", 0},
      {"entry with a child", R"(<p:sldIdLst><p:sldId id="256" r:id="rId2"><p:extLst/></p:sldId></p:sldIdLst>)" + notes,
       "masters  slides 256 rId2| list attrs 0 tokens 0 part tokens 0", 0},
      {"kept child between entries",
       R"(<p:sldIdLst><p:sldId id="256" r:id="rId2"/><x:y xmlns:x="urn:x"/><p:sldId id="257" r:id="rId3"/></p:sldIdLst>)" +
           notes,
       "masters  slides 256 rId2|257 rId3| list attrs 0 tokens 1 part tokens 0", 0},
      {"id out of range", R"(<p:sldIdLst><p:sldId id="4294967296" r:id="rId2"/></p:sldIdLst>)" + notes,
       "invalid value: sldId has malformed @id: 4294967296", 0},
      {"end tag under another prefix", R"(<p:sldIdLst><p:sldId id="256" r:id="rId2"/></q:sldIdLst>)" + notes,
       "XML error: closing tag does not match the open element", 0},
      {"end tag only in a later comment",
       R"(<p:sldIdLst><p:sldId id="256" r:id="rId2"/><!-- </p:sldIdLst> --></p:sldIdLst>)" + notes,
       "masters  slides 256 rId2| list attrs 0 tokens 0 part tokens 0", 0},
  };
  auto summary = [](const Result<PresentationPart>& part) {
    if (!part) {
      // Positions differ once a comment is put in: the message up to them.
      std::string error = printed(part);
      if (error.starts_with("XML error")) error = error.substr(0, error.find(" at position"));
      return error;
    }
    std::string out = "masters ";
    for (const auto& e : part->slide_masters) out += std::to_string(e.id.value_or(0)) + " " + e.relationship_id + "|";
    out += " slides ";
    for (const auto& e : part->slides) out += std::to_string(e.id) + " " + e.relationship_id + "|";
    // The counts of list attributes and tokens show where something kept went: to the list, or to
    // the part when the element was not recognised as a slide list at all.
    out += " list attrs " + std::to_string(part->slide_list_attributes.size()) + " tokens " +
           std::to_string(part->slide_list_tokens.size());
    if (part->slide_size) out += " sldSz " + std::to_string(part->slide_size->cx);
    return out + " part tokens " + std::to_string(part->part_tokens.size());
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string xml = presentation_part_presentation(c.content);
    // The counter keeps a running total for the thread, so just the difference across the call
    // says anything about this part.
    const std::size_t before = id_lists_read_ahead_on_thread();
    auto stepped = read_presentation(xml);
    EXPECT_EQ(id_lists_read_ahead_on_thread() - before, c.ahead);
    EXPECT_EQ(summary(stepped), c.expected);
    std::string walked = xml;
    // The search text also turns up in end tags and inside a comment, so each hit is examined
    // before anything is inserted. Moving on from at + 1 is enough, as the inserted comment does
    // not contain the text.
    for (std::size_t at = walked.find("IdLst"); at != std::string::npos; at = walked.find("IdLst", at + 1)) {
      // After each start tag of a list that is not self-closed.
      const std::size_t gt = walked.find('>', at);
      // A slash after the nearest "<" marks an end tag, and a slash before the ">" marks a
      // self-closed list, which has no inside to put a comment into.
      if (walked[walked.rfind('<', at) + 1] != '/' && walked[gt - 1] != '/') walked.insert(gt + 1, "<!-- c -->");
    }
    const std::size_t walked_before = id_lists_read_ahead_on_thread();
    auto general = read_presentation(walked);
    // The comment must push each list onto the general walk. Were the counter to move, the
    // comparison below would set the short road against itself and prove nothing.
    EXPECT_EQ(id_lists_read_ahead_on_thread(), walked_before);
    EXPECT_EQ(summary(general), c.expected);
    // A list kept whole keeps the comment too.
    if (stepped && general && stepped->part_tokens.empty()) {
      EXPECT_TRUE(*stepped == *general);
    }
  }
}


// The slide list is written entry for entry as the general writer writes
// each: escaped values, kept attributes and children, an empty list.
TEST(PresentationPart, SlideListWrittenExactly) {
  struct Case {
    const char* label;
    std::vector<SlideIdEntry> slides;
    std::string expected;
  };
  // Kept attributes follow id and r:id. Tab, line feed and carriage return are written as numeric
  // references, since an XML reader would otherwise turn them into spaces in an attribute value. A
  // zero id and an empty relationship id are written as they stand: the writer does not judge
  // them.
  const Case cases[] = {
      {"no entries", {}, "<p:sldIdLst/>"},
      {"plain", {{256, "rId2", {}, {}}, {4294967295u, "rId10", {}, {}}},
       R"(<p:sldIdLst><p:sldId id="256" r:id="rId2"/><p:sldId id="4294967295" r:id="rId10"/></p:sldIdLst>)"},
      {"zero id and empty relationship", {{0, "", {}, {}}}, R"(<p:sldIdLst><p:sldId id="0" r:id=""/></p:sldIdLst>)"},
      {"values to escape", {{7, "r&<\">'\t\n\r", {}, {}}, {8, "r_1-x.y", {}, {}}},
       R"(<p:sldIdLst><p:sldId id="7" r:id="r&amp;&lt;&quot;&gt;&apos;&#9;&#10;&#13;"/>)"
       R"(<p:sldId id="8" r:id="r_1-x.y"/></p:sldIdLst>)"},
      {"beyond ASCII", {{9, "r\xC3\xA9", {}, {}}}, "<p:sldIdLst><p:sldId id=\"9\" r:id=\"r\xC3\xA9\"/></p:sldIdLst>"},
      {"kept attribute between plain ones",
       {{1, "rA", {}, {}}, {2, "rB", {{"x", "y"}}, {}}, {3, "rC", {}, {}}},
       R"(<p:sldIdLst><p:sldId id="1" r:id="rA"/><p:sldId id="2" r:id="rB" x="y"/><p:sldId id="3" r:id="rC"/></p:sldIdLst>)"},
  };
  auto part = read_presentation(presentation_part_presentation(std::string(kPresentationPartNotes)));
  ASSERT_TRUE(part) << printed(part);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // The part was read without a slide list. The flag makes the writer put one down even when it
    // has no entries, which gives the self-closed form in the first row.
    part->slide_list_present = true;
    part->slides = c.slides;
    auto written = write_presentation(*part);
    ASSERT_TRUE(written) << printed(written);
    const size_t from = written->find("<p:sldIdLst");
    ASSERT_NE(from, std::string::npos);
    const size_t closing = written->find("</p:sldIdLst>", from);
    // The end tag is 13 characters long. The list without entries has no end tag, so its extent
    // runs through the first "/>" instead, plus the two characters of that mark.
    const size_t to = closing != std::string::npos ? closing + 13 : written->find("/>", from) + 2;
    EXPECT_EQ(written->substr(from, to - from), c.expected);
  }
  // An entry with a child is read back with it.
  auto with_child = read_presentation(presentation_part_presentation(
      R"(<p:sldIdLst><p:sldId id="5" r:id="rE"><p:extLst/></p:sldId><p:sldId id="6" r:id="rF"/></p:sldIdLst>)" +
      std::string(kPresentationPartNotes)));
  ASSERT_TRUE(with_child) << printed(with_child);
  auto written = write_presentation(*with_child);
  ASSERT_TRUE(written) << printed(written);
  EXPECT_NE(written->find(R"(<p:sldIdLst><p:sldId id="5" r:id="rE"><p:extLst/></p:sldId><p:sldId id="6" r:id="rF"/></p:sldIdLst>)"),
            std::string::npos)
      << *written;
}

// A part with something written before and after its slide list, so that a
// spliced write has bytes on both sides to get right.
std::string spliced_write_source(std::string_view slides) {
  // The argument is the complete slide list element, so a test can also pass a self-closed one or
  // one with kept children.
  return std::string(kPresentationPartRoot) +
         R"(<p:sldMasterIdLst><p:sldMasterId id="2147483648" r:id="rId1"/></p:sldMasterIdLst>)" +
         std::string(slides) + R"(<p:sldSz cx="9144000" cy="6858000"/>)" +
         std::string(kPresentationPartNotes) +
         R"(<p:custShowLst><p:custShow name="a" id="0"><p:sldLst/></p:custShow></p:custShowLst>)"
         R"(<p:defaultTextStyle><a:lvl1pPr marL="0"><a:defRPr sz="1800"/></a:lvl1pPr></p:defaultTextStyle>)"
         "</p:presentation>";
}

SlideIdEntry spliced_entry(std::uint32_t id, std::string rid) { return {id, std::move(rid), {}, {}}; }

// The entries the writer says it wrote plain, as bytes.
std::string located_entries(const std::string& written, const std::optional<WrittenSlideEntries>& at) {
  // The span runs from begin up to but not including end, and covers the entries without the tags
  // of the list around them.
  return at ? written.substr(at->begin, at->end - at->begin) : std::string("(none)");
}

// A splice gives the bytes, and the entries where they lie, that writing
// `part` whole gives.
void expect_whole_write(const SplicedPresentation& spliced, const PresentationPart& part) {
  // The whole write of the same part is the measure, both for the bytes and for the span. The span
  // matters as much as the bytes, because the next splice cuts at the place it names. The
  // assertion leaves just this helper, so the calling test goes on after a failure.
  std::optional<WrittenSlideEntries> expected_at;
  auto expected = write_presentation_locating(part, expected_at);
  ASSERT_TRUE(expected) << printed(expected);
  EXPECT_EQ(spliced.bytes, *expected);
  EXPECT_EQ(std::optional(spliced.entries), expected_at);
}

TEST(PresentationPart, SplicedSlideListWritesWhatTheWholeWriteGives) {
  auto read = read_presentation(spliced_write_source(
      R"(<p:sldIdLst><p:sldId id="256" r:id="rId2"/><p:sldId id="257" r:id="rId3"/>)"
      R"(<p:sldId id="258" r:id="rId4"/><p:sldId id="1000" r:id="rId15"/></p:sldIdLst>)"));
  ASSERT_TRUE(read) << printed(read);
  const PresentationPart base = *read;
  std::optional<WrittenSlideEntries> at;
  auto whole = write_presentation_locating(base, at);
  // Both are needed: the write can succeed and still report no span, when the list is not in the
  // plain form.
  ASSERT_TRUE(whole && at) << printed(whole);
  // The bytes as read: our writer's normal form, and known to read as `base`.
  ASSERT_TRUE(*read_presentation(*whole) == base);

  using Edit = std::function<void(SlideIdList&)>;
  auto insert = [](std::size_t where, SlideIdEntry e) -> Edit {
    return [=](auto& s) { s.insert(s.begin() + std::ptrdiff_t(where), e); };
  };
  auto erase = [](std::size_t where) -> Edit {
    return [=](auto& s) { s.erase(s.begin() + std::ptrdiff_t(where)); };
  };
  // The entry is taken out before it is put back, so the target is an index into the shortened
  // list. Moving 1 to 2 in 256, 257, 258, 1000 first leaves 256, 258, 1000 and then gives 256,
  // 258, 257, 1000.
  auto move = [](std::size_t from, std::size_t to) -> Edit {
    return [=](auto& s) {
      SlideIdEntry e = s[from];
      s.erase(s.begin() + std::ptrdiff_t(from));
      s.insert(s.begin() + std::ptrdiff_t(to), e);
    };
  };
  struct Case {
    const char* label;
    Edit edit;
  };
  // The rows place the change at the front, in the middle and at the end, and let the text grow,
  // shrink or keep its length. Repeated entries are included too: the splice follows the list it
  // is given and does not ask for unique ids.
  const Case cases[] = {
      {"nothing changed", [](auto&) {}},
      {"added at the end", insert(4, spliced_entry(1001, "rId16"))},
      {"added first", insert(0, spliced_entry(9, "rId99"))},
      {"added in the middle, longer id", insert(2, spliced_entry(4294967295u, "rId1000"))},
      {"first removed", erase(0)},
      {"last removed", erase(3)},
      {"middle removed", erase(1)},
      {"moved on by one", move(1, 2)},
      {"moved back to the front", move(3, 0)},
      {"an id changed", [](auto& s) { s.edit(2).id = 7; }},
      {"a relationship id changed", [](auto& s) { s.edit(1).relationship_id = "R2"; }},
      {"all but one removed", [](auto& s) { while (s.size() > 1) s.pop_back(); }},
      {"an entry given twice", insert(2, spliced_entry(257, "rId3"))},
      {"every entry replaced", [](auto& s) { s = std::vector{spliced_entry(300, "a"), spliced_entry(301, "b")}; }},
      {"empty relationship id", insert(1, spliced_entry(0, ""))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    PresentationPart part = base;
    c.edit(part.slides);
    // The bytes and the span have to belong to the base part, because text is carried over from
    // them for what did not change.
    auto spliced = write_presentation_over(base, *whole, *at, part);
    ASSERT_TRUE(spliced);
    expect_whole_write(*spliced, part);
    // Read back, the splice gives the edited part itself.
    auto again = read_presentation(spliced->bytes);
    ASSERT_TRUE(again) << printed(again);
    EXPECT_TRUE(*again == part);
    // A second edit spliced into the first one's bytes holds as well.
    PresentationPart next = part;
    next.slides.push_back(spliced_entry(5000, "rId500"));
    // The edited part, its spliced bytes and its span now serve as the base. A chain of edits can
    // go on like this without a whole write in between, provided that each splice reports its span
    // correctly.
    auto twice = write_presentation_over(part, spliced->bytes, spliced->entries, next);
    ASSERT_TRUE(twice);
    EXPECT_EQ(twice->bytes, *write_presentation(next));
  }
}

// A part with sections: an edit of its slides that changes the section list
// too writes the new list in place of the stored one, and the bytes are
// those of the whole write; what they read as is told by reading the list
// alone.
TEST(PresentationPart, SplicedSectionListWritesWhatTheWholeWriteGives) {
  const std::string section_list =
      R"(<p:extLst><p:ext uri="{X}"><x:y xmlns:x="urn:x"/></p:ext>)"
      R"(<p:ext uri="{521415D9-36F7-43E2-AB2F-B90AF26B5E84}">)"
      R"(<p14:sectionLst xmlns:p14="http://schemas.microsoft.com/office/powerpoint/2010/main">)"
      R"(<p14:section name="A" id="{00000001-2222-4333-8444-555555555555}"><p14:sldIdLst>)"
      R"(<p14:sldId id="256"/><p14:sldId id="257"/></p14:sldIdLst></p14:section>)"
      R"(<!-- between --><p14:section name="B &amp; C" id="{00000002-2222-4333-8444-555555555555}">)"
      R"(<p14:sldIdLst><p14:sldId id="258" k="v"/></p14:sldIdLst></p14:section>)"
      R"(</p14:sectionLst></p:ext></p:extLst>)";
  std::string source = spliced_write_source(
      R"(<p:sldIdLst><p:sldId id="256" r:id="rId2"/><p:sldId id="257" r:id="rId3"/>)"
      R"(<p:sldId id="258" r:id="rId4"/></p:sldIdLst>)");
  // The extension list goes before the last closing tag and so after the default text style, well
  // behind the slides. An edit that touches both has two separate places to change in the bytes.
  source.insert(source.rfind("</p:presentation>"), section_list);
  auto read = read_presentation(source);
  ASSERT_TRUE(read) << printed(read);
  ASSERT_EQ(read->sections.size(), 2u);
  // Written once with its list rewritten, and read back, as a commit does:
  // the read part writes as those bytes again.
  PresentationPart edited = *read;
  // Nothing about the sections has changed, but the flag alone makes the writer produce the list
  // anew instead of copying the stored text.
  edited.sections_edited = true;
  std::optional<WrittenSlideEntries> edited_at;
  auto edited_whole = write_presentation_locating(edited, edited_at);
  ASSERT_TRUE(edited_whole && edited_at) << printed(edited_whole);
  auto base_read = read_presentation(*edited_whole);
  ASSERT_TRUE(base_read) << printed(base_read);
  EXPECT_FALSE(*base_read == edited);
  // The part read back is not equal to the edited one, yet it stands for the same bytes, and this
  // function tells that it may take the edited part's place. The edited part itself, with its flag
  // still set, is not accepted in that role.
  EXPECT_TRUE(writes_as_read(*base_read, edited, *edited_whole, *edited_at));
  EXPECT_FALSE(writes_as_read(edited, edited, *edited_whole, *edited_at));
  const PresentationPart base = *base_read;

  struct Case {
    const char* label;
    std::function<void(PresentationPart&)> edit;
  };
  const Case cases[] = {
      {"a slide removed from its section",
       [](auto& p) {
         // Edits made directly on the model have to change both lists, the slides and the section
         // that names the slide, and then set the flag by hand.
         p.slides.erase(1);
         std::erase(p.sections[0].slide_ids, 257u);
         p.sections_edited = true;
       }},
      {"a slide added to a section",
       [](auto& p) {
         p.slides.insert(1, spliced_entry(300, "rId30"));
         p.sections[1].slide_ids.insert(p.sections[1].slide_ids.begin(), 300u);
         p.sections_edited = true;
       }},
      {"a section renamed, the slides kept", [](auto& p) {
         // The slides stay the same here, so the extension list is the one thing to be written.
         // The new name also needs escaping.
         p.sections[1].name = "D <&>";
         p.sections_edited = true;
       }},
      {"a section list read from other bytes",
       [](auto& p) {
         // This row sets the flag on a separate part and reads that part's bytes back. The edited
         // part thus carries a stored section list that differs from the base's without a flag set
         // by this edit, and the splice has to notice the difference and write the list all the
         // same. The slides are restored from before and then reordered.
         PresentationPart other = p;
         other.sections[0].slide_ids = {257u, 256u};
         other.sections_edited = true;
         auto reread = read_presentation(*write_presentation(other));
         ASSERT_TRUE(reread);
         const SlideIdList slides = p.slides;
         p = *reread;
         p.slides = slides;
         p.slides.move_entry(0, 1);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    PresentationPart part = base;
    c.edit(part);
    auto spliced = write_presentation_over(base, *edited_whole, *edited_at, part);
    ASSERT_TRUE(spliced);
    EXPECT_TRUE(spliced->extension_written);
    expect_whole_write(*spliced, part);
    auto again = read_presentation(spliced->bytes);
    ASSERT_TRUE(again) << printed(again);
    // Given the edited part, the new bytes and the span, this builds the same model as reading all
    // the bytes again, though it reads just the extension list.
    auto alone = reread_extension_list(part, spliced->bytes, spliced->entries);
    ASSERT_TRUE(alone) << printed(alone);
    EXPECT_TRUE(*alone == *again);
    // And the next edit splices into these bytes as into the read part's.
    PresentationPart next = *alone;
    // Here only the slides change, so the splice has to leave the section text alone, as the last
    // check of this block confirms. It works from the reread part, whose stored list matches the
    // bytes.
    next.slides.push_back(spliced_entry(5000, "rId500"));
    auto twice = write_presentation_over(*alone, spliced->bytes, spliced->entries, next);
    ASSERT_TRUE(twice);
    EXPECT_EQ(twice->bytes, *write_presentation(next));
    EXPECT_FALSE(twice->extension_written);
  }
}

// A long list is held in chunks a copy shares: the splice steps over the
// shared ones, and must still give the whole write's bytes, and the model
// compare as the entries do, whatever chunks an edit copied or split.
TEST(PresentationPart, SplicedLongSlideListSharesChunksAndWritesTheWholeBytes) {
  // Gives 200 entries with ids 256 to 455 and relationship ids rId2 to rId201, which is enough for
  // more than four chunks. With fewer chunks the limit of four further down would hold even for a
  // walk over the whole list.
  std::string list = "<p:sldIdLst>";
  for (int i = 0; i < 200; ++i) {
    list += "<p:sldId id=\"" + std::to_string(256 + i) + "\" r:id=\"rId" + std::to_string(2 + i) + "\"/>";
  }
  auto read = read_presentation(spliced_write_source(list + "</p:sldIdLst>"));
  ASSERT_TRUE(read) << printed(read);
  const PresentationPart base = *read;
  ASSERT_GT(base.slides.chunk_count(), 4u);
  std::optional<WrittenSlideEntries> at;
  auto whole = write_presentation_locating(base, at);
  ASSERT_TRUE(whole && at) << printed(whole);

  using Edit = std::function<void(SlideIdList&)>;
  auto moved = [](std::size_t from, std::size_t to) -> Edit { return [=](auto& s) { s.move_entry(from, to); }; };
  struct Case {
    const char* label;
    Edit edit;
    bool bounded;  // copies and compares a few chunks, not the list
  };
  // Repeated edits at one index reach beyond a chunk: forty inserts at 70 pile up in one place
  // until it splits, and forty removals at 60 take out the entries 60 to 99. Making the list again
  // from its own entries is the one unbounded row: the entries are equal but no chunk is shared,
  // so nothing can be stepped over.
  const Case cases[] = {
      {"nothing changed", [](auto&) {}, true},
      {"added at the end", [](auto& s) { s.push_back(spliced_entry(9000, "rId900")); }, true},
      {"added first", [](auto& s) { s.insert(0, spliced_entry(9, "rId99")); }, true},
      {"added in the middle", [](auto& s) { s.insert(100, spliced_entry(4294967295u, "rId1000")); }, true},
      {"a chunk filled past its split",
       [](auto& s) {
         for (int i = 0; i < 40; ++i) s.insert(70, spliced_entry(5000 + i, "rId" + std::to_string(5000 + i)));
       },
       true},
      {"first removed", [](auto& s) { s.erase(0); }, true},
      {"last removed", [](auto& s) { s.pop_back(); }, true},
      {"a whole chunk removed",
       [](auto& s) {
         for (int i = 0; i < 40; ++i) s.erase(std::size_t(60));
       },
       true},
      {"moved on by one in a chunk", moved(100, 101), true},
      {"moved on by one across chunks", moved(95, 96), true},
      {"moved from the middle to the front", moved(100, 0), true},
      {"moved from the front to the end", moved(1, 199), true},
      {"an id changed in place", [](auto& s) { s.edit(150).id = 7; }, true},
      {"an entry replaced", [](auto& s) { s.set(150, spliced_entry(150, "rId150")); }, true},
      {"the list made again from its entries", [](auto& s) { s = s.to_vector(); }, false},
      {"every entry replaced", [](auto& s) { s = std::vector{spliced_entry(300, "a"), spliced_entry(301, "b")}; },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    PresentationPart part = base;
    c.edit(part.slides);
    // The copy and the edit left `base` as it was.
    ASSERT_EQ(base.slides.size(), 200u);
    // The last entry still has 256 + 199 = 455. Chunks are shared between the copy and the base,
    // so an edit that wrote into a shared chunk without copying it first would show up here.
    EXPECT_EQ(base.slides[199].id, 455u);
    // The total is read after the edit, so the difference covers the splice alone and not the
    // chunks the edit itself copied.
    const std::uint64_t before = slide_id_chunks_handled();
    auto spliced = write_presentation_over(base, *whole, *at, part);
    const std::uint64_t handled = slide_id_chunks_handled() - before;
    ASSERT_TRUE(spliced);
    expect_whole_write(*spliced, part);
    if (c.bounded) {
      EXPECT_LE(handled, 4u);
    } else {
      // The lower bound shows that the counter really moves when nothing is shared. Without such a
      // row, a counter stuck at zero would satisfy the limit above.
      EXPECT_GE(handled, base.slides.chunk_count());
    }
    // The chunked compare answers as the entries do, both ways.
    auto again = read_presentation(spliced->bytes);
    ASSERT_TRUE(again) << printed(again);
    EXPECT_TRUE(*again == part);
    EXPECT_TRUE(part == *again);
    EXPECT_EQ(part.slides.to_vector(), again->slides.to_vector());
    // Equality must not depend on how the entries are divided up. The row with the list made again
    // has to compare equal to the base, and a row with a changed entry must not.
    EXPECT_EQ(part == base, part.slides.to_vector() == base.slides.to_vector());
    // The list reads back through its iterators in order.
    std::size_t k = 0;
    for (const SlideIdEntry& entry : part.slides) EXPECT_EQ(entry, part.slides[k++]);
    EXPECT_EQ(k, part.slides.size());
  }
}

// Whether every entry is in its plain form is told from counts each chunk
// keeps through edits: always what a look at every entry tells.
TEST(PresentationPart, SlideListTellsWhetherEveryEntryIsPlain) {
  std::vector<SlideIdEntry> entries;
  for (int i = 0; i < 200; ++i) entries.push_back(spliced_entry(256 + i, "rId" + std::to_string(2 + i)));
  SlideIdList list(std::move(entries));
  // An underscore needs no escaping when written, yet it puts the id outside the plain form. That
  // form is narrower than what the writer can put down unchanged.
  const SlideIdEntry odd = spliced_entry(9000, "r_9");
  SlideIdEntry attributed = spliced_entry(9001, "rId9001");
  attributed.attributes.emplace_back("x", "y");
  struct Step {
    const char* label;
    std::function<void(SlideIdList&)> edit;
    bool plain;
  };
  // The steps build on one another, so their order and indexes belong together. The odd entry goes
  // in at 100, moves to 10, then to 12, and is removed there. Later it goes in at 70, and seventy
  // inserts at 70 push it to 140, where the next step removes it. Changes through edit() happen
  // after that call has returned the reference, so a count settled at the call would be out of
  // date. An empty list counts as plain.
  const Step steps[] = {
      {"as made", [](auto&) {}, true},
      {"an id to escape put in", [&](auto& s) { s.insert(100, odd); }, false},
      {"moved across chunks", [](auto& s) { s.move_entry(100, 10); }, false},
      {"moved within its chunk", [](auto& s) { s.move_entry(10, 12); }, false},
      {"taken out", [](auto& s) { s.erase(12); }, true},
      {"an entry replaced by one with an attribute", [&](auto& s) { s.set(150, attributed); }, false},
      {"and back", [](auto& s) { s.set(150, spliced_entry(150, "rId150")); }, true},
      {"an attribute added in place", [](auto& s) { s.edit(20).attributes.emplace_back("x", "y"); }, false},
      {"and cleared in place", [](auto& s) { s.edit(20).attributes.clear(); }, true},
      {"a chunk split past its size",
       [&](auto& s) {
         s.insert(70, odd);
         for (int i = 0; i < 70; ++i) s.insert(70, spliced_entry(5000 + i, "rId" + std::to_string(5000 + i)));
       },
       false},
      {"the odd one taken out after the split", [](auto& s) { s.erase(140); }, true},
      {"emptied", [](auto& s) { s.clear(); }, true},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.label);
    // The copy shares chunks with the list about to be edited, so its answer must not follow the
    // edit.
    const SlideIdList before = list;
    step.edit(list);
    // Two separate measures are used: a look at each entry, and the value written in the table.
    // The second guards against a mistake in plain_slide_entry itself, which the first would
    // share.
    EXPECT_EQ(list.all_plain(), std::ranges::all_of(list, plain_slide_entry));
    EXPECT_EQ(list.all_plain(), step.plain);
    // The copy kept before the edit tells its own.
    EXPECT_EQ(before.all_plain(), std::ranges::all_of(before, plain_slide_entry));
  }
}

TEST(PresentationPart, SplicedSlideListRefusedOutsideThePlainForm) {
  const std::string plain =
      R"(<p:sldIdLst><p:sldId id="256" r:id="rId2"/><p:sldId id="257" r:id="rId3"/></p:sldIdLst>)";
  auto read = read_presentation(spliced_write_source(plain));
  ASSERT_TRUE(read) << printed(read);
  const PresentationPart base = *read;
  std::optional<WrittenSlideEntries> at;
  auto whole = write_presentation_locating(base, at);
  ASSERT_TRUE(whole && at) << printed(whole);
  EXPECT_EQ(located_entries(*whole, at), R"(<p:sldId id="256" r:id="rId2"/><p:sldId id="257" r:id="rId3"/>)");

  // Parts the splice must leave to the whole write.
  struct Case {
    const char* label;
    std::function<void(PresentationPart&)> edit;
  };
  // Each row changes something the splice does not carry over, or leaves the plain form. An
  // emptied list is among them because it is written self-closed, with no place between two tags
  // for entries. Adding a section is refused here even though sections_edited is not set.
  const Case cases[] = {
      {"a root attribute", [](auto& p) { p.root_attributes.emplace_back("saveSubsetFonts", "1"); }},
      {"a list attribute", [](auto& p) { p.slide_list_attributes.emplace_back("x", "y"); }},
      {"the slide size", [](auto& p) { p.slide_size->cx = 1; }},
      {"a kept child", [](auto& p) { p.part_tokens.clear(); }},
      {"the default text style", [](auto& p) { p.default_text_style.reset(); }},
      {"sections", [](auto& p) { p.sections.push_back(SectionEntry{}); }},
      {"anchors for list tokens", [](auto& p) { p.slide_list_source_rids = {"rId2"}; }},
      {"an entry with an attribute", [](auto& p) { p.slides.edit(1).attributes.emplace_back("x", "y"); }},
      {"a relationship id to escape", [](auto& p) { p.slides.push_back(spliced_entry(300, "r_1")); }},
      {"no entries left", [](auto& p) { p.slides.clear(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    PresentationPart part = base;
    c.edit(part);
    // An empty result is the answer for a part that cannot be spliced, not an error to report. The
    // caller has to write such a part whole.
    EXPECT_FALSE(write_presentation_over(base, *whole, *at, part));
  }
  PresentationPart added = base;
  added.slides.push_back(spliced_entry(258, "rId4"));
  // The span is checked before it is used: here its ends are swapped, and in the next call it runs
  // one byte past the written text.
  EXPECT_FALSE(write_presentation_over(base, *whole, WrittenSlideEntries{at->end, at->begin}, added));
  EXPECT_FALSE(write_presentation_over(base, *whole, WrittenSlideEntries{at->begin, whole->size() + 1}, added));
  // A span too short for the entries it is said to hold, at either end.
  EXPECT_FALSE(write_presentation_over(base, *whole, WrittenSlideEntries{at->begin, at->begin + 10}, added));
  // One plain entry such as the first takes 31 bytes, so a span of 10 cannot hold even one. The
  // append above leaves the leading entries alone and is paired with a span cut short at the
  // front; this insert leaves the trailing entries alone and is paired with one cut short at the
  // back.
  PresentationPart first_added = base;
  first_added.slides.insert(first_added.slides.begin(), spliced_entry(9, "rId9"));
  EXPECT_FALSE(write_presentation_over(base, *whole, WrittenSlideEntries{at->end - 10, at->end}, first_added));

  // Lists the writer does not put down plain have no place to splice into.
  const std::pair<const char*, std::string> unplain[] = {
      {"no entries", "<p:sldIdLst/>"},
      {"a kept child between entries",
       R"(<p:sldIdLst><p:sldId id="256" r:id="rId2"/><p:extLst/><p:sldId id="257" r:id="rId3"/></p:sldIdLst>)"},
      {"an entry with a child", R"(<p:sldIdLst><p:sldId id="256" r:id="rId2"><p:extLst/></p:sldId></p:sldIdLst>)"},
      {"an entry with an attribute", R"(<p:sldIdLst><p:sldId id="256" r:id="rId2" x="1"/></p:sldIdLst>)"},
  };
  for (const auto& [label, list] : unplain) {
    SCOPED_TRACE(label);
    auto other = read_presentation(spliced_write_source(list));
    ASSERT_TRUE(other) << printed(other);
    std::optional<WrittenSlideEntries> none;
    // The write succeeds for these lists and just the span stays empty. A caller that looked at
    // the result alone would go on to use a span that is not there.
    ASSERT_TRUE(write_presentation_locating(*other, none));
    EXPECT_FALSE(none);
  }
}

}  // namespace
}  // namespace quarn::pml
