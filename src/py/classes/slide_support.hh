// What the slide, layout and master classes share: their payloads, the
// checks that find a handle's slide, layout or master in the current
// model, the makers of new handles, argument conversion of handles and the
// indexing of the three collections.
//
// A Slide and a SlideLayout are bound to their owner's scope and find
// their current index through the owner registry; a SlideMaster finds its
// master by the part name it was made with. Collections are bound to an
// inventory scope alone.
#pragma once

#include <Python.h>

#include <cstdint>
#include <functional>
#include <string>

#include "py/bind.hh"
#include "py/classes.hh"
#include "py/document.hh"
#include "py/liveness.hh"

namespace quarn::py {

// A layout handle keeps the index it was made with in `identity.index`:
// its stale message names that place.
struct MasterPayload : HandlePayload {
  std::string part_name;  // the master part, found again on every access
};

struct IteratorPayload : HandlePayload {
  uint64_t position = 0;
};

using HandleObject = Object<HandlePayload>;
using MasterObject = Object<MasterPayload>;
using IteratorObject = Object<IteratorPayload>;

inline constexpr HandleKind kSlideHandle{"slide", ""};

// The slide's current index; every Slide member and every view carrying a
// slide's identity starts here.
[[nodiscard]] PyResult<uint64_t> current_slide_index(PyObject* object, const HandlePayload& handle);
template <class T>
[[nodiscard]] PyResult<uint64_t> current_slide_index(Object<T>& self) {
  return current_slide_index(as_pyobject(&self), self.value);
}
[[nodiscard]] PyResult<uint64_t> current_layout_index(PyObject* object, const HandlePayload& handle);
[[nodiscard]] PyResult<uint64_t> current_master_index(PyObject* object, const MasterPayload& handle);

// New handles for the current model (a shared borrow each).
[[nodiscard]] PyResult<Ref> new_slide_handle(PyObject* presentation, uint64_t index);
[[nodiscard]] PyResult<Ref> new_layout_handle(PyObject* presentation, uint64_t index);
[[nodiscard]] PyResult<Ref> new_slide_master_handle(PyObject* presentation, uint64_t index);

// A view of one facet of a slide, layout or master (its shapes, background,
// theme): bound to the owner and, with `facet`, its XML-child scope.
[[nodiscard]] PyResult<Ref> owner_view(ClassDef& def, PyObject* presentation, SegmentKind kind,
                                       uint64_t index, bool facet = true);

// A collection identity bound to `scope` alone.
[[nodiscard]] PyResult<Ref> collection_handle(ClassDef& def, PyObject* presentation,
                                              const ScopeRef DocumentLedger::*scope);

// The liveness check of a collection or of an iterator made from one,
// giving the current length of its list.
struct CollectionKind {
  HandleKind kind;
  uint64_t (*count)(const core::Presentation&);
};
[[nodiscard]] PyResult<uint64_t> live_count(PyObject* object, const HandlePayload& handle,
                                            const CollectionKind& kind);

// `__getitem__` of a collection of `count` items: an integer (negative from
// the end) gives one item, a slice a list; anything else is TypeError
// "{word} indices must be integers or slices".
[[nodiscard]] PyResult<Ref> collection_item(PyObject* key, uint64_t count, const char* word,
                                            const std::function<PyResult<Ref>(uint64_t)>& make);

// One step of an iterator over a live collection: the next item, or none
// at the end. The iterator is held exclusively for the step.
[[nodiscard]] PyResult<std::optional<Ref>> iterator_step(
    IteratorObject& self, const CollectionKind& kind,
    PyResult<Ref> (*make)(PyObject* presentation, uint64_t index));
// A new iterator over the collection `self` at position 0.
[[nodiscard]] PyResult<Ref> new_iterator(ClassDef& def, HandleObject& self,
                                         const CollectionKind& kind);

// An argument that must be an instance of the class `Def` names.
template <ClassDef& Def>
struct HandleArgument {
  PyObject* object = nullptr;
  [[nodiscard]] const HandlePayload& handle() const {
    return object_cast<HandlePayload>(object)->value;
  }
  [[nodiscard]] PyObject* presentation() const { return handle().presentation.get(); }
};

// Whether `object` is an instance of the class.
[[nodiscard]] PyResult<bool> is_instance_of(PyObject* object, ClassDef& def);

template <ClassDef& Def>
struct FromPython<HandleArgument<Def>> {
  static PyResult<HandleArgument<Def>> convert(PyObject* object) {
    auto is = is_instance_of(object, Def);
    if (!is) return std::unexpected(std::move(is.error()));
    if (!*is) return std::unexpected(not_instance_error(object, Def.name));
    return HandleArgument<Def>{object};
  }
};

using SlideArgument = HandleArgument<kSlideClass>;
using LayoutArgument = HandleArgument<kSlideLayoutClass>;

// Members of Slide that other files of the family define.
[[nodiscard]] PyResult<bool> slide_has_notes_slide(HandleObject& self);
[[nodiscard]] PyResult<std::optional<std::string>> slide_notes_text(HandleObject& self);

// "part owner failed: missing Layout(4)" for a layout index past the list.
[[nodiscard]] PyResult<const core::LayoutEntry*> layout_in_range(const core::Presentation& model,
                                                                 uint64_t index);

}  // namespace quarn::py
