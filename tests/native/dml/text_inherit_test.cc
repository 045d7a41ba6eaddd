/*
 * Checks how text properties fill their gaps from an inherited set, both on XML strings through
 * inherit_text_properties and on parsed records through merge_inherited_list_style and
 * inherit_character_properties. The string tests go through text_inherit_merge, which turns a
 * failure into an "error: " string, so success and refusal are both plain string comparisons. The
 * record tests first read their XML under a scope built from kBound, the same bindings the string
 * tests use by default.
 */
#include "dml/text_inherit.hh"

#include <gtest/gtest.h>

namespace quarn::dml {
namespace {

const std::string kTextInheritA(kDrawingMlMainUri);
const BindingList kBound{{"a", kTextInheritA}};

// Bindings come last here so that they can default to kBound; inherit_text_properties itself takes
// each XML string followed by its own bindings.
std::string text_inherit_merge(std::string_view own, std::string_view inherited,
                  const BindingList& own_bindings = kBound,
                  const BindingList& inherited_bindings = kBound) {
  auto r = inherit_text_properties(own, own_bindings, inherited, inherited_bindings);
  return r ? *r : "error: " + to_string(r.error());
}

TEST(TextInherit, OwnWinsAndInheritsTheRest) {
  // Merged strings are compared byte for byte. A child carried over from the inherited side gains
  // xmlns:a and xmlns="", which pin the namespace context it was read in. It lands at its schema
  // slot, so a:latin goes between a:solidFill and a:cs. Any own fill takes the single fill slot,
  // so the inherited a:gradFill is dropped.
  struct Case {
    std::string_view what;
    std::string_view own;
    std::string_view inherited;
    std::string merged;
  } cases[] = {
      {"attributes", "<a:rPr sz=\"1200\"/>", "<a:rPr sz=\"1800\" b=\"1\"/>",
       "<a:rPr sz=\"1200\" b=\"1\"/>"},
      {"one fill slot", "<a:rPr><a:solidFill/></a:rPr>", "<a:rPr><a:gradFill/></a:rPr>",
       "<a:rPr><a:solidFill/></a:rPr>"},
      {"a font the own side lacks, after lower slots",
       "<a:rPr><a:solidFill/><a:cs typeface=\"c\"/></a:rPr>", "<a:rPr><a:latin typeface=\"l\"/></a:rPr>",
       "<a:rPr><a:solidFill/><a:latin typeface=\"l\" xmlns:a=\"" + std::string(kTextInheritA) +
           "\" xmlns=\"\"/><a:cs typeface=\"c\"/></a:rPr>"},
      {"identical comment not doubled", "<a:rPr><!--k--></a:rPr>", "<a:rPr><!--k--></a:rPr>",
       "<a:rPr><!--k--></a:rPr>"},
      {"foreign child carried though named alike", "<a:pPr><x:lnSpc xmlns:x=\"urn:x\"/></a:pPr>",
       "<a:pPr><x:lnSpc xmlns:x=\"urn:x\"/><y:lnSpc xmlns:y=\"urn:y\"/></a:pPr>",  // x: not again
       "<a:pPr><x:lnSpc xmlns:x=\"urn:x\"/><y:lnSpc xmlns:y=\"urn:y\" xmlns:a=\"" +
           std::string(kTextInheritA) + "\" xmlns=\"\"/></a:pPr>"},
      {"levels merged recursively", "<a:lstStyle><a:lvl1pPr marL=\"1\"/></a:lstStyle>",
       "<a:lstStyle><a:lvl1pPr marL=\"2\" indent=\"3\"/></a:lstStyle>",
       "<a:lstStyle><a:lvl1pPr marL=\"1\" indent=\"3\"/></a:lstStyle>"},
      {"opaque attribute alike on both sides", "<a:rPr x=\"1\"/>", "<a:rPr x=\"1\"/>",
       "<a:rPr x=\"1\"/>"},
      {"opaque attribute carried in alike contexts", "<a:rPr><a:latin typeface=\"l\"/></a:rPr>",
       "<a:rPr x=\"1\"/>", "<a:rPr x=\"1\"><a:latin typeface=\"l\"/></a:rPr>"},
  };
  for (const auto& c : cases) EXPECT_EQ(text_inherit_merge(c.own, c.inherited), c.merged) << c.what;
}

TEST(TextInherit, ExtensionListsKeepOneExtensionPerUri) {
  // Extensions are matched by uri: {1} exists on both sides, so the own content <o/> stays and
  // <i/> is dropped, while {2} is only inherited and is appended with its declarations.
  EXPECT_EQ(text_inherit_merge("<a:rPr><a:extLst><a:ext uri=\"{1}\"><o/></a:ext></a:extLst></a:rPr>",
                  "<a:rPr><a:extLst><a:ext uri=\"{1}\"><i/></a:ext><a:ext uri=\"{2}\"/></a:extLst>"
                  "</a:rPr>"),
            "<a:rPr><a:extLst><a:ext uri=\"{1}\"><o/></a:ext><a:ext uri=\"{2}\" xmlns:a=\"" + kTextInheritA +
                "\" xmlns=\"\"/></a:extLst></a:rPr>");
}

TEST(TextInherit, Refusals) {
  // Binds a like kBound and adds x, so the two contexts differ by one prefix. That is enough to
  // make even equal opaque values, x="1" on both sides, a conflict.
  const BindingList other{{"a", kTextInheritA}, {"x", "urn:other"}};
  struct Case {
    std::string_view what;
    std::string own;
    std::string inherited;
    // Bindings vary by row because they decide the outcome: x="1" carried onto an owner with
    // a:latin is refused under kBound and other, yet the same two strings merge in
    // OwnWinsAndInheritsTheRest, where both sides use kBound.
    BindingList own_bindings;
    BindingList inherited_bindings;
    std::string_view value;
  } cases[] = {
      {"no owner", " <a:rPr/>", "<a:rPr/>", kBound, kBound, "root: missing owner"},
      {"unbound prefix", "<a:rPr/>", "<a:rPr q:x=\"1\"/>", kBound, kBound,
       "namespace: unbound attribute prefix"},
      {"conflicting opaque values", "<a:rPr x=\"1\"/>", "<a:rPr x=\"2\"/>", kBound, kBound,
       "metadata: conflicting opaque attribute authority"},
      {"opaque values in other contexts", "<a:rPr x=\"1\"/>", "<a:rPr x=\"1\"/>", kBound, other,
       "metadata: conflicting opaque attribute authority"},
      {"opaque attribute onto owner with content", "<a:rPr><a:latin typeface=\"l\"/></a:rPr>",
       "<a:rPr x=\"1\"/>", kBound, other, "metadata: unrepresentable opaque namespace contexts"},
      {"inherited binding conflicts", "<a:rPr/>", "<a:rPr y=\"1\"/>",
       BindingList{{"a", kTextInheritA}, {"x", "urn:mine"}}, other,
       "namespace: conflicting inherited root binding"},
  };
  for (const auto& c : cases) {
    std::string out = text_inherit_merge(c.own, c.inherited, c.own_bindings, c.inherited_bindings);
    // The rows share this message prefix, so value holds only the part after the @.
    EXPECT_EQ(out, "error: DrawingML inherit text properties has invalid @" + std::string(c.value))
        << c.what;
  }
  // An unclosed owner is reported as a missing element, not an invalid attribute, so it does not
  // fit the table's prefix.
  EXPECT_EQ(text_inherit_merge("<a:rPr>", "<a:rPr/>"),
            "error: missing required element: closing DrawingML inherited property owner");
}

TEST(TextInherit, ListStyleFoldPrecedence) {
  const TextElementScope scope = scope_from_bindings(kBound);
  // A failed read is recorded and yields an empty style, because ASSERT macros need a function
  // that returns void.
  auto style = [&](std::string_view xml) {
    auto s = read_list_style(xml, scope);
    EXPECT_TRUE(s) << xml << (s ? "" : to_string(s.error()));
    return s ? *s : TextListStyle{};
  };
  // Own level N, then own default, then inherited level N, then inherited
  // default.
  TextListStyle own = style("<a:lstStyle><a:defPPr marL=\"10\"/><a:lvl2pPr indent=\"20\"/></a:lstStyle>");
  TextListStyle inherited = style(
      "<a:lstStyle><a:defPPr marL=\"1\" indent=\"1\" algn=\"r\" marR=\"5\"/><a:lvl2pPr marL=\"2\" "
      "indent=\"2\" algn=\"ctr\"/></a:lstStyle>");
  auto merged = merge_inherited_list_style(own, inherited);
  ASSERT_TRUE(merged) << to_string(merged.error());
  // Both sides have a default, so all nine levels must exist. Stopping here also protects the
  // dereferences below; levels is zero-based, so level 2 is levels[1].
  for (size_t n = 0; n < 9; ++n) ASSERT_TRUE(merged->levels[n]) << n;
  const auto& level2 = *merged->levels[1];
  // Each value comes from a different source: marL 10 from the own default, which beats the
  // inherited level's 2; indent 20 from the own level; algn from the inherited level, ahead of the
  // inherited default's "r"; marR 5 from the inherited default.
  EXPECT_EQ(level2.marL, 10);
  EXPECT_EQ(level2.indent, 20);
  EXPECT_EQ(level2.algn, TextAlignment::kCenter);
  EXPECT_EQ(level2.marR, 5);
  // Neither side has a level 5, so only the defaults count: marL is the own 10, and the rest is
  // inherited.
  const auto& level5 = *merged->levels[4];
  EXPECT_EQ(level5.marL, 10);
  EXPECT_EQ(level5.indent, 1);
  EXPECT_EQ(level5.algn, TextAlignment::kRight);

  // An inherited default alone fills every level.
  auto filled = merge_inherited_list_style(style("<a:lstStyle/>"),
                                           style("<a:lstStyle><a:defPPr algn=\"ctr\"/></a:lstStyle>"));
  ASSERT_TRUE(filled);
  for (const auto& level : filled->levels) {
    ASSERT_TRUE(level);
    EXPECT_EQ(level->algn, TextAlignment::kCenter);
  }
}

TEST(TextInherit, CharacterProperties) {
  const TextElementScope scope = scope_from_bindings(kBound);
  auto own = read_default_run_properties("<a:rPr sz=\"1200\"/>", scope);
  auto inherited = read_default_run_properties("<a:rPr sz=\"1800\" b=\"1\"><a:latin typeface=\"F\"/></a:rPr>", scope);
  ASSERT_TRUE(own && inherited);
  auto merged = inherit_character_properties(*own, *inherited);
  ASSERT_TRUE(merged) << to_string(merged.error());
  // sz is set on both sides and the own 1200 beats 1800; b and latin are set only on the inherited
  // side.
  EXPECT_EQ(merged->sz, 1200);
  EXPECT_EQ(merged->b, true);
  ASSERT_TRUE(merged->latin);
  EXPECT_EQ(merged->latin->typeface, "F");
}

}  // namespace
}  // namespace quarn::dml
