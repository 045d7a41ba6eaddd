// TextFrame.fit_text: the one text member that releases the interpreter
// lock. It measures with the fit engine over a package built for the call
// and commits the result into the live document in place: no revision is
// published and every handle of the frame stays live.
#include <utility>

#include "core/fit_services.hh"
#include "py/classes/layout.hh"
#include "py/classes/presentation_output.hh"
#include "py/classes/text_support.hh"

namespace quarn::py {

namespace {

// Turns the Python arguments into C++ values, finds the text owner named by the handle's path,
// runs the fit engine and wraps its result for Python. The order matters: everything that touches
// Python objects happens before or after the stretch without the interpreter lock. The mutation
// stays open across that stretch, and the model reference used there comes from it.
PyResult<int64_t> max_size_argument(PyObject* object) {
  if (object == nullptr) return 18;
  // Python's bool is a subclass of int, so True would pass the integer test and count as 1 unless
  // it is refused first.
  if (PyBool_Check(object) || !PyLong_Check(object)) {
    PyError error = PyError::builtin(PyExc_TypeError, "max_size must be a positive integer");
    error.note_argument("max_size");
    return std::unexpected(std::move(error));
  }
  int overflow = 0;
  const long long value = PyLong_AsLongLongAndOverflow(object, &overflow);
  // -1 is also a legal result, so only a pending exception marks a failure. An integer too large
  // for long long sets overflow without raising, and the range test below turns it into a
  // ValueError.
  if (value == -1 && PyErr_Occurred() != nullptr) return fetch_error();
  if (overflow != 0 || value < 1 || value > 4000) {
    return std::unexpected(PyError::builtin(PyExc_ValueError, "max_size must be from 1 through 4000"));
  }
  return int64_t(value);
}

}  // namespace

PyResult<Ref> text_frame_fit_text(HandleObject& self, Arg font_family, Arg max_size, std::optional<Arg> fonts,
                                  std::optional<Arg> font_dir, std::optional<Arg> font_dirs) {
  std::optional<std::string> family;
  // An omitted family and an explicit None both leave family empty.
  if (font_family.object != nullptr && font_family.object != Py_None) {
    auto text = FromPython<std::string>::convert(font_family.object);
    if (!text) {
      text.error().note_argument("font_family");
      return std::unexpected(std::move(text.error()));
    }
    family = std::move(*text);
  }
  auto size = max_size_argument(max_size.object);
  if (!size) return std::unexpected(std::move(size.error()));
  auto arguments = convert_font_arguments(fonts, font_dir, font_dirs);
  if (!arguments) return std::unexpected(std::move(arguments.error()));
  auto inputs = font_inputs(std::move(*arguments));
  if (!inputs) return std::unexpected(std::move(inputs.error()));

  auto m = Mutation::begin(self, kTextFrameHandle, "TextFrame.fit_text");
  if (!m) return std::unexpected(std::move(m.error()));
  const OwnerPath& path = m->owner().path;
  const std::optional<uint64_t> slide = segment_value(path, SegmentKind::kSlide);
  if (!slide) return std::unexpected(index_error("slide index is missing"));
  std::vector<uint64_t> shapes;
  std::optional<uint64_t> row, column;
  // Shape segments are collected in path order, so a path with shapes 4 and then 1 gives {4, 1}. A
  // cell is formed only when both a row and a column were seen.
  for (const PathSegment& segment : path.segments()) {
    if (segment.kind == uint64_t(SegmentKind::kShape)) shapes.push_back(segment.value);
    if (segment.kind == uint64_t(SegmentKind::kRow)) row = segment.value;
    if (segment.kind == uint64_t(SegmentKind::kColumn)) column = segment.value;
  }
  std::optional<core::OwnerCell> cell;
  if (row && column) cell = core::OwnerCell{true, *row, *column};
  core::Presentation& model = m->live_model();
  auto target = core::fit_text_target(model, *slide, shapes, cell);
  if (!target) return std::unexpected(map_core_error(std::move(target.error())));
  // The callback may use only C++ values, since other Python threads can run meanwhile. The result
  // object is built after the lock is held again.
  auto update = m->without_interpreter_lock(
      [&] { return core::fit_text(model, *target, *size, family, *inputs); });
  if (!update) return std::unexpected(map_core_error(std::move(update.error())));
  return autofit_update_object(std::move(*update));
}

}  // namespace quarn::py
