// Which elements the theme-value rewrites may descend through.

#include "core/recognised_elements.hh"

#include <gtest/gtest.h>

namespace quarn::core {
namespace {

constexpr std::string_view kA = "http://schemas.openxmlformats.org/drawingml/2006/main";
constexpr std::string_view kP = "http://schemas.openxmlformats.org/presentationml/2006/main";

TEST(RecognisedElements, FixedSetsPerNamespace) {
  struct Case {
    std::string_view uri, name;
    bool recognised;
  };
  const std::vector<Case> cases = {
      {kA, "schemeClr", true},     {kA, "ahLst", true},        {kA, "xfrm", true},
      {kA, "spPr", true},          {kA, "lvl9pPr", true},      {kA, "p", true},
      {kP, "notes", true},         {kP, "bg", true},           {kP, "xfrm", true},
      {kP, "cNvCxnSpPr", true},    {kP, "spTree", true},
      {kP, "notesMaster", false},  {kP, "sld", false},         {kP, "schemeClr", false},
      {kA, "notes", false},        {kA, "SchemeClr", false},   {kA, "schemeClr ", false},
      {kA, "", false},             {kA, "extLst", false},      {kP, "extLst", false},
      {kA, "hlinkClick", false},   {kA, "effectDag", false},   {kA, "scene3d", false},
      {kA, "hslClr", false},       {kA, "scrgbClr", false},    {"", "schemeClr", false},
      {"urn:other", "schemeClr", false},
      {"http://schemas.openxmlformats.org/drawingml/2006/main/", "schemeClr", false},
      {"http://schemas.openxmlformats.org/drawingml/2006/mai", "schemeClr", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_recognised_element(c.uri, c.name), c.recognised) << c.uri << " " << c.name;
  }
}

}  // namespace
}  // namespace quarn::core
