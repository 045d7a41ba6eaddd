// The core properties part (docProps/core.xml): fifteen optional texts,
// held exactly as written. Nothing is parsed: dates and the revision are text.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "xml/error.hh"

namespace quarn::core {

inline constexpr std::string_view kCorePropertiesNamespace =
    "http://schemas.openxmlformats.org/package/2006/metadata/core-properties";
inline constexpr std::string_view kDublinCoreNamespace = "http://purl.org/dc/elements/1.1/";
inline constexpr std::string_view kDublinCoreTermsNamespace = "http://purl.org/dc/terms/";
inline constexpr std::string_view kDcmiTypeNamespace = "http://purl.org/dc/dcmitype/";
inline constexpr std::string_view kXsiNamespace = "http://www.w3.org/2001/XMLSchema-instance";
inline constexpr std::string_view kCorePropertiesContentType =
    "application/vnd.openxmlformats-package.core-properties+xml";

// In the record's order, which is not the order the writer uses.
enum class CoreProperty : uint8_t {
  kTitle, kCreator, kSubject, kDescription, kKeywords, kLastModifiedBy, kCreated,
  kModified, kCategory, kContentStatus, kIdentifier, kLanguage, kLastPrinted,
  kRevision, kVersion,
};
inline constexpr size_t kCorePropertyCount = 15;

struct CorePropertiesData {
  std::array<std::optional<std::string>, kCorePropertyCount> values;

  [[nodiscard]] const std::optional<std::string>& get(CoreProperty p) const {
    return values[size_t(p)];
  }
  std::optional<std::string>& get(CoreProperty p) { return values[size_t(p)]; }
  bool operator==(const CorePropertiesData&) const = default;
};

// The element's local name ("title", "lastModifiedBy", ...).
[[nodiscard]] std::string_view core_property_local_name(CoreProperty p);
// The element's qualified name as written ("dc:title", "cp:keywords", ...).
[[nodiscard]] std::string_view core_property_qualified_name(CoreProperty p);

[[nodiscard]] xml::Result<CorePropertiesData> read_core_properties(std::string_view bytes);
// A complete part. Writing into memory cannot fail; an error is still
// reported rather than bad bytes if the writer were misused.
[[nodiscard]] xml::Result<std::string> write_core_properties(const CorePropertiesData& data);

}  // namespace quarn::core
