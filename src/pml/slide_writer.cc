/*
 * Turns the part models back into XML, one string per part. Each public function writes the root
 * and p:cSld, then the part's other modelled children in a fixed order, and lets finish decide
 * whether the result may be returned. Kept tokens fill the gaps: position n is the gap before
 * modelled child n, counted from zero and unchanged when that child is absent, so these numbers
 * must match the ones the readers assign. Backgrounds, shape trees, transitions and timing go out
 * as stored XML, while color maps, header and footer flags and list styles are generated from
 * their models.
 */
#include "pml/slide_writer.hh"

#include <algorithm>

#include "dml/text_error.hh"
#include "pml/color_map.hh"
#include "pml/header_footer.hh"
#include "pml/namespaces.hh"
#include "pml/slide_reader_support.hh"
#include "xml/writer.hh"

namespace quarn::pml {
namespace {

// Scans the whole list for each gap, so the list need not be sorted; tokens sharing a position
// come out in list order.
void slide_writer_write_tokens_at(xml::Writer& out, const OpaqueTokens& tokens, std::uint64_t position) {
  for (const auto& token : tokens) {
    if (token.position == position) out.raw_span(token.xml);
  }
}

// Tokens from `first` on, ascending by position, reading order kept within one.
void write_tokens_ascending_from(xml::Writer& out, const OpaqueTokens& tokens, std::uint64_t first) {
  std::vector<const OpaqueToken*> rest;
  for (const auto& token : tokens) {
    if (token.position >= first) rest.push_back(&token);
  }
  // The sort has to be stable. With `first` 4 and positions 5, 4, 5, the token at 4 comes first
  // and the two at 5 keep their order, which a plain sort could swap. Pointers are sorted so that
  // no token text is copied and the model stays untouched.
  std::stable_sort(rest.begin(), rest.end(),
                   [](const auto* a, const auto* b) { return a->position < b->position; });
  for (const auto* token : rest) out.raw_span(token->xml);
}

void slide_writer_write_attributes(xml::Writer& out, const AttributePairs& attributes) {
  for (const auto& [name, value] : attributes) out.attr(name, value);
}

// An absent flag writes nothing, which keeps "not given" apart from false. A flag read as "true"
// goes out as "1". `attributes` must not contain the fixed declarations or a flag passed
// separately, or the tag would carry the same name twice.
void write_root_start(xml::Writer& out, std::string_view qname, std::optional<bool> show,
                      std::optional<bool> show_master_shapes, const AttributePairs& attributes) {
  out.start(qname);
  out.attr("xmlns:p", kPresentationMlNs);
  out.attr("xmlns:a", kDrawingMlNs);
  out.attr("xmlns:r", kRelationshipsNs);
  if (show) out.attr("show", *show ? "1" : "0");
  if (show_master_shapes) out.attr("showMasterSp", *show_master_shapes ? "1" : "0");
  slide_writer_write_attributes(out, attributes);
}

// Has its own position count, separate from that of the root: 0 is before the background, 1 before
// the shape tree, 2 and up after it.
Result<void> write_common_slide_data(xml::Writer& out, const CommonSlideData& common) {
  out.start("p:cSld");
  if (common.name) out.attr("name", *common.name);
  slide_writer_write_attributes(out, common.attributes);
  slide_writer_write_tokens_at(out, common.opaque, 0);
  if (common.background) out.raw_span(common.background->xml);
  slide_writer_write_tokens_at(out, common.opaque, 1);
  // Settling comes before xml() is read, and its failure ends the writing of the whole part, so
  // the half-filled buffer never reaches the caller.
  if (auto settled = common.shape_tree.settle(); !settled) return settled;
  out.raw_span(common.shape_tree.xml());
  write_tokens_ascending_from(out, common.opaque, 2);
  out.end("p:cSld");
  return {};
}

// The root start tag and p:cSld with the kept children at 0 and 1 around
// it: how every part here opens.
Result<void> write_root_and_common(xml::Writer& out, std::string_view qname,
                                   std::optional<bool> show,
                                   std::optional<bool> show_master_shapes,
                                   const AttributePairs& root_attributes,
                                   const CommonSlideData& common, const OpaqueTokens& opaque) {
  write_root_start(out, qname, show, show_master_shapes, root_attributes);
  slide_writer_write_tokens_at(out, opaque, 0);
  if (auto c = write_common_slide_data(out, common); !c) return c;
  slide_writer_write_tokens_at(out, opaque, 1);
  return {};
}

// The list-style writer works on the buffer itself, not through `out`. `scope` must therefore list
// the bindings in force at this spot, and its error is converted to the type the other writers
// return.
Result<void> write_list_style_element(xml::Writer& out, const dml::TextListStyle& style,
                                      std::string_view name, const dml::BindingList& scope) {
  out.raw_span({});  // close a pending start tag before writing past the writer
  auto written = dml::write_list_style(style, out.buffer(), name, scope);
  if (!written) return std::unexpected(dml::text_error_into_parse_error(written.error()));
  return {};
}

Result<void> write_master_text_styles(xml::Writer& out, const MasterTextStyleSet& styles,
                                      const AttributePairs& root_attributes) {
  // The list styles sit inside both the root and p:txStyles, so the declarations on p:txStyles are
  // set after those of the root, inner ones last.
  dml::BindingList scope = written_root_bindings(root_attributes);
  for (const auto& [name, value] : styles.attributes) {
    if (name == "xmlns") dml::set_binding(scope, "", value);
    if (name.starts_with("xmlns:")) dml::set_binding(scope, std::string_view(name).substr(6), value);
  }
  out.start("p:txStyles");
  slide_writer_write_attributes(out, styles.attributes);
  const dml::TextListStyle* lists[] = {&styles.title_style, &styles.body_style,
                                       &styles.other_style};
  constexpr std::string_view kNames[] = {"p:titleStyle", "p:bodyStyle", "p:otherStyle"};
  // Gap i comes just before list i, so a token at 1 lands between p:titleStyle and p:bodyStyle.
  // The three lists are written unconditionally; tokens at 3 and up follow p:otherStyle.
  for (std::size_t i = 0; i < 3; ++i) {
    slide_writer_write_tokens_at(out, styles.opaque, i);
    if (auto w = write_list_style_element(out, *lists[i], kNames[i], scope); !w) return w;
  }
  write_tokens_ascending_from(out, styles.opaque, 3);
  out.end("p:txStyles");
  return {};
}

// By now the caller's buffer has been moved into `out`, so the writer is asked only for its status
// and must not be written through again.
Result<std::string> finish(std::string out, const xml::Writer& writer) {
  if (!writer.ok()) return std::unexpected(xml::invalid_value_error("malformed written part XML"));
  return out;
}

// Slides and layouts share the gaps 0 to 3. `layout` adds the header and footer slot after gap 4,
// which moves the start of the trailing tokens from 4 to 5.
Result<std::string> write_slide_part(std::string_view qname, const SlidePart& part,
                                     std::optional<bool> show, bool layout) {
  std::string buffer;
  xml::Writer out(buffer);
  if (auto opened = write_root_and_common(out, qname, show, part.show_master_shapes,
                                          part.root_attributes, part.common, part.opaque);
      !opened) {
    return std::unexpected(opened.error());
  }
  if (part.color_map_override) write_color_map_override(out, *part.color_map_override);
  slide_writer_write_tokens_at(out, part.opaque, 2);
  // The source slice is what gets written, so changes to other fields of the transition model have
  // no effect on the output; the same goes for timing below.
  if (part.transition) out.raw_span(part.transition->source.view());
  slide_writer_write_tokens_at(out, part.opaque, 3);
  if (part.timing) out.raw_span(part.timing->source.view());
  if (layout) {
    slide_writer_write_tokens_at(out, part.opaque, 4);
    if (part.header_footer) write_header_footer(out, *part.header_footer);
    write_tokens_ascending_from(out, part.opaque, 5);
  } else {
    // Takes every position from 4 up, so a token numbered past the last gap is still written. A
    // header_footer set on a slide is not.
    write_tokens_ascending_from(out, part.opaque, 4);
  }
  out.end(qname);
  return finish(std::move(buffer), out);
}

// The notes master and the handout master, which differ only in the notes
// master's p:notesStyle slot (`with_notes_style`).
Result<std::string> write_notes_type_master(std::string_view qname, const CommonSlideData& common,
                                            const ColorMapElement& color_map,
                                            const std::optional<HeaderFooterFlags>& header_footer,
                                            const dml::TextListStyle* notes_style,
                                            bool with_notes_style,
                                            const AttributePairs& root_attributes,
                                            const OpaqueTokens& opaque) {
  std::string buffer;
  xml::Writer out(buffer);
  if (auto opened = write_root_and_common(out, qname, std::nullopt, std::nullopt,
                                          root_attributes, common, opaque);
      !opened) {
    return std::unexpected(opened.error());
  }
  write_color_map_element(out, "p:clrMap", color_map);
  slide_writer_write_tokens_at(out, opaque, 2);
  if (header_footer) write_header_footer(out, *header_footer);
  // First position not yet written. The handout master goes straight to its trailing tokens from
  // 3; the notes master uses gap 3 before p:notesStyle and continues from 4, even when it has no
  // style to write.
  std::uint64_t rest = 3;
  if (with_notes_style) {
    slide_writer_write_tokens_at(out, opaque, 3);
    if (notes_style) {
      if (auto w = write_list_style_element(out, *notes_style, "p:notesStyle",
                                            written_root_bindings(root_attributes));
          !w) {
        return std::unexpected(w.error());
      }
    }
    rest = 4;
  }
  write_tokens_ascending_from(out, opaque, rest);
  out.end(qname);
  return finish(std::move(buffer), out);
}

}  // namespace

Result<std::string> write_parsed_slide(const SlidePart& slide) {
  return write_slide_part("p:sld", slide, slide.show, false);
}

// Passes no `show`, so a value in the layout's model is left out of the part.
Result<std::string> write_layout_part(const SlidePart& layout) {
  return write_slide_part("p:sldLayout", layout, std::nullopt, true);
}

Result<std::string> write_master_part(const MasterPart& master) {
  std::string buffer;
  xml::Writer out(buffer);
  if (auto opened = write_root_and_common(out, "p:sldMaster", std::nullopt, std::nullopt,
                                          master.root_attributes, master.common, master.opaque);
      !opened) {
    return std::unexpected(opened.error());
  }
  write_color_map_element(out, "p:clrMap", master.color_map);
  // Nothing is generated between gaps 2 and 3, yet they remain separate calls: tokens at 2 precede
  // those at 3 whatever their order in the list.
  slide_writer_write_tokens_at(out, master.opaque, 2);
  slide_writer_write_tokens_at(out, master.opaque, 3);
  if (master.transition) out.raw_span(master.transition->source.view());
  slide_writer_write_tokens_at(out, master.opaque, 4);
  if (master.timing) out.raw_span(master.timing->source.view());
  slide_writer_write_tokens_at(out, master.opaque, 5);
  if (master.header_footer) write_header_footer(out, *master.header_footer);
  slide_writer_write_tokens_at(out, master.opaque, 6);
  if (master.text_styles) {
    // The root attributes go along because prefixes declared on the master's root are also in
    // force inside p:txStyles.
    if (auto w = write_master_text_styles(out, *master.text_styles, master.root_attributes); !w) {
      return std::unexpected(w.error());
    }
  }
  write_tokens_ascending_from(out, master.opaque, 7);
  out.end("p:sldMaster");
  return finish(std::move(buffer), out);
}

Result<std::string> write_notes_slide(const NotesSlidePart& notes) {
  std::string buffer;
  xml::Writer out(buffer);
  if (auto opened = write_root_and_common(out, "p:notes", std::nullopt, std::nullopt,
                                          notes.root_attributes, notes.common, notes.opaque);
      !opened) {
    return std::unexpected(opened.error());
  }
  if (notes.color_map_override) write_color_map_override(out, *notes.color_map_override);
  // p:cSld and the color map override are the only modelled children here, so the trailing tokens
  // already start at 2.
  write_tokens_ascending_from(out, notes.opaque, 2);
  out.end("p:notes");
  return finish(std::move(buffer), out);
}

Result<std::string> write_notes_master(const NotesMasterPart& master) {
  // The style is only lent for the call and stays owned by `master`; a null pointer leaves
  // p:notesStyle out.
  return write_notes_type_master("p:notesMaster", master.common, master.color_map,
                                 master.header_footer, master.notes_style.get(), true,
                                 master.root_attributes, master.opaque);
}

Result<std::string> write_handout_master(const HandoutMasterPart& master) {
  return write_notes_type_master("p:handoutMaster", master.common, master.color_map,
                                 master.header_footer, nullptr, false, master.root_attributes,
                                 master.opaque);
}

}  // namespace quarn::pml
