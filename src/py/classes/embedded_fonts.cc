// Embedded fonts from Python: the license and authored-font values a caller
// embeds with, the snapshots a listing returns, and the Presentation
// members that embed, list and remove faces and set the two font switches.
// None of them releases the interpreter lock: each is quick next to the
// Python calls that read a font.
#include "py/classes/embedded_fonts.hh"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <new>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "core/embedded_font_edits.hh"
#include "core/embedded_font_inventory.hh"
#include "core/limits.hh"
#include "pml/xml_support.hh"
#include "py/classes.hh"
#include "py/classes/presentation_support.hh"
#include "py/convert.hh"
#include "py/core_error.hh"

namespace quarn::py {
namespace {

using PresentationSelf = Object<DocumentState>;

// Checks what a caller passes, reads a font from bytes, a path or a reader into one bounded
// string, and lets the core edit a clone of the deck. Each edit begins a Mutation, calls the core
// on the clone and ends in publish_package_edit, which commits only if the package differs.
// Listings and removals turn core records into Python values through the snapshot functions, which
// share one ByteCache per call. A removal builds its Python result before it publishes, so a
// failure there leaves the document unchanged.
constexpr size_t kReadChunk = 8192;

// ---- values ---------------------------------------------------------------

struct LicenseValue {
  // Starts as false, so a license value that was never filled in is refused by license_usable.
  bool authorized = false;
  std::string identity;
  // Compares both fields exactly. The license class uses it for == in Python, as it is defined
  // with Equality::kByValue.
  friend bool operator==(const LicenseValue&, const LicenseValue&) = default;
};

// A font read ahead of embedding. The kind is the core's own spelling and not the caller's text,
// so embed_font can compare it as a string. The data was read in full at construction, so one
// value can be embedded more than once.
struct AuthoredFontValue {
  std::string kind;
  Ref data;  // bytes
  LicenseValue license;
};

// A detached copy of one face. The data is null when the core record has no decoded font; if there
// is data, snapshot_face has made sure that there is a part name too.
struct FaceValue {
  std::string kind;
  std::string relationship_id;
  std::optional<std::string> part_name;
  std::string format;
  uint64_t stored_len = 0;
  Ref data;  // bytes shared by the faces of one part, or null
};

// Also detached from the deck. The optional fields stay empty when the record has no value for
// them, which keeps a missing number apart from 0.
struct TypefaceValue {
  std::string typeface;
  std::optional<std::string> panose;
  std::optional<int8_t> pitch_family;
  std::optional<int8_t> charset;
  std::vector<FaceValue> faces;
};

PyError embedded_fonts_value_error(const char* message) { return PyError::builtin(PyExc_ValueError, message); }

// ---- argument checks ------------------------------------------------------

PyResult<pml::FontFaceKind> parse_font_kind(std::string_view text) {
  auto kind = core::parse_embedded_face_kind(text);
  if (!kind) return std::unexpected(embedded_fonts_value_error("font kind must be regular, bold, italic or bold_italic"));
  return *kind;
}

// An identity of white space alone counts as empty. The trimming serves this test only: \" A1 \"
// passes and keeps its spaces in later comparisons.
bool license_usable(const LicenseValue& license) {
  return license.authorized && !pml::trim_unicode_white_space(license.identity).empty();
}

PyResult<void> check_license(const LicenseValue& license) {
  if (license_usable(license)) return {};
  return std::unexpected(embedded_fonts_value_error(
      "font embedding requires explicit authorization and nonempty license identity"));
}

// Has three outcomes: an error if the type object can't be had, null if the object is of another
// type, or a pointer to the value. That pointer leads into the Python object and is valid only
// while the object lives. Instances of subclasses are accepted.
template <class T>
PyResult<const T*> instance_of(PyObject* object, ClassDef& def) {
  auto type = type_object(def);
  if (!type) return std::unexpected(std::move(type.error()));
  if (!PyObject_TypeCheck(object, reinterpret_cast<PyTypeObject*>(*type))) return nullptr;
  return &object_cast<T>(object)->value;
}

// A str argument, its conversion error naming the parameter.
PyResult<std::string> text_argument(Arg argument, const char* parameter, const char* absent) {
  // An argument that was left out takes the default text, which the callers then check like given
  // text.
  if (!argument.given()) return std::string(absent);
  auto text = FromPython<std::string>::convert(argument.object);
  if (!text) text.error().note_argument(parameter);
  return text;
}

// Returns a copy, so the license that was checked doesn't depend on the Python object while a
// reader's code runs later.
PyResult<LicenseValue> convert_license(Arg argument) {
  auto license = instance_of<LicenseValue>(argument.object, kFontEmbeddingLicenseClass);
  if (!license) return std::unexpected(std::move(license.error()));
  if (!*license) {
    PyError error = not_instance_error(argument.object, "FontEmbeddingLicense");
    error.note_argument("license");
    return std::unexpected(std::move(error));
  }
  return **license;
}

// ---- font input -----------------------------------------------------------

PyError font_too_large() { return embedded_fonts_value_error("font exceeds 64 MiB input bound"); }

// Appends; false when the result would pass the bound.
bool append_bounded(std::string& out, std::string_view chunk) {
  // Subtracting from the bound avoids a sum that could overflow. It needs out to be within the
  // bound already, which holds because both readers append only through here. With a bound of 100
  // and 90 bytes held, a chunk of 10 fits and one of 11 is refused without being added.
  if (chunk.size() > core::kMaxEmbeddedFontBytes - out.size()) return false;
  out.append(chunk);
  return true;
}

PyResult<std::string> read_font_file(const std::string& path) {
  // Reads errno at the moment it is called. In a return statement the error is built before the
  // closer's destructor runs, so close() can't overwrite the number first.
  auto system_error = [] { return io_error_to_python(std::error_code(errno, std::generic_category())); };
  // O_CLOEXEC keeps the descriptor from being inherited by a program that is started while the
  // font is being read.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(system_error());
  // Closes the descriptor on every way out from here on, including an allocation that throws.
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat info {};
  if (::fstat(fd, &info) != 0) return std::unexpected(system_error());
  // Refuses a large file before any memory is reserved. The size is only a first test: a pipe can
  // report 0 and a file can grow, so the loop counts the bytes it really gets.
  if (uint64_t(info.st_size) > core::kMaxEmbeddedFontBytes) return std::unexpected(font_too_large());
  std::string out;
  out.reserve(size_t(info.st_size));
  char chunk[kReadChunk];
  for (;;) {
    // Never more than one byte past the bound: enough to see it passed.
    const size_t want = std::min<uint64_t>(kReadChunk, core::kMaxEmbeddedFontBytes + 1 - out.size());
    const ssize_t got = ::read(fd, chunk, want);
    // A signal can interrupt the read before any data arrives, which is no failure, so the same
    // read is tried again.
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return std::unexpected(system_error());
    if (got == 0) return out;
    if (!append_bounded(out, std::string_view(chunk, size_t(got)))) {
      return std::unexpected(font_too_large());
    }
  }
}

// Calls read(n) until it returns empty bytes. The method is looked up once, but each call may run
// Python code of the caller, which is why embed_font reads the font before it begins its mutation.
PyResult<std::string> read_font_reader(PyObject* reader) {
  Ref read = Ref::steal(PyObject_GetAttrString(reader, "read"));
  if (!read) return fetch_error();
  std::string out;
  for (;;) {
    const uint64_t want = std::min<uint64_t>(kReadChunk, core::kMaxEmbeddedFontBytes + 1 - out.size());
    // The "n" format takes a Py_ssize_t from the variable arguments, so the cast is needed to pass
    // the right type.
    Ref chunk = Ref::steal(PyObject_CallFunction(read.get(), "n", Py_ssize_t(want)));
    if (!chunk) return fetch_error();
    // Text from a file opened in text mode ends here, as does None, which a non-blocking reader
    // returns when it has no data yet.
    if (!PyBytes_Check(chunk.get())) {
      return std::unexpected(PyError::builtin(PyExc_TypeError, "font reader must return bytes"));
    }
    char* data = nullptr;
    Py_ssize_t size = 0;
    if (PyBytes_AsStringAndSize(chunk.get(), &data, &size) < 0) return fetch_error();
    // Only empty bytes end the font; a short chunk just leads to another call. A reader may also
    // return more than was asked for, and append_bounded still holds the limit then.
    if (size == 0) return out;
    if (!append_bounded(out, std::string_view(data, size_t(size)))) {
      return std::unexpected(font_too_large());
    }
  }
}

// The path a filesystem-path object names, as the file system's bytes;
// none for objects the protocol does not take.
PyResult<std::optional<std::string>> font_path(PyObject* object) {
  Ref path = Ref::steal(PyOS_FSPath(object));
  if (!path) {
    // PyOS_FSPath raises TypeError for an object that is no path, and that is cleared so the
    // caller can try it as a reader. Other exceptions, such as one raised inside __fspath__, go on
    // to the caller.
    if (!PyErr_ExceptionMatches(PyExc_TypeError)) return fetch_error();
    PyErr_Clear();
    return std::optional<std::string>();
  }
  auto text = encode_fs_path(path.get());
  if (!text) return std::unexpected(std::move(text.error()));
  return std::optional<std::string>(std::move(*text));
}

// Bytes, a filesystem path or a binary reader, read whole within the bound.
PyResult<std::string> read_font_input_unguarded(PyObject* object) {
  // Bytes must be tested before paths, because PyOS_FSPath accepts bytes as well and would take
  // the font's content for a file name.
  if (PyBytes_Check(object)) {
    char* data = nullptr;
    Py_ssize_t size = 0;
    if (PyBytes_AsStringAndSize(object, &data, &size) < 0) return fetch_error();
    // Tested before the copy is made, so bytes over the bound cost no second buffer.
    if (uint64_t(size) > core::kMaxEmbeddedFontBytes) return std::unexpected(font_too_large());
    return std::string(data, size_t(size));
  }
  auto path = font_path(object);
  if (!path) return std::unexpected(std::move(path.error()));
  // A path goes before a reader: an object with both __fspath__ and read() is opened by its path,
  // and its read() is not called.
  if (*path) return read_font_file(**path);
  if (PyObject_HasAttrString(object, "read")) return read_font_reader(object);
  return std::unexpected(
      PyError::builtin(PyExc_TypeError, "font must be bytes, a filesystem path or a binary reader"));
}

// The strings above grow with the input and may throw when memory runs out. The exception is
// caught here and becomes a Python MemoryError, as C++ exceptions must not pass through the
// interpreter's C frames.
PyResult<std::string> read_font_input(PyObject* object) {
  try {
    return read_font_input_unguarded(object);
  } catch (const std::bad_alloc&) {
    return std::unexpected(PyError::builtin(PyExc_MemoryError, "font input allocation failed"));
  }
}

// Python copies the bytes into the new object, so the source buffer may go away afterwards.
PyResult<Ref> bytes_object(std::string_view bytes) {
  Ref object = Ref::steal(PyBytes_FromStringAndSize(bytes.data(), Py_ssize_t(bytes.size())));
  if (!object) return fetch_error();
  return object;
}

// ---- constructors and members of the values -------------------------------

PyResult<LicenseValue> make_license(bool authorized, std::string identity) {
  // Accepts any values, even an unauthorized or empty license. The refusal comes when the license
  // is used, in make_authored_font or embed_font.
  return LicenseValue{authorized, std::move(identity)};
}

// Checks kind and license before it touches the font, since reading uses up a reader and a refused
// call should leave it where it was.
PyResult<AuthoredFontValue> make_authored_font(Arg font, Arg kind_argument, Arg license_argument) {
  auto kind = text_argument(kind_argument, "kind", "regular");
  if (!kind) return std::unexpected(std::move(kind.error()));
  auto license = convert_license(license_argument);
  if (!license) return std::unexpected(std::move(license.error()));
  auto parsed = parse_font_kind(*kind);
  if (!parsed) return std::unexpected(std::move(parsed.error()));
  if (auto usable = check_license(*license); !usable) return std::unexpected(std::move(usable.error()));
  auto bytes = read_font_input(font.object);
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  auto data = bytes_object(*bytes);
  if (!data) return std::unexpected(std::move(data.error()));
  // Stores the text of the parsed kind, so that equal kinds have equal strings in embed_font.
  return AuthoredFontValue{std::string(core::embedded_face_kind_text(*parsed)), std::move(*data),
                           std::move(*license)};
}

bool license_authorized(Object<LicenseValue>& self) { return self.value.authorized; }
std::string license_identity(Object<LicenseValue>& self) { return self.value.identity; }

std::string authored_kind(Object<AuthoredFontValue>& self) { return self.value.kind; }
Ref authored_data(Object<AuthoredFontValue>& self) { return self.value.data.clone(); }
// Makes a new license object at each access. Two of them compare equal with == but are not the
// same object.
PyResult<Ref> authored_license(Object<AuthoredFontValue>& self) {
  return make_instance(kFontEmbeddingLicenseClass, LicenseValue(self.value.license));
}

std::string face_kind(Object<FaceValue>& self) { return self.value.kind; }
std::string face_relationship_id(Object<FaceValue>& self) { return self.value.relationship_id; }
std::optional<std::string> face_part_name(Object<FaceValue>& self) { return self.value.part_name; }
std::string face_format(Object<FaceValue>& self) { return self.value.format; }
uint64_t face_stored_len(Object<FaceValue>& self) { return self.value.stored_len; }
// A face without decoded data gives None, not empty bytes.
Ref face_data(Object<FaceValue>& self) {
  return self.value.data ? self.value.data.clone() : Ref::borrow(Py_None);
}

// The fields are filled by position, so they must follow the order in which FaceValue declares
// them. The clone shares the bytes object and doesn't copy the font.
FaceValue copy_face(const FaceValue& face) {
  return FaceValue{face.kind,   face.relationship_id, face.part_name,
                   face.format, face.stored_len,      face.data.clone()};
}

std::string typeface_name(Object<TypefaceValue>& self) { return self.value.typeface; }
std::optional<std::string> typeface_panose(Object<TypefaceValue>& self) {
  return self.value.panose;
}
std::optional<int8_t> typeface_pitch_family(Object<TypefaceValue>& self) {
  return self.value.pitch_family;
}
std::optional<int8_t> typeface_charset(Object<TypefaceValue>& self) { return self.value.charset; }
// Builds new face objects at each access, whose data is still the same bytes object. If one can't
// be made, the whole access fails and no partial tuple is returned.
PyResult<Ref> typeface_faces(Object<TypefaceValue>& self) {
  std::vector<Ref> items;
  for (const FaceValue& face : self.value.faces) {
    auto item = make_instance(kEmbeddedFontFaceClass, copy_face(face));
    if (!item) return std::unexpected(std::move(item.error()));
    items.push_back(std::move(*item));
  }
  return tuple_of(std::move(items));
}

constexpr Member kLicenseMembers[] = {
    prop<&license_authorized>("authorized"),
    prop<&license_identity>("identity"),
};

constexpr Member kAuthoredFontMembers[] = {
    prop<&authored_kind>("kind"),
    prop<&authored_data>("data"),
    prop<&authored_license>("license"),
};

constexpr Member kFaceMembers[] = {
    prop<&face_kind>("kind"),
    prop<&face_relationship_id>("relationship_id"),
    prop<&face_part_name>("part_name"),
    prop<&face_format>("format"),
    prop<&face_stored_len>("stored_len"),
    prop<&face_data>("data"),
};

constexpr Member kTypefaceMembers[] = {
    prop<&typeface_name>("typeface"),
    prop<&typeface_panose>("panose"),
    prop<&typeface_pitch_family>("pitch_family"),
    prop<&typeface_charset>("charset"),
    prop<&typeface_faces>("faces"),
};

// ---- snapshots ------------------------------------------------------------

// One `bytes` object per decoded face buffer for the duration of one call,
// so faces that share a part share the object.
using ByteCache = std::map<std::pair<const std::string*, size_t>, Ref>;

// Copies the record's fields and adds the font bytes through the cache. The bytes object is
// created when a buffer is first met, and later faces with the same key get another reference to
// it.
PyResult<FaceValue> snapshot_face(const core::EmbeddedFaceRecord& record, ByteCache& cache) {
  FaceValue face{std::string(core::embedded_face_kind_text(record.kind)), record.relationship_id,
                 record.part_name, std::string(core::embedded_face_format_text(record.format)),
                 record.stored_length, Ref()};
  // A face that wasn't decoded is still listed, with its format and stored length but without
  // data.
  if (!record.data) return face;
  if (!record.part_name) return std::unexpected(embedded_fonts_value_error("decoded font has no source part"));
  // Both the buffer's address and the offset identify the bytes: views at offsets 0 and 512 of one
  // buffer are two entries. An address is a good key only while its buffer lives, so the records
  // must outlive the cache. Otherwise a new buffer at a reused address could be given the bytes of
  // an old one.
  auto key = std::make_pair(record.data->buffer.get(), record.data->offset);
  auto found = cache.find(key);
  if (found == cache.end()) {
    auto data = bytes_object(record.data->view());
    if (!data) return std::unexpected(std::move(data.error()));
    // Reached only once the bytes object exists, so a failed allocation leaves no null entry
    // behind.
    found = cache.emplace(key, std::move(*data)).first;
  }
  face.data = found->second.clone();
  return face;
}

// Takes the cache from its caller, so that several typefaces can share bytes too. The first face
// that fails ends the snapshot with that error.
PyResult<TypefaceValue> snapshot_typeface(const core::EmbeddedTypefaceRecord& record,
                                          ByteCache& cache) {
  TypefaceValue typeface{record.typeface, record.panose, record.pitch_family, record.charset, {}};
  try {
    // Room for all faces is taken at once, so the loop's push_back needs no further memory for the
    // vector and running out is reported here.
    typeface.faces.reserve(record.faces.size());
  } catch (const std::bad_alloc&) {
    return std::unexpected(PyError::builtin(PyExc_MemoryError, "font snapshot allocation failed"));
  }
  for (const auto& record_face : record.faces) {
    auto face = snapshot_face(record_face, cache);
    if (!face) return std::unexpected(std::move(face.error()));
    typeface.faces.push_back(std::move(*face));
  }
  return typeface;
}

// ---- publication ----------------------------------------------------------

// Publishes the edited clone unless it writes the same package as the
// document; font edits move no owner, so every handle stays valid.
PyResult<void> publish_package_edit(Mutation& mutation) {
  // Callers come here after the core has reported an edit, and this compares what would be
  // written. An edit that leaves the package the same ends without a commit.
  auto changed = mutation.package_changed();
  if (!changed) return std::unexpected(std::move(changed.error()));
  if (!*changed) return {};
  return mutation.commit_unchanged();
}

// The outer result carries errors, and the inner optional keeps a switch without a value apart
// from one set to false.
PyResult<std::optional<bool>> read_switch(PresentationSelf& self, std::string_view attribute) {
  auto access = DocumentBorrow::shared(as_pyobject(&self));
  if (!access) return std::unexpected(std::move(access.error()));
  auto value = core::read_font_switch(access->model(), attribute);
  if (!value) return std::unexpected(map_core_error(std::move(value.error())));
  return *value;
}

// An empty value is handed to the core like true or false. If the core reports no change, the
// function returns early and the mutation is dropped without comparing packages.
PyResult<void> set_switch(PresentationSelf& self, const char* operation,
                          std::string_view attribute, std::optional<bool> value) {
  auto mutation = Mutation::begin(self, operation);
  if (!mutation) return std::unexpected(std::move(mutation.error()));
  auto changed = core::set_font_switch(mutation->edited(), attribute, value);
  if (!changed) return std::unexpected(map_core_error(std::move(changed.error())));
  if (!*changed) return {};
  return publish_package_edit(*mutation);
}

}  // namespace

// ---- Presentation members -------------------------------------------------

PyResult<void> embed_font(PresentationSelf& self, Arg name_argument, Arg font, Arg kind_argument,
                          Arg license_argument) {
  // Arguments are checked first, then the font is read, and the mutation begins last. A wrong kind
  // or license thus fails before a reader is used or the deck is cloned.
  auto name = text_argument(name_argument, "name", "");
  if (!name) return std::unexpected(std::move(name.error()));
  auto kind_text = text_argument(kind_argument, "kind", "regular");
  if (!kind_text) return std::unexpected(std::move(kind_text.error()));
  auto license = convert_license(license_argument);
  if (!license) return std::unexpected(std::move(license.error()));
  auto kind = parse_font_kind(*kind_text);
  if (!kind) return std::unexpected(std::move(kind.error()));
  // The license argument has to be usable by itself, even when the font is an EmbeddedFont that
  // carries its own.
  if (auto usable = check_license(*license); !usable) return std::unexpected(std::move(usable.error()));

  // Null for plain bytes, paths and readers, which go on to read_font_input as they are.
  auto authored = instance_of<AuthoredFontValue>(font.object, kEmbeddedFontClass);
  if (!authored) return std::unexpected(std::move(authored.error()));
  PyObject* input = font.object;
  if (*authored) {
    const AuthoredFontValue& given = **authored;
    // Both requests must agree exactly. An EmbeddedFont made as bold and embedded without a kind
    // fails, because the missing kind counts as regular. The identities \"A1\" and \"A1 \" differ
    // as well.
    if (!license_usable(given.license) || given.license.identity != license->identity ||
        given.kind != core::embedded_face_kind_text(*kind)) {
      return std::unexpected(embedded_fonts_value_error("authored font kind and license must match the embedding request"));
    }
    // The stored data is a bytes object, so read_font_input takes its first branch and opens no
    // file.
    input = given.data.get();
  }
  auto bytes = read_font_input(input);
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  // Begun once the font is read: a reader's read() may use the deck.
  auto mutation = Mutation::begin(self, "Presentation.embed_font");
  if (!mutation) return std::unexpected(std::move(mutation.error()));

  // The request is filled by position: name, kind, font bytes, license identity. The core decides
  // what to do with an empty name, which is the default when none is given.
  auto changed = core::embed_font_face(mutation->edited(),
                                       {*name, *kind, *bytes, license->identity});
  if (!changed) return std::unexpected(map_core_error(std::move(changed.error())));
  if (!*changed) return {};
  return publish_package_edit(*mutation);
}

// Returns the removed face with its data, or None if there was nothing to remove. A kind that is
// left out means regular, so the other faces of the typeface are not touched.
PyResult<Ref> remove_embedded_font(PresentationSelf& self, Arg name_argument, Arg kind_argument) {
  auto name = text_argument(name_argument, "name", "");
  if (!name) return std::unexpected(std::move(name.error()));
  auto kind_text = text_argument(kind_argument, "kind", "regular");
  if (!kind_text) return std::unexpected(std::move(kind_text.error()));
  auto kind = parse_font_kind(*kind_text);
  if (!kind) return std::unexpected(std::move(kind.error()));
  auto mutation = Mutation::begin(self, "Presentation.remove_embedded_font");
  if (!mutation) return std::unexpected(std::move(mutation.error()));
  auto removed = core::remove_embedded_font_face(mutation->edited(), *name, *kind);
  if (!removed) return std::unexpected(map_core_error(std::move(removed.error())));
  if (!*removed) return Ref::borrow(Py_None);
  ByteCache cache;
  auto face = snapshot_face(**removed, cache);
  if (!face) return std::unexpected(std::move(face.error()));
  auto object = make_instance(kEmbeddedFontFaceClass, std::move(*face));
  if (!object) return std::unexpected(std::move(object.error()));
  // Published only after the Python object exists. In the other order, a failed allocation would
  // take the face out of the deck and leave the caller without it.
  if (auto published = publish_package_edit(*mutation); !published) {
    return std::unexpected(std::move(published.error()));
  }
  return std::move(*object);
}

// Removes a typeface with all its faces and returns it, or None if the core finds none. Nothing is
// published in that case.
PyResult<Ref> remove_font(PresentationSelf& self, Arg name_argument) {
  auto name = text_argument(name_argument, "name", "");
  if (!name) return std::unexpected(std::move(name.error()));
  auto mutation = Mutation::begin(self, "Presentation.remove_font");
  if (!mutation) return std::unexpected(std::move(mutation.error()));
  auto removed = core::remove_embedded_typeface(mutation->edited(), *name);
  if (!removed) return std::unexpected(map_core_error(std::move(removed.error())));
  if (!*removed) return Ref::borrow(Py_None);
  // One cache for the whole typeface, so faces stored in the same part come back with one bytes
  // object.
  ByteCache cache;
  auto typeface = snapshot_typeface(**removed, cache);
  if (!typeface) return std::unexpected(std::move(typeface.error()));
  auto object = make_instance(kEmbeddedTypefaceClass, std::move(*typeface));
  if (!object) return std::unexpected(std::move(object.error()));
  // Comes after the snapshot and the instance for the same reason as in remove_embedded_font.
  if (auto published = publish_package_edit(*mutation); !published) {
    return std::unexpected(std::move(published.error()));
  }
  return std::move(*object);
}

// Lists the typefaces as a tuple, which is empty when the deck has none. The shared borrow stays
// open to the end of the call, while the records are being turned into Python objects.
PyResult<Ref> embedded_fonts(PresentationSelf& self) {
  auto access = DocumentBorrow::shared(as_pyobject(&self));
  if (!access) return std::unexpected(std::move(access.error()));
  const core::Presentation& model = access->model();
  auto records = core::inventory_embedded_fonts(model.package, model.main_part_name,
                                                model.presentation_part.get());
  if (!records) return std::unexpected(map_core_error(std::move(records.error())));
  std::vector<Ref> items;
  try {
    items.reserve(records->size());
  } catch (const std::bad_alloc&) {
    return std::unexpected(PyError::builtin(PyExc_MemoryError, "font listing allocation failed"));
  }
  // Shared by all typefaces of the listing. It is declared after the records and so destroyed
  // before them, which keeps the buffer addresses in its keys valid throughout.
  ByteCache cache;
  for (const auto& record : *records) {
    auto typeface = snapshot_typeface(record, cache);
    if (!typeface) return std::unexpected(std::move(typeface.error()));
    auto item = make_instance(kEmbeddedTypefaceClass, std::move(*typeface));
    if (!item) return std::unexpected(std::move(item.error()));
    items.push_back(std::move(*item));
  }
  return tuple_of(std::move(items));
}

PyResult<std::optional<bool>> embed_true_type_fonts(PresentationSelf& self) {
  return read_switch(self, core::kEmbedTrueTypeFonts);
}
// Must name the same attribute as the getter above, or a value that was set would not be read
// back.
PyResult<void> set_embed_true_type_fonts(PresentationSelf& self, std::optional<bool> value) {
  return set_switch(self, "Presentation.set_embed_true_type_fonts", core::kEmbedTrueTypeFonts,
                    value);
}
PyResult<std::optional<bool>> save_subset_fonts(PresentationSelf& self) {
  return read_switch(self, core::kSaveSubsetFonts);
}
PyResult<void> set_save_subset_fonts(PresentationSelf& self, std::optional<bool> value) {
  return set_switch(self, "Presentation.set_save_subset_fonts", core::kSaveSubsetFonts, value);
}

// The signature line and the \"--\" after it follow CPython's convention: they are split from the
// docstring and shown as the text signature.
constinit ClassDef kFontEmbeddingLicenseClass = class_def<LicenseValue>(
    "FontEmbeddingLicense",
    "FontEmbeddingLicense(*, authorized, identity)\n--\n\n"
    "Caller authorization is required independently of the font's own fsType bits.",
    kLicenseMembers, Equality::kByValue, nullptr,
    constructor<&make_license, "FontEmbeddingLicense(*, authorized, identity)">());
// Compared by identity, so two fonts built from the same bytes are not equal.
constinit ClassDef kEmbeddedFontClass = class_def<AuthoredFontValue>(
    "EmbeddedFont", "EmbeddedFont(font, kind=\"regular\", *, license)\n--\n\n",
    kAuthoredFontMembers, Equality::kIdentity, nullptr,
    constructor<&make_authored_font, "EmbeddedFont(font, kind=\"regular\", *, license)">());
// Faces and typefaces are defined without a constructor. Their instances come from the listing,
// the removals and the faces property.
constinit ClassDef kEmbeddedFontFaceClass =
    class_def<FaceValue>("EmbeddedFontFace", nullptr, kFaceMembers);
constinit ClassDef kEmbeddedTypefaceClass =
    class_def<TypefaceValue>("EmbeddedTypeface", nullptr, kTypefaceMembers);

}  // namespace quarn::py
