// _quarn_testing: a test-only extension that exposes the error builders,
// the conversions and the handle types as module functions, and a Probe
// class that exercises every kind of member of the binding layer. Built for
// in-tree test runs only; never installed.
#include <Python.h>
#include <link.h>
#include <sys/mman.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <stdexcept>
#include <thread>

#include "chart_draw/summary.hh"
#include "core/chart_frames.hh"
#include "core/deck_render.hh"
#include "core/handout_export.hh"
#include "core/notes_export.hh"
#include "core/pdf_export.hh"
#include "core/raster_output.hh"
#include "opc/crypto.hh"
#include "opc/package_reader.hh"
#include "opc/parallel.hh"
#include "core/shape_path.hh"
#include "pdf/image.hh"
#include "pml/shape_id.hh"
#include "pml/shape_tree.hh"
#include "scene/display_list.hh"
#include "py/bind.hh"
#include "py/classes/media_type.hh"
#include "py/convert.hh"
#include "py/core_error.hh"
#include "py/document.hh"
#include "py/font_options.hh"
#include "py/handle.hh"
#include "py/testing/frame_testing.hh"

namespace quarn::py {
namespace {

PyResult<Ref> exception_class(std::string name) { return python_exception_class(name.c_str()); }

PyResult<void> named_error(std::string name, std::string message) {
  return std::unexpected(raise_named_exception(name.c_str(), std::move(message)));
}

PyResult<void> count_error(std::string text, uint64_t expected, uint64_t found) {
  return std::unexpected(replacement_count_error(text, expected, found));
}

PyResult<int64_t> index_of(int64_t index, int64_t length, std::string noun) {
  return normalize_index(index, length, noun);
}

PyResult<void> io_error(int code) {
  return std::unexpected(io_error_to_python(std::error_code(code, std::generic_category())));
}

PyResult<std::vector<std::string>> font_dirs(Arg value) { return font_dirs_argument(value.object); }

PyResult<void> internal_failure(std::string message) {
  return std::unexpected(PyError::internal(std::move(message)));
}

void throw_bad_alloc() { throw std::bad_alloc(); }
// 1 keeps opening and writing on the calling thread; 0 returns to the
// machine's thread count. `spread_small` spreads even tiny decks.
void worker_limit(uint32_t limit, std::optional<bool> spread_small) {
  opc::set_worker_limit(limit, spread_small.value_or(false) ? 0 : opc::kMinBytesPerWorker);
}
void throw_runtime_error(std::string message) { throw std::runtime_error(message); }

// Every free range of the address space, reserved (never touched, so it
// costs no memory) from `fill()` to `release()`: meanwhile no allocation
// can map new pages, on any thread. Its list is made ahead, on the thread
// that makes the object, so that filling allocates nothing.
class AddressSpaceFill {
 public:
  AddressSpaceFill() : ranges_(std::make_unique<std::array<Range, 4096>>()) {}
  ~AddressSpaceFill() { release(); }
  AddressSpaceFill(const AddressSpaceFill&) = delete;
  AddressSpaceFill& operator=(const AddressSpaceFill&) = delete;

  void fill() {
    for (size_t size = size_t(1) << 47; size >= 4096 && count_ < ranges_->size(); size /= 2) {
      while (count_ < ranges_->size()) {
        void* at = mmap(nullptr, size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (at == MAP_FAILED) break;
        (*ranges_)[count_++] = {at, size};
      }
    }
  }
  void release() {
    for (; count_ > 0; --count_) munmap((*ranges_)[count_ - 1].at, (*ranges_)[count_ - 1].size);
  }

 private:
  struct Range {
    void* at;
    size_t size;
  };
  std::unique_ptr<std::array<Range, 4096>> ranges_;
  size_t count_ = 0;
};

// Loaded modules with thread-local data whose block the calling thread has
// not made yet.
int64_t unmade_thread_local_blocks() {
  int64_t unmade = 0;
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* data) {
        if (info->dlpi_tls_modid != 0 && info->dlpi_tls_data == nullptr) ++*static_cast<int64_t*>(data);
        return 0;
      },
      &unmade);
  return unmade;
}

// On a new thread: the modules whose thread-local block is still to be made
// before and after the thread is prepared, and 1 when it was (0 if not).
std::vector<int64_t> thread_local_blocks_on_a_new_thread() {
  std::vector<int64_t> seen(3);
  std::thread([&] {
    seen[0] = unmade_thread_local_blocks();
    seen[2] = opc::prepare_thread() ? 1 : 0;
    seen[1] = unmade_thread_local_blocks();
  }).join();
  return seen;
}

// Runs `threads` tasks on as many threads; on each thread the call started,
// one task at a time fills the address space and asks for memory before it
// allocates anything else, so the allocation fails and throws there, as the
// thread's first exception. The caller's own tasks wait for the started
// threads' attempts. The number of attempts that failed with
// std::bad_alloc, once the run has rethrown it; -1 when nothing failed.
int64_t out_of_memory_on_workers(uint32_t threads) {
  std::atomic<int64_t> failed{0};
  std::atomic<bool> attempted{false};
  std::mutex one_at_a_time;
  AddressSpaceFill space;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  try {
    opc::run_indexed_by_worker(threads, threads, [&](size_t, unsigned worker) {
      if (worker == 0) {
        while (!attempted.load() && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
        return;
      }
      const std::lock_guard<std::mutex> lock(one_at_a_time);
      struct Filled {
        AddressSpaceFill& space;
        explicit Filled(AddressSpaceFill& s) : space(s) { space.fill(); }
        ~Filled() { space.release(); }
      } filled(space);
      attempted = true;
      ++failed;
      void* room = ::operator new(size_t(256) << 20);
      --failed;  // the allocation succeeded after all
      ::operator delete(room);
    });
  } catch (const std::bad_alloc&) {
    return failed.load();
  }
  return -1;
}

PyResult<void> raise_transaction_error(int kind) {
  if (kind < 0 || kind > 6) return std::unexpected(PyError::builtin(PyExc_ValueError, "kind"));
  return std::unexpected(transaction_error(TransactionError(kind)));
}

PyResult<Ref> length(int64_t value) { return length_from_emu(value); }
PyResult<Ref> optional_length(std::optional<int64_t> value) {
  return optional_length_from_emu(value);
}
PyResult<Ref> dml_member(std::string name, int32_t value) {
  return dml_enum_member(name.c_str(), value);
}
PyResult<Ref> text_member(std::string name, int32_t value) {
  return text_enum_member(name.c_str(), value);
}
PyResult<std::string> shape_token(Arg shape) { return mso_shape_token(shape.object); }

PyResult<Ref> parse_color(Arg color, std::string name) {
  auto rgb = parse_color_argument(color.object, name);
  if (!rgb) return std::unexpected(std::move(rgb.error()));
  Ref tuple = Ref::steal(Py_BuildValue("(iii)", rgb->red, rgb->green, rgb->blue));
  if (!tuple) return fetch_error();
  return tuple;
}

PyResult<Ref> read_binary(BinaryArgument image) {
  Ref pair = Ref::steal(Py_BuildValue("(y#s#)", image.data.data(), Py_ssize_t(image.data.size()),
                                      image.name.data(), Py_ssize_t(image.name.size())));
  if (!pair) return fetch_error();
  return pair;
}

PyResult<Ref> media_type(Arg media, std::optional<std::string> mime_type) {
  auto input = media_mime_type(media.object, std::move(mime_type));
  if (!input) return std::unexpected(std::move(input.error()));
  Ref triple = Ref::steal(Py_BuildValue(
      "(y#s#s#)", input->data.data(), Py_ssize_t(input->data.size()), input->file_name.data(),
      Py_ssize_t(input->file_name.size()), input->mime_type.data(), Py_ssize_t(input->mime_type.size())));
  if (!triple) return fetch_error();
  return triple;
}

PyResult<ByteString> read_bytes(Arg data) {
  auto bytes = read_bytes_argument(data.object);
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  return ByteString{std::move(*bytes)};
}

// The pairs as (family, data) tuples; data is the caller's own object.
// extract_font_options as a render member calls it: `fonts` and
// `font_dir` converted first, `font_dirs` passed raw. Answers None or a
// list of (name, bytes).
PyResult<Ref> font_options(std::optional<FontList> fonts, std::optional<Arg> font_dir,
                           std::optional<Arg> font_dirs) {
  std::optional<std::string> directory;
  if (font_dir && font_dir->object != Py_None) {
    auto path = font_dir_argument(font_dir->object);
    if (!path) {
      path.error().note_argument("font_dir");
      return std::unexpected(std::move(path.error()));
    }
    directory = std::move(*path);
  }
  std::optional<std::vector<FontPair>> pairs;
  if (fonts) pairs = std::move(fonts->pairs);
  auto inputs = extract_font_options(std::move(pairs), std::move(directory),
                                     font_dirs ? font_dirs->object : nullptr);
  if (!inputs) return std::unexpected(std::move(inputs.error()));
  if (!*inputs) return Ref::borrow(Py_None);
  Ref list = Ref::steal(PyList_New(0));
  if (!list) return fetch_error();
  for (const text::FontInput& input : **inputs) {
    Ref item = Ref::steal(Py_BuildValue("(s#y#)", input.name.data(), Py_ssize_t(input.name.size()),
                                        reinterpret_cast<const char*>(input.data.data()),
                                        Py_ssize_t(input.data.size())));
    if (!item || PyList_Append(list.get(), item.get()) < 0) return fetch_error();
  }
  return list;
}

PyResult<Ref> extract_fonts(std::optional<FontList> fonts) {
  if (!fonts) return Ref::borrow(Py_None);
  Ref list = Ref::steal(PyList_New(0));
  if (!list) return fetch_error();
  for (FontPair& pair : fonts->pairs) {
    Ref item = Ref::steal(Py_BuildValue("(s#O)", pair.family.data(),
                                        Py_ssize_t(pair.family.size()), pair.data.get()));
    if (!item || PyList_Append(list.get(), item.get()) < 0) return fetch_error();
  }
  return list;
}

PyResult<void> coordinate(std::string name, int64_t value, int64_t minimum) {
  return check_coordinate(name, value, minimum);
}

PyResult<std::string> path_text(Arg segments, std::string suffix) {
  auto path = path_from(segments.object);
  if (!path) return std::unexpected(std::move(path.error()));
  return owner_path_text(*path, suffix);
}

// Equality of two paths, and of each with a clone of itself.
PyResult<bool> paths_equal(Arg a, Arg b) {
  auto left = path_from(a.object);
  if (!left) return std::unexpected(std::move(left.error()));
  auto right = path_from(b.object);
  if (!right) return std::unexpected(std::move(right.error()));
  auto clone = left->try_clone();
  if (!clone || !(*clone == *left)) return std::unexpected(PyError::internal("clone differs"));
  return *left == *right;
}

// An identity bound to scopes given as (kind, id) pairs, or an explicit
// numeric selector when `scopes` is None; answers its innermost Owner id,
// also after cloning the identity.
PyResult<std::optional<uint64_t>> innermost_owner(Arg scopes) {
  HandleIdentity identity;
  if (scopes.object != Py_None) {
    ScopeBinding binding;
    binding.document = DocumentToken::try_make();
    auto pairs = path_from(scopes.object);  // same (number, number) shape
    if (!pairs) return std::unexpected(std::move(pairs.error()));
    for (const PathSegment& pair : pairs->segments()) {
      ScopeRef scope = make_scope(binding.document, pair.value, ScopeKind(pair.kind));
      if (!scope || !binding.scopes.try_push_back(std::move(scope))) {
        return std::unexpected(transaction_error(TransactionError::kAllocationFailed));
      }
    }
    identity.binding = std::move(binding);
  }
  auto clone = identity.try_clone();
  if (!clone || innermost_owner_scope_id(*clone) != innermost_owner_scope_id(identity)) {
    return std::unexpected(PyError::internal("cloned identity differs"));
  }
  return innermost_owner_scope_id(identity);
}

// Retires one scope twice: the second retirement must be refused and the
// first cause kept.
PyResult<Ref> retire_scope_twice(std::string operation) {
  static std::string kept;  // the operation text is held by reference
  kept = operation;
  DocumentToken token = DocumentToken::try_make();
  ScopeRef scope = make_scope(token, 7, ScopeKind::kGrid);
  if (!scope) return std::unexpected(PyError::builtin(PyExc_MemoryError, "scope"));
  bool live_before = scope->live();
  bool first = scope->retire({3, kept.c_str(), ScopeKind::kGrid});
  bool second = scope->retire({4, nullptr, ScopeKind::kGrid});
  const InvalidationCause* cause = scope->retirement();
  Ref result = Ref::steal(Py_BuildValue("(OOOKs#)", live_before ? Py_True : Py_False,
                                        first ? Py_True : Py_False, second ? Py_True : Py_False,
                                        (unsigned long long)cause->serial, cause->operation,
                                        Py_ssize_t(std::strlen(cause->operation))));
  if (!result) return fetch_error();
  return result;
}


// A sample core error of each variant position, raised as the module maps
// core errors (or as ValueError with `as_value_error`).
PyResult<void> core_error(int position, bool as_value_error) {
  using core::PresentationError;
  using C = core::PresentationErrorCode;
  namespace f = core::error_fields;
  std::optional<PresentationError> error;
  switch (C(position)) {
    case C::kPackage: error = PresentationError::package(opc::OpcError::part_not_found("/x.xml")); break;
    case C::kHtml: error = PresentationError(f::Html{"p", "m"}); break;
    case C::kOdp: error = PresentationError(f::Odp{std::nullopt, 3, "m"}); break;
    case C::kPdf: error = PresentationError(core::PdfError{"m"}); break;
    case C::kPdfImport: error = PresentationError(f::PdfImport{3, std::nullopt, "m"}); break;
    case C::kMissingMainDocument: error = PresentationError(f::MissingMainDocument{}); break;
    case C::kUnsupportedPackageClass: error = PresentationError(f::UnsupportedPackageClass{"t"}); break;
    case C::kMissingRelationship: error = PresentationError(f::MissingRelationship{"/s", "rId1"}); break;
    case C::kWrongRelationshipType:
      error = PresentationError(f::WrongRelationshipType{"/s", "rId1", "e", "a"});
      break;
    case C::kExternalRelationship: error = PresentationError(f::ExternalRelationship{"/s", "rId1"}); break;
    case C::kMissingPart: error = PresentationError::missing_part("/p"); break;
    case C::kCorePropertiesPartCollision:
      error = PresentationError(f::CorePropertiesPartCollision{"/p"});
      break;
    case C::kCollaborationPartCollision:
      error = PresentationError(f::CollaborationPartCollision{"/p"});
      break;
    case C::kDuplicateRelationships:
      error = PresentationError(f::DuplicateRelationships{"/s", "t", 2});
      break;
    case C::kDuplicateNotesSlides: error = PresentationError(f::DuplicateNotesSlides{"/s", 2}); break;
    case C::kMalformedPart: error = PresentationError::malformed_part("/p", "m"); break;
    case C::kUnknownLayoutIndex: error = PresentationError(f::UnknownLayoutIndex{5, 2}); break;
    case C::kUnknownSlideIndex: error = PresentationError(f::UnknownSlideIndex{5, 2}); break;
    case C::kUnsupportedPicture: error = PresentationError(f::UnsupportedPicture{"a.png"}); break;
    case C::kUnavailablePictureDimensions:
      error = PresentationError(f::UnavailablePictureDimensions{"a.png"});
      break;
    case C::kPictureDimensionOutOfRange:
      error = PresentationError(f::PictureDimensionOutOfRange{"a.png", "width"});
      break;
    case C::kSlideIdExhausted: error = PresentationError(f::SlideIdExhausted{}); break;
    case C::kUnsupportedShapeMutation:
      error = PresentationError(f::UnsupportedShapeMutation{"op", core::ShapeElementKind::kGroup});
      break;
    case C::kInvalidFontEmbedding: error = PresentationError(f::InvalidFontEmbedding{"m"}); break;
    case C::kNonFiniteAdjustmentValue: error = PresentationError(f::NonFiniteAdjustmentValue{"adj"}); break;
    case C::kRender: error = PresentationError(f::Render{"m"}); break;
    default:
      if (position < 0 || position >= int(core::kPresentationErrorVariants)) {
        return std::unexpected(PyError::builtin(PyExc_ValueError, "position"));
      }
      error = PresentationError::mutation(C(position), "op", "m");
  }
  if (as_value_error) return std::unexpected(core_error_as_value_error(std::move(*error)));
  return std::unexpected(map_core_error(std::move(*error)));
}

// --- Probe: every kind of member the binding layer offers --------------------

struct ProbeValue {
  int64_t value = 0;
  std::string label;
  friend bool operator==(const ProbeValue&, const ProbeValue&) = default;
};
using Probe = Object<ProbeValue>;

struct ProbeCursor {
  int64_t next = 0;
  int64_t end = 0;
};
using ProbeIterator = Object<ProbeCursor>;

extern ClassDef kProbeClass;
extern ClassDef kProbeIteratorClass;

PyResult<ProbeValue> make_probe(int64_t value, std::optional<std::string> label) {
  if (value < 0) return std::unexpected(PyError::builtin(PyExc_ValueError, "value must not be negative"));
  return ProbeValue{value, label.value_or("probe")};
}

int64_t probe_value(Probe& self) { return self.value.value; }
PyResult<void> set_probe_value(Probe& self, int64_t value) {
  if (value < 0) return std::unexpected(PyError::builtin(PyExc_ValueError, "value must not be negative"));
  self.value.value = value;
  return {};
}
std::string probe_label(Probe& self) { return self.value.label; }
Emu probe_emu(Probe& self) { return Emu{self.value.value}; }
int64_t scaled(Probe& self, int64_t factor, std::optional<int64_t> offset) {
  return self.value.value * factor + offset.value_or(0);
}
PyResult<Ref> from_label(std::string label) {
  return make_instance(kProbeClass, ProbeValue{int64_t(label.size()), std::move(label)});
}
PyResult<void> fail_internal(Probe&) { return std::unexpected(PyError::internal("")); }
PyResult<size_t> font_count(Probe&, std::optional<FontList> fonts) {
  return fonts ? fonts->pairs.size() : 0;
}
// Holds a shared borrow while asking for the exclusive one, and the reverse.
PyResult<Ref> borrow_conflicts(Probe& self) {
  std::string shared_then_exclusive;
  std::string exclusive_then_shared;
  {
    auto shared = Borrow::shared(self);
    auto exclusive = Borrow::exclusive(self);
    shared_then_exclusive = exclusive ? "" : exclusive.error().message();
  }
  {
    auto exclusive = Borrow::exclusive(self);
    auto shared = Borrow::shared(self);
    exclusive_then_shared = shared ? "" : shared.error().message();
  }
  auto again = Borrow::exclusive(self);  // both released by now
  Ref result = Ref::steal(Py_BuildValue("(ssO)", shared_then_exclusive.c_str(),
                                        exclusive_then_shared.c_str(), again ? Py_True : Py_False));
  if (!result) return fetch_error();
  return result;
}
size_t probe_len(Probe& self) { return size_t(self.value.value); }
PyResult<int64_t> probe_item(Probe& self, int64_t index) {
  auto position = normalize_index(index, self.value.value, "probe");
  if (!position) return std::unexpected(std::move(position.error()));
  return *position * 10;
}
PyResult<Ref> probe_iter(Probe& self) {
  return make_instance(kProbeIteratorClass, ProbeCursor{0, self.value.value});
}
PyResult<std::optional<int64_t>> probe_next(ProbeIterator& self) {
  if (self.value.next >= self.value.end) return std::optional<int64_t>();
  return std::optional<int64_t>(self.value.next++);
}
PyResult<bool> probe_contains(Probe& self, Arg item) {
  auto number = to_int64(item.object);
  if (!number) return std::unexpected(std::move(number.error()));
  return *number >= 0 && *number < self.value.value;
}
std::string probe_repr(Probe& self) {
  return "Probe(" + decimal(self.value.value) + ", label='" + self.value.label + "')";
}

constexpr Member kProbeMembers[] = {
    prop<&probe_value, &set_probe_value>("value", "The number."),
    prop<&probe_label>("label"),
    prop<&probe_emu>("emu"),
    method<&scaled, "scaled(factor, *, offset=0)">("The value times factor, plus offset."),
    static_method<&from_label, "from_label(label)">("A probe whose value is the label's length."),
    method<&fail_internal, "fail_internal()">(),
    method<&font_count, "font_count(fonts=None)">(),
    method<&borrow_conflicts, "borrow_conflicts()">(),
    len_slot<&probe_len>(),
    item_slot<&probe_item>(),
    iter_slot<&probe_iter>(),
    contains_slot<&probe_contains>(),
    repr_slot<&probe_repr>(),
};
constexpr Member kProbeIteratorMembers[] = {next_slot<&probe_next>()};

constinit ClassDef kProbeClass = class_def<ProbeValue>(
    "Probe", "Probe(value, *, label=\"probe\")\n--\n\nA value that tests the binding layer.",
    kProbeMembers, Equality::kByValue, nullptr,
    constructor<&make_probe, "Probe(value, *, label=\"probe\")">());
constinit ClassDef kProbeIteratorClass = [] {
  ClassDef def = class_def<ProbeCursor>("ProbeIterator", nullptr, kProbeIteratorMembers);
  def.iterator = true;
  return def;
}();

// A class whose type cannot be made: it claims equality by value but its
// payload has none.
struct NoEquality {};
constinit ClassDef kBrokenClass = class_def<NoEquality>("Broken", nullptr, {}, Equality::kByValue);

PyResult<Ref> broken_class() {
  auto type = type_object(kBrokenClass);
  if (!type) return std::unexpected(std::move(type.error()));
  return Ref::borrow(*type);
}

// Adds Probe to any module object, as the execution step adds classes.
PyResult<void> add_probe_class(Arg module) { return add_class(module.object, kProbeClass); }

// The revision of a Presentation's ledger: in-place edits keep it, owner
// transactions raise it.
uint64_t document_revision(Arg presentation) {
  return document_of(presentation.object).ledger.revision;
}

// What a Presentation's ledger holds: revision, scope counter, the three
// collection scope ids and the registry's rows.
PyResult<Ref> document_ledger(Arg presentation) {
  const DocumentLedger& ledger = document_of(presentation.object).ledger;
  auto rows = registry_rows(ledger);
  if (!rows) return rows;
  Ref state = Ref::steal(Py_BuildValue(
      "(KKKKKO)", (unsigned long long)ledger.revision, (unsigned long long)ledger.scope_counter,
      (unsigned long long)ledger.slide_inventory_scope->id(),
      (unsigned long long)ledger.layout_inventory_scope->id(),
      (unsigned long long)ledger.master_inventory_scope->id(), rows->get()));
  if (!state) return fetch_error();
  return state;
}

// Whether two registries hold their parts alike: held by part or not, with
// unique places or not, and as many records in each part.
bool same_parts(const OwnerRegistry& a, const OwnerRegistry& b) {
  if (a.ordered() != b.ordered() || a.unique() != b.unique() || a.size() != b.size()) return false;
  if (!a.ordered()) return true;
  if (a.slide_count() != b.slide_count() || a.layout_count() != b.layout_count() ||
      a.layout_records().size() != b.layout_records().size()) {
    return false;
  }
  std::vector<RegistryPart> parts;
  for (size_t s = 0; s < a.slide_count(); ++s) parts.push_back({RegistryPart::Kind::kSlide, s});
  for (size_t l = 0; l < a.layout_count(); ++l) parts.push_back({RegistryPart::Kind::kLayout, l});
  parts.push_back({RegistryPart::Kind::kMasters, 0});
  return std::all_of(parts.begin(), parts.end(), [&](const RegistryPart& part) {
    return a.part_records(part).size() == b.part_records(part).size();
  });
}

// Whether two registries list the same records in order.
bool same_records(const OwnerRegistry& a, const OwnerRegistry& b) {
  if (a.size() != b.size()) return false;
  return std::equal(a.begin(), a.end(), b.begin(), [](const OwnerRecord& x, const OwnerRecord& y) {
    return x.owner_id() == y.owner_id() && x.entry.path == y.entry.path && x.entry.index == y.entry.index;
  });
}

// Whether `a`'s index finds every owner of `fresh` (a registry made afresh
// from the same records) by id and holds no other entry.
bool same_owner_index(const OwnerRegistry& a, const OwnerRegistry& fresh) {
  if (a.owners_indexed() != fresh.owners_indexed() || a.owner_index_size() != fresh.owner_index_size()) return false;
  return std::all_of(fresh.begin(), fresh.end(), [&](const OwnerRecord& record) {
    const OwnerRecord* found = a.by_owner_id(record.owner_id());
    const OwnerRecord* expected = fresh.by_owner_id(record.owner_id());
    return found != nullptr && found->owner_id() == expected->owner_id() && found->entry.path == expected->entry.path;
  });
}

// Whether every path lookup of `a` finds what `fresh` finds.
bool same_path_lookups(const OwnerRegistry& a, const OwnerRegistry& fresh) {
  return std::all_of(fresh.begin(), fresh.end(), [&](const OwnerRecord& record) {
    if (record.entry.index) return true;
    for (bool text_body : {false, true}) {
      const OwnerRecord* found = a.at(record.entry.path, text_body);
      const OwnerRecord* expected = fresh.at(record.entry.path, text_body);
      if ((found == nullptr) != (expected == nullptr)) return false;
      if (found != nullptr && found->owner_id() != expected->owner_id()) return false;
    }
    return true;
  });
}

// Installs made-up patches into a scratch copy of a Presentation's registry
// as a publication installs a part transaction's, and checks the result
// against the registry and indexes made afresh. `changes`: (slide, keep,
// add, repeat) per patch, in slide order: the slide's records become their
// first `keep` and `add` new owners below the slide (their own paths and
// Owner scopes), and with `repeat` one more record at the place of its
// last one. A change of five, (slide, first, count, add, repeat), replaces
// only the slide's records [first, first + count) by `add` new owners, and
// with `repeat` one more at the place of the slide's first record, in
// place. Returns (registry agrees, indexes agree, parts still unique, parts
// agree).
PyResult<Ref> splice_check(Arg presentation, Arg changes) {
  const DocumentLedger& ledger = document_of(presentation.object).ledger;
  const OwnerRegistry& registry = ledger.owner_registry;
  if (!registry.ordered()) return std::unexpected(PyError::builtin(PyExc_ValueError, "registry has no parts"));
  const Py_ssize_t count = PySequence_Size(changes.object);
  if (count < 0) return fetch_error();
  std::vector<RegistryPatch> patches;
  uint64_t next_id = ledger.scope_counter;
  for (Py_ssize_t i = 0; i < count; ++i) {
    unsigned long long slide = 0, keep = 0, add = 0, first = 0, replaced = 0;
    int repeat = 0;
    Ref item = Ref::steal(PySequence_GetItem(changes.object, i));
    if (!item) return fetch_error();
    const bool spanned = PySequence_Size(item.get()) == 5;
    if (spanned ? !PyArg_ParseTuple(item.get(), "KKKKp", &slide, &first, &replaced, &add, &repeat)
                : !PyArg_ParseTuple(item.get(), "KKKp", &slide, &keep, &add, &repeat)) {
      return fetch_error();
    }
    if (slide >= registry.slide_count()) return std::unexpected(PyError::builtin(PyExc_ValueError, "slide out of range"));
    const RegistryPart part{RegistryPart::Kind::kSlide, size_t(slide)};
    std::span<const OwnerRecord> records = registry.part_records(part);
    RegistryPatch patch;
    patch.part = part;
    if (spanned) {
      if (first < 1 || first > records.size() || replaced > records.size() - first) {
        return std::unexpected(PyError::builtin(PyExc_ValueError, "span out of range"));
      }
      patch.span = RegistrySpan{size_t(first), size_t(replaced)};
    } else {
      if (keep < 1 || keep > records.size()) return std::unexpected(PyError::builtin(PyExc_ValueError, "keep out of range"));
      for (size_t at = 0; at < keep; ++at) patch.records.push_back(copy_owner_record(records[at]));
    }
    for (uint64_t k = 0; k < add; ++k) {
      OwnerRecord record = copy_owner_record(records[0]);
      if (!record.entry.path.try_push(SegmentKind::kShape, 1000000 + k)) throw std::bad_alloc();
      record.owner_scope = make_scope(ledger.document, ++next_id, ScopeKind::kOwner);
      patch.records.push_back(std::move(record));
    }
    if (repeat) {
      OwnerRecord record = copy_owner_record(spanned ? records[0] : patch.records.back());
      record.owner_scope = make_scope(ledger.document, ++next_id, ScopeKind::kOwner);
      patch.records.push_back(std::move(record));
    }
    patches.push_back(std::move(patch));
  }
  DocumentLedger fresh;
  fresh.document = ledger.document;
  fresh.owner_registry.assign(patched_copy(ledger, patches));

  DocumentLedger scratch;
  scratch.document = ledger.document;
  scratch.owner_registry.assign(registry_copy(registry));
  if (!reserve_registry_patches(scratch, patches)) return std::unexpected(PyError::builtin(PyExc_MemoryError, "reserve"));
  install_registry_patches(scratch, std::move(patches));

  const OwnerRegistry& a = scratch.owner_registry;
  const OwnerRegistry& b = fresh.owner_registry;
  const bool same_registry = same_records(a, b);
  const bool same_indexes = same_owner_index(a, b) && same_path_lookups(a, b);
  const bool unique = a.unique();
  const bool same_ranges = unique && same_parts(a, b);
  return Ref::steal(Py_BuildValue("(OOOO)", same_registry ? Py_True : Py_False, same_indexes ? Py_True : Py_False,
                                  unique ? Py_True : Py_False, same_ranges ? Py_True : Py_False));
}

PyResult<Ref> registry_splice_check(Arg presentation, Arg changes) {
  try {
    return splice_check(presentation, changes);
  } catch (const std::bad_alloc&) {
    return std::unexpected(PyError::builtin(PyExc_MemoryError, "splice check allocation failed"));
  }
}

// Checks a Presentation's registry and its indexes against ones made afresh
// from its records: (held by part and indexed, owner index agrees, path
// lookups agree, parts agree).
PyResult<Ref> ledger_index_check(Arg presentation) {
  try {
    const OwnerRegistry& registry = document_of(presentation.object).ledger.owner_registry;
    OwnerRegistry fresh;
    fresh.assign(registry_copy(registry));
    const bool indexed = registry.ordered() && registry.owners_indexed();
    const bool same_owners = same_owner_index(registry, fresh);
    const bool same_paths = same_path_lookups(registry, fresh);
    const bool same_ranges = same_parts(registry, fresh);
    return Ref::steal(Py_BuildValue("(OOOO)", indexed ? Py_True : Py_False, same_owners ? Py_True : Py_False,
                                    same_paths ? Py_True : Py_False, same_ranges ? Py_True : Py_False));
  } catch (const std::bad_alloc&) {
    return std::unexpected(PyError::builtin(PyExc_MemoryError, "index check allocation failed"));
  }
}

// Lets a Presentation's publications be prepared from the parts they
// changed (keep a registry their clone's inventory matches, or take part
// transactions), or makes every one take the whole inventory.
void keep_registry(Arg presentation, bool allowed) {
  document_of(presentation.object).ledger.whole_inventory = !allowed;
}
// How many of a Presentation's publications so far were prepared from the
// changed parts alone.
uint64_t local_publication_count(Arg presentation) {
  return document_of(presentation.object).ledger.local_publications;
}

// The bookkeeping work of a Presentation's ledger so far (owner records
// visited, copied or moved, index entries written).
uint64_t ledger_work_count(Arg presentation) {
  return document_of(presentation.object).ledger.total_work();
}

// The slides that slide list edits of a Presentation's ledger have handled
// one by one so far (places listed or checked beyond their entry's
// identity, blocks inserted, removed or given a new place).
uint64_t slide_list_step_count(Arg presentation) {
  return document_of(presentation.object).ledger.owner_registry.slide_steps;
}

// The relationship entries copied or compared by value up to the
// Presentation's last publication.
uint64_t relationship_list_work_count(Arg presentation) {
  return document_of(presentation.object).ledger.relationship_list_work;
}

// The presentation part's id list entries read or written up to the
// Presentation's last publication.
uint64_t id_list_entry_work_count(Arg presentation) {
  return document_of(presentation.object).ledger.id_list_entry_work;
}

// The slide id list's chunks copied or compared entry by entry up to the
// Presentation's last publication.
uint64_t slide_id_chunks_handled_count(Arg presentation) {
  return document_of(presentation.object).ledger.slide_id_chunks_handled;
}

// The slide part-name index entries written, and its chunks copied, up to
// the Presentation's last publication.
PyResult<Ref> slide_part_index_work(Arg presentation) {
  const DocumentLedger& ledger = document_of(presentation.object).ledger;
  return Ref::steal(Py_BuildValue("(KK)", static_cast<unsigned long long>(ledger.slide_part_index_entries_written),
                                  static_cast<unsigned long long>(ledger.slide_part_index_chunks_copied)));
}

// The bytes splices of relationships parts and content types copied from
// what they kept, up to the Presentation's last publication.
uint64_t spliced_text_kept_bytes_copied_count(Arg presentation) {
  return document_of(presentation.object).ledger.spliced_text_kept_bytes_copied;
}

// The slide entries reopens resolved rather than carried, up to the
// Presentation's last publication.
uint64_t slide_entries_resolved_count(Arg presentation) {
  return document_of(presentation.object).ledger.slide_entries_resolved;
}

// Slide `slide`'s shape tree in the Presentation's current model.
PyResult<const pml::ShapeTreeSource*> slide_shape_tree(Arg presentation, uint64_t slide) {
  auto data = core::owner_slide_data(document_of(presentation.object).model,
                                     {core::PartOwnerType::kSlide, slide});
  if (!data) return std::unexpected(PyError::builtin(PyExc_ValueError, "slide out of range"));
  return &(*data)->shape_tree;
}

// How many shapes the writes of slide `slide`'s shape tree have written and
// how many they copied from an earlier write, since the Presentation was
// opened.
PyResult<Ref> shape_tree_writes(Arg presentation, uint64_t slide) {
  auto tree = slide_shape_tree(presentation, slide);
  if (!tree) return std::unexpected(std::move(tree.error()));
  const auto counts = (*tree)->write_counts();
  Ref pair = Ref::steal(
      Py_BuildValue("(KK)", (unsigned long long)counts.written, (unsigned long long)counts.copied));
  if (!pair) return fetch_error();
  return pair;
}

// How many text bodies of the shapes they wrote the writes of slide
// `slide`'s shape tree copied from an earlier write, since the
// Presentation was opened.
PyResult<uint64_t> shape_tree_text_bodies_copied(Arg presentation, uint64_t slide) {
  auto tree = slide_shape_tree(presentation, slide);
  if (!tree) return std::unexpected(std::move(tree.error()));
  return (*tree)->write_counts().text_bodies_copied;
}

// The table cell text bodies written from their models up to the
// Presentation's last publication.
uint64_t cell_text_bodies_written_count(Arg presentation) {
  return document_of(presentation.object).ledger.cell_text_bodies_written;
}

// Where each layout's and master's entry of the Presentation's current
// model lies, as two lists: an edit shares the entries it leaves alone with
// the model it was made from.
PyResult<Ref> owner_entry_addresses(Arg presentation) {
  const core::Presentation& model = document_of(presentation.object).model;
  auto addresses = [](const auto& entries) -> PyResult<Ref> {
    Ref list = Ref::steal(PyList_New(0));
    if (!list) return fetch_error();
    for (const auto& entry : entries) {
      Ref item = Ref::steal(PyLong_FromVoidPtr(const_cast<void*>(static_cast<const void*>(&entry))));
      if (!item || PyList_Append(list.get(), item.get()) < 0) return fetch_error();
    }
    return list;
  };
  auto layouts = addresses(model.layouts);
  if (!layouts) return layouts;
  auto masters = addresses(model.masters);
  if (!masters) return masters;
  Ref all = Ref::steal(PyTuple_Pack(2, layouts->get(), masters->get()));
  if (!all) return fetch_error();
  return all;
}

// Whether slide `slide`'s shape-tree bytes read back as its kept tree's
// children (the same kinds and ids, in order, under the same root), and
// whether writing what they read as whole gives what writing the kept tree
// whole gives. (Shapes an edit left alone keep the bytes they were read
// from, which need not be the writer's form.)
PyResult<Ref> shape_tree_check(Arg presentation, uint64_t slide) {
  auto tree = slide_shape_tree(presentation, slide);
  if (!tree) return std::unexpected(std::move(tree.error()));
  const pml::ShapeTreeSource& source = **tree;
  auto kept = source.tree();
  if (!kept) return std::unexpected(PyError::builtin(PyExc_ValueError, "shape tree does not read"));
  auto whole = pml::shape_tree_to_xml(**kept);
  auto reread = pml::read_slide_shape_tree(source.xml(), source.bindings());
  bool same_children = reread && reread->attributes == (*kept)->attributes &&
                       reread->children.size() == (*kept)->children.size();
  for (size_t i = 0; same_children && i < reread->children.size(); ++i) {
    const pml::ShapeElement& a = reread->children[i];
    const pml::ShapeElement& b = (*kept)->children[i];
    same_children = a.kind() == b.kind() && pml::parse_shape_id_attribute(a) == pml::parse_shape_id_attribute(b);
  }
  bool again = false;
  if (reread && whole) {
    auto rewritten = pml::shape_tree_to_xml(*reread);
    again = rewritten && *rewritten == *whole;
  }
  Ref pair = Ref::steal(Py_BuildValue("(OO)", same_children ? Py_True : Py_False, again ? Py_True : Py_False));
  if (!pair) return fetch_error();
  return pair;
}

// The line feeds the splices of relationships parts and content types
// walked to, up to the Presentation's last publication.
uint64_t splice_feeds_visited_count(Arg presentation) {
  return document_of(presentation.object).ledger.splice_feeds_visited;
}

// The relationship Ids the read-back tabled to find a repeated one, up to
// the Presentation's last publication.
uint64_t relationship_ids_tabled_count(Arg presentation) {
  return document_of(presentation.object).ledger.relationship_ids_tabled;
}

// The relationships the package's target index read to carry itself to
// the sets at hand, up to the Presentation's last publication.
uint64_t target_index_relationships_read_count(Arg presentation) {
  return document_of(presentation.object).ledger.target_index_relationships_read;
}

// The bytes of relationships parts read or mapped for editing, up to the
// Presentation's last publication.
uint64_t relationships_bytes_read_count(Arg presentation) {
  return document_of(presentation.object).ledger.relationships_bytes_read;
}

uint64_t shape_trees_copied_count(Arg presentation) {
  return document_of(presentation.object).ledger.shape_trees_copied;
}

uint64_t shape_tree_copies_count(Arg presentation) {
  return document_of(presentation.object).ledger.shape_tree_copies;
}

uint64_t media_bytes_hashed_count(Arg presentation) {
  return document_of(presentation.object).ledger.media_bytes_hashed;
}

uint64_t section_entry_work_count(Arg presentation) {
  return document_of(presentation.object).ledger.section_entry_work;
}

// The bytes of changed parts the read-back scanned for characters XML
// cannot carry, up to the Presentation's last publication.
uint64_t read_back_bytes_scanned_count(Arg presentation) {
  return document_of(presentation.object).ledger.read_back_bytes_scanned;
}

// The part names that indexes of a whole package folded, up to the
// Presentation's last edit.
uint64_t part_names_folded_count(Arg presentation) {
  return document_of(presentation.object).ledger.part_names_folded;
}

uint64_t image_use_relationships_read_count(Arg presentation) {
  return document_of(presentation.object).ledger.image_use_relationships_read;
}

uint64_t inventory_entries_listed_count(Arg presentation) {
  return document_of(presentation.object).ledger.inventory_entries_listed;
}

// The slide entries that searches for the parts an edit changed read, over
// the Presentation's life.
uint64_t slide_entries_compared_count(Arg presentation) {
  return document_of(presentation.object).ledger.slide_entries_compared;
}

// The blocks of slide entry pointers that slide lists copied, up to the
// Presentation's last publication.
uint64_t slide_list_blocks_copied_count(Arg presentation) {
  return document_of(presentation.object).ledger.slide_list_blocks_copied;
}

// Calls `work` while the Presentation is borrowed, as a call on another
// thread that released the interpreter lock would hold it.
PyResult<Ref> while_borrowed(Arg presentation, bool exclusive, Arg work) {
  auto& header = *reinterpret_cast<ObjectHeader*>(presentation.object);
  auto borrow = exclusive ? Borrow::exclusive(header) : Borrow::shared(header);
  if (!borrow) return std::unexpected(std::move(borrow.error()));
  Ref result = Ref::steal(PyObject_CallNoArgs(work.object));
  if (!result) return fetch_error();
  return result;
}

// Bytes as the module gives them to Python when they are a report text.
PyResult<Ref> report_text_of(Arg data) {
  auto bytes = read_bytes_argument(data.object);
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  return report_text(*bytes);
}

// Renders a deck's bytes as slides or as handouts (six per page): per page
// (width, height, kinds of its leaf items in drawing order), and the
// render's diagnostics.
// The pages of a deck's bytes drawn as slides, notes pages or handouts (six
// per page).
PyResult<scene::RenderDocument> rendered_deck(Arg data, std::optional<std::string> kind) {
  const std::string what = kind.value_or("slides");
  if (what != "slides" && what != "handouts" && what != "notes") {
    return std::unexpected(PyError::builtin(PyExc_ValueError, "kind must be slides, notes or handouts"));
  }
  auto bytes = read_bytes_argument(data.object);
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  auto package = opc::read_package_from_bytes(*bytes);
  if (!package) return std::unexpected(map_core_error(core::PresentationError::package(std::move(package.error()))));
  auto document = what == "slides"  ? core::render_slides_document(*package, {})
                  : what == "notes" ? core::export_notes_pages(*package, {})
                                    : core::export_handout_pages(*package, 4, {});
  if (!document) return std::unexpected(map_core_error(std::move(document.error())));
  return std::move(*document);
}

PyResult<Ref> render_deck_pages(Arg data, std::optional<std::string> kind) {
  auto document = rendered_deck(data, std::move(kind));
  if (!document) return std::unexpected(std::move(document.error()));
  static constexpr const char* kKinds[] = {"shaped_run", "", "", "", "", "", "", "",
                                           "glyph_run", "", "line_segment", "rect", "image",
                                           "link_area", "path", "group", "list"};
  Ref pages = Ref::steal(PyList_New(0));
  if (!pages) return fetch_error();
  for (const auto& page : document->pages) {
    Ref kinds = Ref::steal(PyList_New(0));
    if (!kinds) return fetch_error();
    bool failed = false;
    scene::walk_display_items(page->items, scene::ItemTransform{},
                              [&](const scene::DisplayItem& item, const scene::ItemTransform&) {
                                if (failed) return;
                                Ref name = Ref::steal(PyUnicode_FromString(kKinds[size_t(item.tag())]));
                                failed = !name || PyList_Append(kinds.get(), name.get()) < 0;
                              });
    if (failed) return fetch_error();
    Ref entry = Ref::steal(Py_BuildValue("(ddO)", page->width, page->height, kinds.get()));
    if (!entry || PyList_Append(pages.get(), entry.get()) < 0) return fetch_error();
  }
  Ref diagnostics = Ref::steal(PyList_New(0));
  if (!diagnostics) return fetch_error();
  for (const std::string& text : document->diagnostics) {
    auto item = report_text(text);
    if (!item) return item;
    if (PyList_Append(diagnostics.get(), item->get()) < 0) return fetch_error();
  }
  Ref result = Ref::steal(PyTuple_Pack(2, pages.get(), diagnostics.get()));
  if (!result) return fetch_error();
  return result;
}

// One list per page of the document, in page order, of the entries that
// `add` appends for the page's display items (false: a Python error is set).
template <typename Add>
PyResult<Ref> page_lists(const scene::RenderDocument& document, Add add) {
  Ref pages = Ref::steal(PyList_New(0));
  if (!pages) return fetch_error();
  for (const auto& page : document.pages) {
    Ref entries = Ref::steal(PyList_New(0));
    if (!entries) return fetch_error();
    bool failed = false;
    scene::walk_display_items(page->items, scene::ItemTransform{},
                              [&](const scene::DisplayItem& item, const scene::ItemTransform& transform) {
                                if (!failed) failed = !add(item, transform, entries.get());
                              });
    if (failed) return fetch_error();
    if (PyList_Append(pages.get(), entries.get()) < 0) return fetch_error();
  }
  return pages;
}

// The text a deck's pages draw, as `render_deck_pages` renders them: per
// page, for every glyph run in drawing order (text, the family of its face,
// its glyph ids).
PyResult<Ref> drawn_text_runs(Arg data, std::optional<std::string> kind) {
  auto document = rendered_deck(data, std::move(kind));
  if (!document) return std::unexpected(std::move(document.error()));
  auto family = [&](text::FontId font) -> std::string_view {
    for (const text::FaceDescriptor& face : document->faces) {
      if (face.font_id == font) return face.family;
    }
    return {};
  };
  auto add = [&](PyObject* runs, std::string_view text, text::FontId font, const std::vector<uint16_t>& glyphs) {
    Ref ids = Ref::steal(PyTuple_New(Py_ssize_t(glyphs.size())));
    if (!ids) return false;
    for (size_t g = 0; g < glyphs.size(); ++g) {
      PyObject* id = PyLong_FromUnsignedLong(glyphs[g]);
      if (id == nullptr || PyTuple_SetItem(ids.get(), Py_ssize_t(g), id) < 0) return false;
    }
    const std::string_view name = family(font);
    Ref entry = Ref::steal(Py_BuildValue("(s#s#O)", text.data(), Py_ssize_t(text.size()), name.data(),
                                         Py_ssize_t(name.size()), ids.get()));
    return entry && PyList_Append(runs, entry.get()) == 0;
  };
  return page_lists(*document, [&](const scene::DisplayItem& item, const scene::ItemTransform&, PyObject* runs) {
    if (const auto* glyphs = std::get_if<scene::GlyphRunItem>(&item)) {
      return add(runs, glyphs->text, glyphs->font, glyphs->glyphs);
    }
    if (const auto* shaped = std::get_if<scene::ShapedRunItem>(&item)) {
      return add(runs, shaped->run.piece.text, shaped->run.piece.font, shaped->run.piece.glyphs);
    }
    return true;
  });
}

// Lowercase hex of the SHA-256 of a face's font bytes, which names the face
// in drawn_glyph_runs and drawn_faces.
std::string face_digest(const text::FontBytes& data) {
  const opc::Sha256Digest digest = opc::sha256(
      std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  for (uint8_t byte : digest) {
    hex += kHex[byte >> 4];
    hex += kHex[byte & 15];
  }
  return hex;
}

// The glyphs a deck's pages draw, as `render_deck_pages` renders them: per
// page, for every glyph run in drawing order, a dict of its text, kind
// ("glyph_run" or "shaped_run"), face (family, digest of its font bytes,
// face index, variations as (tag, value)), size, bidi level, language, glyph
// ids, its pen's start and each glyph's origin on the page in points (pen
// plus offsets, through the item's transform), and that transform as
// (sx, ky, kx, sy, tx, ty).
PyResult<Ref> drawn_glyph_runs(Arg data, std::optional<std::string> kind) {
  auto document = rendered_deck(data, std::move(kind));
  if (!document) return std::unexpected(std::move(document.error()));
  struct Face {
    Ref family, digest, variations;
    uint32_t index = 0;
  };
  std::vector<std::pair<text::FontId, Face>> faces;
  for (const text::FaceDescriptor& face : document->faces) {
    Face entry;
    entry.family = Ref::steal(PyUnicode_FromStringAndSize(face.family.data(), Py_ssize_t(face.family.size())));
    const std::string digest = face_digest(face.data);
    entry.digest = Ref::steal(PyUnicode_FromStringAndSize(digest.data(), Py_ssize_t(digest.size())));
    entry.variations = Ref::steal(PyTuple_New(Py_ssize_t(face.variations.size())));
    if (!entry.family || !entry.digest || !entry.variations) return fetch_error();
    for (size_t v = 0; v < face.variations.size(); ++v) {
      const uint32_t tag = face.variations[v].tag;
      const char name[4] = {char(tag >> 24), char(tag >> 16), char(tag >> 8), char(tag)};
      PyObject* setting = Py_BuildValue("(s#d)", name, Py_ssize_t(4), double(face.variations[v].value));
      if (setting == nullptr || PyTuple_SetItem(entry.variations.get(), Py_ssize_t(v), setting) < 0) {
        return fetch_error();
      }
    }
    entry.index = face.face_index;
    faces.emplace_back(face.font_id, std::move(entry));
  }
  Face unknown{Ref::borrow(Py_None), Ref::borrow(Py_None), Ref::steal(PyTuple_New(0)), 0};
  if (!unknown.variations) return fetch_error();
  auto face_of = [&](text::FontId font) -> const Face& {
    for (const auto& [id, face] : faces) {
      if (id == font) return face;
    }
    return unknown;
  };
  struct Placement {
    const char* kind;
    std::string_view text;
    text::FontId font;
    double size;
    uint8_t level;
    const std::optional<std::string>* language;
    std::span<const uint16_t> glyphs;
    std::span<const double> x_advances, y_advances, x_offsets, y_offsets;
    double x, baseline;
  };
  auto at = [](std::span<const double> values, size_t i) { return i < values.size() ? values[i] : 0.0; };
  auto add = [&](PyObject* runs, const Placement& run, const scene::ItemTransform& transform) {
    Ref ids = Ref::steal(PyTuple_New(Py_ssize_t(run.glyphs.size())));
    Ref origins = Ref::steal(PyTuple_New(Py_ssize_t(run.glyphs.size())));
    if (!ids || !origins) return false;
    // As the painters place glyphs: y offsets and advances point upwards.
    double pen_x = run.x, pen_y = run.baseline;
    for (size_t g = 0; g < run.glyphs.size(); ++g) {
      const dml::ScenePoint origin = transform.apply({pen_x + at(run.x_offsets, g), pen_y - at(run.y_offsets, g)});
      pen_x += at(run.x_advances, g);
      pen_y -= at(run.y_advances, g);
      PyObject* id = PyLong_FromUnsignedLong(run.glyphs[g]);
      PyObject* point = Py_BuildValue("(dd)", origin.x, origin.y);
      if (id == nullptr || PyTuple_SetItem(ids.get(), Py_ssize_t(g), id) < 0 || point == nullptr ||
          PyTuple_SetItem(origins.get(), Py_ssize_t(g), point) < 0) {
        return false;
      }
    }
    const dml::ScenePoint pen = transform.apply({run.x, run.baseline});
    Ref language = *run.language ? Ref::steal(PyUnicode_FromStringAndSize((*run.language)->data(),
                                                                         Py_ssize_t((*run.language)->size())))
                                 : Ref::borrow(Py_None);
    const Face& face = face_of(run.font);
    Ref entry = Ref::steal(Py_BuildValue(
        "{s:s#,s:s,s:O,s:O,s:I,s:O,s:d,s:i,s:O,s:O,s:(dd),s:O,s:(dddddd)}", "text", run.text.data(),
        Py_ssize_t(run.text.size()), "kind", run.kind, "family", face.family.get(), "digest", face.digest.get(),
        "face_index", face.index, "variations", face.variations.get(), "size", run.size, "level", int(run.level),
        "language", language ? language.get() : nullptr, "glyphs", ids.get(), "pen", pen.x, pen.y, "origins",
        origins.get(), "transform", transform.sx, transform.ky, transform.kx, transform.sy, transform.tx,
        transform.ty));
    return entry && PyList_Append(runs, entry.get()) == 0;
  };
  static const std::optional<std::string> kNoLanguage;
  return page_lists(*document, [&](const scene::DisplayItem& item, const scene::ItemTransform& transform,
                                   PyObject* runs) {
    if (const auto* g = std::get_if<scene::GlyphRunItem>(&item)) {
      return add(runs,
                 {"glyph_run", g->text, g->font, g->size, 0, &kNoLanguage, g->glyphs, g->advances, {}, {}, {},
                  g->x, g->baseline},
                 transform);
    }
    if (const auto* s = std::get_if<scene::ShapedRunItem>(&item)) {
      const text::ShapedRun& r = s->run;
      return add(runs,
                 {"shaped_run", r.piece.text, r.piece.font, r.piece.size, r.level, &r.language, r.piece.glyphs,
                  r.x_advances, r.y_advances, r.x_offsets, r.y_offsets, s->x, s->baseline},
                 transform);
    }
    return true;
  });
}

// The font bytes of every face a deck's pages are drawn with, as
// `drawn_glyph_runs` renders them, by the digest that names them there.
PyResult<Ref> drawn_faces(Arg data, std::optional<std::string> kind) {
  auto document = rendered_deck(data, std::move(kind));
  if (!document) return std::unexpected(std::move(document.error()));
  Ref faces = Ref::steal(PyDict_New());
  if (!faces) return fetch_error();
  for (const text::FaceDescriptor& face : document->faces) {
    Ref bytes = Ref::steal(PyBytes_FromStringAndSize(reinterpret_cast<const char*>(face.data.data()),
                                                     Py_ssize_t(face.data.size())));
    if (!bytes || PyDict_SetItemString(faces.get(), face_digest(face.data).c_str(), bytes.get()) < 0) {
      return fetch_error();
    }
  }
  return faces;
}

// Runs one job over a deck's bytes as the Presentation members run it on
// the deck's package, and counts the decodes of picture bytes it makes:
// "slides" (render_all_slides), "handouts" (render_all_handouts, four a
// page), "notes" (the notes pages as images), each of them page `page`
// alone when given (as render_slide_to_png renders a slide), or "pdf",
// "handouts pdf" and "notes pdf" (four a page). Gives (decodes, outputs): the images, or
// the PDF alone.
PyResult<Ref> render_counting_decodes(Arg data, std::string job, std::optional<double> dpi,
                                      std::optional<uint64_t> page) {
  auto bytes = read_bytes_argument(data.object);
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  auto package = opc::read_package_from_bytes(*bytes);
  if (!package) return std::unexpected(map_core_error(core::PresentationError::package(std::move(package.error()))));
  const double resolution = dpi.value_or(96);
  const uint64_t before = pdf::pictures_decoded();
  core::Result<std::vector<std::string>> outputs = std::vector<std::string>{};
  if (job == "slides" || job == "handouts" || job == "notes") {
    auto document = job == "handouts" ? core::export_handout_pages(*package, 3, {})
                    : job == "notes"  ? core::export_notes_pages(*package, {})
                                      : core::render_slides_document(*package, {});
    if (!document) return std::unexpected(map_core_error(std::move(document.error())));
    if (page) {
      auto image = core::rasterize_export_page(*document, *page, resolution);
      if (!image) return std::unexpected(map_core_error(std::move(image.error())));
      if (*image) outputs->push_back(std::move(**image));
    } else {
      outputs = core::rasterize_export_pages(*document, resolution);
    }
  } else if (job == "pdf" || job == "handouts pdf" || job == "notes pdf") {
    auto pdf = job == "pdf"            ? core::export_slides_pdf(*package, {}, pdf::PdfConformance::Plain)
               : job == "notes pdf" ? core::export_notes_pages_pdf(*package, {})
                                       : core::export_handout_pdf(*package, 3, {});
    if (!pdf) return std::unexpected(map_core_error(std::move(pdf.error())));
    outputs->push_back(std::move(pdf->bytes));
  } else {
    return std::unexpected(PyError::builtin(PyExc_ValueError, "unknown job"));
  }
  if (!outputs) return std::unexpected(map_core_error(std::move(outputs.error())));
  const uint64_t decodes = pdf::pictures_decoded() - before;
  Ref images = Ref::steal(PyList_New(0));
  if (!images) return fetch_error();
  for (const std::string& output : *outputs) {
    Ref item = Ref::steal(PyBytes_FromStringAndSize(output.data(), Py_ssize_t(output.size())));
    if (!item || PyList_Append(images.get(), item.get()) < 0) return fetch_error();
  }
  Ref result = Ref::steal(Py_BuildValue("(KO)", (unsigned long long)decodes, images.get()));
  if (!result) return fetch_error();
  return result;
}

// The chart frames of one slide of a deck's bytes as the page scene draws
// them: per frame (width, height, bounds_only, items), each item (kind,
// x0, y0, x1, y1, fill, stroke, stroke width, text, clipped, text size,
// text width, text angle) with colours as "RRGGBBAA" or None; and the
// slide's diagnostics.
PyResult<Ref> chart_frames(Arg data, int64_t slide) {
  auto bytes = read_bytes_argument(data.object);
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  auto package = opc::read_package_from_bytes(*bytes);
  if (!package) return std::unexpected(map_core_error(core::PresentationError::package(std::move(package.error()))));
  if (slide < 0) return std::unexpected(PyError::builtin(PyExc_IndexError, "slide index out of range"));
  auto frames = core::slide_chart_frames(*package, size_t(slide));
  if (!frames) return std::unexpected(map_core_error(std::move(frames.error())));
  auto colour = [](const std::optional<dml::Rgba>& c) -> Ref {
    if (!c) return Ref::borrow(Py_None);
    char text[16];
    auto byte = [](double v) { return int(v * 255 + 0.5); };
    std::snprintf(text, sizeof text, "%02X%02X%02X%02X", byte(c->red), byte(c->green), byte(c->blue),
                  byte(c->alpha));
    return Ref::steal(PyUnicode_FromString(text));
  };
  Ref out = Ref::steal(PyList_New(0));
  if (!out) return fetch_error();
  for (const auto& frame : frames->frames) {
    Ref items = Ref::steal(PyList_New(0));
    if (!items) return fetch_error();
    for (const auto& item : chart_draw::summarize_chart(*frame.group)) {
      Ref fill = colour(item.fill), stroke = colour(item.stroke);
      if (!fill || !stroke) return fetch_error();
      Ref entry = Ref::steal(Py_BuildValue("(sddddOOds#Oddd)", item.kind.c_str(), item.x0, item.y0, item.x1,
                                           item.y1, fill.get(), stroke.get(), item.stroke_width,
                                           item.text.data(), Py_ssize_t(item.text.size()),
                                           item.clipped ? Py_True : Py_False, item.size, item.width,
                                           item.angle));
      if (!entry || PyList_Append(items.get(), entry.get()) < 0) return fetch_error();
    }
    Ref entry = Ref::steal(Py_BuildValue("(ddOO)", frame.width, frame.height,
                                         frame.bounds_only ? Py_True : Py_False, items.get()));
    if (!entry || PyList_Append(out.get(), entry.get()) < 0) return fetch_error();
  }
  Ref diagnostics = Ref::steal(PyList_New(0));
  if (!diagnostics) return fetch_error();
  for (const std::string& text : frames->diagnostics) {
    auto item = report_text(text);
    if (!item) return item;
    if (PyList_Append(diagnostics.get(), item->get()) < 0) return fetch_error();
  }
  Ref result = Ref::steal(PyTuple_Pack(2, out.get(), diagnostics.get()));
  if (!result) return fetch_error();
  return result;
}

constexpr Member kTestingModuleFunctions[] = {
    static_method<&chart_frames, "chart_frames(data, slide)">(),
    static_method<&render_deck_pages, "render_deck_pages(data, kind=None)">(),
    static_method<&report_text_of, "report_text(data)">(),
    static_method<&drawn_text_runs, "drawn_text_runs(data, kind=None)">(),
    static_method<&drawn_glyph_runs, "drawn_glyph_runs(data, kind=None)">(),
    static_method<&drawn_faces, "drawn_faces(data, kind=None)">(),
    static_method<&broken_class, "broken_class()">(),
    static_method<&add_probe_class, "add_probe_class(module)">(),
    static_method<&exception_class, "exception_class(name)">(),
    static_method<&named_error, "named_error(name, message)">(),
    static_method<&count_error, "replacement_count_error(text, expected, found)">(),
    static_method<&index_of, "normalize_index(index, length, noun)">(),
    static_method<&io_error, "io_error(code)">(),
    static_method<&font_dirs, "font_dirs(font_dirs)">(),
    static_method<&internal_failure, "internal_failure(message)">(),
    static_method<&throw_bad_alloc, "throw_bad_alloc()">(),
    static_method<&worker_limit, "set_worker_limit(limit, spread_small=False)">(),
    static_method<&throw_runtime_error, "throw_runtime_error(message)">(),
    static_method<&out_of_memory_on_workers, "out_of_memory_on_workers(threads)">(),
    static_method<&thread_local_blocks_on_a_new_thread, "thread_local_blocks_on_a_new_thread()">(),
    static_method<&render_counting_decodes, "render_counting_decodes(data, job, dpi=None, page=None)">(),
    static_method<&raise_transaction_error, "transaction_error(kind)">(),
    static_method<&length, "length_from_emu(value)">(),
    static_method<&optional_length, "optional_length_from_emu(value=None)">(),
    static_method<&dml_member, "dml_enum_member(name, value)">(),
    static_method<&text_member, "text_enum_member(name, value)">(),
    static_method<&shape_token, "mso_shape_token(shape)">(),
    static_method<&parse_color, "parse_color_argument(color, name)">(),
    static_method<&read_binary, "read_binary_argument(image)">(),
    static_method<&media_type, "media_mime_type(media, mime_type=None)">(),
    static_method<&read_bytes, "read_bytes_argument(data)">(),
    static_method<&extract_fonts, "extract_fonts_argument(fonts=None)">(),
    static_method<&font_options, "extract_font_options(fonts=None, font_dir=None, font_dirs=None)">(),
    static_method<&coordinate, "check_coordinate(name, value, minimum)">(),
    static_method<&path_text, "owner_path_text(segments, suffix)">(),
    static_method<&paths_equal, "paths_equal(a, b)">(),
    static_method<&innermost_owner, "innermost_owner_scope_id(scopes)">(),
    static_method<&retire_scope_twice, "retire_scope_twice(operation)">(),
    static_method<&core_error, "core_error(position, as_value_error)">(),
    static_method<&document_revision, "document_revision(presentation)">(),
    static_method<&document_ledger, "document_ledger(presentation)">(),
    static_method<&keep_registry, "keep_unchanged_registry(presentation, allowed)">(),
    static_method<&registry_splice_check, "registry_splice_check(presentation, changes)">(),
    static_method<&ledger_index_check, "ledger_index_check(presentation)">(),
    static_method<&local_publication_count, "local_publications(presentation)">(),
    static_method<&ledger_work_count, "ledger_work(presentation)">(),
    static_method<&slide_list_step_count, "slide_list_steps(presentation)">(),
    static_method<&relationship_list_work_count, "relationship_list_work(presentation)">(),
    static_method<&id_list_entry_work_count, "id_list_entry_work(presentation)">(),
    static_method<&slide_id_chunks_handled_count, "slide_id_chunks_handled(presentation)">(),
    static_method<&slide_part_index_work, "slide_part_index_work(presentation)">(),
    static_method<&spliced_text_kept_bytes_copied_count, "spliced_text_kept_bytes_copied(presentation)">(),
    static_method<&slide_entries_resolved_count, "slide_entries_resolved(presentation)">(),
    static_method<&shape_tree_writes, "shape_tree_writes(presentation, slide)">(),
    static_method<&shape_tree_text_bodies_copied, "shape_tree_text_bodies_copied(presentation, slide)">(),
    static_method<&cell_text_bodies_written_count, "cell_text_bodies_written(presentation)">(),
    static_method<&shape_tree_check, "shape_tree_check(presentation, slide)">(),
    static_method<&owner_entry_addresses, "owner_entry_addresses(presentation)">(),
    static_method<&splice_feeds_visited_count, "splice_feeds_visited(presentation)">(),
    static_method<&relationship_ids_tabled_count, "relationship_ids_tabled(presentation)">(),
    static_method<&target_index_relationships_read_count, "target_index_relationships_read(presentation)">(),
    static_method<&read_back_bytes_scanned_count, "read_back_bytes_scanned(presentation)">(),
    static_method<&relationships_bytes_read_count, "relationships_bytes_read(presentation)">(),
    static_method<&shape_trees_copied_count, "shape_trees_copied(presentation)">(),
    static_method<&shape_tree_copies_count, "shape_tree_copies(presentation)">(),
    static_method<&media_bytes_hashed_count, "media_bytes_hashed(presentation)">(),
    static_method<&section_entry_work_count, "section_entry_work(presentation)">(),
    static_method<&inventory_entries_listed_count, "inventory_entries_listed(presentation)">(),
    static_method<&part_names_folded_count, "part_names_folded(presentation)">(),
    static_method<&image_use_relationships_read_count, "image_use_relationships_read(presentation)">(),
    static_method<&slide_entries_compared_count, "slide_entries_compared(presentation)">(),
    static_method<&slide_list_blocks_copied_count, "slide_list_blocks_copied(presentation)">(),
    static_method<&while_borrowed, "while_borrowed(presentation, exclusive, work)">(),
};

int testing_exec(PyObject* module) noexcept {
  try {
    auto functions = module_functions(kTestingModuleFunctions);
    if (!functions) {
      std::move(functions.error()).raise();
      return -1;
    }
    if (PyModule_AddFunctions(module, *functions) < 0) return -1;
    if (auto added = add_class(module, kProbeClass); !added) {
      std::move(added.error()).raise();
      return -1;
    }
    if (auto added = add_frame_testing(module); !added) {
      std::move(added.error()).raise();
      return -1;
    }
    if (auto added = add_text_testing(module); !added) {
      std::move(added.error()).raise();
      return -1;
    }
    return 0;
  } catch (...) {
    raise_cpp_exception();
    return -1;
  }
}

PyModuleDef_Slot kSlots[] = {
    {Py_mod_exec, reinterpret_cast<void*>(&testing_exec)},
    {0, nullptr},
};

PyModuleDef kModule = {
    PyModuleDef_HEAD_INIT, "_quarn_testing", "Test-only access to quarn's binding internals.",
    0, nullptr, kSlots, nullptr, nullptr, nullptr,
};

}  // namespace
}  // namespace quarn::py

PyMODINIT_FUNC PyInit__quarn_testing() { return PyModuleDef_Init(&quarn::py::kModule); }
