// The one error type of the presentation core.
//
// Every fallible core operation returns std::expected<T, PresentationError>.
// The alternatives are in a fixed order that the Python layer reads to pick
// the exception class, so never reorder them; append only at the end. Other
// layers' errors travel inside only as text, except the package layer's
// OpcError and the PDF writer's error, which are kept whole.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "opc/error.hh"

namespace quarn::core {

// The PDF writer's error as far as the core needs it: its display text.
struct PdfError {
  std::string message;
  [[nodiscard]] const std::string& text() const { return message; }
};

// The kind of a shape-tree child, printed as its word.
enum class ShapeElementKind : uint8_t {
  kShape, kPicture, kGraphicFrame, kGroup, kConnector, kAlternateContent,
};
[[nodiscard]] const char* shape_element_kind_name(ShapeElementKind kind);

// Positions of the alternatives; the value is the variant index.
enum class PresentationErrorCode : uint8_t {
  kPackage = 0,
  kHtml,
  kOdp,
  kPdf,
  kPdfImport,
  kMissingMainDocument,
  kUnsupportedPackageClass,
  kMissingRelationship,
  kWrongRelationshipType,
  kExternalRelationship,
  kMissingPart,
  kCorePropertiesPartCollision,
  kCollaborationPartCollision,
  kDuplicateRelationships,
  kDuplicateNotesSlides,
  kMalformedPart,
  kUnknownLayoutIndex,
  kUnknownSlideIndex,
  kUnsupportedPicture,
  kUnavailablePictureDimensions,
  kPictureDimensionOutOfRange,
  kSlideIdExhausted,
  kUnsupportedShapeMutation,
  kInvalidShapeMutation,
  kInvalidTableMutation,
  kInvalidPresentationMutation,
  kInvalidSlideMutation,
  kInvalidChartMutation,
  kInvalidMediaMutation,
  kInvalidEmbeddedMutation,
  kInvalidFontEmbedding,
  kNonFiniteAdjustmentValue,
  kRender,
};
inline constexpr size_t kPresentationErrorVariants = 33;

namespace error_fields {
struct Html { std::string path; std::string message; };
struct Odp { std::optional<std::string> part; uint64_t offset = 0; std::string message; };
struct PdfImport {
  std::optional<int32_t> page;
  std::optional<int64_t> offset;
  std::string message;
};
// `strict`: the package's relationships use the Strict Open XML namespace.
struct MissingMainDocument { bool strict = false; };
struct UnsupportedPackageClass { std::optional<std::string> content_type; };
struct MissingRelationship { std::string source_part; std::string relationship_id; };
struct WrongRelationshipType {
  std::string source_part;
  std::string relationship_id;
  std::string expected;
  std::string actual;
};
struct ExternalRelationship { std::string source_part; std::string relationship_id; };
struct MissingPart { std::string part_name; };
struct CorePropertiesPartCollision { std::string part_name; };
struct CollaborationPartCollision { std::string part_name; };
struct DuplicateRelationships {
  std::string source_part;
  std::string relationship_type;
  uint64_t count = 0;
};
struct DuplicateNotesSlides { std::string source_part; uint64_t count = 0; };
struct MalformedPart { std::string part_name; std::string message; };
struct UnknownLayoutIndex { uint64_t index = 0; uint64_t layout_count = 0; };
struct UnknownSlideIndex { uint64_t index = 0; uint64_t slide_count = 0; };
struct UnsupportedPicture { std::string filename; };
struct UnavailablePictureDimensions { std::string filename; };
struct PictureDimensionOutOfRange { std::string filename; std::string axis; };
struct SlideIdExhausted {};
struct UnsupportedShapeMutation { std::string operation; ShapeElementKind shape_kind{}; };
// The seven mutation variants differ only by area; the tag keeps them
// distinct alternatives of the variant.
template <PresentationErrorCode Area>
struct Mutation { std::string operation; std::string message; };
struct InvalidFontEmbedding { std::string message; };
struct NonFiniteAdjustmentValue { std::string name; };
struct Render { std::string message; };
}  // namespace error_fields

class PresentationError {
 public:
  using C = PresentationErrorCode;
  using Value = std::variant<
      opc::OpcError, error_fields::Html, error_fields::Odp, PdfError, error_fields::PdfImport,
      error_fields::MissingMainDocument, error_fields::UnsupportedPackageClass,
      error_fields::MissingRelationship, error_fields::WrongRelationshipType,
      error_fields::ExternalRelationship, error_fields::MissingPart,
      error_fields::CorePropertiesPartCollision, error_fields::CollaborationPartCollision,
      error_fields::DuplicateRelationships, error_fields::DuplicateNotesSlides,
      error_fields::MalformedPart, error_fields::UnknownLayoutIndex,
      error_fields::UnknownSlideIndex, error_fields::UnsupportedPicture,
      error_fields::UnavailablePictureDimensions, error_fields::PictureDimensionOutOfRange,
      error_fields::SlideIdExhausted, error_fields::UnsupportedShapeMutation,
      error_fields::Mutation<C::kInvalidShapeMutation>,
      error_fields::Mutation<C::kInvalidTableMutation>,
      error_fields::Mutation<C::kInvalidPresentationMutation>,
      error_fields::Mutation<C::kInvalidSlideMutation>,
      error_fields::Mutation<C::kInvalidChartMutation>,
      error_fields::Mutation<C::kInvalidMediaMutation>,
      error_fields::Mutation<C::kInvalidEmbeddedMutation>,
      error_fields::InvalidFontEmbedding, error_fields::NonFiniteAdjustmentValue,
      error_fields::Render>;
  static_assert(std::variant_size_v<Value> == kPresentationErrorVariants);

  PresentationError(Value value) : value_(std::move(value)) {}  // NOLINT: implicit on purpose

  [[nodiscard]] static PresentationError package(opc::OpcError e) { return Value(std::move(e)); }
  [[nodiscard]] static PresentationError malformed_part(std::string part, std::string message) {
    return Value(error_fields::MalformedPart{std::move(part), std::move(message)});
  }
  [[nodiscard]] static PresentationError missing_part(std::string part) {
    return Value(error_fields::MissingPart{std::move(part)});
  }
  // One of the seven "{operation} failed: {message}" variants; `area` must
  // be one of them (anything else is taken as the shape area).
  [[nodiscard]] static PresentationError mutation(C area, std::string operation,
                                                  std::string message);
  [[nodiscard]] static PresentationError shape_mutation(std::string operation,
                                                        std::string message) {
    return mutation(C::kInvalidShapeMutation, std::move(operation), std::move(message));
  }

  [[nodiscard]] C code() const { return static_cast<C>(value_.index()); }
  [[nodiscard]] const Value& value() const { return value_; }
  template <class T>
  [[nodiscard]] const T* get() const { return std::get_if<T>(&value_); }

  // The display text users read.
  [[nodiscard]] std::string message() const;
  // Variant name and fields by name, texts quoted: for broken invariants.
  [[nodiscard]] std::string debug() const;

 private:
  Value value_;
};

template <class T>
using Result = std::expected<T, PresentationError>;

// "None", or "Some(...)" with the value in debug form.
[[nodiscard]] std::string debug_optional(const std::optional<std::string>& value);
[[nodiscard]] std::string debug_optional(const std::optional<int64_t>& value);

}  // namespace quarn::core
