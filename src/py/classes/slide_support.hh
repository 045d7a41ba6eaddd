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

// A view of one facet of the slide, layout or master at `index` (its
// shapes, background, theme), which the owner's liveness check gave: bound
// to the owner and its XML-child scope.
[[nodiscard]] PyResult<Ref> owner_view(ClassDef& def, PyObject* presentation, SegmentKind kind,
                                       PyResult<uint64_t> index);

// Reads the slide a handle's identity names, under a shared borrow of the
// current model.
template <class Read>
auto read_current_slide(HandleObject& self, Read&& read)
    -> decltype(read(std::declval<const core::SlideEntry&>())) {
  auto index = current_slide_index(self);
  if (!index) return std::unexpected(std::move(index.error()));
  auto access = Access::begin(self.value.presentation.get());
  if (!access) return std::unexpected(std::move(access.error()));
  const core::Presentation& model = access->model();
  if (*index >= model.slides.size()) {
    return std::unexpected(PyError::builtin(PyExc_IndexError, "slide index out of range"));
  }
  return read(model.slides[*index]);
}

// A collection identity bound to `scope` alone.
[[nodiscard]] PyResult<Ref> collection_handle(ClassDef& def, PyObject* presentation,
                                              const ScopeRef DocumentLedger::*scope);

// One of the three collections: how it names itself when stale, the length
// of its list, the word of its index errors and the maker of its items.
struct CollectionKind {
  HandleKind kind;
  uint64_t (*count)(const core::Presentation&);
  const char* word;
  PyResult<Ref> (*make)(PyObject* presentation, uint64_t index);
};
// The liveness check of a collection or of an iterator made from one,
// giving the current length of its list.
[[nodiscard]] PyResult<uint64_t> live_count(PyObject* object, const HandlePayload& handle,
                                            const CollectionKind& kind);

// `__getitem__`: an integer (negative from the end) gives one item, a slice
// a list; anything else is TypeError "{word} indices must be integers or
// slices".
[[nodiscard]] PyResult<Ref> collection_item(HandleObject& self, PyObject* key,
                                            const CollectionKind& kind);

// One step of an iterator over a live collection: the next item, or none
// at the end. The iterator is held exclusively for the step.
[[nodiscard]] PyResult<std::optional<Ref>> iterator_step(IteratorObject& self,
                                                         const CollectionKind& kind);
// A new iterator over the collection `self` at position 0.
[[nodiscard]] PyResult<Ref> new_iterator(ClassDef& def, HandleObject& self,
                                         const CollectionKind& kind);

// The slots of a collection of kind `K`, for its member table.
template <const CollectionKind& K>
PyResult<uint64_t> collection_length(HandleObject& self) {
  return live_count(as_pyobject(&self), self.value, K);
}
template <const CollectionKind& K>
PyResult<Ref> collection_subscript(HandleObject& self, Arg key) {
  return collection_item(self, key.object, K);
}
template <const CollectionKind& K>
PyResult<std::optional<Ref>> collection_next(IteratorObject& self) {
  return iterator_step(self, K);
}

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
[[nodiscard]] PyResult<void> set_slide_notes_text(HandleObject& self, std::string value);
[[nodiscard]] PyResult<Ref> slide_notes_slide(HandleObject& self);
// Slide.media and Slide.extract_media.
[[nodiscard]] PyResult<Ref> slide_media(HandleObject& self);
[[nodiscard]] PyResult<std::optional<ByteString>> slide_extract_media(HandleObject& self,
                                                                      uint32_t shape_id);
[[nodiscard]] PyResult<void> slide_remove_media(HandleObject& self, uint32_t shape_id);
[[nodiscard]] PyResult<void> slide_replace_media(HandleObject& self, uint32_t shape_id, Arg media_file,
                                                 std::optional<std::string> mime_type);
[[nodiscard]] PyResult<Ref> slide_header_footer(HandleObject& self);

// "part owner failed: missing Layout(4)" for a layout index past the list.
[[nodiscard]] PyResult<const core::LayoutEntry*> layout_in_range(const core::Presentation& model,
                                                                 uint64_t index);

}  // namespace quarn::py
