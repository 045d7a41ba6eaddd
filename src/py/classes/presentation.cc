// The classes that the execution step adds itself: the document, its notes,
// the element view, fonts, properties, sections, comments and issues. The
// members of Presentation that open, save, validate and edit the deck-wide
// settings live here; the property views in properties.cc.
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <unordered_map>
#include <vector>

#include "core/apply_theme.hh"
#include "core/build.hh"
#include "core/deck_settings.hh"
#include "core/odp/odp_import.hh"
#include "core/open.hh"
#include "core/validation.hh"
#include "opc/package_reader.hh"
#include "py/classes/comments.hh"
#include "py/classes.hh"
#include "py/classes/deck_members.hh"
#include "py/classes/embedded_fonts.hh"
#include "py/classes/presentation_export.hh"
#include "py/classes/layout.hh"
#include "py/classes/presentation_output.hh"
#include "py/classes/presentation_raster.hh"
#include "py/classes/presentation_support.hh"
#include "py/classes/signatures.hh"
#include "py/convert.hh"
#include "py/core_error.hh"

namespace quarn::py {
namespace {

// ---- argument forms -------------------------------------------------------

// A path: a str, or an object whose os.fspath gives a str.
struct PathArgument {
  std::string text;  // the file system's bytes for the name
};

// A str path in the file system's encoding, as os.fsencode gives it, so that
// names which are not valid UTF-8 (read back by Python with surrogate
// escapes) still reach the same file.
PyResult<PathArgument> encode_path(PyObject* text) {
  auto encoded = encode_fs_path(text);
  if (!encoded) return std::unexpected(std::move(encoded.error()));
  return PathArgument{std::move(*encoded)};
}

// Turns a path argument into file system bytes. A str is encoded directly, and any other object is
// asked through os.fspath, so a pathlib.Path works. bytes are refused up front because PyOS_FSPath
// would hand them back unchanged, and an object whose __fspath__ gives bytes is caught by the
// later check. Converting can run the caller's Python code, so callers do it before they borrow
// the document.
PyResult<PathArgument> convert_path(PyObject* object) {
  if (PyUnicode_Check(object)) return encode_path(object);
  if (PyBytes_Check(object)) return std::unexpected(not_instance_error(object, "str"));
  Ref path = Ref::steal(PyOS_FSPath(object));
  if (!path) {
    // The failure is reported through the returned PyError, so the interpreter's own pending
    // exception must be removed. This also replaces whatever an object's __fspath__ raised with
    // the plain type error.
    PyErr_Clear();
    return std::unexpected(not_instance_error(object, "str"));
  }
  // The error here is built from what __fspath__ returned, not from the object that was passed in.
  if (!PyUnicode_Check(path.get())) return std::unexpected(not_instance_error(path.get(), "str"));
  return encode_path(path.get());
}

// A package's bytes: a bytes object (or subclass), read in place for the
// duration of the call.
struct PackageBytes {
  // Keeps the bytes object alive for as long as `bytes` points into it. Moving the struct is fine,
  // since the buffer belongs to the Python object and stays where it is.
  Ref object;
  std::string_view bytes;
};

}  // namespace

PyResult<std::filesystem::path> presentation_path_argument(PyObject* object) {
  auto path = convert_path(object);
  if (!path) return std::unexpected(std::move(path.error()));
  return std::filesystem::path(std::move(path->text));
}

// An explicit specialization cannot be declared inside the unnamed namespace, which is why that
// namespace is closed above and opened again below. Both specializations must also stand ahead of
// the member table, whose bindings need them for their arguments.
template <>
struct FromPython<PathArgument> {
  static PyResult<PathArgument> convert(PyObject* object) { return convert_path(object); }
};

template <>
struct FromPython<PackageBytes> {
  static PyResult<PackageBytes> convert(PyObject* object) {
    // A bytearray is refused as well: the view is read after the interpreter lock is released,
    // when another thread could resize a mutable buffer.
    if (!PyBytes_Check(object)) return std::unexpected(not_instance_error(object, "bytes"));
    char* data = nullptr;
    Py_ssize_t size = 0;
    // Asking for the size as well lets the data contain zero bytes, which package files do.
    // Without a size pointer, Python refuses such bytes objects.
    if (PyBytes_AsStringAndSize(object, &data, &size) < 0) return fetch_error();
    return PackageBytes{Ref::borrow(object), std::string_view(data, size_t(size))};
  }
};

namespace {

// ---- value classes --------------------------------------------------------

struct ValidationIssueValue {
  std::string kind;
  std::string message;
  // Compares both fields, so two issues from separate validate() calls are equal when kind and
  // message agree.
  friend bool operator==(const ValidationIssueValue&, const ValidationIssueValue&) = default;
};

// A copy of one section as it was when `sections` was read; later edits of the deck do not reach
// it. `slide_ids` holds each id the section lists, `slide_indices` only the positions of those
// found in the deck, so the second can be shorter and the two must not be paired up by position.
struct SectionValue {
  std::string id;
  std::string name;
  std::vector<int64_t> slide_indices;
  std::vector<int64_t> slide_ids;
  friend bool operator==(const SectionValue&, const SectionValue&) = default;
};

std::string issue_kind(Object<ValidationIssueValue>& self) { return self.value.kind; }
ReportText issue_message(Object<ValidationIssueValue>& self) { return {self.value.message}; }

std::string section_id(Object<SectionValue>& self) { return self.value.id; }
std::string section_name(Object<SectionValue>& self) { return self.value.name; }
PyResult<Ref> section_slide_indices(Object<SectionValue>& self) {
  return tuple_from(self.value.slide_indices);
}
PyResult<Ref> section_slide_ids(Object<SectionValue>& self) {
  return tuple_from(self.value.slide_ids);
}

// Lets Python do the quoting and escaping, so the result looks the way the same str would in a
// console: a name with an apostrophe, such as It's, comes back in double quotes.
PyResult<std::string> python_repr(std::string_view text) {
  auto object = to_python(text);
  if (!object) return std::unexpected(std::move(object.error()));
  Ref repr = Ref::steal(PyObject_Repr(object->get()));
  if (!repr) return fetch_error();
  return FromPython<std::string>::convert(repr.get());
}

// Gives text such as Section(id='a', name='Intro', slide_indices=[0, 1]). The slide ids are left
// out although equality compares them, so two unequal sections can print the same.
PyResult<Ref> section_repr(Object<SectionValue>& self) {
  auto id = python_repr(self.value.id);
  if (!id) return std::unexpected(std::move(id.error()));
  auto name = python_repr(self.value.name);
  if (!name) return std::unexpected(std::move(name.error()));
  std::string text = "Section(id=" + *id + ", name=" + *name + ", slide_indices=[";
  for (size_t i = 0; i < self.value.slide_indices.size(); ++i) {
    if (i > 0) text += ", ";
    text += decimal(self.value.slide_indices[i]);
  }
  text += "])";
  return to_python(text);
}

constexpr Member kValidationIssueMembers[] = {
    prop<&issue_kind>("kind"),
    prop<&issue_message>("message"),
};

constexpr Member kSectionMembers[] = {
    prop<&section_id>("id"),
    prop<&section_name>("name"),
    prop<&section_slide_indices>("slide_indices"),
    prop<&section_slide_ids>("slide_ids"),
    repr_slot<&section_repr>(),
};

// ---- Presentation ---------------------------------------------------------

using PresentationSelf = Object<DocumentState>;

PyObject* self_object(PresentationSelf& self) { return as_pyobject(&self); }

// Shared last step of opening from a path and from bytes. It creates Python-facing errors and
// state, so it is called after the unlocked lambda has returned and the interpreter lock is held
// again.
PyResult<DocumentState> state_from(core::Result<core::Presentation> opened) {
  if (!opened) return std::unexpected(map_core_error(std::move(opened.error())));
  return make_document_state(std::move(*opened));
}

// Opening touches no Python object (the path is a copy, the bytes an
// immutable bytes object held for the call), so other threads run meanwhile.
PyResult<DocumentState> open_presentation(std::optional<PathArgument> path) {
  core::Result<core::Presentation> opened = [&]() -> core::Result<core::Presentation> {
    InterpreterUnlock unlock;
    // Without a path the new document starts from the built-in template, and no file is read.
    if (!path) return core::open_builtin_template();
    auto package = opc::read_package_from_path(std::filesystem::path(path->text));
    if (!package) return std::unexpected(core::PresentationError::package(std::move(package.error())));
    return core::inventory_opened_package(std::move(*package));
  }();
  return state_from(std::move(opened));
}

PyResult<Ref> from_bytes(PackageBytes bytes) {
  // The lambda limits how long the interpreter is unlocked: the lock is back when it returns,
  // before the error mapping and make_instance. `bytes` holds its reference for the whole
  // function, so the view stays valid while other threads run.
  core::Result<core::Presentation> opened = [&] {
    InterpreterUnlock unlock;
    return core::open_presentation_bytes(bytes.bytes);
  }();
  auto state = state_from(std::move(opened));
  if (!state) return std::unexpected(std::move(state.error()));
  return make_instance(kPresentationClass, std::move(*state));
}

// ODP input from bytes, a bytearray or any sequence of byte values (never
// a str); nothing when `file` is no such data.
std::optional<std::string> odp_data_argument(PyObject* file) {
  // The data is copied while the interpreter lock is held. from_odp parses it unlocked, when
  // another thread could change a bytearray or a list.
  if (PyBytes_Check(file)) return std::string(PyBytes_AsString(file), size_t(PyBytes_Size(file)));
  if (PyByteArray_Check(file)) return std::string(PyByteArray_AsString(file), size_t(PyByteArray_Size(file)));
  // A str is a sequence too, so it is turned away by name here; from_odp then takes it as a path.
  if (PyUnicode_Check(file) || !PySequence_Check(file)) return std::nullopt;
  const Py_ssize_t n = PySequence_Size(file);
  if (n < 0) {
    // Returning nothing sends the object on to be tried as a path, so no pending exception may be
    // left behind. The same holds for the other two failures below.
    PyErr_Clear();
    return std::nullopt;
  }
  // The list [80, 75] gives the two bytes "PK", while [80, 300] gives nothing and is then refused
  // as a path. An empty list counts as data of length zero, not as a path.
  std::string data;
  data.reserve(size_t(n));
  for (Py_ssize_t i = 0; i < n; ++i) {
    Ref item = Ref::steal(PySequence_GetItem(file, i));
    if (!item) {
      PyErr_Clear();
      return std::nullopt;
    }
    if (!PyLong_Check(item.get())) return std::nullopt;
    const long value = PyLong_AsLong(item.get());
    // PyLong_AsLong returns -1 both for the number -1 and for a number that does not fit, so the
    // pending exception tells them apart. A real -1 is dropped by the range test below.
    if (value == -1 && PyErr_Occurred()) {
      PyErr_Clear();
      return std::nullopt;
    }
    if (value < 0 || value > 255) return std::nullopt;
    data.push_back(char(value));
  }
  return data;
}

// The whole file, refused past the input bound after reading one byte more.
core::Result<std::string> read_odp_file(const std::filesystem::path& path) {
  // Takes the error number as an argument instead of reading errno, so that a caller can save it
  // before a cleanup call overwrites it.
  const auto io = [&](int err, std::string_view action) {
    return std::unexpected(core::PresentationError::package(
        opc::OpcError::io(opc::IoError::from_errno(err).about_path(action, path.native()))));
  };
  int fd = -1;
  do {
    // Retried when a signal interrupts the call before the file is open. O_CLOEXEC keeps the
    // descriptor from being inherited by a program that another thread starts meanwhile.
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return io(errno, "open");
  std::string data;
  char buffer[1 << 16];
  while (data.size() <= core::kOdpTotalLimit) {
    // Never asks for more than one byte past the limit. If the limit were 100000, a larger file
    // would be read as 65536 and then at most 34465 bytes, and the total of 100001 would end the
    // loop and be refused. A file of exactly 100000 bytes gets one more read of a single byte,
    // which returns 0 and ends it normally.
    const size_t want = std::min<size_t>(sizeof buffer, core::kOdpTotalLimit + 1 - data.size());
    // A read may return fewer bytes than asked for without being at the end, so only a result of 0
    // ends the file.
    const ssize_t got = ::read(fd, buffer, want);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      // Saved before close(), which may set errno itself.
      const int err = errno;
      ::close(fd);
      return io(err, "read");
    }
    if (got == 0) break;
    data.append(buffer, size_t(got));
  }
  ::close(fd);
  if (data.size() > core::kOdpTotalLimit) {
    return std::unexpected(core::new_odp_error(std::nullopt, 0, "ODP input exceeds the size limit"));
  }
  return data;
}

// Tries the argument as data first and as a path second, then imports with the interpreter
// unlocked and returns a pair of presentation and diagnostics. Everything that touches the Python
// argument happens before the lock is released; the unlocked part works on the copied bytes or the
// converted path alone. When the argument is neither, the error is the one of the path conversion.
PyResult<Ref> from_odp(Arg file) {
  std::optional<std::string> data = odp_data_argument(file.object);
  std::optional<std::filesystem::path> path;
  if (!data) {
    auto converted = convert_path(file.object);
    if (!converted) return std::unexpected(std::move(converted.error()));
    path = std::filesystem::path(std::move(converted->text));
  }
  core::Result<core::OdpImport> imported = [&]() -> core::Result<core::OdpImport> {
    InterpreterUnlock unlock;
    if (path) {
      auto read = read_odp_file(*path);
      if (!read) return std::unexpected(std::move(read.error()));
      // For a path, the file's contents take the place of the absent data, so both forms reach the
      // parser through the same variable.
      data = std::move(*read);
    }
    return core::read_odp(*data);
  }();
  if (!imported) return std::unexpected(map_core_error(std::move(imported.error())));
  // Converted before the presentation is moved out of the import, so a failure here returns before
  // any document state is made.
  auto diagnostics = odp_diagnostics_to_python(imported->diagnostics);
  if (!diagnostics) return diagnostics;
  auto state = make_document_state(std::move(imported->presentation));
  if (!state) return std::unexpected(std::move(state.error()));
  auto presentation = make_instance(kPresentationClass, std::move(*state));
  if (!presentation) return presentation;
  std::vector<Ref> pair;
  pair.push_back(std::move(*presentation));
  pair.push_back(std::move(*diagnostics));
  return tuple_of(std::move(pair));
}

// Converts the path first, since that may run the caller's Python code, and only then borrows the
// document. The shared borrow lasts through the whole write, because other Python threads run
// while the file is written and the model must not change under it.
PyResult<void> save(PresentationSelf& self, Arg path_object) {
  auto path = convert_path(path_object.object);
  if (!path) {
    path.error().note_argument("path");
    return std::unexpected(std::move(path.error()));
  }
  auto access = DocumentBorrow::shared(self_object(self));
  if (!access) return std::unexpected(std::move(access.error()));
  auto saved = without_interpreter_lock(access->borrow(), [&] {
    return core::save_presentation(access->model(), std::filesystem::path(path->text));
  });
  // Mapping the error needs the interpreter lock, so it waits until without_interpreter_lock has
  // returned.
  if (!saved) return std::unexpected(map_core_error(std::move(saved.error())));
  return {};
}

// Serializes under a shared borrow with the interpreter unlocked, as save does, but keeps the
// result in memory. The result is wrapped for Python only once the lock is held again.
PyResult<ByteString> to_bytes(PresentationSelf& self) {
  auto access = DocumentBorrow::shared(self_object(self));
  if (!access) return std::unexpected(std::move(access.error()));
  auto bytes = without_interpreter_lock(access->borrow(),
                                        [&] { return core::presentation_to_bytes(access->model()); });
  if (!bytes) return std::unexpected(map_core_error(std::move(bytes.error())));
  return ByteString{std::move(*bytes)};
}

// Collects the issues with the interpreter unlocked and builds the Python objects afterwards, with
// the lock held. Problems in the deck are returned as items, not raised; a valid deck gives an
// empty tuple. An exception here means that the document could not be accessed or an object could
// not be created.
PyResult<Ref> validate(PresentationSelf& self) {
  auto access = Access::begin(self_object(self));
  if (!access) return std::unexpected(std::move(access.error()));
  std::vector<core::ValidationIssue> issues = access->without_interpreter_lock(
      [&] { return core::validate_presentation(access->model()); });
  std::vector<Ref> items;
  items.reserve(issues.size());
  for (const auto& issue : issues) {
    auto item = make_instance(kValidationIssueClass,
                              ValidationIssueValue{std::string(core::validation_issue_kind(issue)),
                                                   core::validation_issue_text(issue)});
    if (!item) return std::unexpected(std::move(item.error()));
    items.push_back(std::move(*item));
  }
  return tuple_of(std::move(items));
}

// Both side getters share this. A presentation part without a slide size gives None, although
// set_slide_side falls back to default sides in the same case.
PyResult<Ref> slide_side(PresentationSelf& self, bool width) {
  auto access = DocumentBorrow::shared(self_object(self));
  if (!access) return std::unexpected(std::move(access.error()));
  const auto& size = access->model().presentation_part.get().slide_size;
  if (!size) return Ref::borrow(Py_None);
  return length_from_emu(width ? size->cx : size->cy);
}

PyResult<Ref> slide_width(PresentationSelf& self) { return slide_side(self, true); }
PyResult<Ref> slide_height(PresentationSelf& self) { return slide_side(self, false); }

// Changes the record in place: sizes live in the presentation part model,
// which the next save or commit writes, so no clone or revision is needed.
PyResult<void> set_slide_side(PresentationSelf& self, int64_t value, bool width) {
  auto access = DocumentBorrow::exclusive(self_object(self));
  if (!access) return std::unexpected(std::move(access.error()));
  core::Presentation& model = access->model();
  const auto& size = model.presentation_part.get().slide_size;
  // The core call takes both sides, so the one not being set is filled in from the stored size.
  // With 9144000 by 6858000 stored, setting the width to 12192000 writes 12192000 by 6858000, and
  // setting the height to 5143500 writes 9144000 by 5143500. Without a stored size, the other side
  // comes from the defaults, and the first assignment of either side stores both.
  int64_t other = size ? (width ? size->cy : size->cx)
                       : (width ? core::kDefaultSlideHeight : core::kDefaultSlideWidth);
  int64_t new_width = width ? value : other;
  int64_t new_height = width ? other : value;
  // Checked on an empty part first, so a refused size leaves the model
  // shared and untouched; an unchanged size is not written again.
  pml::PresentationPart probe;
  if (auto checked = core::set_slide_size(probe, new_width, new_height); !checked) {
    return std::unexpected(map_core_error(std::move(checked.error())));
  }
  if (size && size->cx == new_width && size->cy == new_height) return {};
  // edit() comes only after both tests, since it is the call that gives up sharing the part.
  // `size` refers to the part as it was before this call and must not be read after it; the two
  // new sides are copies.
  auto done = core::set_slide_size(model.presentation_part.edit(), new_width, new_height);
  if (!done) return std::unexpected(map_core_error(std::move(done.error())));
  return {};
}

PyResult<void> set_slide_width(PresentationSelf& self, int64_t value) {
  return set_slide_side(self, value, true);
}
PyResult<void> set_slide_height(PresentationSelf& self, int64_t value) {
  return set_slide_side(self, value, false);
}

// An absent number is returned as an empty optional, while a stored number that cannot be read is
// an error here. The setter below accepts that second case.
PyResult<std::optional<uint32_t>> slide_number_start(PresentationSelf& self) {
  auto access = DocumentBorrow::shared(self_object(self));
  if (!access) return std::unexpected(std::move(access.error()));
  auto number = core::read_first_slide_number(access->model());
  if (!number) return std::unexpected(map_core_error(std::move(number.error())));
  return *number;
}

PyResult<void> set_slide_number_start(PresentationSelf& self, std::optional<uint32_t> value) {
  // Begun before the stored number is read, so the comparison and the edit see the same deck.
  auto begun = Mutation::begin(self_object(self), "Presentation.slide_number_start");
  if (!begun) return std::unexpected(std::move(begun.error()));
  // An unreadable stored number is replaced, never a reason to refuse: the
  // setter is the one way to repair it.
  auto current = core::read_first_slide_number(begun->current());
  // Both sides are optionals, so clearing a number that is not there is also no change. Returning
  // here drops the mutation without publishing it.
  if (current && *current == value) return {};
  return run_mutation(std::move(begun), [&](Mutation& m) -> PyResult<void> {
    auto done = core::set_first_slide_number(m.edited(), value);
    if (!done) return std::unexpected(map_core_error(std::move(done.error())));
    return {};
  });
}

// Builds Section values from the stored section list. Sections name their slides by id, so the
// positions are worked out here from the current slide order, on every call.
PyResult<Ref> sections(PresentationSelf& self) {
  auto access = DocumentBorrow::shared(self_object(self));
  if (!access) return std::unexpected(std::move(access.error()));
  const core::Presentation& model = access->model();
  const auto& sections = model.presentation_part.get().sections;
  // The first slide of each id, looked up by id: a walk of the slide list
  // for each id a section lists would cost the deck's size per slide.
  std::unordered_map<uint32_t, int64_t> positions;
  if (!sections.empty()) {
    positions.reserve(model.slides.size());
    // try_emplace keeps the entry already there, so when two slides share an id the earlier
    // position is the one reported.
    for (size_t i = 0; i < model.slides.size(); ++i) positions.try_emplace(model.slides[i].slide_id, int64_t(i));
  }
  std::vector<Ref> items;
  for (const auto& section : sections) {
    SectionValue value{section.id.value_or(""), section.name.value_or(""), {}, {}};
    // An id that no slide has is kept in `slide_ids` but gets no index. In a deck with slide ids
    // 256 and 257, a section that lists 256, 300 and 257 gets the ids (256, 300, 257) and the
    // indices (0, 1).
    for (uint32_t id : section.slide_ids) {
      value.slide_ids.push_back(id);
      if (auto found = positions.find(id); found != positions.end()) value.slide_indices.push_back(found->second);
    }
    auto item = make_instance(kSectionClass, std::move(value));
    if (!item) return std::unexpected(std::move(item.error()));
    items.push_back(std::move(*item));
  }
  return tuple_of(std::move(items));
}

// A sequence that is not a str, as the binding layer takes one.
PyResult<std::vector<Ref>> sequence_items(PyObject* object) {
  // A str passes Python's sequence test, so it is refused explicitly; otherwise "abc" would be
  // taken as three items.
  if (PyUnicode_Check(object) || !PySequence_Check(object)) {
    return std::unexpected(not_instance_error(object, "Sequence"));
  }
  Py_ssize_t size = PySequence_Size(object);
  if (size < 0) return fetch_error();
  // Holds a strong reference to each item, so the items stay alive even if Python code that runs
  // during their conversion changes the sequence. A sequence that shrinks while it is being read
  // ends in the IndexError its own item access raises.
  std::vector<Ref> items;
  for (Py_ssize_t i = 0; i < size; ++i) {
    Ref item = Ref::steal(PySequence_GetItem(object, i));
    if (!item) return fetch_error();
    items.push_back(std::move(item));
  }
  return items;
}

// Reads a sequence of (name, indices) pairs, for example [("Intro", [0, 1]), ("End", (2,))]. Each
// pair must be a tuple, but the outer and the inner collections may be any sequence other than a
// str. Only the form is checked here; whether the indices fit the deck is decided in set_sections.
PyResult<std::vector<core::SectionRequest>> convert_sections(PyObject* object) {
  auto items = sequence_items(object);
  if (!items) return std::unexpected(std::move(items.error()));
  std::vector<core::SectionRequest> requests;
  for (const Ref& item : *items) {
    if (!PyTuple_Check(item.get())) return std::unexpected(not_instance_error(item.get(), "tuple"));
    Py_ssize_t length = PyTuple_Size(item.get());
    if (length != 2) return std::unexpected(tuple_length_error(2, size_t(length)));
    // PyTuple_GetItem returns a borrowed reference, which stays valid because `items` owns the
    // tuple for the whole loop.
    auto name = FromPython<std::string>::convert(PyTuple_GetItem(item.get(), 0));
    if (!name) return std::unexpected(std::move(name.error()));
    auto indices = sequence_items(PyTuple_GetItem(item.get(), 1));
    if (!indices) return std::unexpected(std::move(indices.error()));
    core::SectionRequest request{std::move(*name), {}};
    for (const Ref& index : *indices) {
      auto value = FromPython<uint64_t>::convert(index.get());
      if (!value) return std::unexpected(std::move(value.error()));
      request.slide_indices.push_back(*value);
    }
    requests.push_back(std::move(request));
  }
  return requests;
}

// Replaces the whole section list. All Python input is read before the exclusive borrow is taken,
// because reading a sequence can run code that uses this presentation. An empty list skips the
// coverage test, since it covers no slides and stands for removing the sections.
PyResult<void> set_sections(PresentationSelf& self, Arg sections_object) {
  auto requests = convert_sections(sections_object.object);
  if (!requests) {
    requests.error().note_argument("sections");
    return std::unexpected(std::move(requests.error()));
  }
  // The indices are checked against the deck as it is once they are read.
  auto access = DocumentBorrow::exclusive(self_object(self));
  if (!access) return std::unexpected(std::move(access.error()));
  core::Presentation& model = access->model();
  if (!requests->empty()) {
    // Counts through all indices as one run across the sections. For a deck of three slides, [0]
    // and [1, 2] match 0, 1, 2 and end at 3, which equals the slide count. [0] and [2] stop
    // matching at the 2, and [0, 1] alone ends at 2, so both are refused. Sections without slides
    // add nothing and are allowed.
    uint64_t expected = 0;
    bool in_order = true;
    for (const auto& request : *requests) {
      // After the first mismatch the && no longer evaluates the comparison, so `expected` stops
      // counting. That is harmless, as `in_order` alone then refuses the request.
      for (uint64_t index : request.slide_indices) in_order = in_order && index == expected++;
    }
    if (!in_order || expected != model.slides.size()) {
      return std::unexpected(PyError::builtin(
          PyExc_ValueError, "sections must take every slide once, in slide order"));
    }
  }
  auto plan = core::plan_sections(model, *requests);
  // A plan that is refused is raised under the name QuarnError with the text of the error, and the
  // write below is not reached.
  if (!plan) return std::unexpected(raise_named_exception("QuarnError", xml::to_string(plan.error())));
  auto done = core::replace_presentation_sections(model, *plan);
  if (!done) return std::unexpected(map_core_error(std::move(done.error())));
  return {};
}

// ---- themes -------------------------------------------------------------------

// A layout map: None, or a sequence (never a str) of (int, int) pairs.
PyResult<std::vector<std::pair<uint64_t, uint64_t>>> convert_layout_map(PyObject* object) {
  std::vector<std::pair<uint64_t, uint64_t>> pairs;
  // An omitted argument arrives as a null object and None is passed explicitly; both mean an empty
  // map.
  if (object == nullptr || object == Py_None) return pairs;
  if (PyUnicode_Check(object) || !PySequence_Check(object)) {
    return std::unexpected(not_instance_error(object, "sequence"));
  }
  const Py_ssize_t count = PySequence_Size(object);
  if (count < 0) return fetch_error();
  // Each item must be a tuple of exactly two unsigned integers. Pairs are passed on in the given
  // order, and repeated first numbers are not looked for here: ((0, 2), (0, 1)) yields both pairs.
  for (Py_ssize_t i = 0; i < count; ++i) {
    Ref item = Ref::steal(PySequence_GetItem(object, i));
    if (!item) return fetch_error();
    if (!PyTuple_Check(item.get())) return std::unexpected(not_instance_error(item.get(), "tuple"));
    if (PyTuple_Size(item.get()) != 2) {
      return std::unexpected(PyError::builtin(PyExc_TypeError, "layout_map items must be pairs"));
    }
    auto from = FromPython<uint64_t>::convert(PyTuple_GetItem(item.get(), 0));
    if (!from) return std::unexpected(std::move(from.error()));
    auto to = FromPython<uint64_t>::convert(PyTuple_GetItem(item.get(), 1));
    if (!to) return std::unexpected(std::move(to.error()));
    pairs.emplace_back(*from, *to);
  }
  return pairs;
}

// The whole file behind a path argument; OSError with the system's words.
PyResult<std::string> read_source_file(const PathArgument& path) {
  std::FILE* file = std::fopen(path.text.c_str(), "rb");
  if (file == nullptr) return std::unexpected(io_error_to_python(std::error_code(errno, std::generic_category())));
  std::string data;
  char buffer[65536];
  size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) data.append(buffer, got);
  // fread returns 0 both at the end of the file and on an error, so the stream's error flag
  // decides which it was. A file that fails halfway is reported as an error, not returned as a
  // shorter one.
  const bool failed = std::ferror(file) != 0;
  // Saved before fclose, which may change errno.
  const int code = errno;
  std::fclose(file);
  if (failed) return std::unexpected(io_error_to_python(std::error_code(code, std::generic_category())));
  return data;
}

// Reads the arguments in order, options first and the source last, then begins the mutation,
// parses the package and applies the theme to the edited copy. The source is either bytes, taken
// as the package itself, or a path, whose file is read whole; a str is therefore always a path.
// Most argument errors are tagged with the argument they came from.
PyResult<void> apply_theme(PresentationSelf& self, Arg source, Arg source_master,
                           Arg import_masters, Arg layout_map) {
  core::ApplyThemeOptions options;
  // None counts as omitted for this argument and leaves the option at its default.
  // `import_masters` has no such case: an explicit None goes to the bool conversion.
  if (source_master.given() && source_master.object != Py_None) {
    auto index = FromPython<uint64_t>::convert(source_master.object);
    if (!index) {
      index.error().note_argument("source_master");
      return std::unexpected(std::move(index.error()));
    }
    options.source_master = *index;
  }
  if (import_masters.given()) {
    auto flag = FromPython<bool>::convert(import_masters.object);
    if (!flag) {
      flag.error().note_argument("import_masters");
      return std::unexpected(std::move(flag.error()));
    }
    options.import_masters = *flag;
  }
  auto pairs = convert_layout_map(layout_map.object);
  if (!pairs) {
    pairs.error().note_argument("layout_map");
    return std::unexpected(std::move(pairs.error()));
  }
  options.layout_map = std::move(*pairs);
  std::string data;
  if (PyBytes_Check(source.object)) {
    char* bytes = nullptr;
    Py_ssize_t size = 0;
    if (PyBytes_AsStringAndSize(source.object, &bytes, &size) < 0) return fetch_error();
    data.assign(bytes, size_t(size));
  } else {
    auto path = convert_path(source.object);
    if (!path) return std::unexpected(std::move(path.error()));
    auto read = read_source_file(*path);
    if (!read) return std::unexpected(std::move(read.error()));
    data = std::move(*read);
  }
  // Begun once the arguments are read: their Python code may use the deck.
  auto begun = Mutation::begin(self, "Presentation.apply_theme");
  if (!begun) return std::unexpected(std::move(begun.error()));
  // Parsed after the mutation has begun, so a document that cannot be edited is reported before a
  // source that is not a readable package.
  auto package = opc::read_package_from_bytes(data);
  if (!package) {
    return std::unexpected(map_core_error(core::PresentationError::package(std::move(package.error()))));
  }
  Mutation& m = *begun;
  // Works on m.edited(). On failure the function returns without committing, so a theme that was
  // applied only in part is not published.
  if (auto done = core::apply_theme_core(m.edited(), *package, options); !done) {
    return std::unexpected(map_core_error(std::move(done.error())));
  }
  // Imported masters and layouts change both inventories: handles of the
  // old collections go stale; every owner keeps its place.
  InventoryRenewal renewal;
  // One option drives both flags: without imported masters neither inventory is renewed, and
  // handles of the layout and master collections stay valid.
  renewal.layouts = options.import_masters;
  renewal.masters = options.import_masters;
  return m.commit_unchanged(renewal);
}

// The three property getters differ only in the class they pass. Each access creates a new view
// that holds a strong reference to the presentation and no property data, so a view keeps the deck
// alive even when it is the last thing that refers to it.
PyResult<Ref> property_view(PresentationSelf& self, ClassDef& def) {
  return make_instance(def, ViewPayload{Ref::borrow(self_object(self))});
}
PyResult<Ref> core_properties(PresentationSelf& self) {
  return property_view(self, kCorePropertiesClass);
}
PyResult<Ref> custom_properties(PresentationSelf& self) {
  return property_view(self, kCustomPropertiesClass);
}
PyResult<Ref> app_properties(PresentationSelf& self) {
  return property_view(self, kAppPropertiesClass);
}

// Binds Python names to the functions above and to those of the other class files. The functions
// are template arguments, so a wrong signature shows up at compile time. A property with one
// function is read-only: `sections` has no setter, and changes go through set_sections. from_bytes
// and from_odp are static because they make a presentation instead of acting on one. The signature
// strings are written by hand, so a changed parameter or default has to be changed there too.
constexpr Member kPresentationMembers[] = {
    static_method<&from_bytes, "Presentation.from_bytes(bytes)">(
        "Opens a presentation package from its bytes."),
    method<&save, "Presentation.save(path)">(
        "Writes the package to `path`; its extension chooses the package class."),
    method<&to_bytes, "Presentation.to_bytes()">("The whole package as bytes."),
    method<&validate, "Presentation.validate()">(
        "Returns every package and PresentationML invariant violation."),
    prop<&slide_width, &set_slide_width>("slide_width"),
    prop<&slide_height, &set_slide_height>("slide_height"),
    prop<&slide_number_start, &set_slide_number_start>("slide_number_start"),
    prop<&sections>("sections", "The presentation sections in order, empty without sections."),
    prop<&presentation_comment_authors>("comment_authors",
                                        "The modern comment authors in stored order."),
    method<&presentation_add_comment_author,
           "Presentation.add_comment_author(*, id, name, user_id, provider_id, initials=None)">(
        "Adds a modern comment author; the id is a braced GUID."),
    method<&set_sections, "Presentation.set_sections(sections)">(
        "Replaces the sections with `(name, slide_indices)` pairs. The\n"
        "sections must take every slide once, in slide order, as PowerPoint\n"
        "requires, and an empty list removes them. A section keeps the id of\n"
        "a current section with the same name."),
    method<&presentation_sign, "Presentation.sign(private_key, certificate)">(
        "Sign current content with DER or one unencrypted PKCS#8/X.509 PEM block."),
    method<&presentation_verify_signatures, "Presentation.verify_signatures()">(
        "Verify current content. Identity does not assert certificate-chain trust."),
    // Slides, layouts, masters and text replacement (slide family files).
    prop<&presentation_slides>("slides"),
    prop<&presentation_slide_layouts>("slide_layouts"),
    prop<&presentation_slide_masters>("slide_masters"),
    prop<&presentation_slide_master>("slide_master"),
    method<&replace_text, "replace_text(placeholder, replacement, *, expect=None)">(
        "Alias for the checked literal replacement operation."),
    method<&try_replace_text, "try_replace_text(placeholder, replacement, *, expect=None)">(
        "Replaces literal text in slides and speaker notes and returns the count.\n\n"
        "With `expect`, the replacement runs on a clone, so a count that\n"
        "differs raises and leaves the presentation and its revision as they\n"
        "were. Both paths prepare owner retirement before publication. The revision\n"
        "advances once only when something was replaced."),
    method<&replace_all, "replace_all(pairs)">(
        "Applies an ordered counted batch and publishes one owner revision."),
    method<&apply_theme,
           "Presentation.apply_theme(source, *, source_master=None, import_masters=False, "
           "layout_map=None)">(
        "Applies selected branding schemes, optionally importing a fresh master graph."),
    method<&presentation_set_header_footer,
           "set_header_footer(slide_number=True, footer=None, date=None, hide_on_title=True, "
           "date_format=\"datetime1\", *, date_cache=None)">(nullptr),
    prop<&core_properties>("core_properties"),
    prop<&custom_properties>("custom_properties"),
    prop<&app_properties>("app_properties"),
    // Embedded fonts (embedded_fonts.cc).
    method<&embed_font, "Presentation.embed_font(name, font, kind=\"regular\", *, license)">(
        "Embeds one face of the typeface `name` as an Embedded OpenType part.\n"
        "`font` is an EmbeddedFont, bytes, a path or a binary reader; the\n"
        "license is the caller's statement that it may embed the font."),
    method<&remove_embedded_font, "Presentation.remove_embedded_font(name, kind=\"regular\")">(
        "Removes one face of a typeface; returns it as it was, or None."),
    method<&remove_font, "Presentation.remove_font(name)">(
        "Removes a typeface with its faces; returns it as it was, or None."),
    prop<&embedded_fonts>("embedded_fonts"),
    // Text layout and fit (presentation_fit.cc).
    method<&presentation_text_layout,
           "text_layout(*, width_factor=1.0, fonts=None, font_dir=None, font_dirs=None)">(),
    method<&presentation_fit_report, "fit_report(*, fonts=None, font_dir=None, font_dirs=None)">(
        "Read-only fit facts from the shared native solver, with caller fonts."),
    method<&presentation_refresh_autofit, "refresh_autofit(*, fonts=None, font_dir=None, font_dirs=None)">(
        "Explicit authoring transaction. Existing content handles keep their paths."),
    // PDF output (presentation_output.cc).
    method<&presentation_to_pdf, "to_pdf(*, fonts=None, font_dir=None, font_dirs=None)">(),
    method<&presentation_to_pdf_with_diagnostics,
           "to_pdf_with_diagnostics(*, fonts=None, font_dir=None, font_dirs=None)">(),
    method<&presentation_to_pdfa, "to_pdfa(profile=\"pdfa-2b\", *, fonts=None, font_dir=None, font_dirs=None)">(
        "Archival PDF from one caller-font bundle with the selected exact profile."),
    method<&presentation_to_notes_pdf, "to_notes_pdf(*, fonts=None, font_dir=None, font_dirs=None)">(),
    method<&presentation_to_notes_pdf_with_diagnostics,
           "to_notes_pdf_with_diagnostics(*, fonts=None, font_dir=None, font_dirs=None)">(),
    method<&presentation_to_handout_pdf,
           "to_handout_pdf(slides_per_page=6, *, fonts=None, font_dir=None, font_dirs=None)">(
        "Audience handout PDF. Legal absent masters use read-only neutral defaults."),
    // Raster output (presentation_raster.cc).
    method<&presentation_render_slide_to_png,
           "render_slide_to_png(slide_index, dpi=150.0, *, fonts=None, font_dir=None, font_dirs=None)">(),
    method<&presentation_render_slide_to_png_with_diagnostics,
           "render_slide_to_png_with_diagnostics(slide_index, dpi=150.0, *, fonts=None, font_dir=None, "
           "font_dirs=None)">(),
    method<&presentation_render_all_slides,
           "render_all_slides(dpi=150.0, *, fonts=None, font_dir=None, font_dirs=None)">(),
    method<&presentation_render_all_slides_with_diagnostics,
           "render_all_slides_with_diagnostics(dpi=150.0, *, fonts=None, font_dir=None, font_dirs=None)">(),
    method<&presentation_render_all_notes,
           "render_all_notes(dpi=150.0, *, fonts=None, font_dir=None, font_dirs=None)">(),
    method<&presentation_render_all_notes_with_diagnostics,
           "render_all_notes_with_diagnostics(dpi=150.0, *, fonts=None, font_dir=None, font_dirs=None)">(),
    method<&presentation_render_all_handouts,
           "render_all_handouts(slides_per_page=6, dpi=150.0, *, fonts=None, font_dir=None, "
           "font_dirs=None)">(),
    method<&presentation_render_slides,
           "render_slides(*, dpi=150.0, format=\"png\", quality=None, transparent=False, slides=None, "
           "fonts=None, font_dir=None, font_dirs=None)">(
        "Renders slides as PNG or JPEG images, one per slide, or as one\n"
        "multi-page TIFF. `slides` picks zero-based slides, all by default.\n"
        "`quality` (JPEG, 90 by default) and `transparent` (PNG) raise for\n"
        "another format rather than being ignored."),
    // Semantic and ODP export (presentation_export.cc).
    method<&presentation_to_html,
           "to_html(*, include_notes=False, skip_hidden=False, inline_images=True)">(
        "Returns semantic html text. Use export_html for diagnostics and assets."),
    method<&presentation_export_html,
           "export_html(*, include_notes=False, skip_hidden=False, inline_images=True)">(
        "Returns detached semantic text, image assets, and diagnostics."),
    method<&presentation_save_html,
           "save_html(path, *, include_notes=False, skip_hidden=False, inline_images=False)">(
        "Atomically saves semantic text and adjacent assets, returning diagnostics."),
    method<&presentation_to_markdown,
           "to_markdown(*, include_notes=False, skip_hidden=False, inline_images=True)">(
        "Returns semantic markdown text. Use export_markdown for diagnostics and assets."),
    method<&presentation_export_markdown,
           "export_markdown(*, include_notes=False, skip_hidden=False, inline_images=True)">(
        "Returns detached semantic text, image assets, and diagnostics."),
    method<&presentation_save_markdown,
           "save_markdown(path, *, include_notes=False, skip_hidden=False, inline_images=False)">(
        "Atomically saves semantic text and adjacent assets, returning diagnostics."),
    static_method<&from_odp, "from_odp(file)">(
        "Converts an OpenDocument presentation, from a path or bytes, and\n"
        "returns the deck with the `(path, message)` diagnostics of what the\n"
        "conversion changed or left out."),
    method<&presentation_to_odp, "to_odp()">(
        "Serializes the deck as an OpenDocument presentation and returns the\n"
        "bytes with the `(path, message)` diagnostics of what was left out."),
    method<&presentation_save_odp, "save_odp(path)">(
        "Saves the deck as an OpenDocument presentation and returns the\n"
        "`(path, message)` diagnostics of what was left out."),
    prop<&embed_true_type_fonts, &set_embed_true_type_fonts>("embed_true_type_fonts"),
    prop<&save_subset_fonts, &set_save_subset_fonts>("save_subset_fonts"),
};

}  // namespace

// Compares by identity, because a document is mutable and two objects opened from one file are
// separate decks. Python reads the first line of the doc string, up to the "--" marker, as the
// signature shown by help(). Calling the class runs open_presentation. constinit makes the
// compiler reject an initializer that would need to run at start-up, so the definition is ready
// whatever order the files are initialized in.
constinit ClassDef kPresentationClass = class_def<DocumentState>(
    "Presentation", "Presentation(path=None)\n--\n\n", kPresentationMembers, Equality::kIdentity,
    nullptr, constructor<&open_presentation, "Presentation(path=None)">());
// By-value comparison covers the names, ids and positions held in SectionValue, so sections read
// twice from an unchanged deck are equal even though each read makes new objects.
constinit ClassDef kSectionClass = class_def<SectionValue>(
    "Section", "One presentation section: a named, contiguous run of slides.", kSectionMembers,
    Equality::kByValue);
constinit ClassDef kValidationIssueClass = class_def<ValidationIssueValue>(
    "ValidationIssue",
    "One issue `Presentation::validate` reports, with the snake_case variant\n"
    "name and the line `quarn validate` prints for it.",
    kValidationIssueMembers, Equality::kByValue);

// Adds the classes in list order and stops at the first failure. Classes added before it are not
// removed from the module again, so the caller has to treat an error as a failed import.
PyResult<void> add_classes(PyObject* module, std::span<ClassDef* const> classes) {
  for (ClassDef* def : classes) {
    if (auto added = add_class(module, *def); !added) return added;
  }
  return {};
}

PyResult<void> register_presentation_classes(PyObject* module) {
  // A class that is missing from this list is not added to the module by this step, even if its
  // definition compiles and other code makes instances of it.
  static ClassDef* const kClasses[] = {
      &kPresentationClass,     &kNotesSlideClass,         &kNotesTextFrameClass,
      &kElementClass,          &kFontEmbeddingLicenseClass, &kEmbeddedFontClass,
      &kEmbeddedFontFaceClass, &kEmbeddedTypefaceClass,   &kPresentationTextExportClass,
      &kCorePropertiesClass,   &kAppPropertiesClass,      &kCustomFileTimeClass,
      &kCustomPropertyClass,   &kCustomPropertiesClass,   &kSectionClass,
      &kCommentAuthorClass,    &kCommentClass,            &kCommentReplyClass,
      &kValidationIssueClass,
  };
  return add_classes(module, kClasses);
}

// Runs one registration step per family of classes, in table order, and passes on the first error
// without running the rest. A new family needs its step in the table below.
PyResult<void> register_all_classes(PyObject* module) {
  using Step = PyResult<void> (*)(PyObject*);
  static constexpr Step kSteps[] = {
      &register_presentation_classes, &register_slide_classes, &register_shape_classes,
      &register_dml_classes,          &register_text_classes,  &register_table_classes,
      &register_layout_classes,
  };
  for (Step step : kSteps) {
    if (auto done = step(module); !done) return done;
  }
  return {};
}

}  // namespace quarn::py
