// Setting and deleting one custom document property by name, spliced into
// the stored custom-properties part (or creating it).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/custom_properties.hh"
#include "core/error.hh"
#include "core/presentation.hh"

namespace quarn::core {

inline constexpr std::string_view kNewCustomPropertyFmtid =
    "{D5CDD505-2E9C-101B-9397-08002B2CF9AE}";

// The first entry named exactly `name`; entries without a name never match.
[[nodiscard]] const CustomPropertyEntry* find_custom_property(const Presentation& p,
                                                              std::string_view name);

// The lowest pid from 2 up that no entry uses; nothing when all are taken.
[[nodiscard]] std::optional<int32_t> next_custom_property_pid(const Presentation& p);

// Same kind and equal value; numbers compare as numbers (0.0 equals -0.0).
[[nodiscard]] bool custom_values_equal(const CustomValue& a, const CustomValue& b);

// Creates the property or changes its value; a change to an equal value
// does nothing. `new_pid` is used only for a new property (see
// next_custom_property_pid). The document is replaced by the committed
// result.
[[nodiscard]] Result<void> set_custom_property(Presentation& p, std::string_view name,
                                               CustomValue value, int32_t new_pid);

// Removes every property of that name; a name nobody has changes nothing.
[[nodiscard]] Result<void> delete_custom_property(Presentation& p, std::string_view name);

// The byte edit: with `entry` and its value element `fragment` the property
// named `name` gets the new value (or is appended); without, it is removed.
[[nodiscard]] Result<std::string> edit_custom_properties(std::string_view bytes,
                                                         std::string_view name,
                                                         const CustomPropertyEntry* entry,
                                                         std::string_view fragment);

// InvalidShapeMutation "custom properties" with the error's display text.
[[nodiscard]] PresentationError custom_properties_error_from_xml(const xml::OxmlError& error);

}  // namespace quarn::core
