/*
 * Checks how presentation errors turn into a code and into text. Errors are built either from a
 * plain struct of fields or through a factory such as package() or mutation(), and both ways must
 * give the right code(). message() is the display text, and debug() is a structural form that
 * names the variant and its fields. The expected strings are exact, so a change of wording,
 * quoting or escaping fails here.
 */
#include "core/error.hh"

#include <gtest/gtest.h>

namespace quarn::core {
namespace {

namespace f = error_fields;
using ErrorC = PresentationErrorCode;

// `text` is both the expected message and the label printed on failure.
struct ErrorTextCase {
  PresentationError error;
  ErrorC code;
  const char* text;
};

TEST(PresentationError, DisplayTexts) {
  // Optional fields print as None or Some(...), and a string inside Some is quoted and escaped, so
  // a tab shows as \t. Plain string fields are inserted as they are. The relationship count is the
  // largest 64-bit unsigned value, which would print wrongly if it were narrowed or treated as
  // signed.
  const ErrorTextCase cases[] = {
      {PresentationError::package(opc::OpcError::part_not_found("/a.xml")), ErrorC::kPackage,
       "part not found: /a.xml"},
      {PresentationError(f::Odp{std::nullopt, 12, "bad"}), ErrorC::kOdp,
       "ODP conversion error in None at byte 12: bad"},
      {PresentationError(f::Odp{std::string("content.xml"), 0, "bad"}), ErrorC::kOdp,
       "ODP conversion error in Some(\"content.xml\") at byte 0: bad"},
      {PresentationError(f::PdfImport{3, std::nullopt, "x"}), ErrorC::kPdfImport,
       "PDF import error on page Some(3) at operation None: x"},
      {PresentationError(f::UnsupportedPackageClass{}), ErrorC::kUnsupportedPackageClass,
       "unsupported presentation main content type: None"},
      {PresentationError(f::UnsupportedPackageClass{std::string("text/\"x\"\t")}),
       ErrorC::kUnsupportedPackageClass,
       "unsupported presentation main content type: Some(\"text/\\\"x\\\"\\t\")"},
      {PresentationError(f::InvalidFontEmbedding{"font is not embeddable"}),
       ErrorC::kInvalidFontEmbedding, "font is not embeddable"},
      {PresentationError::mutation(ErrorC::kInvalidTableMutation, "Table.add_row", "too many rows"),
       ErrorC::kInvalidTableMutation, "Table.add_row failed: too many rows"},
      {PresentationError::mutation(ErrorC::kInvalidEmbeddedMutation, "embed", "no"),
       ErrorC::kInvalidEmbeddedMutation, "embed failed: no"},
      {PresentationError(f::DuplicateRelationships{"/ppt/slides/slide1.xml", "t", 18446744073709551615ull}),
       ErrorC::kDuplicateRelationships,
       "/ppt/slides/slide1.xml: found 18446744073709551615 relationships of type t, expected at "
       "most one"},
      {PresentationError(f::UnsupportedShapeMutation{"Shape.rotation", ShapeElementKind::kAlternateContent}),
       ErrorC::kUnsupportedShapeMutation, "Shape.rotation is not supported for AlternateContent"},
      {PresentationError(PdfError{"font has no glyphs"}), ErrorC::kPdf,
       "PDF conformance error: font has no glyphs"},
  };
  for (const ErrorTextCase& c : cases) {
    EXPECT_EQ(c.error.code(), c.code) << c.text;
    EXPECT_EQ(c.error.message(), c.text);
  }
}

TEST(PresentationError, MutationAreasAreDistinctVariants) {
  // Walks the codes by number, so the mutation codes have to stay contiguous between these two
  // enumerators. A code inserted in that range must also be one that mutation() accepts.
  for (int area = int(ErrorC::kInvalidShapeMutation); area <= int(ErrorC::kInvalidEmbeddedMutation); ++area) {
    PresentationError e = PresentationError::mutation(ErrorC(area), "op", "why");
    EXPECT_EQ(int(e.code()), area);
    EXPECT_EQ(e.message(), "op failed: why");
  }
}

TEST(PresentationError, DebugForm) {
  // A variant with fields prints them by name, with strings quoted and inner quotes escaped.
  EXPECT_EQ(PresentationError::malformed_part("/p.xml", "a \"b\"").debug(),
            "MalformedPart { part_name: \"/p.xml\", message: \"a \\\"b\\\"\" }");
  // Without fields there are no braces.
  EXPECT_EQ(PresentationError(f::MissingMainDocument{}).debug(), "MissingMainDocument");
  EXPECT_EQ(PresentationError(f::UnknownSlideIndex{4, 2}).debug(),
            "UnknownSlideIndex { index: 4, slide_count: 2 }");
  // A wrapped package error nests its own debug form in parentheses, unlike the "part not found"
  // wording of its message.
  EXPECT_EQ(PresentationError::package(opc::OpcError::part_not_found("/a")).debug(),
            "Package(PartNotFound(\"/a\"))");
}

}  // namespace
}  // namespace quarn::core
