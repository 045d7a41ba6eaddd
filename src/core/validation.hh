// Validation of a presentation record against the package and
// PresentationML invariants the core relies on. Reads only; never fails.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/presentation.hh"

namespace quarn::core {

namespace issue {
struct DuplicateShapeId { uint64_t slide; uint32_t id; };
struct SlideIdOutOfRange { uint64_t slide; uint32_t id; };
struct DuplicateSlideId { uint32_t id; };
struct MissingContentTypeOverride { std::string part; };
struct DanglingContentTypeOverride { std::string part; };
struct DanglingRelationship { std::string part; std::string r_id; std::string target; };
struct UnreachableRelationshipTarget { std::string part; std::string target; };
struct EmptyTextBody { uint64_t slide; uint64_t shape; };
struct DuplicatePlaceholderIdx { uint64_t slide; uint32_t idx; };
struct OrphanMedia { std::string part; };
struct CustomShowReference { uint32_t slide_id; };
struct MissingLayoutRel { uint64_t slide; };
struct MissingThemeRel { uint64_t master; };
// A timing node or build entry of a slide, layout or master whose shape
// target did not read: kept as written, it animates no shape we know.
struct UnreadableTimingTarget { std::string part; std::string reason; };
}  // namespace issue

// The alternatives' order is the order of the returned list.
using ValidationIssue =
    std::variant<issue::DuplicateShapeId, issue::SlideIdOutOfRange, issue::DuplicateSlideId,
                 issue::MissingContentTypeOverride, issue::DanglingContentTypeOverride,
                 issue::DanglingRelationship,
                 issue::UnreachableRelationshipTarget, issue::EmptyTextBody,
                 issue::DuplicatePlaceholderIdx, issue::OrphanMedia, issue::CustomShowReference,
                 issue::MissingLayoutRel, issue::MissingThemeRel,
                 issue::UnreadableTimingTarget>;

// "duplicate_shape_id", ...
[[nodiscard]] std::string_view validation_issue_kind(const ValidationIssue& issue);
// DuplicateShapeId { slide: 0, id: 5 }
[[nodiscard]] std::string validation_issue_text(const ValidationIssue& issue);

[[nodiscard]] std::vector<ValidationIssue> validate_presentation(const Presentation& p);

// The current XML of a part: models that would be written are written.
[[nodiscard]] std::optional<std::string> model_part_bytes(const Presentation& p,
                                                          std::string_view part_name);
[[nodiscard]] bool relationship_type_requires_reference(std::string_view type);

}  // namespace quarn::core
