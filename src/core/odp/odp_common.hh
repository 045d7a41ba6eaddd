// What ODP export and import share: the diagnostic record and its bound,
// the error constructor, the limits, text escaping for ODP XML, and the
// namespace URIs both sides name.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hh"

namespace quarn::core {

struct OdpDiagnostic {
  std::string path;
  std::string message;
};

// Sizes of one conversion, in bytes of UTF-8 text or raw data.
inline constexpr uint64_t kOdpPartLimit = 67108864;    // content.xml, each picture, each input entry
inline constexpr uint64_t kOdpTotalLimit = 134217728;  // all entries; the archive; an input file
// With mimetype, content.xml, styles.xml and the manifest the archive then
// holds 4,096 entries, the most the importer reads back.
inline constexpr uint64_t kOdpPictureLimit = 4092;
inline constexpr size_t kOdpDiagnosticLimit = 10000;

inline constexpr std::string_view kOdpMediaType = "application/vnd.oasis.opendocument.presentation";

namespace odp_ns {
inline constexpr std::string_view kOffice = "urn:oasis:names:tc:opendocument:xmlns:office:1.0";
inline constexpr std::string_view kManifest = "urn:oasis:names:tc:opendocument:xmlns:manifest:1.0";
inline constexpr std::string_view kDraw = "urn:oasis:names:tc:opendocument:xmlns:drawing:1.0";
inline constexpr std::string_view kPresentation = "urn:oasis:names:tc:opendocument:xmlns:presentation:1.0";
inline constexpr std::string_view kTable = "urn:oasis:names:tc:opendocument:xmlns:table:1.0";
inline constexpr std::string_view kText = "urn:oasis:names:tc:opendocument:xmlns:text:1.0";
inline constexpr std::string_view kSvg = "urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0";
inline constexpr std::string_view kXlink = "http://www.w3.org/1999/xlink";
inline constexpr std::string_view kStyle = "urn:oasis:names:tc:opendocument:xmlns:style:1.0";
inline constexpr std::string_view kFo = "urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0";
}  // namespace odp_ns

[[nodiscard]] PresentationError new_odp_error(std::optional<std::string> part, uint64_t offset,
                                              std::string message);
// Fails with "ODP exceeds the diagnostic limit" once the list is full.
[[nodiscard]] Result<void> push_odp_diagnostic(std::vector<OdpDiagnostic>& diagnostics, std::string path,
                                               std::string message);
// The five markup characters as entities; other C0 controls and DEL as
// U+FFFD; tab, line feed and carriage return kept.
[[nodiscard]] std::string escape_odp_xml_text(std::string_view text);

// The name rules of archive entries and image references: not empty, not
// absolute, no backslash or NUL, and no empty, "." or ".." component once
// one trailing "/" is dropped. Fails with "unsafe ODP archive entry name".
[[nodiscard]] Result<void> check_odp_entry_name(std::string_view name);

}  // namespace quarn::core
