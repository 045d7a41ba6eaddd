/*
 * Writes a ChartSeriesRecord, and the references and labels in it, back to XML by appending to a
 * string. write_chart_series validates the record first, then emits the typed children in a fixed
 * order and, between them, the preserved tokens of the matching slot. The same pattern repeats on
 * a smaller scale in wrappers, references, caches, points and labels, each with its own slot
 * numbers. The last slot of a level is written with the "from" call, so tokens with higher numbers
 * come out there too. Element names use the prefix c, which must be declared on the element or
 * around it.
 */
#include "chart/series_writer.hh"

#include <algorithm>
#include <array>

#include "chart/axis.hh"
#include "dml/shape_properties.hh"
#include "xml/writer.hh"

namespace quarn::chart {

namespace {

// Indexed by the numeric value of the label position, in the order of DataLabelPosition, so 2
// gives "ctr". A new enum value needs an entry at the same index.
constexpr std::array<std::string_view, 9> kSeriesWriterLabelPositions{
    "bestFit", "b", "ctr", "inBase", "inEnd", "l", "outEnd", "r", "t"};

void open_start(std::string& out, std::string_view name) {
  out += '<';
  out += name;
}

void close_element(std::string& out, std::string_view name) {
  out += "</";
  out += name;
  out += '>';
}

// Checks of a text reference: formula, every cached text, the count.
Result<void> check_str_ref(const StringReference& ref) {
  // Runs before any output, so an unusable formula or text is found while `out` is still
  // untouched.
  if (auto v = validate_formula_text(ref.formula, "c:strRef/c:f"); !v) return v;
  for (const std::string& t : ref.values)
    if (auto v = check_chart_xml_text(t, "c:strCache/c:pt/c:v"); !v) return v;
  return check_point_count_u32(ref.values.size(), "c:strCache");
}

// An empty format code is refused, while a missing number format or separator is fine and is
// simply not written.
Result<void> check_data_labels(const DataLabelSettings& labels) {
  if (labels.number_format) {
    if (labels.number_format->format_code.empty())
      return std::unexpected(invalid_value("c:numFmt/@formatCode", ""));
    if (auto v = check_chart_xml_text(labels.number_format->format_code, "c:numFmt/@formatCode"); !v)
      return v;
  }
  if (labels.separator)
    if (auto v = check_chart_xml_text(*labels.separator, "c:separator"); !v) return v;
  return {};
}

// The points of a cache with the tokens that stood between them.
template <class Text>
Result<void> write_cache_points(std::string& out, const SeriesDataSource& source, uint64_t n,
                                uint64_t base, Text&& text_of) {
  // `base` is the token slot just before the first point, and slot base + k follows point k. `n`
  // counts the values to write and `p` the points the cache was read with; they differ after the
  // data were replaced, and the steps below then still write each token once.
  auto list = point_index_list(source.cache.indices, source.point_count, n);
  if (!list) return std::unexpected(list.error());
  write_val_element(out, "c:ptCount", std::to_string(list->count),
                    &source.cache.point_count_extras);
  const uint64_t p = source.cache.points.size();
  const OpaqueTokens& tokens = source.cache.tokens;
  // Without points there is nothing to stand between, so all remaining tokens go right after
  // c:ptCount.
  if (n == 0) {
    xml::write_opaque_tokens_from(out, tokens, base);
    return {};
  }
  // With no old points the tokens at `base` are left for the end of the loop; writing them here as
  // well would duplicate them.
  if (p != 0) xml::write_opaque_tokens_at(out, tokens, base);
  for (uint64_t i = 0; i < n; ++i) {
    // Points beyond the old ones have no record and come out as a plain c:pt with idx and c:v.
    const CachePoint* record = i < p ? &source.cache.points[i] : nullptr;
    open_start(out, "c:pt");
    // The idx comes from the position list and not from the loop counter, so the numbering is
    // whatever point_index_list settled on.
    append_chart_attr(out, "idx", std::to_string(list->positions[i]));
    if (record) append_chart_attrs(out, record->attributes);
    out += '>';
    if (record) xml::write_opaque_tokens_at(out, record->tokens, 0);
    write_text_element(out, "c:v", text_of(i), record ? &record->value_payload : nullptr);
    if (record) xml::write_opaque_tokens_from(out, record->tokens, 1);
    close_element(out, "c:pt");
    const uint64_t j = i + 1;
    // The last point takes all that is left. With base 2, three old points and two new ones, slot
    // 2 goes before the points, 3 after the first, and 4 onward after the second. With two old
    // points and four new ones, slots 2 and 3 go out the same way, nothing follows the second and
    // third points, and 4 onward comes after the fourth.
    if (j >= n)
      xml::write_opaque_tokens_from(out, tokens, base + std::min(p, n));
    else if (j < p)
      xml::write_opaque_tokens_at(out, tokens, base + j);
  }
  return {};
}

// Leaves the element open after c:f; the caller writes the cache and then calls close_reference
// with the same name and source. Token slot 0 precedes c:f, 1 separates it from the cache, and 2
// onward follows the cache.
void open_reference(std::string& out, std::string_view name, const SeriesDataSource& source,
                    std::string_view formula, bool declare) {
  open_start(out, name);
  // Needed only when the reference is the root of its own fragment. Inside a series, c:ser already
  // declares the prefix.
  if (declare) append_chart_attr(out, "xmlns:c", kChartNs);
  append_chart_attrs(out, source.reference_attributes);
  out += '>';
  xml::write_opaque_tokens_at(out, source.reference_tokens, 0);
  write_text_element(out, "c:f", formula, &source.formula_payload);
  xml::write_opaque_tokens_at(out, source.reference_tokens, 1);
}

void close_reference(std::string& out, std::string_view name, const SeriesDataSource& source) {
  xml::write_opaque_tokens_from(out, source.reference_tokens, 2);
  close_element(out, name);
}

// c:tx, c:cat, c:xVal, c:val, c:yVal or c:bubbleSize around a reference.
template <class Body>
Result<void> write_wrapper(std::string& out, std::string_view name, const PreservedPayload* wrapper,
                           Body&& body) {
  // `body` appends the reference between the wrapper's tokens. If it fails, `out` keeps the
  // unclosed start of the element, so the caller has to discard the string, as write_chart_series
  // does with its local one.
  open_start(out, name);
  if (wrapper) append_chart_attrs(out, wrapper->attributes);
  out += '>';
  if (wrapper) xml::write_opaque_tokens_at(out, wrapper->tokens, 0);
  if (auto r = body(); !r) return r;
  if (wrapper) xml::write_opaque_tokens_from(out, wrapper->tokens, 1);
  close_element(out, name);
  return {};
}

// Looks at the whole record before the first byte is written. A child both kept whole and present
// as a typed source is refused, because the writer would emit it twice: once from its slot and
// once from the field.
Result<void> check_series(const ChartSeriesRecord& s, bool xy) {
  if (s.name_kept_whole && s.name_source) return std::unexpected(duplicate_element("c:tx"));
  if (s.categories_kept_whole && s.category_source)
    return std::unexpected(duplicate_element("c:cat"));
  if (s.bubble_sizes_kept_whole && s.bubble_size_source)
    return std::unexpected(duplicate_element("c:bubbleSize"));
  if (auto v = validate_num_ref(s.value_source); !v) return v;
  if (s.name_source)
    if (auto v = check_str_ref(*s.name_source); !v) return v;
  // X values kept as bytes satisfy this too, though read_series_element itself never produces that
  // combination.
  if (xy && !s.category_source && !s.categories_kept_whole)
    return std::unexpected(missing_element("c:xVal"));
  if (s.category_source) {
    if (const auto* text = std::get_if<StringReference>(&*s.category_source)) {
      // Text X values read from a part go back as they came; new ones must
      // be numbers.
      if (xy && !s.wrappers_as_read)
        return std::unexpected(invalid_value("c:xVal", "scatter x values must use a numeric cache"));
      if (auto v = check_str_ref(*text); !v) return v;
    } else if (auto v = validate_num_ref(std::get<NumericReference>(*s.category_source)); !v) {
      return v;
    }
  }
  if (s.bubble_size_source)
    if (auto v = validate_num_ref(*s.bubble_size_source); !v) return v;
  if (s.data_labels)
    if (auto v = check_data_labels(*s.data_labels); !v) return v;
  return {};
}

}  // namespace

Result<void> write_chart_shape_properties(std::string& out, const dml::ShapeProperties& sp) {
  auto bytes = dml::shape_properties_bytes_for_write(sp, "c:spPr");
  if (!bytes) return std::unexpected(ChartError(bytes.error()));
  out += *bytes;
  return {};
}

void append_chart_text(std::string& out, std::string_view text) {
  // CR as a reference: a literal one would read back as LF.
  for (size_t cr = text.find('\r'); cr != std::string_view::npos; cr = text.find('\r')) {
    // Each pass escapes the stretch before a CR, writes the reference and continues behind it. For
    // "a", CR, LF, "b" this gives "a", the reference, a literal LF and "b", so a parser's line-end
    // handling no longer merges the pair into one LF.
    xml::append_escaped_entities(out, text.substr(0, cr));
    out += "&#13;";
    text.remove_prefix(cr + 1);
  }
  xml::append_escaped_entities(out, text);
}

void append_chart_attr(std::string& out, std::string_view name, std::string_view value) {
  out += ' ';
  out += name;
  out += "=\"";
  for (char c : value) {
    // XML parsers turn a literal tab or line feed in an attribute value into a space, so both are
    // written as character references. CR gets the same treatment through append_chart_text.
    switch (c) {
      case '\t': out += "&#9;"; break;
      case '\n': out += "&#10;"; break;
      default: append_chart_text(out, std::string_view(&c, 1));
    }
  }
  out += '"';
}

void append_chart_attrs(std::string& out, const AttributePairs& attributes) {
  // Values are escaped on the way out, so the pairs must hold decoded text.
  for (const auto& a : attributes) append_chart_attr(out, a.name, a.value);
}

// The attributes and extra declarations written to the same element must not repeat these three,
// since a duplicate attribute makes the XML ill-formed.
void append_standard_declarations(std::string& out) {
  append_chart_attr(out, "xmlns:c", kChartNs);
  append_chart_attr(out, "xmlns:a", kDrawingNs);
  append_chart_attr(out, "xmlns:r", kRelationshipsNs);
}

std::string format_cache_number(double v) { return format_chart_double(v); }

// val comes first, followed by the preserved attributes. An element with no inner nodes is
// self-closing even if it was read as a start and end tag.
void write_val_element(std::string& out, std::string_view name, std::string_view value,
                       const PreservedScalarParts* extras) {
  open_start(out, name);
  append_chart_attr(out, "val", value);
  if (extras) append_chart_attrs(out, extras->attributes);
  if (!extras || extras->content.empty()) {
    out += "/>";
    return;
  }
  out += '>';
  // These nodes were stored as raw markup by the leaf reader, so they are appended without
  // escaping.
  for (const std::string& c : extras->content) out += c;
  close_element(out, name);
}

void write_flag_element(std::string& out, std::string_view name,
                        const std::optional<Scalar<bool>>& flag) {
  // An absent flag stays absent and is not written as false, which would be a different statement
  // in the file.
  if (!flag) return;
  write_val_element(out, name, flag->value ? "1" : "0", &flag->parts);
}

// The text goes out as one escaped run between the tokens of slot 0 and those from slot 1 on,
// matching the positions read_text_element assigns. CDATA sections met on reading therefore come
// back as ordinary escaped text.
void write_text_element(std::string& out, std::string_view name, std::string_view text,
                        const PreservedPayload* extras) {
  open_start(out, name);
  if (extras) append_chart_attrs(out, extras->attributes);
  out += '>';
  if (extras) xml::write_opaque_tokens_at(out, extras->tokens, 0);
  append_chart_text(out, text);
  if (extras) xml::write_opaque_tokens_from(out, extras->tokens, 1);
  close_element(out, name);
}

// Repeats the checks of check_data_labels because it can also be called by itself.
Result<void> write_number_format(const ChartNumberFormat& format, std::string& out) {
  if (format.format_code.empty()) return std::unexpected(invalid_value("c:numFmt/@formatCode", ""));
  if (auto v = check_chart_xml_text(format.format_code, "c:numFmt/@formatCode"); !v) return v;
  open_start(out, "c:numFmt");
  append_chart_attr(out, "formatCode", format.format_code);
  append_chart_attr(out, "sourceLinked", format.source_linked ? "1" : "0");
  append_chart_attrs(out, format.attributes);
  if (format.content.empty()) {
    out += "/>";
    return {};
  }
  out += '>';
  for (const std::string& c : format.content) out += c;
  close_element(out, "c:numFmt");
  return {};
}

// Slots of the number cache: 0 before c:formatCode, 1 between it and c:ptCount, and 2 after
// c:ptCount, which is the base handed to write_cache_points.
Result<void> write_num_ref(const NumericReference& ref, std::string& out, bool declare) {
  if (auto v = validate_num_ref(ref); !v) return v;
  const SeriesDataSource& source = ref.source;
  open_reference(out, "c:numRef", source, ref.formula, declare);
  open_start(out, "c:numCache");
  append_chart_attrs(out, source.cache.attributes);
  out += '>';
  xml::write_opaque_tokens_at(out, source.cache.tokens, 0);
  // A "General" that was only assumed on reading is not added to the file. A code set since, say
  // "0.00", is written even if the source had none, and an explicit "General" is kept.
  if (!(ref.format_code == "General" && source.format_code_defaulted))
    write_text_element(out, "c:formatCode", ref.format_code,
                       source.cache.format_code_payload ? &*source.cache.format_code_payload
                                                        : nullptr);
  xml::write_opaque_tokens_at(out, source.cache.tokens, 1);
  if (auto r = write_cache_points(out, source, ref.values.size(), 2,
                                  [&](uint64_t i) { return format_cache_number(ref.values[i]); });
      !r)
    return r;
  close_element(out, "c:numCache");
  close_reference(out, "c:numRef", source);
  return {};
}

// A text cache has no format code, so slot 0 leads straight to c:ptCount and the points start from
// base 1, not 2.
Result<void> write_str_ref(const StringReference& ref, std::string& out, bool declare) {
  if (auto v = check_str_ref(ref); !v) return v;
  const SeriesDataSource& source = ref.source;
  open_reference(out, "c:strRef", source, ref.formula, declare);
  open_start(out, "c:strCache");
  append_chart_attrs(out, source.cache.attributes);
  out += '>';
  xml::write_opaque_tokens_at(out, source.cache.tokens, 0);
  if (auto r = write_cache_points(out, source, ref.values.size(), 1,
                                  [&](uint64_t i) -> std::string_view { return ref.values[i]; });
      !r)
    return r;
  close_element(out, "c:strCache");
  close_reference(out, "c:strRef", source);
  return {};
}

// The result declares the prefix c on its root, so it can be parsed without the chart around it.
// On failure the partial text is dropped with the local string.
Result<std::string> standalone_num_ref(const NumericReference& source) {
  std::string out;
  if (auto r = write_num_ref(source, out, true); !r) return std::unexpected(r.error());
  return out;
}

Result<std::string> standalone_str_ref(const StringReference& source) {
  std::string out;
  if (auto r = write_str_ref(source, out, true); !r) return std::unexpected(r.error());
  return out;
}

// Slot k holds what stood before typed child k, counted from 0 for c:numFmt to 8 for c:separator,
// and 9 onward closes the element. An absent child is skipped but its slot is still written, so no
// preserved node depends on a typed neighbour. `declare` is for labels written outside a series.
Result<void> write_data_labels(const DataLabelSettings& labels, std::string& out, bool declare) {
  if (auto v = check_data_labels(labels); !v) return v;
  open_start(out, "c:dLbls");
  if (declare) append_standard_declarations(out);
  append_chart_attrs(out, labels.namespace_declarations);
  append_chart_attrs(out, labels.attributes);
  out += '>';
  const OpaqueTokens& t = labels.preserved_children;
  xml::write_opaque_tokens_at(out, t, 0);
  if (labels.number_format)
    if (auto r = write_number_format(*labels.number_format, out); !r) return r;
  xml::write_opaque_tokens_at(out, t, 1);
  if (labels.label_position)
    write_val_element(out, "c:dLblPos",
                      kSeriesWriterLabelPositions[static_cast<size_t>(labels.label_position->value)],
                      &labels.label_position->parts);
  xml::write_opaque_tokens_at(out, t, 2);
  write_flag_element(out, "c:showLegendKey", labels.show_legend_key);
  xml::write_opaque_tokens_at(out, t, 3);
  write_flag_element(out, "c:showVal", labels.show_value);
  xml::write_opaque_tokens_at(out, t, 4);
  write_flag_element(out, "c:showCatName", labels.show_category_name);
  xml::write_opaque_tokens_at(out, t, 5);
  write_flag_element(out, "c:showSerName", labels.show_series_name);
  xml::write_opaque_tokens_at(out, t, 6);
  write_flag_element(out, "c:showPercent", labels.show_percent);
  xml::write_opaque_tokens_at(out, t, 7);
  write_flag_element(out, "c:showBubbleSize", labels.show_bubble_size);
  xml::write_opaque_tokens_at(out, t, 8);
  if (labels.separator)
    write_text_element(out, "c:separator", *labels.separator,
                       labels.separator_payload ? &*labels.separator_payload : nullptr);
  xml::write_opaque_tokens_from(out, t, 9);
  close_element(out, "c:dLbls");
  return {};
}

// `xy` alone selects the wrapper names; uses_xy_wrappers in the record is not consulted. A record
// read with c:cat and c:val comes out with c:xVal and c:yVal when `xy` is true, as long as its X
// values pass check_series.
Result<std::string> write_chart_series(const ChartSeriesRecord& s, bool xy) {
  if (auto v = check_series(s, xy); !v) return std::unexpected(v.error());
  std::string out;
  const OpaqueTokens& t = s.preserved_children;
  open_start(out, "c:ser");
  // Declared on every series, so the returned string stands alone and the prefixes in preserved
  // bytes resolve.
  append_standard_declarations(out);
  append_chart_attrs(out, s.namespace_declarations);
  append_chart_attrs(out, s.attributes);
  out += '>';
  xml::write_opaque_tokens_at(out, t, 0);
  write_val_element(out, "c:idx", std::to_string(s.idx), &s.idx_parts);
  xml::write_opaque_tokens_at(out, t, 1);
  write_val_element(out, "c:order", std::to_string(s.order), &s.order_parts);
  // A c:tx that was kept whole is in this slot, which is why no branch below handles
  // name_kept_whole.
  xml::write_opaque_tokens_at(out, t, 2);
  if (s.name_source) {
    auto r = write_wrapper(out, "c:tx", s.name_wrapper ? &*s.name_wrapper : nullptr,
                           [&] { return write_str_ref(*s.name_source, out, false); });
    if (!r) return std::unexpected(r.error());
  }
  xml::write_opaque_tokens_at(out, t, 3);
  if (s.shape_properties)
    if (auto r = write_chart_shape_properties(out, *s.shape_properties); !r)
      return std::unexpected(r.error());
  xml::write_opaque_tokens_at(out, t, 4);
  // Added points follow any c:dPt elements preserved in slot 4 and precede the labels.
  for (const ChartDataPoint& p : s.data_points) {
    out += "<c:dPt>";
    write_val_element(out, "c:idx", std::to_string(p.idx), nullptr);
    if (auto r = write_chart_shape_properties(out, p.shape_properties); !r)
      return std::unexpected(r.error());
    out += "</c:dPt>";
  }
  if (s.data_labels)
    if (auto r = write_data_labels(*s.data_labels, out, false); !r) return std::unexpected(r.error());
  // Holds trend lines, error bars and a c:cat that was kept whole.
  xml::write_opaque_tokens_at(out, t, 5);
  if (s.category_source) {
    // The variant decides between a text and a number reference, while the wrapper's name depends
    // only on `xy`.
    auto r = write_wrapper(out, xy ? "c:xVal" : "c:cat", s.category_wrapper ? &*s.category_wrapper : nullptr, [&]() -> Result<void> {
      if (const auto* text = std::get_if<StringReference>(&*s.category_source))
        return write_str_ref(*text, out, false);
      return write_num_ref(std::get<NumericReference>(*s.category_source), out, false);
    });
    if (!r) return std::unexpected(r.error());
  }
  xml::write_opaque_tokens_at(out, t, 6);
  {
    auto r = write_wrapper(out, xy ? "c:yVal" : "c:val", &s.value_wrapper,
                           [&] { return write_num_ref(s.value_source, out, false); });
    if (!r) return std::unexpected(r.error());
  }
  // c:smooth, c:shape and a c:bubbleSize kept whole come out here, directly behind the values.
  xml::write_opaque_tokens_at(out, t, 7);
  if (s.bubble_size_source) {
    auto r = write_wrapper(out, "c:bubbleSize", s.bubble_size_wrapper ? &*s.bubble_size_wrapper : nullptr,
                           [&] { return write_num_ref(*s.bubble_size_source, out, false); });
    if (!r) return std::unexpected(r.error());
  }
  // Everything from slot 8 on goes last, including c:extLst and unknown children that followed the
  // bubble sizes.
  xml::write_opaque_tokens_from(out, t, 8);
  close_element(out, "c:ser");
  return out;
}

}  // namespace quarn::chart
