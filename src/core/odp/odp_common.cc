/*
 * Small helpers that build errors, bound the diagnostic list, escape text and vet entry names.
 * None keeps state between calls; failures come back as a Result holding the error.
 */
#include "core/odp/odp_common.hh"

namespace quarn::core {

PresentationError new_odp_error(std::optional<std::string> part, uint64_t offset, std::string message) {
  return PresentationError::Value(error_fields::Odp{std::move(part), offset, std::move(message)});
}

Result<void> push_odp_diagnostic(std::vector<OdpDiagnostic>& diagnostics, std::string path,
                                 std::string message) {
  // The test comes before the append, so a full list stays at 10,000 records and the caller gets
  // an error instead.
  if (diagnostics.size() >= kOdpDiagnosticLimit) {
    return std::unexpected(new_odp_error(std::nullopt, 0, "ODP exceeds the diagnostic limit"));
  }
  diagnostics.push_back({std::move(path), std::move(message)});
  return {};
}

std::string escape_odp_xml_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    const auto b = static_cast<unsigned char>(c);
    switch (c) {
      case '"': out += "&quot;"; continue;
      case '&': out += "&amp;"; continue;
      case '\'': out += "&apos;"; continue;
      case '<': out += "&lt;"; continue;
      case '>': out += "&gt;"; continue;
      case '\t':
      case '\n':
      case '\r': out += c; continue;
      default: break;
    }
    // The cast to unsigned matters: with a signed char, UTF-8 bytes from 0x80 up would be negative
    // and fall under 32. They pass through unchanged.
    if (b < 32 || b == 127) {
      out += "\xEF\xBF\xBD";
    } else {
      out += c;
    }
  }
  return out;
}

Result<void> check_odp_entry_name(std::string_view name) {
  const auto refuse = [&] {
    return std::unexpected(new_odp_error(std::string(name), 0, "unsafe ODP archive entry name"));
  };
  if (name.empty() || name == "/" || name.front() == '/' || name.front() == '\\') return refuse();
  if (name.find('\\') != std::string_view::npos || name.find('\0') != std::string_view::npos) return refuse();
  std::string_view rest = name;
  // One slash is dropped so directory names pass: "a/" is checked as "a", while "a//" still leaves
  // an empty last component and is refused.
  if (rest.ends_with('/')) rest.remove_suffix(1);
  size_t start = 0;
  while (true) {
    const size_t end = rest.find('/', start);
    const std::string_view piece = rest.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (piece.empty() || piece == "." || piece == "..") return refuse();
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return {};
}

}  // namespace quarn::core
