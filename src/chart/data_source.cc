/*
 * Turns a c:numRef or c:strRef element, a formula with its cached points, into a typed reference.
 * Both public readers go through read_data_reference, which hands the cache child to
 * read_source_cache, which in turn reads each point with read_cache_point. Values stay text
 * through these shared steps, and only the numeric reader converts them to doubles. At each level,
 * content that is not modelled is kept as raw bytes with a position counted from the typed
 * children before it. The validators at the end are used by the readers and can also check a
 * reference that was not just parsed.
 */
#include "chart/data_source.hh"

#include <algorithm>
#include <cmath>

namespace quarn::chart {

namespace {

// One point before it is split up: the value and index go to their own vectors in the cache
// result, and the rest stays in the CachePoint.
struct CachePointRead {
  std::string value;
  uint32_t index = 0;
  CachePoint point;
};

// `scopes` is shared by all the points of one cache. Entering the point's tag yields the bindings
// that its children are read with.
Result<CachePointRead> read_cache_point(std::string_view bytes, SiblingScopes& scopes) {
  xml::Reader reader(bytes);
  auto root = expect_fragment_root(reader, "pt", "c:pt");
  if (!root) return std::unexpected(root.error());
  const xml::StartTag tag = root->tag();
  // A self-closed point cannot hold a c:v, so it is refused before its attributes are looked at.
  if (root->kind == xml::EventKind::kEmpty) return std::unexpected(missing_element("c:v"));
  auto entered = scopes.enter(tag);
  if (!entered) return std::unexpected(entered.error());
  const Bindings* inner = *entered;
  auto idx = find_chart_attribute(tag, "idx");
  if (!idx) return std::unexpected(idx.error());
  if (!*idx) return std::unexpected(invalid_attribute("pt", "idx", kMissingValue));
  auto index = parse_u32_decimal(**idx);
  if (!index) return std::unexpected(invalid_attribute("pt", "idx", **idx));
  CachePointRead out;
  out.index = *index;
  // idx is left out of the kept attributes because it is held as a number in `index`; keeping both
  // would store it twice.
  auto attrs = collect_chart_attributes_except(tag, "idx");
  if (!attrs) return std::unexpected(attrs.error());
  out.point.attributes = std::move(*attrs);
  // 0 until c:v has been read and 1 after it, which tells on which side of the value a preserved
  // child or node stood.
  uint64_t position = 0;
  std::optional<TextElement> value;
  auto walked = walk_children(
      reader, *root, *inner, "c:pt",
      [&](std::optional<std::string_view> local, std::string_view child) -> Result<void> {
        if (local && *local == "v") {
          auto v = read_text_element(child, "v", *inner);
          if (!v) return std::unexpected(v.error());
          if (value) return std::unexpected(duplicate_element("c:v"));
          value = std::move(*v);
          position = 1;
          return {};
        }
        xml::push_opaque_token(out.point.tokens, position, std::string(child));
        return {};
      },
      [&](std::string_view node) {
        xml::push_opaque_token(out.point.tokens, position, std::string(node));
      });
  if (!walked) return std::unexpected(walked.error());
  if (!value) return std::unexpected(missing_element("c:v"));
  out.point.tokens = order_tokens_by_position(std::move(out.point.tokens), 1);
  out.value = std::move(value->text);
  out.point.value_payload = std::move(value->payload);
  return out;
}

// What numeric and string references have in common. The values are still text, and format_code
// stays unset when the cache had none.
struct RawReference {
  std::string formula;
  std::vector<std::string> values;
  SeriesDataSource source;
  std::optional<std::string> format_code;
};

// `numeric` is only passed on to the cache reader. The names come without a prefix and are
// compared with local names; the "c:" forms are for error messages.
Result<RawReference> read_data_reference(std::string_view bytes, std::string_view reference_name,
                                         std::string_view cache_name, bool numeric,
                                         const Bindings& bindings) {
  const std::string ref_qname = "c:" + std::string(reference_name);
  const std::string cache_qname = "c:" + std::string(cache_name);
  xml::Reader reader(bytes);
  auto root = find_fragment_root(reader);
  if (!root) return std::unexpected(root.error());
  if (!*root) return std::unexpected(missing_element(ref_qname));
  const xml::StartTag tag = (*root)->tag();
  if (xml::local_name(tag.name()) != reference_name)
    return std::unexpected(unexpected_element(tag.name()));
  if ((*root)->kind == xml::EventKind::kEmpty) return std::unexpected(missing_element("c:f"));
  auto scope = enter_chart_child(tag, bindings);
  if (!scope) return std::unexpected(scope.error());
  RawReference out;
  auto attrs = collect_chart_attributes_except(tag, "xmlns:c");
  if (!attrs) return std::unexpected(attrs.error());
  out.source.reference_attributes = std::move(*attrs);
  // 0 before both typed children, 1 after c:f and 2 after the cache.
  uint64_t position = 0;
  std::optional<CacheReadResult> cache;
  std::optional<TextElement> formula;
  auto walked = walk_children(
      reader, **root, *scope, ref_qname,
      [&](std::optional<std::string_view> local, std::string_view child) -> Result<void> {
        if (local && *local == cache_name) {
          auto c = read_source_cache(child, cache_name, numeric, *scope);
          if (!c) return std::unexpected(c.error());
          if (cache) return std::unexpected(duplicate_element(cache_qname));
          cache = std::move(*c);
          position = 2;
          return {};
        }
        if (local && *local == "f") {
          auto f = read_text_element(child, "f", *scope);
          if (!f) return std::unexpected(f.error());
          if (formula) return std::unexpected(duplicate_element("c:f"));
          formula = std::move(*f);
          // Raised only from 0, so a c:f that comes after the cache leaves the position at 2
          // instead of pulling it back to 1.
          if (position == 0) position = 1;
          return {};
        }
        xml::push_opaque_token(out.source.reference_tokens, position, std::string(child));
        return {};
      },
      [&](std::string_view node) {
        xml::push_opaque_token(out.source.reference_tokens, position, std::string(node));
      });
  if (!walked) return std::unexpected(walked.error());
  // The checks for required children wait until the walk is over, since either child may come
  // first.
  if (!formula) return std::unexpected(missing_element("c:f"));
  if (auto v = validate_formula_text(formula->text, "c:f"); !v) return std::unexpected(v.error());
  if (!cache) return std::unexpected(missing_element(cache_qname));
  out.source.reference_tokens = order_tokens_by_position(std::move(out.source.reference_tokens), 2);
  out.formula = std::move(formula->text);
  out.source.formula_payload = std::move(formula->payload);
  out.values = std::move(cache->values);
  out.format_code = std::move(cache->format_code);
  out.source.cache = std::move(cache->cache);
  out.source.point_count = cache->point_count;
  out.source.format_code_defaulted = cache->format_code_defaulted;
  return out;
}

// Takes a decoded code point, not a byte. The set is that of Unicode's White_Space property, so it
// includes the no-break space U+00A0 but not the zero-width space U+200B.
bool is_unicode_space(uint32_t cp) {
  return (cp >= 0x9 && cp <= 0xD) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
         (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F ||
         cp == 0x205F || cp == 0x3000;
}

// Whether the text is empty or only Unicode white space.
bool is_blank_text(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    const auto b = static_cast<unsigned char>(s[i]);
    uint32_t cp = b;
    size_t len = 1;
    // The lead byte gives the length of the UTF-8 sequence and the top bits of the code point; the
    // loop below adds six bits for each further byte. For C2 A0 the length is 2 and cp starts as
    // 2, then (2 << 6) | 0x20 gives 0xA0, a space.
    if (b >= 0xF0) len = 4, cp = b & 0x07;
    else if (b >= 0xE0) len = 3, cp = b & 0x0F;
    else if (b >= 0xC0) len = 2, cp = b & 0x1F;
    // A sequence cut off by the end of the text counts as not blank; the test also keeps the loop
    // below from reading past the end.
    if (i + len > s.size()) return false;
    for (size_t k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    if (!is_unicode_space(cp)) return false;
    i += len;
  }
  return true;
}

}  // namespace

// No point is shorter than "<pt idx=\"0\"><v/></pt>": what a cache's bytes
// bound its count of points by.
constexpr uint64_t kFewestPointBytes = 20;

// Reads a numCache or strCache. On success, entry i of the values, the indices and the points
// describes the same point, and the indices rise strictly and stay below the point count.
Result<CacheReadResult> read_source_cache(std::string_view bytes, std::string_view cache_name,
                                          bool numeric, const Bindings& bindings) {
  const std::string cache_qname = "c:" + std::string(cache_name);
  xml::Reader reader(bytes);
  auto root = find_fragment_root(reader);
  if (!root) return std::unexpected(root.error());
  if (!*root) return std::unexpected(missing_element(cache_qname));
  const xml::StartTag tag = (*root)->tag();
  if (xml::local_name(tag.name()) != cache_name)
    return std::unexpected(unexpected_element(tag.name()));
  if ((*root)->kind == xml::EventKind::kEmpty) return std::unexpected(missing_element("c:ptCount"));
  auto scope = enter_chart_child(tag, bindings);
  if (!scope) return std::unexpected(scope.error());
  CacheReadResult out;
  auto attrs = collect_all_attributes(tag);
  if (!attrs) return std::unexpected(attrs.error());
  out.cache.attributes = std::move(*attrs);
  // Position that follows c:ptCount. In a numeric cache c:formatCode takes rank 1 before it, so
  // the count has rank 2; a string cache has no format code and the count has rank 1.
  const uint64_t count_rank = numeric ? 2 : 1;
  // Position given to the next preserved child or node. It is 0 at the start, then the rank of the
  // furthest typed child, then count_rank plus the number of points read. In a numeric cache a
  // comment after the third point gets 3 + 2 = 5; in a string cache it gets 4.
  uint64_t counter = 0;
  // The points go straight into the result, read in order.
  std::vector<std::string>& values = out.values;
  std::vector<uint32_t>& indices = out.cache.indices;
  std::vector<CachePoint>& points = out.cache.points;
  std::optional<TextElement> format_code;
  std::optional<Scalar<uint32_t>> point_count;
  SiblingScopes point_scopes(*scope);
  auto walked = walk_children(
      reader, **root, *scope, cache_qname,
      [&](std::optional<std::string_view> local, std::string_view child) -> Result<void> {
        const std::string_view name = local ? *local : std::string_view();
        // In a string cache this test fails, and a c:formatCode falls through to the preserved
        // tokens.
        if (numeric && name == "formatCode") {
          auto f = read_text_element(child, "formatCode", *scope);
          if (!f) return std::unexpected(f.error());
          if (format_code) return std::unexpected(duplicate_element("c:formatCode"));
          format_code = std::move(*f);
          // The maximum keeps the position from falling when a format code comes after the count
          // or after points.
          counter = std::max<uint64_t>(counter, 1);
        } else if (name == "ptCount") {
          auto c = read_unsigned_val_element(child, "ptCount");
          if (!c) return std::unexpected(c.error());
          if (point_count) return std::unexpected(duplicate_element("c:ptCount"));
          point_count = std::move(*c);
          counter = std::max(counter, count_rank);
          // Room for the points the count announces, as far as the bytes
          // could hold them: a count from the file alone allocates nothing.
          const uint64_t room = std::min<uint64_t>(point_count->value, bytes.size() / kFewestPointBytes);
          // A count of 4000000000 in a cache of 200 bytes reserves room for 200 / 20 = 10 points.
          values.reserve(room);
          indices.reserve(room);
          points.reserve(room);
        } else if (name == "pt") {
          auto p = read_cache_point(child, point_scopes);
          if (!p) return std::unexpected(p.error());
          // The three vectors must grow together, because they are matched by position afterwards.
          values.push_back(std::move(p->value));
          indices.push_back(p->index);
          points.push_back(std::move(p->point));
          counter = std::max<uint64_t>(counter, points.size() + count_rank);
        } else {
          xml::push_opaque_token(out.cache.tokens, counter, std::string(child));
        }
        return {};
      },
      [&](std::string_view node) {
        xml::push_opaque_token(out.cache.tokens, counter, std::string(node));
      });
  if (!walked) return std::unexpected(walked.error());
  if (!point_count) return std::unexpected(missing_element("c:ptCount"));
  const uint64_t n = points.size();
  if (n > 0xFFFFFFFFull) return std::unexpected(invalid_value("c:ptCount", std::to_string(n)));
  // The count may be larger than the number of points, since a cache can leave out empty ones, but
  // never smaller. This can only be judged after the walk, as c:ptCount may follow the points.
  if (point_count->value < n)
    return std::unexpected(invalid_attribute("ptCount", "val", std::to_string(point_count->value)));
  // Strict growth rules out both duplicates and disorder. With a count of 5, the indices 0, 2, 4
  // pass, while 0, 2, 2 fails at the second 2 and an index of 5 fails as out of range.
  for (size_t i = 0; i < n; ++i) {
    const uint32_t idx = indices[i];
    if (idx >= point_count->value || (i > 0 && idx <= indices[i - 1]))
      return std::unexpected(invalid_attribute("pt", "idx", std::to_string(idx)));
  }
  // The highest position possible is the one after the last point, n + count_rank.
  out.cache.tokens = order_tokens_by_position(std::move(out.cache.tokens), n + count_rank);
  out.cache.point_count_extras = std::move(point_count->parts);
  out.point_count = point_count->value;
  if (format_code) {
    out.format_code = std::move(format_code->text);
    out.cache.format_code_payload = std::move(format_code->payload);
  }
  // Moving the text out above leaves the optional engaged, so this still tells whether the element
  // was present. It is false for string caches.
  out.format_code_defaulted = numeric && !format_code;
  return out;
}

// Fails as a whole if one cached value is bad; no partial reference is returned.
Result<NumericReference> read_numeric_source(std::string_view bytes, const Bindings& bindings) {
  auto raw = read_data_reference(bytes, "numRef", "numCache", true, bindings);
  if (!raw) return std::unexpected(raw.error());
  NumericReference out;
  out.formula = std::move(raw->formula);
  // Only an absent format code becomes General, and the source's format_code_defaulted records
  // that. One that is present but empty is left as it is and fails in validate_num_ref.
  out.format_code = raw->format_code ? std::move(*raw->format_code) : std::string("General");
  out.values.reserve(raw->values.size());
  for (const std::string& text : raw->values) {
    auto v = parse_chart_double(text);
    // Text that doesn't parse and text that parses to an infinity or NaN are refused alike, with
    // the original text in the error.
    if (!v || !std::isfinite(*v)) return std::unexpected(invalid_value("c:v", text));
    out.values.push_back(*v);
  }
  out.source = std::move(raw->source);
  if (auto ok = validate_num_ref(out); !ok) return std::unexpected(ok.error());
  return out;
}

// The values stay text, so what is checked is that each of them passes as XML text for the chart,
// not that it has a certain form.
Result<StringReference> read_string_source(std::string_view bytes, const Bindings& bindings) {
  auto raw = read_data_reference(bytes, "strRef", "strCache", false, bindings);
  if (!raw) return std::unexpected(raw.error());
  if (auto ok = validate_formula_text(raw->formula, "c:strRef/c:f"); !ok)
    return std::unexpected(ok.error());
  for (const std::string& v : raw->values)
    if (auto ok = check_chart_xml_text(v, "c:strCache/c:pt/c:v"); !ok)
      return std::unexpected(ok.error());
  // Counts the points actually held, not the c:ptCount value, which may be larger.
  if (auto ok = check_point_count_u32(raw->values.size(), "c:strCache"); !ok)
    return std::unexpected(ok.error());
  return StringReference{std::move(raw->formula), std::move(raw->values), std::move(raw->source)};
}

// `subject` names the element in the error. Empty text counts as blank and is refused along with
// text made only of white space.
Result<void> validate_formula_text(std::string_view formula, std::string_view subject) {
  if (is_blank_text(formula)) return std::unexpected(invalid_value(subject, formula));
  return check_chart_xml_text(formula, subject);
}

Result<void> check_cache_values_finite(const std::vector<double>& values) {
  for (double v : values)
    if (!std::isfinite(v)) return std::unexpected(invalid_value("c:v", format_chart_double(v)));
  return {};
}

// The largest count allowed is 4294967295, the top of an unsigned 32-bit value; 4294967296 fails.
Result<void> check_point_count_u32(uint64_t count, std::string_view subject) {
  if (count > 0xFFFFFFFFull) return std::unexpected(invalid_value(subject, std::to_string(count)));
  return {};
}

// Returns the first failure, in the order formula, format code, values, count. It looks at the
// typed fields only, not at the indices or the point count held in `source`.
Result<void> validate_num_ref(const NumericReference& ref) {
  if (auto ok = validate_formula_text(ref.formula, "c:numRef/c:f"); !ok) return ok;
  if (ref.format_code.empty()) return std::unexpected(invalid_value("c:formatCode", ""));
  if (auto ok = check_chart_xml_text(ref.format_code, "c:formatCode"); !ok) return ok;
  if (auto ok = check_cache_values_finite(ref.values); !ok) return ok;
  return check_point_count_u32(ref.values.size(), "c:numCache");
}

}  // namespace quarn::chart
