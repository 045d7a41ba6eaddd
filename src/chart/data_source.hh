// Number and string caches and the data references that hold them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "chart/scalar.hh"

namespace quarn::chart {

struct CachePoint {
  AttributePairs attributes;     // all but idx
  OpaqueTokens tokens;           // 0 before c:v, 1 after
  PreservedPayload value_payload;
};

struct SourceCache {
  AttributePairs attributes;
  // Untyped children and nodes; position = the schema rank of the typed
  // child read last (number cache: 1 formatCode, 2 ptCount, k+2 k-th point).
  OpaqueTokens tokens;
  PreservedScalarParts point_count_extras;
  std::vector<uint32_t> indices;  // strictly increasing, below the count
  std::vector<CachePoint> points;
  std::optional<PreservedPayload> format_code_payload;
};

struct CacheReadResult {
  std::vector<std::string> values;
  std::optional<std::string> format_code;
  SourceCache cache;
  std::optional<uint32_t> point_count;
  bool format_code_defaulted = false;
};

struct SeriesDataSource {
  AttributePairs reference_attributes;  // xmlns:c left out
  OpaqueTokens reference_tokens;        // 0 before c:f, 1 after, 2 after the cache
  PreservedPayload formula_payload;
  SourceCache cache;
  std::optional<uint32_t> point_count;
  bool format_code_defaulted = false;
};

struct NumericReference {
  std::string formula;
  std::string format_code;  // "General" when the cache has none
  std::vector<double> values;
  SeriesDataSource source;
};

struct StringReference {
  std::string formula;
  std::vector<std::string> values;
  SeriesDataSource source;
};

// `cache_name` is "numCache" (numeric) or "strCache".
[[nodiscard]] Result<CacheReadResult> read_source_cache(std::string_view bytes,
                                                        std::string_view cache_name, bool numeric,
                                                        const Bindings& bindings);
[[nodiscard]] Result<NumericReference> read_numeric_source(std::string_view bytes,
                                                           const Bindings& bindings);
[[nodiscard]] Result<StringReference> read_string_source(std::string_view bytes,
                                                         const Bindings& bindings);

[[nodiscard]] Result<void> validate_num_ref(const NumericReference& ref);
[[nodiscard]] Result<void> validate_formula_text(std::string_view formula,
                                                 std::string_view subject);
[[nodiscard]] Result<void> check_cache_values_finite(const std::vector<double>& values);
[[nodiscard]] Result<void> check_point_count_u32(uint64_t count, std::string_view subject);

}  // namespace quarn::chart
