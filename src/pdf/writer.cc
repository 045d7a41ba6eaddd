/*
 * Turns a rendered document into the bytes of a PDF. export_pdf runs the archival checks and
 * prepares the fonts, then write_pdf has plan_document hand out object numbers and resource names
 * before anything is written, so the writers here can refer to objects that come later. They share
 * one ObjectWriter and read the plan without changing it; the page content must use the same names
 * that write_page lists as resources. Objects 1 to 4 are fixed: catalog, page tree, info and
 * outline root. The first error ends the export and no bytes are returned.
 */
#include "pdf/writer.hh"

#include <algorithm>
#include <bit>
#include <cstring>

#include "pdf/content.hh"
#include "pdf/object_writer.hh"
#include "pdf/plan.hh"
#include "pdf/syntax.hh"

namespace quarn::pdf {

namespace {

constexpr std::string_view kProducer = "fenra-pdf";
// Used by both the XMP packet and the info dictionary, so a document without a title shows the
// same one in both.
constexpr std::string_view kDefaultTitle = "Untitled document";
constexpr std::string_view kDocumentId = "uuid:66656e72-612d-7064-6661-2d3030303031";
// Goes to the object writer's finish for archival output; plain output passes none.
constexpr std::string_view kFileId = "fenra-pdfa-00001";
constexpr std::string_view kOutputCondition = "sRGB IEC61966-2.1";
constexpr std::string_view kRegistry = "http://www.color.org";

// The outline entry of a render: its target page, the distance of the
// target from the page's top (a double's bits) and its nesting level.
struct OutlineTarget {
  uint64_t page_index = 0;
  double y = 0;
  uint32_t level = 0;
};
// The distance travels as the raw bits of a double, so it is reinterpreted and not converted: the
// word 0x3FF0000000000000 reads back as 1.0.
OutlineTarget outline_target(const scene::OutlineEntry& e) {
  return {e.words[0], std::bit_cast<double>(e.words[1]), uint32_t(e.words[2])};
}

// XML 1.0 text: the five special characters escaped, characters the format
// cannot carry at all dropped.
std::string escape_xmp_text(std::string_view utf8) {
  std::string out;
  for (char32_t c : decode_utf8(utf8)) {
    const bool allowed = c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
                         (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
    // A dropped character leaves no gap: a, U+0001, b becomes "ab". Malformed UTF-8 has already
    // become U+FFFD, which is allowed and so stays visible.
    if (!allowed) continue;
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      default: append_utf8(out, c);
    }
  }
  return out;
}

// Collects the packet as lines and joins them at the end. Plain output gets a short description
// with the title and the PDF/UA claim; the archival modes add the fields that the info dictionary
// also carries. The plain branch does not look at `ua`, so whether a plain file makes the claim
// rests on the plan giving it a metadata_ref.
std::string xmp_packet(const std::optional<scene::DocumentMetadata>& meta, PdfConformance mode, bool ua) {
  // Reads one optional field through a pointer to member, so that missing metadata and a missing
  // field look the same to the code below.
  const auto field = [&](auto member) -> std::optional<std::string> {
    if (!meta) return std::nullopt;
    return (*meta).*member;
  };
  // The fallback replaces an absent title, not an empty one: a title that is present but empty
  // stays empty, as it does in write_info.
  const std::string title = escape_xmp_text(field(&scene::DocumentMetadata::title).value_or(std::string(kDefaultTitle)));
  const std::string header = "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>";
  const std::string rdf = "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">";
  const std::string title_line =
      "<dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">" + title + "</rdf:li></rdf:Alt></dc:title>";
  std::vector<std::string> lines{header, "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">", rdf};
  if (mode == PdfConformance::Plain) {
    lines.push_back(
        "<rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
        "xmlns:pdfuaid=\"http://www.aiim.org/pdfua/ns/id/\">");
    lines.push_back(title_line);
    lines.push_back("<pdfuaid:part>1</pdfuaid:part>");
    lines.push_back("</rdf:Description>");
  } else {
    lines.push_back(
        "<rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
        "xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\" xmlns:pdf=\"http://ns.adobe.com/pdf/1.3/\" "
        "xmlns:xmpMM=\"http://ns.adobe.com/xap/1.0/mm/\" xmlns:pdfaid=\"http://www.aiim.org/pdfa/ns/id/\" "
        "xmlns:pdfuaid=\"http://www.aiim.org/pdfua/ns/id/\">");
    lines.push_back(title_line);
    if (auto author = field(&scene::DocumentMetadata::author)) {
      lines.push_back("<dc:creator><rdf:Seq><rdf:li>" + escape_xmp_text(*author) + "</rdf:li></rdf:Seq></dc:creator>");
    }
    if (auto subject = field(&scene::DocumentMetadata::subject)) {
      lines.push_back("<dc:description><rdf:Alt><rdf:li xml:lang=\"x-default\">" + escape_xmp_text(*subject) +
                      "</rdf:li></rdf:Alt></dc:description>");
    }
    if (auto keywords = field(&scene::DocumentMetadata::keywords)) {
      lines.push_back("<pdf:Keywords>" + escape_xmp_text(*keywords) + "</pdf:Keywords>");
    }
    const std::string tool = field(&scene::DocumentMetadata::free_text).value_or(std::string(kProducer));
    lines.push_back("<xmp:CreatorTool>" + escape_xmp_text(tool) + "</xmp:CreatorTool>");
    // The same text as kProducer, which write_info puts in the info dictionary. Change both
    // together, as PDF/A wants the two to agree.
    lines.push_back("<pdf:Producer>fenra-pdf</pdf:Producer>");
    // Any archival mode other than PdfA2b is labelled part 3, so a new mode needs its own case
    // here.
    lines.push_back(std::string("<pdfaid:part>") + (mode == PdfConformance::PdfA2b ? "2" : "3") + "</pdfaid:part>");
    lines.push_back("<pdfaid:conformance>B</pdfaid:conformance>");
    if (ua) lines.push_back("<pdfuaid:part>1</pdfuaid:part>");
    lines.push_back("<xmpMM:DocumentID>" + std::string(kDocumentId) + "</xmpMM:DocumentID>");
    lines.push_back("<xmpMM:InstanceID>" + std::string(kDocumentId) + "</xmpMM:InstanceID>");
    lines.push_back("</rdf:Description>");
    lines.push_back("");
    // PDF/A accepts properties outside its predefined schemas only when the packet describes them.
    // pdfuaid:part is such a property, so the claim above and this description have to appear
    // together.
    if (ua) {
      const char* extension[] = {
          "<rdf:Description rdf:about=\"\" xmlns:pdfaExtension=\"http://www.aiim.org/pdfa/ns/extension/\" "
          "xmlns:pdfaSchema=\"http://www.aiim.org/pdfa/ns/schema#\" "
          "xmlns:pdfaProperty=\"http://www.aiim.org/pdfa/ns/property#\">",
          "<pdfaExtension:schemas><rdf:Bag><rdf:li rdf:parseType=\"Resource\">",
          "<pdfaSchema:schema>PDF/UA identification schema</pdfaSchema:schema>",
          "<pdfaSchema:namespaceURI>http://www.aiim.org/pdfua/ns/id/</pdfaSchema:namespaceURI>",
          "<pdfaSchema:prefix>pdfuaid</pdfaSchema:prefix>",
          "<pdfaSchema:property><rdf:Seq><rdf:li rdf:parseType=\"Resource\">",
          "<pdfaProperty:name>part</pdfaProperty:name>",
          "<pdfaProperty:valueType>Integer</pdfaProperty:valueType>",
          "<pdfaProperty:category>internal</pdfaProperty:category>",
          "<pdfaProperty:description>PDF/UA version identifier</pdfaProperty:description>",
          "</rdf:li></rdf:Seq></pdfaSchema:property>",
          "</rdf:li></rdf:Bag></pdfaExtension:schemas>",
          "</rdf:Description>",
      };
      lines.insert(lines.end(), std::begin(extension), std::end(extension));
    }
  }
  lines.push_back("</rdf:RDF>");
  lines.push_back("</x:xmpmeta>");
  lines.push_back("<?xpacket end=\"w\"?>");
  std::string out;
  // Newlines go between the lines and none after the last.
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i) out.push_back('\n');
    out += lines[i];
  }
  return out;
}

// Fills object 3, whose fields mirror those of xmp_packet. write_pdf calls this under the same
// flag that makes it name object 3 to finish.
void write_info(ObjectWriter& w, const scene::RenderDocument& document, const DocumentPlan& plan) {
  const auto& meta = document.metadata;
  Dict info;
  if (meta && meta->title) {
    info.text("Title", *meta->title);
  } else if (plan.conformance != PdfConformance::Plain || plan.tagged()) {
    info.text("Title", kDefaultTitle);
  }
  if (meta) {
    if (meta->author) info.text("Author", *meta->author);
    if (meta->subject) info.text("Subject", *meta->subject);
    if (meta->keywords) info.text("Keywords", *meta->keywords);
    // The same field that xmp_packet writes as the CreatorTool.
    if (meta->free_text) info.text("Creator", *meta->free_text);
  }
  info.text("Producer", kProducer);
  w.object(3, info.str());
}

// One shading of a gradient's geometry and its functions, coloured by
// `channels` of each stop: the colours, or the alpha as grey.
void write_shading(ObjectWriter& w, const PaintResource& r, int32_t shading_ref, int32_t function_ref,
                   std::span<const int32_t> segments, bool alpha) {
  // A linear gradient is given by two points, 4 numbers; any other kind here is radial, with two
  // circles, 6 numbers.
  const bool linear = r.kind == PaintKind::Linear;
  std::vector<double> coords(r.coords, r.coords + (linear ? 4 : 6));
  const std::string extend = std::string("[") + (r.extend_start ? "true" : "false") + " " +
                             (r.extend_end ? "true" : "false") + "]";
  w.object(shading_ref, Dict()
                            .integer("ShadingType", linear ? 2 : 3)
                            .raw("Coords", real_array(coords))
                            .name("ColorSpace", alpha ? "DeviceGray" : "DeviceRGB")
                            .raw("Domain", "[0 1]")
                            .raw("Extend", extend)
                            .ref("Function", function_ref)
                            .str());
  // The segments are stitched into one function over 0 to 1. Segment i runs from stop i to stop i
  // + 1, so there must be one stop more than there are segments. Bounds takes the inner stops
  // only: stops at 0, 0.3 and 1 give two segments, bounds [0.3] and encode [0 1 0 1].
  std::vector<std::string> functions;
  std::vector<double> bounds, encode;
  for (size_t i = 0; i < segments.size(); ++i) {
    functions.push_back(reference(segments[i]));
    encode.push_back(0);
    encode.push_back(1);
    // The offsets of the first and last stop are not written: the ends are taken to be 0 and 1, so
    // the stops must already cover that range.
    if (i + 1 < segments.size()) bounds.push_back(r.stops[i + 1].offset);
  }
  w.object(function_ref, Dict()
                             .integer("FunctionType", 3)
                             .raw("Domain", "[0 1]")
                             .raw("Functions", array(functions))
                             .raw("Bounds", real_array(bounds))
                             .raw("Encode", real_array(encode))
                             .str());
  for (size_t i = 0; i < segments.size(); ++i) {
    const auto& a = r.stops[i].color;
    const auto& b = r.stops[i + 1].color;
    std::vector<double> c0{a.red, a.green, a.blue}, c1{b.red, b.green, b.blue};
    // The number of components has to match the shading's colour space: one for the grey of a
    // mask, three for colour.
    if (alpha) c0 = {a.alpha}, c1 = {b.alpha};
    w.object(segments[i], Dict()
                              .integer("FunctionType", 2)
                              .raw("Domain", "[0 1]")
                              .raw("C0", real_array(c0))
                              .raw("C1", real_array(c1))
                              .integer("N", 1)
                              .str());
  }
}

// Writes the pattern and its colour shading and, when the gradient has a mask name, a second
// shading with the same geometry that carries the alpha as grey. A luminosity mask turns that grey
// back into opacity, since PDF shadings have no alpha of their own.
void write_gradient(ObjectWriter& w, const PaintResource& r) {
  w.object(r.pattern_ref, Dict()
                              .name("Type", "Pattern")
                              .integer("PatternType", 2)
                              .ref("Shading", r.shading_ref)
                              .raw("Matrix", real_array(r.matrix))
                              .str());
  write_shading(w, r, r.shading_ref, r.function_ref, r.segment_functions, false);
  if (r.mask_name.empty()) return;
  // The mask is drawn in the space current where the gradient paints, which
  // is the gradient's own, so its group needs no matrix.
  w.object(r.mask_state_ref,
           Dict()
               .name("Type", "ExtGState")
               .raw("SMask", Dict().name("Type", "Mask").name("S", "Luminosity").ref("G", r.mask_group_ref).str())
               .str());
  // The group paints its shading across the whole box. Outside the box the luminosity is 0, so
  // mask_box has to cover everything the gradient paints or the rest disappears.
  w.stream(r.mask_group_ref,
           Dict()
               .name("Type", "XObject")
               .name("Subtype", "Form")
               .raw("BBox", real_array(r.mask_box))
               .raw("Group", Dict().name("Type", "Group").name("S", "Transparency").name("CS", "DeviceGray").str())
               .raw("Resources", Dict().raw("Shading", Dict().ref("Sh0", r.mask_shading_ref).str()).str()),
           "/Sh0 sh");
  write_shading(w, r, r.mask_shading_ref, r.mask_function_ref, r.mask_segment_functions, true);
}

// Draws a grid of coloured cells as one pattern cell, joining equal neighbours in a row into a
// single rectangle. Rows and columns must not be zero, since the tile size is divided by them, and
// the cells are stored row by row.
PdfResult<void> write_tiling(ObjectWriter& w, const PaintResource& r, const DocumentPlan& plan) {
  const auto& g = r.grid;
  // Tested as a float because reals are written as 32-bit floats: a width of 1e-60 is not zero as
  // a double but would be written as a step of 0.
  if (float(g.tile_width) == 0) return std::unexpected(PdfError::internal("x step must not be zero"));
  if (float(g.tile_height) == 0) return std::unexpected(PdfError::internal("y step must not be zero"));
  ContentBuilder b;
  const double cell_w = g.tile_width / g.columns, cell_h = g.tile_height / g.rows;
  auto cell = [&](uint32_t row, uint32_t column) -> const dml::Rgba& {
    return g.cells[size_t(row) * g.columns + column];
  };
  // Cells that share one alpha are drawn opaque; the fill applies it.
  const double shared = shared_cell_alpha(g);
  // With a shared alpha of 0.5, a cell at 0.5 is drawn at 1 and a cell at 0 stays at 0; the fill
  // that uses the pattern then brings the 0.5 back. When nothing is shared, each cell keeps its
  // own alpha.
  auto alpha_of = [&](const dml::Rgba& c) { return shared < 1 ? (c.alpha > 0 ? 1.0 : 0.0) : c.alpha; };
  // Viewers smooth the edges of each rectangle on its own, so the ground
  // shows through along an edge two rectangles share: a seam at every row
  // and run of a path gradient's grid. A run therefore reaches half a cell
  // into its neighbours to the right and below when they are opaque: they
  // are painted after it and cover the overlap whole.
  auto opaque = [&](uint32_t row, uint32_t from, uint32_t to) {
    // The negated comparison makes a NaN alpha count as not opaque, so no run is stretched beneath
    // such a cell.
    for (uint32_t k = from; k < to; ++k)
      if (!(alpha_of(cell(row, k)) >= 1)) return false;
    return true;
  };
  for (uint32_t row = 0; row < g.rows; ++row) {
    uint32_t k = 0;
    while (k < g.columns) {
      const dml::Rgba& c = cell(row, k);
      uint32_t n = 1;
      while (k + n < g.columns && cell(row, k + n) == c) ++n;
      // The overlap is half a cell wide, so one neighbour to the right is enough to test.
      const bool right = k + n < g.columns && opaque(row, k + n, k + n + 1);
      // A run stretched to the right also reaches the cell diagonally below, so that one must be
      // opaque too. For a run over columns 2 and 3 with an opaque column 4, columns 2 to 4 of the
      // next row are tested; if they pass, the rectangle is 2.5 cells wide and 1.5 high.
      const bool down = row + 1 < g.rows && opaque(row + 1, k, k + n + (right ? 1 : 0));
      // Under a shared alpha, an empty cell paints nothing. It has to be skipped, because it would
      // otherwise depend on a graphics state for alpha 0.
      if (shared < 1 && alpha_of(c) == 0) {
        k += n;
        continue;
      }
      b.save();
      b.real(c.red).real(c.green).real(c.blue).op("rg");
      // Without a matching state no alpha is set. The save and restore around each run keep its
      // alpha from carrying over to the next.
      if (const GraphicsState* s = plan.state_for(alpha_of(c))) b.name(s->name).op("gs");
      b.real(k * cell_w + g.tile_x)
          .real(g.tile_y + row * cell_h)
          .real((n + (right ? 0.5 : 0.0)) * cell_w)
          .real(down ? 1.5 * cell_h : float(cell_h))
          .op("re");
      b.op("f");
      b.restore();
      k += n;
    }
  }
  Dict states;
  // Lists all of the plan's states, not just the ones this grid used.
  for (const auto& s : plan.states) states.ref(s.name, s.ref);
  // The box has the size of one step, so neighbouring tiles meet without gap or overlap.
  const double box[4] = {g.tile_x, g.tile_y, g.tile_x + g.tile_width, g.tile_y + g.tile_height};
  w.stream(r.pattern_ref,
           Dict()
               .name("Type", "Pattern")
               .integer("PatternType", 1)
               .integer("PaintType", 1)
               .integer("TilingType", 1)
               .raw("BBox", real_array(box))
               .real("XStep", g.tile_width)
               .real("YStep", g.tile_height)
               .raw("Matrix", real_array(r.matrix))
               .raw("Resources", Dict().raw("ExtGState", states.str()).str()),
           b.bytes());
  return {};
}

// A tiling pattern of one cell of `width` x `height` from the origin.
Dict tiling_dict(double width, double height, const double (&matrix)[6], const std::string& resources) {
  const double box[4] = {0, 0, width, height};
  Dict d;
  d.name("Type", "Pattern").integer("PatternType", 1).integer("PaintType", 1).integer("TilingType", 1);
  // Steps equal to the box make the cells abut.
  d.raw("BBox", real_array(box)).real("XStep", width).real("YStep", height);
  d.raw("Matrix", real_array(matrix)).raw("Resources", resources);
  return d;
}

// A tiled picture's pattern: one cell, or two or four side by side when the
// picture flips, each holding the picture once, mirrored in its own box for
// an odd column or row. A picture that reaches past its box (a cropped
// one) is cut at it. A small cell is filled into larger ones, level by
// level, the outermost drawn by the page.
void write_picture_tiling(ObjectWriter& w, const PaintResource& r) {
  const scene::ImageTiling& t = r.tiling;
  const int columns = t.flip_x ? 2 : 1, rows = t.flip_y ? 2 : 1;
  const double g = t.cell_width, h = t.cell_height;
  const double* p = r.picture_box;
  // The picture box holds x, y, width and height relative to the cell, so the far edges are sums.
  const bool spills = p[0] < 0 || p[1] < 0 || p[0] + p[2] > g || p[1] + p[3] > h;
  ContentBuilder b;
  for (int row = 0; row < rows; ++row) {
    for (int column = 0; column < columns; ++column) {
      const double x = column * g, y = row * h;
      b.save();
      // The clip is set before the mirroring below, because its rectangle is in unmirrored
      // coordinates; the restore lifts it again for the next cell.
      if (spills) b.real(x).real(y).real(g).real(h).op("re").op("W").op("n");
      // Mirrors a cell about its own middle, so it stays in its place. With a cell width of 10,
      // column 1 covers 10 to 20 and the shift is 2 * 10 + 10 = 30: a point at 12 goes to 30 - 12
      // = 18.
      if (column == 1 || row == 1) {
        b.real(column == 1 ? -1 : 1).real(0).real(0).real(row == 1 ? -1 : 1);
        b.real(column == 1 ? 2 * x + g : 0).real(row == 1 ? 2 * y + h : 0).op("cm");
      }
      // An image fills the unit square with its top row at 1. The negative height and the shift by
      // p[3] bring that row to the top of the box, since y runs downwards in this space. This
      // matrix is written after the mirroring, so the picture is placed first and mirrored
      // afterwards.
      b.real(p[2]).real(0).real(0).real(-p[3]).real(p[0] + column * g).real(p[1] + row * h + p[3]).op("cm");
      b.name("Im0").op("Do");
      b.restore();
    }
  }
  static constexpr double kIdentity[6] = {1, 0, 0, 1, 0, 0};
  double width = columns * g, height = rows * h;
  // Without gathering, the basic cell is itself the pattern the page uses. With it, the cell goes
  // to cell_refs[0], each further level but the last to the next entry, and the last to
  // pattern_ref. A 2 x 3 cell gathered by 8 x 8 and then 4 x 4 gives patterns of 2 x 3, 16 x 24
  // and 64 x 96.
  const bool gathered = !r.gathered.empty();
  w.stream(gathered ? r.cell_refs.front() : r.pattern_ref,
           tiling_dict(width, height, gathered ? kIdentity : r.matrix,
                       Dict().raw("XObject", Dict().ref("Im0", r.picture_ref).str()).str()),
           b.bytes());
  for (size_t level = 0; level < r.gathered.size(); ++level) {
    const double inner_width = width, inner_height = height;
    width *= r.gathered[level][0];
    height *= r.gathered[level][1];
    const bool outermost = level + 1 == r.gathered.size();
    // The fill reaches a cell past the box on every side, so that the box
    // alone bounds it: a fill ending at the box has smoothed edges, which
    // show as seams where the cells meet.
    ContentBuilder fill;
    fill.name("Pattern").op("cs").name("P0").op("scn");
    fill.real(-inner_width).real(-inner_height).real(width + 2 * inner_width).real(height + 2 * inner_height);
    fill.op("re").op("f");
    // Only the outermost pattern carries the resource's matrix. A pattern used inside another is
    // placed relative to that one, so repeating the matrix on the inner levels would apply it more
    // than once.
    w.stream(outermost ? r.pattern_ref : r.cell_refs[level + 1],
             tiling_dict(width, height, outermost ? r.matrix : kIdentity,
                         Dict().raw("Pattern", Dict().ref("P0", r.cell_refs[level]).str()).str()),
             fill.bytes());
  }
}

// The dictionary of an 8-bit image.
Dict image_dict(std::string_view filter, int64_t width, int64_t height, std::string_view space) {
  Dict d;
  d.name("Type", "XObject").name("Subtype", "Image").name("Filter", filter);
  d.integer("Width", width).integer("Height", height).name("ColorSpace", space).integer("BitsPerComponent", 8);
  return d;
}

// A shadow's picture: one sample of its colour, which its mask, mapped
// onto the same square, gives the shadow's shape.
void write_shadow_pictures(ObjectWriter& w, const DocumentPlan& plan) {
  for (const ShadowPicture& p : plan.shadow_pictures) {
    // The colour sample is compressed here, while p.mask goes out as it is under the same filter
    // name, so the plan must hold the mask already deflated.
    w.stream(p.image_ref, image_dict("FlateDecode", 1, 1, "DeviceRGB").ref("SMask", p.mask_ref), deflate_bytes(p.rgb));
    w.stream(p.mask_ref, image_dict("FlateDecode", p.width, p.height, "DeviceGray"), p.mask);
  }
}

void write_images(ObjectWriter& w, const DocumentPlan& plan) {
  for (const ImageResource& r : plan.images) {
    // Any colour space other than DeviceGray is declared as DeviceRGB, and the stream is copied
    // without recoding; its samples have to fit both the declared space and the filter.
    const std::string_view space = r.color_space == "DeviceGray" ? "DeviceGray" : "DeviceRGB";
    Dict d = image_dict(r.is_jpeg ? "DCTDecode" : "FlateDecode", r.width, r.height, space);
    if (r.soft_mask_ref) d.ref("SMask", *r.soft_mask_ref);
    w.stream(r.image_ref, d, r.stream);
    // The mask shares the picture's width and height, so its samples must have been made at that
    // size. It is written only when the plan holds its data.
    if (r.soft_mask_ref && r.mask_stream) {
      w.stream(*r.soft_mask_ref, image_dict("FlateDecode", r.width, r.height, "DeviceGray"), *r.mask_stream);
    }
  }
}

// Writes one page: its content stream, the forms of its groups and the page object. Building the
// content comes first because that is what fills `forms`, which both the resources and the form
// objects need.
PdfResult<void> write_page(ObjectWriter& w, const scene::RenderDocument& document, size_t index,
                           const DocumentPlan& plan, const PreparedFonts& fonts) {
  const scene::RenderedPage& page = *document.pages[index];
  std::vector<FormContent> forms;
  const std::string content = deflate_bytes(write_page_content(page, index, plan, fonts, forms));
  // The limit is the largest signed 32-bit integer, and it applies to the compressed size.
  if (content.size() > 2147483647u) {
    return std::unexpected(PdfError::internal("content stream length out of range"));
  }
  w.stream(plan.content_refs[index], Dict().name("Filter", "FlateDecode"), content);

  Dict resources;
  if (!plan.font_refs.empty()) {
    Dict f;
    // Each page names all the plan's fonts, whether or not it uses them.
    for (const auto& [id, refs] : plan.font_refs) f.ref("F" + std::to_string(id), refs.type0);
    resources.raw("Font", f.str());
  }
  std::vector<std::pair<uint64_t, size_t>> images;
  for (const auto& [key, at] : plan.image_index) {
    // A tiled picture is drawn by its pattern, which names the image itself.
    if (key.first == index && !plan.paint_for(index, key.second, 1)) images.emplace_back(key.second, at);
  }
  // Sorted by item number, so the entries come out in page order however the index is arranged.
  std::sort(images.begin(), images.end());
  // The pictures of the page's shadows, each once.
  std::set<int32_t> page_shadows;
  // The keys begin with the page index, and the null group stands for the lowest key of the page.
  // The walk starts there and stops at the first key of another page.
  for (auto it = plan.group_shadows.lower_bound({index, nullptr});
       it != plan.group_shadows.end() && it->first.first == index; ++it) {
    for (const ShadowPlacement& p : it->second) page_shadows.insert(p.image_ref);
  }
  // These names have to match what the content stream draws: item 5 of page 2 is Im2_5, and a form
  // is named after its object number.
  if (!images.empty() || !forms.empty() || !page_shadows.empty()) {
    Dict x;
    for (auto [ordinal, at] : images) {
      x.ref("Im" + std::to_string(index) + "_" + std::to_string(ordinal), plan.images[at].image_ref);
    }
    for (const FormContent& form : forms) x.ref("Fm" + std::to_string(form.ref), form.ref);
    for (int32_t ref : page_shadows) x.ref(shadow_resource(ref), ref);
    resources.raw("XObject", x.str());
  }
  std::set<uint32_t> keys;
  collect_page_alphas(page, index, plan.group_forms, keys);
  Dict states;
  bool any_state = false;
  for (uint32_t key : keys) {
    auto it = plan.state_index.find(key);
    // An alpha for which the plan has no state needs no resource, so it is passed over.
    if (it == plan.state_index.end()) continue;
    states.ref(plan.states[it->second].name, plan.states[it->second].ref);
    any_state = true;
  }
  Dict patterns;
  bool any_pattern = false;
  for (const auto& p : plan.paints) {
    if (p.page_index != index) continue;
    patterns.ref(p.name, p.pattern_ref);
    any_pattern = true;
    if (!p.mask_name.empty()) {
      // A gradient's mask is switched on through a graphics state, so paints add to `states` as
      // well. That dictionary may therefore be written out only after this loop.
      states.ref(p.mask_name, p.mask_state_ref);
      any_state = true;
    }
  }
  if (any_state) resources.raw("ExtGState", states.str());
  if (any_pattern) resources.raw("Pattern", patterns.str());

  std::vector<std::string> annots;
  // The walk starts from the same arguments as in write_links, so both number the items alike and
  // find the same link under a page and item number. The references are listed here; write_links
  // writes the objects behind them.
  uint64_t ordinal = 0;
  walk_page_items(page.items, {}, 1.0, ordinal,
                  [&](const scene::DisplayItem& item, const scene::ItemTransform&, double, uint64_t n) {
                    if (!std::holds_alternative<scene::LinkAreaItem>(item)) return;
                    auto it = plan.link_refs.find({index, n});
                    if (it != plan.link_refs.end()) annots.push_back(reference(it->second));
                  });

  const double box[4] = {0, 0, page.width, page.height};
  // A group's form shares the page's resources and, like it, is drawn in
  // the page's default space.
  const std::string shared = resources.str();
  // The forms get the finished resources, so anything added to `resources` has to be added before
  // `shared` is taken. A group may use any name the page may.
  for (const FormContent& form : forms) {
    w.stream(form.ref,
             Dict()
                 .name("Type", "XObject")
                 .name("Subtype", "Form")
                 .name("Filter", "FlateDecode")
                 .raw("BBox", real_array(box))
                 .raw("Group", Dict().name("Type", "Group").name("S", "Transparency").str())
                 .raw("Resources", shared),
             deflate_bytes(form.content));
  }
  Dict d;
  d.name("Type", "Page").ref("Parent", 2).raw("MediaBox", real_array(box)).ref("Contents", plan.content_refs[index]);
  // The page's index is its key in the structure tree's parent tree, so the structure tree must
  // number the pages the same way.
  if (plan.tagged()) d.integer("StructParents", int64_t(index));
  d.raw("Resources", shared);
  if (!annots.empty()) d.raw("Annots", array(annots));
  w.object(plan.page_refs[index], d.str());
  return {};
}

// Writes the annotation objects that the pages already refer to. A link without a number in the
// plan is skipped, just as in write_page.
void write_links(ObjectWriter& w, const scene::RenderDocument& document, const DocumentPlan& plan) {
  for (size_t p = 0; p < document.pages.size(); ++p) {
    const double h = document.pages[p]->height;
    uint64_t ordinal = 0;
    walk_page_items(document.pages[p]->items, {}, 1.0, ordinal,
                    [&](const scene::DisplayItem& item, const scene::ItemTransform& t, double, uint64_t n) {
                      const auto* link = std::get_if<scene::LinkAreaItem>(&item);
                      if (!link) return;
                      auto it = plan.link_refs.find({p, n});
                      if (it == plan.link_refs.end()) return;
                      // All four corners are transformed, because a rotated or skewed link has no
                      // corner that is sure to be the leftmost or topmost. The annotation gets the
                      // upright box around them.
                      const dml::ScenePoint corners[4] = {
                          t.apply({link->x, link->y}), t.apply({link->x + link->width, link->y}),
                          t.apply({link->x, link->y + link->height}),
                          t.apply({link->x + link->width, link->y + link->height})};
                      double left = corners[0].x, right = corners[0].x, top = corners[0].y, bottom = corners[0].y;
                      for (const auto& c : corners) {
                        left = std::fmin(left, c.x);
                        right = std::fmax(right, c.x);
                        top = std::fmin(top, c.y);
                        bottom = std::fmax(bottom, c.y);
                      }
                      const double width = right - left, height = bottom - top;
                      // Flips from y downwards to PDF's y upwards. On a page 800 high, a link from
                      // x 50 to 150 and y 100 to 120 gives [50 680 150 700].
                      const double rect[4] = {left, (h - top) - height, width + left, h - top};
                      Dict action;
                      // A URI is a byte string in PDF. The text form would turn a target with
                      // non-ASCII characters into UTF-16.
                      action.name("Type", "Action").name("S", "URI").bytes("URI", link->target);
                      Dict d;
                      d.name("Type", "Annot").name("Subtype", "Link").raw("Rect", real_array(rect));
                      d.raw("Border", "[0 0 0]");
                      // Sets the print flag, which PDF/A requires of annotations.
                      if (plan.conformance != PdfConformance::Plain) d.integer("F", 4);
                      d.raw("A", action.str());
                      w.object(it->second, d.str());
                    });
  }
}

// Turns the flat list of entries with levels into PDF's linked tree, then writes the root and one
// object per entry. The list must not be empty, as the root names a first and a last entry;
// write_pdf sees to that.
void write_outline(ObjectWriter& w, const scene::RenderDocument& document, const DocumentPlan& plan) {
  const auto& entries = document.entries;
  const size_t n = entries.size();
  std::vector<std::optional<size_t>> parent(n);
  std::vector<std::vector<size_t>> children(n);
  std::vector<size_t> top;
  std::vector<std::pair<size_t, uint32_t>> stack;
  // The stack holds the chain of open ancestors with rising levels. Anything at the same or a
  // deeper level is closed first, and what remains on top is the parent. Levels 1, 3, 2, 1 make
  // the second and third entries children of the first and the fourth a new top entry, so a
  // skipped level does no harm.
  for (size_t i = 0; i < n; ++i) {
    const uint32_t level = outline_target(entries[i]).level;
    while (!stack.empty() && stack.back().second >= level) stack.pop_back();
    if (!stack.empty()) {
      parent[i] = stack.back().first;
      children[stack.back().first].push_back(i);
    } else {
      top.push_back(i);
    }
    stack.emplace_back(i, level);
  }
  // The first entry always finds the stack empty, so `top` has at least one element here. The
  // count covers entries of all depths because everything is shown expanded.
  w.object(4, Dict()
                  .name("Type", "Outlines")
                  .ref("First", plan.outline_refs[top.front()])
                  .ref("Last", plan.outline_refs[top.back()])
                  .integer("Count", int64_t(n))
                  .str());
  // Descendants counted bottom-up: every child comes after its parent.
  std::vector<int64_t> descendants(n, 0);
  // Going backwards, an entry's own total is complete before it is added to its parent. For levels
  // 1, 2, 3 the last adds 1 to the second, which then adds 1 + 1 to the first, giving 2, 1 and 0.
  for (size_t i = n; i-- > 0;) {
    if (parent[i]) descendants[*parent[i]] += 1 + descendants[i];
  }
  for (size_t i = 0; i < n; ++i) {
    // The position among the siblings gives the previous and next links; the first and last simply
    // lack one of them.
    const auto& siblings = parent[i] ? children[*parent[i]] : top;
    const size_t at = size_t(std::find(siblings.begin(), siblings.end(), i) - siblings.begin());
    Dict d;
    d.text("Title", entries[i].title);
    d.ref("Parent", parent[i] ? plan.outline_refs[*parent[i]] : 4);
    if (at > 0) d.ref("Prev", plan.outline_refs[siblings[at - 1]]);
    if (at + 1 < siblings.size()) d.ref("Next", plan.outline_refs[siblings[at + 1]]);
    if (!children[i].empty()) {
      d.ref("First", plan.outline_refs[children[i].front()]);
      d.ref("Last", plan.outline_refs[children[i].back()]);
      // A positive count tells the viewer to show the entry expanded, in line with the root's
      // count.
      d.integer("Count", descendants[i]);
    }
    // Without pages there is nothing to point at, and the clamp below would wrap around at size -
    // 1.
    if (!document.pages.empty()) {
      const OutlineTarget target = outline_target(entries[i]);
      // A target beyond the end leads to the last page.
      const size_t page = size_t(std::min<uint64_t>(target.page_index, document.pages.size() - 1));
      // Measured from the bottom: 100 below the top of a page 842 high gives /XYZ 0 742 0. The
      // final 0 keeps the reader's current zoom.
      const double top_y = document.pages[page]->height - target.y;
      std::string dest = "[" + reference(plan.page_refs[page]) + " /XYZ 0 ";
      append_real(dest, top_y);
      dest += " 0]";
      d.raw("Dest", dest);
    }
    w.object(plan.outline_refs[i], d.str());
  }
}

}  // namespace

// Declared outside the unnamed namespace on purpose of linkage: inside it, this would name a
// different function, local to this source file.
void write_structure_tree(ObjectWriter& w, const DocumentPlan& plan, size_t page_count);

// Plans first, then writes the objects in a fixed order. `fonts` must have been prepared for this
// same document, as the plan numbers the fonts by what it finds there.
PdfResult<std::string> write_pdf(const scene::RenderDocument& document, PdfConformance conformance,
                                 PreparedFonts fonts, const StructureTree* structure, scene::PageNotes* notes) {
  // Takes the notes when the caller wants none, so that planning has somewhere to write them.
  scene::PageNotes dropped;
  auto planned = plan_document(document, conformance, fonts, structure, notes != nullptr ? *notes : dropped);
  if (!planned) return std::unexpected(planned.error());
  const DocumentPlan& plan = *planned;
  const bool archival = conformance != PdfConformance::Plain;
  ObjectWriter w;

  Dict catalog;
  catalog.name("Type", "Catalog").ref("Pages", 2);
  // The same test guards write_outline further down; object 4 must exist exactly when it is named
  // here.
  if (!document.entries.empty()) catalog.ref("Outlines", 4);
  if (plan.tagged()) {
    catalog.ref("StructTreeRoot", plan.structure_root);
    catalog.raw("MarkInfo", "<< /Marked true /Suspects false >>");
    catalog.text("Lang", "und");
    // Shows the title in place of the file name, which relies on write_info giving tagged files a
    // title.
    catalog.raw("ViewerPreferences", "<< /DisplayDocTitle true >>");
  }
  if (plan.metadata_ref) catalog.ref("Metadata", *plan.metadata_ref);
  if (plan.output_intent_ref) {
    Dict intent;
    intent.name("Type", "OutputIntent")
        .name("S", "GTS_PDFA1")
        .text("OutputCondition", kOutputCondition)
        .text("OutputConditionIdentifier", "sRGB2014")
        .text("RegistryName", kRegistry)
        .text("Info", kOutputCondition)
        .ref("DestOutputProfile", *plan.output_intent_ref);
    catalog.raw("OutputIntents", "[" + intent.str() + "]");
  }
  w.object(1, catalog.str());
  std::vector<std::string> kids;
  for (int32_t r : plan.page_refs) kids.push_back(reference(r));
  w.object(2, Dict().name("Type", "Pages").integer("Count", int64_t(kids.size())).raw("Kids", array(kids)).str());

  // Decides both whether object 3 is written and whether finish is told about it, so the two
  // cannot disagree.
  const bool info = document.metadata.has_value() || archival || plan.tagged();
  if (info) write_info(w, document, plan);
  if (plan.metadata_ref) {
    w.stream(*plan.metadata_ref, Dict().name("Type", "Metadata").name("Subtype", "XML"),
             xmp_packet(document.metadata, conformance, plan.ua_claim));
  }
  if (plan.output_intent_ref) {
    // N is the number of colour components and has to match the profile, three for sRGB.
    w.stream(*plan.output_intent_ref, Dict().integer("N", 3).name("Alternate", "DeviceRGB"), srgb_icc_profile());
  }
  // A font without numbers in the plan would have no object to be written to, so that mismatch
  // ends the export.
  for (const auto& [id, font] : fonts) {
    auto refs = plan.font_refs.find(id);
    if (refs == plan.font_refs.end()) {
      return std::unexpected(PdfError::internal("contributing font was prepared before PDF allocation"));
    }
    if (auto done = write_font_objects(w, refs->second, font); !done) return std::unexpected(done.error());
  }
  write_images(w, plan);
  write_shadow_pictures(w, plan);
  for (const GraphicsState& s : plan.states) {
    // CA applies to strokes and ca to fills; one state sets both to the same alpha.
    w.object(s.ref, Dict().name("Type", "ExtGState").real("CA", s.alpha).real("ca", s.alpha).str());
  }
  // Whatever is neither a grid nor a picture is taken for a gradient, so a new kind needs its own
  // branch here.
  for (const PaintResource& p : plan.paints) {
    if (p.kind == PaintKind::Grid) {
      if (auto done = write_tiling(w, p, plan); !done) return std::unexpected(done.error());
    } else if (p.kind == PaintKind::Picture) {
      write_picture_tiling(w, p);
    } else {
      write_gradient(w, p);
    }
  }
  for (size_t i = 0; i < document.pages.size(); ++i) {
    if (auto done = write_page(w, document, i, plan, fonts); !done) return std::unexpected(done.error());
  }
  write_links(w, document, plan);
  if (!document.entries.empty()) write_outline(w, document, plan);
  if (plan.tagged()) write_structure_tree(w, plan, document.pages.size());
  // Names object 1 as the root. A file identifier is passed for archival output only.
  return w.finish(1, info ? std::optional<int32_t>(3) : std::nullopt,
                  archival ? std::optional<std::string_view>(kFileId) : std::nullopt);
}

// The entry point: for archival modes it validates the structure tree before the costlier steps,
// then prepares the fonts and checks the document against PDF/A. Plain output skips both checks,
// even when it comes with a structure tree.
PdfResult<std::string> export_pdf(const scene::RenderDocument& document, PdfConformance conformance,
                                  const StructureTree* structure, scene::PageNotes* notes) {
  const bool archival = conformance != PdfConformance::Plain;
  if (archival && structure && !validate_structure_tree(*structure, document.pages)) {
    return std::unexpected(PdfError::invalid_structure());
  }
  auto fonts = prepare_pdf_fonts(document, archival, notes);
  if (!fonts) return std::unexpected(fonts.error());
  // Runs after the fonts are prepared, so when both steps would fail, the caller gets the font
  // error.
  if (archival) {
    if (auto checked = check_pdfa_document(document); !checked) return std::unexpected(checked.error());
  }
  return write_pdf(document, conformance, std::move(*fonts), structure, notes);
}

}  // namespace quarn::pdf
