// Fills, lines and preset geometries of shape properties read while a shape
// record memo is in use: a repeat shares the record read first, a line in
// other bindings is read apart, bytes that fail fail alike, a write
// through one box leaves the others as read, and threads sharing a memo
// read as one thread would.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "dml/shape_properties.hh"
#include "dml/shape_record_memo.hh"

namespace quarn::dml {
namespace {

const std::string kShapeRecordMemoMain = "http://schemas.openxmlformats.org/drawingml/2006/main";

// x:solidFill inside the line is typed only where x means DrawingML.
std::string shape_properties(std::string_view x_uri, std::string_view width = "12700") {
  return "<a:spPr xmlns:a=\"" + kShapeRecordMemoMain + "\" xmlns:x=\"" + std::string(x_uri) +
         "\"><a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom><a:solidFill><a:srgbClr "
         "val=\"FF0000\"/></a:solidFill><a:ln w=\"" + std::string(width) +
         "\"><x:solidFill><a:schemeClr val=\"tx1\"/></x:solidFill></a:ln></a:spPr>";
}

std::string outcome(const ShapePropertiesResult<ShapeProperties>& read) {
  if (!read) return "fault " + fmt_shape_properties_error(read.error());
  auto written = shape_properties_to_xml(*read, "a:spPr");
  return written ? *written : "unwritable " + fmt_shape_properties_error(written.error());
}

TEST(ShapeRecordMemo, RepeatsShareTheRecordReadFirst) {
  const std::vector<std::string> sources = {
      shape_properties(kShapeRecordMemoMain), shape_properties(kShapeRecordMemoMain), shape_properties("urn:other"),
      shape_properties(kShapeRecordMemoMain, "wide"), shape_properties(kShapeRecordMemoMain, "wide"), shape_properties(kShapeRecordMemoMain)};
  std::vector<std::string> expected;
  for (const std::string& s : sources) expected.push_back(outcome(read_shape_properties(s, {})));

  ShapeRecordMemo memo;
  std::vector<ShapePropertiesResult<ShapeProperties>> read;
  {
    const UseShapeRecordMemo use(&memo);
    for (const std::string& s : sources) read.push_back(read_shape_properties(s, {}));
  }
  for (std::size_t i = 0; i < sources.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(outcome(read[i]), expected[i]);
  }
  ASSERT_TRUE(read[0] && read[1] && read[2] && read[5]);
  EXPECT_FALSE(read[3]);
  EXPECT_FALSE(read[4]);
  const ShapeProperties& first = *read[0];
  const ShapeProperties& again = *read[1];
  const ShapeProperties& other = *read[2];
  const ShapeProperties& last = *read[5];
  EXPECT_TRUE(first.line.shares() && first.fill.shares() && first.geometry.shares());
  EXPECT_EQ(&*std::as_const(first.line), &*std::as_const(again.line));
  EXPECT_EQ(&*std::as_const(first.line), &*std::as_const(last.line));
  EXPECT_EQ(&*std::as_const(first.fill), &*std::as_const(other.fill));
  EXPECT_EQ(&*std::as_const(first.geometry), &*std::as_const(other.geometry));
  // The same line bytes in other bindings: another record.
  EXPECT_NE(&*std::as_const(first.line), &*std::as_const(other.line));
  EXPECT_FALSE(*std::as_const(first.line) == *std::as_const(other.line));
  // Geometry and fill of each after the first, and the line of #1 and #5.
  EXPECT_EQ(memo.repeats(), 12u);

  // Without a memo in use nothing is shared.
  auto alone = read_shape_properties(sources[0], {});
  ASSERT_TRUE(alone);
  EXPECT_FALSE(alone->line.shares());

  ShapeProperties edited = again;
  edited.line->w = 1;
  edited.fill = std::nullopt;
  EXPECT_EQ(outcome(read[0]), expected[0]);
  EXPECT_EQ(outcome(read[1]), expected[1]);
  EXPECT_NE(outcome(edited), expected[1]);
  EXPECT_EQ(first.line->w.value_or(0), 12700u);
}

TEST(ShapeRecordMemo, ThreadsShareOneMemo) {
  const std::vector<std::string> sources = {shape_properties(kShapeRecordMemoMain), shape_properties("urn:other"),
                                            shape_properties(kShapeRecordMemoMain, "wide")};
  std::vector<std::string> expected;
  for (const std::string& s : sources) expected.push_back(outcome(read_shape_properties(s, {})));

  ShapeRecordMemo memo;
  std::vector<std::vector<ShapePropertiesResult<ShapeProperties>>> read(4);
  {
    std::vector<std::thread> threads;
    for (auto& mine : read) {
      threads.emplace_back([&] {
        const UseShapeRecordMemo use(&memo);
        for (int round = 0; round < 50; ++round) {
          for (const std::string& s : sources) mine.push_back(read_shape_properties(s, {}));
        }
      });
    }
    for (std::thread& t : threads) t.join();
  }
  std::set<const LineProperties*> lines;
  for (const auto& mine : read) {
    ASSERT_EQ(mine.size(), 50 * sources.size());
    for (std::size_t i = 0; i < mine.size(); ++i) {
      ASSERT_EQ(outcome(mine[i]), expected[i % sources.size()]) << i;
      if (mine[i]) lines.insert(&*std::as_const(mine[i]->line));
    }
  }
  // Two lines read well (one per bindings). Threads that meet one at once
  // may each read it, but all of them end up holding the one kept first.
  EXPECT_EQ(lines.size(), 2u);
  EXPECT_GT(memo.repeats(), 0u);
}

}  // namespace
}  // namespace quarn::dml
