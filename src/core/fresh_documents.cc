#include "core/fresh_documents.hh"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <string_view>
#include <utility>

#include "opc/writer_form.hh"
#include "opc/xml_chars.hh"
#include "xml/attribute_text.hh"

namespace quarn::core {
namespace {

// Whether the source's bytes are the writer's fresh form of what it read,
// asking `write_fresh` once per source.
// `vouch(source)` may tell so first without writing anything; when it does
// not, `write_fresh` is asked.
template <class Source, class WriteFresh, class Vouch>
bool known_fresh(const std::shared_ptr<const Source>& source, WriteFresh write_fresh, Vouch vouch) {
  if (!source || !source->xml) return false;
  if (auto known = opc::known_writer_form(source)) return *known;
  bool same = vouch(*source);
  if (!same) {
    std::optional<std::string> fresh = write_fresh(*source);
    same = fresh && *fresh == *source->xml && !opc::find_illegal_xml_char(*fresh);
  }
  opc::record_writer_form(source, same);
  return same;
}

template <class Source, class WriteFresh>
bool known_fresh(const std::shared_ptr<const Source>& source, WriteFresh write_fresh) {
  return known_fresh(source, write_fresh, [](const Source&) { return false; });
}

// Positions of every line feed. A fresh document has one after its
// declaration, one before each entry and one before its closing tag:
// values are written escaped, so none holds a line feed of its own.
std::vector<size_t> line_feeds(std::string_view xml) {
  std::vector<size_t> out;
  const char* base = xml.data();
  const char* at = base;
  const char* end = base + xml.size();
  while (at < end) {
    const void* hit = std::memchr(at, '\n', size_t(end - at));
    if (hit == nullptr) break;
    const char* found = static_cast<const char*>(hit);
    out.push_back(size_t(found - base));
    at = found + 1;
  }
  return out;
}

// The entry lines of a fresh document holding `lines` entries: what lies
// between the header and the closing tag. Nothing when the document is not
// shaped so, or its header and closing tag differ from `like_head` and
// `like_tail`.
std::optional<std::string_view> entry_lines(std::string_view doc, size_t lines, std::string_view like_head,
                                            std::string_view like_tail) {
  std::vector<size_t> feeds = line_feeds(doc);
  if (feeds.size() != lines + 2) return std::nullopt;
  const size_t head = feeds[1];
  const size_t tail = feeds.back();
  if (doc.substr(0, head) != like_head || doc.substr(tail) != like_tail) return std::nullopt;
  return doc.substr(head, tail - head);
}

// Splices beyond this many changed lines write the document whole instead.
size_t splice_limit(size_t lines) { return 32 + lines / 8; }

// Values found again by their exact key bytes, entered once from a walk
// over a container: open addressing, each key hashed once. Checking n lines
// against n entries so costs a hash per line, where a lookup in a
// content-type map hashes a key several times over.
template <class Value>
class ExactKeys {
 public:
  explicit ExactKeys(size_t count) {
    size_t room = 8;
    while (room < 2 * count) room *= 2;
    slots_.resize(room);
  }
  // False when the key is there already.
  bool insert(std::string_view key, Value value) {
    for (size_t i = start(key);; i = (i + 1) & (slots_.size() - 1)) {
      Slot& slot = slots_[i];
      if (!slot.used) {
        slot = Slot{key, value, true};
        return true;
      }
      if (slot.key == key) return false;
    }
  }
  [[nodiscard]] const Value* find(std::string_view key) const {
    for (size_t i = start(key);; i = (i + 1) & (slots_.size() - 1)) {
      const Slot& slot = slots_[i];
      if (!slot.used) return nullptr;
      if (slot.key == key) return &slot.value;
    }
  }

 private:
  struct Slot {
    std::string_view key;
    Value value{};
    bool used = false;
  };
  size_t start(std::string_view key) const { return std::hash<std::string_view>{}(key) & (slots_.size() - 1); }
  std::vector<Slot> slots_;  // a power of two, at most half full
};

// The same over the lines of one document, where values repeat from line
// to line (every slide has the same content type and relationship type):
// a value met just before is not scanned again.
class PlainValues {
 public:
  bool operator()(std::string_view value) {
    if (value.size() > 16 && value == last_) return true;
    if (!xml::plain_in_attribute(value)) return false;
    last_ = value;
    return true;
  }

 private:
  std::string_view last_;
};

// The writer's line of one entry as the literal pieces around its values,
// learnt from a line it wrote with probe values.
struct LineForm {
  std::vector<std::string> pieces;  // one more than the values

  bool learn(std::string_view line, std::initializer_list<std::string_view> probes) {
    pieces.clear();
    size_t at = 0;
    for (std::string_view probe : probes) {
      const size_t found = line.find(probe, at);
      if (found == std::string_view::npos) return false;
      pieces.emplace_back(line.substr(at, found - at));
      at = found + probe.size();
    }
    pieces.emplace_back(line.substr(at));
    // A probe met inside the writer's own text would misplace a value.
    for (const std::string& piece : pieces) {
      for (std::string_view probe : probes) {
        if (piece.find(probe) != std::string::npos) return false;
      }
    }
    return true;
  }
  // Whether `line` is the pieces with `values` between them.
  bool holds(std::string_view line, std::initializer_list<std::string_view> values) const {
    if (values.size() + 1 != pieces.size()) return false;
    size_t size = 0;
    for (const std::string& piece : pieces) size += piece.size();
    for (std::string_view value : values) size += value.size();
    if (line.size() != size) return false;
    size_t at = 0;
    auto next = [&](std::string_view piece) {
      const bool same = line.compare(at, piece.size(), piece) == 0;
      at += piece.size();
      return same;
    };
    auto value = values.begin();
    for (size_t i = 0; i < pieces.size(); ++i) {
      if (!next(pieces[i])) return false;
      if (i + 1 < pieces.size() && !next(*value++)) return false;
    }
    return true;
  }
};

// The writer's head, tail and entry lines of a relationships part, learnt
// from what it writes for two probe entries, one with a TargetMode.
struct FreshRelationshipsForm {
  std::string head, tail;
  LineForm internal, external;
  bool ok = false;
};

FreshRelationshipsForm learn_fresh_relationships_form() {
  FreshRelationshipsForm form;
  opc::RelationshipSet probe;
  probe.relationships = {{"iiii", "tttt", "gggg", std::nullopt}, {"jjjj", "uuuu", "hhhh", "mmmm"}};
  auto written = opc::write_relationships(probe);
  if (!written) return form;
  const std::string_view doc = *written;
  const std::vector<size_t> feeds = line_feeds(doc);
  if (feeds.size() != 4) return form;
  form.head = doc.substr(0, feeds[1]);
  form.tail = doc.substr(feeds[3]);
  form.ok = form.internal.learn(doc.substr(feeds[1], feeds[2] - feeds[1]), {"iiii", "tttt", "gggg"}) &&
            form.external.learn(doc.substr(feeds[2], feeds[3] - feeds[2]), {"jjjj", "uuuu", "hhhh", "mmmm"});
  return form;
}

const FreshRelationshipsForm& fresh_relationships_form() {
  static const FreshRelationshipsForm form = learn_fresh_relationships_form();
  return form;
}

// True when `xml` (its line feeds at `feeds`) is certainly what the writer
// gives for `list` with no source to keep: each line the writer's line of
// the entry at its place, every Id once, every value plain. False leaves
// the answer open, as for `certainly_fresh_types`.
bool certainly_fresh_relationships(std::string_view xml, const std::vector<size_t>& feeds,
                                   const opc::RelationshipList& list) {
  const FreshRelationshipsForm& form = fresh_relationships_form();
  if (!form.ok || list.empty() || feeds.size() != list.size() + 2) return false;
  if (xml.substr(0, feeds[1]) != form.head || xml.substr(feeds.back()) != form.tail) return false;
  ExactKeys<bool> ids(list.size());
  PlainValues plain_type;
  for (size_t i = 0; i < list.size(); ++i) {
    const opc::Relationship& rel = list[i];
    if (!ids.insert(rel.id, true)) return false;
    if (!xml::plain_in_attribute(rel.id) || !plain_type(rel.rel_type) || !xml::plain_in_attribute(rel.target)) return false;
    const std::string_view line = xml.substr(feeds[i + 1], feeds[i + 2] - feeds[i + 1]);
    if (rel.target_mode) {
      if (!xml::plain_in_attribute(*rel.target_mode) ||
          !form.external.holds(line, {rel.id, rel.rel_type, rel.target, *rel.target_mode})) {
        return false;
      }
    } else if (!form.internal.holds(line, {rel.id, rel.rel_type, rel.target})) {
      return false;
    }
  }
  return true;
}

}  // namespace

void remember_fresh(const std::shared_ptr<const opc::RelationshipsSource>& source) {
  opc::record_writer_form(source, true);
}

void remember_fresh(const std::shared_ptr<const opc::ContentTypesSource>& source) {
  opc::record_writer_form(source, true);
}

namespace {

std::atomic<std::uint64_t> splice_feeds_visited{0};

// Line feed `k` (0-based) of a document holding `count` of them. In one
// buffer it is found from the nearer end, so that a splice near either end
// looks only at the lines up to the change. Nothing when the document
// holds fewer.
std::optional<size_t> nth_line_feed(const opc::SharedText& xml, size_t k, size_t count) {
  if (k >= count) return std::nullopt;
  // Pieces know their line feeds: only the piece holding this one is read.
  if (xml.counts_line_feeds()) {
    const std::optional<size_t> found = xml.line_feed(k);
    if (found) splice_feeds_visited.fetch_add(1, std::memory_order_relaxed);
    return found;
  }
  const size_t size = xml.size();
  if (k < count - 1 - k) {
    size_t at = 0;
    for (size_t seen = 0;; ++seen) {
      const size_t found = xml.next_line_feed(at, size);
      if (found == size) return std::nullopt;
      splice_feeds_visited.fetch_add(1, std::memory_order_relaxed);
      if (seen == k) return found;
      at = found + 1;
    }
  }
  size_t end = size;
  for (size_t seen = 0;; ++seen) {
    const size_t found = end == 0 ? end : xml.last_line_feed(0, end);
    if (found == end) return std::nullopt;
    splice_feeds_visited.fetch_add(1, std::memory_order_relaxed);
    if (seen == count - 1 - k) return found;
    end = found;
  }
}

// What the writer gives for `now`, from `xml`, its fresh document of `old`:
// the lines of the entries between a common start and a common end are
// replaced, and the bytes around them are shared with `xml`. `feed(k)`
// gives the position of line feed k of `xml`.
template <class Feed>
std::optional<opc::SharedText> splice_relationship_lines(const opc::SharedText& xml, const opc::RelationshipList& old,
                                                         const opc::RelationshipList& now, Feed feed) {
  size_t same_start = 0;
  while (same_start < old.size() && same_start < now.size() &&
         opc::RelationshipList::same_entry(old, same_start, now, same_start)) {
    ++same_start;
  }
  size_t same_end = 0;
  while (same_end < old.size() - same_start && same_end < now.size() - same_start &&
         opc::RelationshipList::same_entry(old, old.size() - 1 - same_end, now, now.size() - 1 - same_end)) {
    ++same_end;
  }
  const size_t old_changed = old.size() - same_start - same_end;
  const size_t new_changed = now.size() - same_start - same_end;
  if (old_changed + new_changed > splice_limit(old.size())) return std::nullopt;

  opc::RelationshipSet changed;
  changed.relationships.reserve(new_changed);
  for (size_t i = same_start; i < same_start + new_changed; ++i) changed.relationships.push_back(now.entry(i));
  auto written = opc::write_relationships(changed);
  if (!written) return std::nullopt;
  // The head ends at the feed before the first entry; the tail begins at
  // the last feed. Entry i's line begins at feed i + 1.
  const std::optional<size_t> head = feed(1);
  const std::optional<size_t> tail = feed(old.size() + 1);
  const std::optional<size_t> cut_from = feed(same_start + 1);
  const std::optional<size_t> cut_to = feed(old.size() - same_end + 1);
  if (!head || !tail || !cut_from || !cut_to) return std::nullopt;
  std::string head_scratch, tail_scratch;
  auto lines = entry_lines(*written, new_changed, xml.view(0, *head, head_scratch),
                           xml.view(*tail, xml.size(), tail_scratch));
  if (!lines || opc::find_illegal_xml_char(*lines)) return std::nullopt;
  const opc::SharedText::Cut cut{*cut_from, *cut_to, *lines};
  return xml.spliced(std::span(&cut, 1));
}

}  // namespace

std::uint64_t splice_line_feeds_visited() {
  return splice_feeds_visited.load(std::memory_order_relaxed);
}

std::optional<opc::SharedText> splice_relationships(
    const std::shared_ptr<const opc::RelationshipsSource>& before,
    const opc::RelationshipList& now) {
  if (!before || !before->xml) return std::nullopt;
  const opc::RelationshipList& old = before->relationships_as_read;
  const opc::SharedText& text = before->xml;
  // A document already known to be the writer's fresh form of its list
  // holds a line feed after its declaration, one before each entry and one
  // before its closing tag (values are written escaped): the feeds around
  // the change are found without listing every one.
  if (const std::optional<bool> known = opc::known_writer_form(before); known && !old.empty()) {
    if (!*known) return std::nullopt;
    return splice_relationship_lines(text, old, now, [&](size_t k) { return nth_line_feed(text, k, old.size() + 2); });
  }
  // Counted before anything is written: a document of another form (the
  // entries of an in-place edit run together on one line, say) is told
  // from the line feeds alone, without writing the whole list to compare.
  const std::string_view xml = *text;
  const std::vector<size_t> feeds = line_feeds(xml);
  splice_feeds_visited.fetch_add(feeds.size(), std::memory_order_relaxed);
  if (feeds.size() != old.size() + 2) return std::nullopt;
  // Our own document of the list, the usual case, is told in one pass over
  // its lines; only what that cannot vouch for is written whole.
  const bool fresh = known_fresh(
      before,
      [](const opc::RelationshipsSource& source) {
        opc::RelationshipSet set;
        set.relationships = source.relationships_as_read;
        auto written = opc::write_relationships(set);
        return written ? std::optional<std::string>(std::move(*written)) : std::nullopt;
      },
      [&](const opc::RelationshipsSource& source) {
        return certainly_fresh_relationships(xml, feeds, source.relationships_as_read);
      });
  if (!fresh) return std::nullopt;
  return splice_relationship_lines(text, old, now, [&](size_t k) { return std::optional<size_t>(feeds[k]); });
}

namespace {

// One entry of the content types that differs: its map (0 for Defaults,
// 1 for Overrides), key, and new value (none when removed).
struct TypeEdit {
  int map = 0;
  std::string_view key;
  const std::string* value = nullptr;
  bool existed = false;
};

// Adds the entries of `now` that `before` lacks or holds otherwise, and
// those `before` holds and `now` lacks; false past `limit`.
bool type_edits(const opc::ContentTypeMap& before, const opc::ContentTypeMap& now, int map,
                size_t limit, std::vector<TypeEdit>& out) {
  size_t kept = 0;
  for (const auto& [key, value] : now) {
    auto it = before.find(key);
    if (it == before.end()) {
      out.push_back({map, key, &value, false});
    } else {
      ++kept;
      if (it->second != value) out.push_back({map, key, &value, true});
    }
    if (out.size() > limit) return false;
  }
  // Keys are unique in each map, so exactly this many of `before` are gone:
  // the search ends at the last of them.
  if (size_t gone = before.size() - kept; gone > 0) {
    for (const auto& [key, value] : before) {
      if (now.find(key) != now.end()) continue;
      out.push_back({map, key, nullptr, true});
      if (out.size() > limit) return false;
      if (--gone == 0) break;
    }
  }
  return true;
}

// The key written on a fresh entry line: the value of its first attribute.
// Nothing when it was written escaped, as its order is then that of the
// unescaped key.
std::optional<std::string_view> line_key(std::string_view line) {
  size_t open = line.find("=\"");
  if (open == std::string_view::npos) return std::nullopt;
  open += 2;
  size_t close = line.find('"', open);
  if (close == std::string_view::npos) return std::nullopt;
  std::string_view key = line.substr(open, close - open);
  if (key.find('&') != std::string_view::npos) return std::nullopt;
  return key;
}

// The same from the keys a log lists, looking only at the entries equal to
// one of them ignoring ASCII case, in either map; the same edits, each once.
void touched_edits(const opc::ContentTypeMap& before, const opc::ContentTypeMap& now, int map,
                   const std::vector<std::string>& keys, std::vector<TypeEdit>& out) {
  for (const std::string& touched : keys) {
    for (auto [it, last] = now.matches(touched); it != last; ++it) {
      auto was = before.find(it->first);
      if (was == before.end()) {
        out.push_back({map, it->first, &it->second, false});
      } else if (was->second != it->second) {
        out.push_back({map, it->first, &it->second, true});
      }
    }
    for (auto [it, last] = before.matches(touched); it != last; ++it) {
      if (!now.contains(it->first)) out.push_back({map, it->first, nullptr, true});
    }
  }
}

std::optional<opc::SharedText> splice_type_edits(const std::shared_ptr<const opc::ContentTypesSource>& before,
                                                 std::vector<TypeEdit>& edits);

// The writer's pieces around the key and the value of one entry line, and
// its document's head and tail, learnt from what it writes for one Default
// and one Override (so they follow the writer wherever it goes).
struct FreshTypesForm {
  std::string head, tail;
  LineForm default_line, override_line;  // key, then value
  bool ok = false;
};

FreshTypesForm learn_fresh_types_form() {
  static constexpr std::string_view kKey = "kkkk";
  static constexpr std::string_view kValue = "vvvv";
  FreshTypesForm form;
  opc::ContentTypes probe;
  probe.defaults.emplace(std::string(kKey), std::string(kValue));
  probe.overrides.emplace(std::string(kKey), std::string(kValue));
  auto written = opc::write_content_types(probe, nullptr);
  if (!written) return form;
  const std::string_view doc = *written;
  const std::vector<size_t> feeds = line_feeds(doc);
  if (feeds.size() != 4) return form;
  form.head = doc.substr(0, feeds[1]);
  form.tail = doc.substr(feeds[3]);
  form.ok = form.default_line.learn(doc.substr(feeds[1], feeds[2] - feeds[1]), {kKey, kValue}) &&
            form.override_line.learn(doc.substr(feeds[2], feeds[3] - feeds[2]), {kKey, kValue});
  return form;
}

const FreshTypesForm& fresh_types_form() {
  static const FreshTypesForm form = learn_fresh_types_form();
  return form;
}

// True when `xml` (its line feeds at `feeds`) is certainly what the writer
// gives for `types` with no source to keep: each line the writer's line of
// one entry, the keys of each map rising strictly (the writer's order, each
// key once) and found in the map with that value, as many lines as
// entries, every byte plain. False leaves the answer open: the caller then
// writes the document to compare. One pass over the lines, with no sort and
// no document built.
bool certainly_fresh_types(std::string_view xml, const std::vector<size_t>& feeds,
                           const opc::ContentTypes& types) {
  const FreshTypesForm& form = fresh_types_form();
  if (!form.ok) return false;
  const size_t defaults = types.defaults.size();
  const size_t total = defaults + types.overrides.size();
  if (feeds.size() != total + 2) return false;
  if (xml.substr(0, feeds[1]) != form.head || xml.substr(feeds.back()) != form.tail) return false;
  PlainValues plain_type;
  ExactKeys<const std::string*> default_values(defaults);
  ExactKeys<const std::string*> override_values(total - defaults);
  for (const auto& [key, value] : types.defaults) default_values.insert(key, &value);
  for (const auto& [key, value] : types.overrides) override_values.insert(key, &value);
  std::string_view previous;
  for (size_t i = 0; i < total; ++i) {
    const bool is_default = i < defaults;
    const ExactKeys<const std::string*>& values = is_default ? default_values : override_values;
    const LineForm& shape = is_default ? form.default_line : form.override_line;
    const std::string_view line = xml.substr(feeds[i + 1], feeds[i + 2] - feeds[i + 1]);
    const std::string_view before_key = shape.pieces.front();
    if (!line.starts_with(before_key)) return false;
    const std::string_view rest = line.substr(before_key.size());
    const size_t key_end = rest.find('"');
    if (key_end == std::string_view::npos) return false;
    const std::string_view key = rest.substr(0, key_end);
    if (i != 0 && i != defaults && !(previous < key)) return false;
    previous = key;
    const std::string* const* value = values.find(key);
    if (value == nullptr || !xml::plain_in_attribute(key) || !plain_type(**value)) return false;
    if (!shape.holds(line, {key, **value})) return false;
  }
  return true;
}

}  // namespace

bool certainly_fresh_content_types(std::string_view xml, const opc::ContentTypes& types) {
  return certainly_fresh_types(xml, line_feeds(xml), types);
}

bool certainly_fresh_relationships(std::string_view xml, const opc::RelationshipList& list) {
  return certainly_fresh_relationships(xml, line_feeds(xml), list);
}

std::optional<opc::SharedText> splice_content_types(
    const std::shared_ptr<const opc::ContentTypesSource>& before, const opc::ContentTypes& now) {
  if (now.defaults.has_case_variants() || now.overrides.has_case_variants()) return std::nullopt;
  if (!before || !before->types) return std::nullopt;
  const size_t limit = splice_limit(before->types->defaults.size() + before->types->overrides.size());
  std::vector<TypeEdit> edits;
  if (!type_edits(before->types->defaults, now.defaults, 0, limit, edits) ||
      !type_edits(before->types->overrides, now.overrides, 1, limit, edits)) {
    return std::nullopt;
  }
  return splice_type_edits(before, edits);
}

std::optional<opc::SharedText> splice_content_types(
    const std::shared_ptr<const opc::ContentTypesSource>& before, const opc::SharedContentTypes& now) {
  if (now->defaults.has_case_variants() || now->overrides.has_case_variants()) return std::nullopt;
  if (!before || !before->types) return std::nullopt;
  auto touched = now.touched_since(before->types);
  if (!touched) return splice_content_types(before, *now);
  std::vector<TypeEdit> edits;
  touched_edits(before->types->defaults, now->defaults, 0, *touched->defaults, edits);
  touched_edits(before->types->overrides, now->overrides, 1, *touched->overrides, edits);
  return splice_type_edits(before, edits);
}

namespace {

// The line of a fresh content types document that an entry of `key` goes
// before, among the lines of one map between the feeds at `from` and `to`
// (each line begins at its feed; the map's keys rise): where it begins
// (`to` when past the last) and where it ends. Found by halving the bytes,
// each probe reading the one line it falls in. Nothing when a line's key
// cannot be read.
std::optional<std::pair<size_t, size_t>> first_line_not_below(const opc::SharedText& xml, size_t from, size_t to,
                                                              std::string_view key) {
  auto line_end = [&](size_t start) { return xml.next_line_feed(start + 1, to); };
  std::string scratch;
  size_t low = from;
  size_t high = to;
  while (low < high) {
    const size_t mid = low + (high - low) / 2;
    // The line holding byte `mid` begins at the last feed not after it;
    // `low` is a feed, so there is one.
    const size_t start = xml.last_line_feed(low, mid + 1);
    if (start == mid + 1) return std::nullopt;
    const size_t end = line_end(start);
    auto at = line_key(xml.view(start, end, scratch));
    if (!at) return std::nullopt;
    if (*at < key) {
      low = end;
    } else {
      high = start;
    }
  }
  return std::pair{low, low < to ? line_end(low) : to};
}

// The splice of `edits` (in any order, an entry perhaps more than once) into the
// source's fresh document, sharing the bytes around them with it.
std::optional<opc::SharedText> splice_type_edits(const std::shared_ptr<const opc::ContentTypesSource>& before,
                                                 std::vector<TypeEdit>& edits) {
  const opc::ContentTypes& was = *before->types;
  // The writer's order: Defaults, then Overrides, each by key as bytes.
  std::ranges::sort(edits, [](const TypeEdit& a, const TypeEdit& b) {
    return a.map != b.map ? a.map < b.map : a.key < b.key;
  });
  const auto repeated = std::ranges::unique(
      edits, [](const TypeEdit& a, const TypeEdit& b) { return a.map == b.map && a.key == b.key; });
  edits.erase(repeated.begin(), repeated.end());
  if (edits.empty() || edits.size() > splice_limit(was.defaults.size() + was.overrides.size())) {
    return std::nullopt;
  }
  const size_t defaults = was.defaults.size();
  const size_t total = defaults + was.overrides.size();
  if (!before->xml) return std::nullopt;
  const opc::SharedText& text = before->xml;
  // The feeds that end the header, begin the Overrides and begin the
  // closing tag.
  std::optional<size_t> first, overrides_from, last;
  if (const std::optional<bool> known = opc::known_writer_form(before); known && total != 0) {
    // A document known to be the writer's fresh form of these maps holds a
    // line feed after its declaration, one before each entry and one before
    // its closing tag: the three are found without listing every line.
    if (!*known) return std::nullopt;
    auto feed = [&](size_t k) { return nth_line_feed(text, k, total + 2); };
    first = feed(1);
    overrides_from = feed(defaults + 1);
    last = feed(total + 1);
  } else {
    // Counted before anything is written: a document of another form (all on
    // one line, say) is told from the line feeds alone.
    const std::string_view xml = *text;
    const std::vector<size_t> feeds = line_feeds(xml);
    splice_feeds_visited.fetch_add(feeds.size(), std::memory_order_relaxed);
    if (feeds.size() != total + 2) return std::nullopt;
    // The usual case, our own document of these maps, is told in one pass
    // over its lines; only what that cannot vouch for is written whole.
    const bool fresh = known_fresh(
        before,
        [](const opc::ContentTypesSource& source) {
          auto written = opc::write_content_types(*source.types, nullptr);
          return written ? std::optional<std::string>(std::move(*written)) : std::nullopt;
        },
        [&](const opc::ContentTypesSource& source) {
          return certainly_fresh_types(xml, feeds, *source.types);
        });
    if (!fresh) return std::nullopt;
    first = feeds[1];
    overrides_from = feeds[defaults + 1];
    last = feeds.back();
  }
  if (!first || !overrides_from || !last) return std::nullopt;
  std::string head_scratch, tail_scratch, line_scratch;
  const std::string_view head = text.view(0, *first, head_scratch);
  const std::string_view tail = text.view(*last, text.size(), tail_scratch);
  // Each edit's place, found by halving its map's lines (sorted by key):
  // where the line it goes before begins, and where that line ends (used
  // when the edit replaces or removes it).
  std::vector<std::pair<size_t, size_t>> places;
  places.reserve(edits.size());
  for (const TypeEdit& edit : edits) {
    const size_t from = edit.map == 0 ? *first : *overrides_from;
    const size_t to = edit.map == 0 ? *overrides_from : *last;
    auto at = first_line_not_below(text, from, to, edit.key);
    if (!at) return std::nullopt;
    bool at_key = false;
    if (at->first < to) {
      auto key = line_key(text.view(at->first, at->second, line_scratch));
      if (!key) return std::nullopt;
      at_key = *key == edit.key;
    }
    if (at_key != edit.existed) return std::nullopt;
    places.push_back(*at);
  }
  opc::ContentTypes added;
  for (const TypeEdit& edit : edits) {
    if (edit.value != nullptr) {
      (edit.map == 0 ? added.defaults : added.overrides).emplace(std::string(edit.key), *edit.value);
    }
  }
  // The new lines, in the order of the edits that bring one.
  const size_t new_lines = added.defaults.size() + added.overrides.size();
  auto written = opc::write_content_types(added, nullptr);
  if (!written) return std::nullopt;
  auto lines = entry_lines(*written, new_lines, head, tail);
  if (!lines || opc::find_illegal_xml_char(*lines)) return std::nullopt;
  std::vector<size_t> new_feeds = line_feeds(*lines);

  // One cut per edit, in order: the line it brings (if any) put in before
  // the line at its place, which it replaces or removes when it held the key.
  std::vector<opc::SharedText::Cut> cuts;
  cuts.reserve(edits.size());
  size_t copied = 0;  // bytes of the source already passed
  size_t next_line = 0;
  for (size_t i = 0; i < edits.size(); ++i) {
    const size_t at = places[i].first;
    if (at < copied) return std::nullopt;
    opc::SharedText::Cut cut{at, at, {}};
    if (edits[i].value != nullptr) {
      const size_t from = new_feeds[next_line];
      const size_t to = next_line + 1 < new_feeds.size() ? new_feeds[next_line + 1] : lines->size();
      cut.text = lines->substr(from, to - from);
      ++next_line;
    }
    if (edits[i].existed) cut.to = places[i].second;
    copied = cut.to;
    cuts.push_back(cut);
  }
  return text.spliced(cuts);
}

}  // namespace
}  // namespace quarn::core
