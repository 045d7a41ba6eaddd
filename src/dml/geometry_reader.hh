// Readers of `a:custGeom` and `a:prstGeom` text into the geometry model.
//
// Elements and attributes are matched by local name; the prefix is not
// resolved. Typed children are read where they stand (order is not
// checked); every other child element is kept verbatim with its position;
// text, comments and processing instructions are dropped; attributes that
// are not typed are not kept. The first error ends the read.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "dml/geometry.hh"
#include "dml/geometry_error.hh"
#include "xml/thread_switch.hh"
#include "xml/tokenizer.hh"

namespace quarn::dml {

// The text (UTF-8) of one `a:custGeom` element, as captured from a part or
// as stored in the preset catalogue.
[[nodiscard]] GeometryResult<CustomGeometry> read_custom_geometry(std::string_view text);

// The same read on from `reader`, which has just returned the element's
// start tag `root`, through its end tag.
[[nodiscard]] GeometryResult<CustomGeometry> read_custom_geometry_in(xml::Reader& reader,
                                                                    const xml::Event& root);

// The text of one `a:prstGeom` element.
[[nodiscard]] GeometryResult<PresetGeometry> read_preset_geometry(std::string_view text);

// Reads an `a:avLst` or `a:gdLst` whose start tag the reader has just
// returned, through its end tag. `local_name` ("avLst" or "gdLst") names
// the list in messages.
[[nodiscard]] GeometryResult<GuideList> read_guide_list(xml::Reader& reader,
                                                        std::string_view local_name);

// An operand or coordinate text: a finite number is a literal, any other
// non-empty text a guide name as written.
[[nodiscard]] GeometryResult<GuideOperand> parse_guide_operand(std::string_view text);

// The value of the first attribute with that local name, references
// resolved; MissingAttribute (element's local name, attribute) without it.
[[nodiscard]] GeometryResult<std::string> required_attribute(const xml::StartTag& tag,
                                                             std::string_view local_name);

// The value of the first attribute with that local name, references
// resolved, or none. A value that is not UTF-8 or cannot be decoded counts
// as absent; malformed attributes are skipped.
std::optional<std::string> optional_attribute(const xml::StartTag& tag,
                                              std::string_view local_name);

// The part of a qualified name after its first colon.
std::string_view geometry_local_name(std::string_view qname);

// When `text` (a preserved child) is an `a:quadBezTo`, its control point
// and end point; none for any other element.
[[nodiscard]] GeometryResult<std::optional<std::array<PathPoint, 2>>> read_quad_bezier_token(
    std::string_view text);

// While one lives, geometry on this thread reads every guide, text
// rectangle, path, command and point the general way (each attribute asked
// for walked and decoded, each record built apart and moved in), instead of
// the direct road for those whose attributes are written plainly, so that
// tests can hold both ways to the same records and faults.
class ReadGeometryStepwiseWhileAlive : xml::ThreadSwitch {
 public:
  ReadGeometryStepwiseWhileAlive();
};

namespace detail {
// How many path commands this thread has read straight from their bytes,
// stepping the reader over them: tests tell by it that the road is taken.
[[nodiscard]] std::size_t plain_commands_stepped_on_thread();
// How many connection-site lists this thread has kept straight from their
// bytes, stepping the reader over their sites.
[[nodiscard]] std::size_t plain_connection_lists_stepped_on_thread();
}  // namespace detail

}  // namespace quarn::dml
