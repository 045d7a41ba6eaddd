// Every cut and every single-byte deletion of a rich table and of a rich
// style list: reading never crashes, and whatever reads writes back to text
// that reads to the same model.
#include <gtest/gtest.h>

#include "dml/table.hh"
#include "dml/table_grid.hh"
#include "dml/table_style.hh"

namespace quarn::dml {
namespace {

// Mixes double and single quotes, a gridSpan of 2 followed by its hMerge cell, nested fills and a
// foreign z element between the rows, so that cuts and deletions land inside many kinds of
// construct.
constexpr std::string_view kTableRobustnessTable =
    R"(<a:tbl xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main">)"
    R"(<a:tblPr firstRow="1"><a:tableStyleId>{X}</a:tableStyleId><a:extLst/></a:tblPr>)"
    R"(<a:tblGrid><a:gridCol w="10"><a:extLst/></a:gridCol><a:gridCol w="20"/></a:tblGrid>)"
    R"(<a:tr h="5"><a:tc gridSpan="2"><a:txBody><a:bodyPr/><a:p><a:r><a:t>x</a:t></a:r></a:p></a:txBody>)"
    R"(<a:tcPr marL="1" x='2'><a:lnL w="3"><a:solidFill><a:srgbClr val="FF0000"/></a:solidFill></a:lnL><a:noFill/></a:tcPr></a:tc>)"
    R"(<a:tc hMerge="1"/></a:tr><z/><a:tr h="6"><a:tc/><a:tc/></a:tr></a:tbl>)";

constexpr std::string_view kStyles =
    R"(<a:tblStyleLst xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" def="s">)"
    R"(<a:tblStyle styleId="s" styleName="S"><a:tblBg><a:fillRef idx="2"><a:schemeClr val="accent1"/></a:fillRef></a:tblBg>)"
    R"(<a:wholeTbl><a:tcTxStyle b="on"><a:fontRef idx="minor"/><a:schemeClr val="tx1"/></a:tcTxStyle>)"
    R"(<a:tcStyle><a:tcBdr><a:left><a:ln w="1"><a:noFill/></a:ln></a:left></a:tcBdr><a:fill><a:solidFill><a:schemeClr val="lt1"/></a:solidFill></a:fill></a:tcStyle></a:wholeTbl>)"
    R"(</a:tblStyle></a:tblStyleLst>)";

// Gives two strings per byte: the prefix that ends before byte k, then the whole text without byte
// k. For "abc" the order is "", "bc", "a", "ac", "ab", "ab". The undamaged text is not among them,
// and empty text gives an empty list.
std::vector<std::string> variants(std::string_view text) {
  std::vector<std::string> out;
  for (std::size_t k = 0; k < text.size(); ++k) {
    out.emplace_back(text.substr(0, k));
    std::string deleted(text);
    deleted.erase(k, 1);
    out.push_back(std::move(deleted));
  }
  return out;
}

TEST(TableRobustness, DamagedTablesReadOrFailCleanly) {
  std::size_t read = 0;
  for (const std::string& text : variants(kTableRobustnessTable)) {
    auto t = read_table(text, {});
    // A refusal is a correct outcome for damaged text; the checks below apply just to variants
    // that still read.
    if (!t) continue;
    ++read;
    auto out = write_table(*t);
    // ASSERT rather than EXPECT, because the next line dereferences out; the same holds for again.
    ASSERT_TRUE(out) << text;
    auto again = read_table(*out, {});
    ASSERT_TRUE(again) << *out;
    EXPECT_TRUE(table_eq(*t, *again)) << text;
    // Edits on whatever was read either apply or refuse; never crash.
    TableModel edited = *t;
    (void)validate_table_merges(edited);
    (void)table_model_insert_row(edited, 1);
    (void)table_model_remove_column(edited, 0);
  }
  // Guards against an empty pass: if the reader refused every variant, the loop would have
  // compared nothing.
  EXPECT_GT(read, 0u);
}

TEST(TableRobustness, DamagedStyleListsReadOrFailCleanly) {
  std::size_t read = 0;
  for (const std::string& text : variants(kStyles)) {
    auto l = read_table_style_list(text);
    if (!l) continue;
    ++read;
    auto out = write_table_style_list(*l);
    ASSERT_TRUE(out) << text;
    auto again = read_table_style_list(*out);
    ASSERT_TRUE(again) << *out;
    EXPECT_EQ(*again, *l) << text;
  }
  EXPECT_GT(read, 0u);
}

}  // namespace
}  // namespace quarn::dml
