#include "xml/element_ends.hh"

#include <algorithm>

namespace quarn::xml {

namespace {

thread_local const ElementEnds* g_active = nullptr;

}  // namespace

ElementEnds ElementEnds::build(std::string_view bytes, uint64_t max_elements) {
  ElementEnds out;
  out.bytes_ = bytes;
  Reader reader(bytes);
  std::vector<size_t> open;
  // A declaration in content changes what the reader reports of the
  // document; elements still open there are left unindexed.
  bool recording = true;
  while (true) {
    auto ev = reader.next();
    if (!ev || ev->kind == EventKind::kEof) break;
    switch (ev->kind) {
      case EventKind::kStart:
      case EventKind::kEmpty:
        if (++out.elements_ > max_elements) {
          out.exceeded_ = true;
          return out;
        }
        if (ev->kind == EventKind::kStart) {
          open.push_back(out.entries_.size());
          out.entries_.push_back(
              {ev->raw.data(), nullptr, static_cast<uint32_t>(reader.depth())});
        }
        break;
      case EventKind::kEnd:
        if (!open.empty()) {
          if (recording) out.entries_[open.back()].end = ev->raw.data() + ev->raw.size();
          open.pop_back();
          if (open.empty()) recording = true;
        }
        break;
      case EventKind::kDecl:
        recording = open.empty();
        break;
      default:
        break;
    }
  }
  return out;
}

const char* ElementEnds::end_of(const char* tag) const {
  if (entries_.empty()) return nullptr;
  // The event may come from any buffer: compare addresses as numbers.
  const auto at = reinterpret_cast<uintptr_t>(tag);
  const auto first = reinterpret_cast<uintptr_t>(bytes_.data());
  if (at < first || at - first >= bytes_.size()) return nullptr;
  // A reader walking a child asks for the element the walk above it just
  // stepped over, and that walk then asks for the next sibling.
  size_t i = hint_;
  if (entries_[i].start != tag) ++i;
  if (!(i < entries_.size() && entries_[i].start == tag)) {
    auto it = std::lower_bound(entries_.begin(), entries_.end(), tag,
                               [](const Entry& e, const char* t) { return e.start < t; });
    if (it == entries_.end() || it->start != tag) return nullptr;
    i = static_cast<size_t>(it - entries_.begin());
  }
  hint_ = i;
  return entries_[i].end;
}

const char* ElementEnds::find(const Reader& reader, const Event& start) const {
  if (start.kind != EventKind::kStart) return nullptr;
  const char* end = end_of(start.raw.data());
  if (!end) return nullptr;
  const std::string_view input = reader.input();
  const auto limit = reinterpret_cast<uintptr_t>(input.data()) + input.size();
  if (reinterpret_cast<uintptr_t>(end) > limit || reader.depth() > entries_[hint_].depth)
    return nullptr;
  return end;
}

ScopedElementEnds::ScopedElementEnds(const ElementEnds& ends) : previous_(g_active) {
  g_active = &ends;
}

ScopedElementEnds::~ScopedElementEnds() { g_active = previous_; }

const ElementEnds* active_element_ends() { return g_active; }

}  // namespace quarn::xml
