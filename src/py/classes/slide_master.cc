// Slide masters and the master collection. A master handle finds its master
// again by the part name it was made with.
#include "core/master_lookup.hh"
#include "py/classes/presentation_support.hh"
#include "py/classes/element.hh"
#include "py/classes/slide_support.hh"
#include "py/core_error.hh"

namespace quarn::py {
namespace {

PyObject* slide_master_presentation_of(MasterObject& self) { return self.value.presentation.get(); }

// Resolves the master anew on each call and hands the result, value or error, straight to
// owner_view. The five view getters below differ only in the class they pass.
PyResult<Ref> master_view(MasterObject& self, ClassDef& def) {
  return owner_view(def, slide_master_presentation_of(self), SegmentKind::kMaster,
                    current_master_index(as_pyobject(&self), self.value));
}

PyResult<Ref> master_theme(MasterObject& self) { return master_view(self, kThemeClass); }
PyResult<Ref> master_shapes(MasterObject& self) { return master_view(self, kShapeCollectionClass); }
PyResult<Ref> master_placeholders(MasterObject& self) {
  return master_view(self, kPlaceholderCollectionClass);
}
PyResult<Ref> master_background(MasterObject& self) { return master_view(self, kBackgroundClass); }
PyResult<Ref> master_text_styles(MasterObject& self) {
  return master_view(self, kMasterTextStylesClass);
}

PyResult<Ref> master_slide_layouts(MasterObject& self) {
  auto index = current_master_index(as_pyobject(&self), self.value);
  if (!index) return std::unexpected(std::move(index.error()));
  // Declared outside the block so that the list outlives the access. The block ends before the
  // first handle is made, and the loop then works on plain indices.
  std::vector<uint64_t> layouts;
  {
    auto access = Access::begin(slide_master_presentation_of(self));
    if (!access) return std::unexpected(std::move(access.error()));
    auto listed = core::master_layout_list(access->model(), *index);
    if (!listed) return std::unexpected(map_core_error(std::move(listed.error())));
    layouts = std::move(*listed);
  }
  std::vector<Ref> handles;
  // Handles follow the order of the core's list. A master without layouts gives an empty tuple,
  // and one failed handle fails the whole call.
  for (uint64_t layout : layouts) {
    auto handle = new_layout_handle(slide_master_presentation_of(self), layout);
    if (!handle) return std::unexpected(std::move(handle.error()));
    handles.push_back(std::move(*handle));
  }
  return tuple_of(std::move(handles));
}

// Equal when both name the same master part of one presentation; no
// liveness check, so the answer never changes over the handles' lives.
PyObject* master_compare(PyObject* a, PyObject* b, int op) noexcept {
  // Ordering operators and operands of another type get NotImplemented, which lets Python try the
  // other operand or its default. The type test also has to come before the casts below, as they
  // assume both objects hold a MasterPayload.
  if ((op != Py_EQ && op != Py_NE) || Py_TYPE(a) != Py_TYPE(b)) Py_RETURN_NOTIMPLEMENTED;
  const MasterPayload& left = object_cast<MasterPayload>(a)->value;
  const MasterPayload& right = object_cast<MasterPayload>(b)->value;
  // The presentation is compared by identity and the part name by value. Two handles made
  // separately for one master are therefore equal, while equal part names in two presentations are
  // not enough.
  bool equal = left.presentation.get() == right.presentation.get() &&
               left.part_name == right.part_name;
  // One expression serves both operators: with unequal handles and `!=`, false == false gives
  // True. Borrowing and then releasing hands the caller a reference of its own, as a comparison
  // slot must.
  return Ref::borrow(equal == (op == Py_EQ) ? Py_True : Py_False).release();
}

constexpr Member kSlideMasterMembers[] = {
    prop<&master_element>("element", "The master part's raw XML, read and replaced with checks."),
    prop<&master_theme>("theme", "The theme this master uses, read when accessed."),
    prop<&master_shapes>("shapes"),
    prop<&master_placeholders>("placeholders"),
    prop<&master_background>("background"),
    prop<&master_text_styles>("text_styles"),
    prop<&master_slide_layouts>("slide_layouts",
                                "The layouts this master owns, as `prs.slide_layouts` members."),
};

// ---- the collection ---------------------------------------------------------

uint64_t master_count(const core::Presentation& model) {
  return model.presentation_part.get().slide_masters.size();
}
// Constant so that the length and subscript slots can take it as a template argument; the iterator
// below uses the same count for its check.
constexpr CollectionKind kMasters{{"slide master collection", ".slide_masters"}, &master_count,
                                  "slide master", &new_slide_master_handle};

// A snapshot: every handle is made now, so later edits change nothing of
// what the iteration yields.
PyResult<Ref> slide_master_collection_iter(HandleObject& self) {
  // The count is read once and bounds the loop. With no masters the loop is skipped and the
  // iterator is empty at once; if one handle fails, no iterator is returned at all.
  auto count = live_count(as_pyobject(&self), self.value, kMasters);
  if (!count) return std::unexpected(std::move(count.error()));
  std::vector<Ref> handles;
  for (uint64_t i = 0; i < *count; ++i) {
    auto handle = new_slide_master_handle(self.value.presentation.get(), i);
    if (!handle) return std::unexpected(std::move(handle.error()));
    handles.push_back(std::move(*handle));
  }
  return tuple_iterator(std::move(handles));
}

// No iterator class is needed beside this table, because the iter slot returns an iterator over a
// tuple.
constexpr Member kSlideMasterCollectionMembers[] = {
    len_slot<&collection_length<kMasters>>(),
    subscript_slot<&collection_subscript<kMasters>>(),
    iter_slot<&slide_master_collection_iter>(),
};

}  // namespace

// Built on MasterPayload instead of the common handle payload, since master_compare reads the part
// name stored there.
constinit ClassDef kSlideMasterClass = class_def<MasterPayload>(
    "SlideMaster", nullptr, kSlideMasterMembers, Equality::kOwn, &master_compare);
constinit ClassDef kSlideMasterCollectionClass =
    handle_class("SlideMasterCollection", nullptr, kSlideMasterCollectionMembers);

}  // namespace quarn::py
