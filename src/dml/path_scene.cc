#include "dml/path_scene.hh"

namespace quarn::dml {

ScenePath rectangle_path(double x, double y, double width, double height) {
  ScenePath path;
  path.segments = {
      ScenePathSegment::move_to({x, y}),
      ScenePathSegment::line_to({x + width, y}),
      ScenePathSegment::line_to({x + width, y + height}),
      ScenePathSegment::line_to({x, y + height}),
      ScenePathSegment::close(),
  };
  return path;
}

}  // namespace quarn::dml
