/*
 * Walks the children of office:presentation and turns each draw:page into an OdpPage, one object
 * record per drawing child. Two outcomes are kept apart throughout: content that is merely
 * unsupported becomes a dropped record and reading goes on, while malformed or oversized content
 * returns an error that passes up through read_page and read_odp_pages and discards all the pages.
 * Shapes and frames share read_odp_frame_geometry for their position and read_odp_text for their
 * text. Nothing here changes the parsed tree, and the only outside help is the image_bytes
 * callback, which read_frame uses to choose between alternative pictures.
 */
#include "core/odp/odp_page.hh"

#include <charconv>
#include <cmath>
#include <limits>

#include "core/odp/odp_common.hh"

namespace quarn::core {
namespace {

constexpr std::string_view kOdpPageContent = "content.xml";

// For errors that must end the import. Use dropped() instead where one object can be left out and
// the rest kept.
std::unexpected<PresentationError> odp_page_fail(std::string message) {
  return std::unexpected(new_odp_error(std::string(kOdpPageContent), 0, std::move(message)));
}

// The null test comes first because an element may have no namespace at all; such an element
// matches no URI.
bool odp_page_in_namespace(const OdpXmlElement& e, std::string_view uri) { return e.ns && *e.ns == uri; }

// The message travels in text and the geometry stays zero. The record takes the object's place in
// the page's list, so it also counts toward kOdpPageObjectLimit.
OdpObject dropped(std::string message) {
  OdpObject object;
  object.kind = OdpObject::Kind::kDropped;
  object.text = std::move(message);
  return object;
}

// Trims Unicode white space at both ends of UTF-8 text (the ASCII forms
// and the common wide ones).
std::string_view trim_white(std::string_view s) {
  // Each entry is a whole two- or three-byte sequence and is removed as a unit, so a cut never
  // falls inside a character. No entry is a prefix of another, so their order does not affect the
  // result.
  static constexpr std::string_view kWide[] = {
      "\xC2\x85", "\xC2\xA0", "\xE1\x9A\x80", "\xE2\x80\xA8", "\xE2\x80\xA9", "\xE2\x80\xAF",
      "\xE2\x81\x9F", "\xE3\x80\x80", "\xE2\x80\x80", "\xE2\x80\x81", "\xE2\x80\x82", "\xE2\x80\x83",
      "\xE2\x80\x84", "\xE2\x80\x85", "\xE2\x80\x86", "\xE2\x80\x87", "\xE2\x80\x88", "\xE2\x80\x89",
      "\xE2\x80\x8A"};
  const auto ascii = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
  // Each pass removes at most one character and then starts again, which handles ASCII and wide
  // forms in any mixture. For " 2cm " the first pass takes the front space, the second the back
  // one, and the third changes nothing and ends the loop. Text that is all white space ends up
  // empty.
  bool changed = true;
  while (changed && !s.empty()) {
    changed = false;
    if (ascii(s.front())) {
      s.remove_prefix(1);
      changed = true;
      continue;
    }
    if (ascii(s.back())) {
      s.remove_suffix(1);
      changed = true;
      continue;
    }
    for (std::string_view w : kWide) {
      if (s.starts_with(w)) {
        s.remove_prefix(w.size());
        changed = true;
        break;
      }
      if (s.ends_with(w)) {
        s.remove_suffix(w.size());
        changed = true;
        break;
      }
    }
  }
  return s;
}

// The run length of text:s: 1 unless its c is a plain unsigned decimal.
uint64_t space_count(const OdpXmlElement& element) {
  const std::string* c = element.attribute(odp_ns::kText, "c");
  if (!c || c->empty()) return 1;
  std::string_view digits = *c;
  // std::from_chars does not accept a leading plus, so one is removed by hand: "+3" gives 3, while
  // "++3" fails below and gives 1.
  if (digits.front() == '+') digits.remove_prefix(1);
  if (digits.empty()) return 1;
  uint64_t value = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // The whole value must be consumed, so "3x" counts as 1, and so does a number too large for 64
  // bits. "0" is valid and yields no spaces.
  if (ec != std::errc() || end != digits.data() + digits.size()) return 1;
  // The cap bounds how much text one short element can produce: "20000" gives 10000 spaces.
  return value > kOdpSpaceRunLimit ? kOdpSpaceRunLimit : value;
}

// Appends the text below root to out in document order, depth first. Elements without a case of
// their own, such as spans, are entered and leave no trace but their text.
void collect_text(const OdpXmlElement& root, std::string& out) {
  // An explicit stack: nesting comes from the file.
  struct Frame {
    const OdpXmlElement* element;
    size_t next;
  };
  std::vector<Frame> stack{{&root, 0}};
  while (!stack.empty()) {
    // This reference is dead once the stack grows or shrinks, so nothing may use it after the
    // push_back or pop_back below.
    Frame& frame = stack.back();
    if (frame.next < frame.element->children.size()) {
      // The index moves on before a child is pushed, so when that child is finished the walk
      // resumes at its next sibling.
      const OdpXmlNode& node = frame.element->children[frame.next++];
      if (!node.element) {
        out.append(node.text);
        continue;
      }
      const OdpXmlElement& child = *node.element;
      if (child.is(odp_ns::kText, "tab")) {
        out.push_back('\t');
      } else if (child.is(odp_ns::kText, "line-break")) {
        out.push_back('\v');
      } else if (child.is(odp_ns::kText, "s")) {
        // Like tab and line-break, this element is replaced by characters and its own children are
        // not visited.
        out.append(space_count(child), ' ');
      } else {
        stack.push_back({&child, 0});
      }
      continue;
    }
    // Copied out first because pop_back destroys the frame that the reference names.
    const OdpXmlElement* done = frame.element;
    stack.pop_back();
    if (done->is(odp_ns::kText, "p") || done->is(odp_ns::kText, "h")) {
      // The line feed is skipped when the text already ends in one, so an outer paragraph closing
      // right after an inner one does not add a second. One written for an empty first paragraph
      // is removed later by read_odp_text.
      if (out.empty() || out.back() != '\n') out.push_back('\n');
    }
  }
}

// Accepts a shape only if it has exactly one enhanced-geometry child of a rectangular type; other
// shapes are dropped. An accepted type with bad or missing lengths is an error, not a drop.
Result<OdpObject> read_custom_shape(const OdpXmlElement& shape) {
  const OdpXmlElement* geometry = nullptr;
  size_t count = 0;
  for (const OdpXmlNode& node : shape.children) {
    if (node.element && node.element->is(odp_ns::kDraw, "enhanced-geometry")) {
      geometry = node.element.get();
      ++count;
    }
  }
  // The count test also guards the pointer: geometry is null when no such child was found.
  const std::string* type = count == 1 ? geometry->attribute(odp_ns::kDraw, "type") : nullptr;
  if (!type || (*type != "rectangle" && *type != "ooxml-rect")) {
    return dropped("unsupported ODP custom shape was dropped");
  }
  // A rotated shape carries draw:transform instead of a position.
  if ((!shape.attribute(odp_ns::kSvg, "x") || !shape.attribute(odp_ns::kSvg, "y")) &&
      shape.attribute(odp_ns::kDraw, "transform")) {
    // This has to be decided before the geometry is read, because read_odp_frame_geometry treats a
    // missing svg:x or svg:y as an error and would end the import for one rotated shape.
    return dropped("unsupported ODP custom shape was dropped");
  }
  auto box = read_odp_frame_geometry(shape);
  if (!box) return std::unexpected(std::move(box.error()));
  OdpObject object;
  object.kind = OdpObject::Kind::kRectangle;
  object.geometry = *box;
  object.text = read_odp_text(shape);
  return object;
}

// Looks for the PNG or JPEG signature in the bytes themselves, so the extension in the href plays
// no part.
bool sniffs_as_raster(std::string_view bytes) {
  return bytes.starts_with("\x89PNG\r\n\x1a\n") || bytes.starts_with("\xFF\xD8\xFF");
}

// Covered cells are kept as entries of their own, so the cells to the right of a merged one keep
// their column index.
Result<std::vector<std::string>> read_odp_table_cells(const OdpXmlElement& row) {
  std::vector<std::string> cells;
  for (const OdpXmlNode& node : row.children) {
    if (!node.element) continue;
    const OdpXmlElement& cell = *node.element;
    if (!cell.is(odp_ns::kTable, "table-cell") && !cell.is(odp_ns::kTable, "covered-table-cell")) continue;
    // The mere presence of the attribute fails the import, even with a value of 1.
    if (cell.attribute(odp_ns::kTable, "number-columns-repeated")) {
      return odp_page_fail("repeated ODP table cells are unsupported");
    }
    cells.push_back(read_odp_text(cell));
  }
  return cells;
}

Result<std::vector<std::vector<std::string>>> read_odp_table_rows(const OdpXmlElement& table) {
  std::vector<std::vector<std::string>> rows;
  size_t cells = 0;
  for (const OdpXmlNode& node : table.children) {
    if (!node.element || !node.element->is(odp_ns::kTable, "table-row")) continue;
    if (node.element->attribute(odp_ns::kTable, "number-rows-repeated")) {
      return odp_page_fail("repeated ODP table rows are unsupported");
    }
    auto row = read_odp_table_cells(*node.element);
    if (!row) return std::unexpected(std::move(row.error()));
    // The sum runs over the whole table, not one row: 65536 cells pass and one more fails.
    cells += row->size();
    if (cells > kOdpTableCellLimit) return odp_page_fail("ODP table exceeds the cell limit");
    rows.push_back(std::move(*row));
  }
  return rows;
}

Result<OdpObject> read_frame(const OdpXmlElement& frame, const OdpImageBytes& image_bytes) {
  // A rotated frame carries draw:transform instead of a position.
  if ((!frame.attribute(odp_ns::kSvg, "x") || !frame.attribute(odp_ns::kSvg, "y")) &&
      frame.attribute(odp_ns::kDraw, "transform")) {
    return dropped("unsupported ODP frame was dropped");
  }
  // Read before the payload is looked at, so bad lengths fail the import even for a frame whose
  // content would only be dropped.
  auto box = read_odp_frame_geometry(frame);
  if (!box) return std::unexpected(std::move(box.error()));
  size_t tables = 0, text_boxes = 0, objects = 0;
  const OdpXmlElement* table = nullptr;
  std::vector<const OdpXmlElement*> images;
  for (const OdpXmlNode& node : frame.children) {
    if (!node.element) continue;
    const OdpXmlElement& child = *node.element;
    if (child.is(odp_ns::kTable, "table")) {
      ++tables;
      table = &child;
    } else if (child.is(odp_ns::kDraw, "text-box")) {
      ++text_boxes;
    } else if (child.is(odp_ns::kDraw, "object") || child.is(odp_ns::kDraw, "object-ole") ||
               child.is(odp_ns::kDraw, "plugin")) {
      ++objects;
    } else if (child.is(odp_ns::kDraw, "image")) {
      images.push_back(&child);
    }
  }
  // Images are left out of this count, since a single image may accompany another payload.
  const int kinds = (tables > 0) + (text_boxes > 0) + (objects > 0);
  // Several images and nothing else are alternatives of one picture (a
  // vector original and its raster copy), not competing payloads.
  const bool alternatives = images.size() >= 2 && kinds == 0;
  // One table with one image passes; one table with two images fails, as do two text boxes.
  if (kinds > 1 || tables > 1 || text_boxes > 1 || objects > 1 || (images.size() > 1 && !alternatives)) {
    return odp_page_fail("ODP frame has multiple payloads");
  }
  OdpObject object;
  object.geometry = *box;
  // The order of the tests from here on sets the priority: table, embedded object, image, text
  // box. An image beside a table or an object is therefore ignored.
  if (tables == 1) {
    auto rows = read_odp_table_rows(*table);
    if (!rows) return std::unexpected(std::move(rows.error()));
    object.kind = OdpObject::Kind::kTable;
    object.rows = std::move(*rows);
    return object;
  }
  if (objects == 1) return dropped("unsupported ODP embedded object was dropped");
  if (!images.empty()) {
    const std::string* chosen = nullptr;
    // The callback may be an empty std::function, and calling that would throw.
    if (alternatives && image_bytes) {
      for (const OdpXmlElement* image : images) {
        const std::string* href = image->attribute(odp_ns::kXlink, "href");
        if (!href) continue;
        const std::optional<std::string_view> bytes = image_bytes(*href);
        if (bytes && sniffs_as_raster(*bytes)) {
          chosen = href;
          break;
        }
      }
    }
    // Reached with nothing chosen when there is a single image or no alternative was recognised.
    // The first image that has an href wins: if the first of three has none, the second is used.
    // Its bytes are not examined here.
    for (size_t i = 0; !chosen && i < images.size(); ++i) {
      chosen = images[i]->attribute(odp_ns::kXlink, "href");
      if (!alternatives) break;
    }
    if (!chosen) return dropped("ODP image without an href was dropped");
    object.kind = OdpObject::Kind::kImage;
    object.text = *chosen;
    return object;
  }
  if (text_boxes == 1) {
    object.kind = OdpObject::Kind::kTextBox;
    object.text = read_odp_text(frame);
    return object;
  }
  return dropped("unsupported ODP frame was dropped");
}

Result<OdpPage> read_page(const OdpXmlElement& page, const OdpImageBytes& image_bytes) {
  OdpPage out;
  if (const std::string* name = page.attribute(odp_ns::kDraw, "name")) out.name = *name;
  if (const std::string* style = page.attribute(odp_ns::kDraw, "style-name")) out.style_name = *style;
  for (const OdpXmlNode& node : page.children) {
    if (!node.element) continue;
    const OdpXmlElement& child = *node.element;
    const bool draw = odp_page_in_namespace(child, odp_ns::kDraw);
    const bool presentation = odp_page_in_namespace(child, odp_ns::kPresentation);
    // Children from other namespaces are passed over without a dropped record.
    if (!draw && !presentation) continue;
    if (child.is(odp_ns::kPresentation, "notes")) {
      // Notes that are present but empty still set the optional, so a second notes element fails
      // even then.
      if (out.notes) return odp_page_fail("ODP page has duplicate notes");
      out.notes = read_odp_text(child);
      continue;
    }
    // A group becomes one dropped record; its members are not visited.
    if (child.is(odp_ns::kPresentation, "animations") || child.is(odp_ns::kDraw, "g") ||
        child.is(odp_ns::kDraw, "connector")) {
      out.objects.push_back(dropped("unsupported ODP presentation content was dropped"));
    } else if (child.is(odp_ns::kDraw, "custom-shape")) {
      auto object = read_custom_shape(child);
      if (!object) return std::unexpected(std::move(object.error()));
      out.objects.push_back(std::move(*object));
    } else if (child.is(odp_ns::kDraw, "frame")) {
      auto object = read_frame(child, image_bytes);
      if (!object) return std::unexpected(std::move(object.error()));
      out.objects.push_back(std::move(*object));
    } else {
      out.objects.push_back(dropped("unsupported ODP " + child.local_name + " content was dropped"));
    }
    // Dropped records count as well. 10000 objects pass and the next one fails.
    if (out.objects.size() > kOdpPageObjectLimit) return odp_page_fail("ODP page exceeds the object limit");
  }
  return out;
}

}  // namespace

Result<std::vector<OdpPage>> read_odp_pages(const OdpXmlElement& presentation, const OdpImageBytes& image_bytes) {
  std::vector<OdpPage> pages;
  for (const OdpXmlNode& node : presentation.children) {
    if (!node.element || !node.element->is(odp_ns::kDraw, "page")) continue;
    auto page = read_page(*node.element, image_bytes);
    if (!page) return std::unexpected(std::move(page.error()));
    pages.push_back(std::move(*page));
  }
  return pages;
}

// Needs all four svg attributes and reports the first that is missing or invalid. The position may
// be negative, but width and height go through parse_odp_extent and must be positive.
Result<OdpGeometry> read_odp_frame_geometry(const OdpXmlElement& element) {
  static constexpr std::string_view kNames[] = {"x", "y", "width", "height"};
  int64_t values[4] = {};
  for (size_t i = 0; i < 4; ++i) {
    const std::string* text = element.attribute(odp_ns::kSvg, kNames[i]);
    if (!text) return odp_page_fail("ODP geometry is missing svg:" + std::string(kNames[i]));
    auto value = i < 2 ? parse_odp_length(*text) : parse_odp_extent(*text);
    if (!value) return std::unexpected(std::move(value.error()));
    values[i] = *value;
  }
  return OdpGeometry{values[0], values[1], values[2], values[3]};
}

// Converts a number with a unit into whole EMU. White space is allowed around the value but not
// inside it: " 2cm " gives 720000, while "2 cm" fails on the inner space.
Result<int64_t> parse_odp_length(std::string_view text) {
  const std::string_view trimmed = trim_white(text);
  size_t split = 0;
  // The unit starts at the first ASCII letter, which rules out exponents: "1e3cm" splits into "1"
  // and "e3cm" and fails as an unknown unit.
  while (split < trimmed.size() && !((trimmed[split] >= 'A' && trimmed[split] <= 'Z') ||
                                     (trimmed[split] >= 'a' && trimmed[split] <= 'z'))) {
    ++split;
  }
  std::string_view number = trimmed.substr(0, split);
  const std::string_view unit = trimmed.substr(split);
  // Optional sign, digits with an optional decimal point: nothing else.
  std::string_view digits = number;
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) digits.remove_prefix(1);
  bool any = false, point = false, ok = !digits.empty();
  for (char c : digits) {
    if (c >= '0' && c <= '9') {
      any = true;
    } else if (c == '.' && !point) {
      point = true;
    } else {
      ok = false;
    }
  }
  // Passing this test means number is not empty, which the front() call below relies on. A lone
  // "-" or "." is rejected here.
  if (!ok || !any) return odp_page_fail("invalid ODP length");
  if (number.front() == '+') number.remove_prefix(1);
  double value = 0;
  auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
  if (ec == std::errc::result_out_of_range) return odp_page_fail("non-finite ODP length");
  if (ec != std::errc() || end != number.data() + number.size()) return odp_page_fail("invalid ODP length");
  if (!std::isfinite(value)) return odp_page_fail("non-finite ODP length");
  // All factors are EMU per unit and agree with 914400 per inch: a point is 914400 / 72 = 12700
  // and a centimetre 914400 / 2.54 = 360000. Units match exactly, so "CM" and a bare "0" are
  // refused.
  double factor = 0;
  if (unit == "cm") {
    factor = 360000;
  } else if (unit == "mm") {
    factor = 36000;
  } else if (unit == "in") {
    factor = 914400;
  } else if (unit == "pt") {
    factor = 12700;
  } else {
    return odp_page_fail("unsupported ODP length unit");
  }
  const double emu = value * factor;
  constexpr double kLimit = 9223372036854775808.0;  // 2^63
  if (!std::isfinite(emu) || std::fabs(emu) > kLimit) return odp_page_fail("ODP length exceeds the supported range");
  // The largest int64_t has no exact double, so the comparison is made against 2^63 and equality
  // is mapped to the end of the range. Without it the cast below would be undefined for that
  // value.
  if (emu >= kLimit) return std::numeric_limits<int64_t>::max();
  if (emu <= -kLimit) return std::numeric_limits<int64_t>::min();
  // For example "1.5pt" gives 19050, and "-0.00001cm", about -3.6 EMU, gives -3.
  return static_cast<int64_t>(emu);  // truncation toward zero
}

Result<int64_t> parse_odp_extent(std::string_view text) {
  auto value = parse_odp_length(text);
  if (!value) return value;
  // The test applies to the truncated value, so "0.00001mm", which is 0.36 EMU, becomes 0 and
  // fails.
  if (*value <= 0) return odp_page_fail("ODP extent must be positive");
  return value;
}

std::string read_odp_text(const OdpXmlElement& element) {
  std::string out;
  collect_text(element, out);
  // Only line feeds are trimmed; spaces, tabs and vertical tabs at the ends stay. If the text is
  // nothing but line feeds, start reaches the end and the result is empty.
  size_t start = 0;
  while (start < out.size() && out[start] == '\n') ++start;
  size_t end = out.size();
  while (end > start && out[end - 1] == '\n') --end;
  return out.substr(start, end - start);
}

}  // namespace quarn::core
