#include "core/field_ids.hh"

#include <cstdio>
#include <mutex>
#include <unordered_map>

#include "core/build.hh"
#include "core/package_changes.hh"
#include "core/package_relations.hh"
#include "dml/text_error.hh"
#include "dml/text_reader.hh"
#include "dml/text_scope.hh"
#include "pml/namespaces.hh"
#include "xml/attributes.hh"
#include "xml/conformance.hh"
#include "xml/namespace_scope.hh"
#include "xml/tokenizer.hh"
#include "xml/writer.hh"

namespace quarn::core {
namespace {

constexpr const char* kAddField = "add a field";
constexpr uint64_t kLastFieldCounter = (uint64_t{1} << 48) - 1;

PresentationError field_refused(std::string reason) {
  return PresentationError::mutation(PresentationErrorCode::kInvalidSlideMutation, kAddField,
                                     std::move(reason));
}

bool ends_with_xml(std::string_view name) {
  return name.size() >= 4 && name.substr(name.size() - 4) == ".xml";
}

// The a:fld ids of one part, or the reader's display text.
std::expected<std::vector<std::string>, std::string> field_ids_of_part(std::string_view xml) {
  std::vector<std::string> ids;
  // Most parts hold no field at all: no "fld" means nothing to read.
  if (xml.find("fld") == std::string_view::npos) return ids;
  xml::Reader reader(xml);
  xml::NamespaceStack scopes;
  for (;;) {
    auto event = reader.next();
    if (!event) return std::unexpected(xml::to_string(event.error()));
    if (event->kind == xml::EventKind::kEof) return ids;
    if (event->kind == xml::EventKind::kEnd) {
      scopes.pop();
      continue;
    }
    if (!event->is_element()) continue;
    xml::StartTag tag = event->tag();
    xml::NamespaceScope scope;
    if (event->kind == xml::EventKind::kStart) {
      auto pushed = scopes.push(tag);
      if (!pushed) return std::unexpected(xml::to_string(pushed.error()));
      scope = **pushed;
    } else {
      auto derived = scopes.derive(tag);
      if (!derived) return std::unexpected(xml::to_string(derived.error()));
      scope = std::move(*derived);
    }
    std::string_view qname = tag.name();
    size_t colon = qname.find(':');
    std::string_view local = colon == std::string_view::npos ? qname : qname.substr(colon + 1);
    if (local != "fld") continue;
    auto ns = xml::resolve_element_namespace(scope, qname);
    if (!ns || *ns != pml::kDrawingMlNs) continue;
    auto id = xml::find_attribute_value(tag, "id");
    if (!id) return std::unexpected(xml::to_string(id.error()));
    if (*id) ids.push_back(std::move(**id));
  }
}

// Ids found per part buffer. Buffers are immutable and shared across the
// clones and commits of a record, so a part whose bytes did not change is
// scanned once; entries die with their buffer.
class FieldIdCache {
 public:
  std::optional<std::vector<std::string>> find(const opc::SharedBytes& bytes) {
    std::lock_guard lock(mutex_);
    auto it = entries_.find(bytes.get());
    if (it == entries_.end()) return std::nullopt;
    if (it->second.owner.expired()) {
      entries_.erase(it);
      return std::nullopt;
    }
    return it->second.ids;
  }
  void store(const opc::SharedBytes& bytes, std::vector<std::string> ids) {
    std::lock_guard lock(mutex_);
    if (entries_.size() > 4 * kLimit) sweep();
    entries_[bytes.get()] = Entry{bytes, std::move(ids)};
  }

 private:
  static constexpr size_t kLimit = 4096;
  struct Entry {
    std::weak_ptr<const std::string> owner;
    std::vector<std::string> ids;
  };
  void sweep() {
    std::erase_if(entries_, [](const auto& e) { return e.second.owner.expired(); });
    if (entries_.size() > kLimit) entries_.clear();
  }
  std::mutex mutex_;
  std::unordered_map<const std::string*, Entry> entries_;
};

FieldIdCache& field_id_cache() {
  static FieldIdCache cache;
  return cache;
}

// The ids of one part through the cache, or the reader's display text.
std::expected<std::vector<std::string>, std::string> cached_ids_of_part(const opc::SharedBytes& bytes) {
  FieldIdCache& cache = field_id_cache();
  if (auto known = cache.find(bytes)) return std::move(*known);
  auto found = field_ids_of_part(*bytes);
  if (found) cache.store(bytes, *found);
  return found;
}

// How many ".xml" parts of a package hold each field id: a base shared
// from commit to commit and the few changes made since it, so that carrying
// the counts over a commit copies only those changes.
struct IdCounts {
  std::shared_ptr<const std::unordered_map<std::string, uint64_t>> base;
  std::unordered_map<std::string, int64_t> layer;  // changes over `base`, none zero

  // The changes a layer may gather before they are folded into a new base.
  [[nodiscard]] bool layer_full() const { return layer.size() > 64 + base->size() / 8; }
  // The count of an id with the layer's change and `extra` added.
  [[nodiscard]] int64_t with(const std::string& id, int64_t n, int64_t extra) const {
    if (!layer.empty()) {
      auto it = layer.find(id);
      if (it != layer.end()) n += it->second;
    }
    return n + extra;
  }
};

// Adds `sign` times the ids of the part to the counts; false when the
// part does not read.
bool count_part(std::unordered_map<std::string, int64_t>& counts, const opc::SharedBytes& bytes,
                int64_t sign) {
  if (!bytes) return true;
  auto ids = cached_ids_of_part(bytes);
  if (!ids) return false;
  for (std::string& id : *ids) counts[std::move(id)] += sign;
  return true;
}

// The counts of committed packages (baselines), so that an edit asking for
// the ids of a large deck looks at the parts it changed, not at every part.
// Made for a baseline on first use and carried from one commit's baseline
// to the next through the parts that changed; entries die with their
// package.
class BaselineFieldIds {
 public:
  std::shared_ptr<const IdCounts> find(const opc::OpcPackage* package) {
    std::lock_guard lock(mutex_);
    auto it = entries_.find(package);
    if (it == entries_.end()) return nullptr;
    if (it->second.owner.lock().get() != package) {
      entries_.erase(it);
      return nullptr;
    }
    return it->second.counts;
  }
  void store(const std::shared_ptr<const opc::OpcPackage>& package, std::shared_ptr<const IdCounts> counts) {
    std::lock_guard lock(mutex_);
    std::erase_if(entries_, [](const auto& e) { return e.second.owner.expired(); });
    if (entries_.size() >= kLimit) entries_.clear();
    entries_[package.get()] = Entry{package, std::move(counts)};
  }

 private:
  static constexpr size_t kLimit = 64;
  struct Entry {
    std::weak_ptr<const opc::OpcPackage> owner;
    std::shared_ptr<const IdCounts> counts;
  };
  std::mutex mutex_;
  std::unordered_map<const opc::OpcPackage*, Entry> entries_;
};

BaselineFieldIds& baseline_field_ids() {
  static BaselineFieldIds known;
  return known;
}

// The counts of a baseline, made now when not known; nothing when a part
// does not read (the caller then takes the whole walk, which reports it).
std::shared_ptr<const IdCounts> counts_of(const std::shared_ptr<const opc::OpcPackage>& baseline) {
  if (auto known = baseline_field_ids().find(baseline.get())) return known;
  std::unordered_map<std::string, int64_t> counts;
  for (const auto& [name, bytes] : baseline->parts) {
    if (!bytes || !ends_with_xml(name)) continue;
    if (!count_part(counts, bytes, 1)) return nullptr;
  }
  auto base = std::make_shared<std::unordered_map<std::string, uint64_t>>();
  base->reserve(counts.size());
  for (auto& [id, n] : counts) base->emplace(id, uint64_t(n));
  auto made = std::make_shared<IdCounts>(IdCounts{std::move(base), {}});
  baseline_field_ids().store(baseline, made);
  return made;
}

// The changes of `after` against `before` in counts: `delta` gets +1 for
// each id in a changed part of `after`, -1 for each in the part it
// replaced. False when a changed part does not read.
// Through `keys`, which hold every key whose entry differs (and maybe more).
bool changed_counts(const opc::OpcPackage& after, const opc::OpcPackage& before,
                    const std::vector<std::string>& keys, std::unordered_map<std::string, int64_t>& delta) {
  for (const std::string& key : keys) {
    if (!ends_with_xml(key)) continue;
    auto old = before.parts.find(key);
    if (old != before.parts.end() && !count_part(delta, old->second, -1)) return false;
    auto now = after.parts.find(key);
    if (now != after.parts.end() && !count_part(delta, now->second, 1)) return false;
  }
  return true;
}

bool changed_counts(const opc::OpcPackage& after, const opc::OpcPackage& before,
                    std::unordered_map<std::string, int64_t>& delta) {
  return changed_counts(after, before, package_changes_by_key(after, before).parts, delta);
}

}  // namespace

// The counts of a record's last commit and what its edits changed since.
struct FieldIdCounts {
  std::shared_ptr<const IdCounts> counts;
  std::unordered_map<std::string, int64_t> delta;  // none zero

  [[nodiscard]] int64_t change(const std::string& id) const {
    if (delta.empty()) return 0;
    auto d = delta.find(id);
    return d == delta.end() ? int64_t{0} : d->second;
  }
  [[nodiscard]] bool holds(const std::string& id) const {
    auto it = counts->base->find(id);
    const int64_t n = it == counts->base->end() ? 0 : int64_t(it->second);
    return counts->with(id, n, change(id)) > 0;
  }
};

namespace {

// The ids of the package a record would save, from its baseline's counts
// and the parts its edits changed; nothing when that cannot tell (the
// caller then walks every part, which gives any error there is).
std::optional<FieldIds> field_ids_since_commit(const Presentation& p) {
  auto counts = counts_of(p.baseline);
  if (!counts) return std::nullopt;
  auto built = build_package_since_commit(p);
  if (!built) return std::nullopt;
  auto counted = std::make_shared<FieldIdCounts>(FieldIdCounts{std::move(counts), {}});
  if (!changed_counts(*built, *p.baseline, counted->delta)) return std::nullopt;
  std::erase_if(counted->delta, [](const auto& entry) { return entry.second == 0; });
  return FieldIds(std::move(counted));
}

// "{:?}" of a text: quoted, with quotes, backslashes and controls escaped.
std::string quoted(std::string_view text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case 0: out += "\\0"; break;
      default:
        if (c < 0x20 || c == 0x7f) {
          char buf[16];
          std::snprintf(buf, sizeof buf, "\\u{%x}", c);
          out += buf;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
  return out;
}

}  // namespace

bool FieldIds::contains(const std::string& id) const {
  return own_.contains(id) || (counted_ && counted_->holds(id));
}

bool FieldIds::insert(std::string id) {
  if (counted_ && counted_->holds(id)) return false;
  return own_.insert(std::move(id)).second;
}

std::unordered_set<std::string> FieldIds::all() const {
  std::unordered_set<std::string> ids = own_;
  if (!counted_) return ids;
  const IdCounts& counts = *counted_->counts;
  for (const auto& [id, n] : *counts.base) {
    if (counted_->holds(id)) ids.insert(id);
  }
  for (const auto& [id, n] : counts.layer) {
    if (!counts.base->contains(id) && n + counted_->change(id) > 0) ids.insert(id);
  }
  for (const auto& [id, d] : counted_->delta) {
    if (d > 0 && !counts.base->contains(id) && !counts.layer.contains(id)) ids.insert(id);
  }
  return ids;
}

Result<FieldIds> collect_package_field_ids(const opc::OpcPackage& package) {
  FieldIds ids;
  FieldIdCache& cache = field_id_cache();
  for (const auto& [name, bytes] : package.parts) {
    if (!bytes || !ends_with_xml(name)) continue;
    if (auto known = cache.find(bytes)) {
      ids.insert(known->begin(), known->end());
      continue;
    }
    auto found = field_ids_of_part(*bytes);
    if (!found) return std::unexpected(malformed_part_error_from_str(name, found.error()));
    ids.insert(found->begin(), found->end());
    cache.store(bytes, std::move(*found));
  }
  return ids;
}

namespace {

void carry(const opc::OpcPackage& before, const std::shared_ptr<const opc::OpcPackage>& after,
           const std::vector<std::string>* changed_parts) {
  auto known = baseline_field_ids().find(&before);
  if (!known || !after) return;
  std::unordered_map<std::string, int64_t> delta;
  if (!(changed_parts ? changed_counts(*after, before, *changed_parts, delta)
                      : changed_counts(*after, before, delta))) {
    return;
  }
  auto counts = std::make_shared<IdCounts>(*known);  // the base shared, the layer copied
  for (const auto& [id, d] : delta) {
    if (d == 0) continue;
    auto it = counts->layer.find(id);
    if (it == counts->layer.end()) {
      counts->layer.emplace(id, d);
    } else if ((it->second += d) == 0) {
      counts->layer.erase(it);
    }
  }
  if (counts->layer_full()) {
    auto base = std::make_shared<std::unordered_map<std::string, uint64_t>>(*counts->base);
    for (const auto& [id, d] : counts->layer) {
      auto it = base->find(id);
      const int64_t n = (it == base->end() ? 0 : int64_t(it->second)) + d;
      if (n > 0) {
        (*base)[id] = uint64_t(n);
      } else if (it != base->end()) {
        base->erase(it);
      }
    }
    counts->base = std::move(base);
    counts->layer.clear();
  }
  baseline_field_ids().store(after, std::move(counts));
}

}  // namespace

void carry_field_ids(const opc::OpcPackage& before, const std::shared_ptr<const opc::OpcPackage>& after) {
  carry(before, after, nullptr);
}

void carry_field_ids(const opc::OpcPackage& before, const std::shared_ptr<const opc::OpcPackage>& after,
                     const std::vector<std::string>& changed_parts) {
  carry(before, after, &changed_parts);
}

Result<FieldIds> collect_field_ids(const Presentation& p) {
  if (p.committed && p.baseline) {
    if (auto ids = field_ids_since_commit(p)) return std::move(*ids);
  }
  auto built = build_package(p, true);
  if (!built) return std::unexpected(std::move(built.error()));
  return collect_package_field_ids(*built);
}

std::string format_field_id(uint64_t counter) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "{8C1E7A2B-5F3D-4B6E-9A40-%012llX}",
                static_cast<unsigned long long>(counter));
  return buf;
}

Result<std::string> fresh_field_id(FieldIds& ids) {
  for (uint64_t counter = ids.free_from; counter <= kLastFieldCounter; ++counter) {
    std::string id = format_field_id(counter);
    if (ids.insert(id)) {
      ids.free_from = counter + 1;
      return id;
    }
  }
  ids.free_from = kLastFieldCounter + 1;
  return std::unexpected(field_refused("field identity exhausted"));
}

bool is_accepted_field_type(std::string_view type) {
  if (type == "slidenum" || type == "datetime") return true;
  if (!type.starts_with("datetime")) return false;
  std::string_view number = type.substr(8);
  if (number.empty() || number.size() > 2 || number[0] == '0') return false;
  int value = 0;
  for (char c : number) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  return value >= 1 && value <= 13;
}

Result<dml::TextField> insert_field(std::string_view type, std::optional<std::string_view> text,
                                    FieldIds& ids) {
  if (!is_accepted_field_type(type)) {
    return std::unexpected(field_refused("field type " + quoted(type) +
                                         " is not supported, use slidenum or datetime1 to datetime13"));
  }
  if (auto ok = xml::check_xml_chars("field text", text.value_or("")); !ok) {
    return std::unexpected(field_refused(xml::to_string(ok.error())));
  }
  auto id = fresh_field_id(ids);
  if (!id) return std::unexpected(std::move(id.error()));
  std::string field_xml;
  xml::Writer w(field_xml);
  w.start("a:fld");
  w.attr("xmlns:a", pml::kDrawingMlNs);
  w.attr("id", *id);
  w.attr("type", type);
  w.start("a:t");
  w.text(text.value_or(""));
  w.end("a:t");
  w.end("a:fld");
  auto field = dml::read_field(field_xml, dml::scope_from_bindings({}));
  if (!field) return std::unexpected(field_refused(dml::to_string(field.error())));
  if (!text) field->text.reset();
  return std::move(*field);
}

}  // namespace quarn::core
