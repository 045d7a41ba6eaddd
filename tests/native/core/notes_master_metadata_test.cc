// What a source notes master holds that imported notes slides cannot carry
// exactly: its outer structure is checked element by element and attribute
// by attribute, and the extension list of its common slide data must stand
// in the destination notes master too. Only XML that does not read fails.

#include "core/notes_master_metadata.hh"

#include <gtest/gtest.h>

namespace quarn::core {
namespace {

// Begins with a space because it is pasted directly behind "<p:notesMaster". The order is a, r, p,
// which differs from the order that the collected extension texts use.
const std::string kNotesMasterMetadataNs =
    " xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\""
    " xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\""
    " xmlns:p=\"http://schemas.openxmlformats.org/presentationml/2006/main\"";
// INNER marks the spot inside the shape, behind p:spPr, where a case can place markup. It must
// occur only once, since only the first occurrence is replaced.
const std::string kTree =
    "<p:spTree><p:nvGrpSpPr><p:cNvPr id=\"1\" name=\"\"/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr><p:grpSpPr/>"
    "<p:sp><p:nvSpPr><p:cNvPr id=\"2\" name=\"B\"/><p:cNvSpPr/><p:nvPr/></p:nvSpPr><p:spPr/>INNER</p:sp>"
    "</p:spTree>";
// Uses the prefixes a and p without declaring them, so its meaning depends on the root around it.
// The cases with another binding and with self-contained texts build on that.
const std::string kExtension = "<p:extLst><p:ext uri=\"{X}\"><a:x v=\"1\"/></p:ext></p:extLst>";
constexpr std::string_view kNotesMasterMetadataPart = "/ppt/notesMasters/notesMaster1.xml";

// Builds a master with one slot for each place that the cases vary. The defaults give a master
// with nothing to report. root_attributes needs a leading space, and hf and style replace their
// whole elements rather than add to them.
std::string notes_master_metadata_master(std::string_view root_attributes = "", std::string_view in_csld = "",
                   std::string_view after = "", std::string_view inner = "", std::string_view hf = "<p:hf dt=\"0\"/>",
                   std::string_view style = "<p:notesStyle><a:lvl1pPr marL=\"0\"/></p:notesStyle>") {
  std::string tree = kTree;
  // The length 5 is that of "INNER"; an empty inner simply removes the marker.
  tree.replace(tree.find("INNER"), 5, inner);
  return "<p:notesMaster" + kNotesMasterMetadataNs + std::string(root_attributes) + "><p:cSld name=\"N\"><p:bg><p:bgRef idx=\"1001\"/>"
         "</p:bg>" + std::string(in_csld) + tree + "</p:cSld><p:clrMap bg1=\"lt1\" tx1=\"dk1\"/>" + std::string(hf) +
         std::string(style) + std::string(after) + "</p:notesMaster>";
}

// Puts the text directly before </p:cSld>, behind the shape tree, where the common slide data
// keeps its extension list. The text may hold more than one list.
std::string with_extension(std::string_view extension) {
  std::string out = notes_master_metadata_master();
  out.insert(out.find("</p:cSld>"), extension);
  return out;
}

// No flag set means that everything can be carried over. The cases compare whole values, so a flag
// raised in addition to the expected one fails too.
constexpr NotesMasterLeftBehind kNothing{};
constexpr NotesMasterLeftBehind kMetadata{.metadata = true};
constexpr NotesMasterLeftBehind kExtensions{.extensions = true};

// Only the outer structure counts. A comment beside p:bg is reported, but one inside a shape is
// not. On p:hf a plain dt is known, while p:dt, the same name in a namespace, is not.
TEST(NotesMasterMetadata, OuterStructure) {
  struct Case {
    const char* name;
    std::string source;
    NotesMasterLeftBehind expected;
  } cases[] = {
      {"declarations only", notes_master_metadata_master(), kNothing},
      {"mc:Ignorable on the root", notes_master_metadata_master(" mc:Ignorable=\"x\""), kMetadata},
      {"p:extLst under the root", notes_master_metadata_master("", "", "<p:extLst/>"), kMetadata},
      {"a comment between p:cSld and p:bg", [] {
         std::string s = notes_master_metadata_master();
         s.insert(s.find("<p:bg>"), "<!-- c -->");
         return s;
       }(), kMetadata},
      {"a comment inside a shape", notes_master_metadata_master("", "", "", "<!-- c --><p:txBody/>"), kNothing},
      {"a processing instruction before the root", "<?x y?>" + notes_master_metadata_master(), kMetadata},
      {"prefixed p:dt on p:hf", notes_master_metadata_master("", "", "", "", "<p:hf p:dt=\"0\"/>"), kMetadata},
      {"all four flags on p:hf", notes_master_metadata_master("", "", "", "", "<p:hf dt=\"0\" sldNum=\"1\" ftr=\"0\" hdr=\"1\"/>"),
       kNothing},
      {"a child of p:hf", notes_master_metadata_master("", "", "", "", "<p:hf><p:extLst/></p:hf>"), kMetadata},
      {"a:extLst in p:notesStyle", notes_master_metadata_master("", "", "", "", "<p:hf/>", "<p:notesStyle><a:extLst/></p:notesStyle>"),
       kMetadata},
      {"a:lvl9pPr and a:defPPr in p:notesStyle",
       notes_master_metadata_master("", "", "", "", "<p:hf/>", "<p:notesStyle><a:defPPr/><a:lvl9pPr/></p:notesStyle>"), kNothing},
      {"an unknown attribute on p:clrMap", [] {
         std::string s = notes_master_metadata_master();
         // The 10 characters are "<p:clrMap" and its space. The new text ends with a space as
         // well, so bg3 comes to stand before the existing bg1.
         s.replace(s.find("<p:clrMap "), 10, "<p:clrMap bg3=\"x\" ");
         return s;
       }(), kMetadata},
  };
  for (const Case& c : cases) {
    // The destination is the plain master throughout. None of these sources has an extension list
    // directly in p:cSld, so the extensions flag must stay off.
    auto checked = check_notes_master_metadata(c.source, notes_master_metadata_master(), kNotesMasterMetadataPart);
    ASSERT_TRUE(checked) << c.name << ": " << checked.error().message();
    EXPECT_EQ(*checked, c.expected) << c.name;
  }
}

TEST(NotesMasterMetadata, OnlyXmlThatDoesNotReadFails) {
  // Cutting at 40 characters ends inside the first namespace value, so the root tag is never
  // closed. In the second pair the source carries an extension list, which gives the check a
  // reason to read the broken destination.
  for (const auto& [source, destination] : {std::pair{notes_master_metadata_master().substr(0, 40), notes_master_metadata_master()},
                                            std::pair{with_extension(kExtension), notes_master_metadata_master().substr(0, 40)}}) {
    auto checked = check_notes_master_metadata(source, destination, kNotesMasterMetadataPart);
    ASSERT_FALSE(checked);
    // Both failures name the part that was passed in, whichever side was broken. Only the
    // beginning is compared, because the rest is the XML reader's own wording.
    EXPECT_TRUE(checked.error().message().starts_with(
        "malformed PresentationML part /ppt/notesMasters/notesMaster1.xml: ")) << checked.error().message();
  }
}

TEST(NotesMasterMetadata, CommonExtensionLists) {
  // A relationship id has meaning only within its own part: rId2 may name different targets in
  // source and destination. Such a list is therefore reported even when both sides hold the same
  // bytes.
  const std::string referencing = "<p:extLst><p:ext uri=\"{Y}\"><a:blip r:embed=\"rId2\"/></p:ext></p:extLst>";
  struct Case {
    const char* name;
    // The check is one-sided: it asks whether the source's lists stand in the destination, and
    // lists that only the destination has are of no interest.
    std::string source, destination;
    NotesMasterLeftBehind expected;
  } cases[] = {
      {"the same list on both sides", with_extension(kExtension), with_extension(kExtension), kNothing},
      {"a destination without it", with_extension(kExtension), notes_master_metadata_master(), kExtensions},
      {"no source list, whatever the destination holds", notes_master_metadata_master(), with_extension(kExtension), kNothing},
      {"the same bytes under another binding of a",
       with_extension(kExtension),
       [] {
         std::string s = with_extension(kExtension);
         // Changes the first match, which is the declaration of the prefix a on the root, and
         // leaves the list itself untouched. Equal bytes then mean different names, so the
         // comparison must take the bindings into account.
         s.replace(s.find("drawingml/2006/main"), 19, "drawingml/2006/other");
         return s;
       }(),
       kExtensions},
      {"a source list naming a relationship", with_extension(referencing), with_extension(referencing), kExtensions},
      {"only the destination's list names a relationship", notes_master_metadata_master(), with_extension(referencing), kNothing},
  };
  for (const Case& c : cases) {
    auto checked = check_notes_master_metadata(c.source, c.destination, kNotesMasterMetadataPart);
    ASSERT_TRUE(checked) << c.name << ": " << checked.error().message();
    EXPECT_EQ(*checked, c.expected) << c.name;
  }
}

TEST(NotesMasterMetadata, ExtensionTextsAreSelfContained) {
  // Two lists go in, the second an empty element, and two texts come back in document order.
  auto list = collect_notes_master_extensions(with_extension(kExtension + "<p:extLst/>"), kNotesMasterMetadataPart);
  ASSERT_TRUE(list) << list.error().message();
  ASSERT_EQ(list->size(), 2u);
  // The text repeats every binding in force on the list, even r, which it does not use. The
  // prefixes are sorted as a, p, r, with the empty default namespace last, although the root
  // declares a, r, p. Two masters that declare the same prefixes in a different order thus give
  // equal texts.
  EXPECT_EQ((*list)[0], "<p:extLst xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\""
                        " xmlns:p=\"http://schemas.openxmlformats.org/presentationml/2006/main\""
                        " xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\""
                        " xmlns=\"\"><p:ext uri=\"{X}\"><a:x v=\"1\"/></p:ext></p:extLst>");
  EXPECT_TRUE((*list)[1].starts_with("<p:extLst xmlns:a=")) << (*list)[1];
  // An empty list stays self-closing, with the declarations inside its single tag.
  EXPECT_TRUE((*list)[1].ends_with("/>")) << (*list)[1];
}

}  // namespace
}  // namespace quarn::core
