/*
 * Checks that a scheme element cut out of a theme still carries what it inherited: namespace
 * bindings and compatibility attributes from its ancestors are written into its start tag, or the
 * copy is refused with a message. A theme string is put together from small pieces, the colour
 * scheme is located in it, and its range goes to apply_compatibility_policy. Copy and error text
 * come back as one string, so a single table holds both outcomes. The last test sends the same
 * theme through extract_theme_schemes, which yields the colour, font and format schemes in that
 * order.
 */
#include "core/compat_copy.hh"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/theme_part_edit.hh"

namespace quarn::core {
namespace {

constexpr std::string_view kCompatCopyA = "http://schemas.openxmlformats.org/drawingml/2006/main";
constexpr std::string_view kMc = "http://schemas.openxmlformats.org/markup-compatibility/2006";
constexpr std::string_view kA14 = "http://schemas.microsoft.com/office/drawing/2010/main";

// The leading space lets a call follow an element name or another attribute directly. The URI is
// written unescaped, so it must hold no quote or ampersand.
std::string decl(std::string_view prefix, std::string_view uri) {
  return " xmlns:" + std::string(prefix) + "=\"" + std::string(uri) + "\"";
}

// A theme whose root carries `root_extra` and whose a:themeElements
// carries `elements_extra`, with `before` ahead of the colour scheme.
std::string compat_copy_theme(std::string_view root_extra, std::string_view elements_extra,
                  std::string_view before = "", std::string_view clr = "<a:clrScheme name=\"C\"/>") {
  // The root already binds the prefix a, so root_extra must not declare it again: a repeated
  // attribute is not well-formed XML.
  return "<a:theme" + decl("a", kCompatCopyA) + std::string(root_extra) + "><a:themeElements" +
         std::string(elements_extra) + ">" + std::string(before) + std::string(clr) +
         "<a:fontScheme name=\"F\"><a:majorFont/></a:fontScheme><a:fmtScheme name=\"M\"/>"
         "</a:themeElements></a:theme>";
}

std::string clr_copy(const std::string& xml) {
  auto owner = locate_theme_owner(xml, {"theme", "themeElements", "clrScheme"});
  // The lookup can fail, or succeed and find nothing, so both layers are tested before the double
  // dereference below.
  if (!owner || !*owner) return "unlocated";
  auto copy = apply_compatibility_policy(xml, (*owner)->start, (*owner)->end);
  return copy ? *copy : copy.error().message();
}

TEST(CompatCopy, CarriesWhatTheElementInherits) {
  const std::string mc_root = decl("mc", kMc) + decl("a14", kA14) + " mc:Ignorable=\"a14\"";
  struct Case {
    const char* label;
    std::string xml;
    std::string expected;
  };
  // In the expected copies, additions follow the element's own attributes: first the policy, then
  // the bindings as a, mc, a14, although the root writes mc:Ignorable last. The rebound case
  // declares a14 anew on a:themeElements, between the root and the scheme, so the inherited token
  // would change its meaning there.
  const std::vector<Case> cases = {
      {"self-declared element stays byte for byte",
       "<a:theme" + decl("a", kCompatCopyA) + "><a:themeElements><a:clrScheme" + decl("a", kCompatCopyA) +
           " name=\"C\"><a:dk1/></a:clrScheme></a:themeElements></a:theme>",
       "<a:clrScheme" + decl("a", kCompatCopyA) + " name=\"C\"><a:dk1/></a:clrScheme>"},
      {"inherited policy and bindings in the root's order", compat_copy_theme(mc_root, ""),
       "<a:clrScheme name=\"C\" mc:Ignorable=\"a14\"" + decl("a", kCompatCopyA) + decl("mc", kMc) +
           decl("a14", kA14) + "/>"},
      {"start and end tags keep their content",
       compat_copy_theme(mc_root, "", "", "<a:clrScheme name=\"C\"><a:dk1/></a:clrScheme>"),
       "<a:clrScheme name=\"C\" mc:Ignorable=\"a14\"" + decl("a", kCompatCopyA) + decl("mc", kMc) +
           decl("a14", kA14) + "><a:dk1/></a:clrScheme>"},
      {"rebound prefix", compat_copy_theme(mc_root, decl("a14", "urn:other")),
       "apply theme failed: inherited compatibility prefix was rebound or undeclared"},
      {"undeclared prefix", compat_copy_theme(decl("mc", kMc) + " mc:Ignorable=\"a14\"", ""),
       "apply theme failed: inherited compatibility prefix was rebound or undeclared"},
      {"unqualified token",
       compat_copy_theme(decl("mc", kMc) + " mc:ProcessContent=\"plain\"", ""),
       "apply theme failed: unqualified inherited compatibility QName is unsupported"},
      {"repeated policy with the same value passes", compat_copy_theme(mc_root, "", "<a:x mc:Ignorable=\"a14\"/>"),
       "<a:clrScheme name=\"C\" mc:Ignorable=\"a14\"" + decl("a", kCompatCopyA) + decl("mc", kMc) +
           decl("a14", kA14) + "/>"},
      {"repeated policy with another value", compat_copy_theme(mc_root, "", "<a:x mc:Ignorable=\"a\"/>"),
       "apply theme failed: nested markup compatibility policy needs an unsupported merge"},
      {"unsupported policy in an earlier sibling",
       compat_copy_theme(decl("mc", kMc), "", "<a:x mc:Requires=\"a\"/>"),
       "apply theme failed: unsupported inherited markup compatibility policy"},
      {"unprefixed Requires is no policy", compat_copy_theme(decl("mc", kMc), "", "<mc:Choice Requires=\"a\"/>"),
       "<a:clrScheme name=\"C\"" + decl("a", kCompatCopyA) + decl("mc", kMc) + "/>"},
  };
  for (const Case& c : cases) EXPECT_EQ(clr_copy(c.xml), c.expected) << c.label;
  // Offsets 3 to 5 cover the letters "th" of the root's own tag name, so the range holds no
  // element.
  auto nowhere = apply_compatibility_policy(compat_copy_theme("", ""), 3, 5);
  ASSERT_FALSE(nowhere);
  EXPECT_EQ(nowhere.error().message(), "apply theme failed: selected scheme source is incomplete");
}

TEST(CompatCopy, ExtractsTheThreeSchemes) {
  auto schemes = extract_theme_schemes(compat_copy_theme("", ""));
  ASSERT_TRUE(schemes) << schemes.error().message();
  EXPECT_EQ((*schemes)[0], "<a:clrScheme name=\"C\"" + decl("a", kCompatCopyA) + "/>");
  EXPECT_EQ((*schemes)[1], "<a:fontScheme name=\"F\"" + decl("a", kCompatCopyA) + "><a:majorFont/></a:fontScheme>");
  EXPECT_EQ((*schemes)[2], "<a:fmtScheme name=\"M\"" + decl("a", kCompatCopyA) + "/>");
  std::string without = compat_copy_theme("", "");
  // The length comes from the literal, which must match the fixture's default format scheme
  // exactly; otherwise the cut leaves broken XML behind.
  without.erase(without.find("<a:fmtScheme"), std::string_view("<a:fmtScheme name=\"M\"/>").size());
  auto missing = extract_theme_schemes(without);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(), "apply theme failed: qualified fmtScheme is absent");
}

}  // namespace
}  // namespace quarn::core
