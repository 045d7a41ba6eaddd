/*
 * Turns signature reports into Python dicts and offers signing and verifying to Python. Signing
 * reads the key and certificate in place, opens a mutation, runs the core call without the
 * interpreter lock, builds the report dict and commits last. Verifying reads the model under an
 * access and returns a tuple with one dict per report. Both paths build their dicts with the lock
 * held again, and both return failures as the error side of the result, with core errors mapped
 * first.
 */
#include "py/classes/signatures.hh"

#include <string_view>
#include <vector>

#include "core/signing.hh"
#include "py/classes.hh"
#include "py/classes/presentation_support.hh"
#include "py/core_error.hh"

namespace quarn::py {
namespace {

// A dict built key by key, in the order the keys are set.
class DictBuilder {
 public:
  // A constructor can't return an error, so a failed PyDict_New leaves `dict_` null, and `set` and
  // `take` report it.
  DictBuilder() : dict_(Ref::steal(PyDict_New())) {}
  template <class T>
  [[nodiscard]] PyResult<void> set(const char* key, T&& value) {
    if (!dict_) return fetch_error();
    auto object = to_python(std::forward<T>(value));
    if (!object) return std::unexpected(std::move(object.error()));
    // PyDict_SetItemString takes its own reference, so `object` still releases the one it holds. A
    // key set twice keeps its first position and its last value.
    if (PyDict_SetItemString(dict_.get(), key, object->get()) < 0) return fetch_error();
    return {};
  }
  // Gives the builder's reference away, so it is the last call on a builder.
  [[nodiscard]] PyResult<Ref> take() {
    if (!dict_) return fetch_error();
    return std::move(dict_);
  }

 private:
  Ref dict_;
};

// A list of the items converted one by one.
template <class Range, class Convert>
PyResult<Ref> list_from(const Range& items, Convert convert) {
  // Grown by appending rather than presized, so a conversion that fails midway drops a shorter but
  // well-formed list with no null slots.
  Ref list = Ref::steal(PyList_New(0));
  if (!list) return fetch_error();
  for (const auto& item : items) {
    auto object = convert(item);
    if (!object) return object;
    if (PyList_Append(list.get(), object->get()) < 0) return fetch_error();
  }
  return list;
}

// Returns from the enclosing function on failure, so it fits only functions whose result can hold
// that error. The do/while makes it a single statement.
#define QUARN_PUT(builder, key, value)                               \
  do {                                                               \
    if (auto put_ = (builder).set(key, value); !put_) {              \
      return std::unexpected(std::move(put_.error()));               \
    }                                                                \
  } while (false)

PyResult<Ref> issue_dict(const opc::SignatureIssue& issue) {
  DictBuilder details;
  for (const auto& [name, value] : opc::signature_issue_fields(issue)) {
    // The temporary string gives the C call a terminated key and lives until `set` has returned.
    QUARN_PUT(details, std::string(name).c_str(), value);
  }
  auto details_dict = details.take();
  if (!details_dict) return details_dict;
  DictBuilder out;
  QUARN_PUT(out, "kind", opc::signature_issue_kind(issue));
  QUARN_PUT(out, "details", std::move(*details_dict));
  return out.take();
}

PyResult<Ref> report_dict(const opc::SignatureReport& report) {
  DictBuilder out;
  QUARN_PUT(out, "signature_part", report.signature_part);
  if (report.signer) {
    DictBuilder signer;
    QUARN_PUT(signer, "subject", report.signer->subject);
    QUARN_PUT(signer, "issuer", report.signer->issuer);
    QUARN_PUT(signer, "serial_number", report.signer->serial_number);
    auto signer_dict = signer.take();
    if (!signer_dict) return signer_dict;
    QUARN_PUT(out, "signer", std::move(*signer_dict));
  } else {
    // The key is present even without a signer, so Python code can index it and test for None.
    QUARN_PUT(out, "signer", Ref::borrow(Py_None));
  }
  QUARN_PUT(out, "cryptographically_valid", report.cryptographically_valid);
  QUARN_PUT(out, "coverage_complete", report.coverage_complete);
  auto parts = list_from(report.covered_parts, [](const std::string& part) { return to_python(std::string_view(part)); });
  if (!parts) return parts;
  QUARN_PUT(out, "covered_parts", std::move(*parts));
  auto relationships = list_from(report.covered_relationships, [](const auto& pair) -> PyResult<Ref> {
    DictBuilder item;
    QUARN_PUT(item, "source_part", pair.first);
    QUARN_PUT(item, "relationship_id", pair.second);
    return item.take();
  });
  if (!relationships) return relationships;
  QUARN_PUT(out, "covered_relationships", std::move(*relationships));
  auto issues_list = list_from(report.issues, issue_dict);
  if (!issues_list) return issues_list;
  QUARN_PUT(out, "issues", std::move(*issues_list));
  return out.take();
}

#undef QUARN_PUT

// Signing material: a bytes object (or subclass), read in place; the
// caller's reference keeps it alive and unchanged for the call.
PyResult<std::string_view> material(Arg argument, const char* name) {
  // Refuses bytearray, whose buffer could change while signing runs without the lock.
  if (!PyBytes_Check(argument.object)) {
    PyError error = not_instance_error(argument.object, "bytes");
    error.note_argument(name);
    return std::unexpected(std::move(error));
  }
  char* data = nullptr;
  Py_ssize_t size = 0;
  // Passing a size pointer makes zero bytes inside the data acceptable; with a null one, Python
  // raises ValueError for them.
  if (PyBytes_AsStringAndSize(argument.object, &data, &size) < 0) return fetch_error();
  return std::string_view(data, size_t(size));
}

}  // namespace

PyResult<Ref> presentation_sign(Object<DocumentState>& self, Arg private_key, Arg certificate) {
  auto key = material(private_key, "private_key");
  if (!key) return std::unexpected(std::move(key.error()));
  auto cert = material(certificate, "certificate");
  if (!cert) return std::unexpected(std::move(cert.error()));
  auto begun = Mutation::begin(self, "Presentation.sign");
  if (!begun) return std::unexpected(std::move(begun.error()));
  // The clone is made with the lock held; signing runs without it, under
  // the exclusive borrow the mutation holds.
  core::Presentation& edited = begun->edited();
  auto report = begun->without_interpreter_lock(
      [&] { return core::sign_presentation(edited, *key, *cert); });
  if (!report) return std::unexpected(map_core_error(std::move(report.error())));
  // Built before the commit, so a failed allocation returns with nothing committed.
  auto dict = report_dict(*report);
  if (!dict) return dict;
  if (auto done = begun->commit_unchanged(); !done) return std::unexpected(std::move(done.error()));
  return dict;
}

PyResult<Ref> presentation_verify_signatures(Object<DocumentState>& self) {
  auto access = Access::begin(as_pyobject(&self));
  if (!access) return std::unexpected(std::move(access.error()));
  auto reports = access->without_interpreter_lock(
      [&] { return core::verify_presentation_signatures(access->model()); });
  if (!reports) return std::unexpected(map_core_error(std::move(reports.error())));
  // Holds the finished dicts until all are made; a failure releases them, and no reports give an
  // empty tuple.
  std::vector<Ref> items;
  items.reserve(reports->size());
  for (const opc::SignatureReport& report : *reports) {
    auto item = report_dict(report);
    if (!item) return item;
    items.push_back(std::move(*item));
  }
  return tuple_of(std::move(items));
}

}  // namespace quarn::py
