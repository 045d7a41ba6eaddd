#include "xml/attributes.hh"

#include <vector>

#include "xml/decode.hh"
#include "xml/reused_list.hh"
#include "xml/thread_cache.hh"

namespace quarn::xml {

namespace {

// The attributes of the tag last asked about by name on this thread, walked
// once: readers ask one tag for several names in turn, and each ask would
// otherwise walk (and check) the whole tag again. Keyed by the tag's bytes
// and position, so a tag at a reused address is still told apart.
struct WalkedTag {
  std::string text;
  std::uint64_t offset = 0;
  std::uint32_t name_len = 0;
  bool empty = false;
  bool held = false;
  std::vector<Attribute> attributes;  // viewing `text`, up to a failure
  std::optional<AttrError> failure;   // what ended the walk early
};

const WalkedTag& walked(const StartTag& tag) {
  thread_local ThreadCache<WalkedTag> last_cache;
  WalkedTag& last = last_cache.get();
  if (last.held && last.offset == tag.offset && last.name_len == tag.name_len &&
      last.empty == tag.empty && last.text == tag.text) {
    return last;
  }
  last.held = false;
  last.text.assign(tag.text);
  last.offset = tag.offset;
  last.name_len = tag.name_len;
  last.empty = tag.empty;
  last.attributes.clear();
  last.failure.reset();
  StartTag own = tag;
  own.text = last.text;
  Attributes it(own);
  for (;;) {
    auto a = it.next();
    if (!a) {
      last.failure = a.error();
      break;
    }
    if (!*a) break;
    last.attributes.push_back(**a);
  }
  last.held = true;
  return last;
}

// Attribute lists are mostly kept in records for the document's life: each
// is handed over at its exact size.
Result<AttributePairs> collect(const StartTag& tag, std::optional<std::string_view> except,
                               XmlVersion version) {
  thread_local ThreadCache<AttributePairs> gathered;
  ReusedList<AttributePair> out(gathered.get());
  std::string scratch;
  Attributes it(tag);
  for (;;) {
    auto a = it.next();
    if (!a) return std::unexpected(a.error());
    if (!*a) return out.exact();
    const Attribute& at = **a;
    if (auto u = check_utf8(at.name); !u) return std::unexpected(u.error());
    auto v = decode_attribute(at.raw_value, scratch, version, at.value_offset);
    if (!v) return std::unexpected(v.error());
    if (except && at.name == *except) continue;
    out->push_back({std::string(at.name), std::string(*v)});
  }
}

}  // namespace

Result<AttributePairs> collect_attributes(const StartTag& tag, XmlVersion version) {
  return collect(tag, std::nullopt, version);
}

Result<AttributePairs> collect_attributes_except(const StartTag& tag, std::string_view except,
                                                 XmlVersion version) {
  return collect(tag, except, version);
}

Result<std::optional<std::string>> find_attribute_value(const StartTag& tag,
                                                        std::string_view qname,
                                                        XmlVersion version) {
  // The first attribute of that name, else the fault that ended the walk
  // before it (as a walk that stops at the name would meet it), else none.
  const WalkedTag& walk = walked(tag);
  for (const Attribute& a : walk.attributes) {
    if (a.name != qname) continue;
    std::string scratch;
    auto v = decode_attribute(a.raw_value, scratch, version, a.value_offset);
    if (!v) return std::unexpected(v.error());
    return std::optional<std::string>(std::string(*v));
  }
  if (walk.failure) return std::unexpected(*walk.failure);
  return std::optional<std::string>();
}

std::optional<std::string> attribute_by_local_name(const StartTag& tag, std::string_view local) {
  Attributes it(tag, false);
  for (;;) {
    auto a = it.next();
    // A malformed attribute ends what can be parsed of the tag.
    if (!a || !*a) return std::nullopt;
    if ((*a)->name.empty() || local_name((*a)->name) != local) continue;
    std::string scratch;
    auto v = decode_attribute((*a)->raw_value, scratch);
    if (!v) return std::nullopt;
    return std::string(*v);
  }
}

bool local_name_eq(std::string_view name, std::string_view local) {
  return local_name(name) == local;
}

std::string_view local_name(std::string_view qname) {
  size_t c = qname.find(':');
  return c == std::string_view::npos ? qname : qname.substr(c + 1);
}

std::string_view name_prefix(std::string_view qname) {
  size_t c = qname.find(':');
  return c == std::string_view::npos ? std::string_view() : qname.substr(0, c);
}

std::string owned_utf8_from_bytes(std::string_view bytes) { return lossy_utf8(bytes); }

}  // namespace quarn::xml
