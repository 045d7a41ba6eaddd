// The element view: raw XML of one physical owner (a slide, layout or
// master part, a shape, a table, a cell, a text frame, a paragraph or a
// run), read as a detached str and replaced with checked XML.
//
// Every handle class whose owner has XML gets an `element` property from
// one line of its member table:
//
//   prop<&element_property<ElementOwnerKind::kParagraph, kParagraphHandle>>("element"),
//
// where the second argument is the HandleKind the class checks liveness
// with. Slides, layouts and masters use their own getters (the position
// comes from their index, not from a path below a part).
#pragma once

#include <cstdint>

#include "py/classes/slide_support.hh"
#include "py/document.hh"

namespace quarn::py {

// The owner an Element stands for; the numbers are stable.
enum class ElementOwnerKind : uint8_t {
  kShape = 0,
  kTable = 1,
  kCell = 2,
  kTextFrame = 3,
  kParagraph = 4,
  kRun = 5,
  kSlide = 6,
  kSlideLayout = 7,
  kSlideMaster = 8,
};

struct ElementPayload : HandlePayload {
  ElementOwnerKind kind = ElementOwnerKind::kShape;
};
using ElementObject = Object<ElementPayload>;

// A new Element for the owner at `identity` (captured by the getter), after
// the owner checks and one trial read of its XML.
[[nodiscard]] PyResult<Ref> new_element_handle(PyObject* presentation, HandleIdentity identity,
                                               ElementOwnerKind kind);

// The owner's current identity: liveness, a physical owner of the kind the
// Element needs, and its present path.
[[nodiscard]] PyResult<HandleIdentity> check_element_owner(const core::Presentation& model,
                                                           const DocumentLedger& ledger,
                                                           const HandleIdentity& stored,
                                                           ElementOwnerKind kind);

// The `element` getter of a handle below a part (shape, table, cell, text
// frame, paragraph, run).
[[nodiscard]] PyResult<Ref> handle_element(PyObject* handle_object, const HandlePayload& handle,
                                           HandleKind handle_kind, ElementOwnerKind kind);

template <ElementOwnerKind Kind, const HandleKind& Handle>
PyResult<Ref> element_property(HandleObject& self) {
  return handle_element(as_pyobject(&self), self.value, Handle, Kind);
}

// The `element` getters of Slide, SlideLayout and SlideMaster.
[[nodiscard]] PyResult<Ref> slide_element(HandleObject& self);
[[nodiscard]] PyResult<Ref> layout_element(HandleObject& self);
[[nodiscard]] PyResult<Ref> master_element(MasterObject& self);

}  // namespace quarn::py
