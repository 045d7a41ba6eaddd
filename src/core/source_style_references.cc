/*
 * Folds theme formatting into shapes so that they no longer depend on their p:style. Groups are
 * walked recursively and each p:sp goes through one sequence: its own properties are normalised,
 * the fill, line and effect references are resolved and merged beneath them, the font reference is
 * pushed down into the text, and the style is replaced last. Work is done in place and stops at
 * the first refusal, so after an error some shapes, or part of one, may already be changed. The
 * font lookup stands apart from the walk and can be called alone.
 */
#include "core/source_style_references.hh"

#include "core/inherited_text_styles.hh"
#include "core/theme_style_reference.hh"
#include "dml/fill.hh"
#include "dml/line.hh"
#include "dml/line_text.hh"
#include "dml/shape_properties_merge.hh"
#include "dml/text_body_model.hh"
#include "dml/text_error.hh"
#include "dml/text_inherit.hh"
#include "pml/shape_style_neutralize.hh"
#include "xml/conformance.hh"
#include "xml/writer.hh"

namespace quarn::core {
namespace {

// Refusals raised in this file take this form, so the caller learns which part could not be baked;
// errors from the theme resolver and from bake_run_properties are passed on as they come.
PresentationError source_style_references_refused(std::string_view part, std::string reason) {
  return PresentationError::malformed_part(std::string(part), std::move(reason));
}

// Namespace declarations sit among a line's attributes but carry no formatting, so the overlay
// passes over them instead of refusing the line.
bool source_style_references_is_declaration(std::string_view name) { return name == "xmlns" || name.starts_with("xmlns:"); }

// The shape's own line over the theme's: what the own line lacks comes from
// the theme's, each part whole; of the theme line's attributes only algn
// and cmpd are carried.
Result<void> overlay_line(dml::LineProperties& own, const dml::LineProperties& theme, std::string_view part) {
  // Both refusals come before the first assignment, so a line that cannot be overlaid leaves `own`
  // as it was. Opaque tokens have no field to be merged into, and dropping them would silently
  // change the look.
  if (!theme.tokens.empty()) return std::unexpected(source_style_references_refused(part, "unrepresentable opaque source line-style overlay"));
  for (const auto& [name, value] : theme.attributes) {
    if (name != "algn" && name != "cmpd" && !source_style_references_is_declaration(name)) {
      return std::unexpected(source_style_references_refused(part, "unrepresentable opaque source line-style owner attribute"));
    }
  }
  // An own line with only a width of 12700, over a theme line with width 9525 and a dash, keeps
  // 12700 and gains the dash. A fill of its own hides the theme's fill entirely; the two are not
  // blended.
  if (!own.w) own.w = theme.w;
  if (!own.cap) own.cap = theme.cap;
  if (!own.fill) own.fill = theme.fill;
  if (!own.dash) own.dash = theme.dash;
  if (!own.join) own.join = theme.join;
  if (!own.head_end) own.head_end = theme.head_end;
  if (!own.tail_end) own.tail_end = theme.tail_end;
  for (const auto& [name, value] : theme.attributes) {
    if (name != "algn" && name != "cmpd") continue;
    // An attribute the shape already has wins, and it must not be appended again, since an XML
    // element cannot carry the same attribute twice.
    bool present = false;
    for (const auto& [own_name, own_value] : own.attributes) present = present || own_name == name;
    if (!present) own.attributes.emplace_back(name, value);
  }
  return {};
}


// Builds, for each paragraph, the character properties that apply beneath its own: the theme font
// lowest, then the list style's defaults, then the list style's entry for the paragraph's level.
// That result is baked into the paragraph's defaults, its runs, breaks and fields, and its end
// mark. The body's list style is read but not changed.
Result<void> bake_font_reference(dml::TextBody& body, const dml::TextCharacterProperties& theme_font,
                                 std::string_view part) {
  const dml::TextListStyle style = body.list_style.has_value() ? *body.list_style : dml::TextListStyle{};
  for (dml::TextParagraph& paragraph : body.paragraphs) {
    // Started afresh for each paragraph, since the level's layer differs between them and must not
    // leak into the next one.
    dml::OptionalBox<dml::TextCharacterProperties> defaults;
    defaults.emplace(theme_font);
    // Lays `own` over what has been gathered so far, so the order of the calls below is the order
    // of precedence, the last being the strongest.
    auto over = [&](const dml::OptionalBox<dml::TextCharacterProperties>& own) -> Result<void> {
      if (!own.has_value()) return {};
      auto merged = dml::inherit_character_properties(*own, *defaults);
      if (!merged) return std::unexpected(source_style_references_refused(part, dml::to_string(merged.error())));
      defaults.emplace(std::move(*merged));
      return {};
    };
    if (style.default_properties) {
      if (auto ok = over(style.default_properties->defRPr); !ok) return ok;
    }
    // Levels count from 0: a paragraph without lvl uses levels[0], and lvl 2 uses levels[2], the
    // third entry. A level beyond the array adds no layer.
    const std::uint8_t level =
        paragraph.properties.has_value() && paragraph.properties->lvl ? *paragraph.properties->lvl : 0;
    if (level < style.levels.size() && style.levels[level]) {
      if (auto ok = over(style.levels[level]->defRPr); !ok) return ok;
    }
    // A paragraph without properties gets an empty set so that there is a defRPr to bake into,
    // along with the namespace bindings that belong to the defaults.
    if (!paragraph.properties.has_value()) {
      paragraph.properties.emplace();
      paragraph.properties->bindings = defaults->scope_bindings;
    }
    if (auto ok = bake_run_properties(paragraph.properties->defRPr, *defaults, part); !ok) return ok;
    for (dml::TextRunElement& element : paragraph.run_elements) {
      // Stays a success for an element of some other kind, which is passed over unchanged.
      Result<void> baked;
      if (auto* run = std::get_if<dml::TextRun>(&element)) {
        baked = bake_run_properties(run->properties, *defaults, part);
      } else if (auto* line_break = std::get_if<dml::TextLineBreak>(&element)) {
        baked = bake_run_properties(line_break->properties, *defaults, part);
      } else if (auto* field = std::get_if<dml::BoxedField>(&element)) {
        baked = bake_run_properties((*field)->properties, *defaults, part);
      }
      if (!baked) return baked;
    }
    if (auto ok = bake_run_properties(paragraph.end_paragraph_properties, *defaults, part); !ok) return ok;
  }
  return {};
}

// Bakes one shape. The order matters: each merge takes the result of the one before as the shape's
// own side, and the style is given up only once every reference has been used.
Result<void> bake_shape(pml::SpShape& shape, std::string_view theme_xml, const dml::ThemeData& theme,
                        std::string_view part) {
  auto properties_error = [&](const dml::ShapePropertiesError& e) {
    return source_style_references_refused(part, dml::fmt_shape_properties_error(e));
  };
  // Merging with empty properties runs even for a shape without a style, so a shape the merge
  // cannot handle is refused here in either case.
  auto own = dml::merge_inherited_shape_properties(shape.shape_properties, dml::ShapeProperties{});
  if (!own) return std::unexpected(properties_error(own.error()));
  shape.shape_properties = std::move(*own);
  if (!shape.style) return {};
  // This result is only read, for the references below; the shape keeps its style until the second
  // call, with true, at the end.
  auto style = pml::neutralize_source_styles(**shape.style, false);
  if (!style) return std::unexpected(source_style_references_refused(part, xml::to_string(style.error())));
  struct Row {
    const dml::StyleMatrixReference* reference;
    bool fill;
    std::string_view list;
  };
  // Only the fill row is flagged, because its index alone can point into a second list, the
  // background fills.
  const Row rows[] = {{&style->fill_ref, true, "fillStyleLst"},
                      {&style->ln_ref, false, "lnStyleLst"},
                      {&style->effect_ref, false, "effectStyleLst"}};
  for (const Row& row : rows) {
    std::uint32_t index = row.reference->idx;
    // Index 0 selects no theme entry, so the shape's own properties stand alone for this row.
    if (index == 0) continue;
    std::string_view list = row.list;
    // A fill index of 1002 becomes entry 2 of bgFillStyleLst, while 3 stays entry 3 of
    // fillStyleLst.
    if (row.fill && index >= 1000) {
      list = "bgFillStyleLst";
      index -= 1000;
    }
    auto resolved = resolve_theme_style_reference(theme_xml, list, index, row.reference->color, part);
    if (!resolved) return std::unexpected(std::move(resolved.error()));
    // Needed only when both sides have a line, which is then combined part by part. If either has
    // none, the general merge below deals with it.
    if (list == "lnStyleLst" && shape.shape_properties.line && resolved->line) {
      if (auto overlaid = overlay_line(*shape.shape_properties.line, *resolved->line, part); !overlaid) {
        return std::unexpected(std::move(overlaid.error()));
      }
      // The line was assembled field by field, so it is written and read back; what goes on is a
      // line the reader itself accepts and has modelled. The whole property set then makes the
      // same round trip.
      auto line_text = dml::write_line_to_string(*shape.shape_properties.line);
      if (!line_text) return std::unexpected(source_style_references_refused(part, dml::fmt_line_error(line_text.error())));
      auto reread = dml::read_line_properties(*line_text, {{"a", "http://schemas.openxmlformats.org/drawingml/2006/main"}});
      if (!reread) return std::unexpected(source_style_references_refused(part, dml::fmt_line_error(reread.error())));
      shape.shape_properties.line = std::move(*reread);
      auto text = dml::shape_properties_to_xml(shape.shape_properties, "a:spPr");
      if (!text) return std::unexpected(properties_error(text.error()));
      auto back = dml::read_shape_properties(
          *text, {{"a", "http://schemas.openxmlformats.org/drawingml/2006/main"}});
      if (!back) return std::unexpected(properties_error(back.error()));
      shape.shape_properties = std::move(*back);
    }
    auto merged = dml::merge_inherited_shape_properties(shape.shape_properties, *resolved);
    if (!merged) return std::unexpected(properties_error(merged.error()));
    shape.shape_properties = std::move(*merged);
  }
  // The font reference affects text alone, so without a text body it is not even resolved, and a
  // faulty theme font causes no refusal.
  if (shape.text_body) {
    auto font = theme_font_properties(style->font_ref, theme, part);
    if (!font) return std::unexpected(std::move(font.error()));
    if (auto baked = bake_font_reference(**shape.text_body, *font, part); !baked) return baked;
  }
  // Done last, so a refusal at any earlier step leaves the shape's style and its references in
  // place.
  auto cleared = pml::neutralize_source_styles(**shape.style, true);
  if (!cleared) return std::unexpected(source_style_references_refused(part, xml::to_string(cleared.error())));
  *shape.style = pml::Boxed<pml::ShapeStyle>(std::move(*cleared));
  return {};
}

}  // namespace

Result<dml::TextCharacterProperties> theme_font_properties(const dml::StyleMatrixReference& reference,
                                                           const dml::ThemeData& theme, std::string_view part) {
  auto text_error = [&](const dml::DrawingTextError& e) { return source_style_references_refused(part, dml::to_string(e)); };
  dml::TextCharacterProperties out;
  // Stays null when the reference names neither the major nor the minor collection; the result
  // then holds at most a colour.
  const dml::FontCollection* fonts = nullptr;
  if (reference.font_idx == dml::FontReferenceIndex::kMajor) fonts = &theme.elements.font_scheme.major;
  if (reference.font_idx == dml::FontReferenceIndex::kMinor) fonts = &theme.elements.font_scheme.minor;
  if (fonts != nullptr) {
    // Typefaces end up in XML attributes, so characters XML does not allow are refused here,
    // before a run takes them over.
    auto checked = [&](const std::string& typeface) -> Result<void> {
      if (auto ok = xml::check_xml_chars("font typeface", typeface); !ok) {
        return std::unexpected(text_error(dml::text_xml_error(ok.error())));
      }
      return {};
    };
    if (auto ok = checked(fonts->latin.typeface); !ok) return std::unexpected(std::move(ok.error()));
    // The latin face is required once a collection is selected, whereas an empty ea or cs face is
    // simply left unset.
    if (fonts->latin.typeface.empty()) {
      return std::unexpected(text_error(dml::invalid_text_attribute_error("font", "typeface", "")));
    }
    out.latin = dml::TextFont{fonts->latin.typeface, {}};
    if (!fonts->ea.typeface.empty()) {
      if (auto ok = checked(fonts->ea.typeface); !ok) return std::unexpected(std::move(ok.error()));
      out.ea = dml::TextFont{fonts->ea.typeface, {}};
    }
    if (!fonts->cs.typeface.empty()) {
      if (auto ok = checked(fonts->cs.typeface); !ok) return std::unexpected(std::move(ok.error()));
      out.cs = dml::TextFont{fonts->cs.typeface, {}};
    }
  }
  // The colour becomes a text fill by being written out, wrapped in a:solidFill and read back. The
  // wrapper declares the a prefix because the fragment is parsed on its own.
  if (reference.color) {
    std::string colour;
    xml::Writer writer(colour);
    dml::write_color(writer, *reference.color);
    auto fill = dml::read_fill("<a:solidFill xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\">" +
                               colour + "</a:solidFill>");
    if (!fill) return std::unexpected(source_style_references_refused(part, dml::fmt_fill_error(fill.error())));
    out.fill = std::move(*fill);
  }
  return out;
}

Result<void> bake_source_style_references(std::vector<pml::ShapeElement>& shapes, std::string_view theme_xml,
                                          const dml::ThemeData& theme, std::string_view part) {
  for (pml::ShapeElement& shape : shapes) {
    if (pml::GroupShape* group = shape.group()) {
      if (auto baked = bake_source_style_references(group->children, theme_xml, theme, part); !baked) return baked;
    } else if (pml::SpShape* sp = shape.sp()) {
      if (auto baked = bake_shape(*sp, theme_xml, theme, part); !baked) return baked;
    }
  }
  return {};
}

}  // namespace quarn::core
