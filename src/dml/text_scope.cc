#include "dml/text_scope.hh"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <iterator>
#include <span>

#include "dml/recent_results.hh"
#include "dml/text_reader_support.hh"
#include "xml/attribute_facts.hh"
#include "xml/chars.hh"
#include "xml/decode.hh"
#include "xml/writer.hh"
#include "xml/thread_cache.hh"

namespace quarn::dml {

namespace {

bool text_scope_is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

DrawingTextError attr_error(const xml::AttrError& e) { return text_xml_error(xml::OxmlError(e)); }

TextResult<void> check_utf8_name(std::string_view name) {
  if (auto ok = xml::check_utf8(name); !ok) return std::unexpected(text_xml_error(ok.error()));
  return {};
}

std::string_view canonical_namespace(std::string_view default_name) {
  auto split = split_prefixed_name(default_name);
  if (!split) return {};
  if (split->first == "a") return kDrawingMlMainUri;
  if (split->first == "p") {
    static constexpr std::string_view kStyles[] = {"txBody", "bodyStyle", "titleStyle",
                                                   "otherStyle", "notesStyle",
                                                   "defaultTextStyle"};
    for (auto s : kStyles) {
      if (split->second == s) return kPresentationMlMainUri;
    }
    return {};
  }
  if (default_name == "dgm:t") return kDiagramMlUri;
  return {};
}

}  // namespace

std::optional<std::string_view> binding_uri(const BindingList& list, std::string_view prefix) {
  for (const auto& b : list) {
    if (b.prefix == prefix) return std::string_view(b.uri);
  }
  return std::nullopt;
}

void set_binding(BindingList& list, std::string_view prefix, std::string_view uri) {
  for (auto& b : list) {
    if (b.prefix == prefix) {
      b.uri = std::string(uri);
      return;
    }
  }
  list.push_back({std::string(prefix), std::string(uri)});
}

bool contains_binding(const BindingList& list, std::string_view prefix, std::string_view uri) {
  for (const auto& b : list) {
    if (b.prefix == prefix && b.uri == uri) return true;
  }
  return false;
}

TextElementScope scope_from_bindings(const BindingList& bindings) {
  // Readers start from a handful of surroundings, over and over: the last
  // few lists made on this thread are handed out again, shared, rather than
  // copied for every record that keeps its scope.
  thread_local xml::ThreadCache<RecentLists<BindingList, 4>> kept_cache;
  RecentLists<BindingList, 4>& kept = kept_cache.get();
  if (const SharedBindings* found = kept.find(bindings)) return TextElementScope{*found, *found};
  const SharedBindings& shared = kept.keep(SharedBindings(bindings));
  return TextElementScope{shared, shared};
}

std::optional<std::pair<std::string_view, std::string_view>> split_prefixed_name(
    std::string_view qname) {
  size_t colon = qname.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  return std::pair{qname.substr(0, colon), qname.substr(colon + 1)};
}

std::string_view qname_prefix(std::string_view qname) {
  size_t colon = qname.find(':');
  return colon == std::string_view::npos ? std::string_view{} : qname.substr(0, colon);
}

std::string_view qname_local(std::string_view qname) {
  size_t colon = qname.find(':');
  return colon == std::string_view::npos ? qname : qname.substr(colon + 1);
}

namespace {

// Calls `declare(prefix, uri)` for each namespace declaration of the tag, in
// order; the first malformed attribute or declaration ends the walk with its
// error.
template <class F>
TextResult<void> for_each_declaration(const xml::StartTag& tag, F&& declare) {
  std::string scratch;
  for (xml::Attributes it(tag);;) {
    auto a = it.next();
    if (!a) return std::unexpected(attr_error(a.error()));
    if (!*a) return {};
    std::string_view name = (*a)->name;
    std::string_view prefix;
    if (name == "xmlns") {
      prefix = {};
    } else if (name.starts_with("xmlns:")) {
      prefix = name.substr(6);
      if (auto ok = check_utf8_name(prefix); !ok) return std::unexpected(ok.error());
    } else {
      continue;
    }
    auto uri = xml::decode_attribute((*a)->raw_value, scratch);
    if (!uri) return std::unexpected(text_xml_error(uri.error()));
    declare(prefix, *uri);
  }
}

// Whether the tag declares a namespace; a malformed attribute before the
// first declaration is reported as scope_with_element_bindings reports it.
TextResult<bool> declares_namespaces(const xml::StartTag& tag) {
  for (xml::Attributes it(tag);;) {
    auto a = it.next();
    if (!a) return std::unexpected(attr_error(a.error()));
    if (!*a) return false;
    std::string_view name = (*a)->name;
    if (name == "xmlns" || name.starts_with("xmlns:")) return true;
  }
}

// The parent's list itself when the tag declares nothing, else a new one;
// `facts` are the tag's.
TextResult<SharedBindings> shared_scope(const xml::StartTag& tag, const xml::AttributeFacts& facts,
                                        const SharedBindings& parent) {
  // A clean tag's facts answer the walk's question; an unclean one is
  // walked, to meet its fault where the full walk meets it.
  if (facts.clean && !facts.declares) return parent;
  auto declares = facts.clean ? TextResult<bool>(true) : declares_namespaces(tag);
  if (!declares) return std::unexpected(declares.error());
  if (!*declares) return parent;
  auto own = scope_with_element_bindings(tag, parent);
  if (!own) return std::unexpected(own.error());
  return SharedBindings(std::move(*own));
}

}  // namespace

TextResult<BindingList> scope_with_element_bindings(const xml::StartTag& tag,
                                                    const BindingList& inherited) {
  if (const auto facts = xml::attribute_facts(tag); facts.clean && !facts.declares) {
    return inherited;
  }
  BindingList out = inherited;
  auto ok = for_each_declaration(
      tag, [&](std::string_view prefix, std::string_view uri) { set_binding(out, prefix, uri); });
  if (!ok) return std::unexpected(ok.error());
  return out;
}

TextResult<void> check_drawingml_element_namespace(const xml::StartTag& tag) {
  if (auto ok = check_utf8_name(tag.name()); !ok) return ok;
  auto own = scope_with_element_bindings(tag, {});
  if (!own) return std::unexpected(own.error());
  auto uri = binding_uri(*own, qname_prefix(tag.name()));
  if (uri && *uri != kDrawingMlMainUri) {
    return std::unexpected(
        invalid_text_attribute_error("DrawingML text", "namespace", "foreign root"));
  }
  return {};
}

TextResult<TextElementScope> text_element_scope(const xml::StartTag& tag,
                                                const TextElementScope& parent) {
  TextElementScope scope;
  // Asked once for both lists.
  const xml::AttributeFacts facts = xml::attribute_facts(tag);
  auto source = shared_scope(tag, facts, parent.source_bindings);
  if (!source) return std::unexpected(source.error());
  scope.source_bindings = std::move(*source);
  if (!parent.reading_bindings.empty()) {
    auto reading = shared_scope(tag, facts, parent.reading_bindings);
    if (!reading) return std::unexpected(reading.error());
    scope.reading_bindings = std::move(*reading);
    return scope;
  }
  if (auto ok = check_utf8_name(tag.name()); !ok) return std::unexpected(ok.error());
  BindingList defaults{{"a", std::string(kDrawingMlMainUri)},
                       {"r", std::string(kOfficeRelationshipsUri)}};
  std::string_view prefix = qname_prefix(tag.name());
  if (prefix != "a" && prefix != "r") set_binding(defaults, prefix, kDrawingMlMainUri);
  auto reading = scope_with_element_bindings(tag, defaults);
  if (!reading) return std::unexpected(reading.error());
  scope.reading_bindings = std::move(*reading);
  return scope;
}

TextResult<std::string> drawingml_child_name(const xml::StartTag& child,
                                             const TextElementScope& parent) {
  auto local = text_reading::drawingml_child_local(child, parent);
  if (!local) return std::unexpected(local.error());
  return std::string(*local);
}

TextResult<std::string_view> text_reading::drawingml_child_local(const xml::StartTag& child,
                                                                 const TextElementScope& parent) {
  // The child's own declaration of its prefix, else the parent's binding;
  // no list is built for the look-up.
  std::string_view prefix = qname_prefix(child.name());
  std::optional<bool> own;
  if (const auto facts = xml::attribute_facts(child); !facts.clean || facts.declares) {
    auto walked = for_each_declaration(child, [&](std::string_view p, std::string_view uri) {
      if (p == prefix) own = uri == kDrawingMlMainUri;
    });
    if (!walked) return std::unexpected(walked.error());
  }
  if (auto ok = check_utf8_name(child.name()); !ok) return std::unexpected(ok.error());
  bool drawingml = false;
  if (own) {
    drawingml = *own;
  } else {
    auto uri = binding_uri(parent.reading_bindings, prefix);
    drawingml = uri && *uri == kDrawingMlMainUri;
  }
  if (drawingml) return qname_local(child.name());
  return std::string_view();
}

std::string event_to_bytes(const xml::Event& ev) { return std::string(ev.raw); }

bool is_blank_text(std::string_view text) {
  return std::all_of(text.begin(), text.end(), text_scope_is_space);
}

TextResult<void> expect_end_of_content(xml::Reader& reader) {
  for (;;) {
    auto ev = reader.next();
    if (!ev) return std::unexpected(text_xml_error(ev.error()));
    switch (ev->kind) {
      case xml::EventKind::kEof: return {};
      case xml::EventKind::kComment:
      case xml::EventKind::kPi: continue;
      case xml::EventKind::kText:
        if (is_blank_text(ev->raw)) continue;
        [[fallthrough]];
      default: return std::unexpected(unexpected_text_element_error("trailing XML content"));
    }
  }
}

std::string writer_element_name(std::string_view default_name, std::string_view read_name,
                                const BindingList& bindings) {
  std::string_view canonical = canonical_namespace(default_name);
  if (canonical.empty()) return std::string(default_name);
  if (read_name.find(':') == std::string_view::npos) return std::string(default_name);
  std::string_view prefix = qname_prefix(read_name);
  auto uri = binding_uri(bindings, prefix);
  if (uri && *uri == canonical) {
    return std::string(prefix) + ":" + std::string(qname_local(default_name));
  }
  return std::string(default_name);
}

namespace {

// Calls `take(name, text)` for each attribute token of the tag as written;
// the first fault of the attributes' walk, else of a token, ends it.
template <class Take>
TextResult<void> for_each_source_attribute_token(const xml::StartTag& tag, Take&& take) {
  // A clean tag's walk meets no fault.
  if (!xml::attribute_facts(tag).clean) {
    for (xml::Attributes it(tag);;) {
      auto a = it.next();
      if (!a) return std::unexpected(attr_error(a.error()));
      if (!*a) break;
    }
  }
  const auto token_error = [](std::string_view message) {
    return std::unexpected(invalid_text_attribute_error("text source", "token", message));
  };
  std::string_view content = tag.content();
  size_t i = tag.name_len;
  size_t token_start = i;
  for (;;) {
    while (i < content.size() && text_scope_is_space(content[i])) ++i;
    if (i >= content.size()) return {};
    size_t name_start = i;
    while (i < content.size() && !text_scope_is_space(content[i]) && content[i] != '=') ++i;
    std::string_view name = content.substr(name_start, i - name_start);
    if (auto ok = check_utf8_name(name); !ok) return std::unexpected(ok.error());
    while (i < content.size() && text_scope_is_space(content[i])) ++i;
    if (i >= content.size() || content[i] != '=') return token_error("missing equals");
    ++i;
    while (i < content.size() && text_scope_is_space(content[i])) ++i;
    if (i >= content.size()) return token_error("missing quote");
    char quote = content[i];
    if (quote != '"' && quote != '\'') return token_error("invalid quote");
    size_t close = content.find(quote, i + 1);
    if (close == std::string_view::npos) return token_error("unterminated quote");
    std::string_view text = content.substr(token_start, close + 1 - token_start);
    if (auto ok = check_utf8_name(text); !ok) return std::unexpected(ok.error());
    take(name, text);
    i = close + 1;
    token_start = i;
  }
}

// The qualified name in an attribute token's text, as the walk above finds it.
std::string_view attribute_token_name(std::string_view t) {
  std::size_t start = 0;
  while (start < t.size() && text_scope_is_space(t[start])) ++start;
  std::size_t end = start;
  while (end < t.size() && !text_scope_is_space(t[end]) && t[end] != '=') ++end;
  return t.substr(start, end - start);
}

}  // namespace

std::string_view SourceAttributeToken::name() const { return attribute_token_name(text); }

TextResult<std::vector<SourceAttributeToken>> source_attribute_tokens(const xml::StartTag& tag) {
  // Records keep the tokens for the document's life, so they are allocated
  // once at their number: views of the tag first (most tags have a few,
  // held here without an allocation), then the copies.
  constexpr std::size_t kInline = 12;
  std::array<std::string_view, kInline> first;
  std::size_t count = 0;
  std::vector<std::string_view> more;
  auto ok = for_each_source_attribute_token(tag, [&](std::string_view, std::string_view text) {
    if (count < kInline) first[count++] = text;
    else more.push_back(text);
  });
  if (!ok) return std::unexpected(ok.error());
  std::vector<SourceAttributeToken> tokens;
  tokens.reserve(count + more.size());
  const auto keep = [&](std::string_view text) { tokens.push_back({std::string(text)}); };
  std::for_each(first.begin(), first.begin() + static_cast<std::ptrdiff_t>(count), keep);
  std::ranges::for_each(more, keep);
  return tokens;
}

TextResult<std::int32_t> parse_integer_attribute(std::string_view element,
                                                 std::string_view attribute,
                                                 std::string_view value, std::int32_t min,
                                                 std::int32_t max) {
  auto n = xml::parse_integer<std::int32_t>(value);
  if (!n || *n < min || *n > max) {
    return std::unexpected(invalid_text_attribute_error(element, attribute, value));
  }
  return *n;
}

TextResult<std::int32_t> parse_bounded_integer(std::string_view element,
                                               std::string_view attribute,
                                               std::string_view value, std::int32_t min,
                                               std::int32_t max) {
  auto n = xml::parse_integer<std::int32_t>(value);
  if (!n) return std::unexpected(invalid_text_attribute_error(element, attribute, value));
  if (*n < min || *n > max) {
    return std::unexpected(invalid_text_attribute_error(element, attribute, std::to_string(*n)));
  }
  return *n;
}

bool is_decimal_text(std::string_view text) {
  size_t i = 0;
  if (i < text.size() && text[i] == '-') ++i;
  size_t digits = i;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
  if (i == digits) return false;
  if (i == text.size()) return true;
  if (text[i] != '.') return false;
  ++i;
  size_t frac = i;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
  return i > frac && i == text.size();
}

TextResult<std::optional<xml::Event>> first_element_event(xml::Reader& reader) {
  for (;;) {
    auto ev = reader.next();
    if (!ev) return std::unexpected(text_xml_error(ev.error()));
    if (ev->kind == xml::EventKind::kEof) return std::optional<xml::Event>();
    if (ev->kind == xml::EventKind::kStart || ev->kind == xml::EventKind::kEmpty) {
      return std::optional<xml::Event>(*ev);
    }
  }
}

TextResult<std::vector<std::string>> used_prefixes(std::string_view fragment) {
  std::vector<std::string> used;
  const auto note = [&used](std::string_view prefix) {
    if (std::find(used.begin(), used.end(), prefix) == used.end()) used.emplace_back(prefix);
  };
  xml::Reader reader(fragment);
  for (;;) {
    auto ev = reader.next();
    if (!ev) return std::unexpected(text_xml_error(ev.error()));
    if (ev->kind == xml::EventKind::kEof) return used;
    if (ev->kind != xml::EventKind::kStart && ev->kind != xml::EventKind::kEmpty) continue;
    xml::StartTag tag = ev->tag();
    if (auto ok = check_utf8_name(tag.name()); !ok) return std::unexpected(ok.error());
    note(qname_prefix(tag.name()));
    for (xml::Attributes it(tag);;) {
      auto a = it.next();
      if (!a) return std::unexpected(attr_error(a.error()));
      if (!*a) break;
      std::string_view name = (*a)->name;
      if (auto ok = check_utf8_name(name); !ok) return std::unexpected(ok.error());
      auto split = split_prefixed_name(name);
      if (!split || split->first == "xmlns") continue;
      note(split->first);
    }
  }
}

namespace {

// Whether the tag has an attribute named exactly `name`; malformed ones skipped.
bool tag_has_attribute(const xml::StartTag& tag, std::string_view name) {
  if (const auto facts = xml::attribute_facts(tag); facts.clean && !facts.declares &&
                                                    (name == "xmlns" || name.starts_with("xmlns:"))) {
    return false;
  }
  for (xml::Attributes it(tag, false);;) {
    auto a = it.next();
    if (!a || !*a) return false;
    if ((*a)->name == name) return true;
  }
}

}  // namespace

namespace {

// The bytes marked by the innermost live ScannedBytes of this thread.
thread_local std::string_view scanned_bytes;

// Whether the fragment can use one of the bindings' prefixes: a used prefix
// stands in the text as "prefix:"; the default namespace is always asked
// about, and "a" not where the root's "a:" is no use of it (`a_unused`).
bool may_use_a_prefix(std::string_view fragment, bool a_unused, const BindingList& bindings) {
  constexpr std::size_t kMostAsked = 8;
  std::array<std::string_view, kMostAsked> asked;
  std::size_t count = 0;
  for (const auto& b : bindings) {
    if (b.prefix.empty()) return true;
    if (a_unused && b.prefix == "a") continue;
    // Too many to ask about in one pass: take the scan.
    if (count == kMostAsked) return true;
    asked[count++] = b.prefix;
  }
  if (count == 0) return false;
  // One pass over the colons, each asked whether one of the prefixes stands
  // right before it: as one search for each "prefix:", but a pass, not one
  // per prefix.
  const char* const begin = fragment.data();
  const char* const end = begin + fragment.size();
  for (const char* p = begin;; ++p) {
    const void* colon = std::memchr(p, ':', static_cast<std::size_t>(end - p));
    if (!colon) return false;
    p = static_cast<const char*>(colon);
    const auto before = static_cast<std::size_t>(p - begin);
    for (std::size_t k = 0; k < count; ++k) {
      const std::string_view prefix = asked[k];
      if (prefix.size() <= before && p[-1] == prefix.back() &&
          std::memcmp(p - prefix.size(), prefix.data(), prefix.size()) == 0) {
        return true;
      }
    }
  }
}

}  // namespace

namespace text_reading {

ScannedBytes::ScannedBytes(std::string_view bytes) : previous_(scanned_bytes) {
  scanned_bytes = bytes;
}
ScannedBytes::~ScannedBytes() { scanned_bytes = previous_; }

bool inside_scanned_bytes(std::string_view fragment) {
  if (scanned_bytes.empty() || fragment.empty()) return false;
  const auto* begin = scanned_bytes.data();
  const auto* end = begin + scanned_bytes.size();
  return std::less_equal<>()(begin, fragment.data()) &&
         std::less_equal<>()(fragment.data() + fragment.size(), end);
}

}  // namespace text_reading

namespace {

thread_local bool scan_every_fragment = false;

// Text bodies and list styles repeat: a layout's placeholders carry the
// master's prompts, slides their footers, masters the same text styles. The
// prefixes the last few scans of large fragments found are kept with the
// bytes scanned, all a scan depends on, and a repeat is not scanned again.
// Only scans that succeed are kept; small fragments cost less to scan than
// to keep.
struct KeptScan {
  std::string bytes;
  std::vector<std::string> used;
};
constexpr std::size_t kKeptScans = 16;
constexpr std::size_t kSmallestKeptScan = 512;

TextResult<std::vector<std::string>> used_prefixes_once(std::string_view fragment) {
  if (scan_every_fragment || fragment.size() < kSmallestKeptScan) return used_prefixes(fragment);
  thread_local xml::ThreadCache<RecentResults<KeptScan, kKeptScans>> kept_cache;
  RecentResults<KeptScan, kKeptScans>& kept = kept_cache.get();
  if (const KeptScan* k = kept.find([&](const KeptScan& e) {
        return e.bytes.size() == fragment.size() && e.bytes == fragment;
      })) {
    return k->used;
  }
  auto used = used_prefixes(fragment);
  if (!used) return used;
  kept.keep(KeptScan{std::string(fragment), *used});
  return used;
}

thread_local bool scan_read_elements_fully = false;

// The first "ab" (or "abc") in [p, end), nullptr when there is none: the
// reader's searches for the end of a processing instruction, comment or
// CDATA section.
const char* find_pair(const char* p, const char* end, char a, char b) {
  while (end - p >= 2) {
    const void* hit = std::memchr(p, a, static_cast<size_t>(end - p - 1));
    if (!hit) return nullptr;
    p = static_cast<const char*>(hit);
    if (p[1] == b) return p;
    ++p;
  }
  return nullptr;
}

const char* find_triple(const char* p, const char* end, char a, char b, char c) {
  while (end - p >= 3) {
    const void* hit = std::memchr(p, a, static_cast<size_t>(end - p - 2));
    if (!hit) return nullptr;
    p = static_cast<const char*>(hit);
    if (p[1] == b && p[2] == c) return p;
    ++p;
  }
  return nullptr;
}

// Bytes as the reader and xml::Attributes tell them, by their own classes:
// the bytes that end a tag name are those that end an attribute name.
static_assert([] {
  using namespace xml::detail;
  for (const std::uint16_t bits : kClass) {
    if (!(bits & kStopTagName) != !(bits & kStopAttrName)) return false;
  }
  return true;
}());

// The end of the name starting at `p`, with `colon` at its first ':' (or
// null). The caller's bytes end with '>', which ends any name, so the scan
// needs no bound.
const char* name_end(const char* p, const char*& colon) {
  colon = nullptr;
  while (!xml::detail::is(*p, xml::detail::kStopTagName) && *p != ':') ++p;
  if (*p != ':') return p;
  colon = p++;
  while (!xml::detail::is(*p, xml::detail::kStopTagName)) ++p;
  return p;
}

// The same for white space: it ends before the '>' that ends the bytes.
const char* white_end(const char* p) {
  while (xml::detail::is(*p, xml::detail::kSpace)) ++p;
  return p;
}

// Prefixes and attribute names are a few bytes: compared in place, without
// a call.
bool same_text(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i] != b[i]) return false;
  }
  return true;
}

// The prefixes used_prefixes finds in an element that a reader has read
// through its end tag without a fault, in one pass over its bytes: such
// bytes tokenise alike for any reader (the same tags, the same ends), so
// only what used_prefixes checks beyond the reader is checked here, names
// in UTF-8, each tag's attributes as xml::Attributes walks them and no
// name written twice. The pass takes only tags of the plainest form
// ("<" name (S+ name S* "=" S* quoted)* S* ("/>" | ">")), which xml::Attributes
// walks without a fault and to the same names. Nullopt where it meets
// anything else (a fault used_prefixes may report, a DOCTYPE, a tag of
// many attributes): the full scan answers there, fault and all.
std::optional<std::vector<std::string>> used_prefixes_of_read(std::string_view element) {
  // The element ends with its end tag's '>' (or its empty tag's).
  if (element.empty() || element.back() != '>') return std::nullopt;
  // Names are bounded by ASCII bytes, so in valid UTF-8 each name is too.
  const bool all_utf8 = xml::check_utf8(element).has_value();
  constexpr std::size_t kMostPrefixes = 16;
  std::array<std::string_view, kMostPrefixes> used;
  std::size_t count = 0;
  bool overflow = false;
  const auto note = [&](std::string_view prefix) {
    // Most names of a body share the last prefix noted.
    if (count > 0 && same_text(used[count - 1], prefix)) return;
    for (std::size_t k = 0; k + 1 < count; ++k) {
      if (same_text(used[k], prefix)) return;
    }
    if (count == kMostPrefixes) {
      overflow = true;
      return;
    }
    used[count++] = prefix;
  };
  constexpr std::size_t kMostAttributes = 32;
  std::array<std::string_view, kMostAttributes> seen;
  const char* p = element.data();
  const char* const end = p + element.size();
  while (p < end) {
    // Tags mostly follow each other with nothing between.
    if (*p != '<') {
      const void* lt = std::memchr(p, '<', static_cast<size_t>(end - p));
      if (!lt) break;
      p = static_cast<const char*>(lt);
    }
    if (end - p < 2) return std::nullopt;
    const char c = p[1];
    if (c == '/') {
      // An end tag holds no quote: its first ">" closes it.
      const char* q = p + 2;
      while (q < end && *q != '>') ++q;
      if (q == end) return std::nullopt;
      p = q + 1;
      continue;
    }
    if (c == '?') {
      // A processing instruction's target stops at its first "?>".
      const char* close = find_pair(p + 2, end, '?', '>');
      if (!close) return std::nullopt;
      p = close + 2;
      continue;
    }
    if (c == '!') {
      const std::string_view rest(p, static_cast<size_t>(end - p));
      const char* close = nullptr;
      if (rest.starts_with("<!--")) {
        close = find_triple(p + 4, end, '-', '-', '>');
      } else if (rest.starts_with("<![CDATA[")) {
        close = find_triple(p + 9, end, ']', ']', '>');
      }
      if (!close) return std::nullopt;
      p = close + 3;
      continue;
    }
    const char* colon = nullptr;
    const char* q = name_end(p + 1, colon);
    if (q == p + 1) return std::nullopt;
    const std::string_view name(p + 1, static_cast<size_t>(q - p - 1));
    if (!all_utf8 && !xml::check_utf8(name)) return std::nullopt;
    note(colon ? std::string_view(p + 1, static_cast<size_t>(colon - p - 1)) : std::string_view());
    std::size_t attributes = 0;
    for (;;) {
      const char* white = q;
      q = white_end(q);
      if (*q == '>') break;
      if (*q == '/') {
        if (q + 1 == end || q[1] != '>') return std::nullopt;
        ++q;
        break;
      }
      if (q == white) return std::nullopt;
      const char* attribute_start = q;
      q = name_end(q, colon);
      if (q == attribute_start) return std::nullopt;
      const std::string_view attribute(attribute_start, static_cast<size_t>(q - attribute_start));
      q = white_end(q);
      if (*q != '=') return std::nullopt;
      q = white_end(q + 1);
      const char quote = *q;
      if (quote != '"' && quote != '\'') return std::nullopt;
      // Values are short: a loop costs less than a search.
      ++q;
      while (q < end && *q != quote) ++q;
      if (q == end) return std::nullopt;
      ++q;
      for (std::size_t k = 0; k < attributes; ++k) {
        if (same_text(seen[k], attribute)) return std::nullopt;
      }
      if (attributes == kMostAttributes) return std::nullopt;
      seen[attributes++] = attribute;
      if (!all_utf8 && !xml::check_utf8(attribute)) return std::nullopt;
      if (!colon) continue;
      const std::string_view prefix(attribute_start, static_cast<size_t>(colon - attribute_start));
      if (!same_text(prefix, "xmlns")) note(prefix);
    }
    p = q + 1;
  }
  if (overflow) return std::nullopt;
  return std::vector<std::string>(used.begin(), used.begin() + static_cast<std::ptrdiff_t>(count));
}

// needed_namespace_declarations; with `read_whole`, the fragment is an
// element a reader has read through its end tag without a fault.
TextResult<BindingList> needed_declarations(std::string_view fragment, const BindingList& bindings,
                                            bool read_whole) {
  // Such an element starts with its start tag, which a reader of the
  // fragment reads first as parse_start_tag reads it.
  std::optional<xml::StartTag> first_tag;
  if (read_whole) first_tag = xml::parse_start_tag(fragment);
  if (!first_tag) {
    read_whole = false;
    xml::Reader first(fragment);
    auto ev = first.next();
    if (!ev) return std::unexpected(text_xml_error(ev.error()));
    if (ev->kind != xml::EventKind::kStart && ev->kind != xml::EventKind::kEmpty) {
      return BindingList{};
    }
    first_tag = ev->tag();
  }
  const xml::StartTag& root = *first_tag;
  // An a: root that does not declare a itself needs no declaration of a.
  const bool a_unused = root.name().starts_with("a:") && !tag_has_attribute(root, "xmlns:a");
  // Inside bytes whose scan succeeded, the scan cannot fail; when the text
  // names none of the prefixes, none is needed.
  if (text_reading::inside_scanned_bytes(fragment) &&
      !may_use_a_prefix(fragment, a_unused, bindings)) {
    return BindingList{};
  }
  std::optional<std::vector<std::string>> lean;
  if (read_whole && !scan_read_elements_fully) lean = used_prefixes_of_read(fragment);
  auto used = lean ? TextResult<std::vector<std::string>>(std::move(*lean))
                   : used_prefixes_once(fragment);
  if (!used) return std::unexpected(used.error());
  if (a_unused) std::erase(*used, std::string("a"));
  const auto is_used = [&](const NamespaceBinding& b) {
    return std::find(used->begin(), used->end(), b.prefix) != used->end();
  };
  BindingList out;
  out.reserve(static_cast<std::size_t>(std::count_if(bindings.begin(), bindings.end(), is_used)));
  std::copy_if(bindings.begin(), bindings.end(), std::back_inserter(out), is_used);
  return out;
}

TextResult<std::vector<std::string>> tokens_with_declarations(const xml::StartTag& tag,
                                                              const TextElementScope& parent,
                                                              std::string_view element_xml,
                                                              bool read_whole);
// The tag's tokens as source_attribute_tokens gives them, then a
// declaration of each binding of `scope`, the element's own, that its
// content (`element_xml`) uses and the tag does not declare itself.
TextResult<std::vector<std::string>> tokens_in_scope(std::vector<SourceAttributeToken> tokens,
                                                     const TextElementScope& scope,
                                                     std::string_view element_xml,
                                                     bool read_whole);

}  // namespace

namespace text_reading {

ScanEveryFragmentWhileAlive::ScanEveryFragmentWhileAlive() : ThreadSwitch(scan_every_fragment) {}

ScanReadElementsFullyWhileAlive::ScanReadElementsFullyWhileAlive()
    : ThreadSwitch(scan_read_elements_fully) {}

bool scanning_read_elements_fully() { return scan_read_elements_fully; }

TextResult<std::vector<std::string>> start_tag_tokens_of_read_element(
    const xml::StartTag& tag, const TextElementScope& parent, std::string_view element_xml) {
  return tokens_with_declarations(tag, parent, element_xml, true);
}

TextResult<std::vector<std::string>> start_tag_tokens_of_read_element_in(
    const xml::StartTag& tag, const TextElementScope& scope, std::string_view element_xml) {
  // The scope is the element's own, made from the same tag: only the tokens
  // are left to make.
  auto tokens = source_attribute_tokens(tag);
  if (!tokens) return std::unexpected(tokens.error());
  return tokens_in_scope(std::move(*tokens), scope, element_xml, true);
}

TextResult<std::vector<std::string>> start_tag_tokens_of_read_element_in(
    std::vector<SourceAttributeToken> tokens, const TextElementScope& scope,
    std::string_view element_xml) {
  return tokens_in_scope(std::move(tokens), scope, element_xml, true);
}

}  // namespace text_reading

TextResult<BindingList> needed_namespace_declarations(std::string_view fragment,
                                                      const BindingList& bindings) {
  return needed_declarations(fragment, bindings, false);
}

std::string declaration_name(std::string_view prefix) {
  return prefix.empty() ? std::string("xmlns") : "xmlns:" + std::string(prefix);
}

std::string declaration_token(std::string_view prefix, std::string_view uri) {
  // Made in place: one allocation where the URI needs no escape.
  std::string out;
  out.reserve(prefix.size() + uri.size() + 10);
  if (prefix.empty()) {
    out += " xmlns=\"";
  } else {
    out += " xmlns:";
    out += prefix;
    out += "=\"";
  }
  xml::append_escaped_attr(out, uri);
  out += '"';
  return out;
}

bool text_reading::names_declaration_of(std::string_view name, std::string_view prefix) {
  constexpr std::string_view kXmlns = "xmlns";
  if (prefix.empty()) return name == kXmlns;
  return name.size() == kXmlns.size() + 1 + prefix.size() && name.starts_with(kXmlns) &&
         name[kXmlns.size()] == ':' && name.substr(kXmlns.size() + 1) == prefix;
}

TextResult<std::vector<std::string>> start_tag_tokens_with_declarations(
    const xml::StartTag& tag, const TextElementScope& parent, std::string_view element_xml) {
  return tokens_with_declarations(tag, parent, element_xml, false);
}

namespace {

TextResult<std::vector<std::string>> tokens_with_declarations(const xml::StartTag& tag,
                                                              const TextElementScope& parent,
                                                              std::string_view element_xml,
                                                              bool read_whole) {
  auto tokens = source_attribute_tokens(tag);
  if (!tokens) return std::unexpected(tokens.error());
  auto scope = text_element_scope(tag, parent);
  if (!scope) return std::unexpected(scope.error());
  return tokens_in_scope(std::move(*tokens), *scope, element_xml, read_whole);
}

TextResult<std::vector<std::string>> tokens_in_scope(std::vector<SourceAttributeToken> tokens,
                                                     const TextElementScope& scope,
                                                     std::string_view element_xml,
                                                     bool read_whole) {
  auto needed = needed_declarations(element_xml, scope.source_bindings, read_whole);
  if (!needed) return std::unexpected(needed.error());
  // Whether a token's text declares the prefix: asked of the tokens to size
  // the list exactly, then of their texts once moved into it.
  const auto declares = [](std::string_view prefix) {
    return [prefix](std::string_view text) {
      return text_reading::names_declaration_of(attribute_token_name(text), prefix);
    };
  };
  std::size_t missing = 0;
  for (const auto& b : *needed) {
    missing += std::ranges::none_of(tokens, declares(b.prefix), &SourceAttributeToken::text);
  }
  std::vector<std::string> out;
  out.reserve(tokens.size() + missing);  // kept by the record: no room to spare
  for (auto& t : tokens) out.push_back(std::move(t.text));
  // Room was made for every declaration added below, so `own` stays valid.
  const std::span<const std::string> own(out.data(), tokens.size());
  for (const auto& b : *needed) {
    if (!std::ranges::any_of(own, declares(b.prefix))) {
      out.push_back(declaration_token(b.prefix, b.uri));
    }
  }
  return out;
}

}  // namespace

BindingList bindings_not_in_force(const BindingList& needed, const BindingList& in_force) {
  BindingList out;
  for (const auto& b : needed) {
    if (!contains_binding(in_force, b.prefix, b.uri)) out.push_back(b);
  }
  return out;
}

TextResult<std::string> reemit_source_element(std::string_view source,
                                              const BindingList& bindings,
                                              std::string_view default_name,
                                              const BindingList* in_force) {
  xml::Reader reader(source);
  auto ev = reader.next();
  if (!ev) return std::unexpected(text_xml_error(ev.error()));
  if (ev->kind != xml::EventKind::kStart && ev->kind != xml::EventKind::kEmpty) {
    return std::unexpected(invalid_text_attribute_error("text source", "root", "missing owner"));
  }
  xml::StartTag root = ev->tag();
  if (auto ok = check_drawingml_element_namespace(root); !ok) return std::unexpected(ok.error());
  auto scope = scope_with_element_bindings(root, bindings);
  if (!scope) return std::unexpected(scope.error());
  auto needed = needed_namespace_declarations(source, *scope);
  if (!needed) return std::unexpected(needed.error());
  std::vector<std::string> kept;
  for (const auto& b : *needed) kept.push_back(b.prefix);
  if (!root.name().starts_with("a:")) kept.emplace_back(qname_prefix(default_name));
  auto tokens = source_attribute_tokens(root);
  if (!tokens) return std::unexpected(tokens.error());
  std::string name = writer_element_name(default_name, root.name(), *scope);
  // A bare name read where the default namespace is the canonical one stays
  // bare: the element is put back, not rebuilt.
  if (root.name().find(':') == std::string_view::npos) {
    auto bound = binding_uri(*scope, "");
    std::string_view canonical = canonical_namespace(default_name);
    if (bound && !canonical.empty() && *bound == canonical) {
      name = std::string(qname_local(default_name));
    }
  }
  TagBuilder tag(name);
  for (const auto& t : *tokens) tag.raw(t.text);
  bool declared = false;
  for (const auto& b : *scope) {
    if (std::find(kept.begin(), kept.end(), b.prefix) == kept.end()) continue;
    if (in_force && contains_binding(*in_force, b.prefix, b.uri)) continue;
    std::string decl = declaration_name(b.prefix);
    bool present = std::any_of(tokens->begin(), tokens->end(),
                               [&](const SourceAttributeToken& t) { return t.name() == decl; });
    if (!present) {
      tag.raw(declaration_token(b.prefix, b.uri));
      declared = true;
    }
  }
  size_t last = source.rfind('<');
  size_t root_end = root.text.size();
  if (!root.empty && (last == std::string_view::npos || last < root_end)) {
    return std::unexpected(missing_closing_error(name));
  }
  // Nothing to rename or declare: the element goes back as it was read.
  if (!declared && name == root.name()) return std::string(source);
  if (root.empty) return tag.empty_tag();
  std::string out = tag.start_tag();
  out.append(source.substr(root_end, last - root_end));
  out += "</" + name + ">";
  return out;
}

TextResult<std::string> ensure_fixed_a_declaration(std::string text,
                                                   const BindingList& bindings) {
  auto a = binding_uri(bindings, "a");
  if (a && *a == kDrawingMlMainUri) return text;
  xml::Reader reader(text);
  auto ev = reader.next();
  if (!ev) return std::unexpected(text_xml_error(ev.error()));
  if (ev->kind != xml::EventKind::kStart && ev->kind != xml::EventKind::kEmpty) return text;
  xml::StartTag root = ev->tag();
  if (!root.name().starts_with("a:") || tag_has_attribute(root, "xmlns:a")) return text;
  if (auto ok = check_utf8_name(root.content()); !ok) return std::unexpected(ok.error());
  std::string content(root.content());
  content += declaration_token("a", kDrawingMlMainUri);
  if (root.empty) return "<" + content + "/>";
  std::string out = "<" + content + ">";
  out.append(std::string_view(text).substr(root.text.size()));
  return out;
}

TextResult<std::vector<std::string>> tag_attribute_names(std::string_view tag_text) {
  std::vector<std::string> names;
  auto tag = xml::parse_start_tag(tag_text);
  if (!tag) return names;
  for (xml::Attributes it(*tag);;) {
    auto a = it.next();
    if (!a) return std::unexpected(attr_error(a.error()));
    if (!*a) return names;
    if (auto ok = check_utf8_name((*a)->name); !ok) return std::unexpected(ok.error());
    names.emplace_back((*a)->name);
  }
}

void TagBuilder::attr(std::string_view name, std::string_view value) {
  content_ += ' ';
  content_ += name;
  content_ += "=\"";
  xml::append_escaped_attr(content_, value);
  content_ += '"';
}

namespace {

// The value between the quotes of a source token, as written (not decoded).
std::string_view token_raw_value(std::string_view text) {
  size_t eq = text.find('=');
  if (eq == std::string_view::npos) return {};
  size_t open = text.find_first_of("\"'", eq);
  if (open == std::string_view::npos || text.size() < open + 2) return {};
  return text.substr(open + 1, text.size() - open - 2);
}

}  // namespace

void append_attributes_in_source_order(TagBuilder& tag, const std::vector<TypedAttribute>& typed,
                                       const std::vector<SourceAttributeToken>& tokens) {
  const auto in_source = [&](std::string_view name) {
    return std::any_of(tokens.begin(), tokens.end(),
                       [&](const SourceAttributeToken& t) { return t.name() == name; });
  };
  for (const auto& a : typed) {
    if (a.value && !in_source(a.name)) tag.attr(a.name, *a.value);
  }
  for (const auto& t : tokens) {
    auto it = std::find_if(typed.begin(), typed.end(),
                           [&](const TypedAttribute& a) { return a.name == t.name(); });
    if (it == typed.end()) {
      tag.raw(t.text);
    } else if (it->value) {
      std::string escaped;
      xml::append_escaped_attr(escaped, *it->value);
      if (token_raw_value(t.text) == escaped) {
        tag.raw(t.text);
      } else {
        tag.attr(it->name, *it->value);
      }
    }
  }
}

TextResult<BindingList> bindings_inside_written_tag(std::string_view tag_text,
                                                    const BindingList& outside) {
  auto tag = xml::parse_start_tag(tag_text);
  if (!tag) return std::unexpected(missing_text_element_error("DrawingML text properties"));
  return scope_with_element_bindings(*tag, outside);
}

TextResult<void> add_missing_declarations(TagBuilder& tag, const BindingList& needed) {
  auto names = tag_attribute_names(tag.empty_tag());
  if (!names) return std::unexpected(names.error());
  for (const auto& b : needed) {
    std::string name = declaration_name(b.prefix);
    if (std::find(names->begin(), names->end(), name) != names->end()) continue;
    tag.raw(declaration_token(b.prefix, b.uri));
    names->push_back(std::move(name));
  }
  return {};
}

}  // namespace quarn::dml
