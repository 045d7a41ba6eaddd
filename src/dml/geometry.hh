// The geometry of a DrawingML shape: a preset (`a:prstGeom`, a catalogue
// name with adjust values) or a custom geometry (`a:custGeom`: guides, text
// rectangle, paths).
//
// The records type what evaluation computes with; every child element the
// readers do not type is kept verbatim as an xml::OpaqueToken whose position
// says where the writer puts it back. Records own everything they hold: a
// copy is a deep copy and nothing points into the text that was read.
//
// Equality (operator==) is structural and ordered: optional parts both
// absent or both present and equal, lists by length then in order, texts by
// bytes, literals as numbers (0 equals -0; literals are always finite),
// preserved children by position and bytes.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "dml/geometry_error.hh"
#include "dml/table_box.hh"
#include "xml/opaque.hh"

namespace quarn::dml {

// The 17 formula operations, in the order of their tokens below.
enum class GuideOperation : uint8_t {
  MulDiv, AddSub, AddDiv, IfElse, Abs, At2, Cat2, Cos, Max, Min, Mod, Pin,
  Sat2, Sin, Sqrt, Tan, Val,
};
inline constexpr int kGuideOperationCount = 17;

// The token in `fmla` ("*/", "+-", ...).
std::string_view guide_operation_token(GuideOperation op);
// The name used in evaluation messages ("MulDiv", ...).
std::string_view guide_operation_name(GuideOperation op);
// The fixed number of operands.
int guide_operation_arity(GuideOperation op);
// The operation whose token is exactly `token`, or none.
std::optional<GuideOperation> guide_operation_from_token(std::string_view token);

// A formula operand, coordinate, radius or angle: a finite literal or a
// guide name (non-empty text as written). Sixteen bytes: custom geometry
// holds millions of them on large decks. A name of up to eight bytes is
// kept inline, a longer one on the heap; copies are deep.
class GuideOperand {
 public:
  GuideOperand() = default;  // the literal 0
  GuideOperand(const GuideOperand& o) { copy_from(o); }
  GuideOperand(GuideOperand&& o) noexcept : u_(o.u_), size_(o.size_), kind_(o.kind_) {
    o.kind_ = Kind::Literal;
    o.u_.number = 0;
  }
  GuideOperand& operator=(const GuideOperand& o) {
    if (this != &o) {
      release();
      copy_from(o);
    }
    return *this;
  }
  GuideOperand& operator=(GuideOperand&& o) noexcept {
    if (this != &o) {
      release();
      u_ = o.u_;
      size_ = o.size_;
      kind_ = o.kind_;
      o.kind_ = Kind::Literal;
      o.u_.number = 0;
    }
    return *this;
  }
  ~GuideOperand() { release(); }

  static GuideOperand literal(double v) {
    GuideOperand o;
    o.u_.number = v;
    return o;
  }
  static GuideOperand guide(std::string_view name);
  bool is_literal() const { return kind_ == Kind::Literal; }
  double number() const { return u_.number; }
  std::string_view name() const {
    return kind_ == Kind::InlineName ? std::string_view(u_.inline_name, size_)
                                     : std::string_view(u_.heap_name, size_);
  }

  // Literals compare as numbers, names by bytes.
  friend bool operator==(const GuideOperand& a, const GuideOperand& b) {
    if (a.is_literal() || b.is_literal()) {
      return a.is_literal() && b.is_literal() && a.u_.number == b.u_.number;
    }
    return a.name() == b.name();
  }

 private:
  enum class Kind : std::uint8_t { Literal, InlineName, HeapName };
  void release() {
    if (kind_ == Kind::HeapName) delete[] u_.heap_name;
    kind_ = Kind::Literal;
  }
  void copy_from(const GuideOperand& o);

  union {
    double number;
    char inline_name[8];
    char* heap_name;
  } u_{.number = 0};
  std::uint32_t size_ = 0;
  Kind kind_ = Kind::Literal;
};
static_assert(sizeof(GuideOperand) == 16);

// One `a:gd`: the formula text is not kept, the writer rebuilds it.
struct GeometryGuide {
  std::string name;
  GuideOperation operation = GuideOperation::Val;
  std::vector<GuideOperand> operands;  // as many as the operation's arity

  bool operator==(const GeometryGuide&) const = default;
};

// `a:avLst` or `a:gdLst`.
struct GuideList {
  std::vector<GeometryGuide> guides;
  // Children of each `a:gd`, parallel to `guides`, all at position 0.
  std::vector<xml::OpaqueTokens> guide_children;
  // Other children of the list, each at the number of guides before it.
  xml::OpaqueTokens preserved;

  bool operator==(const GuideList&) const = default;
};

// `a:rect`: the text rectangle.
struct TextRectangle {
  GuideOperand l, t, r, b;
  xml::OpaqueTokens preserved;  // all at position 0

  bool operator==(const TextRectangle&) const = default;
};

// `a:pt`.
struct PathPoint {
  GuideOperand x, y;
  xml::OpaqueTokens preserved;  // all at position 0

  bool operator==(const PathPoint&) const = default;
};

enum class PathCommandKind : uint8_t { MoveTo, LnTo, CubicBezTo, ArcTo, Close };

struct ArcParameters {
  GuideOperand w_r, h_r, st_ang, sw_ang;

  bool operator==(const ArcParameters&) const = default;
};

// One drawing command. `points` holds one point for MoveTo and LnTo, three
// (two control points, then the end) for CubicBezTo, none otherwise; `arc`
// is set for ArcTo only. Preserved children of MoveTo, LnTo and CubicBezTo
// carry the number of points read before them; of ArcTo and Close, 0.
struct PathCommand {
  PathCommandKind kind = PathCommandKind::Close;
  std::vector<PathPoint> points;
  OptionalBox<ArcParameters> arc;  // on the heap: most commands are not arcs
  xml::OpaqueTokens preserved;

  static PathCommand move_to(PathPoint p);
  static PathCommand line_to(PathPoint p);
  static PathCommand cubic_to(PathPoint c1, PathPoint c2, PathPoint end);
  static PathCommand arc_to(GuideOperand w_r, GuideOperand h_r, GuideOperand st_ang,
                            GuideOperand sw_ang);
  static PathCommand close();

  bool operator==(const PathCommand&) const = default;
};

// `a:path`.
struct GeometryPath {
  std::optional<double> w, h;  // finite, not below zero
  std::optional<std::string> fill;
  std::optional<bool> stroke, extrusion_ok;
  std::vector<PathCommand> commands;
  // Children that are not commands (`a:quadBezTo` among them), each at the
  // number of commands read before it.
  xml::OpaqueTokens preserved;

  bool operator==(const GeometryPath&) const = default;
};

// `a:pathLst`.
struct PathList {
  std::vector<GeometryPath> paths;
  xml::OpaqueTokens preserved;  // each at the number of paths before it

  bool operator==(const PathList&) const = default;
};

// Schema slots of the children of `a:custGeom`; a preserved child carries
// the highest slot among the typed children read before it.
enum CustomGeometrySlot : uint64_t {
  kSlotStart = 0,
  kSlotAdjustGuides = 1,
  kSlotFormulaGuides = 2,
  kSlotHandles = 3,
  kSlotConnectionSites = 4,
  kSlotTextRectangle = 5,
  kSlotPathList = 6,
};

// `a:custGeom`.
struct CustomGeometry {
  std::optional<GuideList> adjust_guides;   // a:avLst
  std::optional<GuideList> formula_guides;  // a:gdLst
  std::optional<TextRectangle> text_rectangle;
  PathList path_list;
  xml::OpaqueTokens preserved;  // positions are CustomGeometrySlot values

  bool operator==(const CustomGeometry&) const = default;
};

// `a:prstGeom`.
struct PresetGeometry {
  std::string preset;  // `prst` as written; checked only when made new
  std::optional<GuideList> adjust_list;  // an empty a:avLst is present, empty
  xml::OpaqueTokens preserved;  // 0 read before the adjust list, 1 after it

  bool operator==(const PresetGeometry&) const = default;
};

// The named comparisons of the model, for callers that compare parts.
inline bool guide_list_equal(const GuideList& a, const GuideList& b) { return a == b; }
inline bool path_point_equal(const PathPoint& a, const PathPoint& b) { return a == b; }

// The geometry of a shape: one choice, never both kinds. A second geometry
// element of a shape-properties element stays a preserved child there.
using Geometry = std::variant<PresetGeometry, CustomGeometry>;

}  // namespace quarn::dml
