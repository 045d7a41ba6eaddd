/*
 * Builds the anchor XML for a new comment and hands the comment on to be added to the slide. A
 * shape anchor lists the groups down to the shape, as found by the recursive path search. A text
 * anchor writes no shape step: it gives a range plus the length and hash of the whole shape text,
 * so that text has to be unique on the slide. Flattening, UTF-16 conversion and hashing must agree
 * with each other, since ranges, lengths and hashes all refer to the same sequence of code units.
 */
#include "core/comment_anchor.hh"

#include <optional>

#include "core/build.hh"
#include "core/modern_comment_edits.hh"
#include "core/package_relations.hh"
#include "core/shape_path.hh"
#include "pml/namespaces.hh"
#include "pml/shape_id.hh"
#include "xml/writer.hh"

namespace quarn::core {
namespace {

// The names are string literals, so the views kept in a MonikerPath stay valid after the shapes
// are gone. The "ac:" prefix is added only when the anchor is written.
std::optional<std::string_view> moniker_name(const pml::ShapeElement& shape) {
  using K = pml::ShapeElement::Kind;
  switch (shape.kind()) {
    case K::Sp: return "spMk";
    case K::Pic: return "picMk";
    case K::GraphicFrame: return "graphicFrameMk";
    case K::Group: return "grpSpMk";
    case K::CxnSp: return "cxnSpMk";
    case K::AlternateContent: return std::nullopt;
  }
  return std::nullopt;
}

// Null both for a shape that is not an ordinary `p:sp` and for one that has no text body.
const dml::TextBody* text_body_of(const pml::ShapeElement& shape) {
  const pml::SpShape* sp = shape.sp();
  return sp && sp->text_body ? &**sp->text_body : nullptr;
}

PresentationError anchor_error(std::string message) {
  return PresentationError::shape_mutation("comment anchor", std::move(message));
}

// Decodes one UTF-8 sequence at `i`; the model's text is valid UTF-8, and a
// stray byte counts as itself rather than stopping the count.
char32_t next_code_point(std::string_view s, std::size_t& i) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  auto cont = [&](std::size_t k) { return static_cast<unsigned char>(s[i + k]) & 0x3Fu; };
  if (b0 < 0x80 || i + 1 >= s.size()) {
    i += 1;
    return b0;
  }
  if (b0 >= 0xF0 && i + 3 < s.size()) {
    // Each continuation byte gives its low six bits. In the three-byte form below, E2 82 AC gives
    // 0x2000 | 0x80 | 0x2C = U+20AC.
    const char32_t cp = ((b0 & 0x07u) << 18) | (cont(1) << 12) | (cont(2) << 6) | cont(3);
    i += 4;
    return cp;
  }
  if (b0 >= 0xE0 && i + 2 < s.size()) {
    const char32_t cp = ((b0 & 0x0Fu) << 12) | (cont(1) << 6) | cont(2);
    i += 3;
    return cp;
  }
  const char32_t cp = ((b0 & 0x1Fu) << 6) | cont(1);
  i += 2;
  return cp;
}

}  // namespace

// Depth-first search that uses `path` as its stack: a step is pushed before its children are
// searched and popped when they hold no match. Shape 9 inside group 7 inside group 5 gives grpSpMk
// 5, grpSpMk 7, spMk 9.
const pml::ShapeElement* drawing_moniker_path(const std::vector<pml::ShapeElement>& shapes,
                                              uint32_t shape_id, MonikerPath& path) {
  for (const pml::ShapeElement& shape : shapes) {
    const auto id = pml::parse_shape_id_attribute(shape);
    // A group without a readable id cannot be a step in the path, so its children are not searched
    // either.
    if (!id) continue;
    const auto name = moniker_name(shape);
    if (!name) {
      if (*id == shape_id) return nullptr;  // alternate content cannot be anchored
      continue;
    }
    path.emplace_back(*name, *id);
    if (*id == shape_id) return &shape;
    if (const pml::GroupShape* group = shape.group()) {
      if (const pml::ShapeElement* found = drawing_moniker_path(group->children, shape_id, path)) {
        return found;
      }
    }
    // Undoing the step keeps failed branches out of the result and hands `path` back as it came
    // when nothing matches.
    path.pop_back();
  }
  return nullptr;
}

std::string anchor_text_of_paragraphs(const std::vector<dml::TextParagraph>& paragraphs) {
  std::string out;
  for (std::size_t p = 0; p < paragraphs.size(); ++p) {
    // The separator goes between paragraphs and not after the last: "ab" and "c" give "ab\rc",
    // four units. A caller's range has to count these separators too.
    if (p > 0) out += '\r';
    for (const dml::TextRunElement& element : paragraphs[p].run_elements) {
      if (const auto* run = std::get_if<dml::TextRun>(&element)) {
        out += run->text.text;
      } else if (std::holds_alternative<dml::TextLineBreak>(element)) {
        out += '\v';
      } else if (const auto* field = std::get_if<dml::BoxedField>(&element)) {
        // A field without stored text adds nothing, so it takes up no position in the range.
        if ((*field)->text) out += (*field)->text->text;
      }
    }
  }
  return out;
}

// The target of a text anchor counts itself, so a result of 1 means that no other text shape
// carries the same text.
uint64_t count_shapes_with_anchor_text(const std::vector<pml::ShapeElement>& shapes,
                                       std::string_view text) {
  uint64_t count = 0;
  for (const pml::ShapeElement& shape : shapes) {
    if (const dml::TextBody* body = text_body_of(shape)) {
      count += anchor_text_of_paragraphs(body->paragraphs) == text ? 1 : 0;
    } else if (const pml::GroupShape* group = shape.group()) {
      count += count_shapes_with_anchor_text(group->children, text);
    }
  }
  return count;
}

std::u16string anchor_utf16(std::string_view utf8) {
  std::u16string out;
  for (std::size_t i = 0; i < utf8.size();) {
    const char32_t cp = next_code_point(utf8, i);
    if (cp >= 0x10000) {
      // A code point above U+FFFF takes two units. U+1F600 less 0x10000 is 0xF600, whose top bits
      // give 0xD83D and whose low ten bits give 0xDE00.
      out += static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
      out += static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
    } else {
      out += static_cast<char16_t>(cp);
    }
  }
  return out;
}

// Unsigned arithmetic does the wrapping. The units 97 and 98 ("ab") hash to 97 * 33 + 98 = 3299,
// and empty text hashes to 0.
uint32_t anchor_context_hash(std::u16string_view units) {
  uint32_t hash = 0;
  for (char16_t unit : units) hash = hash * 33u + unit;
  return hash;
}

// Checks everything before any XML is written, so a refused comment never reaches
// add_modern_comment. Without `range` the anchor names the whole shape.
Result<void> add_anchored_comment(Presentation& p, uint64_t slide_index, pml::ModernComment comment,
                                  uint32_t shape_id, std::optional<CommentTextRange> range) {
  if (slide_index >= p.slides->size()) {
    return std::unexpected(
        PresentationError(error_fields::UnknownSlideIndex{slide_index, p.slides->size()}));
  }
  const SlideEntry& slide = (*p.slides)[slide_index];
  auto tree = slide.slide.get().common.shape_tree.tree();
  if (!tree) return std::unexpected(malformed_part_error_from_xml(slide.part_name, tree.error()));
  const std::vector<pml::ShapeElement>& shapes = (*tree)->children;
  // Ids may repeat on a slide. The path search would simply take the first match, so the id must
  // occur exactly once.
  if (count_shape_id_in_groups(shapes, shape_id) != 1) {
    return std::unexpected(
        anchor_error("shape id " + std::to_string(shape_id) + " is missing or ambiguous"));
  }
  MonikerPath path;
  const pml::ShapeElement* target = drawing_moniker_path(shapes, shape_id, path);
  std::u16string text;
  if (range) {
    if (target == nullptr || target->sp() == nullptr) {
      return std::unexpected(anchor_error("text range requires an ordinary text shape"));
    }
    const dml::TextBody* body = text_body_of(*target);
    const std::string utf8 = body ? anchor_text_of_paragraphs(body->paragraphs) : std::string();
    text = anchor_utf16(utf8);
    // Testing the start first keeps the unsigned subtraction from wrapping. With 10 units, start 8
    // and length 3 are refused because only 2 units remain, while start 10 with length 0 passes.
    if (range->start > text.size() || range->length > text.size() - range->start) {
      return std::unexpected(anchor_error("text range exceeds shape text"));
    }
    if (count_shapes_with_anchor_text(shapes, utf8) != 1) {
      return std::unexpected(anchor_error("text context is ambiguous on the slide"));
    }
  }
  // The path is empty when the search found no shape that can be named, as with alternate content.
  if (slide.slide_id < 256 || path.empty()) {
    return std::unexpected(anchor_error("comment anchor requires a slide and drawing element"));
  }
  if (range) {
    constexpr uint64_t kI32 = 2147483647;
    if (range->start > kI32) return std::unexpected(anchor_error("comment text start exceeds i32"));
    if (range->length > kI32) {
      return std::unexpected(anchor_error("comment text length exceeds i32"));
    }
  } else {
    // Only the shape form writes these ids, so a text anchor is not held to this rule.
    for (const auto& step : path) {
      if (step.second == 0) return std::unexpected(anchor_error("invalid comment drawing moniker"));
    }
  }
  const std::string list = range ? "ac:txMkLst" : "ac:deMkLst";
  std::string anchor;
  xml::Writer w(anchor);
  w.start(list);
  w.attr("xmlns:ac", pml::kDrawing2013CommandNs);
  w.attr("xmlns:pc", pml::kPowerPoint2013CommandNs);
  w.empty("pc:docMk");
  w.start("pc:sldMk");
  w.attr("sldId", std::to_string(slide.slide_id));
  w.end("pc:sldMk");
  if (range) {
    w.start("ac:txMk");
    w.attr("cp", std::to_string(range->start));
    w.attr("len", std::to_string(range->length));
    w.start("ac:context");
    // The context describes the whole shape text, while the `cp` and `len` above describe only the
    // commented part of it.
    w.attr("len", std::to_string(text.size()));
    w.attr("hash", std::to_string(anchor_context_hash(text)));
    w.end("ac:context");
    w.end("ac:txMk");
  } else {
    for (const auto& [name, id] : path) {
      w.start("ac:" + std::string(name));
      w.attr("id", std::to_string(id));
      w.end("ac:" + std::string(name));
    }
  }
  w.end(list);
  comment.anchor_xml = std::move(anchor);
  return add_modern_comment(p, slide_index, std::move(comment));
}

}  // namespace quarn::core
