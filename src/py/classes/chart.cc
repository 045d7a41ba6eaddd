// The Chart view of a chart frame and its ChartSeries values: the chart
// type, categories and series read from the chart part, and the legend read
// and set by splices into it.
#include "chart/detection.hh"
#include "chart/legend.hh"
#include "chart/legend_edit.hh"
#include "chart/new_chart.hh"
#include "chart/projection.hh"
#include "core/chart_edit.hh"
#include "py/classes/presentation_support.hh"
#include "py/classes/shape_support.hh"
#include "py/core_error.hh"
#include "py/liveness.hh"
#include "py/proofs.hh"

namespace quarn::py {
namespace {

// Chart reads and chart edits both start from this kind and suffix.
constexpr HandleKind kChartHandle{"chart", ".chart"};

// The address the core chart functions take. It is worked out again for each call and not stored,
// because the slide index depends on the document's current order.
struct ChartOwner {
  uint64_t slide = 0;
  uint32_t shape_id = 0;
};

PyResult<ChartOwner> chart_owner(const core::Presentation& model, const DocumentLedger& ledger,
                                 const HandleIdentity* identity) {
  // The read path passes a pointer that can be null; the edit paths pass the address of the
  // mutation's owner.
  if (identity == nullptr) return std::unexpected(PyError::builtin(PyExc_IndexError, "chart owner is absent"));
  auto part = part_and_chain(identity->path);
  if (!part) return std::unexpected(std::move(part.error()));
  // The index is only meaningful together with its owner type. Without this test a chart on layout
  // 2 would be looked up on slide 2.
  if (part->owner.type != core::PartOwnerType::kSlide)
    return std::unexpected(PyError::builtin(PyExc_IndexError, "slide index is missing"));
  auto id = qualified_shape_id(model, ledger, *identity);
  if (!id) return std::unexpected(std::move(id.error()));
  return ChartOwner{part->owner.index, *id};
}

// `phrase` names the operation in the message. Reads and edits share the one error code, so the
// phrase is what tells them apart.
PyError chart_failure(const char* phrase, const chart::ChartError& e) {
  return map_core_error(core::PresentationError::mutation(core::PresentationErrorCode::kInvalidChartMutation,
                                                          phrase, chart::to_string(e)));
}

// The chart part's bytes, read under a shared borrow, handed to `read`.
// Reading needs the chart part alone: a chart linked to an outside
// workbook, or to none, still answers its type, data and legend.
template <class Read>
auto read_chart_bytes(HandleObject& self, const char* phrase, Read&& read) -> decltype(read(std::string_view())) {
  // `access` lives until `read` has returned, which keeps the bytes valid while they are parsed. A
  // callback must return data of its own and not a view into them.
  auto access = Access::begin(self, kChartHandle);
  if (!access) return std::unexpected(std::move(access.error()));
  auto owner = chart_owner(access->model(), access->ledger(), access->owner());
  if (!owner) return std::unexpected(std::move(owner.error()));
  auto at = core::locate_chart_part(access->model(), owner->slide, owner->shape_id, phrase);
  if (!at) return std::unexpected(map_core_error(std::move(at.error())));
  auto bytes = opc::part_bytes(access->model().package, at->chart_part_name);
  // The chart part can be located by name and still have no bytes in the package; that is reported
  // as a missing part under its name.
  if (!bytes) return std::unexpected(map_core_error(core::PresentationError::missing_part(at->chart_part_name)));
  return read(*bytes);
}

PyResult<std::optional<int64_t>> chart_type(HandleObject& self) {
  return read_chart_bytes(self, "read chart type",
                          [](std::string_view bytes) -> PyResult<std::optional<int64_t>> {
                            auto type = chart::detect_chart_type(bytes);
                            if (!type) return std::unexpected(chart_failure("read chart type", type.error()));
                            // An empty optional is a successful read and converts to None; an
                            // exception is raised only when detection itself fails.
                            return *type;
                          });
}

// Categories, series and the check at the start of `chart_replace_data` share this projection.
// Each call parses the chart part again.
PyResult<chart::ChartDataProjection> read_chart_data(HandleObject& self) {
  return read_chart_bytes(self, "read chart data",
                          [](std::string_view bytes) -> PyResult<chart::ChartDataProjection> {
                            auto data = chart::project_chart_data(bytes);
                            if (!data) return std::unexpected(chart_failure("read chart data", data.error()));
                            return std::move(*data);
                          });
}

PyResult<Ref> chart_categories(HandleObject& self) {
  auto data = read_chart_data(self);
  if (!data) return std::unexpected(std::move(data.error()));
  std::vector<Ref> items;
  // The projection belongs to this call, so its strings can be moved out. The tuple is a snapshot
  // that later edits do not alter.
  for (std::string& c : data->data.categories) {
    auto item = to_python(std::move(c));
    if (!item) return item;
    items.push_back(std::move(*item));
  }
  return tuple_of(std::move(items));
}

PyResult<Ref> chart_series(HandleObject& self) {
  auto data = read_chart_data(self);
  if (!data) return std::unexpected(std::move(data.error()));
  std::vector<Ref> items;
  for (chart::ChartSeriesData& s : data->data.series) {
    // Each series is moved into an object that owns its name and values. It is not a handle into
    // the document, so it keeps its data after the chart is changed.
    auto item = make_instance(kChartSeriesClass, std::move(s));
    if (!item) return item;
    items.push_back(std::move(*item));
  }
  return tuple_of(std::move(items));
}

PyResult<chart::LegendScalars> read_legend(HandleObject& self) {
  return read_chart_bytes(self, "read chart legend", [](std::string_view bytes) -> PyResult<chart::LegendScalars> {
    auto state = chart::read_chart_legend(bytes);
    if (!state) return std::unexpected(chart_failure("read chart legend", state.error()));
    return *state;
  });
}

PyResult<bool> chart_has_legend(HandleObject& self) {
  auto s = read_legend(self);
  if (!s) return std::unexpected(std::move(s.error()));
  // This is the one getter that looks at `present`. Position and overlay are returned as the
  // reader supplies them, with or without a legend.
  return s->present;
}

PyResult<std::string> chart_legend_position(HandleObject& self) {
  auto s = read_legend(self);
  if (!s) return std::unexpected(std::move(s.error()));
  return std::string(chart::legend_position_token(s->position));
}

PyResult<bool> chart_legend_overlay(HandleObject& self) {
  auto s = read_legend(self);
  if (!s) return std::unexpected(std::move(s.error()));
  return s->overlay;
}

// The legend edit on a clone, published only when the chart changed.
PyResult<void> edit_legend(HandleObject& self, const chart::LegendEdit& edit) {
  // All three legend setters end here, each with one field of the edit filled in. They check their
  // argument first, so a bad value never opens a mutation.
  auto begun = Mutation::begin(self, kChartHandle, "Chart legend", AbsentOwner{nullptr, "chart owner is absent"});
  if (!begun) return std::unexpected(std::move(begun.error()));
  Mutation& m = *begun;
  // The address is resolved in the current document and then applied to the clone, which still has
  // the same slides and shapes at this point.
  auto owner = chart_owner(m.current(), m.ledger(), &m.owner());
  if (!owner) return std::unexpected(std::move(owner.error()));
  // The chart's parts are published only when their bytes changed.
  auto changed = core::set_chart_legend_core(m.edited(), owner->slide, owner->shape_id, edit);
  if (!changed) return std::unexpected(map_core_error(std::move(changed.error())));
  // Returning without a commit drops the clone, so an edit that leaves the chart's bytes as they
  // were succeeds and publishes nothing.
  if (!*changed) return {};
  return m.commit_unchanged();
}

PyResult<void> set_chart_has_legend(HandleObject& self, Arg value) {
  // Stricter than `FromPython<bool>`: NumPy's boolean scalar is refused here, as are 0 and 1.
  if (!PyBool_Check(value.object)) return std::unexpected(PyError::builtin(PyExc_TypeError, "has_legend requires bool"));
  chart::LegendEdit edit;
  // Only the presence is set; position and overlay keep the defaults of `LegendEdit`.
  edit.presence = value.object == Py_True ? chart::LegendPresence::Add : chart::LegendPresence::Remove;
  return edit_legend(self, edit);
}

PyResult<void> set_chart_legend_position(HandleObject& self, Arg value) {
  if (!PyUnicode_Check(value.object))
    return std::unexpected(PyError::builtin(PyExc_TypeError, "legend_position requires str"));
  Py_ssize_t size = 0;
  // The UTF-8 buffer belongs to the str object, so the view made from it is good only while the
  // argument is alive.
  const char* text = PyUnicode_AsUTF8AndSize(value.object, &size);
  if (text == nullptr) return std::unexpected(fetch_error());
  auto position = chart::parse_legend_position(std::string_view(text, size_t(size)));
  if (!position) return std::unexpected(PyError::builtin(PyExc_ValueError, chart::to_string(position.error())));
  chart::LegendEdit edit;
  edit.position = *position;
  return edit_legend(self, edit);
}

PyResult<void> set_chart_legend_overlay(HandleObject& self, Arg value) {
  if (!PyBool_Check(value.object))
    return std::unexpected(PyError::builtin(PyExc_TypeError, "legend_overlay requires bool"));
  chart::LegendEdit edit;
  // Python has exactly one True object, so after the type check comparing pointers is enough.
  edit.overlay = value.object == Py_True;
  return edit_legend(self, edit);
}

// ------------------------------------------------------ chart data input


PyError not_instance(PyObject* o, const char* expected) {
  // Differs from `not_instance_error` for None: this gives "'NoneType' object is not an instance
  // of 'str'", the other "'None' is not an instance of 'str'".
  return PyError::builtin(PyExc_TypeError, "'" + type_name(o) + "' object is not an instance of '" + expected + "'");
}

PyResult<std::string> text_of(PyObject* o) {
  if (!PyUnicode_Check(o)) return std::unexpected(not_instance(o, "str"));
  Py_ssize_t size = 0;
  const char* text = PyUnicode_AsUTF8AndSize(o, &size);
  // A str can still fail here: one holding a lone surrogate has no UTF-8 form, and Python's own
  // exception is passed on.
  if (text == nullptr) return std::unexpected(fetch_error());
  return std::string(text, size_t(size));
}

// A sequence's items, one str refused as a whole.
template <class Item>
PyResult<std::vector<Item>> sequence_of(PyObject* o, Item (*)(void), PyResult<Item> (*convert)(PyObject*)) {
  // A str passes the sequence check, so without this test the categories "Q1" would be read as
  // two, "Q" and "1".
  if (PyUnicode_Check(o))
    return std::unexpected(PyError::builtin(PyExc_TypeError, "expected a sequence, not a single str"));
  if (!PySequence_Check(o)) return std::unexpected(not_instance(o, "Sequence"));
  Ref iterator = Ref::steal(PyObject_GetIter(o));
  if (!iterator) return std::unexpected(fetch_error());
  std::vector<Item> out;
  // The size only reserves space; the iterator decides how many items there are. A `__len__` that
  // raises is therefore cleared and the read goes on.
  const Py_ssize_t hint = PySequence_Size(o);
  if (hint > 0) out.reserve(size_t(hint));
  else PyErr_Clear();
  while (true) {
    Ref item = Ref::steal(PyIter_Next(iterator.get()));
    // PyIter_Next returns null both at the end and on an error, and only the pending exception
    // separates the two. Without the check a generator-like sequence that raises halfway would
    // pass as a short one.
    if (!item) {
      if (PyErr_Occurred()) return std::unexpected(fetch_error());
      return out;
    }
    // `item` holds the reference during the conversion, so the converter may use borrowed parts of
    // it but must return its own copy.
    auto value = convert(item.get());
    if (!value) return std::unexpected(std::move(value.error()));
    out.push_back(std::move(*value));
  }
}

// Passed as the unnamed first argument of `sequence_of`, which does not call it; its return type
// agrees with the converter's on what `Item` is.
std::string no_text() { return {}; }
double no_number() { return 0; }

PyResult<double> number_of(PyObject* o) {
  // Ints and objects with `__float__` are accepted as well as floats. None raises TypeError, so it
  // cannot stand for a gap in a series.
  const double v = PyFloat_AsDouble(o);
  if (v == -1.0 && PyErr_Occurred()) return std::unexpected(fetch_error());
  return v;
}

// On success the result is the same borrowed pointer that came in. Callers use it only as a pass
// mark and then index the tuple themselves, which the exact length makes valid.
PyResult<PyObject*> tuple_items(PyObject* o, Py_ssize_t expected) {
  if (!PyTuple_Check(o)) return std::unexpected(not_instance(o, "tuple"));
  if (PyTuple_Size(o) != expected)
    return std::unexpected(PyError::builtin(PyExc_ValueError, "expected tuple of length " + std::to_string(expected) +
                                                                  ", but got tuple of length " +
                                                                  std::to_string(PyTuple_Size(o))));
  return o;
}

chart::ChartSeriesData no_series() { return {}; }

// Turns a pair such as ("Sales", [1, 2.5]) into the name "Sales" and the values 1.0 and 2.5. The
// items are borrowed from the tuple, which the caller keeps alive.
PyResult<chart::ChartSeriesData> series_of(PyObject* o) {
  auto pair = tuple_items(o, 2);
  if (!pair) return std::unexpected(std::move(pair.error()));
  auto name = text_of(PyTuple_GetItem(o, 0));
  if (!name) return std::unexpected(std::move(name.error()));
  auto values = sequence_of(PyTuple_GetItem(o, 1), &no_number, &number_of);
  if (!values) return std::unexpected(std::move(values.error()));
  return chart::ChartSeriesData{std::move(*name), std::move(*values)};
}

// The chart data object's `_data()`: (categories, series, number format).
PyResult<chart::ChartDataInput> extract_chart_data_input(PyObject* data) {
  // `result` must live to the end of the function, since the three items read below are borrowed
  // from it.
  Ref result = Ref::steal(PyObject_CallMethod(data, "_data", nullptr));
  if (!result) return std::unexpected(fetch_error());
  auto items = tuple_items(result.get(), 3);
  if (!items) return std::unexpected(std::move(items.error()));
  chart::ChartDataInput input;
  auto categories = sequence_of(PyTuple_GetItem(result.get(), 0), &no_text, &text_of);
  if (!categories) return std::unexpected(std::move(categories.error()));
  input.categories = std::move(*categories);
  auto series = sequence_of(PyTuple_GetItem(result.get(), 1), &no_series, &series_of);
  if (!series) return std::unexpected(std::move(series.error()));
  input.series = std::move(*series);
  PyObject* format = PyTuple_GetItem(result.get(), 2);
  // None leaves `number_format` at its default; anything else has to be a str.
  if (format != Py_None) {
    auto text = text_of(format);
    if (!text) return std::unexpected(std::move(text.error()));
    input.number_format = std::move(*text);
  }
  return input;
}

PyResult<void> chart_replace_data(HandleObject& self, Arg chart_data) {
  // The chart's own kind decides the rules the new data must meet.
  auto current = read_chart_data(self);
  // Only the success of this read counts below. A stale handle or a chart that cannot be projected
  // fails here, before `_data()` is called.
  if (!current) return std::unexpected(std::move(current.error()));
  // `_data()` and the iteration over its results run Python code that may use the same
  // presentation, so the input is copied into native values before the mutation begins.
  auto input = extract_chart_data_input(chart_data.object);
  if (!input) return std::unexpected(std::move(input.error()));
  auto begun = Mutation::begin(self, kChartHandle, "Chart.replace_data", AbsentOwner{nullptr, "chart owner is absent"});
  if (!begun) return std::unexpected(std::move(begun.error()));
  Mutation& m = *begun;
  // The owner is looked up again inside the mutation, because the Python code above may have moved
  // slides or shapes since the first read.
  auto owner = chart_owner(m.current(), m.ledger(), &m.owner());
  if (!owner) return std::unexpected(std::move(owner.error()));
  // The chart's parts are published only when their bytes changed.
  auto changed = core::replace_chart_data_core(m.edited(), owner->slide, owner->shape_id, *input);
  if (!changed) return std::unexpected(map_core_error(std::move(changed.error())));
  // Data that leaves the chart's bytes unchanged ends here as a success, and the clone is dropped.
  if (!*changed) return {};
  return m.commit_unchanged();
}

using SeriesObject = Object<chart::ChartSeriesData>;
// The two series getters read the object's own payload, with no document borrow and no
// stale-handle check.
std::string series_name(SeriesObject& self) { return self.value.name; }
// Returns a copy, so changing the list Python receives does not change the series.
std::vector<double> series_values(SeriesObject& self) { return self.value.values; }

constexpr Member kChartMembers[] = {
    prop<&chart_type>("chart_type"),
    prop<&chart_categories>("categories"),
    prop<&chart_series>("series"),
    method<&chart_replace_data, "replace_data(chart_data)">(""),
    prop<&chart_has_legend, &set_chart_has_legend>("has_legend"),
    prop<&chart_legend_position, &set_chart_legend_position>("legend_position"),
    prop<&chart_legend_overlay, &set_chart_legend_overlay>("legend_overlay"),
};

constexpr Member kChartSeriesMembers[] = {
    prop<&series_name>("name"),
    prop<&series_values>("values"),
};

}  // namespace

PyResult<Ref> shape_collection_add_chart(HandleObject& self, Arg chart_type, int64_t left, int64_t top,
                                         int64_t width, int64_t height, Arg chart_data) {
  // bool is a subclass of int, so True would otherwise be read as 1 and add the chart kind listed
  // under that value.
  if (PyBool_Check(chart_type.object))
    return std::unexpected(PyError::builtin(PyExc_TypeError, "chart type must be an XL_CHART_TYPE integer"));
  const long long type = PyLong_AsLongLong(chart_type.object);
  // -1 alone proves nothing; it is a failure only with an exception pending. A real -1 goes on to
  // the table and is refused there as unsupported.
  if (type == -1 && PyErr_Occurred()) return std::unexpected(fetch_error());
  // The accepted types are exactly these seven. 51 selects `kColumnClustered`, while 52 matches no
  // row, leaves `kind` empty and raises ValueError.
  constexpr std::pair<long long, chart::ChartKind> kKinds[] = {
      {51, chart::kColumnClustered}, {65, chart::kLineMarkers}, {5, chart::kPie}, {-4120, chart::kDoughnut},
      {1, chart::kArea},            {74, chart::kScatterLines}, {81, chart::kRadarMarkers}};
  std::optional<chart::ChartKind> kind;
  for (const auto& [value, k] : kKinds)
    if (value == type) kind = k;
  if (!kind)
    return std::unexpected(
        PyError::builtin(PyExc_ValueError, "unsupported XL_CHART_TYPE value " + std::to_string(type)));
  // As in `chart_replace_data`, the Python side is read in full before the mutation begins.
  auto input = extract_chart_data_input(chart_data.object);
  if (!input) return std::unexpected(std::move(input.error()));
  // Declared outside the block because it outlives the mutation: the block's end closes the edit,
  // and the handle is then made against the published document.
  std::optional<OwnerPath> added_path;
  {
    auto begun = Mutation::begin(self, kShapeCollectionHandle, "ShapeCollection.add_chart",
                                 AbsentOwner{nullptr, "owner is absent"});
    if (!begun) return std::unexpected(std::move(begun.error()));
    Mutation& m = *begun;
    auto part = part_and_chain(m.owner().path);
    if (!part) return std::unexpected(std::move(part.error()));
    // A non-empty chain means the collection lies inside a shape of the slide, such as a group,
    // and is refused.
    if (part->owner.type != core::PartOwnerType::kSlide || !part->chain.empty())
      return std::unexpected(PyError::builtin(PyExc_ValueError, "charts are added to the shapes of a slide"));
    auto added = core::add_chart_core(m.edited(), part->owner.index, *kind, left, top, width, height, *input);
    if (!added) return std::unexpected(map_core_error(std::move(added.error())));
    // Counted in the edited document after the chart went in, so the chart is the last member:
    // with 4 members its index is 3. The zero test below keeps `count - 1` from wrapping round.
    const uint64_t count = members_at(m.edited(), m.owner().path);
    added_path = m.owner().path.try_clone();
    // The path is completed before publishing, so a failure here leaves the document without the
    // chart and not with a chart whose handle could not be made.
    if (!added_path || count == 0 || !added_path->try_push(SegmentKind::kShape, count - 1))
      return std::unexpected(PyError::builtin(PyExc_MemoryError, "captured owner path allocation failed"));
    // Every owner stays where it was: prepared from the slide's owners.
    auto prepared = m.prepare_in_place();
    if (!prepared) return std::unexpected(std::move(prepared.error()));
    // The edit becomes the document only at this call; each earlier return drops it with the
    // mutation.
    if (auto done = m.publish(std::move(*prepared)); !done) return std::unexpected(std::move(done.error()));
  }
  return new_shape_handle(self.value.presentation.get(), *added_path);
}

// A Chart holds a handle that is resolved on each use, while a ChartSeries holds its data directly
// as its payload.
constinit ClassDef kChartClass = handle_class("Chart", nullptr, kChartMembers);
constinit ClassDef kChartSeriesClass =
    class_def<chart::ChartSeriesData>("ChartSeries", nullptr, kChartSeriesMembers);

}  // namespace quarn::py
