/*
 * Builds the strings an export reports with: diagnostic lines, slide and shape paths, and HTML
 * errors.
 */
#include "core/export/export_state.hh"

namespace quarn::core {

void SemanticExporter::diagnose(std::string_view path, std::string_view message) {
  std::string line;
  // The 2 is the ": " between the parts.
  line.reserve(path.size() + 2 + message.size());
  line.append(path).append(": ").append(message);
  diagnostics.push_back(std::move(line));
}

std::string slide_export_path(uint64_t slide_index) {
  // Index 0 gives "slide 1".
  return "slide " + std::to_string(slide_index + 1);
}

std::string child_export_path(std::string_view owner, size_t position) {
  // The position is printed unchanged: "slide 1" and 2 give "slide 1/shape 2".
  return std::string(owner) + "/shape " + std::to_string(position);
}

PresentationError html_error(std::string path, std::string message) {
  return PresentationError::Value(error_fields::Html{std::move(path), std::move(message)});
}

}  // namespace quarn::core
