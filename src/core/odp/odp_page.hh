// The pages of a parsed OpenDocument presentation as import records:
// frames with a text box, a picture or a table, rectangular custom shapes
// and notes become objects; what cannot be imported becomes a dropped
// record with its message. Lengths are read into EMU, text markup into
// plain text.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hh"
#include "core/odp/odp_xml.hh"

namespace quarn::core {

struct OdpGeometry {
  int64_t x = 0, y = 0, width = 0, height = 0;
};

struct OdpObject {
  enum class Kind : uint8_t { kTextBox, kRectangle, kTable, kImage, kDropped };
  Kind kind = Kind::kDropped;
  OdpGeometry geometry;
  std::string text;  // text box and rectangle text, image href, dropped message
  std::vector<std::vector<std::string>> rows;  // table cells
};

struct OdpPage {
  std::optional<std::string> name;
  std::optional<std::string> style_name;  // draw:style-name, a drawing-page style
  std::vector<OdpObject> objects;
  std::optional<std::string> notes;
};

inline constexpr size_t kOdpPageObjectLimit = 10000;
inline constexpr size_t kOdpTableCellLimit = 65536;
inline constexpr uint64_t kOdpSpaceRunLimit = 10000;

// The bytes of the archive entry an image href names, if any: lets a frame
// of several image alternatives pick the one the importer can carry.
using OdpImageBytes = std::function<std::optional<std::string_view>(std::string_view href)>;

// Every draw:page among the children of office:presentation, in order.
[[nodiscard]] Result<std::vector<OdpPage>> read_odp_pages(const OdpXmlElement& presentation,
                                                          const OdpImageBytes& image_bytes);
[[nodiscard]] Result<OdpGeometry> read_odp_frame_geometry(const OdpXmlElement& element);
[[nodiscard]] Result<int64_t> parse_odp_length(std::string_view text);
[[nodiscard]] Result<int64_t> parse_odp_extent(std::string_view text);
// Paragraphs joined by line feeds, line breaks as vertical tabs, tabs kept;
// leading and trailing line feeds removed.
[[nodiscard]] std::string read_odp_text(const OdpXmlElement& element);

}  // namespace quarn::core
