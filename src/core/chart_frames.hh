// The chart frames of one slide as the page scene resolves them: each
// chart's drawing (native, or the labelled placeholder) with its frame
// size, for tests and tools that look at charts apart from the page.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/error.hh"
#include "opc/package.hh"
#include "scene/display_list.hh"

namespace quarn::core {

struct ChartFrameDrawing {
  std::shared_ptr<const scene::GroupItem> group;
  double width = 0;
  double height = 0;
  bool bounds_only = false;
};

struct SlideChartFrames {
  std::vector<ChartFrameDrawing> frames;
  std::vector<std::string> diagnostics;
};

[[nodiscard]] Result<SlideChartFrames> slide_chart_frames(const opc::OpcPackage& package, size_t slide);

}  // namespace quarn::core
