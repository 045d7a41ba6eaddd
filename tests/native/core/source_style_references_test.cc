// Shape style references of imported notes made explicit from the source
// theme: fill, line and effect entries beneath what the shape states, the
// font reference beneath run properties, and the style cleared after.

#include "core/source_style_references.hh"

#include <gtest/gtest.h>

#include "core/open.hh"
#include "opc/package.hh"
#include "pml/slide_part_shape_tree.hh"
#include "pml/slide_reader.hh"
#include "pml/slide_writer.hh"

namespace quarn::core {
namespace {

constexpr std::string_view kSourceStyleReferencesPart = "/ppt/notesSlides/notesSlide1.xml";
const std::string kSourceStyleReferencesNs =
    " xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\""
    " xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\""
    " xmlns:p=\"http://schemas.openxmlformats.org/presentationml/2006/main\"";

// Line, fill and effect each get a different accent colour, so a colour found in the output tells
// which reference it came from. With no `font_colour` the a:fontRef is left empty.
std::string style(std::string_view ln, std::string_view fill, std::string_view effect, std::string_view font,
                  std::string_view font_colour = "") {
  return "<p:style><a:lnRef idx=\"" + std::string(ln) + "\"><a:schemeClr val=\"accent1\"/></a:lnRef>"
         "<a:fillRef idx=\"" + std::string(fill) + "\"><a:schemeClr val=\"accent2\"/></a:fillRef>"
         "<a:effectRef idx=\"" + std::string(effect) + "\"><a:schemeClr val=\"accent3\"/></a:effectRef>"
         "<a:fontRef idx=\"" + std::string(font) + "\">" + std::string(font_colour) + "</a:fontRef></p:style>";
}

// Empty `text` leaves out p:txBody altogether instead of writing an empty one. The order p:spPr,
// p:style, p:txBody is the one the schema requires.
std::string source_style_references_sp(std::string_view properties, std::string_view shape_style, std::string_view text = "") {
  std::string body = text.empty() ? "" : "<p:txBody><a:bodyPr/><a:lstStyle/>" + std::string(text) + "</p:txBody>";
  return "<p:sp><p:nvSpPr><p:cNvPr id=\"2\" name=\"S\"/><p:cNvSpPr/><p:nvPr/></p:nvSpPr><p:spPr>" +
         std::string(properties) + "</p:spPr>" + std::string(shape_style) + body + "</p:sp>";
}

std::string source_style_references_notes(std::string_view shapes) {
  return "<p:notes" + kSourceStyleReferencesNs + "><p:cSld><p:spTree><p:nvGrpSpPr><p:cNvPr id=\"1\" name=\"\"/><p:cNvGrpSpPr/><p:nvPr/>"
         "</p:nvGrpSpPr><p:grpSpPr/>" + std::string(shapes) + "</p:spTree></p:cSld></p:notes>";
}

// The theme as text and as parsed data. `bake` passes both on, so they must describe the same
// theme.
struct Theme {
  std::string xml;
  dml::ThemeData data;
};

// Replaces the first match of `replace_from` and parses afterwards, so that the text and the
// parsed data both carry the change. With no arguments the template's theme is used as it is.
Theme source_style_references_template_theme(std::string_view replace_from = "", std::string_view replace_to = "") {
  auto presentation = open_builtin_template();
  EXPECT_TRUE(presentation);
  std::string xml(*opc::part_bytes(presentation->package, "/ppt/theme/theme1.xml"));
  if (!replace_from.empty()) {
    const std::size_t at = xml.find(replace_from);
    EXPECT_NE(at, std::string::npos);
    xml.replace(at, replace_from.size(), replace_to);
  }
  auto data = dml::parse_theme(xml);
  EXPECT_TRUE(data);
  return {xml, *data};
}

// The baked shape as written, or the error's text.
std::string bake(const std::string& shapes, const Theme& theme) {
  // The shape travels through the real reader and writer: notes XML is parsed, its tree read, the
  // styles baked into the tree's children, and the part written again.
  const std::string xml = source_style_references_notes(shapes);
  auto part = pml::parse_notes_slide(pml::SharedBytes(xml));
  EXPECT_TRUE(part);
  auto tree = pml::read_shape_tree(part->common);
  EXPECT_TRUE(tree);
  auto done = bake_source_style_references(tree->children, theme.xml, theme.data, kSourceStyleReferencesPart);
  // The error comes back as plain text, which lets the refusal tests compare the return value
  // directly.
  if (!done) return done.error().message();
  // The bake changed `tree`, whereas the writer is given `part`, so the tree has to be stored back
  // before writing.
  EXPECT_TRUE(pml::store_shape_tree(part->common, *tree));
  auto written = pml::write_notes_slide(*part);
  EXPECT_TRUE(written);
  // The closing bracket keeps this from matching p:spTree or p:spPr. The slice ends after the last
  // "</p:sp>", whose length is the 7 added below, so for a grouped shape the group's own markup is
  // cut away.
  const std::size_t start = written->find("<p:sp>");
  return written->substr(start, written->rfind("</p:sp>") + 7 - start);
}

TEST(SourceStyleReferences, Bakes) {
  const Theme theme = source_style_references_template_theme();
  // Read from the theme so that the font case does not depend on a particular typeface name.
  const std::string minor = theme.data.elements.font_scheme.minor.latin.typeface;
  struct Case {
    const char* name;
    std::string shapes;
    // Fragments to find in the output; `absent` lists those that must not occur. A leftover phClr
    // would mean the theme's placeholder colour was not replaced by the reference's accent2. The
    // absent accent2 fragment includes the closing a:solidFill, so it matches a baked fill and not
    // a colour inside a:fillRef. In the own-width case 38100 beats the theme's 6350, while cap,
    // compound type, alignment and colour still come from the theme line.
    std::vector<std::string> present;
    std::vector<std::string> absent;
  } cases[] = {
      {"fillRef 1 with its colour", source_style_references_sp("", style("0", "1", "0", "none")),
       {"<a:solidFill><a:schemeClr val=\"accent2\"/></a:solidFill>"}, {"phClr"}},
      {"an own fill stays", source_style_references_sp("<a:solidFill><a:srgbClr val=\"123456\"/></a:solidFill>", style("0", "1", "0", "none")),
       {"123456"}, {"accent2\"/></a:solidFill>"}},
      {"fillRef 1001: the background list", source_style_references_sp("", style("0", "1001", "0", "none")), {"accent2"}, {}},
      {"all indexes 0: the style still cleared", source_style_references_sp("", style("0", "0", "0", "minor")),
       {"<a:lnRef idx=\"0\"", "<a:fillRef idx=\"0\"", "<a:effectRef idx=\"0\"", "<a:fontRef idx=\"none\""},
       {"accent2\"/></a:solidFill>"}},
      {"an own width over the theme line",
       source_style_references_sp("<a:ln w=\"38100\"/>", style("1", "0", "0", "none")),
       {"w=\"38100\"", "cap=\"flat\"", "cmpd=\"sng\"", "algn=\"ctr\"", "accent1"}, {"w=\"6350\""}},
      {"no own line: the theme line whole", source_style_references_sp("", style("1", "0", "0", "none")), {"w=\"6350\"", "accent1"}, {}},
      {"the minor font with a colour",
       source_style_references_sp("", style("0", "0", "0", "minor", "<a:schemeClr val=\"tx2\"/>"),
          "<a:p><a:r><a:t>x</a:t></a:r><a:r><a:rPr><a:latin typeface=\"Own\"/></a:rPr><a:t>y</a:t></a:r></a:p>"),
       {"typeface=\"" + minor + "\"", "typeface=\"Own\"", "<a:schemeClr val=\"tx2\"/>"}, {}},
      {"a paragraph without a:pPr gains one", source_style_references_sp("", style("0", "0", "0", "none"), "<a:p><a:r><a:t>x</a:t></a:r></a:p>"),
       {"<a:pPr"}, {}},
      {"a shape in a group",
       "<p:grpSp><p:nvGrpSpPr><p:cNvPr id=\"5\" name=\"G\"/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr><p:grpSpPr/>" +
           source_style_references_sp("", style("0", "1", "0", "none")) + "</p:grpSp>",
       {"<a:solidFill><a:schemeClr val=\"accent2\"/></a:solidFill>"}, {}},
  };
  for (const Case& c : cases) {
    const std::string out = bake(c.shapes, theme);
    // The whole output is printed on failure, since a missing fragment alone does not show what
    // was written in its place.
    for (const auto& fragment : c.present) EXPECT_NE(out.find(fragment), std::string::npos) << c.name << ": " << out;
    for (const auto& fragment : c.absent) EXPECT_EQ(out.find(fragment), std::string::npos) << c.name << ": " << out;
  }
}

TEST(SourceStyleReferences, Refusals) {
  // The part name in the message is the one `bake` hands over, so it must match the constant at
  // the top.
  const std::string prefix = "malformed PresentationML part /ppt/notesSlides/notesSlide1.xml: ";
  // Indexes from 1000 up count into the background fill list after 1000 is taken off: 1001 is its
  // first entry, while 1000 gives 0, which names no entry and is reported as that 0.
  EXPECT_EQ(bake(source_style_references_sp("", style("0", "1000", "0", "none")), source_style_references_template_theme()),
            prefix + "source bgFillStyleLst style index 0 is out of range");
  // Puts an a:extLst at the end of a theme line. Its content cannot be merged with a line the
  // shape states itself, so the overlay is refused.
  const Theme opaque = source_style_references_template_theme("<a:miter lim=\"800000\"/></a:ln>",
                                      "<a:miter lim=\"800000\"/><a:extLst/></a:ln>");
  // The shape's own a:ln with a width is what calls for the overlay; the style's line index 1
  // picks the altered theme line.
  EXPECT_EQ(bake(source_style_references_sp("<a:ln w=\"38100\"/>", style("1", "0", "0", "none")), opaque),
            prefix + "unrepresentable opaque source line-style overlay");
  // Without a line of its own the shape takes the theme line whole.
  EXPECT_EQ(bake(source_style_references_sp("", style("1", "0", "0", "none")), opaque).find("malformed"), std::string::npos);
}

}  // namespace
}  // namespace quarn::core
