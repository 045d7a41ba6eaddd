// Editing the document-property parts in place: the byte operations the
// three property edits share, storing a property part with its
// relationship and override, and the core properties edit.
//
// Property parts are never rewritten from their models: an edit splices the
// changed elements into the stored bytes, so comments, foreign elements and
// layout the models do not hold survive.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/core_properties.hh"
#include "core/error.hh"
#include "core/presentation.hh"
#include "core/properties_owner.hh"
#include "opc/package.hh"

namespace quarn::core {

// `element` is one whole element (start tag to end tag, or one empty-element
// tag); the result is the same element holding `text` (none counts as
// empty). The start tag, comments and processing instructions stay; the
// first piece of character data becomes the new text and the others go.
// Nested elements fail: "opaque nested property value cannot be changed
// safely".
[[nodiscard]] Result<std::string> replace_property_text(std::string_view element,
                                                        std::optional<std::string_view> text);

// When the part's root is an empty-element tag named `local_name` in
// `namespace_uri`, the bytes with that tag opened into a start and an end
// tag, so children can be inserted; otherwise the bytes unchanged.
[[nodiscard]] Result<std::string> expand_empty_properties_root(std::string_view bytes,
                                                               std::string_view namespace_uri,
                                                               std::string_view local_name);

// A property part ready for splicing: its bytes with an empty root expanded
// (see above) and the root's children and end tag found in those bytes.
struct OpenedPropertiesRoot {
  std::string bytes;
  PropertiesOwner owner;
};
[[nodiscard]] Result<OpenedPropertiesRoot> open_properties_root(std::string_view stored,
                                                                std::string_view namespace_uri,
                                                                std::string_view local_name);

// Stores `bytes` as the package's property part of this relationship type:
// under the related part's name, or `default_name` with a new package
// relationship when there is none; the override is set either way.
[[nodiscard]] Result<void> ensure_property_part(opc::OpcPackage& package,
                                                std::string_view relationship_type,
                                                std::string_view content_type,
                                                std::string_view default_name,
                                                std::string bytes);

// The refusal of a property part the document opened unread (see
// Presentation::core_properties_unread), which its readers and edits
// raise; passes when there is none.
[[nodiscard]] Result<void> require_property_part_read(const std::optional<PresentationError>& unread);

// Applies the whole record: the changed elements are spliced into the
// existing part, or the part is created; the document is replaced by the
// committed result. Equal records change nothing.
[[nodiscard]] Result<void> set_core_property(Presentation& p, const CorePropertiesData& values);

// The character check every property value passes, as the edit's error.
[[nodiscard]] Result<void> check_property_chars(std::string_view operation,
                                                std::string_view label, std::string_view text);

}  // namespace quarn::core
