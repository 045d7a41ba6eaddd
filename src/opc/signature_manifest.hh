// The manifest of a new signature: one ds:Reference for the content-types
// stream, one for every part but the signature parts themselves, and one
// for the relationships of every source through the relationship transform,
// each with its SHA-256 digest, in a fixed order and spelling.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "opc/error.hh"
#include "opc/package.hh"
#include "opc/signature_digests.hh"

namespace quarn::opc {

// The ds:Reference elements, back to back, of the package as prepared for
// signing (origin part, overrides and relationships in place). The digests
// taken go into `digests`.
[[nodiscard]] std::expected<std::string, OpcError> build_signature_manifest(
    const OpcPackage& package, DigestCache& digests);

// The reference URI of a part: its name percent-encoded (all but ASCII
// letters, digits and - . / _ ~), "?ContentType=" and the content type as is.
[[nodiscard]] std::string percent_encode_part_uri(std::string_view part_name,
                                                  std::string_view content_type);

// Whether a name is a normalised name of an existing part.
[[nodiscard]] bool is_existing_normalized_part(const OpcPackage& package, std::string_view name);

}  // namespace quarn::opc
