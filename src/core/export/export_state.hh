// The state of one semantic (HTML or Markdown) export: what has been
// written, the image assets, the loss diagnostics, the open lists and the
// numbering counters. One exporter lives for one call and is never shared.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/error.hh"
#include "core/presentation.hh"
#include "dml/table_style.hh"
#include "dml/text_bullets.hh"

namespace quarn::core {

struct ExportOptions {
  bool include_notes = false;
  bool skip_hidden = false;
  bool inline_images = true;
};

enum class ExportFormat : uint8_t { kHtml, kMarkdown };

struct ExportAsset {
  std::string name;
  std::string bytes;
};

// One open list, innermost last; `indent` is what Markdown continuation
// lines and nested lists of its items are indented by (0 for HTML).
struct ListStackEntry {
  bool ordered = false;
  uint8_t level = 0;
  uint64_t indent = 0;
};

struct NumberingState {
  dml::TextAutonumberScheme scheme = dml::TextAutonumberScheme::kArabicPeriod;
  uint32_t next = 1;
};

struct SemanticExporter {
  SemanticExporter(const Presentation& p, ExportOptions o, ExportFormat f)
      : presentation(&p), options(o), format(f), document_format(f) {}

  std::string output;
  std::vector<ExportAsset> assets;
  std::vector<std::string> diagnostics;
  std::vector<ListStackEntry> lists;
  const Presentation* presentation;
  ExportOptions options;
  std::unordered_map<std::string, size_t> asset_index;
  std::map<uint8_t, NumberingState> counters;
  // What is being written now, and what the whole export is: a Markdown
  // table cell may be written as HTML.
  ExportFormat format;
  ExportFormat document_format;

  // Work done once per export and looked up again: the data URI of each
  // image part and the verdict of its full decode (a logo on every slide is
  // decoded once, not once a slide), the deck's table style list and each
  // table style by id.
  std::unordered_map<std::string, std::string> inline_sources;
  std::unordered_map<std::string, std::optional<std::string_view>> picture_verdicts;
  std::optional<std::optional<dml::TableStyleList>> table_style_list;
  std::unordered_map<std::string, std::optional<dml::TableStyle>> table_styles;

  [[nodiscard]] bool html() const { return format == ExportFormat::kHtml; }
  // Whether an element of right-to-left text says so: in an HTML document,
  // not in the HTML of a Markdown document's cell, as Markdown text states
  // no direction.
  [[nodiscard]] bool marks_direction(bool rtl) const { return rtl && document_format == ExportFormat::kHtml; }
  // A diagnostic line "{path}: {message}".
  void diagnose(std::string_view path, std::string_view message);
};

struct SemanticExport {
  std::string text;
  std::vector<ExportAsset> assets;
  std::vector<std::string> diagnostics;
};

// The path of a slide by its 1-based source number, and of a shape below
// a slide or group.
[[nodiscard]] std::string slide_export_path(uint64_t slide_index);
[[nodiscard]] std::string child_export_path(std::string_view owner, size_t position);

[[nodiscard]] PresentationError html_error(std::string path, std::string message);

}  // namespace quarn::core
