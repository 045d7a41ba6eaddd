/*
 * Gives the XML of one addressed piece of a presentation, from a whole part down to a single text
 * run, as text that can be read on its own. read_owner_xml is the way in: write_owner resolves the
 * address step by step and calls the writer for that kind of owner, then complete_root_namespaces
 * adds the namespace declarations the root lacks. The presentation is only read. The pointers the
 * lookup helpers return lead into its model, so they hold only while that model stays unchanged.
 */
#include "core/element_xml.hh"

#include "core/connectors.hh"
#include "core/shape_readouts.hh"
#include "dml/table.hh"
#include "dml/text_error.hh"
#include "dml/text_writer.hh"
#include "xml/tokenizer.hh"

namespace quarn::core {
namespace {

PresentationError element_xml_read_error(std::string message) {
  return PresentationError::shape_mutation("read XML", std::move(message));
}
// Used when a shape has no table or no text body of the kind asked for. A cell, paragraph or run
// that is out of range in write_owner is reported as "read XML" instead.
PresentationError element_error(std::string message) {
  return PresentationError::shape_mutation("element XML", std::move(message));
}

// A declaration counts as present only under this exact key; the same namespace bound to another
// prefix does not replace it.
constexpr std::pair<std::string_view, std::string_view> kRootDeclarations[] = {
    {"xmlns:a", "http://schemas.openxmlformats.org/drawingml/2006/main"},
    {"xmlns:p", "http://schemas.openxmlformats.org/presentationml/2006/main"},
    {"xmlns:r", "http://schemas.openxmlformats.org/officeDocument/2006/relationships"},
};

// Holds a reference into the address it was made from, so it must not outlive that address.
struct ShapeSite {
  PartOwnerKind part;
  const IndexPath& shape;
};

ShapeSite site_of(const ElementAddress& address) {
  return std::visit(
      [](const auto& owner) -> ShapeSite {
        if constexpr (std::is_same_v<std::decay_t<decltype(owner)>, PartOwner>) {
          // A part owner has no shape path, and the reference needs something that lasts beyond
          // this call; a local path would leave it dangling.
          static const IndexPath kNone;
          return {owner.part, kNone};
        } else {
          return {owner.part, owner.shape};
        }
      },
      address);
}

Result<std::string> write_part_owner(const Presentation& p, PartOwnerKind part) {
  // A master that could not be read holds its error text in place of a model, and that text
  // becomes the failure. An index past the end is left to owner_part_xml.
  if (part.type == PartOwnerType::kMaster && part.index < p.masters.size()) {
    if (const auto* failed = std::get_if<std::string>(&p.masters[part.index].master)) {
      return std::unexpected(element_xml_read_error(*failed));
    }
  }
  auto written = owner_part_xml(p, part);
  if (!written) {
    // The writers' own failures read as the text of their XML error.
    if (const auto* malformed = written.error().get<error_fields::MalformedPart>()) {
      // Only the message is kept here, without the part's name; other kinds of error go on
      // unchanged.
      return std::unexpected(element_xml_read_error(malformed->message));
    }
    return std::unexpected(std::move(written.error()));
  }
  return std::move(*written);
}

Result<const dml::TableModel*> element_xml_table_of(const pml::ShapeElement& shape) {
  const dml::TableModel* table = shape_table(shape);
  if (table == nullptr) return std::unexpected(element_error("shape owner is not a table"));
  return table;
}

Result<const dml::TextParagraph*> paragraph_of(const dml::TextBody& body, uint64_t index) {
  if (index >= body.paragraphs.size()) return std::unexpected(element_xml_read_error("paragraph owner is absent"));
  return &body.paragraphs[index];
}

Result<std::string> text_fragment(dml::TextResult<std::string> written) {
  if (!written) {
    return std::unexpected(element_xml_read_error("invalid value: " + dml::to_string(written.error())));
  }
  return std::move(*written);
}

// The owner's XML as its writer gives it, before the root is completed.
Result<std::string> write_owner(const Presentation& p, const ElementAddress& address) {
  // Handled first, since the steps below need a shape to resolve and a part owner names none.
  if (const auto* part = std::get_if<PartOwner>(&address)) return write_part_owner(p, part->part);
  const ShapeSite site = site_of(address);
  auto shape = resolve_shape_path(p, site.part, site.shape);
  if (!shape) return std::unexpected(std::move(shape.error()));
  const pml::ShapeElement& element = **shape;

  if (std::holds_alternative<ShapeOwner>(address)) return serialize_shape_xml(element);
  if (std::holds_alternative<TableOwner>(address)) {
    auto table = element_xml_table_of(element);
    if (!table) return std::unexpected(std::move(table.error()));
    auto written = dml::write_table(**table);
    if (!written) return std::unexpected(element_xml_read_error(xml::to_string(written.error())));
    return std::move(*written);
  }
  if (const auto* cell = std::get_if<CellOwner>(&address)) {
    auto table = element_xml_table_of(element);
    if (!table) return std::unexpected(std::move(table.error()));
    const auto& rows = (*table)->rows;
    // The row is tested before its cells are looked at, so an index past the last row never
    // reaches the row list. Rows may differ in length, hence the test against this row's own
    // cells.
    if (cell->row >= rows.size() || cell->column >= rows[cell->row].cells.size()) {
      return std::unexpected(element_xml_read_error("cell owner is absent"));
    }
    auto written = dml::write_table_cell_fragment(rows[cell->row].cells[cell->column]);
    if (!written) return std::unexpected(element_xml_read_error(xml::to_string(written.error())));
    return std::move(*written);
  }
  if (const auto* text = std::get_if<TextBodyOwner>(&address)) {
    auto body = locate_text_body(element, text->body);
    if (!body) return std::unexpected(std::move(body.error()));
    // The root's name depends on where the body sits: text in a table cell belongs to the drawing
    // namespace, a shape's own text to the presentation namespace.
    const bool in_cell = std::holds_alternative<CellText>(text->body);
    auto written = dml::write_text_body(**body, in_cell ? "a:txBody" : "p:txBody", {});
    if (!written) return std::unexpected(element_xml_read_error(dml::to_string(written.error())));
    return std::move(*written);
  }
  if (const auto* para = std::get_if<ParagraphOwner>(&address)) {
    auto body = locate_text_body(element, para->body);
    if (!body) return std::unexpected(std::move(body.error()));
    auto paragraph = paragraph_of(**body, para->paragraph);
    if (!paragraph) return std::unexpected(std::move(paragraph.error()));
    return text_fragment(dml::write_paragraph_fragment(**paragraph, {}));
  }
  // The one kind left after the branches above. An owner type added to the address without its own
  // branch would make this std::get throw.
  const auto& run = std::get<RunOwner>(address);
  auto body = locate_text_body(element, run.body);
  if (!body) return std::unexpected(std::move(body.error()));
  auto paragraph = paragraph_of(**body, run.paragraph);
  if (!paragraph) return std::unexpected(std::move(paragraph.error()));
  // Turns the run's number among regular runs into its place among all run elements. Only a
  // position holding a TextRun is returned, which the std::get below relies on.
  auto at = regular_run_position(**paragraph, run.run);
  if (!at) return std::unexpected(element_xml_read_error("regular run owner is absent"));
  return text_fragment(
      dml::write_run_fragment(std::get<dml::TextRun>((*paragraph)->run_elements[*at]), {}));
}

// Whether the tag's attribute list has an attribute keyed exactly `key`;
// malformed attributes are passed over.
bool has_attribute_key(const xml::StartTag& tag, std::string_view key) {
  xml::Attributes attributes(tag, false);
  while (true) {
    auto next = attributes.next();
    if (!next || !*next) return false;
    if ((*next)->name == key) return true;
  }
}

}  // namespace

PartOwnerKind element_part(const ElementAddress& address) {
  return std::visit([](const auto& owner) { return owner.part; }, address);
}

// Null for a shape that is not a frame, for a frame with another payload and for a table payload
// that has no table, so callers need just one test.
const dml::TableModel* shape_table(const pml::ShapeElement& shape) {
  const auto* frame = shape.frame();
  if (frame == nullptr) return nullptr;
  const auto& payload = frame->graphic.data.payload;
  if (payload.kind != pml::GraphicPayload::Kind::Table || !payload.table) return nullptr;
  return &**payload.table;
}

// Only regular runs are counted. If the elements are a run, something else and a run, then run 1
// is at position 2, and run 2 gives nothing.
std::optional<size_t> regular_run_position(const dml::TextParagraph& paragraph, uint64_t run) {
  uint64_t seen = 0;
  for (size_t i = 0; i < paragraph.run_elements.size(); ++i) {
    if (!std::holds_alternative<dml::TextRun>(paragraph.run_elements[i])) continue;
    if (seen == run) return i;
    ++seen;
  }
  return std::nullopt;
}

Result<const dml::TextBody*> locate_text_body(const pml::ShapeElement& shape,
                                              const TextBodyLocator& locator) {
  if (const auto* cell = std::get_if<CellText>(&locator)) {
    const dml::TableModel* table = shape_table(shape);
    if (table == nullptr) return std::unexpected(element_error("shape owner is not a table"));
    if (cell->row < table->rows.size() && cell->column < table->rows[cell->row].cells.size()) {
      const auto& found = table->rows[cell->row].cells[cell->column];
      // A cell that exists but has no text body ends in the same error as a cell out of range.
      if (found.text_body) return &found.text_body->body();
    }
    return std::unexpected(element_error("physical text body owner is absent"));
  }
  const pml::SpShape* sp = shape.sp();
  if (sp == nullptr || !sp->text_body) {
    return std::unexpected(element_error("physical text body owner is absent"));
  }
  return &**sp->text_body;
}

// Rewrites the first start tag and nothing after it. Text ahead of the root, such as an XML
// declaration, is not copied, so the result begins with the root itself. Input that ends before an
// element appears is an error.
Result<std::string> complete_root_namespaces(std::string_view xml_text) {
  xml::Reader reader(xml_text);
  while (true) {
    auto event = reader.next();
    if (!event) return std::unexpected(element_xml_read_error(xml::to_string(event.error())));
    if (event->kind == xml::EventKind::kEof) return std::unexpected(element_xml_read_error("owner XML is absent"));
    if (!event->is_element()) continue;
    const xml::StartTag tag = event->tag();
    std::string out;
    out.reserve(xml_text.size() - tag.offset + 200);
    out += '<';
    out += tag.content();
    for (const auto& [key, value] : kRootDeclarations) {
      // Adding a key the tag already has would repeat an attribute, which is not well-formed XML.
      // A root that declares just the first of the three prefixes gets the other two.
      if (has_attribute_key(tag, key)) continue;
      out += ' ';
      out += key;
      out += "=\"";
      out += value;
      out += '"';
    }
    // A root without content stays self-closing, since no end tag follows in the rest of the text.
    out += tag.empty ? "/>" : ">";
    // Continues right behind the original tag, so everything after it is copied byte for byte.
    out += xml_text.substr(tag.offset + tag.text.size());
    return out;
  }
}

// Every kind of owner passes through the same completion; a root that already has the three
// declarations gains none.
Result<std::string> read_owner_xml(const Presentation& p, const ElementAddress& address) {
  auto written = write_owner(p, address);
  if (!written) return std::unexpected(std::move(written.error()));
  return complete_root_namespaces(*written);
}

}  // namespace quarn::core
