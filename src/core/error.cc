/*
 * Produces the two texts of a core error, the sentence shown to users and the structured debug
 * form, and builds the mutation errors whose area is known only at run time. Both texts come from
 * a visit over the stored variant with one lambda per alternative, except that a single generic
 * lambda serves the mutation areas. The debug form takes the variant's name from a table by index,
 * so that table, the enum and the variant's type list must keep the same order. Optional fields go
 * through the same helpers in both texts, so an absent value reads "None" in either.
 */
#include "core/error.hh"

#include "xml/error.hh"

namespace quarn::core {
namespace {

using namespace error_fields;
using ErrorC = PresentationErrorCode;

std::string num(uint64_t v) { return std::to_string(v); }

// Merges a set of lambdas into one callable by inheriting their call operators, and overload
// resolution then picks the one for the alternative held. std::visit needs a match for every
// alternative, so a new one that no lambda accepts does not compile.
template <class... F>
struct Overload : F... {
  using F::operator()...;
};

// Indexed by the variant's index: entry 4 is "PdfImport" just as kPdfImport is 4. Too many entries
// do not compile, but too few leave null pointers at the end, which debug() would then read as a
// name. Add a name here together with each new alternative.
constexpr const char* kVariantNames[kPresentationErrorVariants] = {
    "Package", "Html", "Odp", "Pdf", "PdfImport", "MissingMainDocument",
    "UnsupportedPackageClass", "MissingRelationship", "WrongRelationshipType",
    "ExternalRelationship", "MissingPart", "CorePropertiesPartCollision",
    "CollaborationPartCollision", "DuplicateRelationships", "DuplicateNotesSlides",
    "MalformedPart", "UnknownLayoutIndex", "UnknownSlideIndex", "UnsupportedPicture",
    "UnavailablePictureDimensions", "PictureDimensionOutOfRange", "SlideIdExhausted",
    "UnsupportedShapeMutation", "InvalidShapeMutation", "InvalidTableMutation",
    "InvalidPresentationMutation", "InvalidSlideMutation", "InvalidChartMutation",
    "InvalidMediaMutation", "InvalidEmbeddedMutation", "InvalidFontEmbedding",
    "NonFiniteAdjustmentValue", "Render",
};

// Builds "Name { a: x, b: y }" for the debug form.
class DebugStruct {
 public:
  explicit DebugStruct(const char* name) : out_(name) {}
  // For free text, which is quoted so that commas or braces inside it cannot be taken for
  // structure.
  DebugStruct& text(const char* field, std::string_view value) {
    return raw(field, xml::debug_quoted(value));
  }
  // For values already in their final form, such as numbers, bare words and the output of
  // debug_optional. Returning the object itself lets calls be chained on a temporary.
  DebugStruct& raw(const char* field, const std::string& value) {
    // The first field opens the brace and later ones add a comma, giving "Name { a: 1, b: 2 }".
    out_ += first_ ? " { " : ", ";
    first_ = false;
    out_ += field;
    out_ += ": ";
    out_ += value;
    return *this;
  }
  // Ends the chain. Without fields no brace was opened, so the name stands alone. The text is
  // moved out, so the builder must not be used afterwards.
  std::string done() {
    if (!first_) out_ += " }";
    return std::move(out_);
  }

 private:
  std::string out_;
  bool first_ = true;
};

}  // namespace

const char* shape_element_kind_name(ShapeElementKind kind) {
  switch (kind) {
    case ShapeElementKind::kShape: return "Shape";
    case ShapeElementKind::kPicture: return "Picture";
    case ShapeElementKind::kGraphicFrame: return "GraphicFrame";
    case ShapeElementKind::kGroup: return "Group";
    case ShapeElementKind::kConnector: return "Connector";
    case ShapeElementKind::kAlternateContent: return "AlternateContent";
  }
  // Reached only by a value outside the enumerators, which a cast could produce; it reads as a
  // plain shape.
  return "Shape";
}

// Quoting inside "Some(...)" keeps an absent value, None, apart from the text "None", which gives
// Some("None").
std::string debug_optional(const std::optional<std::string>& value) {
  if (!value) return "None";
  return "Some(" + xml::debug_quoted(*value) + ")";
}

// Numbers stay unquoted: -1 gives Some(-1).
std::string debug_optional(const std::optional<int64_t>& value) {
  if (!value) return "None";
  return "Some(" + std::to_string(*value) + ")";
}

// The area is a template argument of Mutation but a run-time value here, so each one needs its own
// case. The explicit Value(...) is required as well: a return allows one user-defined conversion,
// and going from Mutation through Value to PresentationError would take two.
PresentationError PresentationError::mutation(ErrorC area, std::string operation,
                                              std::string message) {
  switch (area) {
    case ErrorC::kInvalidTableMutation:
      return Value(Mutation<ErrorC::kInvalidTableMutation>{std::move(operation), std::move(message)});
    case ErrorC::kInvalidPresentationMutation:
      return Value(
          Mutation<ErrorC::kInvalidPresentationMutation>{std::move(operation), std::move(message)});
    case ErrorC::kInvalidSlideMutation:
      return Value(Mutation<ErrorC::kInvalidSlideMutation>{std::move(operation), std::move(message)});
    case ErrorC::kInvalidChartMutation:
      return Value(Mutation<ErrorC::kInvalidChartMutation>{std::move(operation), std::move(message)});
    case ErrorC::kInvalidMediaMutation:
      return Value(Mutation<ErrorC::kInvalidMediaMutation>{std::move(operation), std::move(message)});
    case ErrorC::kInvalidEmbeddedMutation:
      return Value(
          Mutation<ErrorC::kInvalidEmbeddedMutation>{std::move(operation), std::move(message)});
    // Serves the shape area and any code that is not a mutation. Passing kRender, for example,
    // gives an error whose code() is kInvalidShapeMutation.
    default:
      return Value(Mutation<ErrorC::kInvalidShapeMutation>{std::move(operation), std::move(message)});
  }
}

// All lambdas must return the same type for std::visit, which is why fixed texts are built as
// std::string and not left as literals.
std::string PresentationError::message() const {
  return std::visit(
      Overload{
          [](const opc::OpcError& e) { return e.message(); },
          [](const Html& e) {
            return "semantic HTML/Markdown conversion error at " + e.path + ": " + e.message;
          },
          [](const Odp& e) {
            // The part appears in debug form even in this user text: Some("content.xml") when
            // known, None when not.
            return "ODP conversion error in " + debug_optional(e.part) + " at byte " +
                   num(e.offset) + ": " + e.message;
          },
          [](const PdfError& e) { return "PDF conformance error: " + e.text(); },
          [](const PdfImport& e) {
            // Widens the 32-bit page to the 64-bit type debug_optional takes, keeping an absent
            // page absent. Page 3 without an offset reads "PDF import error on page Some(3) at
            // operation None: " and then the message.
            std::optional<int64_t> page;
            if (e.page) page = *e.page;
            return "PDF import error on page " + debug_optional(page) + " at operation " +
                   debug_optional(e.offset) + ": " + e.message;
          },
          [](const MissingMainDocument& e) {
            std::string text = "presentation package has no officeDocument relationship";
            // The hint is added to the usual sentence, so the start of the text is the same for
            // both kinds of package.
            if (e.strict) text += " (it is a Strict Open XML package, which is not supported)";
            return text;
          },
          [](const UnsupportedPackageClass& e) {
            return "unsupported presentation main content type: " +
                   debug_optional(e.content_type);
          },
          [](const MissingRelationship& e) {
            return e.source_part + ": relationship " + e.relationship_id + " is missing";
          },
          [](const WrongRelationshipType& e) {
            // The actual type comes before the expected one here, the reverse of the field order
            // in the struct and in debug().
            return e.source_part + ": relationship " + e.relationship_id + " has type " +
                   e.actual + ", expected " + e.expected;
          },
          [](const ExternalRelationship& e) {
            return e.source_part + ": relationship " + e.relationship_id +
                   " has an external target";
          },
          [](const MissingPart& e) { return "package part is missing: " + e.part_name; },
          [](const CorePropertiesPartCollision& e) {
            return "cannot create core properties at occupied package part " + e.part_name;
          },
          [](const CollaborationPartCollision& e) {
            return "cannot create collaboration data at occupied package part " + e.part_name;
          },
          [](const DuplicateRelationships& e) {
            return e.source_part + ": found " + num(e.count) + " relationships of type " +
                   e.relationship_type + ", expected at most one";
          },
          [](const DuplicateNotesSlides& e) {
            return e.source_part + ": found " + num(e.count) +
                   " notes-slide relationships, expected at most one";
          },
          [](const MalformedPart& e) {
            return "malformed PresentationML part " + e.part_name + ": " + e.message;
          },
          [](const UnknownLayoutIndex& e) {
            // Prints both numbers as stored, with no shift to counting from one: index 5 of 5
            // layouts is reported as 5.
            return "layout index " + num(e.index) + " is out of range for " +
                   num(e.layout_count) + " layouts";
          },
          [](const UnknownSlideIndex& e) {
            return "slide index " + num(e.index) + " is out of range for " + num(e.slide_count) +
                   " slides";
          },
          [](const UnsupportedPicture& e) {
            return "picture " + e.filename + " has unsupported image bytes";
          },
          [](const UnavailablePictureDimensions& e) {
            return "picture " + e.filename + " has no usable native dimensions";
          },
          [](const PictureDimensionOutOfRange& e) {
            return "picture " + e.filename + " has an inferred " + e.axis +
                   " outside the EMU range";
          },
          [](const SlideIdExhausted&) { return std::string("PowerPoint slide ids are exhausted"); },
          [](const UnsupportedShapeMutation& e) {
            // Uses the same word as debug(), for example "crop is not supported for GraphicFrame".
            return e.operation + " is not supported for " + shape_element_kind_name(e.shape_kind);
          },
          []<PresentationErrorCode A>(const Mutation<A>& e) {
            // One generic lambda takes every Mutation area. The area is not part of this text, so
            // two areas with equal fields read alike here and differ only in code() and debug().
            return e.operation + " failed: " + e.message;
          },
          [](const InvalidFontEmbedding& e) { return e.message; },
          [](const NonFiniteAdjustmentValue& e) {
            return "adjustment " + e.name + " requires a finite value";
          },
          [](const Render& e) { return "presentation render failed: " + e.message; },
      },
      value_);
}

std::string PresentationError::debug() const {
  // The alternatives carry no name of their own, so it is looked up once here and captured by the
  // lambdas below.
  const char* name = kVariantNames[value_.index()];
  return std::visit(
      Overload{
          [&](const opc::OpcError& e) { return std::string(name) + "(" + e.debug() + ")"; },
          [&](const PdfError& e) {
            // Alternatives that wrap a single value use the form Name(...) without a field name;
            // the package error and the font embedding error do the same.
            return std::string(name) + "(" + xml::debug_quoted(e.text()) + ")";
          },
          [&](const Html& e) {
            return DebugStruct(name).text("path", e.path).text("message", e.message).done();
          },
          [&](const Odp& e) {
            // The part goes through raw() because debug_optional has already quoted it; text()
            // would quote it a second time.
            return DebugStruct(name)
                .raw("part", debug_optional(e.part))
                .raw("offset", num(e.offset))
                .text("message", e.message)
                .done();
          },
          [&](const PdfImport& e) {
            // The same widening as in message(), so both texts show the page alike.
            std::optional<int64_t> page;
            if (e.page) page = *e.page;
            return DebugStruct(name)
                .raw("page", debug_optional(page))
                .raw("offset", debug_optional(e.offset))
                .text("message", e.message)
                .done();
          },
          [&](const MissingMainDocument&) { return std::string(name); },
          [&](const SlideIdExhausted&) { return std::string(name); },
          [&](const UnsupportedPackageClass& e) {
            // Also raw(), as the value arrives as None or as Some(...) with its own quotes.
            return DebugStruct(name).raw("content_type", debug_optional(e.content_type)).done();
          },
          [&](const MissingRelationship& e) {
            return DebugStruct(name)
                .text("source_part", e.source_part)
                .text("relationship_id", e.relationship_id)
                .done();
          },
          [&](const ExternalRelationship& e) {
            return DebugStruct(name)
                .text("source_part", e.source_part)
                .text("relationship_id", e.relationship_id)
                .done();
          },
          [&](const WrongRelationshipType& e) {
            // Expected comes before actual, following the struct; the field names make the order
            // plain to the reader.
            return DebugStruct(name)
                .text("source_part", e.source_part)
                .text("relationship_id", e.relationship_id)
                .text("expected", e.expected)
                .text("actual", e.actual)
                .done();
          },
          [&](const MissingPart& e) { return DebugStruct(name).text("part_name", e.part_name).done(); },
          [&](const CorePropertiesPartCollision& e) {
            return DebugStruct(name).text("part_name", e.part_name).done();
          },
          [&](const CollaborationPartCollision& e) {
            return DebugStruct(name).text("part_name", e.part_name).done();
          },
          [&](const DuplicateRelationships& e) {
            // The count is a number and stays bare, while the two texts beside it are quoted.
            return DebugStruct(name)
                .text("source_part", e.source_part)
                .text("relationship_type", e.relationship_type)
                .raw("count", num(e.count))
                .done();
          },
          [&](const DuplicateNotesSlides& e) {
            return DebugStruct(name)
                .text("source_part", e.source_part)
                .raw("count", num(e.count))
                .done();
          },
          [&](const MalformedPart& e) {
            return DebugStruct(name).text("part_name", e.part_name).text("message", e.message).done();
          },
          [&](const UnknownLayoutIndex& e) {
            return DebugStruct(name)
                .raw("index", num(e.index))
                .raw("layout_count", num(e.layout_count))
                .done();
          },
          [&](const UnknownSlideIndex& e) {
            return DebugStruct(name)
                .raw("index", num(e.index))
                .raw("slide_count", num(e.slide_count))
                .done();
          },
          [&](const UnsupportedPicture& e) {
            return DebugStruct(name).text("filename", e.filename).done();
          },
          [&](const UnavailablePictureDimensions& e) {
            return DebugStruct(name).text("filename", e.filename).done();
          },
          [&](const PictureDimensionOutOfRange& e) {
            return DebugStruct(name).text("filename", e.filename).text("axis", e.axis).done();
          },
          [&](const UnsupportedShapeMutation& e) {
            // The kind is printed as a bare word, like an enumerator: UnsupportedShapeMutation {
            // operation: "crop", shape_kind: Picture }.
            return DebugStruct(name)
                .text("operation", e.operation)
                .raw("shape_kind", shape_element_kind_name(e.shape_kind))
                .done();
          },
          [&]<PresentationErrorCode A>(const Mutation<A>& e) {
            // A single lambda still gives each area its own name, because `name` was chosen by
            // index: a table error prints as InvalidTableMutation, a chart error as
            // InvalidChartMutation.
            return DebugStruct(name)
                .text("operation", e.operation)
                .text("message", e.message)
                .done();
          },
          [&](const InvalidFontEmbedding& e) {
            return std::string(name) + "(" + xml::debug_quoted(e.message) + ")";
          },
          [&](const NonFiniteAdjustmentValue& e) {
            // Three different names meet here: `name` is the variant's, "name" labels the field,
            // and `e.name` is the adjustment's.
            return DebugStruct(name).text("name", e.name).done();
          },
          [&](const Render& e) { return DebugStruct(name).text("message", e.message).done(); },
      },
      value_);
}

}  // namespace quarn::core
