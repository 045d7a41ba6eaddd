/*
 * Runs the line writer over a local string; when it fails, whatever was already written is dropped
 * and only the error is returned.
 */
#include "dml/line_text.hh"

#include "xml/writer.hh"

namespace quarn::dml {

std::expected<std::string, LineError> write_line_to_string(const LineProperties& line) {
  std::string out;
  xml::Writer writer(out);
  if (auto r = write_line_properties(writer, line); !r) return std::unexpected(r.error());
  return out;
}

}  // namespace quarn::dml
