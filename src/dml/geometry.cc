/*
 * Backs the guide operation lookups with one table, gives GuideOperand its name storage, and
 * builds PathCommand values whose kind agrees with their points or arc. Operands own their long
 * names, so copying one allocates again, while moving one hands the buffer over.
 */
#include "dml/geometry.hh"

#include <algorithm>
#include <cstring>
#include <utility>

namespace quarn::dml {

namespace {

struct OperationInfo {
  std::string_view token;
  std::string_view name;
  int arity;
};

// Row order must match GuideOperation: info() indexes by the enum value and
// guide_operation_from_token casts a row index back. Row 3, for example, is "?:", so IfElse gets
// arity 3. Swapped rows would still compile.
constexpr std::array<OperationInfo, kGuideOperationCount> kOperations{{
    {"*/", "MulDiv", 3},
    {"+-", "AddSub", 3},
    {"+/", "AddDiv", 3},
    {"?:", "IfElse", 3},
    {"abs", "Abs", 1},
    {"at2", "At2", 2},
    {"cat2", "Cat2", 3},
    {"cos", "Cos", 2},
    {"max", "Max", 2},
    {"min", "Min", 2},
    {"mod", "Mod", 3},
    {"pin", "Pin", 3},
    {"sat2", "Sat2", 3},
    {"sin", "Sin", 2},
    {"sqrt", "Sqrt", 1},
    {"tan", "Tan", 2},
    {"val", "Val", 1},
}};

const OperationInfo& info(GuideOperation op) { return kOperations[static_cast<size_t>(op)]; }

}  // namespace

std::string_view guide_operation_token(GuideOperation op) { return info(op).token; }
std::string_view guide_operation_name(GuideOperation op) { return info(op).name; }
int guide_operation_arity(GuideOperation op) { return info(op).arity; }

std::optional<GuideOperation> guide_operation_from_token(std::string_view token) {
  for (size_t i = 0; i < kOperations.size(); ++i) {
    if (kOperations[i].token == token) return static_cast<GuideOperation>(i);
  }
  return std::nullopt;
}

GuideOperand GuideOperand::guide(std::string_view name) {
  GuideOperand o;
  o.size_ = static_cast<std::uint32_t>(name.size());
  // The limit is eight bytes: a name of eight is stored inline, one of nine is allocated. No
  // terminator is stored, so size_ alone marks the end.
  if (name.size() <= sizeof o.u_.inline_name) {
    o.kind_ = Kind::InlineName;
    std::memcpy(&o.u_, name.data(), name.size());
  } else {
    o.kind_ = Kind::HeapName;
    o.u_.heap_name = new char[name.size()];
    std::copy(name.begin(), name.end(), o.u_.heap_name);
  }
  return o;
}

// Expects this operand to hold no heap name; the copy constructor starts from a literal and copy
// assignment releases first.
void GuideOperand::copy_from(const GuideOperand& o) {
  if (o.kind_ == Kind::HeapName) {
    *this = guide(o.name());
  } else {
    u_ = o.u_;
    size_ = o.size_;
    kind_ = o.kind_;
  }
}

PathCommand PathCommand::move_to(PathPoint p) {
  PathCommand c;
  c.kind = PathCommandKind::MoveTo;
  c.points.push_back(std::move(p));
  return c;
}

PathCommand PathCommand::line_to(PathPoint p) {
  PathCommand c;
  c.kind = PathCommandKind::LnTo;
  c.points.push_back(std::move(p));
  return c;
}

PathCommand PathCommand::cubic_to(PathPoint c1, PathPoint c2, PathPoint end) {
  PathCommand c;
  c.kind = PathCommandKind::CubicBezTo;
  c.points.push_back(std::move(c1));
  c.points.push_back(std::move(c2));
  c.points.push_back(std::move(end));
  return c;
}

PathCommand PathCommand::arc_to(GuideOperand w_r, GuideOperand h_r, GuideOperand st_ang,
                                GuideOperand sw_ang) {
  PathCommand c;
  c.kind = PathCommandKind::ArcTo;
  c.arc = ArcParameters{std::move(w_r), std::move(h_r), std::move(st_ang), std::move(sw_ang)};
  return c;
}

// Relies on the default kind being Close, with no points and no arc.
PathCommand PathCommand::close() { return PathCommand{}; }

}  // namespace quarn::dml
