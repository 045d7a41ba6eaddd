// The declarative binding layer. A class is a table of members built from
// plain C++ functions:
//
//   constexpr Member kSlideMembers[] = {
//       prop<&slide_id>("slide_id"),                     // read-only
//       prop<&slide_name, &set_slide_name>("name"),
//       method<&duplicate, "duplicate(index=None)">("Copy after this slide."),
//   };
//
// The function is a template argument, so each member gets its own small
// thunk that converts the arguments, calls, and unwraps a PyResult or raises;
// one non-template routine (`type_object`) turns a ClassDef into a type.
// Bound functions take the instance as `Object<Payload>&` first.
#pragma once

#include <Python.h>

#include <concepts>
#include <cstdint>
#include <new>
#include <optional>
#include <span>
#include <tuple>
#include <type_traits>
#include <utility>

#include "py/cast.hh"
#include "py/error.hh"
#include "py/object.hh"
#include "py/ref.hh"
#include "py/signature.hh"

namespace quarn::py {

// Called inside a catch block: turns the C++ exception in flight into a
// Python exception (MemoryError for exhausted memory, the internal-failure
// class for anything else), so that no failure ends the process.
void raise_cpp_exception() noexcept;

namespace detail {

template <class F>
struct FunctionTraits;
template <class R, class... A>
struct FunctionTraits<R (*)(A...)> {
  using Result = R;
  using Args = std::tuple<A...>;
  static constexpr size_t arity = sizeof...(A);
};
template <class R, class... A>
struct FunctionTraits<R (*)(A...) noexcept> : FunctionTraits<R (*)(A...)> {};

template <auto F>
using Traits = FunctionTraits<decltype(F)>;
template <auto F, size_t I>
using ArgType = std::remove_cvref_t<std::tuple_element_t<I, typename Traits<F>::Args>>;
// The instance type of a member function: the first parameter, Object<T>&.
template <auto F>
using SelfType = std::remove_reference_t<std::tuple_element_t<0, typename Traits<F>::Args>>;

template <class T>
struct ExpectedValue {
  static constexpr bool kIsExpected = false;
};
template <class T>
struct ExpectedValue<std::expected<T, PyError>> {
  static constexpr bool kIsExpected = true;
  using Value = T;
};

template <class T>
struct CanBeOmitted : std::false_type {};
template <>
struct CanBeOmitted<Arg> : std::true_type {};
template <class T>
struct CanBeOmitted<std::optional<T>> : std::true_type {};

// Turns whatever a bound function returned into a new reference.
template <class R>
PyResult<Ref> finish(R&& result) {
  using Plain = std::remove_cvref_t<R>;
  if constexpr (ExpectedValue<Plain>::kIsExpected) {
    if (!result) return std::unexpected(std::move(result.error()));
    if constexpr (std::is_void_v<typename ExpectedValue<Plain>::Value>) {
      return Ref::borrow(Py_None);
    } else {
      return to_python(std::move(*result));
    }
  } else {
    return to_python(std::forward<R>(result));
  }
}

// Calls F and finishes its result, also for functions that return nothing.
template <auto F, class... A>
PyResult<Ref> call_and_finish(A&&... args) {
  using R = typename Traits<F>::Result;
  if constexpr (std::is_void_v<R>) {
    F(std::forward<A>(args)...);
    return Ref::borrow(Py_None);
  } else {
    return finish(F(std::forward<A>(args)...));
  }
}

// Converts one argument; a failure carries the parameter's name as a note.
template <class T>
bool convert_argument(PyObject* object, const Param& param, std::optional<T>& out,
                      std::optional<PyError>& failure) {
  if (object == nullptr) {
    if constexpr (CanBeOmitted<T>::value) {
      out.emplace();
      return true;
    } else {
      failure.emplace(PyError::internal("omitted argument has no absent form"));
      return false;
    }
  }
  auto converted = FromPython<T>::convert(object);
  if (!converted) {
    converted.error().note_argument(param.name);
    failure.emplace(std::move(converted.error()));
    return false;
  }
  out.emplace(std::move(*converted));
  return true;
}

template <auto F, size_t Skip, class Sig>
constexpr bool omissions_representable() {
  return []<size_t... I>(std::index_sequence<I...>) {
    return ((!Sig::params[I].optional || CanBeOmitted<ArgType<F, Skip + I>>::value) && ...);
  }(std::make_index_sequence<Sig::count>{});
}

// Converts the bound arguments in order, stopping at the first failure, and
// calls F with `prefix` (the instance, when there is one) before them.
template <auto F, size_t Skip, class Sig, class... Prefix>
PyResult<Ref> invoke(PyObject* const* slots, Prefix&... prefix) {
  static_assert(Traits<F>::arity == Sig::count + Skip,
                "the signature text must name every parameter of the function");
  static_assert(omissions_representable<F, Skip, Sig>(),
                "a parameter with a default must be Arg or std::optional");
  return [&]<size_t... I>(std::index_sequence<I...>) -> PyResult<Ref> {
    std::tuple<std::optional<ArgType<F, Skip + I>>...> values;
    std::optional<PyError> failure;
    bool ok = (convert_argument(slots[I], Sig::params[I], std::get<I>(values), failure) && ...);
    if (!ok) return std::unexpected(std::move(*failure));
    return call_and_finish<F>(prefix..., std::move(*std::get<I>(values))...);
  }(std::make_index_sequence<Sig::count>{});
}

template <class Body>
PyObject* guard(Body&& body) noexcept {
  try {
    PyResult<Ref> result = body();
    if (!result) return raise_error(std::move(result.error()));
    return result->release();
  } catch (...) {
    raise_cpp_exception();
    return nullptr;
  }
}

template <class R, class Body>
R guard_value(Body&& body, R failure) noexcept {
  try {
    PyResult<R> result = body();
    if (!result) {
      std::move(result.error()).raise();
      return failure;
    }
    return *result;
  } catch (...) {
    raise_cpp_exception();
    return failure;
  }
}

using FastFunction = PyObject* (*)(PyObject*, PyObject* const*, Py_ssize_t, PyObject*);

template <auto F, FixedString S, bool kHasSelf>
PyObject* fastcall_thunk(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                         PyObject* kwnames) noexcept {
  return guard([&]() -> PyResult<Ref> {
    using Sig = Signature<S>;
    PyObject* slots[Sig::count + 1];
    if (auto bound = bind_fastcall(Sig::view, args, nargs, kwnames, slots); !bound) {
      return std::unexpected(std::move(bound.error()));
    }
    if constexpr (kHasSelf) {
      auto& object = *static_cast<SelfType<F>*>(reinterpret_cast<ObjectHeader*>(self));
      return invoke<F, 1, Sig>(slots, object);
    } else {
      return invoke<F, 0, Sig>(slots);
    }
  });
}

template <auto Get>
PyObject* getter_thunk(PyObject* self, void*) noexcept {
  return guard([&]() -> PyResult<Ref> {
    return call_and_finish<Get>(*static_cast<SelfType<Get>*>(reinterpret_cast<ObjectHeader*>(self)));
  });
}

int refuse_delete(void* closure) noexcept;

template <auto Set>
int setter_thunk(PyObject* self, PyObject* value, void* closure) noexcept {
  if (value == nullptr) return refuse_delete(closure);
  return guard_value<int>(
      [&]() -> PyResult<int> {
        auto converted = FromPython<ArgType<Set, 1>>::convert(value);
        if (!converted) {
          // A setter's argument is named "value" in the note, as Python names it.
          converted.error().note_argument("value");
          return std::unexpected(std::move(converted.error()));
        }
        auto& object = *static_cast<SelfType<Set>*>(reinterpret_cast<ObjectHeader*>(self));
        auto done = call_and_finish<Set>(object, std::move(*converted));
        if (!done) return std::unexpected(std::move(done.error()));
        return 0;
      },
      -1);
}

template <auto F>
auto& self_of(PyObject* self) {
  return *static_cast<SelfType<F>*>(reinterpret_cast<ObjectHeader*>(self));
}

template <auto F>
Py_ssize_t len_thunk(PyObject* self) noexcept {
  return guard_value<Py_ssize_t>(
      [&]() -> PyResult<Py_ssize_t> {
        auto result = F(self_of<F>(self));
        if constexpr (ExpectedValue<decltype(result)>::kIsExpected) {
          if (!result) return std::unexpected(std::move(result.error()));
          return Py_ssize_t(*result);
        } else {
          return Py_ssize_t(result);
        }
      },
      -1);
}

template <auto F>
PyObject* item_thunk(PyObject* self, Py_ssize_t index) noexcept {
  return guard([&]() -> PyResult<Ref> { return finish(F(self_of<F>(self), int64_t(index))); });
}

template <auto F>
PyObject* subscript_thunk(PyObject* self, PyObject* key) noexcept {
  return guard([&]() -> PyResult<Ref> {
    auto converted = FromPython<ArgType<F, 1>>::convert(key);
    if (!converted) return std::unexpected(std::move(converted.error()));
    return finish(F(self_of<F>(self), std::move(*converted)));
  });
}

template <auto F>
PyObject* unary_thunk(PyObject* self) noexcept {
  return guard([&]() -> PyResult<Ref> { return finish(F(self_of<F>(self))); });
}

// `__next__`: an absent value ends the iteration.
template <auto F>
PyObject* next_thunk(PyObject* self) noexcept {
  try {
    auto result = F(self_of<F>(self));
    if (!result) return raise_error(std::move(result.error()));
    if (!*result) return nullptr;  // exhausted: no exception set
    auto object = to_python(std::move(**result));
    if (!object) return raise_error(std::move(object.error()));
    return object->release();
  } catch (...) {
    raise_cpp_exception();
    return nullptr;
  }
}

template <auto F>
int contains_thunk(PyObject* self, PyObject* item) noexcept {
  return guard_value<int>(
      [&]() -> PyResult<int> {
        auto result = F(self_of<F>(self), Arg{item});
        if (!result) return std::unexpected(std::move(result.error()));
        return *result ? 1 : 0;
      },
      -1);
}

// Mapping assignment: `F(self, key, value)` with Arg values; `value` holds
// null for a deletion, which F answers itself.
template <auto F>
int assign_subscript_thunk(PyObject* self, PyObject* key, PyObject* value) noexcept {
  return guard_value<int>(
      [&]() -> PyResult<int> {
        auto done = F(self_of<F>(self), Arg{key}, Arg{value});
        if (!done) return std::unexpected(std::move(done.error()));
        return 0;
      },
      -1);
}

void free_instance(PyObject* self) noexcept;

// The release routine: drops the payload, then frees the instance through
// its type.
template <class T>
void release_instance(PyObject* self) noexcept {
  auto* header = reinterpret_cast<ObjectHeader*>(self);
  if (header->constructed) {
    header->constructed = false;
    object_cast<T>(self)->value.~T();
  }
  free_instance(self);
}

template <class T>
PyObject* value_compare(PyObject* a, PyObject* b, int op) noexcept {
  if ((op != Py_EQ && op != Py_NE) || Py_TYPE(a) != Py_TYPE(b)) Py_RETURN_NOTIMPLEMENTED;
  try {
    bool equal = object_cast<T>(a)->value == object_cast<T>(b)->value;
    return Ref::borrow((equal == (op == Py_EQ)) ? Py_True : Py_False).release();
  } catch (...) {
    raise_cpp_exception();
    return nullptr;
  }
}

// Allocates an instance of `type` and moves `value` in as its payload.
template <class T>
PyResult<Ref> emplace_instance(PyTypeObject* type, T&& value);

template <auto F, FixedString S>
PyObject* constructor_thunk(PyTypeObject* type, PyObject* args, PyObject* kwargs) noexcept {
  using Payload = typename ExpectedValue<typename Traits<F>::Result>::Value;
  return guard([&]() -> PyResult<Ref> {
    using Sig = Signature<S>;
    PyObject* slots[Sig::count + 1];
    if (auto bound = bind_tuple(Sig::view, args, kwargs, slots); !bound) {
      return std::unexpected(std::move(bound.error()));
    }
    static_assert(Traits<F>::arity == Sig::count);
    PyResult<Payload> made = [&]<size_t... I>(std::index_sequence<I...>) -> PyResult<Payload> {
      std::tuple<std::optional<ArgType<F, I>>...> values;
      std::optional<PyError> failure;
      bool ok = (convert_argument(slots[I], Sig::params[I], std::get<I>(values), failure) && ...);
      if (!ok) return std::unexpected(std::move(*failure));
      return F(std::move(*std::get<I>(values))...);
    }(std::make_index_sequence<Sig::count>{});
    if (!made) return std::unexpected(std::move(made.error()));
    return emplace_instance<Payload>(type, std::move(*made));
  });
}

}  // namespace detail

// One entry of a class's member table.
struct Member {
  enum class Kind : uint8_t { kMethod, kStaticMethod, kProperty, kSlot };
  Kind kind = Kind::kMethod;
  const char* name = nullptr;        // properties
  std::string_view signature;        // methods: "name(params)"
  std::string_view parameters;       // methods: the text between parentheses
  const char* doc = nullptr;
  detail::FastFunction function = nullptr;
  getter get = nullptr;
  setter set = nullptr;
  int slot = 0;
  lenfunc len = nullptr;
  ssizeargfunc item = nullptr;
  binaryfunc subscript = nullptr;
  unaryfunc unary = nullptr;         // __iter__, __next__, __repr__, __str__
  objobjproc contains = nullptr;
  objobjargproc assign = nullptr;    // mapping assignment and deletion
};

// A method whose function takes the instance first: `F(Object<T>&, args...)`.
template <auto F, FixedString S>
constexpr Member method(const char* doc = nullptr) {
  Member m;
  m.kind = Member::Kind::kMethod;
  m.signature = Signature<S>::text;
  m.parameters = Signature<S>::view.parameters;
  m.doc = doc;
  m.function = &detail::fastcall_thunk<F, S, true>;
  return m;
}

// A static method (or a module function): `F(args...)`.
template <auto F, FixedString S>
constexpr Member static_method(const char* doc = nullptr) {
  Member m;
  m.kind = Member::Kind::kStaticMethod;
  m.signature = Signature<S>::text;
  m.parameters = Signature<S>::view.parameters;
  m.doc = doc;
  m.function = &detail::fastcall_thunk<F, S, false>;
  return m;
}

// A read-only property: `Get(Object<T>&)`.
template <auto Get>
constexpr Member prop(const char* name, const char* doc = nullptr) {
  Member m;
  m.kind = Member::Kind::kProperty;
  m.name = name;
  m.doc = doc;
  m.get = &detail::getter_thunk<Get>;
  return m;
}

// A read-write property: `Set(Object<T>&, value)`; deleting is refused.
template <auto Get, auto Set>
constexpr Member prop(const char* name, const char* doc = nullptr) {
  Member m = prop<Get>(name, doc);
  m.set = &detail::setter_thunk<Set>;
  return m;
}

// Protocol slots: `__len__` (F returns a count), `__getitem__` by integer
// (sequence item) or by any key (mapping subscript), `__iter__`, `__next__`
// (F returns PyResult<std::optional<R>>, absent at the end), `__repr__`,
// `__contains__` (F takes an Arg, returns PyResult<bool>).
template <auto F>
constexpr Member len_slot() {
  Member m;
  m.kind = Member::Kind::kSlot;
  m.slot = Py_sq_length;
  m.len = &detail::len_thunk<F>;
  return m;
}
template <auto F>
constexpr Member item_slot() {
  Member m;
  m.kind = Member::Kind::kSlot;
  m.slot = Py_sq_item;
  m.item = &detail::item_thunk<F>;
  return m;
}
template <auto F>
constexpr Member subscript_slot() {
  Member m;
  m.kind = Member::Kind::kSlot;
  m.slot = Py_mp_subscript;
  m.subscript = &detail::subscript_thunk<F>;
  return m;
}
template <auto F>
constexpr Member assign_subscript_slot() {
  Member m;
  m.kind = Member::Kind::kSlot;
  m.slot = Py_mp_ass_subscript;
  m.assign = &detail::assign_subscript_thunk<F>;
  return m;
}
template <auto F>
constexpr Member iter_slot() {
  Member m;
  m.kind = Member::Kind::kSlot;
  m.slot = Py_tp_iter;
  m.unary = &detail::unary_thunk<F>;
  return m;
}
template <auto F>
constexpr Member next_slot() {
  Member m;
  m.kind = Member::Kind::kSlot;
  m.slot = Py_tp_iternext;
  m.unary = &detail::next_thunk<F>;
  return m;
}
template <auto F>
constexpr Member repr_slot() {
  Member m;
  m.kind = Member::Kind::kSlot;
  m.slot = Py_tp_repr;
  m.unary = &detail::unary_thunk<F>;
  return m;
}
template <auto F>
constexpr Member contains_slot() {
  Member m;
  m.kind = Member::Kind::kSlot;
  m.slot = Py_sq_contains;
  m.contains = &detail::contains_thunk<F>;
  return m;
}

// How instances compare. Identity is Python's default. By value compares
// payloads with their operator== (== and != only, same class only, else
// NotImplemented). Own is a comparison the class supplies. Classes that
// compare by value or by their own rule are unhashable.
enum class Equality : uint8_t { kIdentity, kByValue, kOwn };

// A constructor for Python: `F(args...)` returns the payload (or PyResult of
// it); S is the class's signature, "Name(params)".
template <auto F, FixedString S>
constexpr newfunc constructor() {
  return &detail::constructor_thunk<F, S>;
}

struct ClassDef {
  const char* name = nullptr;  // registered as builtins.<name>
  const char* doc = nullptr;   // null: no docstring
  Py_ssize_t basicsize = 0;
  destructor release = nullptr;
  newfunc construct = nullptr;  // null: Python cannot construct it
  Equality equality = Equality::kIdentity;
  richcmpfunc compare = nullptr;
  std::span<const Member> members;
  bool iterator = false;  // `__iter__` returns the iterator itself
  // The process-wide type object, made on first request and kept.
  PyObject* type = nullptr;
};

template <class T>
constexpr ClassDef class_def(const char* name, const char* doc, std::span<const Member> members,
                             Equality equality = Equality::kIdentity,
                             richcmpfunc compare = nullptr, newfunc construct = nullptr) {
  ClassDef def;
  def.name = name;
  def.doc = doc;
  def.basicsize = Py_ssize_t(sizeof(Object<T>));
  def.release = &detail::release_instance<T>;
  def.construct = construct;
  def.equality = equality;
  def.compare = compare;
  if constexpr (std::equality_comparable<T>) {
    if (equality == Equality::kByValue) def.compare = &detail::value_compare<T>;
  }
  def.members = members;
  return def;
}

// The class's type object (borrowed; it lives for the process), made now if
// this is the first request. A failure is RuntimeError "An error occurred
// while initializing class {name}" caused by the creation's error.
[[nodiscard]] PyResult<PyObject*> type_object(ClassDef& def);

// Adds the class to the module: appends its name to `__all__` (made when
// missing) and sets the attribute.
[[nodiscard]] PyResult<void> add_class(PyObject* module, ClassDef& def);

// Module-level functions from a table of static methods, as a PyMethodDef
// array that lives for the process.
[[nodiscard]] PyResult<PyMethodDef*> module_functions(std::span<const Member> members);

// A new instance of the class holding `value`, for getters and methods that
// return objects of the module's classes.
template <class T>
PyResult<Ref> make_instance(ClassDef& def, T&& value) {
  auto type = type_object(def);
  if (!type) return std::unexpected(std::move(type.error()));
  return detail::emplace_instance<std::remove_cvref_t<T>>(reinterpret_cast<PyTypeObject*>(*type),
                                                          std::forward<T>(value));
}

namespace detail {

// Allocates an instance with its header set up; the payload is not built.
PyResult<Ref> allocate_instance(PyTypeObject* type);

template <class T>
PyResult<Ref> emplace_instance(PyTypeObject* type, T&& value) {
  auto instance = allocate_instance(type);
  if (!instance) return instance;
  auto* object = object_cast<std::remove_cvref_t<T>>(instance->get());
  new (&object->value) std::remove_cvref_t<T>(std::forward<T>(value));
  object->constructed = true;
  return instance;
}

}  // namespace detail

}  // namespace quarn::py
