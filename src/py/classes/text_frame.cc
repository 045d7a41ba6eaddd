// TextFrame, its ParagraphCollection and the collection's iterator.
#include "core/literal_replace.hh"
#include "dml/body_properties.hh"
#include "dml/text_ops.hh"
#include "py/classes/element.hh"
#include "py/classes/layout.hh"
#include "py/classes/text_support.hh"
#include "py/convert.hh"

namespace quarn::py {
namespace {

using IteratorObject = Object<IteratorPayload>;

// Backs the Python objects that read and replace a frame's text, add paragraphs and expose insets,
// anchor, wrapping and autofit. Value getters share read_frame, which resolves the body again from
// the handle's owner path on each call. Text edits run through edit_text_transaction, while
// property edits run through edit_text_in_place and store a changed copy once it has been checked.
// The paragraph collection and its iterator hold an identity and a presentation reference but no
// paragraph pointers, so they look up the count again at each use. The member tables at the end
// bind these functions to Python names.
PyError frame_absent() { return no_text_frame_error(); }

// R1 to R5 of a frame getter: `read(const dml::TextBody*)` gets null when
// the frame has no body.
template <class Read>
auto read_frame(HandleObject& self, HandleKind kind, Read&& read)
    -> decltype(read(static_cast<const dml::TextBody*>(nullptr))) {
  // The access object has to outlive the call to read, because the body pointer handed over points
  // into the model it gives out. A reader must therefore return values and not keep the pointer.
  auto access = Access::begin(self, kind);
  if (!access) return std::unexpected(std::move(access.error()));
  const HandleIdentity* owner = access->owner();
  std::optional<ResolvedTextBody> body;
  if (owner != nullptr) body = resolve_text_body(access->model(), owner->path);
  // An absent owner and an owner without a body both arrive as null, so each reader decides alone
  // whether that is an error or an empty answer.
  return read(body ? body->body : nullptr);
}

// A missing body is an error here and not an empty string, so a caller can tell it from a frame
// whose paragraphs hold no text.
PyResult<std::string> text_frame_frame_text(HandleObject& self) {
  return read_frame(self, kTextFrameHandle, [](const dml::TextBody* body) -> PyResult<std::string> {
    if (body == nullptr) return std::unexpected(no_text_frame_error());
    return dml::paragraphs_plain_text(body->paragraphs);
  });
}

// Result maker for transactions whose callers look only at success or failure. It hands back None
// because edit_text_transaction wants a Python object in every case.
PyResult<Ref> text_frame_none_made(Mutation&, PreparedTransaction&) { return Ref::borrow(Py_None); }

// The object the transaction returns is dropped and only its error is passed on, since a property
// setter has no value to give.
PyResult<void> text_frame_set_frame_text(HandleObject& self, std::string value) {
  auto done = edit_text_transaction(
      self.value, as_pyobject(&self), kTextFrameHandle, "TextFrame.text", AbsentOwner{}, &frame_absent,
      false,
      [&](Mutation&, dml::TextBody& body, const OwnerPath&) -> PyResult<bool> {
        dml::replace_text_body_text(body, value);
        return true;
      },
      &text_frame_none_made);
  if (!done) return std::unexpected(std::move(done.error()));
  return {};
}

// The collection gets an identity captured from the frame's own owner path, not from a paragraph.
// The body is not read here; paragraph_count resolves it when the collection is used.
PyResult<Ref> frame_paragraphs(HandleObject& self) {
  auto access = Access::begin(self, kTextFrameHandle);
  if (!access) return std::unexpected(std::move(access.error()));
  const HandleIdentity* owner = access->owner();
  if (owner == nullptr) return std::unexpected(index_error("owner is absent"));
  const DocumentLedger& ledger = access->ledger();
  CaptureOptions options;
  // The first attempt asks for the text scope on top of the plain identity. If it fails, the
  // second attempt uses default options, and only the error of that second attempt can reach the
  // caller.
  options.extra_scope = CaptureOptions::Extra::kText;
  auto identity = capture_handle_identity(capture_source(ledger), ledger.generation_scope,
                                          ledger.revision, owner->path, options);
  if (!identity) {
    // A frame without a body of its own (a virtual cell) is bound plainly.
    identity = capture_handle_identity(capture_source(ledger), ledger.generation_scope,
                                       ledger.revision, owner->path, {});
  }
  if (!identity) return std::unexpected(std::move(identity.error()));
  return make_instance(kParagraphCollectionClass,
                       HandlePayload{std::move(*identity), self.value.presentation.clone()});
}

// The two callbacks share the local added: the edit stores the new paragraph's index there and the
// result maker builds the handle path from it. The maker therefore depends on the edit having run
// first.
PyResult<Ref> add_paragraph(HandleObject& self) {
  uint64_t added = 0;
  return edit_text_transaction(
      self.value, as_pyobject(&self), kTextFrameHandle, "TextFrame.add_paragraph", AbsentOwner{},
      &frame_absent, true,
      [&](Mutation&, dml::TextBody& body, const OwnerPath&) -> PyResult<bool> {
        // The size before the append is the new paragraph's zero-based index. With three
        // paragraphs, added is 3, the remap is told that the count goes from 3 to 4, and the new
        // handle's path ends in paragraph 3.
        added = body.paragraphs.size();
        // Content kept after the last paragraph (an a:extLst) stays after it.
        dml::remap_body_preserved_positions(body, added, added + 1);
        body.paragraphs.emplace_back();
        return true;
      },
      [&](Mutation& m, PreparedTransaction& prepared) -> PyResult<Ref> {
        auto path = path_with(m.owner().path, SegmentKind::kParagraph, added);
        if (!path) return std::unexpected(std::move(path.error()));
        return new_prepared_text_handle(kParagraphClass, m, prepared, *path);
      });
}

// The handle is checked before the refusal, so one that cannot be read reports its own error and
// not the NotImplementedError.
PyResult<Ref> frame_tx_body(HandleObject& self) {
  auto access = Access::begin(self, kTextFrameHandle);
  if (!access) return std::unexpected(std::move(access.error()));
  return std::unexpected(PyError::builtin(
      PyExc_NotImplementedError,
      "TextFrame._txBody does not expose lxml; use text_frame.element.xml to inspect XML or "
      "text_frame.element.replace_xml(...) for checked replacement"));
}

// Unlike the other getters over read_frame, this one answers None for a missing body, the same
// answer as for a body that states no autofit choice.
PyResult<std::optional<std::string>> text_frame_frame_autofit(HandleObject& self) {
  return read_frame(self, kTextFrameHandle,
                    [](const dml::TextBody* body) -> PyResult<std::optional<std::string>> {
                      if (body == nullptr || !body->body_properties.autofit) return std::nullopt;
                      const auto& choice = *body->body_properties.autofit;
                      if (std::holds_alternative<dml::NoAutofit>(choice)) return std::string("none");
                      if (std::holds_alternative<dml::NormalAutofit>(choice)) {
                        return std::string("normal");
                      }
                      // The two alternatives tested above are excluded by now, so what remains is
                      // reported as shape autofit. A new alternative in the variant would also end
                      // up here unless it got its own test.
                      return std::string("shape");
                    });
}

// Converts one Python argument and, on failure, adds the argument's name to the error. Callers
// convert all their arguments before they open any access or edit, so a bad argument leaves the
// document untouched.
template <class T>
PyResult<T> named_argument(Arg value, const char* name) {
  auto converted = FromPython<T>::convert(value.object);
  if (!converted) converted.error().note_argument(name);
  return converted;
}

// Converts the arguments, answers the case of a cell without a body directly, and otherwise runs
// the replacement inside one edit. The count comes out through a captured local, because the
// transaction's own result is just None.
PyResult<uint64_t> text_frame_try_replace_text(HandleObject& self, Arg placeholder, Arg replacement,
                                    Arg expect) {
  auto old_text = named_argument<std::string>(placeholder, "placeholder");
  if (!old_text) return std::unexpected(std::move(old_text.error()));
  auto new_text = named_argument<std::string>(replacement, "replacement");
  if (!new_text) return std::unexpected(std::move(new_text.error()));
  std::optional<uint64_t> expected;
  // An omitted expect leaves expected empty, which switches off the count checks below. A given 0
  // is different: it demands that nothing matches.
  if (expect.given()) {
    auto count = named_argument<std::optional<uint64_t>>(expect, "expect");
    if (!count) return std::unexpected(std::move(count.error()));
    expected = *count;
  }
  const TextSite site = text_site_of(self.value.identity.path);
  if (site.in_cell) {
    // A cell that exists without a body holds nothing to match, and is
    // not given one.
    auto access = Access::begin(self, kTextFrameHandle);
    // This access lives in the cell block alone, so it has ended before edit_text_transaction
    // starts below.
    if (!access) return std::unexpected(std::move(access.error()));
    auto cell = resolve_table_cell(access->model(), access->ledger(), self.value.identity);
    if (!cell) return std::unexpected(index_error("cell index out of range"));
    if (!cell->cell->text_body) {
      // An empty placeholder stays an error even though there is no text to search, so the answer
      // does not depend on whether the cell has a body.
      if (old_text->empty()) return std::unexpected(map_core_error(core::empty_placeholder_error()));
      // With no body the number found is 0. An expect of 0 or none at all returns 0, while an
      // expect of 2 fails with a report of 2 expected and 0 found.
      if (expected && *expected != 0) {
        return std::unexpected(replacement_count_error(*old_text, *expected, 0));
      }
      return uint64_t(0);
    }
  }
  uint64_t count = 0;
  auto done = edit_text_transaction(
      self.value, as_pyobject(&self), kTextFrameHandle, "TextFrame.try_replace_text",
      AbsentOwner{}, &frame_absent, false,
      [&](Mutation&, dml::TextBody& body, const OwnerPath&) -> PyResult<bool> {
        auto replaced = core::replace_literal_in_text_frame(body, *old_text, *new_text, expected);
        if (!replaced) return std::unexpected(map_core_error(std::move(replaced.error())));
        count = *replaced;
        // The comparison sits inside the callback so that a mismatch fails the edit itself and is
        // not merely reported after it. If the placeholder occurs twice and expect is 3, count is
        // 2 and the error carries both numbers.
        if (expected && *expected != count) {
          return std::unexpected(replacement_count_error(*old_text, *expected, count));
        }
        // Zero matches report an unchanged body, where the other edit callbacks return true after
        // their change.
        return count != 0;
      },
      &text_frame_none_made);
  if (!done) return std::unexpected(std::move(done.error()));
  return count;
}

// ------------------------------------------------------------ body properties

enum class Inset : uint8_t { kLeft, kRight, kTop, kBottom };

// Returns a reference so that the same mapping serves reading, assigning and resetting an inset.
// The loops in set_frame_margin cast 0 to 3 to Inset, so the enumerators must stay contiguous from
// zero.
dml::OptionalBox<dml::BodyInset>& inset_slot(dml::TextBodyProperties& properties, Inset which) {
  switch (which) {
    case Inset::kLeft: return properties.left_inset;
    case Inset::kRight: return properties.right_inset;
    case Inset::kTop: return properties.top_inset;
    case Inset::kBottom: return properties.bottom_inset;
  }
  // Reached only with a value outside the four enumerators; it gives the function a return on
  // every path.
  return properties.left_inset;
}

// An inset that is not stated stays empty and does not turn into zero or a default, so Python can
// tell an unset margin from a margin of 0.
std::optional<int64_t> inset_emu(const dml::OptionalBox<dml::BodyInset>& inset) {
  if (!inset) return std::nullopt;
  return core::parse_margin_length(*inset);
}

// One template serves all four margin getters, with the side fixed at compile time. The result is
// None when the inset is not stated, and an error when there is no body.
template <Inset W>
PyResult<Ref> frame_margin(HandleObject& self) {
  auto value = read_frame(self, kTextFrameHandle,
                          [](const dml::TextBody* body) -> PyResult<std::optional<int64_t>> {
                            if (body == nullptr) return std::unexpected(no_text_frame_error());
                            // The copy is needed because inset_slot takes a mutable reference
                            // while the body is const here.
                            auto properties = body->body_properties;
                            return inset_emu(inset_slot(properties, W));
                          });
  if (!value) return std::unexpected(std::move(value.error()));
  return optional_length_from_emu(*value);
}

// Uses the XML writer as a validator: the properties are written to a scratch string, and a writer
// error becomes a ValueError that starts with the member's name. Callers test for success and
// ignore the text.
PyResult<std::string> frame_body_check(const dml::TextBodyProperties& properties,
                                       const char* member) {
  std::string scratch;
  xml::Writer out(scratch);
  if (auto written = dml::write_body_properties(properties, out); !written) {
    return std::unexpected(value_error(std::string(member) + ": " + dml::to_string(written.error())));
  }
  return scratch;
}

// Works out all four insets on a copy, replaces the one for W, and stores the copy only after the
// range check and the trial write. An early return leaves the body as it was.
template <Inset W>
PyResult<void> set_frame_margin(HandleObject& self, std::optional<int64_t> value) {
  // Indexed by the numeric value of W, so the names must keep the order of the Inset enumerators.
  static constexpr const char* kNames[] = {"TextFrame.margin_left", "TextFrame.margin_right",
                                           "TextFrame.margin_top", "TextFrame.margin_bottom"};
  // Rejects the caller's own value before any edit starts. 2147483647 passes and 2147483648 does
  // not; None skips the test and later clears the inset.
  if (value && (*value < INT32_MIN || *value > INT32_MAX)) {
    return std::unexpected(value_error("text frame margin must fit a 32-bit EMU coordinate"));
  }
  return edit_text_in_place(
      self.value, as_pyobject(&self), kTextFrameHandle, AbsentOwner{PyExc_ValueError, "shape has no text frame"},
      &frame_absent, [&](dml::TextBody& body, const OwnerPath&) -> PyResult<InPlace> {
        dml::TextBodyProperties properties = body.body_properties;
        std::optional<int64_t> insets[4];
        for (uint8_t i = 0; i < 4; ++i) insets[i] = inset_emu(inset_slot(properties, Inset(i)));
        insets[uint8_t(W)] = value;
        // The three insets that were not assigned come from the document as 64-bit numbers and may
        // be out of range too. This pass must come before the loop below, which narrows each value
        // to int32_t.
        for (const auto& inset : insets) {
          if (inset && (*inset < INT32_MIN || *inset > INT32_MAX)) {
            return std::unexpected(map_core_error(core::PresentationError::shape_mutation(
                "set text insets", decimal(*inset) + " EMU is outside the coordinate range")));
          }
        }
        // All four slots are rewritten, not only the assigned one, so the insets that have a value
        // end up stored as plain EMU numbers. Setting the left margin therefore also changes how a
        // right margin given in another form is stored.
        for (uint8_t i = 0; i < 4; ++i) {
          auto& slot = inset_slot(properties, Inset(i));
          if (insets[i]) {
            slot = dml::BodyInset{dml::BodyInsetEmu{int32_t(*insets[i])}};
          } else {
            slot.reset();
          }
        }
        if (auto checked = frame_body_check(properties, kNames[uint8_t(W)]); !checked) {
          return std::unexpected(std::move(checked.error()));
        }
        body.body_properties = std::move(properties);
        return InPlace::kChanged;
      });
}

// Stores `change(properties)` into the frame's body properties in place.
template <class Change>
PyResult<void> edit_body_properties(HandleObject& self, const char* member, Change&& change) {
  return edit_text_in_place(
      self.value, as_pyobject(&self), kTextFrameHandle, AbsentOwner{PyExc_ValueError, "shape has no text frame"},
      &frame_absent, [&](dml::TextBody& body, const OwnerPath&) -> PyResult<InPlace> {
        // The change is made on a copy that replaces the stored properties only after
        // frame_body_check accepts it, so a rejected value leaves the body unchanged. The callback
        // cannot fail, so its callers validate their value beforehand.
        dml::TextBodyProperties properties = body.body_properties;
        change(properties);
        if (auto checked = frame_body_check(properties, member); !checked) {
          return std::unexpected(std::move(checked.error()));
        }
        body.body_properties = std::move(properties);
        return InPlace::kChanged;
      });
}

// Pairs the integer of a Python enum member with the model's anchor, so that getter and setter
// share one table and cannot disagree.
struct AnchorValue {
  int32_t value;
  dml::TextAnchor anchor;
};
// Searched by anchor when reading and by number when writing, so both columns must stay free of
// duplicates. The numbers are not contiguous: 2 and 5 have no row, and assigning either is an
// error.
constexpr AnchorValue kAnchors[] = {
    {1, dml::TextAnchor::kTop},       {3, dml::TextAnchor::kCenter},
    {4, dml::TextAnchor::kBottom},    {6, dml::TextAnchor::kJustified},
    {7, dml::TextAnchor::kDistributed},
};

// A body without an anchor gives None, and so does an anchor without a row in kAnchors. A missing
// body is an error.
PyResult<Ref> frame_vertical_anchor(HandleObject& self) {
  auto anchor = read_frame(self, kTextFrameHandle,
                           [](const dml::TextBody* body) -> PyResult<std::optional<dml::TextAnchor>> {
                             if (body == nullptr) return std::unexpected(no_text_frame_error());
                             return body->body_properties.anchor;
                           });
  if (!anchor) return std::unexpected(std::move(anchor.error()));
  if (!*anchor) return Ref::borrow(Py_None);
  for (const AnchorValue& entry : kAnchors) {
    if (entry.anchor == **anchor) return text_enum_member("MSO_VERTICAL_ANCHOR", entry.value);
  }
  return Ref::borrow(Py_None);
}

// The number is translated before the edit begins, so an unknown one fails without touching the
// document. For example, 3 finds the second row and stores kCenter, while None leaves anchor empty
// and so removes the setting.
PyResult<void> set_frame_vertical_anchor(HandleObject& self, std::optional<int32_t> value) {
  std::optional<dml::TextAnchor> anchor;
  if (value) {
    for (const AnchorValue& entry : kAnchors) {
      if (entry.value == *value) anchor = entry.anchor;
    }
    if (!anchor) return std::unexpected(value_error("vertical anchor must be an MSO_ANCHOR member"));
  }
  return edit_body_properties(self, "TextFrame.vertical_anchor",
                              [&](dml::TextBodyProperties& p) { p.anchor = anchor; });
}

// Three answers are possible: None when the body states no wrap, True for square wrapping, and
// False for a stated wrap of another kind.
PyResult<std::optional<bool>> frame_word_wrap(HandleObject& self) {
  return read_frame(self, kTextFrameHandle,
                    [](const dml::TextBody* body) -> PyResult<std::optional<bool>> {
                      if (body == nullptr) return std::unexpected(no_text_frame_error());
                      const auto& wrap = body->body_properties.wrap;
                      if (!wrap) return std::nullopt;
                      return *wrap == dml::TextWrap::kSquare;
                    });
}

PyResult<void> set_frame_word_wrap(HandleObject& self, std::optional<bool> value) {
  std::optional<dml::TextWrap> wrap;
  // None leaves wrap empty, which removes the setting, whereas False stores an explicit kNone. The
  // getter reads these back as None and False.
  if (value) wrap = *value ? dml::TextWrap::kSquare : dml::TextWrap::kNone;
  return edit_body_properties(self, "TextFrame.word_wrap",
                              [&](dml::TextBodyProperties& p) { p.wrap = wrap; });
}

// Maps the choice to the integers set_frame_auto_size accepts: 0 for no autofit, 1 for shape
// autofit and 2 for what is left, which is normal autofit. Unlike the autofit property, it fails
// when there is no body.
PyResult<Ref> frame_auto_size(HandleObject& self) {
  auto value = read_frame(self, kTextFrameHandle,
                          [](const dml::TextBody* body) -> PyResult<std::optional<int32_t>> {
                            if (body == nullptr) return std::unexpected(no_text_frame_error());
                            const auto& choice = body->body_properties.autofit;
                            if (!choice) return std::nullopt;
                            if (std::holds_alternative<dml::NoAutofit>(*choice)) return 0;
                            if (std::holds_alternative<dml::ShapeAutofit>(*choice)) return 1;
                            return 2;
                          });
  if (!value) return std::unexpected(std::move(value.error()));
  if (!*value) return Ref::borrow(Py_None);
  return text_enum_member("MSO_AUTO_SIZE", **value);
}

PyResult<void> set_frame_auto_size(HandleObject& self, std::optional<int32_t> value) {
  // Limits the value to 0, 1 and 2 up front, so the last branch of the callback below can take
  // whatever is left to mean 2.
  if (value && (*value < 0 || *value > 2)) {
    return std::unexpected(value_error("auto size must be an MSO_AUTO_SIZE member"));
  }
  return edit_body_properties(self, "TextFrame.auto_size", [&](dml::TextBodyProperties& p) {
    if (!value) {
      p.autofit.reset();
    } else if (*value == 0) {
      p.autofit = dml::TextAutofit{dml::NoAutofit{}};
    } else if (*value == 1) {
      // Assigning 2 to a frame that already has normal autofit keeps the existing object, so
      // settings it carries are not replaced by a default one. In other cases a fresh
      // NormalAutofit is stored.
      p.autofit = dml::TextAutofit{dml::ShapeAutofit{}};
    } else if (!p.autofit || !std::holds_alternative<dml::NormalAutofit>(*p.autofit)) {
      p.autofit = dml::TextAutofit{dml::NormalAutofit{}};
    }
    // The choice's source text no longer describes it.
    p.autofit_source.reset();
  });
}

// ------------------------------------------------------- paragraph collection

// The number of paragraphs the collection's frame holds now.
PyResult<uint64_t> paragraph_count(PyObject* object, const HandlePayload& handle) {
  (void)object;  // held by the caller when it is an iterator
  // Counts from the live body on each call, so a length is never cached. Both the collection and
  // the iterator pass their payload here, and a body that no longer resolves is an error and not a
  // count of zero.
  auto read = begin_held_handle_read(handle, kParagraphCollectionHandle);
  if (!read) return std::unexpected(std::move(read.error()));
  auto* access = &read->access;
  const HandleIdentity* owner = read->owner ? &*read->owner : nullptr;
  std::optional<ResolvedTextBody> body;
  if (owner != nullptr) body = resolve_text_body(access->model(), owner->path);
  if (!body) return std::unexpected(no_text_frame_error());
  return uint64_t(body->body->paragraphs.size());
}

// Does not compare the index with the paragraph count itself; the callers derive it from a count
// they have just read.
PyResult<Ref> paragraph_handle_at(PyObject* object, const HandlePayload& handle, uint64_t index) {
  (void)object;
  return new_collection_item_handle(kParagraphClass, handle, kParagraphCollectionHandle, SegmentKind::kParagraph, index);
}

PyResult<uint64_t> text_frame_collection_length(HandleObject& self) {
  return paragraph_count(as_pyobject(&self), self.value);
}

// Accepts an integer or a slice. Both forms lead to paragraph_handle_at, once for an integer and
// once per selected position for a slice, which yields a list.
PyResult<Ref> text_frame_collection_subscript(HandleObject& self, Arg key) {
  SubscriptKey read = read_subscript_key(key.object);
  // The count is read after the key has been converted, so the bounds are those that hold at that
  // moment. A failure to count is reported ahead of a bad key.
  auto count = paragraph_count(as_pyobject(&self), self.value);
  if (!count) return std::unexpected(std::move(count.error()));
  PyObject* object = as_pyobject(&self);
  if (read.index) {
    if (!*read.index) return std::unexpected(std::move(read.index->error()));
    auto index = normalize_index(**read.index, int64_t(*count), "paragraph");
    if (!index) return std::unexpected(std::move(index.error()));
    return paragraph_handle_at(object, self.value, uint64_t(*index));
  }
  if (!read.slice) {
    return std::unexpected(
        PyError::builtin(PyExc_TypeError, "paragraph indices must be integers or slices"));
  }
  if (!*read.slice) return std::unexpected(std::move(read.slice->error()));
  return slice_to_list(**read.slice, *count, [&](uint64_t at) { return paragraph_handle_at(object, self.value, at); });
}

// Counting first makes iter() fail at once when the frame has no body, before any iterator exists.
// The count itself is not kept; the iterator gets its own copy of the identity and starts at 0.
PyResult<Ref> text_frame_collection_iter(HandleObject& self) {
  auto count = paragraph_count(as_pyobject(&self), self.value);
  if (!count) return std::unexpected(std::move(count.error()));
  auto identity = self.value.identity.try_clone();
  if (!identity) return std::unexpected(path_memory_error());
  IteratorPayload payload;
  payload.identity = std::move(*identity);
  payload.presentation = self.value.presentation.clone();
  payload.position = 0;
  return make_instance(kPyParagraphIteratorClass, std::move(payload));
}

PyResult<std::optional<Ref>> text_frame_iterator_next(IteratorObject& self) {
  // The exclusive borrow covers the whole step because position is read and then advanced in the
  // payload.
  auto held = Borrow::exclusive(self);
  if (!held) return std::unexpected(std::move(held.error()));
  IteratorPayload& payload = self.value;
  // The count is taken again at each step, so a paragraph appended during a loop is still visited,
  // and a shortened frame ends the loop early.
  auto count = paragraph_count(as_pyobject(&self), payload);
  if (!count) return std::unexpected(std::move(count.error()));
  if (payload.position >= *count) return std::optional<Ref>();
  // The position moves on before the handle is made, so an item whose handle fails is not tried
  // again by the next call. With two paragraphs the steps yield 0 and 1, and the third finds
  // position 2 and ends.
  const uint64_t at = payload.position++;
  auto item = paragraph_handle_at(as_pyobject(&self), payload, at);
  if (!item) return std::unexpected(std::move(item.error()));
  return std::optional<Ref>(std::move(*item));
}

// A prop entry with one function has no setter. So autofit can only be read, while auto_size reads
// and writes the same stored choice in the form of an enum member.
constexpr Member kTextFrameMembers[] = {
    method<&text_frame_fit_text,
           "fit_text(font_family=None, max_size=18, *, fonts=None, font_dir=None, font_dirs=None)">(
        "Formats one checked owner without changing text topology."),
    prop<&text_frame_frame_text, &text_frame_set_frame_text>("text"),
    prop<&frame_paragraphs>("paragraphs"),
    method<&add_paragraph, "add_paragraph()">(nullptr),
    prop<&frame_tx_body>("_txBody"),
    prop<&element_property<ElementOwnerKind::kTextFrame, kTextFrameHandle>>("element"),
    prop<&text_frame_frame_autofit>("autofit"),
    method<&text_frame_try_replace_text, "try_replace_text(placeholder, replacement, *, expect=None)">(
        "Replaces literal text in this text frame only and returns the count. A placeholder "
        "split across runs of one paragraph is found; a line break or a field ends the "
        "searchable text. With expect, nothing changes unless exactly that many are found."),
    prop<&frame_margin<Inset::kLeft>, &set_frame_margin<Inset::kLeft>>("margin_left"),
    prop<&frame_margin<Inset::kRight>, &set_frame_margin<Inset::kRight>>("margin_right"),
    prop<&frame_margin<Inset::kTop>, &set_frame_margin<Inset::kTop>>("margin_top"),
    prop<&frame_margin<Inset::kBottom>, &set_frame_margin<Inset::kBottom>>("margin_bottom"),
    prop<&frame_vertical_anchor, &set_frame_vertical_anchor>("vertical_anchor"),
    prop<&frame_word_wrap, &set_frame_word_wrap>("word_wrap"),
    prop<&frame_auto_size, &set_frame_auto_size>("auto_size"),
};

constexpr Member kParagraphCollectionMembers[] = {
    len_slot<&text_frame_collection_length>(),
    subscript_slot<&text_frame_collection_subscript>(),
    iter_slot<&text_frame_collection_iter>(),
};

constexpr Member kParagraphIteratorMembers[] = {
    next_slot<&text_frame_iterator_next>(),
};

}  // namespace

// constinit makes the compiler reject an initializer that would need to run at startup, so the
// class definitions are ready before any dynamic initialization.
constinit ClassDef kTextFrameClass = handle_class("TextFrame", nullptr, kTextFrameMembers);
constinit ClassDef kParagraphCollectionClass =
    handle_class("ParagraphCollection", nullptr, kParagraphCollectionMembers);
constinit ClassDef kPyParagraphIteratorClass =
    iterator_class<IteratorPayload>("PyParagraphIterator", kParagraphIteratorMembers);

}  // namespace quarn::py
