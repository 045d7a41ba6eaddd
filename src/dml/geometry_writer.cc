/*
 * Serialises a geometry model into one XML element, built in a local string through an
 * xml::Writer. Typed children and preserved tokens are interleaved by position: the tokens at i
 * come before typed child i, and those at the child count come after the last one. The two
 * geometry elements work the same way, with positions that stand between their sections. No step
 * reports an error itself; the writer's state is read once at the end, before the string is handed
 * over.
 */
#include "dml/geometry_writer.hh"

#include "dml/geometry_number.hh"
#include "xml/opaque.hh"
#include "xml/writer.hh"

namespace quarn::dml {

namespace {

void geometry_writer_write_tokens_at(xml::Writer& w, const xml::OpaqueTokens& tokens, uint64_t position) {
  xml::write_opaque_tokens_at(w, tokens, position);
}

// Start tag with its attributes already written by the caller: the
// preserved children (all at position 0), then the end tag; the writer
// closes an element with nothing inside as an empty element.
void finish_leaf(xml::Writer& w, std::string_view name, const xml::OpaqueTokens& children) {
  geometry_writer_write_tokens_at(w, children, 0);
  w.end(name);
}

// With two guides the output order is tokens at 0, guide 0, tokens at 1, guide 1, tokens at 2.
void write_guide_list(xml::Writer& w, std::string_view name, const GuideList& list) {
  w.start(name);
  // One buffer serves all guides; the assign in the loop discards the previous formula.
  std::string fmla;
  for (size_t i = 0; i < list.guides.size(); ++i) {
    geometry_writer_write_tokens_at(w, list.preserved, i);
    const auto& guide = list.guides[i];
    // The formula is the operation's token, then each operand after one space: operands w, 1 and 2
    // append " w 1 2". The operand count is not compared with the operation's arity here.
    fmla.assign(guide_operation_token(guide.operation));
    for (const auto& operand : guide.operands) {
      fmla += ' ';
      fmla += guide_operand_text(operand);
    }
    w.start("a:gd");
    w.attr("name", guide.name);
    w.attr("fmla", fmla);
    // guide_children runs parallel to guides but may be shorter; a guide beyond its end is written
    // without children.
    static const xml::OpaqueTokens kNone;
    finish_leaf(w, "a:gd", i < list.guide_children.size() ? list.guide_children[i] : kNone);
  }
  // An empty list also comes through here, with position 0, so its preserved tokens are still
  // written.
  geometry_writer_write_tokens_at(w, list.preserved, list.guides.size());
  w.end(name);
}

// Both attributes have to be written before finish_leaf, which may add children and then ends the
// element.
void write_point(xml::Writer& w, const PathPoint& point) {
  w.start("a:pt");
  w.attr("x", guide_operand_text(point.x));
  w.attr("y", guide_operand_text(point.y));
  finish_leaf(w, "a:pt", point.preserved);
}

// The kind decides which fields are written: points for the first three, arc for ArcTo, and only
// the preserved children for Close. The number of points is not checked against the kind.
void write_command(xml::Writer& w, const PathCommand& command) {
  switch (command.kind) {
    case PathCommandKind::MoveTo:
    case PathCommandKind::LnTo:
    case PathCommandKind::CubicBezTo: {
      const char* name = command.kind == PathCommandKind::MoveTo ? "a:moveTo"
                         : command.kind == PathCommandKind::LnTo ? "a:lnTo"
                                                                 : "a:cubicBezTo";
      w.start(name);
      for (size_t i = 0; i < command.points.size(); ++i) {
        geometry_writer_write_tokens_at(w, command.preserved, i);
        write_point(w, command.points[i]);
      }
      // For a curve with three points this is position 3, after the last point.
      geometry_writer_write_tokens_at(w, command.preserved, command.points.size());
      w.end(name);
      return;
    }
    case PathCommandKind::ArcTo: {
      w.start("a:arcTo");
      // An ArcTo without arc values becomes an element with no attributes.
      if (command.arc) {
        w.attr("wR", guide_operand_text(command.arc->w_r));
        w.attr("hR", guide_operand_text(command.arc->h_r));
        w.attr("stAng", guide_operand_text(command.arc->st_ang));
        w.attr("swAng", guide_operand_text(command.arc->sw_ang));
      }
      finish_leaf(w, "a:arcTo", command.preserved);
      return;
    }
    case PathCommandKind::Close:
      w.start("a:close");
      finish_leaf(w, "a:close", command.preserved);
      return;
  }
}

// An empty optional leaves its attribute out, which keeps "not given" apart from an explicit
// value: stroke set to false writes "0", an empty stroke writes nothing.
void write_path(xml::Writer& w, const GeometryPath& path) {
  w.start("a:path");
  if (path.w) w.attr("w", format_geometry_number(*path.w));
  if (path.h) w.attr("h", format_geometry_number(*path.h));
  if (path.fill) w.attr("fill", *path.fill);
  if (path.stroke) w.attr("stroke", *path.stroke ? "1" : "0");
  if (path.extrusion_ok) w.attr("extrusionOk", *path.extrusion_ok ? "1" : "0");
  for (size_t i = 0; i < path.commands.size(); ++i) {
    geometry_writer_write_tokens_at(w, path.preserved, i);
    write_command(w, path.commands[i]);
  }
  geometry_writer_write_tokens_at(w, path.preserved, path.commands.size());
  w.end("a:path");
}

void write_path_list(xml::Writer& w, const PathList& list) {
  w.start("a:pathLst");
  for (size_t i = 0; i < list.paths.size(); ++i) {
    geometry_writer_write_tokens_at(w, list.preserved, i);
    write_path(w, list.paths[i]);
  }
  geometry_writer_write_tokens_at(w, list.preserved, list.paths.size());
  // Closes the start tag: the list keeps its start and end tag even when
  // it holds nothing.
  w.raw_span({});
  w.end("a:pathLst");
}

// Ends a write. The writer must not be used afterwards, since its target string is moved out;
// `out` is an lvalue reference, so returning it without std::move would copy the text.
GeometryResult<std::string> finish(xml::Writer& w, std::string& out) {
  if (!w.ok()) return std::unexpected(GeometryError::xml("geometry writer misuse"));
  return std::move(out);
}

}  // namespace

std::string guide_operand_text(const GuideOperand& operand) {
  return operand.is_literal() ? format_geometry_number(operand.number())
                              : std::string(operand.name());
}

// The order of the calls is the order of the child elements. Each slot after kSlotStart is written
// behind the section it is named for, whether or not that section is present.
GeometryResult<std::string> write_custom_geometry(const CustomGeometry& g) {
  std::string out;
  xml::Writer w(out);
  w.start("a:custGeom");
  geometry_writer_write_tokens_at(w, g.preserved, kSlotStart);
  if (g.adjust_guides) write_guide_list(w, "a:avLst", *g.adjust_guides);
  geometry_writer_write_tokens_at(w, g.preserved, kSlotAdjustGuides);
  if (g.formula_guides) write_guide_list(w, "a:gdLst", *g.formula_guides);
  // Handles and connection sites have no typed section here, so three slots follow one another
  // directly.
  geometry_writer_write_tokens_at(w, g.preserved, kSlotFormulaGuides);
  geometry_writer_write_tokens_at(w, g.preserved, kSlotHandles);
  geometry_writer_write_tokens_at(w, g.preserved, kSlotConnectionSites);
  if (g.text_rectangle) {
    w.start("a:rect");
    w.attr("l", guide_operand_text(g.text_rectangle->l));
    w.attr("t", guide_operand_text(g.text_rectangle->t));
    w.attr("r", guide_operand_text(g.text_rectangle->r));
    w.attr("b", guide_operand_text(g.text_rectangle->b));
    finish_leaf(w, "a:rect", g.text_rectangle->preserved);
  }
  geometry_writer_write_tokens_at(w, g.preserved, kSlotTextRectangle);
  // Unlike the sections before it, the path list is written unconditionally, even with no paths.
  write_path_list(w, g.path_list);
  geometry_writer_write_tokens_at(w, g.preserved, kSlotPathList);
  w.end("a:custGeom");
  return finish(w, out);
}

GeometryResult<std::string> write_preset_geometry(const PresetGeometry& g) {
  std::string out;
  xml::Writer w(out);
  w.start("a:prstGeom");
  w.attr("prst", g.preset);
  geometry_writer_write_tokens_at(w, g.preserved, 0);
  if (g.adjust_list) write_guide_list(w, "a:avLst", *g.adjust_list);
  // Position 1 means after the adjust list. Without a list, the tokens at 0 and 1 simply follow
  // each other.
  geometry_writer_write_tokens_at(w, g.preserved, 1);
  w.end("a:prstGeom");
  return finish(w, out);
}

GeometryResult<std::string> write_geometry(const Geometry& geometry) {
  if (const auto* preset = std::get_if<PresetGeometry>(&geometry)) {
    return write_preset_geometry(*preset);
  }
  // std::get throws std::bad_variant_access for an alternative that is neither of these two, so a
  // new one would need its own branch.
  return write_custom_geometry(std::get<CustomGeometry>(geometry));
}

}  // namespace quarn::dml
