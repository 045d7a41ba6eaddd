// Relationship and part lookups shared by opening, part owners and edits.
// Package relationships use "/" as their source name in messages and in
// target resolution.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/error.hh"
#include "core/part_index.hh"
#include "opc/package.hh"
#include "opc/relationships.hh"
#include "xml/error.hh"

namespace quarn::core {

namespace rel_type {
// The namespace of the transitional relationship types.
inline constexpr std::string_view kOfficePrefix =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
// Whether `type` is the transitional relationship type named `suffix`.
constexpr bool is_office(std::string_view type, std::string_view suffix) {
  return type.size() == kOfficePrefix.size() + suffix.size() && type.starts_with(kOfficePrefix) &&
         type.ends_with(suffix);
}
inline constexpr std::string_view kOfficeDocument =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument";
inline constexpr std::string_view kStrictOfficeDocument =
    "http://purl.oclc.org/ooxml/officeDocument/relationships/officeDocument";
inline constexpr std::string_view kCoreProperties =
    "http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties";
inline constexpr std::string_view kExtendedProperties =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/extended-properties";
inline constexpr std::string_view kCustomProperties =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/custom-properties";
inline constexpr std::string_view kSlideMaster =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/slideMaster";
inline constexpr std::string_view kSlideLayout =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/slideLayout";
inline constexpr std::string_view kSlide =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/slide";
inline constexpr std::string_view kNotesMaster =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/notesMaster";
inline constexpr std::string_view kHandoutMaster =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/handoutMaster";
inline constexpr std::string_view kNotesSlide =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/notesSlide";
inline constexpr std::string_view kTheme =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/theme";
inline constexpr std::string_view kImage =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/image";
inline constexpr std::string_view kHyperlink =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/hyperlink";
inline constexpr std::string_view kFont =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/font";
inline constexpr std::string_view kTags =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/tags";
inline constexpr std::string_view kCustomXml =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/customXml";
inline constexpr std::string_view kCustomXmlProps =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/customXmlProps";
inline constexpr std::string_view kModel3d = "http://schemas.microsoft.com/office/2017/06/relationships/model3d";
inline constexpr std::string_view kVmlDrawing =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/vmlDrawing";
inline constexpr std::string_view kLegacyDiagramText =
    "http://schemas.microsoft.com/office/2006/relationships/legacyDiagramText";
inline constexpr std::string_view kHdPhoto = "http://schemas.microsoft.com/office/2007/relationships/hdphoto";
inline constexpr std::string_view kThemeOverride =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/themeOverride";
inline constexpr std::string_view kOleObject =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/oleObject";
inline constexpr std::string_view kStrictOleObject = "http://purl.oclc.org/ooxml/officeDocument/relationships/oleObject";
inline constexpr std::string_view kPackage =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/package";
inline constexpr std::string_view kControl =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/control";
inline constexpr std::string_view kActiveXControlBinary =
    "http://schemas.microsoft.com/office/2006/relationships/activeXControlBinary";
inline constexpr std::string_view kCommentAuthors =
    "http://schemas.microsoft.com/office/2018/10/relationships/authors";
inline constexpr std::string_view kComments =
    "http://schemas.microsoft.com/office/2018/10/relationships/comments";
inline constexpr std::string_view kVbaProject =
    "http://schemas.microsoft.com/office/2006/relationships/vbaProject";
inline constexpr std::string_view kSignatureOrigin = opc::kSignatureOriginRelType;
inline constexpr std::string_view kSignature = opc::kSignatureRelType;
inline constexpr std::string_view kInvalidatedSignature =
    "urn:fenra:relationships/invalidated-package-signature";
}  // namespace rel_type

inline constexpr std::string_view kPackageSource = "/";

// The package's core-properties relationship. LibreOffice writes its type
// as ".../officedocument/2006/relationships/metadata/core-properties" and
// early writers put "officeDocument" there; both name the same part, which
// an edit must find rather than collide with.
[[nodiscard]] const opc::Relationship* find_core_properties_relationship(const opc::OpcPackage& package);

// WrongRelationshipType unless the Type equals `expected` byte for byte.
[[nodiscard]] Result<void> require_relationship_type(std::string_view source_part,
                                                     const opc::Relationship& relationship,
                                                     std::string_view expected);
// ExternalRelationship when the TargetMode is "External" (any case).
[[nodiscard]] Result<void> require_internal_relationship(std::string_view source_part,
                                                         const opc::Relationship& relationship);
[[nodiscard]] Result<std::string_view> part_bytes_or_missing(const opc::OpcPackage& package,
                                                             std::string_view part_name);
// The part name of the package's single property part of this type, or
// nothing; two relationships or a content type that differs fail.
[[nodiscard]] Result<std::optional<std::string>> property_part_of_type(
    const opc::OpcPackage& package, std::string_view relationship_type,
    std::string_view content_type);
// The same over a part index already built for the package.
[[nodiscard]] Result<std::optional<std::string>> property_part_of_type(
    const PartIndex& parts, std::string_view relationship_type, std::string_view content_type);
// The relationship's target for the source part: found by Id, of the
// expected type, internal, and present in the package.
[[nodiscard]] Result<std::string> related_part_name(const opc::OpcPackage& package,
                                                    std::string_view source_part,
                                                    std::string_view relationship_id,
                                                    std::string_view expected_type);
// The relative Target from one part name to another ("../media/image1.png").
[[nodiscard]] std::string relative_part_reference(std::string_view source_part,
                                                  std::string_view target_part);

[[nodiscard]] PresentationError malformed_part_error_from_xml(std::string_view part_name,
                                                              const xml::OxmlError& error);
[[nodiscard]] PresentationError malformed_part_error_from_str(std::string_view part_name,
                                                              std::string_view message);

}  // namespace quarn::core
