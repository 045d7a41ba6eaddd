#include "py/core_error.hh"

#include <utility>

namespace quarn::py {
namespace {

constexpr const char* kPackageError = "PackageError";
constexpr const char* kXmlError = "XmlError";
constexpr const char* kQuarnError = "QuarnError";

// By variant position; every later position raises QuarnError.
constexpr const char* kClassByPosition[] = {
    kPackageError,  // Package
    kQuarnError,    // Html
    kQuarnError,    // Odp
    kQuarnError,    // Pdf
    kQuarnError,    // PdfImport
    kPackageError,  // MissingMainDocument
    kQuarnError,    // UnsupportedPackageClass
    kPackageError,  // MissingRelationship
    kPackageError,  // WrongRelationshipType
    kPackageError,  // ExternalRelationship
    kPackageError,  // MissingPart
    kPackageError,  // CorePropertiesPartCollision
    kQuarnError,    // CollaborationPartCollision
    kQuarnError,    // DuplicateRelationships
    kPackageError,  // DuplicateNotesSlides
    kXmlError,      // MalformedPart
};

// A package read or write that ran out of memory (a worker's allocation
// among them) is the interpreter's MemoryError, not a fault of the file.
bool ran_out_of_memory(const core::PresentationError& error) {
  const auto* package = error.get<opc::OpcError>();
  const auto* io = package ? package->get<opc::IoError>() : nullptr;
  return io && io->kind == opc::IoError::Kind::kOutOfMemory;
}

}  // namespace

const char* core_error_class_name(const core::PresentationError& error) {
  size_t position = size_t(error.code());
  if (position < std::size(kClassByPosition)) return kClassByPosition[position];
  return kQuarnError;
}

PyError map_core_error(core::PresentationError&& error) {
  core::PresentationError taken = std::move(error);
  if (ran_out_of_memory(taken)) return PyError::builtin(PyExc_MemoryError, taken.message());
  return raise_named_exception(core_error_class_name(taken), taken.message());
}

PyError core_error_as_value_error(core::PresentationError&& error) {
  core::PresentationError taken = std::move(error);
  return PyError::builtin(PyExc_ValueError, taken.message());
}

}  // namespace quarn::py
