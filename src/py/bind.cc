/*
 * Turns the member tables of a ClassDef into a live Python type, and holds the non-template
 * support that the binding thunks call. type_object builds a type on first request: create_type
 * copies the members into a TypeStorage, hands the finished slot array to Python, and the result
 * is cached in the ClassDef. add_class then publishes it in a module, while module_functions
 * reuses the same method records for free functions. Instances carry a borrow counter, set up by
 * allocate_instance, shared by all Borrow objects on them and torn down by free_instance.
 */
#include "py/bind.hh"

#include <cstring>
#include <deque>
#include <exception>
#include <memory>
#include <string>
#include <vector>

namespace quarn::py {

void raise_cpp_exception() noexcept {
  try {
    // Rethrows the exception in flight so the handlers can sort it by type; with none in flight
    // this would terminate. std::bad_alloc derives from std::exception, so its handler must come
    // first.
    throw;
  } catch (const std::bad_alloc&) {
    PyErr_NoMemory();
  } catch (const std::exception& failure) {
    PyError::internal(failure.what()).raise();
  } catch (...) {
    PyError::internal("").raise();
  }
}

// The counter is 0 when free, positive for that many shared borrows and -1 for an exclusive one.
// With two readers it goes from 2 to 3 here. A failed exchange reloads `current`, so the sign is
// checked again before each retry.
PyResult<Borrow> Borrow::shared(ObjectHeader& object) {
  int64_t current = object.borrow.load(std::memory_order_relaxed);
  do {
    if (current < 0) {
      return std::unexpected(PyError::builtin(PyExc_RuntimeError, "Already mutably borrowed"));
    }
  } while (!object.borrow.compare_exchange_weak(current, current + 1, std::memory_order_acquire,
                                                std::memory_order_relaxed));
  return Borrow(&object, false);
}

PyResult<Borrow> Borrow::exclusive(ObjectHeader& object) {
  int64_t expected = 0;
  // There is no retry loop, so the strong form is needed: a spurious failure of the weak one would
  // report a free object as borrowed.
  if (!object.borrow.compare_exchange_strong(expected, -1, std::memory_order_acquire,
                                             std::memory_order_relaxed)) {
    return std::unexpected(PyError::builtin(PyExc_RuntimeError, "Already borrowed"));
  }
  return Borrow(&object, true);
}

Borrow::~Borrow() {
  if (object_ == nullptr) return;
  if (exclusive_) {
    // While the counter is -1 no other borrow can change it, so a plain store is enough. The
    // release order pairs with the acquire of the next borrow, which then sees the writes made
    // under this one.
    object_->borrow.store(0, std::memory_order_release);
  } else {
    object_->borrow.fetch_sub(1, std::memory_order_release);
  }
}

namespace {

// What a type object refers to for as long as it lives: the method and
// property records and their texts. Types live for the process, so this is
// never freed once the type exists.
struct TypeStorage {
  // A deque, because adding to it leaves existing strings in place. In a growing vector, short
  // strings would move together with their inline characters and the pointers given out by keep()
  // would dangle.
  std::deque<std::string> texts;
  std::vector<PyMethodDef> methods;
  std::vector<PyGetSetDef> properties;
  std::vector<PyType_Slot> slots;

  const char* keep(std::string text) { return texts.emplace_back(std::move(text)).c_str(); }
};

template <class Function>
void* slot_pointer(Function function) {
  return reinterpret_cast<void*>(function);
}

// PyMethodDef has one pointer type for all calling conventions. Python picks the real
// four-argument call from ml_flags, so this cast is valid only together with the flags set in
// add_method.
PyCFunction as_cfunction(detail::FastFunction function) {
  return reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(function));
}

std::string attribute_text(PyObject* object, const char* name) {
  Ref value = Ref::steal(PyObject_GetAttrString(object, name));
  if (value && PyUnicode_Check(value.get())) {
    Py_ssize_t size = 0;
    if (const char* text = PyUnicode_AsUTF8AndSize(value.get(), &size)) {
      return std::string(text, size_t(size));
    }
  }
  // The text only serves another error message, so a failed lookup is dropped here and must not
  // stay pending when the caller raises its own exception.
  PyErr_Clear();
  return "<unknown>";
}

// The constructor of every class that Python cannot construct.
PyObject* refuse_construction(PyTypeObject* type, PyObject*, PyObject*) noexcept {
  try {
    PyObject* object = reinterpret_cast<PyObject*>(type);
    std::string message = "cannot create '" + attribute_text(object, "__module__") + "." +
                          attribute_text(object, "__qualname__") + "' instances";
    return raise_error(PyError::builtin(PyExc_TypeError, std::move(message)));
  } catch (...) {
    raise_cpp_exception();
    return nullptr;
  }
}

PyObject* iterator_self(PyObject* self) noexcept { return Ref::borrow(self).release(); }

// The method's own name: a signature may qualify it with its class
// ("Presentation.save(path)") so that argument errors name both.
std::string_view method_name(const Member& member) {
  // Cutting at the parenthesis first keeps dots inside default values out of the search for the
  // class qualifier.
  std::string_view name = member.signature.substr(0, member.signature.find('('));
  size_t dot = name.rfind('.');
  return dot == std::string_view::npos ? name : name.substr(dot + 1);
}

// Builds the layout from which Python derives __text_signature__: the call, a line with "--", a
// blank line, then the doc. The signature "duplicate(index=None)" of a method starts as
// "duplicate($self, index=None)"; a static method gets no $self.
std::string method_doc(const Member& member) {
  std::string doc(method_name(member));
  doc += '(';
  if (member.kind == Member::Kind::kMethod) {
    doc += "$self";
    if (!member.parameters.empty()) doc += ", ";
  }
  doc.append(member.parameters);
  doc += ")\n--\n\n";
  if (member.doc != nullptr) doc += member.doc;
  return doc;
}

void add_method(TypeStorage& storage, const Member& member) {
  PyMethodDef def{};
  // The record stores bare pointers, so name and doc are copied into the storage. The copy also
  // ends the name with a null character, which a view into the signature lacks.
  def.ml_name = storage.keep(std::string(method_name(member)));
  def.ml_meth = as_cfunction(member.function);
  def.ml_flags = METH_FASTCALL | METH_KEYWORDS;
  if (member.kind == Member::Kind::kStaticMethod) def.ml_flags |= METH_STATIC;
  def.ml_doc = storage.keep(method_doc(member));
  storage.methods.push_back(def);
}

// The slot builders fill one function field per member, and that one becomes the slot's value. If
// several were set, the last test that matches would win.
void add_member_slot(TypeStorage& storage, const Member& member) {
  void* function = nullptr;
  if (member.len != nullptr) function = slot_pointer(member.len);
  if (member.item != nullptr) function = slot_pointer(member.item);
  if (member.subscript != nullptr) function = slot_pointer(member.subscript);
  if (member.unary != nullptr) function = slot_pointer(member.unary);
  if (member.contains != nullptr) function = slot_pointer(member.contains);
  if (member.assign != nullptr) function = slot_pointer(member.assign);
  storage.slots.push_back({member.slot, function});
  // A sequence length also answers len() through the mapping protocol, so
  // classes with a mapping subscript still have a length.
  if (member.slot == Py_sq_length) storage.slots.push_back({Py_mp_length, function});
}

PyResult<Ref> create_type(ClassDef& def, TypeStorage& storage) {
  bool has_iter = false;
  for (const Member& member : def.members) {
    switch (member.kind) {
      case Member::Kind::kMethod:
      case Member::Kind::kStaticMethod:
        add_method(storage, member);
        break;
      case Member::Kind::kProperty:
        storage.properties.push_back(PyGetSetDef{member.name, member.get, member.set, member.doc,
                                                 const_cast<char*>(member.name)});
        break;
      case Member::Kind::kSlot:
        has_iter = has_iter || member.slot == Py_tp_iter;
        add_member_slot(storage, member);
        break;
    }
  }
  // class_def supplies a by-value comparison only when the payload has operator==. Stopping here
  // keeps a class without one from silently comparing by identity.
  if (def.equality != Equality::kIdentity && def.compare == nullptr) {
    return std::unexpected(PyError::internal(std::string("class ") + def.name +
                                             " compares by value but has no comparison"));
  }
  storage.slots.push_back({Py_tp_base, &PyBaseObject_Type});
  if (def.doc != nullptr && def.doc[0] != '\0') {
    storage.slots.push_back({Py_tp_doc, const_cast<char*>(def.doc)});
  }
  storage.slots.push_back({Py_tp_dealloc, slot_pointer(def.release)});
  // A heap type without this slot would inherit object.__new__, which would let Python make
  // instances that have no payload.
  storage.slots.push_back(
      {Py_tp_new, def.construct != nullptr ? slot_pointer(def.construct)
                                           : slot_pointer(&refuse_construction)});
  // Python does not inherit object's hash for a type that defines a comparison without a hash,
  // which is what makes these classes unhashable.
  if (def.compare != nullptr) storage.slots.push_back({Py_tp_richcompare, slot_pointer(def.compare)});
  if (def.iterator && !has_iter) storage.slots.push_back({Py_tp_iter, slot_pointer(&iterator_self)});
  if (!storage.methods.empty()) {
    // The null record ends the array for Python. It must go in before data() is taken, since
    // growing the vector may move its buffer.
    storage.methods.push_back(PyMethodDef{nullptr, nullptr, 0, nullptr});
    storage.slots.push_back({Py_tp_methods, storage.methods.data()});
  }
  if (!storage.properties.empty()) {
    storage.properties.push_back(PyGetSetDef{nullptr, nullptr, nullptr, nullptr, nullptr});
    storage.slots.push_back({Py_tp_getset, storage.properties.data()});
  }
  storage.slots.push_back({0, nullptr});

  PyType_Spec spec{};
  // Python splits the name at its last dot into __module__ and __name__, so "Slide" registers as
  // builtins.Slide and refuse_construction reports it that way.
  spec.name = storage.keep(std::string("builtins.") + def.name);
  spec.basicsize = int(def.basicsize);
  spec.itemsize = 0;
  // Without Py_TPFLAGS_BASETYPE, Python code cannot subclass these types.
  spec.flags = Py_TPFLAGS_DEFAULT;
  spec.slots = storage.slots.data();
  Ref type = Ref::steal(PyType_FromSpec(&spec));
  if (!type) return fetch_error();
  return type;
}

// RuntimeError(message) whose __cause__ is `cause`.
PyError runtime_error_caused_by(PyError&& cause, const std::string& message) {
  // Sending the error through Python's error indicator and normalizing it yields a real exception
  // instance, which __cause__ needs. The fetch hands over three references: type and traceback are
  // dropped, and value is kept for the cause.
  std::move(cause).raise();
  PyObject* type = nullptr;
  PyObject* value = nullptr;
  PyObject* traceback = nullptr;
  PyErr_Fetch(&type, &value, &traceback);
  PyErr_NormalizeException(&type, &value, &traceback);
  if (value != nullptr && traceback != nullptr) PyException_SetTraceback(value, traceback);
  Py_XDECREF(type);
  Py_XDECREF(traceback);
  Ref error = Ref::steal(PyObject_CallFunction(PyExc_RuntimeError, "s", message.c_str()));
  if (!error) {
    Py_XDECREF(value);
    return PyError::fetch();
  }
  if (value != nullptr) PyException_SetCause(error.get(), value);  // steals value
  return PyError::of_class(Ref::borrow(PyExc_RuntimeError), std::move(error));
}

}  // namespace

namespace detail {

int refuse_delete(void*) noexcept {
  PyErr_SetString(PyExc_AttributeError, "property has no deleter");
  return -1;
}

void free_instance(PyObject* self) noexcept {
  auto* header = reinterpret_cast<ObjectHeader*>(self);
  header->borrow.~atomic();
  // The type is read before the memory goes and released last, because the free function comes
  // from it and this instance may hold its final reference.
  PyTypeObject* type = Py_TYPE(self);
  auto free_function = reinterpret_cast<freefunc>(PyType_GetSlot(type, Py_tp_free));
  free_function(self);
  Py_DECREF(type);  // instances of heap types hold their type
}

PyResult<Ref> allocate_instance(PyTypeObject* type) {
  auto alloc = reinterpret_cast<allocfunc>(PyType_GetSlot(type, Py_tp_alloc));
  Ref instance = Ref::steal(alloc(type, 0));
  if (!instance) return fetch_error();
  auto* header = reinterpret_cast<ObjectHeader*>(instance.get());
  // tp_alloc returns raw zeroed memory, so the atomic has to be constructed in place before a
  // Borrow can use it.
  new (&header->borrow) std::atomic<int64_t>(0);
  // If the instance is dropped before emplace_instance has built the payload, this flag makes
  // release_instance skip the payload's destructor.
  header->constructed = false;
  return instance;
}

}  // namespace detail

PyResult<PyObject*> type_object(ClassDef& def) {
  // The result is a borrowed reference owned by the ClassDef. After a failed creation def.type is
  // still null, so the next request tries again.
  if (def.type != nullptr) return def.type;
  auto storage = std::make_unique<TypeStorage>();
  auto made = create_type(def, *storage);
  if (!made) {
    return std::unexpected(runtime_error_caused_by(
        std::move(made.error()), std::string("An error occurred while initializing class ") +
                                     def.name));
  }
  // The records stay with the type for the process. A type that lost the
  // race below may be freed late by the collector, so its records stay too.
  (void)storage.release();
  // Creating the type can run Python code (and so let another thread in);
  // whoever stored first wins and every caller gets that one object.
  if (def.type == nullptr) def.type = made->release();
  return def.type;
}

PyResult<void> add_class(PyObject* module, ClassDef& def) {
  auto type = type_object(def);
  if (!type) return std::unexpected(std::move(type.error()));
  Ref name = Ref::steal(PyUnicode_FromStringAndSize(def.name, Py_ssize_t(strlen(def.name))));
  if (!name) return fetch_error();
  Ref all = Ref::steal(PyObject_GetAttrString(module, "__all__"));
  if (!all) {
    // Only a missing attribute leads to a new list; any other lookup error is passed on.
    if (!PyErr_ExceptionMatches(PyExc_AttributeError)) return fetch_error();
    PyErr_Clear();
    all = Ref::steal(PyList_New(0));
    if (!all) return fetch_error();
    // The module and this function share the same list object, so the append below shows up in the
    // module without setting the attribute again.
    if (PyObject_SetAttrString(module, "__all__", all.get()) < 0) return fetch_error();
  }
  if (!PyList_Check(all.get())) return std::unexpected(not_instance_error(all.get(), "list"));
  if (PyList_Append(all.get(), name.get()) < 0) return fetch_error();
  if (PyObject_SetAttr(module, name.get(), *type) < 0) return fetch_error();
  return {};
}

PyResult<PyMethodDef*> module_functions(std::span<const Member> members) {
  auto storage = std::make_unique<TypeStorage>();
  for (const Member& member : members) {
    // The thunk of an instance method would cast `self` to its payload's object, but a module
    // function receives the module there.
    if (member.kind != Member::Kind::kStaticMethod) {
      return std::unexpected(PyError::internal("module functions must be static methods"));
    }
    add_method(*storage, member);
    // add_method marks the record static, and Python rejects that flag on module functions.
    storage->methods.back().ml_flags &= ~METH_STATIC;
  }
  // Added even for an empty table, so the caller gets a valid terminated array.
  storage->methods.push_back(PyMethodDef{nullptr, nullptr, 0, nullptr});
  return storage.release()->methods.data();  // lives for the process
}

}  // namespace quarn::py
