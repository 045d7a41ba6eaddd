// Presentation's literal text replacement across every slide and its notes.
// Every argument is converted, and `pairs` iterated, before the exclusive
// borrow is taken: that Python code may read or edit the deck, and the
// replacement then runs on the deck as it left it.
#include "py/classes/deck_members.hh"
#include "py/classes/presentation_support.hh"

namespace quarn::py {
namespace {

template <class T>
PyResult<T> argument(Arg value, const char* name) {
  auto converted = FromPython<T>::convert(value.object);
  if (!converted) converted.error().note_argument(name);
  return converted;
}

PyResult<uint64_t> replace_under(Object<DocumentState>& self, const char* operation,
                                 Arg placeholder, Arg replacement, Arg expect) {
  auto old_text = argument<std::string>(placeholder, "placeholder");
  if (!old_text) return std::unexpected(std::move(old_text.error()));
  auto new_text = argument<std::string>(replacement, "replacement");
  if (!new_text) return std::unexpected(std::move(new_text.error()));
  std::optional<uint64_t> expected;
  if (expect.given()) {
    auto count = argument<std::optional<uint64_t>>(expect, "expect");
    if (!count) return std::unexpected(std::move(count.error()));
    expected = *count;
  }
  auto begun = Mutation::begin(self, operation);
  if (!begun) return std::unexpected(std::move(begun.error()));
  return replace_text_transaction(*begun, *old_text, *new_text, expected);
}

// A tuple of two texts, or of two texts and a count or None.
std::optional<ReplacementPair> pair_of(PyObject* item) {
  if (!PyTuple_Check(item)) return std::nullopt;
  const Py_ssize_t size = PyTuple_Size(item);
  if (size != 2 && size != 3) return std::nullopt;
  auto old_text = FromPython<std::string>::convert(PyTuple_GetItem(item, 0));
  auto new_text = FromPython<std::string>::convert(PyTuple_GetItem(item, 1));
  if (!old_text || !new_text) return std::nullopt;
  ReplacementPair pair{std::move(*old_text), std::move(*new_text), std::nullopt};
  if (size == 3) {
    auto expected = FromPython<std::optional<uint64_t>>::convert(PyTuple_GetItem(item, 2));
    if (!expected) return std::nullopt;
    pair.expected = *expected;
  }
  return pair;
}

}  // namespace

PyResult<uint64_t> replace_text(Object<DocumentState>& self, Arg placeholder, Arg replacement,
                                Arg expect) {
  return replace_under(self, "Presentation.replace_text", placeholder, replacement, expect);
}

PyResult<uint64_t> try_replace_text(Object<DocumentState>& self, Arg placeholder,
                                    Arg replacement, Arg expect) {
  return replace_under(self, "Presentation.try_replace_text", placeholder, replacement, expect);
}

PyResult<Ref> replace_all(Object<DocumentState>& self, Arg pairs) {
  Ref iterator = Ref::steal(PyObject_GetIter(pairs.object));
  if (!iterator) return fetch_error();
  std::vector<ReplacementPair> batch;
  while (Ref item = Ref::steal(PyIter_Next(iterator.get()))) {
    auto pair = pair_of(item.get());
    if (!pair) {
      PyErr_Clear();  // whichever conversion failed, only this message is raised
      return std::unexpected(PyError::builtin(
          PyExc_TypeError, "pair " + decimal(uint64_t(batch.size())) +
                               " must be an (old, new) or (old, new, expected) tuple, where "
                               "expected is a nonnegative int or None"));
    }
    batch.push_back(std::move(*pair));
  }
  if (PyErr_Occurred() != nullptr) return fetch_error();
  auto begun = Mutation::begin(self, "Presentation.replace_all");
  if (!begun) return std::unexpected(std::move(begun.error()));
  auto counts = replace_all_transaction(*begun, batch);
  if (!counts) return std::unexpected(std::move(counts.error()));
  return tuple_from(*counts);
}

}  // namespace quarn::py
