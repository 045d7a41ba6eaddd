// Small decks built from XML literals: a theme, a master, a layout and a
// slide, each with the shape tree and background a test gives, and the
// page context over them.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "dml/theme.hh"
#include "pml/shared_bytes.hh"
#include "pml/slide_reader.hh"
#include "scene/layout_context.hh"
#include "scene/page_scene.hh"
#include "scene/relationship_index.hh"

namespace quarn::scene::testing {

// Each piece starts with a space, so the whole string can follow an element name directly.
// part_xml relies on this when it writes the root tag.
inline constexpr const char* kNs =
    R"( xmlns:p="http://schemas.openxmlformats.org/presentationml/2006/main")"
    R"( xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main")"
    R"( xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships")";

// Each list string holds the children of one theme style list, and assigning a field replaces the
// entire list. Style references count from 1, and the index tests expect exactly three entries in
// the default lists, so adding or removing one changes their error texts.
struct ThemeParts {
  // The first entry is the bare placeholder and shows the reference colour unchanged. The second
  // adds a tint, so a reference to accent2 should give accent2 followed by tint 50000. The third
  // is a fixed colour that no reference colour can alter.
  std::string fills = R"(<a:solidFill><a:schemeClr val="phClr"/></a:solidFill>)"
                      R"(<a:solidFill><a:schemeClr val="phClr"><a:tint val="50000"/></a:schemeClr></a:solidFill>)"
                      R"(<a:solidFill><a:srgbClr val="00FF00"/></a:solidFill>)";
  // Only the first line has a placeholder colour, a dash and a round join, so those traits in a
  // result show that it came from entry 1. Its width of 9525 EMU is 0.75 pt.
  std::string lines = R"(<a:ln w="9525" cap="rnd"><a:solidFill><a:schemeClr val="phClr"/></a:solidFill>)"
                      R"(<a:prstDash val="dash"/><a:round/></a:ln>)"
                      R"(<a:ln w="25400"><a:solidFill><a:srgbClr val="112233"/></a:solidFill></a:ln>)"
                      R"(<a:ln w="38100"><a:solidFill><a:srgbClr val="445566"/></a:solidFill></a:ln>)";
  // Only the third style casts a shadow, so a test of theme shadows has to ask for effect index 3.
  std::string effects = R"(<a:effectStyle><a:effectLst/></a:effectStyle>)"
                        R"(<a:effectStyle><a:effectLst/></a:effectStyle>)"
                        R"(<a:effectStyle><a:effectLst><a:outerShdw dist="38100" dir="5400000">)"
                        R"(<a:schemeClr val="phClr"/></a:outerShdw></a:effectLst></a:effectStyle>)";
  // These are reached through fill indexes from 1001 up: 1001 is the placeholder entry and 1002
  // the fixed ABCDEF.
  std::string bg_fills = R"(<a:solidFill><a:schemeClr val="phClr"/></a:solidFill>)"
                         R"(<a:solidFill><a:srgbClr val="ABCDEF"/></a:solidFill>)"
                         R"(<a:blipFill><a:blip r:embed="rId1"/><a:stretch/></a:blipFill>)";
  // This is a complete colour element rather than a hex value, so a test can put a system colour
  // in the slot.
  std::string dk2 = R"(<a:srgbClr val="44546A"/>)";
  // The name is pasted into an attribute value without escaping, so it must not contain a double
  // quote, an ampersand or a less-than sign.
  std::string minor_latin = "Carlito";
};

// Apart from dk2, the palette is fixed here, and tests compare against its bytes: accent2 must
// stay ED7D31 and accent6 must stay 70AD47 for their expectations to hold.
inline std::string theme_xml(const ThemeParts& s) {
  return std::string(R"(<a:theme xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main")"
                     R"( xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships" name="T">)"
                     R"(<a:themeElements><a:clrScheme name="C">)"
                     R"(<a:dk1><a:srgbClr val="000000"/></a:dk1><a:lt1><a:srgbClr val="FFFFFF"/></a:lt1>)"
                     "<a:dk2>") +
         s.dk2 +
         R"(</a:dk2><a:lt2><a:srgbClr val="E7E6E6"/></a:lt2>)"
         R"(<a:accent1><a:srgbClr val="4472C4"/></a:accent1><a:accent2><a:srgbClr val="ED7D31"/></a:accent2>)"
         R"(<a:accent3><a:srgbClr val="A5A5A5"/></a:accent3><a:accent4><a:srgbClr val="FFC000"/></a:accent4>)"
         R"(<a:accent5><a:srgbClr val="5B9BD5"/></a:accent5><a:accent6><a:srgbClr val="70AD47"/></a:accent6>)"
         R"(<a:hlink><a:srgbClr val="0563C1"/></a:hlink><a:folHlink><a:srgbClr val="954F72"/></a:folHlink>)"
         R"(</a:clrScheme><a:fontScheme name="F"><a:majorFont><a:latin typeface="Major Latin"/>)"
         R"(<a:ea typeface=""/><a:cs typeface=""/></a:majorFont><a:minorFont><a:latin typeface=")" +
         s.minor_latin +
         R"("/><a:ea typeface=""/><a:cs typeface=""/></a:minorFont></a:fontScheme>)"
         R"(<a:fmtScheme name="S"><a:fillStyleLst>)" +
         s.fills + "</a:fillStyleLst><a:lnStyleLst>" + s.lines +
         "</a:lnStyleLst><a:effectStyleLst>" + s.effects + "</a:effectStyleLst><a:bgFillStyleLst>" +
         s.bg_fills + "</a:bgFillStyleLst></a:fmtScheme></a:themeElements></a:theme>";
}

struct PartContent {
  std::string tree;        // children of p:spTree
  std::string background;  // a whole p:bg, or empty
  // Text here is joined straight onto the namespace declarations, so a non-empty value has to
  // begin with a space.
  std::string root_attributes;
  std::string tail;  // after p:cSld (colour map, text styles ...)
};

// The group's own properties must come before its children. The group takes id 1, which is why
// shapes written by tests start at id 2.
inline std::string tree_xml(const std::string& children) {
  return R"(<p:spTree><p:nvGrpSpPr><p:cNvPr id="1" name=""/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr>)"
         R"(<p:grpSpPr/>)" +
         children + "</p:spTree>";
}

// The root name includes its prefix, as in p:sld, and is used for both the opening and closing
// tags. The background is written before the shape tree, which is the order the schema asks for
// inside p:cSld.
inline std::string part_xml(std::string_view root, const PartContent& s) {
  return "<" + std::string(root) + kNs + s.root_attributes + "><p:cSld>" + s.background +
         tree_xml(s.tree) + "</p:cSld>" + s.tail + "</" + std::string(root) + ">";
}

// Scheme names such as tx2 reach a palette slot through this map, here dk2, while accents and
// links map to themselves.
inline constexpr const char* kMasterColourMap =
    R"(<p:clrMap bg1="lt1" tx1="dk1" bg2="lt2" tx2="dk2" accent1="accent1" accent2="accent2")"
    R"( accent3="accent3" accent4="accent4" accent5="accent5" accent6="accent6")"
    R"( hlink="hlink" folHlink="folHlink"/>)";

// A text box (no placeholder) with one run.
inline std::string text_box(int id, const std::string& name, const std::string& text,
                            const std::string& extra_sp_pr = "") {
  // At 12700 EMU to the point, the box sits at 1 pt, 2 pt and measures 100 pt by 50 pt. The extra
  // properties follow the geometry, where a fill, line or effect list belongs. Name and text are
  // inserted unescaped.
  return R"(<p:sp><p:nvSpPr><p:cNvPr id=")" + std::to_string(id) + R"(" name=")" + name +
         R"("/><p:cNvSpPr txBox="1"/><p:nvPr/></p:nvSpPr><p:spPr><a:xfrm><a:off x="12700" y="25400"/>)"
         R"(<a:ext cx="1270000" cy="635000"/></a:xfrm><a:prstGeom prst="rect"><a:avLst/></a:prstGeom>)" +
         extra_sp_pr + R"(</p:spPr><p:txBody><a:bodyPr/><a:lstStyle/><a:p><a:r><a:rPr lang="en-US"/><a:t>)" + text +
         "</a:t></a:r></a:p></p:txBody></p:sp>";
}

// The context holds the address of a member of this struct, so a deck is built on the heap and
// must stay where it is. The context is declared last and is therefore destroyed first, while the
// data it was built over still exists.
struct Deck {
  dml::ThemeData theme;
  pml::MasterPart master;
  pml::SlidePart layout;
  pml::SlidePart slide;
  dml::TextListStyle defaults;
  RelationshipIndex relationships;
  std::unique_ptr<LayoutContext> context;

  // Gives null after recording a test failure when the theme or a part does not parse, so callers
  // have to assert on the result before using it.
  static std::unique_ptr<Deck> make(const PartContent& master, const PartContent& layout,
                                    const PartContent& slide, const ThemeParts& theme = {}) {
    auto deck = std::make_unique<Deck>();
    auto t = dml::parse_theme(theme_xml(theme));
    // The fatal ASSERT macros return void and cannot be used in a function that returns a value,
    // so the check is followed by an explicit return.
    EXPECT_TRUE(t) << (t ? "" : dml::fmt_theme_error(t.error()));
    if (!t) return nullptr;
    deck->theme = std::move(*t);
    PartContent m = master;
    // The map is put in front of the tail because it comes directly after p:cSld in a master. A
    // master that brings its own map keeps it.
    if (m.tail.find("p:clrMap") == std::string::npos) m.tail = kMasterColourMap + m.tail;
    auto mp = pml::parse_master_part(pml::SharedBytes(part_xml("p:sldMaster", m)));
    EXPECT_TRUE(mp) << (mp ? "" : xml::to_string(mp.error()));
    auto lp = pml::parse_layout_part(pml::SharedBytes(part_xml("p:sldLayout", layout)));
    EXPECT_TRUE(lp) << (lp ? "" : xml::to_string(lp.error()));
    auto sp = pml::parse_slide_part(pml::SharedBytes(part_xml("p:sld", slide)));
    EXPECT_TRUE(sp) << (sp ? "" : xml::to_string(sp.error()));
    // Checked only after all three parses, so one run reports every part that is malformed.
    if (!mp || !lp || !sp) return nullptr;
    deck->master = std::move(*mp);
    deck->layout = std::move(*lp);
    deck->slide = std::move(*sp);
    // The parts must already have been moved into the deck, since the context is built from the
    // deck's members and not from the local results.
    deck->context = std::make_unique<LayoutContext>(new_layout_context(
        deck->theme, effective_color_map(deck->master, deck->layout, deck->slide), deck->master,
        deck->layout, deck->slide, &deck->defaults));
    deck->context->relationships = &deck->relationships;
    return deck;
  }
  // The master and layout get empty shape trees, and make still gives the master the default
  // colour map, so scheme names resolve.
  static std::unique_ptr<Deck> slide_only(const std::string& tree, const ThemeParts& theme = {}) {
    return make({}, {}, PartContent{tree, "", "", ""}, theme);
  }
};

}  // namespace quarn::scene::testing
