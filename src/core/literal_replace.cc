#include "core/literal_replace.hh"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <span>
#include <string>

#include "dml/table.hh"
#include "core/package_relations.hh"
#include "dml/text_ops.hh"
#include "pml/slide_part_shape_tree.hh"
#include "pml/slide_writer.hh"

namespace quarn::core {
namespace {

struct Match {
  size_t start;
  size_t end;
};

// One segment: its runs in order with the byte range each run's text holds
// in the joined text.
struct Segment {
  std::vector<dml::TextRun*> runs;
  std::vector<size_t> begins;
  std::vector<size_t> ends;
  std::string text;
};

void apply_match(Segment& seg, const Match& m, std::string_view replacement) {
  size_t first = 0;
  while (seg.ends[first] <= m.start) ++first;
  size_t last = first;
  while (!(seg.begins[last] < m.end && seg.ends[last] >= m.end)) ++last;
  std::string& start_text = seg.runs[first]->text.text;
  if (first == last) {
    start_text.replace(m.start - seg.begins[first], m.end - m.start, replacement);
    return;
  }
  start_text.resize(m.start - seg.begins[first]);
  start_text += replacement;
  for (size_t k = first + 1; k < last; ++k) seg.runs[k]->text.text.clear();
  seg.runs[last]->text.text.erase(0, m.end - seg.begins[last]);
}

uint64_t replace_in_segment(Segment& seg, std::string_view placeholder,
                            std::string_view replacement) {
  std::vector<Match> matches;
  for (size_t at = seg.text.find(placeholder); at != std::string::npos;
       at = seg.text.find(placeholder, at + placeholder.size())) {
    matches.push_back({at, at + placeholder.size()});
  }
  // Last to first, so the ranges of earlier matches stay valid.
  for (auto it = matches.rbegin(); it != matches.rend(); ++it) apply_match(seg, *it, replacement);
  return matches.size();
}

// Calls `span(begin, end)` for each stretch of adjacent runs among a
// paragraph's items, where a placeholder may lie across runs (but not
// across a break or a field); stops at the first that returns true.
template <class Items, class Span>
bool any_run_span(Items& items, Span span) {
  size_t i = 0;
  while (i < items.size()) {
    if (!std::holds_alternative<dml::TextRun>(items[i])) {
      ++i;
      continue;
    }
    size_t end = i + 1;
    while (end < items.size() && std::holds_alternative<dml::TextRun>(items[end])) ++end;
    if (span(i, end)) return true;
    i = end;
  }
  return false;
}

// Calls `on_paragraphs(paragraphs)` for each auto shape's text and
// `on_table(table)` for each table of a graphic frame, entering groups;
// stops at the first that returns true. An explicit stack: group nesting
// comes from the file. Every text body is visited on its own, so the order
// of the visits does not matter. `Element` is a shape, const or not.
template <class Element, class OnParagraphs, class OnTable>
bool any_text_holder(std::span<Element> shapes, OnParagraphs on_paragraphs, OnTable on_table) {
  std::vector<std::span<Element>> lists{shapes};
  while (!lists.empty()) {
    std::span<Element> list = lists.back();
    lists.pop_back();
    for (auto& element : list) {
      if (auto* sp = element.sp(); sp && sp->text_body) {
        if (on_paragraphs((*sp->text_body)->paragraphs)) return true;
      } else if (auto* frame = element.frame()) {
        auto& payload = frame->graphic.data.payload;
        if (payload.kind == pml::GraphicPayload::Kind::Table && payload.table && on_table(**payload.table)) {
          return true;
        }
      } else if (auto* group = element.group()) {
        lists.push_back(std::span<Element>(group->children));
      }
    }
  }
  return false;
}

uint64_t replace_in_paragraph(dml::TextParagraph& paragraph, std::string_view placeholder,
                              std::string_view replacement) {
  uint64_t count = 0;
  auto& items = paragraph.run_elements;
  any_run_span(items, [&](size_t begin, size_t end) {
    Segment seg;
    for (size_t k = begin; k < end; ++k) {
      auto& run = std::get<dml::TextRun>(items[k]);
      seg.runs.push_back(&run);
      seg.begins.push_back(seg.text.size());
      seg.text += run.text.text;
      seg.ends.push_back(seg.text.size());
    }
    count += replace_in_segment(seg, placeholder, replacement);
    return false;
  });
  return count;
}

uint64_t replace_in_table(dml::TableModel& table, std::string_view placeholder,
                          std::string_view replacement) {
  uint64_t count = 0;
  for (dml::TableRow& row : table.rows) {
    for (dml::TableCell& cell : row.cells) {
      if (!cell.text_body) continue;
      // Cell bodies are shared between copies of the record: edit a copy and
      // install it only when something changed.
      dml::TextBody body = cell.text_body->body();
      uint64_t n = replace_literal_in_paragraphs(body.paragraphs, placeholder, replacement);
      if (n == 0) continue;
      cell.text_body = dml::CellTextBody::from_model(std::move(body));
      count += n;
    }
  }
  return count;
}

// Whether the placeholder occurs in the held text, read where it lies: a
// segment of one run is searched in place, a longer one joined into
// `joined`, which the whole search reuses.
class LiteralSearch {
 public:
  explicit LiteralSearch(std::string_view placeholder) : placeholder_(placeholder) {}

  [[nodiscard]] bool in_shapes(std::span<const pml::ShapeElement> shapes) {
    return any_text_holder(
        shapes, [&](const std::vector<dml::TextParagraph>& paragraphs) { return in_paragraphs(paragraphs); },
        [&](const dml::TableModel& table) { return in_table(table); });
  }

 private:
  [[nodiscard]] bool in_table(const dml::TableModel& table) {
    for (const dml::TableRow& row : table.rows) {
      for (const dml::TableCell& cell : row.cells) {
        if (cell.text_body && in_paragraphs(cell.text_body->body().paragraphs)) {
          return true;
        }
      }
    }
    return false;
  }

  [[nodiscard]] bool in_paragraphs(const std::vector<dml::TextParagraph>& paragraphs) {
    for (const dml::TextParagraph& paragraph : paragraphs) {
      const auto& items = paragraph.run_elements;
      const bool found = any_run_span(items, [&](size_t begin, size_t end) {
        std::string_view text = std::get<dml::TextRun>(items[begin]).text.text;
        if (end - begin > 1) {
          joined_.clear();
          for (size_t k = begin; k < end; ++k) joined_ += std::get<dml::TextRun>(items[k]).text.text;
          text = joined_;
        }
        return text.find(placeholder_) != std::string_view::npos;
      });
      if (found) return true;
    }
    return false;
  }

  std::string_view placeholder_;
  std::string joined_;
};

// The top-level shapes whose text holds the placeholder, looked for through
// the read-only view: a shared record taken for writing is copied, and a
// store then writes it again instead of copying its bytes.
std::vector<size_t> shapes_holding(std::span<const pml::ShapeElement> shapes, std::string_view placeholder) {
  LiteralSearch search(placeholder);
  std::vector<size_t> hits;
  for (size_t i = 0; i < shapes.size(); ++i) {
    if (search.in_shapes(shapes.subspan(i, 1))) hits.push_back(i);
  }
  return hits;
}

// Replaces in the top-level shapes `hits` names, and in no other.
uint64_t replace_in_shapes_at(std::vector<pml::ShapeElement>& shapes, const std::vector<size_t>& hits,
                              std::string_view placeholder, std::string_view safe_replacement) {
  uint64_t count = 0;
  for (size_t i : hits) {
    any_text_holder(
        std::span<pml::ShapeElement>(&shapes[i], 1),
        [&](std::vector<dml::TextParagraph>& paragraphs) {
          count += replace_literal_in_paragraphs(paragraphs, placeholder, safe_replacement);
          return false;
        },
        [&](dml::TableModel& table) {
          count += replace_in_table(table, placeholder, safe_replacement);
          return false;
        });
  }
  return count;
}

// Replaces in one stored tree; the slot is taken for writing only when the
// text changed, and the tree copied only when it holds the placeholder.
template <class Part>
Result<uint64_t> replace_in_slot(ModelSlot<Part>& slot, const std::string& part_name,
                                 std::string_view placeholder, std::string_view replacement) {
  auto fail = [&](const auto& e) {
    return std::unexpected(PresentationError::malformed_part(part_name, xml::to_string(e)));
  };
  auto held = pml::shared_shape_tree(slot.get().common);
  if (!held) return fail(held.error());
  const std::vector<size_t> hits = shapes_holding((*held)->children, placeholder);
  if (hits.empty()) return uint64_t{0};
  // The copy holds the held tree's children in their places.
  auto tree = pml::read_shape_tree(slot.get().common);
  if (!tree) return fail(tree.error());
  uint64_t count = replace_in_shapes_at(tree->children, hits, placeholder, replacement);
  if (count == 0) return count;
  // Held as the part's tree: what the proofs and the commit read next is
  // this tree, not the bytes read again.
  if (auto stored = pml::store_edited_shape_tree(slot.edit().common, std::move(*tree)); !stored) {
    return std::unexpected(
        PresentationError::malformed_part(part_name, xml::to_string(stored.error())));
  }
  return count;
}

}  // namespace

PresentationError empty_placeholder_error() {
  return PresentationError::mutation(PresentationErrorCode::kInvalidSlideMutation, "replace text",
                                     "placeholder must not be empty");
}

uint64_t replace_literal_in_paragraphs(std::vector<dml::TextParagraph>& paragraphs,
                                       std::string_view placeholder,
                                       std::string_view safe_replacement) {
  if (placeholder.empty()) return 0;
  uint64_t count = 0;
  for (dml::TextParagraph& paragraph : paragraphs) {
    count += replace_in_paragraph(paragraph, placeholder, safe_replacement);
  }
  return count;
}

uint64_t replace_literal_in_shapes(std::vector<pml::ShapeElement>& shapes,
                                   std::string_view placeholder,
                                   std::string_view safe_replacement) {
  if (placeholder.empty()) return 0;
  return replace_in_shapes_at(shapes, shapes_holding(shapes, placeholder), placeholder, safe_replacement);
}

namespace {

// `safe` already holds only what XML carries.
Result<uint64_t> replace_in_entry(SlideEntry& entry, std::string_view placeholder,
                                  std::string_view safe, bool notes) {
  auto on_slide = replace_in_slot(entry.slide, entry.part_name, placeholder, safe);
  if (!on_slide || !notes || !entry.notes) return on_slide;
  auto on_notes = replace_in_slot(entry.notes->notes, entry.notes->part_name, placeholder, safe);
  if (!on_notes) return on_notes;
  return *on_slide + *on_notes;
}

}  // namespace

Result<uint64_t> replace_literal_in_slides(SlideEntries& slides,
                                           std::string_view placeholder,
                                           std::string_view replacement) {
  if (placeholder.empty()) return uint64_t{0};
  const std::string safe = dml::escape_xml_illegal_chars(std::string(replacement));
  uint64_t count = 0;
  for (SlideEntry& entry : slides) {
    auto replaced = replace_in_entry(entry, placeholder, safe, true);
    if (!replaced) return replaced;
    count += *replaced;
  }
  return count;
}

Result<uint64_t> replace_literal_in_slide(SlideEntry& slide, std::string_view placeholder,
                                          std::string_view replacement, bool notes) {
  if (placeholder.empty()) return uint64_t{0};
  return replace_in_entry(slide, placeholder,
                          dml::escape_xml_illegal_chars(std::string(replacement)), notes);
}

namespace {

Result<void> check_writes(const SlideEntry& slide, bool of_slide, bool of_notes) {
  if (of_slide) {
    if (auto written = pml::write_parsed_slide(slide.slide.get()); !written) {
      return std::unexpected(malformed_part_error_from_xml(slide.part_name, written.error()));
    }
  }
  if (of_notes && slide.notes) {
    if (auto written = pml::write_notes_slide(slide.notes->notes.get()); !written) {
      return std::unexpected(malformed_part_error_from_xml(slide.notes->part_name, written.error()));
    }
  }
  return {};
}

}  // namespace

Result<void> check_slide_writes(const SlideEntry& slide, bool notes) {
  return check_writes(slide, true, notes);
}

ChangedSlideParts changed_slide_parts(const SlideEntry& before, const SlideEntry& after) {
  return {before.slide.model != after.slide.model,
          before.notes.has_value() != after.notes.has_value() ||
              (before.notes && before.notes->notes.model != after.notes->notes.model)};
}

Result<void> check_changed_slide_writes(const SlideEntry& before, const SlideEntry& after) {
  const ChangedSlideParts changed = changed_slide_parts(before, after);
  return check_writes(after, changed.slide, changed.notes);
}

Result<uint64_t> replace_literal_in_text_frame(dml::TextBody& body, std::string_view placeholder,
                                               std::string_view replacement,
                                               std::optional<uint64_t> expected) {
  if (placeholder.empty()) return std::unexpected(empty_placeholder_error());
  const std::string safe = dml::escape_xml_illegal_chars(std::string(replacement));
  if (!expected) return replace_literal_in_paragraphs(body.paragraphs, placeholder, safe);
  std::vector<dml::TextParagraph> copy = body.paragraphs;
  uint64_t count = replace_literal_in_paragraphs(copy, placeholder, safe);
  if (count == *expected) body.paragraphs = std::move(copy);
  return count;
}

void set_paragraph_text(dml::TextParagraph& paragraph, std::string_view text) {
  std::string line;
  line.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      line += '\v';
      ++i;
    } else if (text[i] == '\n') {
      line += '\v';
    } else {
      line += text[i];
    }
  }
  dml::fill_paragraph_from_text(paragraph, line);
}

dml::TextRun* nth_run_item(std::vector<dml::TextRunElement>& items, uint64_t n) {
  for (dml::TextRunElement& item : items) {
    auto* run = std::get_if<dml::TextRun>(&item);
    if (run == nullptr) continue;
    if (n == 0) return run;
    --n;
  }
  return nullptr;
}

const dml::TextRun* nth_run_item(const std::vector<dml::TextRunElement>& items, uint64_t n) {
  return nth_run_item(const_cast<std::vector<dml::TextRunElement>&>(items), n);
}

void set_paragraph_properties(dml::TextParagraph& paragraph,
                              dml::TextParagraphProperties properties) {
  dml::paragraph_properties_mut(paragraph) = std::move(properties);
}

dml::TextCharacterProperties& ensure_run_properties(dml::TextParagraph& paragraph) {
  dml::TextParagraphProperties& properties = dml::paragraph_properties_mut(paragraph);
  if (!properties.defRPr) properties.defRPr.emplace();
  return *properties.defRPr;
}

std::optional<int64_t> parse_margin_length(const dml::BodyInset& inset) {
  if (const auto* emu = std::get_if<dml::BodyInsetEmu>(&inset)) return int64_t{emu->value};
  std::string_view text = std::get<dml::BodyInsetMeasure>(inset).text;
  if (text.size() < 2) return std::nullopt;
  std::string_view unit = text.substr(text.size() - 2);
  double factor = 0;
  if (unit == "mm") factor = 36000;
  else if (unit == "cm") factor = 360000;
  else if (unit == "in") factor = 914400;
  else if (unit == "pt") factor = 12700;
  else if (unit == "pc" || unit == "pi") factor = 152400;
  else return std::nullopt;
  std::string_view number = text.substr(0, text.size() - 2);
  // from_chars takes a leading minus but no plus.
  bool negative = false;
  if (!number.empty() && (number[0] == '+' || number[0] == '-')) {
    negative = number[0] == '-';
    number.remove_prefix(1);
  }
  if (number.empty() || number[0] == '+' || number[0] == '-') return std::nullopt;
  double value = 0;
  auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
  if (end != number.data() + number.size()) return std::nullopt;
  if (ec == std::errc::result_out_of_range) {
    // Well formed but beyond a double: strtod gives the infinity or the
    // tiny value that saturation then settles.
    value = std::strtod(std::string(number).c_str(), nullptr);
  } else if (ec != std::errc()) {
    return std::nullopt;
  }
  if (negative) value = -value;
  double emu = std::round(value * factor);
  if (std::isnan(emu)) return int64_t{0};
  if (emu >= 9223372036854775808.0) return std::numeric_limits<int64_t>::max();
  if (emu < -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(emu);
}

}  // namespace quarn::core
