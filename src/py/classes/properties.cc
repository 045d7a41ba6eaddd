// The live views of the document properties (core, application, custom)
// and the custom-property values. A view holds only its Presentation and
// reads or edits the document on every call; edits commit straight into
// the document and publish no revision, so no handle goes stale.
#include <cmath>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/app_property_edit.hh"
#include "core/custom_property_edit.hh"
#include "core/part_index.hh"
#include "core/property_edit.hh"
#include "core/property_xml.hh"
#include "py/classes.hh"
#include "py/classes/presentation_support.hh"
#include "py/core_error.hh"

namespace quarn::py {
namespace {

// A property edit commits straight into the model, so it keeps the index
// work it did as a publication does.
void note_property_index_work(const DocumentBorrow& access) {
  // The callers run this right after the core edit and before they look at its result, so the
  // count is also stored when the edit failed.
  access.ledger().part_names_folded = core::part_names_folded_by_indexes();
}

using View = Object<ViewPayload>;

// Every member of a view over a property part opened unread raises that
// part's refusal: its values are unknown, not absent.
PyResult<void> require_read(const std::optional<core::PresentationError>& unread) {
  // Getters and setters call this while they hold the borrow and before they use the record, so an
  // unread part can be neither reported as empty nor overwritten from an empty record.
  if (auto read = core::require_property_part_read(unread); !read) {
    return std::unexpected(map_core_error(std::move(read.error())));
  }
  return {};
}

// ---- core properties ------------------------------------------------------

constexpr size_t kCoreTextLimit = 255;

// Counts characters by skipping UTF-8 continuation bytes, those of the form 10xxxxxx. "é" is 0xC3
// 0xA9: the first byte counts, the second does not, giving 1.
size_t code_points(std::string_view utf8) {
  size_t count = 0;
  for (char c : utf8) count += (static_cast<unsigned char>(c) & 0xc0) != 0x80;
  return count;
}

// Returns a copy of the record, or an empty record if the document has none. Callers may change
// the copy freely: nothing reaches the model until it is handed to core::set_core_property.
PyResult<core::CorePropertiesData> current_core(const core::Presentation& model) {
  if (auto read = require_read(model.core_properties_unread); !read) return std::unexpected(std::move(read.error()));
  return model.core_properties.value_or(core::CorePropertiesData{});
}

// Texts that read as None when absent; the others read as "".
constexpr bool absent_is_none(core::CoreProperty p) {
  return p == core::CoreProperty::kCreator || p == core::CoreProperty::kCreated ||
         p == core::CoreProperty::kModified || p == core::CoreProperty::kLastPrinted;
}

// Getter shared by the text and date properties. The value is copied out under a shared borrow, so
// it stays valid once the borrow ends.
template <core::CoreProperty P>
PyResult<std::optional<std::string>> core_text(View& self) {
  auto access = DocumentBorrow::shared(view_presentation(self));
  if (!access) return std::unexpected(std::move(access.error()));
  auto values = current_core(access->model());
  if (!values) return std::unexpected(std::move(values.error()));
  std::optional<std::string> value = values->get(P);
  // This is a present but empty string, not an empty optional. An absent title therefore reads as
  // "" in Python, while an absent author or date falls through and reads as None.
  if (!value && !absent_is_none(P)) return std::string();
  return value;
}

// The one way in for all core property setters. It reads the whole record, changes one field of
// the copy and gives the whole record back, all under one exclusive borrow so that no other edit
// can fall in between.
PyResult<void> store_core(View& self, core::CoreProperty property,
                          std::optional<std::string> value) {
  auto access = DocumentBorrow::exclusive(view_presentation(self));
  if (!access) return std::unexpected(std::move(access.error()));
  auto values = current_core(access->model());
  if (!values) return std::unexpected(std::move(values.error()));
  // An empty text is stored as absent. After `author = ""` the author reads as None, and after
  // `title = ""` the title reads as "".
  if (value && value->empty()) value.reset();
  // An unchanged value returns here, before the core is called. Clearing a property that is
  // already absent is such a case and does not create a record.
  if (values->get(property) == value) return {};
  values->get(property) = std::move(value);
  auto done = core::set_core_property(access->model(), *values);
  note_property_index_work(*access);
  if (!done) return std::unexpected(map_core_error(std::move(done.error())));
  return {};
}

// The limit counts characters, not bytes: 255 pass even if they take several bytes each, 256 are
// refused. The check needs no document, so it runs before the borrow. None skips it and clears the
// property.
template <core::CoreProperty P>
PyResult<void> set_core_text(View& self, std::optional<std::string> value) {
  if (value && code_points(*value) > kCoreTextLimit) {
    return std::unexpected(PyError::builtin(
        PyExc_ValueError, "a core property holds at most " + decimal(uint64_t(kCoreTextLimit)) +
                              " characters"));
  }
  return store_core(self, P, std::move(value));
}

// Dates are texts of any length, neither checked nor converted.
template <core::CoreProperty P>
PyResult<void> set_core_date(View& self, std::optional<std::string> value) {
  return store_core(self, P, std::move(value));
}

// The stored text as a positive number, or 0: absent, unparsable, zero and
// negative texts all read as 0.
int64_t revision_number(std::string_view stored) {
  // One sign is accepted after trimming and leading zeros do no harm: " +007 " gives 7. In "+-5"
  // the second sign is not a digit, so the result is 0.
  std::string_view text = core::trim_unicode_space(stored);
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return 0;
  uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return 0;
    // Tests before multiplying, so `value` cannot wrap. It lets through results up to 2^63, one
    // above INT64_MAX. With 922337203685477580 read so far, a final 7 gives INT64_MAX and is kept,
    // a final 8 passes here and is refused below, and a final 9 stops here.
    if (value > (uint64_t(INT64_MAX) + 1 - uint64_t(c - '0')) / 10) return 0;
    value = value * 10 + uint64_t(c - '0');
  }
  if (negative || value > uint64_t(INT64_MAX) || value == 0) return 0;
  return int64_t(value);
}

// An absent revision reads as 0, the same as an unusable text, so 0 means "no valid revision" and
// not a stored number.
PyResult<int64_t> core_revision(View& self) {
  auto access = DocumentBorrow::shared(view_presentation(self));
  if (!access) return std::unexpected(std::move(access.error()));
  auto values = current_core(access->model());
  if (!values) return std::unexpected(std::move(values.error()));
  std::optional<std::string> stored = values->get(core::CoreProperty::kRevision);
  return stored ? revision_number(*stored) : 0;
}

// Accepts 1 and up, or None to clear. The 0 that the getter gives for a missing revision is
// refused here, so code that copies revisions has to turn it into None.
PyResult<void> set_core_revision(View& self, std::optional<int64_t> value) {
  if (value && *value < 1) {
    return std::unexpected(
        PyError::builtin(PyExc_ValueError, "revision must be a positive integer"));
  }
  std::optional<std::string> text;
  // The number is stored as decimal text, since the record holds all core properties as strings.
  if (value) text = decimal(*value);
  return store_core(self, core::CoreProperty::kRevision, std::move(text));
}

// Builds one getter and setter pair per property at compile time, with the length limit in the
// setter.
template <core::CoreProperty P>
constexpr Member core_text_member(const char* name) {
  return prop<&core_text<P>, &set_core_text<P>>(name);
}
// Differs from the text form in the setter alone: dates have no length limit.
template <core::CoreProperty P>
constexpr Member core_date_member(const char* name) {
  return prop<&core_text<P>, &set_core_date<P>>(name);
}

using CP = core::CoreProperty;
// Maps Python attribute names to core properties. Some names differ: `author` is kCreator and
// `comments` is kDescription. A new entry must also be considered in absent_is_none, which decides
// whether its absence reads as None or "".
constexpr Member kCorePropertiesMembers[] = {
    core_text_member<CP::kTitle>("title"),
    core_text_member<CP::kCreator>("author"),
    core_text_member<CP::kSubject>("subject"),
    core_text_member<CP::kDescription>("comments"),
    core_text_member<CP::kKeywords>("keywords"),
    core_text_member<CP::kLastModifiedBy>("last_modified_by"),
    core_date_member<CP::kCreated>("created"),
    core_date_member<CP::kModified>("modified"),
    core_text_member<CP::kCategory>("category"),
    core_text_member<CP::kContentStatus>("content_status"),
    core_text_member<CP::kIdentifier>("identifier"),
    core_text_member<CP::kLanguage>("language"),
    core_date_member<CP::kLastPrinted>("last_printed"),
    prop<&core_revision, &set_core_revision>("revision"),
    core_text_member<CP::kVersion>("version"),
};

// ---- application properties -----------------------------------------------

using AF = core::AppPropertyField;

// Getter for all application properties. The Python type of the result follows the variant
// alternative that is stored, not the type named in the member table.
template <AF F>
PyResult<Ref> app_value(View& self) {
  // The value is copied inside the block so that the borrow is released before any Python object
  // is made.
  std::optional<core::AppValue> value;
  {
    auto access = DocumentBorrow::shared(view_presentation(self));
    if (!access) return std::unexpected(std::move(access.error()));
    if (auto read = require_read(access->model().app_properties_unread); !read) return std::unexpected(std::move(read.error()));
    const auto& record = access->model().app_properties;
    if (record) value = record->get(F);
  }
  // Absence reads as None for every type here, texts included, unlike most core properties.
  if (!value) return Ref::borrow(Py_None);
  if (auto* text = std::get_if<std::string>(&*value)) return to_python(*text);
  if (auto* number = std::get_if<int32_t>(&*value)) return to_python(*number);
  // The last case takes bool for granted. If AppValue gains another alternative, std::get throws
  // std::bad_variant_access here, so a branch has to be added above.
  return to_python(std::get<bool>(*value));
}

// Works like store_core: change one field in a copy of the record and hand the whole record to the
// core. Unlike there, an empty string is not turned into an absent value, so `company = ""` is
// stored as "".
PyResult<void> store_app(View& self, AF field, std::optional<core::AppValue> value) {
  auto access = DocumentBorrow::exclusive(view_presentation(self));
  if (!access) return std::unexpected(std::move(access.error()));
  if (auto read = require_read(access->model().app_properties_unread); !read) return read;
  const auto& stored = access->model().app_properties;
  core::AppPropertiesData record = stored ? *stored : core::AppPropertiesData{};
  // Nothing is written if the value is the same. Setting None in a document without this record
  // ends here too, so no empty record is created.
  if (record.get(field) == value) return {};
  record.get(field) = std::move(value);
  auto done = core::set_app_property(access->model(), record);
  note_property_index_work(*access);
  if (!done) return std::unexpected(map_core_error(std::move(done.error())));
  return {};
}

// The setter's value type follows the element's type.
template <class T>
struct AppSetter {
  template <AF F>
  static PyResult<void> set(View& self, std::optional<T> value) {
    std::optional<core::AppValue> stored;
    // T picks the alternative of the variant, so an int32_t is stored as a number and a bool as a
    // bool. None leaves `stored` empty, which clears the field.
    if (value) stored = core::AppValue(std::move(*value));
    return store_app(self, F, std::move(stored));
  }
};

// T affects the setter alone; the getter takes no type. It has to be the alternative the core
// expects for field F.
template <AF F, class T>
constexpr Member app_member(const char* name) {
  return prop<&app_value<F>, &AppSetter<T>::template set<F>>(name);
}

// The second template argument is the type the attribute accepts on assignment. Each attribute
// also accepts None, which clears it.
constexpr Member kAppPropertiesMembers[] = {
    app_member<AF::kTemplate, std::string>("template"),
    app_member<AF::kManager, std::string>("manager"),
    app_member<AF::kCompany, std::string>("company"),
    app_member<AF::kPages, int32_t>("pages"),
    app_member<AF::kWords, int32_t>("words"),
    app_member<AF::kCharacters, int32_t>("characters"),
    app_member<AF::kPresentationFormat, std::string>("presentation_format"),
    app_member<AF::kLines, int32_t>("lines"),
    app_member<AF::kParagraphs, int32_t>("paragraphs"),
    app_member<AF::kSlides, int32_t>("slides"),
    app_member<AF::kNotes, int32_t>("notes"),
    app_member<AF::kTotalTime, int32_t>("total_time"),
    app_member<AF::kHiddenSlides, int32_t>("hidden_slides"),
    app_member<AF::kMMClips, int32_t>("multimedia_clips"),
    app_member<AF::kScaleCrop, bool>("scale_crop"),
    app_member<AF::kLinksUpToDate, bool>("links_up_to_date"),
    app_member<AF::kCharactersWithSpaces, int32_t>("characters_with_spaces"),
    app_member<AF::kSharedDoc, bool>("shared_document"),
    app_member<AF::kHyperlinksChanged, bool>("hyperlinks_changed"),
    app_member<AF::kApplication, std::string>("application"),
    app_member<AF::kAppVersion, std::string>("application_version"),
};

// ---- custom properties ----------------------------------------------------

struct FileTimeValue {
  // Kept exactly as given: it is neither parsed nor checked as a date here.
  std::string text;
};

// Payload of a CustomProperty object: a copy of one entry, cut off from the document. Later edits
// do not show in it, and its members are read-only, so a change has to go through
// CustomProperties.set.
struct CustomPropertyValue {
  core::CustomPropertyEntry entry;
};

// Constructor behind `CustomFileTime(value)`. Any str is accepted.
PyResult<FileTimeValue> make_file_time(std::string value) { return FileTimeValue{std::move(value)}; }
std::string file_time_value(Object<FileTimeValue>& self) { return self.value.text; }

constexpr Member kCustomFileTimeMembers[] = {
    prop<&file_time_value>("value"),
};

// Optional because an entry may have no name, which reads as None.
std::optional<std::string> custom_name(Object<CustomPropertyValue>& self) {
  return self.value.entry.name;
}
int32_t custom_pid(Object<CustomPropertyValue>& self) { return self.value.entry.pid; }
std::string custom_fmtid(Object<CustomPropertyValue>& self) { return self.value.entry.fmtid; }
// Names the stored kind. This tells apart values that look alike in Python: both string kinds give
// a str from `value`.
std::string custom_kind(Object<CustomPropertyValue>& self) {
  return std::string(core::custom_value_kind(self.value.entry.value));
}

// Converts the stored variant to the nearest Python type. What none of the tests matches, the
// empty value among them, reads as None.
PyResult<Ref> custom_value(Object<CustomPropertyValue>& self) {
  namespace cv = core::custom_value;
  const core::CustomValue& value = self.value.entry.value;
  if (auto* v = std::get_if<cv::Lpstr>(&value)) return to_python(v->text);
  if (auto* v = std::get_if<cv::Lpwstr>(&value)) return to_python(v->text);
  if (auto* v = std::get_if<cv::I4>(&value)) return to_python(v->value);
  if (auto* v = std::get_if<cv::R8>(&value)) return to_python(v->value);
  if (auto* v = std::get_if<cv::Bool>(&value)) return to_python(v->value);
  if (auto* v = std::get_if<cv::Filetime>(&value)) {
    // Wrapped in its own class rather than returned as a str, so that passing it back to `set`
    // stores a file time again and not a string.
    return make_instance(kCustomFileTimeClass, FileTimeValue{v->text});
  }
  // A value kept as raw XML is handed out as bytes. This goes one way: `set` has no case for bytes
  // and answers with a TypeError.
  if (auto* v = std::get_if<cv::Raw>(&value)) return to_python(ByteString{v->xml});
  return Ref::borrow(Py_None);
}

constexpr Member kCustomPropertyMembers[] = {
    prop<&custom_name>("name"),   prop<&custom_pid>("pid"),     prop<&custom_fmtid>("fmtid"),
    prop<&custom_kind>("kind"),   prop<&custom_value>("value"),
};

// Makes a CustomProperty that owns a copy of the entry, so it may outlive both the borrow and the
// entry.
PyResult<Ref> snapshot(const core::CustomPropertyEntry& entry) {
  return make_instance(kCustomPropertyClass, CustomPropertyValue{entry});
}

// Returns a CustomProperty, or None for an unknown name. The found pointer leads into the model,
// so the entry is copied before the block ends and the borrow with it.
PyResult<Ref> custom_get(View& self, std::string name) {
  std::optional<core::CustomPropertyEntry> found;
  {
    auto access = DocumentBorrow::shared(view_presentation(self));
    if (!access) return std::unexpected(std::move(access.error()));
    if (auto read = require_read(access->model().custom_properties_unread); !read) return std::unexpected(std::move(read.error()));
    if (const auto* entry = core::find_custom_property(access->model(), name)) found = *entry;
  }
  if (!found) return Ref::borrow(Py_None);
  return snapshot(*found);
}

// The value of a `set`, in the order of the tests: None, exactly bool,
// int, float, str, CustomFileTime.
PyResult<core::CustomValue> custom_value_of(PyObject* object, const core::CustomPropertyEntry* existing) {
  namespace cv = core::custom_value;
  if (object == Py_None) return cv::Empty{};
  // Has to come before the int test: bool is a subclass of int in Python, so True would otherwise
  // be stored as the integer 1.
  if (PyBool_Check(object)) return cv::Bool{object == Py_True};
  if (PyLong_Check(object)) {
    // An int that does not fit int32_t is an error. It does not fall through to the float case.
    auto number = FromPython<int32_t>::convert(object);
    if (!number) return std::unexpected(std::move(number.error()));
    return cv::I4{*number};
  }
  if (PyFloat_Check(object)) {
    double number = PyFloat_AsDouble(object);
    // PyFloat_AsDouble returns -1.0 on failure, but -1.0 is also a valid number, so the error
    // indicator decides.
    if (number == -1.0 && PyErr_Occurred() != nullptr) return fetch_error();
    // NaN and both infinities are refused.
    if (!std::isfinite(number)) {
      return std::unexpected(PyError::builtin(PyExc_ValueError, "custom float must be finite"));
    }
    return cv::R8{number};
  }
  if (PyUnicode_Check(object)) {
    auto text = FromPython<std::string>::convert(object);
    if (!text) return std::unexpected(std::move(text.error()));
    // Overwriting an Lpstr entry with a str keeps it an Lpstr. A new name, or an entry that held
    // any other kind, gets an Lpwstr.
    if (existing && std::holds_alternative<cv::Lpstr>(existing->value)) {
      return cv::Lpstr{std::move(*text)};
    }
    return cv::Lpwstr{std::move(*text)};
  }
  auto type = type_object(kCustomFileTimeClass);
  if (!type) return std::unexpected(std::move(type.error()));
  // The object's real type, never isinstance(): an object may claim the
  // class through `__class__` without holding the payload read below.
  if (PyObject_TypeCheck(object, reinterpret_cast<PyTypeObject*>(*type))) {
    return cv::Filetime{object_cast<FileTimeValue>(object)->value.text};
  }
  return std::unexpected(PyError::builtin(
      PyExc_TypeError,
      "custom value must be string, signed32 int, finite float, bool, CustomFileTime or None"));
}

// Adds a property or replaces the value of an existing one. The value is converted and the pid
// chosen before the core is called, so a bad value or an exhausted pid range leaves the document
// as it was.
PyResult<void> custom_set(View& self, std::string name, Arg value) {
  auto access = DocumentBorrow::exclusive(view_presentation(self));
  if (!access) return std::unexpected(std::move(access.error()));
  core::Presentation& model = access->model();
  if (auto read = require_read(model.custom_properties_unread); !read) return read;
  // Points into the model, so it must not be used after the core edit below, which may move or
  // replace the entries.
  const core::CustomPropertyEntry* existing = core::find_custom_property(model, name);
  // Converted under the borrow, as it depends on the stored entry: it reads
  // ints, floats and strs by their stored value and runs no Python code.
  auto converted = custom_value_of(value.object, existing);
  if (!converted) return std::unexpected(std::move(converted.error()));
  // A new pid is requested for a new name alone. For an existing entry 0 is passed and no number
  // is used up.
  int32_t pid = 0;
  if (!existing) {
    auto next = core::next_custom_property_pid(model);
    if (!next) {
      return std::unexpected(
          PyError::builtin(PyExc_OverflowError, "custom property PID exhausted"));
    }
    pid = *next;
  }
  auto done = core::set_custom_property(model, name, std::move(*converted), pid);
  note_property_index_work(*access);
  if (!done) return std::unexpected(map_core_error(std::move(done.error())));
  return {};
}

// Leaves the lookup to the core, including what happens for an unknown name; an error from there
// is raised as a Python exception.
PyResult<void> custom_delete(View& self, std::string name) {
  auto access = DocumentBorrow::exclusive(view_presentation(self));
  if (!access) return std::unexpected(std::move(access.error()));
  auto done = core::delete_custom_property(access->model(), name);
  note_property_index_work(*access);
  if (!done) return std::unexpected(map_core_error(std::move(done.error())));
  return {};
}

// A document without custom properties has length 0, while one whose part could not be read raises
// instead of claiming to be empty.
PyResult<size_t> custom_len(View& self) {
  auto access = DocumentBorrow::shared(view_presentation(self));
  if (!access) return std::unexpected(std::move(access.error()));
  if (auto read = require_read(access->model().custom_properties_unread); !read) return std::unexpected(std::move(read.error()));
  const auto& record = access->model().custom_properties;
  return record ? record->entries.size() : 0;
}

// A detached tuple of snapshots: later edits do not reach an iterator.
PyResult<Ref> custom_iter(View& self) {
  // Entries are copied under the borrow and turned into Python objects after it is released.
  // Creating objects can start garbage collection, which may run Python code that uses the same
  // deck.
  std::vector<core::CustomPropertyEntry> entries;
  {
    auto access = DocumentBorrow::shared(view_presentation(self));
    if (!access) return std::unexpected(std::move(access.error()));
    if (auto read = require_read(access->model().custom_properties_unread); !read) return std::unexpected(std::move(read.error()));
    const auto& record = access->model().custom_properties;
    if (record) entries = record->entries;
  }
  std::vector<Ref> items;
  for (const auto& entry : entries) {
    auto item = snapshot(entry);
    if (!item) return std::unexpected(std::move(item.error()));
    items.push_back(std::move(*item));
  }
  return tuple_iterator(std::move(items));
}

// Iterating yields CustomProperty objects in stored order, not names as a dict would.
constexpr Member kCustomPropertiesMembers[] = {
    method<&custom_get, "CustomProperties.get(name)">(),
    method<&custom_set, "CustomProperties.set(name, value)">(),
    method<&custom_delete, "CustomProperties.delete(name)">(),
    len_slot<&custom_len>(),
    iter_slot<&custom_iter>(),
};

}  // namespace

// constinit demands that the class tables are built at compile time, so other source files can
// refer to them without depending on the order of static initialization.
constinit ClassDef kCorePropertiesClass =
    view_class("CoreProperties", nullptr, kCorePropertiesMembers);
constinit ClassDef kAppPropertiesClass = view_class("AppProperties", nullptr, kAppPropertiesMembers);
constinit ClassDef kCustomPropertiesClass =
    view_class("CustomProperties", nullptr, kCustomPropertiesMembers);
// Compared by identity: two objects made from the same text are not equal, so compare their
// `value` instead.
constinit ClassDef kCustomFileTimeClass = class_def<FileTimeValue>(
    "CustomFileTime", "CustomFileTime(value)\n--\n\n", kCustomFileTimeMembers,
    Equality::kIdentity, nullptr, constructor<&make_file_time, "CustomFileTime(value)">());
// No constructor is given here, unlike CustomFileTime: instances come from `get` and from
// iteration.
constinit ClassDef kCustomPropertyClass =
    class_def<CustomPropertyValue>("CustomProperty", nullptr, kCustomPropertyMembers);

}  // namespace quarn::py
