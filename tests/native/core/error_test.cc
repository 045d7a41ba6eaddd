#include "core/error.hh"

#include <gtest/gtest.h>

namespace quarn::core {
namespace {

namespace f = error_fields;
using C = PresentationErrorCode;

struct TextCase {
  PresentationError error;
  C code;
  const char* text;
};

TEST(PresentationError, DisplayTexts) {
  const TextCase cases[] = {
      {PresentationError::package(opc::OpcError::part_not_found("/a.xml")), C::kPackage,
       "part not found: /a.xml"},
      {PresentationError(f::Odp{std::nullopt, 12, "bad"}), C::kOdp,
       "ODP conversion error in None at byte 12: bad"},
      {PresentationError(f::Odp{std::string("content.xml"), 0, "bad"}), C::kOdp,
       "ODP conversion error in Some(\"content.xml\") at byte 0: bad"},
      {PresentationError(f::PdfImport{3, std::nullopt, "x"}), C::kPdfImport,
       "PDF import error on page Some(3) at operation None: x"},
      {PresentationError(f::UnsupportedPackageClass{}), C::kUnsupportedPackageClass,
       "unsupported presentation main content type: None"},
      {PresentationError(f::UnsupportedPackageClass{std::string("text/\"x\"\t")}),
       C::kUnsupportedPackageClass,
       "unsupported presentation main content type: Some(\"text/\\\"x\\\"\\t\")"},
      {PresentationError(f::InvalidFontEmbedding{"font is not embeddable"}),
       C::kInvalidFontEmbedding, "font is not embeddable"},
      {PresentationError::mutation(C::kInvalidTableMutation, "Table.add_row", "too many rows"),
       C::kInvalidTableMutation, "Table.add_row failed: too many rows"},
      {PresentationError::mutation(C::kInvalidEmbeddedMutation, "embed", "no"),
       C::kInvalidEmbeddedMutation, "embed failed: no"},
      {PresentationError(f::DuplicateRelationships{"/ppt/slides/slide1.xml", "t", 18446744073709551615ull}),
       C::kDuplicateRelationships,
       "/ppt/slides/slide1.xml: found 18446744073709551615 relationships of type t, expected at "
       "most one"},
      {PresentationError(f::UnsupportedShapeMutation{"Shape.rotation", ShapeElementKind::kAlternateContent}),
       C::kUnsupportedShapeMutation, "Shape.rotation is not supported for AlternateContent"},
      {PresentationError(PdfError{"font has no glyphs"}), C::kPdf,
       "PDF conformance error: font has no glyphs"},
  };
  for (const TextCase& c : cases) {
    EXPECT_EQ(c.error.code(), c.code) << c.text;
    EXPECT_EQ(c.error.message(), c.text);
  }
}

TEST(PresentationError, MutationAreasAreDistinctVariants) {
  for (int area = int(C::kInvalidShapeMutation); area <= int(C::kInvalidEmbeddedMutation); ++area) {
    PresentationError e = PresentationError::mutation(C(area), "op", "why");
    EXPECT_EQ(int(e.code()), area);
    EXPECT_EQ(e.message(), "op failed: why");
  }
}

TEST(PresentationError, DebugForm) {
  EXPECT_EQ(PresentationError::malformed_part("/p.xml", "a \"b\"").debug(),
            "MalformedPart { part_name: \"/p.xml\", message: \"a \\\"b\\\"\" }");
  EXPECT_EQ(PresentationError(f::MissingMainDocument{}).debug(), "MissingMainDocument");
  EXPECT_EQ(PresentationError(f::UnknownSlideIndex{4, 2}).debug(),
            "UnknownSlideIndex { index: 4, slide_count: 2 }");
  EXPECT_EQ(PresentationError::package(opc::OpcError::part_not_found("/a")).debug(),
            "Package(PartNotFound(\"/a\"))");
}

}  // namespace
}  // namespace quarn::core
