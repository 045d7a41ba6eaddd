#pragma once
// What a page part's relationships lead to, ready for drawing: accepted
// pictures (their bytes in the render's image cache, under a content key),
// refusals with their reason, external hyperlink targets and charts (read,
// or why not). Every member is keyed by a relationship id of the part itself.
//
//   RenderImageCache cache;                         // one per render
//   for (part : {slide, layout, master})
//     resources[part] = load_part_resources(package, part, cache, probe);
//
// Pictures are admitted before any decoding by bounded checks: 16 MiB of
// encoded bytes, 16,777,216 pixels, 64 MiB of PNG image data, and a PNG's
// image data inflated against its expected size with an output cap.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>

#include "chart/chart_space.hh"
#include "opc/package.hh"
#include "smartart/part_loading.hh"

namespace quarn::smartart {

// What the visibility probe is asked: would the picture draw anything over
// either background (opaque black, then opaque white)?
struct PictureProbeInput {
  std::array<std::array<double, 4>, 2> backgrounds{{{0, 0, 0, 1}, {1, 1, 1, 1}}};
  uint32_t width = 0;
  uint32_t height = 0;
  std::string_view bytes;
  std::string_view content_type;
  uint64_t key = 0;
};
// False for a picture that draws nothing or cannot be drawn.
using PictureProbe = std::function<bool(const PictureProbeInput&)>;

struct RenderImage {
  std::string bytes;
  std::string content_type;
};

// Images of one render by content key (FNV-1a of the bytes: equal keys are
// one image). The probe's verdict is kept beside each key, so it runs once
// per distinct picture however many parts refer to it.
class RenderImageCache {
 public:
  [[nodiscard]] const RenderImage* find(uint64_t key) const;
  // Keeps an existing entry unchanged.
  void insert(uint64_t key, std::string_view bytes, std::string_view content_type);
  [[nodiscard]] std::optional<bool> verdict(uint64_t key) const;
  void set_verdict(uint64_t key, bool visible) { verdicts_[key] = visible; }
  [[nodiscard]] size_t size() const { return images_.size(); }

 private:
  std::unordered_map<uint64_t, RenderImage> images_;
  std::unordered_map<uint64_t, bool> verdicts_;
};

// A chart relationship of the part: the chart read, or why it was not.
struct ChartEntry {
  struct Loaded {
    chart::ChartSpace space;
  };
  struct External {
    std::string target;  // as written
  };
  struct Missing {
    std::string part_name;  // resolved
  };
  struct Failed {
    std::string message;  // the chart reader's error text
  };
  std::variant<Loaded, External, Missing, Failed> value;
};

struct PartRenderResources {
  std::unordered_map<std::string, uint64_t> image_keys;
  std::unordered_map<std::string, std::string> image_errors;
  std::unordered_map<std::string, std::string> hyperlinks;
  std::unordered_map<std::string, ChartEntry> charts;
  SmartArtMap smart_art;
};

// The verdict of the bounded checks on one picture: skipped (no entry),
// refused with a message, or accepted with its pixel size.
struct ImageSkipped {};
struct ImageRefused {
  std::string message;
};
struct ImageAccepted {
  uint32_t width = 0;
  uint32_t height = 0;
};
using ImageAdmission = std::variant<ImageSkipped, ImageRefused, ImageAccepted>;

// The checks from the format sniff through the header's second reading;
// `content_type` is the part's ("application/octet-stream" when it has none).
[[nodiscard]] ImageAdmission admit_render_image(std::string_view bytes,
                                                std::string_view content_type);

// Never fails: an unusable target gets a refusal entry or no entry.
[[nodiscard]] PartRenderResources load_part_resources(const opc::OpcPackage& package,
                                                      std::string_view part_name,
                                                      std::span<const pml::ShapeElement> shapes,
                                                      RenderImageCache& cache,
                                                      const PictureProbe& probe);

}  // namespace quarn::smartart
