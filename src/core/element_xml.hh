// The XML of one physical owner (a slide, layout or master part, a shape, a
// table, a cell, a text body, a paragraph or a run) as text that parses on
// its own: written from the parsed model by the owner kind's writer, its
// root completed with the a, p and r namespace declarations.
//
//   auto xml = read_owner_xml(p, ElementAddress{ShapeOwner{{kSlide, 0}, {2}}});
//
// The text is what the package would store for the owner: modelled content
// is written afresh, unmodelled content comes back verbatim.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "core/error.hh"
#include "core/presentation.hh"
#include "core/shape_path.hh"
#include "dml/text_body_model.hh"
#include "pml/shape_element.hh"

namespace quarn::core {

// Which text body of a shape: its own p:txBody, or that of one table cell.
struct ShapeText {};
struct CellText {
  uint64_t row = 0;
  uint64_t column = 0;
};
using TextBodyLocator = std::variant<ShapeText, CellText>;

struct PartOwner {
  PartOwnerKind part;
};
struct ShapeOwner {
  PartOwnerKind part;
  IndexPath shape;
};
struct TableOwner {
  PartOwnerKind part;
  IndexPath shape;
};
struct CellOwner {
  PartOwnerKind part;
  IndexPath shape;
  uint64_t row = 0;
  uint64_t column = 0;
};
struct TextBodyOwner {
  PartOwnerKind part;
  IndexPath shape;
  TextBodyLocator body;
};
struct ParagraphOwner {
  PartOwnerKind part;
  IndexPath shape;
  TextBodyLocator body;
  uint64_t paragraph = 0;
};
// `run` counts the paragraph's a:r elements only; breaks and fields are not
// addressable.
struct RunOwner {
  PartOwnerKind part;
  IndexPath shape;
  TextBodyLocator body;
  uint64_t paragraph = 0;
  uint64_t run = 0;
};

using ElementAddress = std::variant<PartOwner, ShapeOwner, TableOwner, CellOwner, TextBodyOwner,
                                    ParagraphOwner, RunOwner>;

// The part that holds the addressed owner.
[[nodiscard]] PartOwnerKind element_part(const ElementAddress& address);

// The owner's XML, root first (no declaration before it), or the core
// error. Never changes the document.
[[nodiscard]] Result<std::string> read_owner_xml(const Presentation& p,
                                                 const ElementAddress& address);

// The text body a locator addresses on `shape`: InvalidShapeMutation
// "element XML" / "shape owner is not a table" for a cell locator on
// anything but a table frame, "physical text body owner is absent" when
// the body is not there (only p:sp shapes have an addressable own body).
[[nodiscard]] Result<const dml::TextBody*> locate_text_body(const pml::ShapeElement& shape,
                                                            const TextBodyLocator& locator);

// The writer's output with the root start tag given the xmlns:a, xmlns:p
// and xmlns:r declarations it lacks (by exact key; a declaration already
// there is never changed), everything before the root dropped and
// everything after the root tag kept byte for byte. Fails with operation
// "read XML": "owner XML is absent", or the reader's error text.
[[nodiscard]] Result<std::string> complete_root_namespaces(std::string_view xml);

// The table a graphic frame holds, or null for any other element.
[[nodiscard]] const dml::TableModel* shape_table(const pml::ShapeElement& shape);

// The index in `elements` of the regular run numbered `run` among the
// paragraph's a:r elements, or none.
[[nodiscard]] std::optional<size_t> regular_run_position(const dml::TextParagraph& paragraph,
                                                         uint64_t run);

}  // namespace quarn::core
