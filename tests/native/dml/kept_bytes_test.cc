// Kept source bytes: viewed inside the buffer being read on this thread and
// copied otherwise, alive after every other holder of the buffer is gone,
// and spliced back on write as they were read.
#include "dml/kept_bytes.hh"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "dml/shape_properties.hh"
#include "dml/text_list_style.hh"
#include "dml/text_paragraph_properties.hh"
#include "dml/text_run_properties.hh"
#include "xml/writer.hh"

namespace quarn::dml {
namespace {

using Buffer = std::shared_ptr<const std::string>;

bool inside(std::string_view part, std::string_view whole) {
  return std::less_equal<>()(whole.data(), part.data()) &&
         std::less_equal<>()(part.data() + part.size(), whole.data() + whole.size());
}

TEST(KeptBytes, ViewsOnlyInsideTheLiveRange) {
  const Buffer buffer = std::make_shared<const std::string>("<x>abcdefghijklmnop</x>");
  const std::string_view all = *buffer;
  const std::string elsewhere(all);
  struct Case {
    const char* name;
    std::function<KeptBytes()> keep;
    bool viewed;
    std::string_view bytes;
  };
  const Case cases[] = {
      {"inside", [&] { return KeptBytes::keep(all.substr(3, 16)); }, true, all.substr(3, 16)},
      {"the whole range", [&] { return KeptBytes::keep(all); }, true, all},
      {"equal bytes elsewhere", [&] { return KeptBytes::keep(elsewhere); }, false, all},
      {"running past the range's end",
       [&] {
         const KeptBytesOwner owner(buffer, all.substr(0, 10));
         return KeptBytes::keep(all.substr(5, 10));
       },
       false, all.substr(5, 10)},
      {"a null owner leaves the range in force as it was",
       [&] {
         const KeptBytesOwner none(nullptr, elsewhere);
         return KeptBytes::keep(all.substr(3, 16));
       },
       true, all.substr(3, 16)},
      {"an inner owner's range ends with it",
       [&] {
         const std::string other = "<y/>";
         { const KeptBytesOwner inner(std::make_shared<const std::string>(other), other); }
         return KeptBytes::keep(all.substr(3, 16));
       },
       true, all.substr(3, 16)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KeptBytes kept;
    {
      const KeptBytesOwner owner(buffer, all);
      kept = c.keep();
    }
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept, c.bytes);
    EXPECT_EQ(inside(kept.view(), all), c.viewed);
  }
  // No owner alive, or only a null one: a copy.
  const KeptBytes alone = KeptBytes::keep(all);
  EXPECT_FALSE(inside(alone.view(), all));
  EXPECT_EQ(alone, all);
  const KeptBytesOwner none(nullptr, all);
  EXPECT_FALSE(inside(KeptBytes::keep(all).view(), all));
}

TEST(KeptBytes, PresenceAndBytesMakeEquality) {
  const Buffer buffer = std::make_shared<const std::string>("<a/><a/>");
  KeptBytes viewed;
  {
    const KeptBytesOwner owner(buffer, *buffer);
    viewed = KeptBytes::keep(std::string_view(*buffer).substr(4));
  }
  const KeptBytes copied(std::string("<a/>"));
  EXPECT_EQ(viewed, copied);
  EXPECT_NE(viewed, KeptBytes(std::string("<b/>")));
  EXPECT_EQ(KeptBytes(), KeptBytes());
  // Keeping empty bytes is not keeping none.
  EXPECT_NE(KeptBytes(), KeptBytes(std::string()));
  EXPECT_FALSE(KeptBytes() == std::string_view());
  KeptBytes moved = viewed;
  const KeptBytes taken = std::move(moved);
  EXPECT_EQ(taken, copied);
  EXPECT_FALSE(moved);  // NOLINT: a moved-from value keeps nothing to dangle
  EXPECT_TRUE(moved.view().empty());
  EXPECT_EQ(moved, KeptBytes());
  EXPECT_EQ(viewed.value_or("none"), "<a/>");
  EXPECT_EQ(KeptBytes().value_or("none"), "none");
}

// Shape properties read from inside a live buffer keep a view of it that
// outlives every other holder, and copies of the model share it; the bytes
// go back on write as read.
TEST(KeptBytes, ShapePropertiesSourceOutlivesThePartBytes) {
  const std::string sp =
      "<p:spPr xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
      "xmlns:p=\"urn:p\" bwMode=\"auto\" ><a:xfrm ><a:off x=\"1\" y=\"2\"/><a:ext cx=\"3\" "
      "cy=\"4\"/></a:xfrm><a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom><a:scene3d/>"
      "</p:spPr>";
  Buffer buffer = std::make_shared<const std::string>("<root>" + sp + "</root>");
  const std::string_view bytes = std::string_view(*buffer).substr(6, sp.size());
  ShapePropertiesResult<ShapeProperties> read;
  {
    const KeptBytesOwner owner(buffer, *buffer);
    read = read_shape_properties(bytes, {});
  }
  ASSERT_TRUE(read) << fmt_shape_properties_error(read.error());
  EXPECT_EQ(read->source_xml.view().data(), bytes.data());
  std::optional<ShapeProperties> copy = *read;
  EXPECT_EQ(copy->source_xml.view().data(), bytes.data());
  // Dropped in turn: the buffer's other holder, then the model first read;
  // the copy still holds the buffer, and nothing else does.
  const std::weak_ptr<const std::string> held = buffer;
  buffer.reset();
  read = std::unexpected(ShapePropertiesError());
  EXPECT_FALSE(held.expired());
  EXPECT_EQ(copy->source_xml, sp);
  auto written = shape_properties_bytes_for_write(*copy, "p:spPr");
  ASSERT_TRUE(written) << fmt_shape_properties_error(written.error());
  EXPECT_EQ(*written, sp);
  // An edit is written fresh.
  copy->xfrm->off->x = 7;
  written = shape_properties_bytes_for_write(*copy, "p:spPr");
  ASSERT_TRUE(written) << fmt_shape_properties_error(written.error());
  EXPECT_NE(written->find("x=\"7\""), std::string::npos) << *written;
  copy.reset();
  EXPECT_TRUE(held.expired());
  // Read alone, the source is the model's own copy.
  auto alone = read_shape_properties(sp, {});
  ASSERT_TRUE(alone) << fmt_shape_properties_error(alone.error());
  EXPECT_FALSE(inside(alone->source_xml.view(), sp));
  EXPECT_EQ(alone->source_xml, sp);
}

// The text records keep their source as the shape properties do: read from
// inside a live buffer, a view of it that holds the buffer; read alone, a
// copy. Either way the record goes back on write byte for byte.
TEST(KeptBytes, TextRecordSourcesViewThePartBytes) {
  constexpr std::string_view kA = "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\"";
  // Reads `bytes`; gives the source the record keeps and the record written.
  using Read = std::function<std::optional<std::pair<KeptBytes, std::string>>(std::string_view)>;
  const TextElementScope scope = scope_from_bindings({});
  struct Case {
    const char* name;
    std::string element;
    Read read;
  };
  const Case cases[] = {
      {"paragraph properties",
       "<a:pPr " + std::string(kA) + " algn=\"ctr\"  marL=\"12\"><a:buNone/></a:pPr>",
       [&](std::string_view bytes) -> std::optional<std::pair<KeptBytes, std::string>> {
         auto read = read_paragraph_properties(bytes, scope);
         if (!read) return std::nullopt;
         auto written = write_paragraph_properties_to_bytes(*read);
         if (!written) return std::nullopt;
         return std::pair{read->source_xml, *written};
       }},
      {"list style",
       "<a:lstStyle " + std::string(kA) + "><a:lvl1pPr algn=\"r\" /></a:lstStyle>",
       [&](std::string_view bytes) -> std::optional<std::pair<KeptBytes, std::string>> {
         auto read = read_list_style(bytes, scope);
         if (!read) return std::nullopt;
         std::string written;
         if (!write_list_style(*read, written, "a:lstStyle", {})) return std::nullopt;
         return std::pair{read->source_xml, written};
       }},
      {"default run properties", "<a:defRPr " + std::string(kA) + " sz=\"1800\"  b=\"1\"/>",
       [&](std::string_view bytes) -> std::optional<std::pair<KeptBytes, std::string>> {
         auto read = read_default_run_properties(bytes, scope);
         if (!read) return std::nullopt;
         std::string written;
         xml::Writer w(written);
         if (!write_character_properties(*read, w, "a:defRPr", {})) return std::nullopt;
         return std::pair{read->source_xml, written};
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Buffer buffer = std::make_shared<const std::string>("<root>" + c.element + "</root>");
    const std::string_view bytes = std::string_view(*buffer).substr(6, c.element.size());
    std::optional<std::pair<KeptBytes, std::string>> read;
    {
      const KeptBytesOwner owner(buffer, *buffer);
      read = c.read(bytes);
    }
    ASSERT_TRUE(read);
    EXPECT_EQ(read->first.view().data(), bytes.data());
    EXPECT_EQ(read->second, c.element);
    // The record alone holds the buffer now.
    const std::weak_ptr<const std::string> held = buffer;
    buffer.reset();
    EXPECT_FALSE(held.expired());
    EXPECT_EQ(read->first, c.element);
    read.reset();
    EXPECT_TRUE(held.expired());
    auto alone = c.read(c.element);
    ASSERT_TRUE(alone);
    EXPECT_FALSE(inside(alone->first.view(), c.element));
    EXPECT_EQ(alone->first, c.element);
    EXPECT_EQ(alone->second, c.element);
  }
}

}  // namespace
}  // namespace quarn::dml
