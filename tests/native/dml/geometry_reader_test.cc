/*
 * Feeds XML fragments to read_custom_geometry and read_preset_geometry and checks the model or the
 * error that comes back. Small builders wrap a fragment so that a case states just the part under
 * test. Error tests compare the formatted message, while success tests compare typed fields and
 * the raw tokens kept in the preserved lists, whose positions record where an untyped child stood.
 * One test drives the XML reader directly to work out the expected result for point attributes.
 */
#include "dml/geometry_reader.hh"

#include <gtest/gtest.h>

#include <string>

#include "xml/tokenizer.hh"

namespace quarn::dml {
namespace {

// Cases without this declaration are read as well, such as a bare a:custGeom that gets as far as
// the missing path list, so a bound prefix is no precondition for matching an element.
const std::string kNs = "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\"";

// A custGeom around `body`.
std::string cust(const std::string& body) {
  return "<a:custGeom " + kNs + ">" + body + "</a:custGeom>";
}
// A custGeom whose only path holds `commands`.
std::string path_of(const std::string& commands, const std::string& attrs = "") {
  // The attributes are pasted straight after the element name, so a non-empty value must begin
  // with a space.
  return cust("<a:pathLst><a:path" + attrs + ">" + commands + "</a:path></a:pathLst>");
}
// The formula is inserted without escaping, so it must already be valid inside a double-quoted
// attribute. The empty path list meets the requirement for one, which leaves the formula as the
// sole cause of failure.
std::string gd_list(const std::string& fmla) {
  return cust("<a:gdLst><a:gd name=\"g\" fmla=\"" + fmla + "\"/></a:gdLst><a:pathLst/>");
}

struct GeometryReaderErrorCase {
  std::string text;
  std::string message;
};

TEST(GeometryReader, ReportsErrorsOfCustomGeometry) {
  // These cases also fix which check wins and what it quotes. A document with no element reports
  // EOF as the element found. Operation names are case sensitive, so VAL is unknown. The arity
  // count leaves out the operation itself: the formula with a 0 b 0 has four operands. The texts
  // 1e999 and nan are refused as numbers that are not finite instead of becoming guide names, and
  // the message quotes the source text.
  const GeometryReaderErrorCase cases[] = {
      {"", "unexpected custom geometry element: EOF"},
      {"<!-- nothing -->", "unexpected custom geometry element: EOF"},
      {"<a:prstGeom prst=\"rect\"/>", "unexpected custom geometry element: a:prstGeom"},
      {"<a:custGeom/>", "custom geometry requires a path list"},
      {cust("<a:avLst/>"), "custom geometry requires a path list"},
      {"<a:custGeom><a:gdLst><a:gd name=\"x\" fmla=\"val 1\"/>", "missing closing a:gdLst"},
      {gd_list("   "), "empty guide formula"},
      {gd_list("VAL 1"), "unknown guide operation: VAL"},
      {gd_list("val"), "guide operation val expects 1 arguments, got 0"},
      {gd_list("+- a 0 b 0"), "guide operation +- expects 3 arguments, got 4"},
      {gd_list("val 1e999"), "non-finite value: 1e999"},
      {gd_list("val nan"), "non-finite value: nan"},
      {cust("<a:gdLst><a:gd fmla=\"val 1\"/></a:gdLst><a:pathLst/>"), "DrawingML gd requires @name"},
      {cust("<a:gdLst><a:gd name=\"x\"/></a:gdLst><a:pathLst/>"), "DrawingML gd requires @fmla"},
      {cust("<a:rect l=\"l\" t=\"t\" r=\"r\"/><a:pathLst/>"), "DrawingML rect requires @b"},
      {path_of("<a:moveTo><a:pt x=\"\" y=\"0\"/></a:moveTo>"), "empty guide operand"},
      {path_of("<a:moveTo><a:pt y=\"0\"/></a:moveTo>"), "DrawingML pt requires @x"},
      {path_of("<a:arcTo wR=\"1\" hR=\"1\" stAng=\"0\"/>"), "DrawingML arcTo requires @swAng"},
      {path_of("", " w=\"-1\""), "DrawingML path has invalid @w: -1"},
      {path_of("", " h=\"inf\""), "DrawingML path has invalid @h: inf"},
      {path_of("", " h=\"10px\""), "DrawingML path has invalid @h: 10px"},
      {path_of("", " stroke=\"yes\""), "DrawingML path has invalid @stroke: yes"},
      {path_of("", " extrusionOk=\"True\""), "DrawingML path has invalid @extrusionOk: True"},
      {path_of("<a:cubicBezTo><a:pt x=\"0\" y=\"0\"/><a:pt x=\"1\" y=\"1\"/></a:cubicBezTo>"),
       "DrawingML cubicBezTo requires 3 point children"},
      {path_of("<a:lnTo/>"), "DrawingML lnTo requires point children"},
      {path_of("<a:moveTo></a:moveTo>"), "DrawingML moveTo requires 1 point children"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto got = read_custom_geometry(c.text);
    ASSERT_FALSE(got);
    EXPECT_EQ(fmt_geometry_error(got.error()), c.message);
  }
  // Malformed XML is an Xml error carrying the reader's message.
  auto broken = read_custom_geometry("<a:custGeom><a:pathLst></a:custGeom>");
  ASSERT_FALSE(broken);
  // Comparing just the kind leaves the XML layer free to reword its own message.
  EXPECT_EQ(broken.error().kind, GeometryErrorKind::Xml);
}

TEST(GeometryReader, ReportsErrorsOfPresetGeometry) {
  // The preset reader names a wrong root without its prefix, custGeom, where the custom reader
  // prints a:prstGeom. The last case shows that guides in a preset's adjust list pass the same
  // arity check as those of custom geometry.
  const GeometryReaderErrorCase cases[] = {
      {"", "unexpected custom geometry element: EOF"},
      {"<a:custGeom/>", "unexpected custom geometry element: custGeom"},
      {"<a:prstGeom/>", "DrawingML prstGeom requires @prst"},
      {"<a:prstGeom prst=\"x\"><a:avLst><a:gd name=\"adj\" fmla=\"val\"/></a:avLst></a:prstGeom>",
       "guide operation val expects 1 arguments, got 0"},
  };
  for (const auto& c : cases) {
    auto got = read_preset_geometry(c.text);
    ASSERT_FALSE(got) << c.text;
    EXPECT_EQ(fmt_geometry_error(got.error()), c.message);
  }
}

TEST(GeometryReader, ParsesOperands) {
  struct Case {
    const char* text;
    std::optional<GuideOperand> want;  // none: an error
  };
  // Text that reads as a number is a literal, and other non-empty text is a guide name, spaces
  // included. A leading space keeps " 1" from being a number, so it becomes a name with that space
  // in it. Empty text and numbers that are not finite are errors: -inf fails, while -adj is a
  // name.
  const Case cases[] = {
      {"5.0", GuideOperand::literal(5)},      {"-4653", GuideOperand::literal(-4653)},
      {"5e4", GuideOperand::literal(50000)},  {"adj1", GuideOperand::guide("adj1")},
      {" 1", GuideOperand::guide(" 1")},      {"-adj", GuideOperand::guide("-adj")},
      {"1 2", GuideOperand::guide("1 2")},    {"", std::nullopt},
      {"1e999", std::nullopt},                {"-inf", std::nullopt},
  };
  for (const auto& c : cases) {
    auto got = parse_guide_operand(c.text);
    ASSERT_EQ(got.has_value(), c.want.has_value()) << c.text;
    if (c.want) {
      EXPECT_EQ(*got, *c.want) << c.text;
    }
  }
}

TEST(GeometryReader, ReadsTypedPartsAndPreservesTheRest) {
  // One document mixes typed parts, untyped ones, a repeated gdLst and surplus points, so the
  // checks below can follow where each piece ends up.
  const std::string text = cust(
      "<a:extLst><a:ext uri=\"u\"/></a:extLst>"
      "<a:avLst><a:gd name=\"adj\" fmla=\" */  w 1   2 \"><a:extLst/></a:gd><a:foo/></a:avLst>"
      "<a:gdLst><a:gd name=\"x1\" fmla=\"val adj\"/></a:gdLst>"
      "<a:ahLst><a:ahXY gdRefX=\"adj\"><a:pos x=\"0\" y=\"0\"/></a:ahXY></a:ahLst>"
      "<a:cxnLst><a:cxn ang=\"0\"><a:pos x=\"r\" y=\"vc\"/></a:cxn></a:cxnLst>"
      "<a:gdLst><a:gd name=\"ignored\" fmla=\"val 1\"/></a:gdLst>"
      "<a:rect l=\"l\" t=\"t\" r=\"r\" b=\"b\"><a:x/></a:rect>"
      "<a:pathLst><a:path w=\"1.5e3\" h=\"-0\" fill=\"darken\" stroke=\"false\" extrusionOk=\"true\">"
      "<a:moveTo><a:pt x=\"0\" y=\"0\"/><a:pt x=\"9\" y=\"9\"/></a:moveTo>"
      "<a:lnTo><a:pt x=\"w\" y=\"0\"/></a:lnTo>"
      "<a:quadBezTo><a:pt x=\"1\" y=\"2\"/><a:pt x=\"3\" y=\"4\"/></a:quadBezTo>"
      "<a:lnTo><a:pt x=\"w\" y=\"h\"/></a:lnTo>"
      "<a:arcTo wR=\"1\" hR=\"2\" stAng=\"0\" swAng=\"cd4\"/>"
      "<a:close/></a:path><a:path/></a:pathLst>"
      "<a:tail/>");
  auto got = read_custom_geometry(text);
  ASSERT_TRUE(got) << fmt_geometry_error(got.error());
  const CustomGeometry& g = *got;

  ASSERT_TRUE(g.adjust_guides);
  ASSERT_EQ(g.adjust_guides->guides.size(), 1u);
  const GeometryGuide& adj = g.adjust_guides->guides[0];
  // The formula has spaces in front, behind and in runs. They separate words without creating
  // empty operands, so the operation receives exactly w, 1 and 2.
  EXPECT_EQ(adj.operation, GuideOperation::MulDiv);
  EXPECT_EQ(adj.operands, (std::vector{GuideOperand::guide("w"), GuideOperand::literal(1),
                                       GuideOperand::literal(2)}));
  // Children of a gd go to guide_children, while untyped siblings of the gd go to the list's own
  // preserved tokens. There the position counts the guides before the token: a:foo follows one gd
  // and gets 1.
  EXPECT_EQ(g.adjust_guides->guide_children,
            (std::vector<xml::OpaqueTokens>{{{"<a:extLst/>", 0}}}));
  EXPECT_EQ(g.adjust_guides->preserved, (xml::OpaqueTokens{{"<a:foo/>", 1}}));

  ASSERT_TRUE(g.formula_guides);
  EXPECT_EQ(g.formula_guides->guides.size(), 1u);
  ASSERT_EQ(g.preserved.size(), 5u);
  EXPECT_EQ(g.preserved[0].position, 0u);  // extLst before everything
  EXPECT_TRUE(g.preserved[1].xml.starts_with("<a:ahLst>"));
  EXPECT_EQ(g.preserved[1].position, 2u);
  EXPECT_TRUE(g.preserved[2].xml.starts_with("<a:cxnLst>"));
  EXPECT_EQ(g.preserved[2].position, 2u);
  EXPECT_TRUE(g.preserved[3].xml.starts_with("<a:gdLst>"));  // a second list is kept
  // A position at this level is not a count of the typed children before it. Four came before
  // a:tail (avLst, gdLst, rect and pathLst), yet it gets 6.
  EXPECT_EQ(g.preserved[4], (xml::OpaqueToken{"<a:tail/>", 6}));

  ASSERT_TRUE(g.text_rectangle);
  EXPECT_EQ(g.text_rectangle->preserved, (xml::OpaqueTokens{{"<a:x/>", 0}}));

  ASSERT_EQ(g.path_list.paths.size(), 2u);
  const GeometryPath& p = g.path_list.paths[0];
  // The width 1.5e3 becomes 1500. The height -0 is accepted because it is not below zero, and ==
  // does not look at its sign.
  EXPECT_EQ(p.w, 1500.0);
  EXPECT_EQ(p.h, 0.0);
  EXPECT_EQ(p.fill, "darken");
  EXPECT_EQ(p.stroke, false);
  EXPECT_EQ(p.extrusion_ok, true);
  ASSERT_EQ(p.commands.size(), 5u);
  EXPECT_EQ(p.commands[0].kind, PathCommandKind::MoveTo);
  // A moveTo takes one point. The surplus one is neither an error nor dropped: it is kept as a raw
  // token behind the first point, at position 1.
  EXPECT_EQ(p.commands[0].points.size(), 1u);
  EXPECT_EQ(p.commands[0].preserved, (xml::OpaqueTokens{{"<a:pt x=\"9\" y=\"9\"/>", 1}}));
  // A quadBezTo is kept raw instead of becoming a command. Its position counts the commands before
  // it, moveTo and lnTo, so 2. That leaves five commands and puts arcTo at index 3.
  ASSERT_EQ(p.preserved.size(), 1u);
  EXPECT_TRUE(p.preserved[0].xml.starts_with("<a:quadBezTo>"));
  EXPECT_EQ(p.preserved[0].position, 2u);
  EXPECT_EQ(p.commands[3].kind, PathCommandKind::ArcTo);
  EXPECT_EQ(p.commands[3].arc->sw_ang, GuideOperand::guide("cd4"));
  EXPECT_EQ(p.commands[4].kind, PathCommandKind::Close);
  // A missing attribute stays unset, which keeps it distinct from an explicit 0.
  EXPECT_FALSE(g.path_list.paths[1].w);
  EXPECT_TRUE(g.path_list.paths[1].commands.empty());
}

TEST(GeometryReader, AcceptsAnyPrefixAndAnyOrder) {
  auto g = read_custom_geometry(
      "<d:custGeom xmlns:d=\"http://schemas.openxmlformats.org/drawingml/2006/main\">"
      "<d:pathLst/><d:avLst/><d:extLst/></d:custGeom>");
  ASSERT_TRUE(g);
  EXPECT_TRUE(g->adjust_guides);
  EXPECT_TRUE(g->path_list.paths.empty());
  // The avLst after the pathLst does not pull the position back: the token still gets 6, as it
  // does when pathLst is the last typed part.
  EXPECT_EQ(g->preserved, (xml::OpaqueTokens{{"<d:extLst/>", 6}}));

  auto only_paths = read_custom_geometry(cust("<a:pathLst/>"));
  ASSERT_TRUE(only_paths);
  // An empty path list leaves the model equal to a default-constructed one.
  EXPECT_EQ(*only_paths, CustomGeometry{});

  // References in values are resolved.
  auto named = read_custom_geometry(
      cust("<a:gdLst><a:gd name=\"a&amp;b\" fmla=\"val&#32;1\"/></a:gdLst><a:pathLst/>"));
  // Character reference 32 is a space. The formula is split after decoding, or val and 1 would
  // stay joined as one unknown operation.
  ASSERT_TRUE(named);
  EXPECT_EQ(named->formula_guides->guides[0].name, "a&b");
}

// A point's x and y are read in one walk over its attributes; each must come
// out as reading that one attribute by its local name does: first of the
// name whatever its prefix, references decoded, an undecodable value or one
// behind a malformed attribute missing, x judged before y.
TEST(GeometryReader, PointCoordinatesReadAsTheirAttributesAlone) {
  // The cases carry no expected result, because the loop derives it from single-attribute reads.
  // Names must match in full: in the last case xx and yy are passed over and the point is 7, 8.
  const std::string points[] = {
      R"(x="1" y="2")",
      R"(y="2" x="1")",
      R"(a:x="3" b:y="g1")",
      R"(x="1" x="5" y="2" y="6")",
      R"(q="0" x="&#49;0" y="&amp;")",
      R"(x="&bogus;" y="2")",
      R"(x="1" y="&bogus;")",
      R"(x="1")",
      R"(y="2")",
      R"(z="1")",
      R"(x="" y="2")",
      R"(x="1" y="")",
      R"(x="1e999" y="2")",
      R"(x="g" y="1e999")",
      R"(x="1" y = "2")",
      R"(x="1" bad y="2")",
      R"(bad x="1" y="2")",
      R"(x='4' y='5')",
      R"(:x="1" y="2")",
      R"(xx="1" x="7" yy="2" y="8")",
  };
  for (const std::string& attrs : points) {
    SCOPED_TRACE(attrs);
    const std::string pt = "<a:pt " + attrs + "/>";
    // What reading each attribute alone gives.
    std::string want;
    {
      xml::Reader reader(pt);
      // Stopping at kEof or at a failed read keeps the skip loop finite when there is no empty
      // element, and the assertion after it then reports the case.
      auto ev = reader.next();
      while (ev && ev->kind != xml::EventKind::kEmpty && ev->kind != xml::EventKind::kEof) ev = reader.next();
      ASSERT_TRUE(ev && ev->kind == xml::EventKind::kEmpty);
      // Going through x before y and stopping at the first failure is part of the expected
      // behaviour. With z alone both are missing, and the message has to name x.
      for (const char* name : {"x", "y"}) {
        auto text = required_attribute(ev->tag(), name);
        if (!text) {
          // Assigning instead of appending drops an x that was already written, since the reader
          // returns just the error when y fails.
          want = fmt_geometry_error(text.error());
          break;
        }
        auto operand = parse_guide_operand(*text);
        if (!operand) {
          want = fmt_geometry_error(operand.error());
          break;
        }
        // The letter in front keeps a literal apart from a guide name and the semicolon ends the
        // operand, so a guide g1 is written as gg1 and a semicolon. The text built from the
        // reader's result below must use the same form.
        want += operand->is_literal() ? "n" + std::to_string(operand->number()) : "g" + std::string(operand->name());
        want += ";";
      }
    }
    auto read = read_custom_geometry(path_of("<a:moveTo>" + pt + "</a:moveTo>"));
    std::string got;
    if (!read) {
      got = fmt_geometry_error(read.error());
    } else {
      ASSERT_EQ(read->path_list.paths.size(), 1u);
      ASSERT_EQ(read->path_list.paths[0].commands.size(), 1u);
      const auto& point = read->path_list.paths[0].commands[0].points.at(0);
      for (const GuideOperand* o : {&point.x, &point.y}) {
        got += o->is_literal() ? "n" + std::to_string(o->number()) : "g" + std::string(o->name());
        got += ";";
      }
    }
    EXPECT_EQ(got, want);
  }
}

TEST(GeometryReader, ReadsPresetGeometry) {
  // The name is not looked up while reading, so an unknown preset gives a valid model.
  auto bare = read_preset_geometry("<a:prstGeom prst=\"notAShape\"/>");
  ASSERT_TRUE(bare);
  EXPECT_EQ(bare->preset, "notAShape");
  EXPECT_FALSE(bare->adjust_list);

  auto full = read_preset_geometry(
      "<p:prstGeom prst=\"roundRect\" xmlns:p=\"urn:x\"><p:extLst/><a:avLst>"
      "<a:gd name=\"adj\" fmla=\"val 50000\"/></a:avLst><a:avLst/></p:prstGeom>");
  ASSERT_TRUE(full) << fmt_geometry_error(full.error());
  ASSERT_TRUE(full->adjust_list);
  EXPECT_EQ(full->adjust_list->guides.size(), 1u);
  // The first avLst fills adjust_list, and a second one is kept raw. Position 0 stands for before
  // the typed list and 1 for after it.
  EXPECT_EQ(full->preserved, (xml::OpaqueTokens{{"<p:extLst/>", 0}, {"<a:avLst/>", 1}}));

  // An empty avLst still sets adjust_list. The writer tests rely on this difference from a missing
  // list to get the empty element back.
  auto empty_list = read_preset_geometry("<a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom>");
  ASSERT_TRUE(empty_list);
  ASSERT_TRUE(empty_list->adjust_list);
  EXPECT_TRUE(empty_list->adjust_list->guides.empty());
}

}  // namespace
}  // namespace quarn::dml
