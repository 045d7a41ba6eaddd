/*
 * Checks the built-in table styles by looking them up by id and comparing the resulting models
 * with expected names, fills, borders and backgrounds. A lookup result has two layers: an error,
 * or an optional that is empty when the id is unknown. The helpers unwrap these layers, record a
 * test failure when something is absent, and flatten colours and fills to short strings such as
 * accent1/20000. One test walks the whole table of entries; the others pin single styles or
 * refused ids.
 */
#include "dml/table_style_catalogue.hh"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "dml/table_style.hh"

namespace quarn::dml {
namespace {

std::string table_style_catalogue_show(const OxmlError& e) { return xml::to_string(e); }

// On failure the problem is reported through EXPECT and an empty TableStyle comes back, so the
// calling test goes on. s.error() is evaluated only when the check fails, as the stream operands
// of a gtest macro run just in the failure branch.
TableStyle lookup(std::string_view id) {
  auto s = builtin_table_style(id);
  EXPECT_TRUE(s) << table_style_catalogue_show(s.error());
  EXPECT_TRUE(s && *s) << id;
  return s && *s ? **s : TableStyle{};
}

// The returned reference points into s, so s must outlive it; callers keep the style in a named
// local. The static kNone gives an absent region a reference that stays valid.
const TablePartStyle& part(const TableStyle& s, TableRegion r) {
  static const TablePartStyle kNone;
  EXPECT_TRUE(s.region(r).has_value()) << kTableRegionNames[static_cast<size_t>(r)];
  return s.region(r) ? *s.region(r) : kNone;
}

// A scheme colour as "name" or "name/transform=value".
std::string scheme(const std::optional<Color>& c) {
  if (!c) return "(none)";
  std::string out = c->val;
  // Adds the number of each transform, not its kind: accent1 with one transform of 20000 gives
  // accent1/20000, and a plain dk1 stays dk1.
  for (const ColorTransform& t : c->transforms) out += "/" + std::to_string(t.value);
  return out;
}

// An explicit noFill and a missing fill give different strings, so a test can tell a region that
// states no fill from one that leaves it open.
std::string solid_fill(const TablePartStyle& p) {
  if (!p.cell_style || !p.cell_style->fill) return "(no fill)";
  if (std::holds_alternative<NoFill>(*p.cell_style->fill)) return "noFill";
  const auto* s = std::get_if<SolidFill>(&*p.cell_style->fill);
  return s ? scheme(s->color) : "(other)";
}

std::string line_colour(const std::optional<LineProperties>& line) {
  if (!line || !line->fill) return "(none)";
  const auto* s = std::get_if<SolidFill>(&*line->fill);
  // A fill that is present but not solid gives noFill; (none) is left for a line or fill that is
  // absent.
  return s ? scheme(s->color) : "noFill";
}

TEST(BuiltinTableStyles, EveryIdYieldsItsStyle) {
  std::set<std::string_view> ids;
  std::size_t longest = 0;
  std::string longest_name;
  for (std::size_t k = 0; k < kBuiltinTableStyleCount; ++k) {
    const BuiltinTableStyleEntry& e = builtin_table_style_entries()[k];
    // A GUID of 32 hex digits and 4 hyphens, plus two braces, is 38 characters.
    EXPECT_EQ(e.style_id.size(), 38u);
    ids.insert(e.style_id);
    const TableStyle s = lookup(e.style_id);
    EXPECT_EQ(s.style_id, e.style_id);
    EXPECT_EQ(s.style_name, builtin_table_style_name(e));
    EXPECT_TRUE(s.region(TableRegion::kWholeTbl).has_value());
    // Checked both ways: a missing background in these two families fails, and so does an extra
    // one elsewhere.
    EXPECT_EQ(s.background.has_value(), e.family == 2 || e.family == 3) << s.style_name;
    EXPECT_TRUE(s.preserved_attributes.empty());
    const std::size_t size = builtin_table_style_xml(e).size();
    // The strict comparison keeps the first of several texts of equal length, so longest_name
    // depends on the order of the entries.
    if (size > longest) {
      longest = size;
      longest_name = s.style_name;
    }
    // The same id twice gives equal, independent values.
    TableStyle again = lookup(e.style_id);
    EXPECT_EQ(again, s);
  }
  EXPECT_EQ(ids.size(), kBuiltinTableStyleCount);
  EXPECT_EQ(longest, 3651u);
  EXPECT_TRUE(longest_name.starts_with("Themed Style 1 - Accent ")) << longest_name;
  EXPECT_EQ(builtin_table_style_xml(*find_builtin_table_style(
                                        "{2D5ABB26-0587-4C30-8999-92F81FD0307C}"))
                .size(),
            578u);
}

TEST(BuiltinTableStyles, UnknownIdsYieldNothing) {
  for (std::string_view id :
       {"{5c22544a-7ee6-4342-b048-85bdc9fd1c3a}", "5C22544A-7EE6-4342-B048-85BDC9FD1C3A",
        " {5C22544A-7EE6-4342-B048-85BDC9FD1C3A}", "{5C22544A-7EE6-4342-B048-85BDC9FD1C3A} ", "",
        "{00000000-0000-0000-0000-000000000000}"}) {
    auto s = builtin_table_style(id);
    // An unknown id is a successful result with an empty optional, not an error. The match is
    // exact: lower case, missing braces or a space at either end already miss.
    ASSERT_TRUE(s);
    EXPECT_FALSE(*s) << id;
  }
}

TEST(BuiltinTableStyles, MediumStyle2Accent1) {
  const TableStyle s = lookup("{5C22544A-7EE6-4342-B048-85BDC9FD1C3A}");
  EXPECT_EQ(s.style_name, "Medium Style 2 - Accent 1");
  EXPECT_FALSE(s.background);
  const TablePartStyle& whole = part(s, TableRegion::kWholeTbl);
  EXPECT_EQ(scheme(whole.text_style->color), "dk1");
  EXPECT_EQ(solid_fill(whole), "accent1/20000");
  const TableCellBorders& b = *whole.cell_style->borders;
  for (const auto* edge : {&b.left, &b.right, &b.top, &b.bottom, &b.inside_h, &b.inside_v}) {
    ASSERT_TRUE(*edge);
    // DrawingML line widths are in EMU, 12700 to the point: 1 pt here, and 3 pt for the 38100
    // edges below.
    EXPECT_EQ((*edge)->w, 12700);
    EXPECT_EQ(line_colour(*edge), "lt1");
  }
  EXPECT_EQ(solid_fill(part(s, TableRegion::kBand1H)), "accent1/40000");
  EXPECT_EQ(solid_fill(part(s, TableRegion::kBand1V)), "accent1/40000");
  for (TableRegion r : {TableRegion::kFirstRow, TableRegion::kLastRow, TableRegion::kFirstCol,
                        TableRegion::kLastCol}) {
    const TablePartStyle& p = part(s, r);
    EXPECT_EQ(p.text_style->bold, true);
    EXPECT_EQ(scheme(p.text_style->color), "lt1");
    EXPECT_EQ(solid_fill(p), "accent1");
  }
  EXPECT_EQ(part(s, TableRegion::kFirstRow).cell_style->borders->bottom->w, 38100);
  EXPECT_EQ(part(s, TableRegion::kLastRow).cell_style->borders->top->w, 38100);
  for (TableRegion r : {TableRegion::kBand2H, TableRegion::kBand2V}) {
    const TablePartStyle& p = part(s, r);
    EXPECT_FALSE(p.text_style);
    // The borders must be present yet empty: an absent optional does not compare equal to a value,
    // so a band without them fails.
    EXPECT_EQ(p.cell_style->borders, TableCellBorders{});
    EXPECT_FALSE(p.cell_style->fill);
  }
  // Unlike the second bands, the corner regions are absent altogether.
  for (TableRegion r : {TableRegion::kSeCell, TableRegion::kSwCell, TableRegion::kNeCell,
                        TableRegion::kNwCell}) {
    EXPECT_FALSE(s.region(r));
  }
  // The font reference keeps its scRGB colour as preserved content.
  ASSERT_TRUE(whole.text_style->font_ref);
  EXPECT_FALSE(whole.text_style->font_ref->color);
  EXPECT_FALSE(whole.text_style->font_ref->opaque.empty());
}

TEST(BuiltinTableStyles, NoStyleNoGridHasOnlyTheWholeTable) {
  const TableStyle s = lookup("{2D5ABB26-0587-4C30-8999-92F81FD0307C}");
  EXPECT_EQ(s.style_name, "No Style, No Grid");
  // Starts at 1 because kWholeTbl has index 0 and is the one region this style defines.
  for (std::size_t k = 1; k < kTableRegionCount; ++k) EXPECT_FALSE(s.regions[k]);
  const TablePartStyle& whole = part(s, TableRegion::kWholeTbl);
  EXPECT_EQ(scheme(whole.text_style->color), "tx1");
  EXPECT_FALSE(whole.text_style->bold);
  const TableCellBorders& b = *whole.cell_style->borders;
  for (const auto* edge : {&b.left, &b.right, &b.top, &b.bottom, &b.inside_h, &b.inside_v}) {
    // noFill, not (none): the edges are present and state that nothing is drawn.
    EXPECT_EQ(line_colour(*edge), "noFill");
  }
  EXPECT_EQ(solid_fill(whole), "noFill");
}

TEST(BuiltinTableStyles, DarkStyleVariants) {
  const TableStyle d2a = lookup("{0660B408-B3CF-4A94-85FC-2B1E0A45F4A2}");
  EXPECT_EQ(d2a.style_name, "Dark Style 2 - Accent 1/Accent 2");
  EXPECT_EQ(solid_fill(part(d2a, TableRegion::kFirstRow)), "accent2");
  EXPECT_EQ(solid_fill(part(d2a, TableRegion::kWholeTbl)), "accent1/20000");
  const TableStyle d2 = lookup("{5202B0CA-FC54-4496-8BCA-5EF66A818D29}");
  EXPECT_EQ(solid_fill(part(d2, TableRegion::kFirstRow)), "dk1");
  EXPECT_EQ(solid_fill(part(d2, TableRegion::kWholeTbl)), "dk1/20000");

  const TableStyle d1 = lookup("{E8034E78-7F5D-4C2E-B375-FC64B27BC917}");
  EXPECT_EQ(solid_fill(part(d1, TableRegion::kWholeTbl)), "dk1/20000");
  EXPECT_EQ(solid_fill(part(d1, TableRegion::kBand1H)), "dk1/40000");
  EXPECT_EQ(solid_fill(part(d1, TableRegion::kLastCol)), "dk1/60000");
  const TableStyle d1a = lookup("{125E5076-3810-47DD-B79F-674D7AD40C01}");
  EXPECT_EQ(d1a.style_name, "Dark Style 1 - Accent 1");
  EXPECT_EQ(solid_fill(part(d1a, TableRegion::kWholeTbl)), "accent1");
  EXPECT_EQ(solid_fill(part(d1a, TableRegion::kBand1V)), "accent1/60000");
  EXPECT_EQ(solid_fill(part(d1a, TableRegion::kLastRow)), "accent1/40000");
  EXPECT_EQ(solid_fill(part(d1a, TableRegion::kFirstRow)), "dk1");
  EXPECT_EQ(solid_fill(part(d1, TableRegion::kFirstRow)), "dk1");
}

TEST(BuiltinTableStyles, ThemedBackgrounds) {
  const TableStyle t1 = lookup("{3C2FFA5D-87B4-456A-9821-1D502468CF0F}");
  ASSERT_TRUE(t1.background && t1.background->fill_ref);
  EXPECT_EQ(t1.background->fill_ref->idx, 2u);
  EXPECT_EQ(scheme(t1.background->fill_ref->color), "accent1");
  EXPECT_EQ(t1.background->ignored_features, (std::vector<std::string>{"effect"}));
  const TableStyle t2 = lookup("{638B1855-1B75-4FBE-930C-398BA8C253C6}");
  ASSERT_TRUE(t2.background && t2.background->fill_ref);
  EXPECT_EQ(t2.background->fill_ref->idx, 3u);
  EXPECT_EQ(scheme(t2.background->fill_ref->color), "accent6");
  // Kept children are raw text, so the index is found by a substring search rather than read from
  // a field.
  EXPECT_NE(t2.background->preserved_children[0].xml.find(R"(idx="3")"), std::string::npos);
}

TEST(BuiltinTableStyles, MediumStyle3VariantsDifferOnlyInAccentFills) {
  const TableStyle plain = lookup("{8EC20E35-A176-4012-BC5E-935CFFF8708E}");
  const TableStyle accent = lookup("{6E25E649-3F16-4E02-A733-19D2CDBF48F0}");
  for (std::size_t k = 0; k < kTableRegionCount; ++k) {
    const TableRegion r = static_cast<TableRegion>(k);
    const bool accented =
        r == TableRegion::kFirstRow || r == TableRegion::kFirstCol || r == TableRegion::kLastCol;
    if (accented) {
      EXPECT_EQ(solid_fill(*plain.regions[k]), "dk1");
      EXPECT_EQ(solid_fill(*accent.regions[k]), "accent1");
    } else {
      // Compares two optionals: a region absent from both styles counts as equal, and one present
      // in just one of them fails.
      EXPECT_EQ(plain.regions[k], accent.regions[k]) << kTableRegionNames[k];
    }
  }
}

}  // namespace
}  // namespace quarn::dml
