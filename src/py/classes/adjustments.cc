// The adjust values of one auto shape's preset geometry, read as floats
// where 1.0 stands for the guide value 100000. The names and their order
// come from the preset's definition; the shape's own a:avLst only
// overrides values.
#include "py/classes/adjustments.hh"

#include <cmath>

#include "core/shape_edit.hh"
#include "dml/geometry_reader.hh"
#include "dml/preset_catalogue.hh"
#include "py/classes/presentation_support.hh"
#include "py/core_error.hh"
#include "py/liveness.hh"
#include "xml/attributes.hh"
#include "xml/tokenizer.hh"

namespace quarn::py {
namespace {

// Malformed preset XML and a bad guide list both become one shape-mutation error for the operation
// "read adjustments", so they reach Python through the same mapping as other core errors.
PyError read_failure(std::string reason) {
  return map_core_error(core::PresentationError::shape_mutation("read adjustments", std::move(reason)));
}

// A formula is a value only as "val" with one literal operand.
std::optional<double> literal_value(const dml::GeometryGuide& guide) {
  // The size test has to come before `operands[0]` is touched. An empty result means "no usable
  // number" and is not an error: the caller tries another source or leaves the guide out.
  if (guide.operation != dml::GuideOperation::Val || guide.operands.size() != 1 ||
      !guide.operands[0].is_literal()) {
    return std::nullopt;
  }
  return guide.operands[0].number();
}

// The a:avLst of a stored definition: the first element named avLst, any
// prefix; none (an empty-element list included) gives no guides.
PyResult<dml::GuideList> definition_guides(std::string_view definition) {
  xml::Reader reader(definition);
  while (true) {
    auto event = reader.next();
    if (!event) return std::unexpected(read_failure(xml::to_string(xml::OxmlError(event.error()))));
    if (event->kind == xml::EventKind::kEof) return dml::GuideList{};
    // End tags and text fail `is_element()` and are passed over, so the scan stops only at a start
    // or empty tag.
    if (!event->is_element() || xml::local_name(event->name()) != "avLst") continue;
    if (event->kind == xml::EventKind::kEmpty) return dml::GuideList{};
    // The same reader carries on from just after the avLst start tag, so nothing may be consumed
    // between the match and this call.
    auto list = dml::read_guide_list(reader, "avLst");
    if (!list) return std::unexpected(read_failure(dml::fmt_geometry_error(list.error())));
    return std::move(*list);
  }
}

}  // namespace

PyResult<std::vector<Adjustment>> read_shape_adjustments(HandleObject& self) {
  return read_shape(
      self,
      [](const ShapeRead& read) -> PyResult<std::vector<Adjustment>> {
        // A missing shape is an index error, while the checks below return an empty list as a
        // success, so `len()` of such a shape is 0.
        if (read.shape == nullptr) return std::unexpected(shape_index_error());
        std::vector<Adjustment> adjustments;
        const auto* sp = read.shape->sp();
        if (sp == nullptr || !sp->shape_properties.geometry) return adjustments;
        const auto* preset = std::get_if<dml::PresetGeometry>(&*sp->shape_properties.geometry);
        if (preset == nullptr) return adjustments;
        auto definition = dml::preset_geometry_definition(preset->preset);
        if (!definition) return adjustments;
        auto guides = definition_guides(*definition);
        if (!guides) return std::unexpected(std::move(guides.error()));
        // The definition drives the loop, so its order decides the positions, and a guide found
        // only in the shape's own list is ignored.
        for (const dml::GeometryGuide& guide : guides->guides) {
          std::optional<double> value;
          if (preset->adjust_list) {
            for (const dml::GeometryGuide& own : preset->adjust_list->guides) {
              if (own.name == guide.name) {
                // The first own guide with the name ends the search even if its formula is not
                // literal. An own "val 25000" over a definition's "val 16667" gives 25000; an own
                // formula that computes something leaves `value` empty, and 16667 is used.
                value = literal_value(own);
                break;
              }
            }
          }
          if (!value) value = literal_value(guide);
          // A guide without a literal in either list is skipped and later ones move down. Indexes
          // therefore count entries of this list, not of the definition, which is why reading and
          // assigning an item both go through this function.
          if (value) adjustments.push_back({guide.name, *value});
        }
        return adjustments;
      },
      kAdjustmentsHandle);
}

namespace {

PyResult<uint64_t> adjustments_len(HandleObject& self) {
  // Nothing is cached: the length comes from a fresh read of the document, as do iteration and
  // item access.
  auto list = read_shape_adjustments(self);
  if (!list) return std::unexpected(std::move(list.error()));
  return list->size();
}

PyResult<Ref> adjustments_iter(HandleObject& self) {
  auto list = read_shape_adjustments(self);
  if (!list) return std::unexpected(std::move(list.error()));
  // The values are copied into a list and its iterator is returned. The iterator keeps that list
  // alive, so assignments made during a loop do not change the numbers it yields.
  Ref values = Ref::steal(PyList_New(Py_ssize_t(list->size())));
  if (!values) return fetch_error();
  for (size_t i = 0; i < list->size(); ++i) {
    PyObject* number = PyFloat_FromDouble((*list)[i].value / 100000.0);
    if (number == nullptr) return fetch_error();
    // PyList_SetItem takes over the reference to `number`, so it must not be released here.
    PyList_SetItem(values.get(), Py_ssize_t(i), number);
  }
  Ref iterator = Ref::steal(PyObject_GetIter(values.get()));
  if (!iterator) return fetch_error();
  return iterator;
}

PyResult<double> adjustments_getitem(HandleObject& self, Arg key) {
  // Converting the index can run the key's `__index__`, which may edit the document, so it happens
  // before the adjustments are read.
  auto index = FromPython<int64_t>::convert(key.object);
  if (!index) {
    index.error().note_argument("index");
    return std::unexpected(std::move(index.error()));
  }
  auto list = read_shape_adjustments(self);
  if (!list) return std::unexpected(std::move(list.error()));
  auto at = normalize_index(*index, int64_t(list->size()), "adjustment");
  if (!at) return std::unexpected(std::move(at.error()));
  // The raw guide value is scaled for Python: 16667 is returned as 0.16667.
  return (*list)[size_t(*at)].value / 100000.0;
}

// Sets the guide of that name in the shape's own a:avLst on a copy of the
// document and installs the copy once its part writes: no revision is
// published and no handle is retired.
PyResult<void> set_adjustment(HandleObject& self, const std::string& name, double value) {
  auto document = DocumentBorrow::exclusive(self.value.presentation.get());
  if (!document) return std::unexpected(std::move(document.error()));
  DocumentState& state = document_of(self.value);
  // The value's conversion ran Python code since the first check, which may
  // have removed the shape: that is a stale handle, not a missing index.
  if (auto stale = handle_error_for(self.value.presentation.get(), state.ledger, self.value,
                                    kAdjustmentsHandle.kind, kAdjustmentsHandle.suffix)) {
    return std::unexpected(std::move(*stale));
  }
  // The path is rebuilt from the handle's identity under the exclusive borrow, so it describes the
  // document as it is now and not as it was when the index was resolved.
  auto owner = build_owner_path(state.model, state.ledger, self.value.identity);
  if (!owner) return std::unexpected(shape_index_error());
  auto where = part_and_chain(owner->path);
  if (!where) return std::unexpected(std::move(where.error()));
  // The chain must still lead to a shape in the owner's tree before it is passed on as an address;
  // an empty chain names no shape and is refused too.
  auto tree = core::read_owner_shape_tree(state.model, where->owner);
  if (!tree || where->chain.empty() || core::shape_at_path((*tree)->children, where->chain) == nullptr) {
    return std::unexpected(shape_index_error());
  }
  // The guide is addressed by name, so the position found earlier no longer matters here.
  auto done = core::set_adjustment_value(core::ShapeAddress{&state.model, where->owner, where->chain},
                                         name, value);
  if (!done) return std::unexpected(map_core_error(std::move(done.error())));
  return {};
}

}  // namespace

PyResult<void> adjustments_assign(HandleObject& self, Arg key, Arg value) {
  // Python uses this slot for `del` as well, without a value, so the test must come before
  // `value.object` is used.
  if (!value.given()) return std::unexpected(builtin_error(PyExc_NotImplementedError, "can't delete item"));
  auto index = FromPython<int64_t>::convert(key.object);
  if (!index) {
    index.error().note_argument("index");
    return std::unexpected(std::move(index.error()));
  }
  // The index is resolved to a guide before the new value is converted, so a bad index is reported
  // ahead of a bad value.
  auto list = read_shape_adjustments(self);
  if (!list) return std::unexpected(std::move(list.error()));
  auto at = normalize_index(*index, int64_t(list->size()), "adjustment");
  if (!at) return std::unexpected(std::move(at.error()));
  double number = PyFloat_AsDouble(value.object);
  // -1.0 is both a valid number and the error marker, so only a pending exception shows failure.
  if (number == -1.0 && PyErr_Occurred() != nullptr) {
    // The pending exception has to be cleared before `repr` runs Python code. Whatever the
    // conversion raised is replaced by the ValueError below, and a `repr` that fails leaves "?" in
    // its text.
    PyErr_Clear();
    std::string shown = "?";
    if (Ref repr = Ref::steal(PyObject_Repr(value.object))) {
      if (auto text = FromPython<std::string>::convert(repr.get())) shown = std::move(*text);
    } else {
      PyErr_Clear();
    }
    return std::unexpected(PyError::builtin(PyExc_ValueError, "adjustment value must be numeric, got " + shown));
  }
  // Truncated toward zero after the product, so 0.29 stores 28999.
  const double stored = std::isfinite(number) ? std::trunc(number * 100000.0) : number;
  // NaN and infinities skip the scaling and reach the core setter as they are. Finite negatives
  // also truncate toward zero: -0.000019 becomes -1, not -2.
  return set_adjustment(self, (*list)[size_t(*at)].name, stored);
}

constexpr Member kAdjustmentCollectionMembers[] = {
    len_slot<&adjustments_len>(),
    iter_slot<&adjustments_iter>(),
    subscript_slot<&adjustments_getitem>(),
    assign_subscript_slot<&adjustments_assign>(),
};

constinit ClassDef kAdjustmentCollectionClass = handle_class(
    "AdjustmentCollection",
    "The preset adjustments of one shape.\n\n"
    "Values are normalized so that 1.0 is the raw guide value 100000.",
    kAdjustmentCollectionMembers);

}  // namespace quarn::py
