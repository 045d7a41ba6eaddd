// Which elements the theme-value rewrites may descend through.

#include "core/recognised_elements.hh"

#include <gtest/gtest.h>

namespace quarn::core {
namespace {

// Checks is_recognised_element against a fixed table of namespace URI and local name pairs. Each
// row states the expected answer, and one loop asks for all of them. The rows mix names that must
// pass with near misses in the name, in the URI or in the pairing of the two, so the lookup has to
// match both strings exactly.
constexpr std::string_view kRecognisedElementsA = "http://schemas.openxmlformats.org/drawingml/2006/main";
constexpr std::string_view kRecognisedElementsP = "http://schemas.openxmlformats.org/presentationml/2006/main";

TEST(RecognisedElements, FixedSetsPerNamespace) {
  struct Case {
    std::string_view uri, name;
    bool recognised;
  };
  // A name counts only together with its namespace: xfrm passes under both URIs, schemeClr fails
  // under the presentation one and notes fails under the drawing one. Matching is by exact string,
  // so "SchemeClr", "schemeClr " and the empty name fail, as does the drawing URI with a slash
  // added or its last letter cut.
  const std::vector<Case> cases = {
      {kRecognisedElementsA, "schemeClr", true},     {kRecognisedElementsA, "ahLst", true},        {kRecognisedElementsA, "xfrm", true},
      {kRecognisedElementsA, "spPr", true},          {kRecognisedElementsA, "lvl9pPr", true},      {kRecognisedElementsA, "p", true},
      {kRecognisedElementsP, "notes", true},         {kRecognisedElementsP, "bg", true},           {kRecognisedElementsP, "xfrm", true},
      {kRecognisedElementsP, "cNvCxnSpPr", true},    {kRecognisedElementsP, "spTree", true},
      {kRecognisedElementsP, "notesMaster", false},  {kRecognisedElementsP, "sld", false},         {kRecognisedElementsP, "schemeClr", false},
      {kRecognisedElementsA, "notes", false},        {kRecognisedElementsA, "SchemeClr", false},   {kRecognisedElementsA, "schemeClr ", false},
      {kRecognisedElementsA, "", false},             {kRecognisedElementsA, "extLst", false},      {kRecognisedElementsP, "extLst", false},
      {kRecognisedElementsA, "hlinkClick", false},   {kRecognisedElementsA, "effectDag", false},   {kRecognisedElementsA, "scene3d", false},
      {kRecognisedElementsA, "hslClr", false},       {kRecognisedElementsA, "scrgbClr", false},    {"", "schemeClr", false},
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
