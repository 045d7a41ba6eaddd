// Run, RunCollection and the collection's iterator. Runs are addressed by
// position among a paragraph's a:r items; breaks and fields are skipped.
#include "dml/text_ops.hh"
#include "py/classes/text_members.hh"
#include "py/classes/element.hh"
#include "py/classes/text_support.hh"

namespace quarn::py {
namespace {

using IteratorObject = Object<IteratorPayload>;

// Positions as the handle's path stores them, counted from zero. Neither is checked against the
// document here; whoever uses them must expect a paragraph or run that is no longer there.
struct RunAddress {
  uint64_t paragraph = 0;
  uint64_t run = 0;
};

// Takes the first paragraph segment and the first run segment of the path. An absent segment is an
// IndexError with its own message, so a missing position is never mistaken for position 0.
PyResult<RunAddress> run_address(const OwnerPath& path) {
  auto paragraph = segment_value(path, SegmentKind::kParagraph);
  if (!paragraph) return std::unexpected(index_error("paragraph index is missing"));
  auto run = segment_value(path, SegmentKind::kRun);
  if (!run) return std::unexpected(index_error("run index is missing"));
  return RunAddress{*paragraph, *run};
}

// Two paths are in play: the owner path from the access finds the text body, while the paragraph
// and run numbers come from the handle's own path. An absent owner, body, paragraph or run all
// leave `run` null and so raise the same run range error.
PyResult<std::string> run_text(HandleObject& self) {
  auto access = Access::begin(self, kRunHandle);
  if (!access) return std::unexpected(std::move(access.error()));
  auto address = run_address(self.value.identity.path);
  if (!address) return std::unexpected(std::move(address.error()));
  const HandleIdentity* owner = access->owner();
  std::optional<ResolvedTextBody> body;
  if (owner != nullptr) body = resolve_text_body(access->model(), owner->path);
  const dml::TextParagraph* paragraph = body ? paragraph_at(*body->body, address->paragraph) : nullptr;
  const dml::TextRun* run =
      paragraph ? core::nth_run_item(paragraph->run_elements, address->run) : nullptr;
  if (run == nullptr) return std::unexpected(run_index_out_of_range_error());
  return run->text.text;
}

// Checks the handle, reads its address, then lets edit_text_in_place supply the writable body. The
// address holds plain numbers, so nothing found before the edit is carried into it as a pointer.
PyResult<void> set_run_text(HandleObject& self, std::string value) {
  {
    // Reports a handle that fails its check before any complaint about its path. The block ends
    // this access before the edit starts.
    auto access = Access::begin(self, kRunHandle);
    if (!access) return std::unexpected(std::move(access.error()));
  }
  auto address = run_address(self.value.identity.path);
  if (!address) return std::unexpected(std::move(address.error()));
  return edit_text_in_place(
      self.value, as_pyobject(&self), kRunHandle, AbsentOwner{PyExc_ValueError, "shape has no text frame"},
      &no_text_frame_error, [&](dml::TextBody& body, const OwnerPath&) -> PyResult<InPlace> {
        // Looked up again in the body handed over for writing. Unlike the getter, a missing
        // paragraph and a missing run raise different errors here.
        dml::TextParagraph* paragraph = paragraph_at(body, address->paragraph);
        if (paragraph == nullptr) return std::unexpected(paragraph_range_error());
        dml::TextRun* run = core::nth_run_item(paragraph->run_elements, address->run);
        if (run == nullptr) return std::unexpected(run_index_out_of_range_error());
        dml::set_run_text(*run, value);
        // Reported as changed even when the new text equals the old, since the two are not
        // compared.
        return InPlace::kChanged;
      });
}

// A view on the run's own path: its Font or its Hyperlink.
PyResult<Ref> run_view(HandleObject& self, ClassDef& def) {
  // Filled inside the block and used after it: the owner belongs to the access, and
  // new_text_handle opens an access of its own, so the path has to be cloned out first.
  OwnerPath path;
  {
    auto access = Access::begin(self, kRunHandle);
    if (!access) return std::unexpected(std::move(access.error()));
    const HandleIdentity* owner = access->owner();
    if (owner == nullptr) return std::unexpected(index_error("owner is absent"));
    auto copy = owner->path.try_clone();
    if (!copy) return std::unexpected(path_memory_error());
    path = std::move(*copy);
  }
  CaptureOptions options;
  options.bind_xml_child = true;
  return new_text_handle(def, self.value.presentation.get(), path, options);
}

PyResult<Ref> run_font(HandleObject& self) { return run_view(self, kFontClass); }
PyResult<Ref> run_hyperlink(HandleObject& self) { return run_view(self, kHyperlinkClass); }

// ------------------------------------------------------------ collection

PyResult<uint64_t> run_collection_count(PyObject* object, const HandlePayload& handle) {
  (void)object;  // held by the caller when it is an iterator
  // Works from the payload and not from a handle object, which lets the collection and its
  // iterator share this one count.
  auto read = begin_held_handle_read(handle, kRunCollectionHandle);
  if (!read) return std::unexpected(std::move(read.error()));
  auto* access = &read->access;
  auto index = segment_value(handle.identity.path, SegmentKind::kParagraph);
  if (!index) return std::unexpected(index_error("paragraph index is missing"));
  const HandleIdentity* owner = read->owner ? &*read->owner : nullptr;
  std::optional<ResolvedTextBody> body;
  // A path into a master's text styles has no shape body to resolve. It leaves `body` empty and
  // ends in the paragraph range error below.
  if (owner != nullptr && !master_level_of_path(owner->path)) {
    body = resolve_text_body(access->model(), owner->path);
  }
  const dml::TextParagraph* paragraph = body ? paragraph_at(*body->body, *index) : nullptr;
  if (paragraph == nullptr) return std::unexpected(paragraph_range_error());
  uint64_t runs = 0;
  for (const dml::TextRunElement& item : paragraph->run_elements) {
    // Adds 1 for a run and 0 for anything else: run, break, run counts as 2, and index 1 is then
    // the run after the break.
    runs += std::holds_alternative<dml::TextRun>(item);
  }
  return runs;
}

// Does not compare `index` with the number of runs. Callers must do so first, as the subscript
// does by normalizing and the iterator by testing its position.
PyResult<Ref> run_collection_item(PyObject* object, const HandlePayload& handle, uint64_t index) {
  (void)object;
  return new_collection_item_handle(kRunClass, handle, kRunCollectionHandle, SegmentKind::kRun, index);
}

PyResult<uint64_t> text_run_collection_length(HandleObject& self) {
  return run_collection_count(as_pyobject(&self), self.value);
}

PyResult<Ref> text_run_collection_subscript(HandleObject& self, Arg key) {
  SubscriptKey read = read_subscript_key(key.object);
  // Only a failed conversion to an integer sends the key on; whatever else
  // __index__ raised is the caller's to see.
  if (read.index && !*read.index && !read.index->error().matches(PyExc_TypeError) &&
      !read.index->error().matches(PyExc_OverflowError)) {
    return std::unexpected(std::move(read.index->error()));
  }
  // Counted after the key has been read, because __index__ is Python code that may edit the deck;
  // the bounds then match the runs it left behind.
  auto count = run_collection_count(as_pyobject(&self), self.value);
  if (!count) return std::unexpected(std::move(count.error()));
  PyObject* object = as_pyobject(&self);
  if (read.index && *read.index) {
    auto index = normalize_index(**read.index, int64_t(*count), "run");
    if (!index) return std::unexpected(std::move(index.error()));
    return run_collection_item(object, self.value, uint64_t(*index));
  }
  if (!read.slice) {
    return std::unexpected(PyError::builtin(PyExc_TypeError, "run indices must be integers or slices"));
  }
  if (!*read.slice) return std::unexpected(std::move(read.slice->error()));
  // Builds a new handle for each selected position, so a slice is a list of Run handles and not
  // another collection.
  return slice_to_list(**read.slice, *count, [&](uint64_t at) { return run_collection_item(object, self.value, at); });
}

PyResult<Ref> text_run_collection_iter(HandleObject& self) {
  // Only the check matters here, as the number itself is dropped: a stale collection or missing
  // paragraph fails at iter() and not at the first step.
  auto count = run_collection_count(as_pyobject(&self), self.value);
  if (!count) return std::unexpected(std::move(count.error()));
  auto identity = self.value.identity.try_clone();
  if (!identity) return std::unexpected(path_memory_error());
  IteratorPayload payload;
  payload.identity = std::move(*identity);
  payload.presentation = self.value.presentation.clone();
  return make_instance(kPyRunIteratorClass, std::move(payload));
}

// Recounts the runs at each step instead of keeping a length, so runs added or removed during a
// loop move its end.
PyResult<std::optional<Ref>> text_run_iterator_next(IteratorObject& self) {
  // Held for the whole step because `position` is read and then advanced; two overlapping steps
  // must not work on the same value.
  auto held = Borrow::exclusive(self);
  if (!held) return std::unexpected(std::move(held.error()));
  IteratorPayload& payload = self.value;
  auto count = run_collection_count(as_pyobject(&self), payload);
  if (!count) return std::unexpected(std::move(count.error()));
  // An empty optional, as opposed to an error, means the runs are used up. The position stays
  // where it is.
  if (payload.position >= *count) return std::optional<Ref>();
  // Advances before the handle is made: from position 1 of 3 runs, `at` is 1 and the position
  // becomes 2. If making that handle fails, the next call goes on with run 2.
  const uint64_t at = payload.position++;
  auto item = run_collection_item(as_pyobject(&self), payload, at);
  if (!item) return std::unexpected(std::move(item.error()));
  return std::optional<Ref>(std::move(*item));
}

// Only `text` is given a setter. The font and hyperlink entries make a new view at each read.
constexpr Member kRunMembers[] = {
    prop<&run_text, &set_run_text>(
        "text",
        "Replaces this run's text in place. No run, break, or paragraph is\n"
        "added or removed for any value, so the revision does not advance."),
    prop<&run_font>("font"),
    prop<&run_hyperlink>("hyperlink"),
    prop<&element_property<ElementOwnerKind::kRun, kRunHandle>>("element"),
};

constexpr Member kRunCollectionMembers[] = {
    len_slot<&text_run_collection_length>(),
    subscript_slot<&text_run_collection_subscript>(),
    iter_slot<&text_run_collection_iter>(),
};

constexpr Member kRunIteratorMembers[] = {
    next_slot<&text_run_iterator_next>(),
};

}  // namespace

// constinit demands constant initialization, so these definitions are complete before any dynamic
// initializer in the program could refer to them.
constinit ClassDef kRunClass = handle_class("Run", nullptr, kRunMembers);
constinit ClassDef kRunCollectionClass = handle_class("RunCollection", nullptr, kRunCollectionMembers);
constinit ClassDef kPyRunIteratorClass =
    iterator_class<IteratorPayload>("PyRunIterator", kRunIteratorMembers);

}  // namespace quarn::py
