// What the Presentation class and its property views share: reaching the
// document behind a Presentation object under a borrow, and building tuples.
#pragma once

#include <Python.h>

#include <utility>
#include <vector>

#include "py/bind.hh"
#include "py/classes.hh"
#include "py/document.hh"
#include "py/error.hh"
#include "py/object.hh"
#include "py/ref.hh"

namespace quarn::py {

// The document of a Presentation object with a borrow held for as long as
// this lives. In-place edits (slide size, sections, properties) change
// `model()` directly under the exclusive form: they publish no revision.
// Take it once every argument is converted: a conversion may run Python
// code that uses the same deck, which a held borrow would refuse.
class DocumentBorrow {
 public:
  [[nodiscard]] static PyResult<DocumentBorrow> shared(PyObject* presentation) {
    return make(presentation, false);
  }
  [[nodiscard]] static PyResult<DocumentBorrow> exclusive(PyObject* presentation) {
    return make(presentation, true);
  }
  [[nodiscard]] core::Presentation& model() const { return document_->model; }
  [[nodiscard]] DocumentLedger& ledger() const { return document_->ledger; }
  [[nodiscard]] const Borrow& borrow() const { return borrow_; }

 private:
  DocumentBorrow(Borrow borrow, DocumentState* document)
      : borrow_(std::move(borrow)), document_(document) {}
  static PyResult<DocumentBorrow> make(PyObject* presentation, bool exclusive) {
    auto& header = *reinterpret_cast<ObjectHeader*>(presentation);
    auto borrow = exclusive ? Borrow::exclusive(header) : Borrow::shared(header);
    if (!borrow) return std::unexpected(std::move(borrow.error()));
    return DocumentBorrow(std::move(*borrow), &document_of(presentation));
  }

  Borrow borrow_;
  DocumentState* document_;
};

// A tuple made from already converted items.
[[nodiscard]] inline PyResult<Ref> tuple_of(std::vector<Ref> items) {
  Ref tuple = Ref::steal(PyTuple_New(Py_ssize_t(items.size())));
  if (!tuple) return fetch_error();
  for (size_t i = 0; i < items.size(); ++i) {
    PyTuple_SetItem(tuple.get(), Py_ssize_t(i), items[i].release());  // steals the item
  }
  return tuple;
}

// An iterator over a tuple of the items: a snapshot later edits leave alone.
[[nodiscard]] inline PyResult<Ref> tuple_iterator(std::vector<Ref> items) {
  auto tuple = tuple_of(std::move(items));
  if (!tuple) return tuple;
  Ref iterator = Ref::steal(PyObject_GetIter(tuple->get()));
  if (!iterator) return fetch_error();
  return iterator;
}

// A tuple of values converted one by one.
template <class T>
[[nodiscard]] PyResult<Ref> tuple_from(const std::vector<T>& values) {
  std::vector<Ref> items;
  items.reserve(values.size());
  for (const T& value : values) {
    auto item = to_python(T(value));
    if (!item) return std::unexpected(std::move(item.error()));
    items.push_back(std::move(*item));
  }
  return tuple_of(std::move(items));
}

// The Presentation object a property view was made from.
[[nodiscard]] inline PyObject* view_presentation(Object<ViewPayload>& view) {
  return view.value.presentation.get();
}

}  // namespace quarn::py
