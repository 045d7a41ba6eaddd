// The extended (application) properties part (docProps/app.xml): 21 typed
// values, the root's other children kept verbatim and in place.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "xml/error.hh"

namespace quarn::core {

inline constexpr std::string_view kExtendedPropertiesNamespace =
    "http://schemas.openxmlformats.org/officeDocument/2006/extended-properties";
inline constexpr std::string_view kExtendedPropertiesRelationshipType =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/extended-properties";
inline constexpr std::string_view kExtendedPropertiesContentType =
    "application/vnd.openxmlformats-officedocument.extended-properties+xml";

// The value also fixes the order in which new elements are written.
enum class AppPropertyField : uint8_t {
  kTemplate, kManager, kCompany, kPages, kWords, kCharacters, kPresentationFormat, kLines,
  kParagraphs, kSlides, kNotes, kTotalTime, kHiddenSlides, kMMClips, kScaleCrop,
  kLinksUpToDate, kCharactersWithSpaces, kSharedDoc, kHyperlinksChanged, kApplication,
  kAppVersion,
};
inline constexpr size_t kAppPropertyFieldCount = 21;

enum class AppValueType : uint8_t { kText, kInteger, kBoolean };
[[nodiscard]] AppValueType app_property_type(AppPropertyField field);
[[nodiscard]] std::string_view app_property_element(AppPropertyField field);

using AppValue = std::variant<std::string, int32_t, bool>;

struct AppChild {
  bool typed = false;
  AppPropertyField field{};  // when typed
  size_t preserved = 0;      // index into `preserved` otherwise
  bool operator==(const AppChild&) const = default;
};

struct AppPropertiesData {
  std::array<std::optional<AppValue>, kAppPropertyFieldCount> values;
  std::vector<AppChild> children;
  std::vector<std::string> preserved;
  std::vector<std::pair<std::string, std::string>> namespace_declarations;

  [[nodiscard]] const std::optional<AppValue>& get(AppPropertyField f) const {
    return values[size_t(f)];
  }
  std::optional<AppValue>& get(AppPropertyField f) { return values[size_t(f)]; }
};

// Values, preserved children and declarations; not the order of children.
[[nodiscard]] bool app_properties_eq(const AppPropertiesData& a, const AppPropertiesData& b);

[[nodiscard]] xml::Result<AppPropertiesData> read_app_properties(std::string_view bytes);
[[nodiscard]] xml::Result<std::string> write_app_properties(const AppPropertiesData& data);

}  // namespace quarn::core
