// The Chart view of a chart frame and its ChartSeries values: the chart
// type, categories and series read from the chart part, and the legend read
// and set by splices into it.
#include "chart/detection.hh"
#include "chart/legend.hh"
#include "chart/legend_edit.hh"
#include "chart/projection.hh"
#include "core/chart_edit.hh"
#include "py/classes/presentation_support.hh"
#include "py/classes/shape_support.hh"
#include "py/core_error.hh"
#include "py/liveness.hh"

namespace quarn::py {
namespace {

constexpr HandleKind kChartHandle{"chart", ".chart"};

struct ChartOwner {
  uint64_t slide = 0;
  uint32_t shape_id = 0;
};

PyResult<ChartOwner> chart_owner(const core::Presentation& model, const DocumentLedger& ledger,
                                 const HandleIdentity* identity) {
  if (identity == nullptr) return std::unexpected(PyError::builtin(PyExc_IndexError, "chart owner is absent"));
  auto part = part_and_chain(identity->path);
  if (!part) return std::unexpected(std::move(part.error()));
  if (part->owner.type != core::PartOwnerType::kSlide)
    return std::unexpected(PyError::builtin(PyExc_IndexError, "slide index is missing"));
  auto id = qualified_shape_id(model, ledger, *identity);
  if (!id) return std::unexpected(std::move(id.error()));
  return ChartOwner{part->owner.index, *id};
}

PyError chart_failure(const char* phrase, const chart::ChartError& e) {
  return map_core_error(core::PresentationError::mutation(core::PresentationErrorCode::kInvalidChartMutation,
                                                          phrase, chart::to_string(e)));
}

// The chart part's bytes, read under a shared borrow, handed to `read`.
template <class Read>
auto read_chart_bytes(HandleObject& self, const char* phrase, bool workbook, Read&& read)
    -> decltype(read(std::string_view())) {
  auto access = Access::begin(self, kChartHandle);
  if (!access) return std::unexpected(std::move(access.error()));
  auto owner = chart_owner(access->model(), access->ledger(), access->owner());
  if (!owner) return std::unexpected(std::move(owner.error()));
  std::string part;
  if (workbook) {
    auto at = core::locate_chart_workbook(access->model(), owner->slide, owner->shape_id, phrase);
    if (!at) return std::unexpected(map_core_error(std::move(at.error())));
    part = at->chart_part_name;
  } else {
    auto at = core::locate_chart_part(access->model(), owner->slide, owner->shape_id, phrase);
    if (!at) return std::unexpected(map_core_error(std::move(at.error())));
    part = at->chart_part_name;
  }
  auto bytes = opc::part_bytes(access->model().package, part);
  if (!bytes) return std::unexpected(map_core_error(core::PresentationError::missing_part(part)));
  return read(*bytes);
}

PyResult<std::optional<int64_t>> chart_type(HandleObject& self) {
  return read_chart_bytes(self, "read chart type", false,
                          [](std::string_view bytes) -> PyResult<std::optional<int64_t>> {
                            auto type = chart::detect_chart_type(bytes);
                            if (!type) return std::unexpected(chart_failure("read chart type", type.error()));
                            return *type;
                          });
}

PyResult<chart::ChartDataProjection> read_chart_data(HandleObject& self) {
  return read_chart_bytes(self, "read chart data", true,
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
    auto item = make_instance(kChartSeriesClass, std::move(s));
    if (!item) return item;
    items.push_back(std::move(*item));
  }
  return tuple_of(std::move(items));
}

PyResult<chart::LegendScalars> read_legend(HandleObject& self) {
  return read_chart_bytes(self, "read chart legend", true, [](std::string_view bytes) -> PyResult<chart::LegendScalars> {
    auto state = chart::read_chart_legend(bytes);
    if (!state) return std::unexpected(chart_failure("read chart legend", state.error()));
    return *state;
  });
}

PyResult<bool> chart_has_legend(HandleObject& self) {
  auto s = read_legend(self);
  if (!s) return std::unexpected(std::move(s.error()));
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

// The legend edit on a clone, published only when the package changed.
PyResult<void> edit_legend(HandleObject& self, const chart::LegendEdit& edit) {
  auto begun = Mutation::begin(self, kChartHandle, "Chart legend", AbsentOwner{nullptr, "chart owner is absent"});
  if (!begun) return std::unexpected(std::move(begun.error()));
  Mutation& m = *begun;
  auto owner = chart_owner(m.current(), m.ledger(), &m.owner());
  if (!owner) return std::unexpected(std::move(owner.error()));
  if (auto done = core::set_chart_legend_core(m.edited(), owner->slide, owner->shape_id, edit); !done)
    return std::unexpected(map_core_error(std::move(done.error())));
  auto changed = m.package_changed();
  if (!changed) return std::unexpected(std::move(changed.error()));
  if (!*changed) return {};
  return m.commit_unchanged();
}

PyResult<void> set_chart_has_legend(HandleObject& self, Arg value) {
  if (!PyBool_Check(value.object)) return std::unexpected(PyError::builtin(PyExc_TypeError, "has_legend requires bool"));
  chart::LegendEdit edit;
  edit.presence = value.object == Py_True ? chart::LegendPresence::Add : chart::LegendPresence::Remove;
  return edit_legend(self, edit);
}

PyResult<void> set_chart_legend_position(HandleObject& self, Arg value) {
  if (!PyUnicode_Check(value.object))
    return std::unexpected(PyError::builtin(PyExc_TypeError, "legend_position requires str"));
  Py_ssize_t size = 0;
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
  edit.overlay = value.object == Py_True;
  return edit_legend(self, edit);
}

using SeriesObject = Object<chart::ChartSeriesData>;
std::string series_name(SeriesObject& self) { return self.value.name; }
std::vector<double> series_values(SeriesObject& self) { return self.value.values; }

constexpr Member kChartMembers[] = {
    prop<&chart_type>("chart_type"),
    prop<&chart_categories>("categories"),
    prop<&chart_series>("series"),
    prop<&chart_has_legend, &set_chart_has_legend>("has_legend"),
    prop<&chart_legend_position, &set_chart_legend_position>("legend_position"),
    prop<&chart_legend_overlay, &set_chart_legend_overlay>("legend_overlay"),
};

constexpr Member kChartSeriesMembers[] = {
    prop<&series_name>("name"),
    prop<&series_values>("values"),
};

}  // namespace

constinit ClassDef kChartClass = handle_class("Chart", nullptr, kChartMembers);
constinit ClassDef kChartSeriesClass =
    class_def<chart::ChartSeriesData>("ChartSeries", nullptr, kChartSeriesMembers);

}  // namespace quarn::py
