/*
 * Turns the bytes of an ODP archive into a presentation plus a list of what was dropped or not
 * projected. read_odp first expands the whole archive into a name-to-bytes map, checks mimetype,
 * manifest and content root, and reads the pages from the parsed content. It then adds one slide
 * per page to a working copy of the built-in template, placing objects in page order and attaching
 * notes once the slide exists. Unusable tables and images add a diagnostic and the import goes on,
 * while a failed check or edit ends it. The working copy is committed once, after the last page.
 */
#include "core/odp/odp_import.hh"

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "core/build.hh"
#include "core/connectors.hh"
#include "core/coordinates.hh"
#include "core/notes_slide.hh"
#include "core/odp/odp_page.hh"
#include "core/odp/odp_xml.hh"
#include "core/open.hh"
#include "core/package_relations.hh"
#include "core/picture_insert.hh"
#include "core/shape_authoring.hh"
#include "core/shape_insert.hh"
#include "core/shape_path.hh"
#include "core/slide_add.hh"
#include "dml/table.hh"
#include "dml/text_ops.hh"
#include "opc/byte_source.hh"
#include "opc/package.hh"
#include "opc/relationships.hh"
#include "opc/zip_reader.hh"
#include "pml/shape_new.hh"
#include "pml/slide_reader.hh"
#include "pml/slide_writer.hh"
#include "xml/error.hh"

namespace quarn::core {
namespace {

using Entries = std::map<std::string, std::string, std::less<>>;

constexpr std::string_view kContent = "content.xml";
constexpr std::string_view kManifestEntry = "META-INF/manifest.xml";

// Returns the unexpected wrapper rather than a Result, so functions with different result types
// can return it directly. The offset is 0 because these failures concern a whole part or the
// archive, not a position in it.
std::unexpected<PresentationError> odp_import_fail(std::optional<std::string> part, std::string message) {
  return std::unexpected(new_odp_error(std::move(part), 0, std::move(message)));
}

// Code page 437 to UTF-8, for entry names written by old archivers.
std::string from_cp437(std::string_view raw) {
  static constexpr char16_t kHigh[128] = {
      0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE,
      0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6,
      0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA,
      0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502,
      0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514,
      0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550,
      0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C,
      0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
      0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320,
      0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0};
  // Each byte gives one code point, written as one, two or three UTF-8 bytes. U+00C7 is below
  // 0x800 and becomes C3 87; U+2591 takes the last branch and becomes E2 96 91. No table value
  // needs a fourth byte.
  std::string out;
  for (char c : raw) {
    const auto b = static_cast<unsigned char>(c);
    const char32_t cp = b < 0x80 ? b : kHigh[b - 0x80];
    if (cp < 0x80) {
      out += char(cp);
    } else if (cp < 0x800) {
      out += char(0xC0 | (cp >> 6));
      out += char(0x80 | (cp & 0x3F));
    } else {
      out += char(0xE0 | (cp >> 12));
      out += char(0x80 | ((cp >> 6) & 0x3F));
      out += char(0x80 | (cp & 0x3F));
    }
  }
  return out;
}

// Strict check: overlong forms, surrogates, truncated sequences and values above U+10FFFF all
// fail. An empty string passes.
bool utf8_valid(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    const auto b = static_cast<unsigned char>(s[i]);
    // Lead bytes C0 and C1 could only start overlong forms and F5 upward would exceed Unicode, so
    // they get length 0, as do stray continuation bytes.
    size_t len = b < 0x80 ? 1 : (b >= 0xC2 && b <= 0xDF) ? 2 : (b >= 0xE0 && b <= 0xEF) ? 3 : (b >= 0xF0 && b <= 0xF4) ? 4 : 0;
    if (len == 0 || i + len > s.size()) return false;
    for (size_t k = 1; k < len; ++k) {
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    }
    if (len == 3) {
      const auto c1 = static_cast<unsigned char>(s[i + 1]);
      // After E0 a second byte below A0 would be an overlong form; after ED one above 9F would
      // encode a surrogate, such as ED A0 80 for U+D800.
      if ((b == 0xE0 && c1 < 0xA0) || (b == 0xED && c1 > 0x9F)) return false;
    } else if (len == 4) {
      const auto c1 = static_cast<unsigned char>(s[i + 1]);
      // After F0 a second byte below 90 is overlong, and after F4 one above 8F passes U+10FFFF.
      if ((b == 0xF0 && c1 < 0x90) || (b == 0xF4 && c1 > 0x8F)) return false;
    }
    i += len;
  }
  return true;
}

// The choice rests on the bytes alone, not on the entry's UTF-8 flag. Pure ASCII names come out
// the same either way.
std::string decode_entry_name(std::string_view raw) { return utf8_valid(raw) ? std::string(raw) : from_cp437(raw); }

// Expands the file entries into memory, keyed by decoded name. The first entry that breaks a rule
// fails the whole archive, so later steps can rely on names that passed check_odp_entry_name, on
// bounded sizes and on there being one entry per name.
Result<Entries> read_entries(const opc::ZipReader& zip) {
  Entries entries;
  uint64_t total = 0;
  for (size_t i = 0; i < zip.size(); ++i) {
    const opc::ZipEntry& e = zip.entry(i);
    const std::string name = decode_entry_name(e.name);
    if (auto safe = check_odp_entry_name(name); !safe) return std::unexpected(std::move(safe.error()));
    // Bit 0 of the general purpose flags marks an encrypted entry in the ZIP format.
    if ((e.flags & 1) != 0) return odp_import_fail(name, "unsupported ODP archive entry");
    // Directory entries are skipped after the name and encryption checks, so a bad directory name
    // still fails the import. They add nothing to the total and get no key in the map.
    if (name.ends_with('/') || name.ends_with('\\')) continue;
    const uint32_t mode = e.external_attributes >> 16;
    // The upper half of the external attributes holds a Unix mode when the creating system, the
    // high byte of version_made_by, is not 0 (MS-DOS). Type bits 0xA000 mean a symbolic link,
    // whose data would be a path and not content.
    if ((e.version_made_by >> 8) != 0 && (mode & 0xA000) == 0xA000) {
      return odp_import_fail(name, "unsupported ODP archive entry");
    }
    // Method 0 is stored and 8 is deflate.
    if (e.method != 0 && e.method != 8) return odp_import_fail(name, "unsupported ODP compression method");
    // Both limits are tested on the declared size before anything is expanded, so an oversized
    // entry costs no memory. Two entries of 64 MiB just fit the 128 MiB total; one more byte in a
    // third is refused. Since each addend is capped first, the 64-bit sum cannot wrap.
    if (e.uncompressed_size > kOdpPartLimit) return odp_import_fail(name, "ODP part exceeds the size limit");
    total += e.uncompressed_size;
    if (total > kOdpTotalLimit) return odp_import_fail(name, "ODP exceeds the total size limit");
    auto at = zip.locate(i);
    if (!at) return odp_import_fail(std::nullopt, "cannot read ODP entry: " + at.error().text());
    auto bytes = zip.read(i, *at, e.uncompressed_size);
    if (!bytes) return odp_import_fail(name, "cannot expand ODP entry: " + bytes.error().text());
    // The totals above counted the declared size, so the data has to match it exactly.
    if (bytes->size() != e.uncompressed_size) {
      return odp_import_fail(name, "cannot expand ODP entry: entry is shorter than its declared size");
    }
    // Duplicates are compared after decoding, so two raw names that differ in encoding but decode
    // to the same text collide here too.
    if (!entries.emplace(name, std::move(*bytes)).second) return odp_import_fail(name, "duplicate ODP archive entry");
  }
  return entries;
}

// Runs after read_entries, because it compares the expanded text. The match is exact: even a
// trailing line feed after the media type makes it fail.
Result<void> check_mimetype(const opc::ZipReader& zip, const Entries& entries) {
  if (zip.size() == 0) return odp_import_fail(std::nullopt, "cannot read ODP mimetype: archive has no entries");
  // Entry 0 is the first one in the reader's listing, directories included, so a leading directory
  // entry fails the check. The empty archive was ruled out just above, which makes this access
  // valid.
  const opc::ZipEntry& first = zip.entry(0);
  const std::string name = decode_entry_name(first.name);
  if (name != "mimetype" || first.method != 0) return odp_import_fail("mimetype", "ODP mimetype must be the first stored entry");
  auto found = entries.find(name);
  if (found == entries.end() || found->second != kOdpMediaType) {
    return odp_import_fail("mimetype", "ODP mimetype is missing or invalid");
  }
  return {};
}

bool holds_encryption_data(const OdpXmlElement& root) {
  // An explicit stack replaces recursion, so deep nesting in the manifest uses heap memory and not
  // call depth. The pointers borrow from the tree under root, which stays unchanged during the
  // walk. The root itself is not tested, only its descendants.
  std::vector<const OdpXmlElement*> stack{&root};
  while (!stack.empty()) {
    const OdpXmlElement* e = stack.back();
    stack.pop_back();
    for (const OdpXmlNode& node : e->children) {
      if (!node.element) continue;
      if (node.element->is(odp_ns::kManifest, "encryption-data")) return true;
      stack.push_back(node.element.get());
    }
  }
  return false;
}

// Looks at direct children only and demands exactly one match. The returned pointer borrows from
// parent's tree, so that tree must outlive it; read_odp chains two calls, for body and then for
// presentation inside it.
Result<const OdpXmlElement*> check_odp_document_root(const OdpXmlElement& parent, std::string_view local) {
  const OdpXmlElement* found = nullptr;
  for (const OdpXmlNode& node : parent.children) {
    if (!node.element || !node.element->is(odp_ns::kOffice, local)) continue;
    if (found) return odp_import_fail(std::string(kContent), "ODP " + std::string(local) + " element is duplicated");
    found = node.element.get();
  }
  if (!found) return odp_import_fail(std::string(kContent), "required ODP " + std::string(local) + " element is missing");
  return found;
}

// One leading "./" is dropped from an image reference.
std::string_view image_entry_name(std::string_view href) {
  if (href.size() >= 2 && href.starts_with("./")) href.remove_prefix(2);
  return href;
}

// Changes a copy and leaves the existing body as it was. Without one it starts from a new body, so
// callers need not check whether a shape or cell already has text.
dml::TextBody text_body_with(std::string_view text, const std::optional<dml::TextBody>& existing = std::nullopt) {
  dml::TextBody body = existing ? *existing : dml::new_text_body();
  dml::replace_text_body_text(body, text);
  return body;
}

using BuildShape = std::function<Result<pml::ShapeElement>(uint32_t)>;

// Appends a shape built from its new id to the top level of the slide's
// tree, held by the page's session. The tree was emptied first, so the
// free ids are the ones after its root's and the shapes appended so far.
Result<void> append_shape(pml::GroupShape& tree, const BuildShape& build) {
  // A first shape gets id 2 and a third gets 4. This holds only while shapes are appended and
  // never removed; deleting one in between would hand out an id already in use. A dropped object
  // never gets here and leaves no gap.
  const uint32_t id = static_cast<uint32_t>(tree.children.size()) + 2;
  // The build runs before the append, so a failed build leaves the tree unchanged.
  auto element = build(id);
  if (!element) return std::unexpected(std::move(element.error()));
  tree.children.push_back(std::move(*element));
  return {};
}

// Both kinds share the text step but differ in the source of the shape: a template rectangle, or a
// text box from add_textbox_shape. The frame is range-checked before either is built, and the
// error names the operation that matches the kind.
Result<void> append_text_shape(pml::GroupShape& tree, const OdpObject& object, bool rectangle) {
  const OdpGeometry& g = object.geometry;
  // A rectangle without text keeps the body its template gave it. A text box has its text set even
  // when it is empty.
  const bool set_text = !rectangle || !object.text.empty();
  return append_shape(tree, [&](uint32_t id) -> Result<pml::ShapeElement> {
    pml::SpShape shape;
    if (rectangle) {
      if (auto in_range = check_new_shape_frame("add shape", g.x, g.y, g.width, g.height); !in_range) {
        return std::unexpected(std::move(in_range.error()));
      }
      dml::Transform2D xfrm;
      xfrm.off = dml::Point2D{g.x, g.y};
      xfrm.ext = dml::Size2D{g.width, g.height};
      auto made = pml::new_shape_from_template(id, "Shape " + std::to_string(id), "rect", xfrm, false);
      if (!made) return std::unexpected(invalid_shape_mutation_from_xml("add shape", made.error()));
      shape = std::move(*made);
    } else {
      if (auto in_range = check_new_shape_frame("append shape", g.x, g.y, g.width, g.height); !in_range) {
        return std::unexpected(std::move(in_range.error()));
      }
      auto made = add_textbox_shape(id, g.x, g.y, g.width, g.height);
      if (!made) return std::unexpected(std::move(made.error()));
      shape = std::move(*made);
    }
    if (set_text) {
      std::optional<dml::TextBody> existing;
      if (shape.text_body) existing = **shape.text_body;
      shape.text_body = text_body_with(object.text, existing);
    }
    return pml::ShapeElement{std::move(shape)};
  });
}

Result<void> append_table(pml::GroupShape& tree, const OdpObject& object) {
  const OdpGeometry& g = object.geometry;
  size_t columns = 0;
  // The widest row sets the column count: rows of 2 and 3 cells make 3 columns. The loop below
  // fills just the cells a row really has, so the short row's third cell stays as add_table_core
  // made it. place_object has already turned away tables with no rows or no columns.
  for (const auto& row : object.rows) columns = std::max(columns, row.size());
  return append_shape(tree, [&](uint32_t id) -> Result<pml::ShapeElement> {
    auto frame = add_table_core(id, object.rows.size(), columns, g.x, g.y, g.width, g.height);
    if (!frame) return std::unexpected(std::move(frame.error()));
    dml::TableModel& table = *frame->graphic.data.payload.table.value();
    for (size_t r = 0; r < object.rows.size(); ++r) {
      for (size_t c = 0; c < object.rows[r].size(); ++c) {
        dml::TableCell* cell = imported_table_cell(table, r, c);
        // A null cell means the table has no cell to fill at this position; its text is skipped
        // and the rest of the table still goes in.
        if (!cell) continue;
        std::optional<dml::TextBody> existing;
        if (cell->text_body) existing = cell->text_body->body();
        cell->text_body = dml::CellTextBody::from_model(text_body_with(object.rows[r][c], existing));
      }
    }
    return pml::ShapeElement{pml::Boxed<pml::GraphicFrameShape>(std::move(*frame))};
  });
}

// The picture of an image record: its media part stored once per content
// and related from the slide, both sizes as the frame gives them.
Result<void> append_picture(Presentation& working, pml::GroupShape& tree, const std::string& slide_part,
                            const std::string& entry, const std::string& file_name, const OdpGeometry& g) {
  constexpr const char* kAdd = "add picture";
  const opc::SharedBytes bytes = opc::make_shared_bytes(entry);
  // The size is worked out and range-checked before the media part is stored, so a picture refused
  // here leaves no part or relationship in the working package.
  auto extent = picture_extent(opc::view_of(bytes), file_name, g.width, g.height);
  if (!extent) return std::unexpected(std::move(extent.error()));
  if (auto in_range = check_new_shape_frame(kAdd, g.x, g.y, extent->first, extent->second); !in_range) {
    return std::unexpected(std::move(in_range.error()));
  }
  return append_shape(tree, [&](uint32_t id) -> Result<pml::ShapeElement> {
    const std::string media_part = intern_media_part(working, bytes, file_name);
    // The picture element refers to its image by relationship id, so the media part and the
    // relation must exist before the element is built.
    const std::string rel_id = image_relationship(working, slide_part, media_part);
    dml::Transform2D xfrm;
    xfrm.off = dml::Point2D{g.x, g.y};
    xfrm.ext = dml::Size2D{extent->first, extent->second};
    auto picture = pml::new_picture_from_template(id, "Picture " + std::to_string(id), rel_id, xfrm);
    if (!picture) return std::unexpected(invalid_shape_mutation_from_xml(kAdd, picture.error()));
    return pml::ShapeElement{std::move(*picture)};
  });
}

// The notes slide of an imported page: one untyped placeholder holding the
// whole text in one run, related to its slide only.
Result<void> add_odp_notes_slide(Presentation& working, uint64_t index, std::string_view text) {
  // The notes part is written as text and then parsed, which gives the model kept in memory. The
  // shape tree's root takes id 1 and the placeholder id 2.
  std::string xml =
      "<p:notes xmlns:p=\"http://schemas.openxmlformats.org/presentationml/2006/main\" "
      "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\"><p:cSld><p:spTree><p:nvGrpSpPr>"
      "<p:cNvPr id=\"1\" name=\"\"/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr><p:grpSpPr/><p:sp><p:nvSpPr>"
      "<p:cNvPr id=\"2\" name=\"Notes\"/><p:cNvSpPr/><p:nvPr><p:ph/></p:nvPr></p:nvSpPr><p:spPr/>"
      "<p:txBody><a:bodyPr/><a:lstStyle/><a:p><a:r><a:t>";
  // Without escaping, a "<" or "&" in the notes would break the markup, and a control character
  // would make the XML invalid.
  xml.append(escape_odp_xml_text(text));
  xml.append("</a:t></a:r></a:p></p:txBody></p:sp></p:spTree></p:cSld></p:notes>");
  auto parsed = pml::parse_notes_slide(pml::SharedBytes(std::move(xml)));
  if (!parsed) return std::unexpected(PresentationError::malformed_part("ODP notes", xml::to_string(parsed.error())));
  // The name follows the slide's position: index 0 gives notesSlide1.xml.
  const std::string notes_name = "/ppt/notesSlides/notesSlide" + std::to_string(index + 1) + ".xml";
  const std::string slide_name = working.slides[index].part_name;
  const opc::RelationshipSet* existing = opc::part_relationships(working.package, slide_name);
  // Works on a copy of the slide's current relationships and adds to it, because the whole set is
  // put back below. Starting from an empty set would lose the relations the slide already has,
  // such as those to its pictures.
  opc::RelationshipSet slide_relationships = existing ? *existing : opc::RelationshipSet{};
  opc::add_relationship(slide_relationships, rel_type::kNotesSlide, relative_part_reference(slide_name, notes_name));
  opc::RelationshipSet notes_relationships;
  opc::add_relationship(notes_relationships, rel_type::kSlide, relative_part_reference(notes_name, slide_name));
  // Serialized before the package is touched, so a failure here leaves no half-linked notes part
  // behind.
  auto written = pml::write_notes_slide(*parsed);
  if (!written) return std::unexpected(PresentationError::malformed_part(notes_name, xml::to_string(written.error())));
  opc::set_part_relationships(working.package, slide_name, std::move(slide_relationships));
  opc::set_part_relationships(working.package, notes_name, std::move(notes_relationships));
  opc::set_override_content_type(working.package.content_types, notes_name, kNotesSlideContentType);
  opc::set_part_bytes(working.package, notes_name, std::move(*written));
  NotesEntry notes;
  // The model is moved away here, so this has to come after write_notes_slide has read it.
  notes.notes.model = std::make_shared<pml::NotesSlidePart>(std::move(*parsed));
  notes.part_name = notes_name;
  working.slides.mut()[index].notes = std::move(notes);
  return {};
}

// Sends one object to its builder or to the diagnostics. A dropped object still counts as success;
// the import ends if a builder fails or the diagnostic list is full.
Result<void> place_object(Presentation& working, pml::GroupShape& tree, const std::string& slide_part,
                          const OdpObject& object, const std::string& path, const Entries& entries,
                          std::vector<OdpDiagnostic>& diagnostics) {
  switch (object.kind) {
    case OdpObject::Kind::kTextBox:
    case OdpObject::Kind::kRectangle:
      return append_text_shape(tree, object, object.kind == OdpObject::Kind::kRectangle);
    case OdpObject::Kind::kTable: {
      size_t columns = 0;
      for (const auto& row : object.rows) columns = std::max(columns, row.size());
      // Rows that are all empty count as an empty table too: three rows of no cells give 0
      // columns.
      if (object.rows.empty() || columns == 0) return push_odp_diagnostic(diagnostics, path, "empty ODP table was dropped");
      return append_table(tree, object);
    }
    case OdpObject::Kind::kImage: {
      // An href that cannot name an entry (a linked file beside the
      // document, as LibreOffice writes "../x.jpg", or a URL) is looked up
      // nowhere: the picture is dropped, not the whole import.
      const std::string_view name = image_entry_name(object.text);
      // The result of the name check is used only as a yes or no, and its error is discarded. The
      // view can be looked up without building a string because the map compares with std::less<>.
      auto found = check_odp_entry_name(name) ? entries.find(name) : entries.end();
      if (found == entries.end()) return push_odp_diagnostic(diagnostics, path, "unresolved ODP image was dropped");
      const size_t slash = name.rfind('/');
      // Only the last component is passed on as the file name: "Pictures/a.png" becomes "a.png".
      std::string file = std::string(slash == std::string_view::npos ? name : name.substr(slash + 1));
      if (file.empty()) file = "image.png";
      return append_picture(working, tree, slide_part, found->second, file, object.geometry);
    }
    // For this kind the object's text is the diagnostic message, not content for the slide.
    case OdpObject::Kind::kDropped: return push_odp_diagnostic(diagnostics, path, object.text);
  }
  return {};
}

// A new slide from the template's first layout with the placeholders it
// copied removed, the page's name and its objects in order; the slide part
// is proven to write once, at the end.
// The drawing-page styles of content.xml's automatic styles that hide their
// pages: how LibreOffice, and our export, mark a hidden slide.
std::set<std::string> hidden_page_styles(const OdpXmlElement& content) {
  std::set<std::string> out;
  for (const OdpXmlNode& node : content.children) {
    if (!node.element || !node.element->is(odp_ns::kOffice, "automatic-styles")) continue;
    for (const OdpXmlNode& style : node.element->children) {
      if (!style.element || !style.element->is(odp_ns::kStyle, "style")) continue;
      const std::string* family = style.element->attribute(odp_ns::kStyle, "family");
      const std::string* name = style.element->attribute(odp_ns::kStyle, "name");
      // The family is checked because ODF style names are unique only within a family: a graphic
      // style with the same name must not hide a page. A style without a name is skipped, since no
      // page could refer to it.
      if (!family || *family != "drawing-page" || !name) continue;
      for (const OdpXmlNode& properties : style.element->children) {
        if (!properties.element || !properties.element->is(odp_ns::kStyle, "drawing-page-properties")) continue;
        const std::string* visibility = properties.element->attribute(odp_ns::kPresentation, "visibility");
        if (visibility && *visibility == "hidden") out.insert(*name);
      }
    }
  }
  return out;
}

// Returns the new slide's index in working, which the notes step needs. page_index is a separate
// number: it counts pages of the source and serves only for diagnostic paths, so the third object
// of the first page is "slides/0/objects/2".
Result<uint64_t> add_page_slide(Presentation& working, const OdpPage& page, size_t page_index, bool hidden,
                                const Entries& entries, std::vector<OdpDiagnostic>& diagnostics) {
  if (auto added = add_slide(working, 0); !added) return std::unexpected(std::move(added.error()));
  // The new slide is taken to be the last in the list, so the index is read right after the add.
  const uint64_t index = working.slides.size() - 1;
  const PartOwnerKind owner{PartOwnerType::kSlide, index};
  // Copied as a string because the working presentation is edited while this name is still in use.
  const std::string slide_part = working.slides[index].part_name;
  {
    // The block ends the session before the slide entry is edited below. Shapes go into the
    // session's tree and reach the working presentation through store, which must therefore run
    // after the last object is placed.
    ShapeTreeSession session(working);
    auto tree = session.tree(owner);
    if (!tree) return std::unexpected(std::move(tree.error()));
    (*tree)->children.clear();
    for (size_t j = 0; j < page.objects.size(); ++j) {
      const std::string path = "slides/" + std::to_string(page_index) + "/objects/" + std::to_string(j);
      if (auto placed = place_object(working, **tree, slide_part, page.objects[j], path, entries, diagnostics);
          !placed) {
        return std::unexpected(std::move(placed.error()));
      }
    }
    session.mark_changed(owner);
    if (auto stored = session.store(); !stored) return std::unexpected(std::move(stored.error()));
  }
  if (page.name) (*slide_entry_mut(working, index))->slide.edit().common.name = *page.name;
  if (hidden) (*slide_entry_mut(working, index))->slide.edit().show = false;
  // Comes last so that the written part includes the shapes, the name and the hidden flag.
  if (auto written = write_owner_part_xml(working, owner); !written) return std::unexpected(std::move(written.error()));
  return index;
}

}  // namespace

// The archive bytes must stay valid for the whole call. On an error the result is discarded, so
// the caller gets either a complete import or none.
Result<OdpImport> read_odp(std::string_view archive) {
  opc::MemorySource source(archive);
  // Duplicates are kept in the listing so that read_entries can see and refuse them.
  auto zip = opc::ZipReader::open(source, opc::ZipListing::kKeepDuplicates);
  if (!zip) return odp_import_fail(std::nullopt, "invalid ODP ZIP: " + zip.error().text());
  // Counts every listed entry, directories and duplicates included, before any is expanded.
  if (zip->size() > kOdpEntryLimit) return odp_import_fail(std::nullopt, "ODP exceeds the entry limit");
  auto entries = read_entries(*zip);
  if (!entries) return std::unexpected(std::move(entries.error()));
  if (auto ok = check_mimetype(*zip, *entries); !ok) return std::unexpected(std::move(ok.error()));

  const auto content_entry = entries->find(kContent);
  if (content_entry == entries->end()) return odp_import_fail(std::string(kContent), "required ODP content is missing");
  // The manifest is optional. When there is one it must parse and have the right root, and it is
  // searched for encryption data before content.xml is parsed.
  if (auto manifest = entries->find(kManifestEntry); manifest != entries->end()) {
    auto root = parse_odp_xml_tree(kManifestEntry, manifest->second);
    if (!root) return std::unexpected(std::move(root.error()));
    if (!(*root)->is(odp_ns::kManifest, "manifest")) return odp_import_fail(std::string(kManifestEntry), "invalid ODP manifest root");
    if (holds_encryption_data(**root)) {
      return odp_import_fail(std::string(kManifestEntry), "encrypted ODP content is unsupported");
    }
  }
  auto content = parse_odp_xml_tree(kContent, content_entry->second);
  if (!content) return std::unexpected(std::move(content.error()));
  if (!(*content)->is(odp_ns::kOffice, "document-content")) return odp_import_fail(std::string(kContent), "invalid ODP content root");
  auto body = check_odp_document_root(**content, "body");
  if (!body) return std::unexpected(std::move(body.error()));
  auto presentation = check_odp_document_root(**body, "presentation");
  if (!presentation) return std::unexpected(std::move(presentation.error()));
  const Entries& stored = *entries;
  // Gives the page reader the bytes behind an image reference. The views point into the entries
  // map, which stays alive and unchanged until this function returns. An unknown reference gives
  // nullopt and not an error.
  const OdpImageBytes image_bytes = [&stored](std::string_view href) -> std::optional<std::string_view> {
    auto found = stored.find(image_entry_name(href));
    if (found == stored.end()) return std::nullopt;
    return std::string_view(found->second);
  };
  auto pages = read_odp_pages(**presentation, image_bytes);
  if (!pages) return std::unexpected(std::move(pages.error()));
  if (pages->size() > kOdpPageLimit) return odp_import_fail(std::string(kContent), "ODP exceeds the slide limit");

  auto opened = open_builtin_template();
  if (!opened) return std::unexpected(std::move(opened.error()));
  OdpImport out{std::move(*opened), {}};
  // The entry's presence alone triggers the note; its content is not parsed here. These
  // document-level records come before those of the pages.
  if (entries->contains("styles.xml")) {
    if (auto r = push_odp_diagnostic(out.diagnostics, "styles.xml", "ODP document styles were not projected"); !r) {
      return std::unexpected(std::move(r.error()));
    }
  }
  for (const OdpXmlNode& node : (*content)->children) {
    if (node.element && node.element->is(odp_ns::kOffice, "automatic-styles")) {
      if (auto r = push_odp_diagnostic(out.diagnostics, "content.xml/automatic-styles",
                                       "ODP automatic styles were not projected");
          !r) {
        return std::unexpected(std::move(r.error()));
      }
      // One record is enough, however many automatic-styles elements there are. The styles are
      // still consulted below, but only to find hidden pages.
      break;
    }
  }
  // Every slide is built on one working copy and committed once: a commit
  // per shape would write the whole package again each time.
  Presentation working = out.presentation;
  const std::set<std::string> hidden = hidden_page_styles(**content);
  for (size_t i = 0; i < pages->size(); ++i) {
    const OdpPage& page = (*pages)[i];
    // A page without a style name, or with one not in the set, stays visible.
    const bool hide = page.style_name && hidden.contains(*page.style_name);
    auto slide = add_page_slide(working, page, i, hide, *entries, out.diagnostics);
    if (!slide) return std::unexpected(std::move(slide.error()));
    // Notes wait until the slide is built, because they need its part name and add to its
    // relationships. Absent and empty notes both leave the slide without a notes part.
    if (page.notes && !page.notes->empty()) {
      if (auto notes = add_odp_notes_slide(working, *slide, *page.notes); !notes) {
        return std::unexpected(std::move(notes.error()));
      }
    }
  }
  // Up to here out.presentation is still the untouched template, and only this step brings the
  // slides into it.
  if (auto committed = commit_staged_edit(out.presentation, std::move(working)); !committed) {
    return std::unexpected(std::move(committed.error()));
  }
  return out;
}

}  // namespace quarn::core
