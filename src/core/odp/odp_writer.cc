/*
 * Serialises a presentation as an OpenDocument archive in memory. write_odp grows content.xml as
 * one string while it walks the slides and their top-level shapes; the write functions it calls
 * append to that string and collect diagnostics and pictures in a shared OdpState. A shape that
 * cannot be expressed costs a diagnostic, whereas an unreadable shape tree or an exceeded limit
 * ends the export. The manifest is built only after the walk, since it lists the pictures found on
 * the way, and the ZIP is assembled last, once the sizes have been checked.
 */
#include "core/odp/odp_writer.hh"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <map>
#include <optional>
#include <unordered_map>

#include "core/geometry_materialize.hh"
#include "core/part_owners.hh"
#include "core/properties_owner.hh"
#include "core/shape_path.hh"
#include "core/shape_readouts.hh"
#include "dml/table.hh"
#include "dml/text_ops.hh"
#include "media/media_type.hh"
#include "opc/package.hh"
#include "opc/part_name.hh"
#include "opc/relationships.hh"
#include "opc/zip_writer.hh"
#include "pml/notes_text.hh"

namespace quarn::core {
namespace {

// Names both the archive entry and the place reported in errors about its size.
constexpr std::string_view kContentPart = "content.xml";

PresentationError part_limit() { return new_odp_error(std::string(kContentPart), 0, "ODP output exceeds the part limit"); }

// Position and size in EMU. The offsets may be negative; both functions that make a Box refuse a
// width or height that is not positive.
struct Box {
  int64_t x = 0, y = 0, cx = 0, cy = 0;
};

// The extension chosen here becomes part of the picture's entry name, and entry_media_type later
// derives the manifest type from that name. A new format therefore needs a case here and in
// format_media_type, and its extension must be one that image_format_from_extension knows, or the
// manifest falls back to application/octet-stream.
std::string_view format_extension(media::ImageFormat format) {
  switch (format) {
    case media::ImageFormat::kPng: return "png";
    case media::ImageFormat::kJpeg: return "jpeg";
    case media::ImageFormat::kGif: return "gif";
    case media::ImageFormat::kBmp: return "bmp";
    case media::ImageFormat::kTiff: return "tiff";
    case media::ImageFormat::kWebp: return "webp";
    case media::ImageFormat::kSvg: return "svg";
    case media::ImageFormat::kEmf: return "emf";
    case media::ImageFormat::kWmf: return "wmf";
  }
  return "png";
}

std::string_view format_media_type(media::ImageFormat format) {
  switch (format) {
    case media::ImageFormat::kPng: return "image/png";
    case media::ImageFormat::kJpeg: return "image/jpeg";
    case media::ImageFormat::kGif: return "image/gif";
    case media::ImageFormat::kBmp: return "image/bmp";
    case media::ImageFormat::kTiff: return "image/tiff";
    case media::ImageFormat::kWebp: return "image/webp";
    case media::ImageFormat::kSvg: return "image/svg+xml";
    case media::ImageFormat::kEmf: return "image/emf";
    case media::ImageFormat::kWmf: return "image/wmf";
  }
  return "application/octet-stream";
}

// The media type of a picture entry from its name's extension.
std::string_view entry_media_type(std::string_view path) {
  // Only the part after the last slash is searched, so a dot in a directory name is not taken for
  // an extension. "Pictures/image-1-2.png" leads to "png" and then image/png.
  const size_t slash = path.rfind('/');
  const std::string_view last = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const size_t dot = last.rfind('.');
  // A leading dot marks a name without an extension, so ".png" gets the general type.
  if (dot == std::string_view::npos || dot == 0 || last == "..") return "application/octet-stream";
  const auto format = media::image_format_from_extension(last.substr(dot + 1));
  return format ? format_media_type(*format) : "application/octet-stream";
}

// Gives no box unless both offset and extent are present and the extent is positive in both
// directions. Callers treat the empty result as a reason to drop the shape.
std::optional<Box> bounds_of(const std::optional<dml::Transform2D>& xfrm) {
  if (!xfrm || !xfrm->off || !xfrm->ext || xfrm->ext->cx <= 0 || xfrm->ext->cy <= 0) return std::nullopt;
  return Box{xfrm->off->x, xfrm->off->y, xfrm->ext->cx, xfrm->ext->cy};
}

// A placeholder without a transform of its own shows where its layout (or
// master) places it; without that its position is unknown.
std::optional<Box> element_bounds(const Presentation& p, uint64_t slide, uint64_t child,
                                  const std::optional<dml::Transform2D>& own, bool placeholder) {
  // A transform of the shape's own settles the matter even when it is incomplete: it then gives no
  // bounds, and the layout is not consulted.
  if (own || !placeholder) return bounds_of(own);
  auto geometry = read_effective_geometry(p, {PartOwnerType::kSlide, slide}, IndexPath{child});
  // A failed lookup is treated like an unknown position, so it costs this one shape and not the
  // export.
  if (!geometry || !*geometry) return std::nullopt;
  const EffectiveGeometry& g = **geometry;
  if (g.cx <= 0 || g.cy <= 0) return std::nullopt;
  return Box{g.x, g.y, g.cx, g.cy};
}

// Appends the four svg attributes, with a leading space, inside a start tag that the caller has
// opened and must still close with ">". Both draw:frame and draw:custom-shape use it.
void frame_box(std::string& content, const Box& box) {
  content.append(" svg:x=\"").append(odp_inches(box.x)).append("\" svg:y=\"").append(odp_inches(box.y));
  content.append("\" svg:width=\"").append(odp_inches(box.cx)).append("\" svg:height=\"");
  content.append(odp_inches(box.cy)).append("\"");
}

// Leaves the element open: the caller appends the payload and the closing draw:frame tag.
void write_odp_frame_start(std::string& content, const Box& box) {
  content.append("<draw:frame");
  frame_box(content, box);
  content.append(">");
}

// What the write functions share during one export. It refers to the presentation without owning
// it. Content is only appended to during the walk, so a function must settle whether a shape is
// dropped before it writes the first tag. The ordered map makes the manifest and the archive list
// pictures in the same repeatable order.
struct OdpState {
  const Presentation& p;
  std::string content;
  std::vector<OdpDiagnostic> diagnostics;
  std::map<std::string, std::string> pictures;  // ascending byte order of the path
};

// The indexes are zero-based, unlike the numbers in picture entry names, which start at 1.
std::string shape_path(uint64_t slide, uint64_t child) {
  return "slides/" + std::to_string(slide) + "/shapes/" + std::to_string(child);
}

// An explicit NoFill does not count as a fill, but a line or effects setting counts whenever it is
// present.
bool has_appearance(const dml::ShapeProperties& properties) {
  const bool fill = properties.fill && !std::holds_alternative<dml::NoFill>(*properties.fill);
  return fill || properties.line || properties.effects;
}

// Writes a shape as a rectangle or a text box. The appearance diagnostic is independent of the
// outcome, so a shape without bounds can produce two: one for its appearance and one for being
// dropped.
Result<void> write_sp(OdpState& s, uint64_t slide, uint64_t child, const pml::ShapeElement& element) {
  const pml::SpShape& sp = *element.sp();
  const std::string path = shape_path(slide, child);
  if (has_appearance(sp.shape_properties)) {
    if (auto pushed = push_odp_diagnostic(s.diagnostics, path + "/appearance", "shape appearance was omitted");
        !pushed) {
      return pushed;
    }
  }
  const auto box = element_bounds(s.p, slide, child, sp.shape_properties.xfrm, sp.non_visual.placeholder.has_value());
  if (!box) return push_odp_diagnostic(s.diagnostics, path, "shape without bounds was dropped");
  // A shape without text still goes through write_odp_text_lines, which gives it one empty
  // paragraph.
  const std::string text = shape_plain_text(element).value_or("");
  const bool preset = sp.shape_properties.geometry &&
                      std::holds_alternative<dml::PresetGeometry>(*sp.shape_properties.geometry);
  // A shape with preset geometry becomes a custom shape of type "rectangle", whichever preset it
  // is; that is a type read_custom_shape accepts. One with no geometry or another kind of geometry
  // becomes a text box.
  if (!preset) {
    write_odp_frame_start(s.content, *box);
    s.content.append("<draw:text-box>");
    if (auto done = write_odp_text_lines(s.content, text); !done) return done;
    s.content.append("</draw:text-box></draw:frame>");
    return {};
  }
  s.content.append("<draw:custom-shape");
  frame_box(s.content, *box);
  s.content.append(">");
  if (auto done = write_odp_text_lines(s.content, text); !done) return done;
  s.content.append("<draw:enhanced-geometry draw:type=\"rectangle\"/></draw:custom-shape>");
  return {};
}

// Follows the picture's embed id through the slide's relationships to the image part and copies
// its bytes into the archive. If a step along the way fails, this picture is dropped with its own
// message and the export goes on.
Result<void> write_picture(OdpState& s, uint64_t slide, uint64_t child, const pml::ShapeElement& element) {
  const pml::PictureShape& pic = *element.pic();
  const std::string path = shape_path(slide, child);
  const auto push = [&](std::string_view message) { return push_odp_diagnostic(s.diagnostics, path, std::string(message)); };
  const bool media = pic.media.reference || pic.media.file_link || !pic.media.extension_relationship_ids.empty();
  if (media) {
    if (auto pushed = push_odp_diagnostic(s.diagnostics, path + "/media", "media playback metadata was omitted"); !pushed) {
      return pushed;
    }
  }
  const auto box = element_bounds(s.p, slide, child, pic.shape_properties.xfrm, pic.non_visual.placeholder.has_value());
  if (!box) return push("picture without bounds was dropped");
  // Only an embedded image can be carried, because the archive has to contain the bytes.
  if (!pic.blip_fill || !pic.blip_fill->blip || !pic.blip_fill->blip->embed) {
    return push("linked or unresolved picture was dropped");
  }
  const SlideEntry& entry = (*s.p.slides)[slide];
  // Relationship ids are local to the part that uses them, so the lookup and the target resolution
  // both start from the slide's part name.
  const opc::Relationship* rel =
      opc::find_part_relationship(s.p.package, entry.part_name, *pic.blip_fill->blip->embed);
  if (!rel) return push("unresolved picture was dropped");
  if (opc::relationship_is_external(*rel)) return push("external picture was dropped");
  const std::string part = opc::resolve_relationship_target(entry.part_name, rel->target);
  const std::optional<std::string_view> bytes = opc::part_bytes(s.p.package, part);
  if (!bytes) return push("missing picture was dropped");
  // The format comes from the bytes and not from the part name, so the extension and the manifest
  // type describe what is really stored.
  const std::optional<media::ImageFormat> format = media::sniff_image_type(*bytes);
  if (!format) return push("picture with an unsupported signature was dropped");
  // The pair of slide and shape index makes the name unique within the export, so the assignment
  // below never replaces an earlier picture. The third shape of the first slide, holding a PNG,
  // gets "Pictures/image-1-3.png".
  const std::string name = "Pictures/image-" + std::to_string(slide + 1) + "-" + std::to_string(child + 1) + "." +
                           std::string(format_extension(*format));
  s.pictures[name] = std::string(*bytes);
  // Written only after the last check that can drop the picture, so no unfinished element is left
  // in the content.
  write_odp_frame_start(s.content, *box);
  s.content.append("<draw:image xlink:href=\"").append(escape_odp_xml_text(name));
  s.content.append("\" xlink:type=\"simple\"/></draw:frame>");
  return {};
}

// Only tables are carried over; other graphic frames are dropped. The bounds come from the frame's
// own transform, with no fallback to a layout.
Result<void> write_frame(OdpState& s, uint64_t slide, uint64_t child, const pml::ShapeElement& element) {
  const pml::GraphicFrameShape& frame = *element.frame();
  const std::string path = shape_path(slide, child);
  const auto box = bounds_of(frame.transform);
  if (!box) return push_odp_diagnostic(s.diagnostics, path, "graphic frame without bounds was dropped");
  const auto& payload = frame.graphic.data.payload;
  if (payload.kind != pml::GraphicPayload::Kind::Table || !payload.table) {
    return push_odp_diagnostic(s.diagnostics, path, "unsupported graphic frame was dropped");
  }
  const dml::TableModel& table = **payload.table;
  write_odp_frame_start(s.content, *box);
  s.content.append("<table:table>");
  // The grid, not the row, decides how many cells are written, which keeps the rows equally long.
  // With three grid columns and a row of two cells, the third cell gets an empty paragraph; cells
  // beyond the grid are not written.
  const size_t columns = table.grid.column_widths.size();
  for (const dml::TableRow& row : table.rows) {
    s.content.append("<table:table-row>");
    for (size_t c = 0; c < columns; ++c) {
      s.content.append("<table:table-cell office:value-type=\"string\">");
      std::string text;
      if (c < row.cells.size() && row.cells[c].text_body) {
        text = dml::paragraphs_plain_text(row.cells[c].text_body->body().paragraphs);
      }
      // Each cell checks the size limit on its own, so a large table stops the export while it is
      // being written and not only at its end.
      if (auto done = write_odp_text_lines(s.content, text); !done) return done;
      s.content.append("</table:table-cell>");
    }
    s.content.append("</table:table-row>");
  }
  s.content.append("</table:table></draw:frame>");
  return {};
}

// Kinds without a case, groups among them, give one diagnostic for the whole element; nothing
// inside them is visited.
Result<void> write_element(OdpState& s, uint64_t slide, uint64_t child, const pml::ShapeElement& element) {
  switch (element.kind()) {
    case pml::ShapeElement::Kind::Sp: return write_sp(s, slide, child, element);
    case pml::ShapeElement::Kind::Pic: return write_picture(s, slide, child, element);
    case pml::ShapeElement::Kind::GraphicFrame: return write_frame(s, slide, child, element);
    default: return push_odp_diagnostic(s.diagnostics, shape_path(slide, child), "unsupported shape was dropped");
  }
}

// Appends first and checks afterwards, which suits short fixed pieces. Text of unknown length
// needs check_odp_content_size before it is appended.
Result<void> append_checked(std::string& content, std::string_view piece) {
  content.append(piece);
  return check_odp_content_length(content.size());
}

// Used both where the style is defined and where a page refers to it; the two must stay equal for
// a hidden slide to stay hidden.
constexpr std::string_view kHiddenPageStyle = "dpHidden";

// Builds the page layout and the one master page. The name "Default" must match the
// draw:master-page-name that write_odp puts on the pages, and "PM1" ties the master page to its
// layout.
std::string styles_xml(const Presentation& p) {
  const auto& size = p.presentation_part.get().slide_size;
  // Without a slide size the page is 12192000 by 6858000 EMU, which is written as 13.333333in by
  // 7.500000in.
  const int64_t width = size ? size->cx : 12192000;
  const int64_t height = size ? size->cy : 6858000;
  std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
  out.append("<office:document-styles xmlns:office=\"").append(odp_ns::kOffice);
  out.append("\" xmlns:style=\"").append(odp_ns::kStyle);
  out.append("\" xmlns:fo=\"").append(odp_ns::kFo);
  out.append("\" office:version=\"1.3\"><office:styles/><office:automatic-styles>");
  out.append("<style:page-layout style:name=\"PM1\"><style:page-layout-properties fo:page-width=\"");
  out.append(odp_inches(width)).append("\" fo:page-height=\"").append(odp_inches(height));
  out.append("\" fo:margin-top=\"0in\" fo:margin-bottom=\"0in\" fo:margin-left=\"0in\" fo:margin-right=\"0in\"/>"
             "</style:page-layout></office:automatic-styles><office:master-styles>");
  out.append("<style:master-page style:name=\"Default\" style:page-layout-name=\"PM1\"/>");
  out.append("</office:master-styles></office:document-styles>");
  return out;
}

// Adds the entry name to a ZIP error, so the message tells which part could not be written.
Result<void> entry_added(std::string_view name, const std::expected<void, opc::OpcError>& added) {
  if (!added) {
    return std::unexpected(new_odp_error(std::string(name), 0, "cannot write ODP entry: " + added.error().message()));
  }
  return {};
}

Result<void> add_entry(opc::ZipWriter& zip, std::string_view name, std::string_view data, bool stored) {
  return entry_added(name, stored ? zip.add_stored(name, data) : zip.add(name, data));
}

}  // namespace

// For example 457200 EMU gives "0.500000in". One step of the sixth decimal is 0.9144 EMU, so
// neighbouring EMU values still print differently. The largest int64_t gives 14 digits before the
// point, which fits the buffer easily.
std::string odp_inches(int64_t emu) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.6fin", double(emu) / 914400.0);
  return buffer;
}

// Tests in advance whether n bytes of text may be added to content that is len bytes long,
// allowing 24 bytes for each text byte plus 32: 100 bytes are counted as 2432. Text close to the
// limit can be refused although its real output would have fitted.
Result<void> check_odp_content_size(uint64_t len, uint64_t n) {
  constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();
  // Keeps 24 * n + 32 from wrapping around; the next sum is guarded in the same way by comparing
  // len with what is left.
  if (n > (kMax - 32) / 24) return std::unexpected(new_odp_error(std::string(kContentPart), 0, "ODP output size overflowed"));
  const uint64_t worst = 24 * n + 32;
  if (len > kMax - worst || len + worst > kOdpPartLimit) return std::unexpected(part_limit());
  return {};
}

// Tests the size actually reached. Content of exactly kOdpPartLimit bytes still passes.
Result<void> check_odp_content_length(uint64_t len) {
  if (len > kOdpPartLimit) return std::unexpected(part_limit());
  return {};
}

// Writes one text:p per line after removing the line feeds at the end. "a\n\nb\n" becomes three
// paragraphs, the middle one without text. The size is estimated before the content grows and
// measured again afterwards.
Result<void> write_odp_text_lines(std::string& content, std::string_view text) {
  while (!text.empty() && text.back() == '\n') text.remove_suffix(1);
  // Empty text, or text of line feeds only, still yields one paragraph, so the enclosing element
  // is not left without any.
  if (text.empty()) {
    if (auto ok = check_odp_content_size(content.size(), 0); !ok) return ok;
    content.append("<text:p/>");
    return check_odp_content_length(content.size());
  }
  // An extra line costs one pair of text:p tags, 17 bytes, which lies within the 24 allowed for
  // its line feed.
  if (auto ok = check_odp_content_size(content.size(), text.size()); !ok) return ok;
  size_t start = 0;
  while (true) {
    const size_t end = text.find('\n', start);
    const std::string_view piece = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    content.append("<text:p>").append(escape_odp_xml_text(piece)).append("</text:p>");
    // Tested after the append, so the last line, which has no line feed behind it, is still
    // written.
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return check_odp_content_length(content.size());
}

// Returns the archive together with the diagnostics, so a successful export may still report
// omitted content. An error returns neither.
Result<OdpExport> write_odp(const Presentation& p) {
  OdpState s{p, {}, {}, {}};
  s.content = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><office:document-content";
  // The prefixes are spelled out in the literals used throughout the writers, so a prefix changed
  // here has to change there too.
  const std::pair<std::string_view, std::string_view> declarations[] = {
      {"office", odp_ns::kOffice},   {"draw", odp_ns::kDraw}, {"text", odp_ns::kText},
      {"table", odp_ns::kTable},     {"presentation", odp_ns::kPresentation},
      {"svg", odp_ns::kSvg},         {"xlink", odp_ns::kXlink},
  };
  for (const auto& [prefix, uri] : declarations) {
    s.content.append(" xmlns:").append(prefix).append("=\"").append(uri).append("\"");
  }
  // A hidden slide stays hidden: its page takes a page style that says so.
  // Decks without one are written without the style.
  const bool any_hidden = std::ranges::any_of(
      *p.slides, [](const SlideEntry& entry) { return entry.slide.get().show == false; });
  // The style prefix is declared only when the block below uses it.
  if (any_hidden) s.content.append(" xmlns:style=\"").append(odp_ns::kStyle).append("\"");
  s.content.append(" office:version=\"1.3\">");
  if (any_hidden) {
    s.content.append("<office:automatic-styles><style:style style:name=\"").append(kHiddenPageStyle);
    s.content.append("\" style:family=\"drawing-page\"><style:drawing-page-properties "
                     "presentation:visibility=\"hidden\"/></style:style></office:automatic-styles>");
  }
  s.content.append("<office:body><office:presentation>");
  for (uint64_t i = 0; i < p.slides->size(); ++i) {
    const SlideEntry& entry = (*p.slides)[i];
    const pml::SlidePart& slide = entry.slide.get();
    const std::string index = std::to_string(i);
    // Background, transition and timing are each reported once per slide, before the diagnostics
    // of its shapes.
    if (slide.common.background) {
      if (auto r = push_odp_diagnostic(s.diagnostics, "slides/" + index + "/background",
                                       "slide background appearance was omitted"); !r) {
        return std::unexpected(std::move(r.error()));
      }
    }
    if (slide.transition) {
      if (auto r = push_odp_diagnostic(s.diagnostics, "slides/" + index + "/transition", "slide transition was omitted");
          !r) {
        return std::unexpected(std::move(r.error()));
      }
    }
    if (slide.timing) {
      if (auto r = push_odp_diagnostic(s.diagnostics, "slides/" + index + "/timing", "slide animation timing was omitted");
          !r) {
        return std::unexpected(std::move(r.error()));
      }
    }
    const std::string name = slide.common.name.value_or("Slide");
    // The name comes from the presentation and may be long, so its worst case is checked before it
    // is escaped and appended.
    if (auto ok = check_odp_content_size(s.content.size(), name.size()); !ok) return std::unexpected(std::move(ok.error()));
    s.content.append("<draw:page draw:name=\"").append(escape_odp_xml_text(name));
    s.content.append("\" draw:master-page-name=\"Default\"");
    if (slide.show == false) s.content.append(" draw:style-name=\"").append(kHiddenPageStyle).append("\"");
    s.content.append(">");
    auto tree = read_owner_shape_tree(p, {PartOwnerType::kSlide, i});
    // Unlike a single unsupported shape, a tree that cannot be read ends the export.
    if (!tree) return std::unexpected(std::move(tree.error()));
    const auto& children = (*tree)->children;
    for (uint64_t j = 0; j < children.size(); ++j) {
      if (auto done = write_element(s, i, j, children[j]); !done) return std::unexpected(std::move(done.error()));
      // Checked after each shape, because the closing tags and frame attributes are appended
      // without a check of their own.
      if (auto ok = check_odp_content_length(s.content.size()); !ok) return std::unexpected(std::move(ok.error()));
    }
    if (entry.notes) {
      auto notes_tree = entry.notes->notes.get().common.shape_tree.tree();
      if (!notes_tree) {
        return std::unexpected(malformed_part_error_from_parse(entry.notes->part_name, std::move(notes_tree.error())));
      }
      // The position and size are fixed values, not taken from the notes page. The importer in
      // odp_page.cc reads only the text of the notes and ignores this frame.
      s.content.append("<presentation:notes><draw:frame svg:x=\"0cm\" svg:y=\"0cm\" svg:width=\"20cm\" "
                       "svg:height=\"5cm\"><draw:text-box>");
      if (auto done = write_odp_text_lines(s.content, pml::notes_body_text((*notes_tree)->children)); !done) {
        return std::unexpected(std::move(done.error()));
      }
      s.content.append("</draw:text-box></draw:frame></presentation:notes>");
    }
    if (auto ok = append_checked(s.content, "</draw:page>"); !ok) return std::unexpected(std::move(ok.error()));
  }
  if (auto ok = append_checked(s.content, "</office:presentation></office:body></office:document-content>"); !ok) {
    return std::unexpected(std::move(ok.error()));
  }
  const std::string styles = styles_xml(p);

  // Has to follow the slide loop, which fills s.pictures. The root entry carries the same media
  // type as the mimetype entry.
  std::string manifest = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><manifest:manifest xmlns:manifest=\"";
  manifest.append(odp_ns::kManifest).append("\" manifest:version=\"1.3\">");
  manifest.append("<manifest:file-entry manifest:full-path=\"/\" manifest:media-type=\"").append(kOdpMediaType);
  manifest.append("\"/><manifest:file-entry manifest:full-path=\"content.xml\" manifest:media-type=\"text/xml\"/>");
  manifest.append("<manifest:file-entry manifest:full-path=\"styles.xml\" manifest:media-type=\"text/xml\"/>");
  for (const auto& [path, bytes] : s.pictures) {
    manifest.append("<manifest:file-entry manifest:full-path=\"").append(escape_odp_xml_text(path));
    manifest.append("\" manifest:media-type=\"").append(entry_media_type(path)).append("\"/>");
  }
  manifest.append("</manifest:manifest>");

  if (s.pictures.size() > kOdpPictureLimit) {
    return std::unexpected(new_odp_error(std::nullopt, 0, "ODP output exceeds the entry limit"));
  }
  // Adds up uncompressed sizes, so an export that is too large fails before the time is spent on
  // compression. Each picture is checked against the part limit before it is added, and the total
  // after each addition, which also keeps the sum from wrapping.
  uint64_t total = s.content.size() + styles.size() + manifest.size() + kOdpMediaType.size();
  for (const auto& [path, bytes] : s.pictures) {
    if (bytes.size() > kOdpPartLimit) {
      return std::unexpected(new_odp_error(path, 0, "ODP output part exceeds the size limit"));
    }
    total += bytes.size();
    if (total > kOdpTotalLimit) return std::unexpected(new_odp_error(path, 0, "ODP output exceeds the total limit"));
  }

  opc::ZipWriter zip;
  // OpenDocument wants mimetype as the first entry and uncompressed, so that the file type can be
  // read from the start of the archive. Keep this call ahead of the others.
  if (auto r = add_entry(zip, "mimetype", kOdpMediaType, true); !r) return std::unexpected(std::move(r.error()));
  if (auto r = add_entry(zip, kContentPart, s.content, false); !r) return std::unexpected(std::move(r.error()));
  // The text is in the archive now and is not read again; letting go of it here lowers memory use
  // before the pictures are compressed.
  s.content = std::string();
  if (auto r = add_entry(zip, "styles.xml", styles, false); !r) return std::unexpected(std::move(r.error()));
  // A picture is stored once per shape that shows it: equal bytes are
  // deflated once, which gives the very bytes deflating each copy would.
  opc::Deflater deflater;
  // The keys are views of the bytes held in s.pictures, so that map must stay unchanged while this
  // one is in use.
  std::unordered_map<std::string_view, std::expected<opc::DeflatedEntry, opc::OpcError>> deflated;
  for (const auto& [path, bytes] : s.pictures) {
    auto known = deflated.find(bytes);
    // The lookup compares contents, not paths: if one logo appears on ten slides, it is deflated
    // once and added ten times under ten names.
    if (known == deflated.end()) known = deflated.emplace(bytes, deflater.deflate_entry(bytes)).first;
    if (auto r = entry_added(path, zip.add_deflated(path, known->second)); !r) return std::unexpected(std::move(r.error()));
  }
  if (auto r = add_entry(zip, "META-INF/manifest.xml", manifest, false); !r) return std::unexpected(std::move(r.error()));
  auto archive = zip.finish();
  if (!archive) {
    return std::unexpected(new_odp_error(std::nullopt, 0, "cannot finish ODP ZIP: " + archive.error().message()));
  }
  // The earlier total covered the entry data only; this test applies the same limit to the
  // finished archive, with its ZIP headers and directory.
  if (archive->size() > kOdpTotalLimit) {
    return std::unexpected(new_odp_error(std::nullopt, 0, "ODP output exceeds the total size limit"));
  }
  return OdpExport{std::move(*archive), std::move(s.diagnostics)};
}

}  // namespace quarn::core
