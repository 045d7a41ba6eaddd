// The 2D transform model (a:xfrm, p:xfrm, and a group's a:xfrm with chOff
// and chExt).
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "dml/namespaces.hh"

namespace quarn::dml {

struct Point2D {
  std::int64_t x = 0, y = 0;
  friend bool operator==(const Point2D&, const Point2D&) = default;
};
struct Size2D {
  std::int64_t cx = 0, cy = 0;  // never negative when read
  friend bool operator==(const Size2D&, const Size2D&) = default;
};

struct Transform2D {
  std::int32_t rot = 0;  // 60000ths of a degree
  bool flip_h = false;
  bool flip_v = false;
  std::optional<Point2D> off;
  std::optional<Size2D> ext;
  std::optional<Point2D> ch_off;
  std::optional<Size2D> ch_ext;
  // Attributes of the transform element other than rot, flipH and flipV, in
  // document order, values decoded. Kept so a rewrite loses nothing.
  AttributePairs attributes;
  // 0 before off, 1 after off, 2 after ext, 3 after chOff, 4 after chExt.
  std::vector<OpaqueToken> opaque;
  friend bool operator==(const Transform2D&, const Transform2D&) = default;
};

struct TransformError {
  enum class Kind : std::uint8_t {
    kXml,
    kUnexpectedElement,
    kMissingAttribute,
    kInvalidAttribute,
    kZeroChildExtent,
    kNonFiniteMatrix,
  };
  Kind kind = Kind::kXml;
  std::optional<OxmlError> xml;
  std::string element;    // UnexpectedElement (qualified), Missing/Invalid (local)
  std::string attribute;  // Missing/Invalid
  std::string value;      // Invalid; ZeroChildExtent: the axis name

  TransformError() = default;
  TransformError(OxmlError e) : kind(Kind::kXml), xml(std::move(e)) {}  // NOLINT
};

[[nodiscard]] std::string fmt_transform_error(const TransformError& error);

[[nodiscard]] bool transform2d_equal(const Transform2D& a, const Transform2D& b);

}  // namespace quarn::dml

#include "xml/writer.hh"

namespace quarn::dml {

// The bytes of one transform element (a:xfrm, p:xfrm, any prefix); events
// before it are skipped. Namespaces play no part in reading a transform, so
// the bindings in force where it stands are accepted and not needed.
[[nodiscard]] std::expected<Transform2D, TransformError> read_transform2d(
    std::string_view bytes, const NamespaceBindings& bindings = {});
// `name` is a:xfrm or p:xfrm; the children are always written under a.
[[nodiscard]] std::expected<void, TransformError> write_transform2d(xml::Writer& writer,
                                                                    const Transform2D& xfrm,
                                                                    std::string_view name);
[[nodiscard]] std::expected<std::string, TransformError> transform_to_xml(
    const Transform2D& xfrm);

}  // namespace quarn::dml
