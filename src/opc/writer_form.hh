// Documents known to be exactly our writer's fresh output for the lists
// they were read as: relationships parts and [Content_Types].xml. A commit
// that changes a few entries of such a document splices the changed lines
// into it instead of writing it whole. Whoever learns that a shared source
// is so, or is not (the reader while parsing it, a commit that wrote it),
// records it here against the source.
#pragma once

#include <expected>
#include <memory>
#include <optional>
#include <string_view>

#include "opc/content_types.hh"
#include "opc/error.hh"

namespace quarn::opc {

// What is known of a source: true for the writer's fresh document of its
// list, holding only characters XML carries; false for known otherwise.
// Nothing when nobody recorded it, or the source recorded has gone (a new
// one may since have taken its address).
[[nodiscard]] std::optional<bool> known_writer_form(const std::shared_ptr<const void>& source);
void record_writer_form(const std::shared_ptr<const void>& source, bool fresh);

// parse_content_types_part, also telling whether `input` is byte for byte
// what write_content_types gives for the maps read with no source to keep,
// every byte one the writer copies as it is. Told on the way, from the
// places and bytes of the entries the parse meets, with no second pass.
// False leaves the answer open: the writer may still give these bytes, as
// for values it escapes.
[[nodiscard]] std::expected<ContentTypes, OpcError> parse_content_types_part(std::string_view input,
                                                                             bool& writer_form);

}  // namespace quarn::opc
