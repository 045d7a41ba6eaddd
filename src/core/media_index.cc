#include "core/media_index.hh"
#include "core/media_index_update.hh"

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>

#include "media/media_type.hh"
#include "opc/ascii_case.hh"
#include "opc/content_types.hh"

namespace quarn::core {
namespace {

std::atomic<std::uint64_t> media_bytes_hashed{0};

bool starts_with_media_directory(std::string_view name) {
  constexpr std::string_view kDirectory = "/ppt/media/";
  return name.size() >= kDirectory.size() &&
         opc::ascii_iequal(name.substr(0, kDirectory.size()), kDirectory);
}

std::optional<std::string_view> media_index_extension_of(std::string_view name) {
  size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return std::nullopt;
  return name.substr(dot + 1);
}

// The record of a stored media part; its content type from `types`.
MediaRecord media_record(std::string_view name, const opc::SharedBytes& bytes,
                         const opc::ContentTypeLookup& types) {
  std::string_view data = opc::view_of(bytes);
  auto extension = media_index_extension_of(name);
  std::optional<media::ImageFormat> format = media::sniff_image_type(data);
  if (!format && extension) format = media::image_format_from_extension(*extension);
  media::ImageFormat chosen = format.value_or(media::ImageFormat::kPng);
  MediaRecord record;
  record.part_name = std::string(name);
  record.bytes = bytes;
  record.extension = extension ? std::string(*extension)
                               : std::string(media::image_canonical_extension(chosen));
  auto type = types.content_type_of(name);
  record.content_type = type ? std::string(*type) : std::string(media::image_content_type(chosen));
  return record;
}

// A record's type is its part's Override, else the Default of the text
// after the name's last ".". With no Override naming a part of the media
// folder (the usual case: media go by extension) every record of one such
// text has the same type, looked up once. The Overrides are looked through
// at the first record asked about: a deck without media asks about none.
class RecordTypes {
 public:
  explicit RecordTypes(const opc::OpcPackage& package)
      : types(package.content_types), all_(&*package.content_types) {}

  std::optional<std::string_view> of(std::string_view name) {
    const size_t dot = name.rfind('.');
    if (!overrides_reach_media_) {
      overrides_reach_media_ = std::ranges::any_of(all_->overrides, [](const auto& entry) {
        return starts_with_media_directory(entry.first);
      });
    }
    if (*overrides_reach_media_ || dot == std::string_view::npos || !starts_with_media_directory(name)) {
      return types.content_type_of(name);
    }
    const std::string_view extension = name.substr(dot + 1);
    for (const auto& [known, type] : by_extension_) {
      if (known == extension) return type;
    }
    auto type = types.content_type_of(name);
    by_extension_.emplace_back(extension, type);
    return type;
  }

  const opc::ContentTypeLookup types;

 private:
  const opc::ContentTypes* all_;
  std::optional<bool> overrides_reach_media_;
  std::vector<std::pair<std::string_view, std::optional<std::string_view>>> by_extension_;
};

}  // namespace

MediaByContent::Base::Base(Map map) : map_(std::move(map)) {
  std::call_once(hashed_, [] {});
  for (const auto& [hash, records] : map_) {
    for (const MediaRecord& record : records) holds_added_ = holds_added_ || record.added;
  }
}

MediaByContent::Base::Base(Records pending) : from_list_(true), listed_(std::move(pending)) {
  for (const MediaRecord& record : listed_) holds_added_ = holds_added_ || record.added;
}

const MediaByContent::Map& MediaByContent::Base::map() const {
  // Copied, not moved, into the map: the list stays whole for readers that
  // need no hashing, and for the next ask should the copy run out of memory.
  std::call_once(hashed_, [this] {
    Map hashed;
    for (const MediaRecord& record : listed_) {
      media_bytes_hashed.fetch_add(record.bytes ? record.bytes->size() : 0, std::memory_order_relaxed);
      hashed[fnv1a_64(opc::view_of(record.bytes))].push_back(record);
    }
    map_ = std::move(hashed);
  });
  return map_;
}

std::uint64_t media_bytes_hashed_by_indexes() { return media_bytes_hashed.load(std::memory_order_relaxed); }

MediaByContent MediaByContent::hashed_when_asked(Records records) {
  MediaByContent index;
  if (!records.empty()) index.base_ = std::make_shared<const Base>(std::move(records));
  return index;
}

const MediaByContent::Records* MediaByContent::find(uint64_t hash) const {
  if (auto changed = changed_.find(hash); changed != changed_.end()) {
    return changed->second.empty() ? nullptr : &changed->second;
  }
  if (!base_) return nullptr;
  const Map& base = base_->map();
  auto found = base.find(hash);
  return found == base.end() ? nullptr : &found->second;
}

MediaByContent::Records& MediaByContent::operator[](uint64_t hash) {
  auto [at, inserted] = changed_.try_emplace(hash);
  if (inserted && base_) {
    const Map& base = base_->map();
    if (auto found = base.find(hash); found != base.end()) at->second = found->second;
  }
  return at->second;
}

size_t MediaByContent::size() const {
  size_t count = base_ ? base_->map().size() : 0;
  for (const auto& [hash, records] : changed_) {
    const bool in_base = base_ && base_->map().contains(hash);
    if (in_base && records.empty()) --count;
    if (!in_base && !records.empty()) ++count;
  }
  return count;
}

MediaByContent::Map MediaByContent::flattened() const {
  Map all;
  for_each([&](uint64_t hash, const Records& records) { all.emplace(hash, records); });
  return all;
}

void MediaByContent::fold_when_grown() {
  // Folding copies the base; waiting until the changes number about its
  // square root keeps both that copy and each edit's copy of the changes
  // small per edit.
  // Few changes fold into no base of any size, which is not hashed to tell.
  if (changed_.size() * changed_.size() <= 256) return;
  const size_t base_size = base_ ? base_->map().size() : 0;
  if (changed_.size() * changed_.size() <= base_size + 256) return;
  Map folded = base_ ? base_->map() : Map();
  for (auto& [hash, records] : changed_) {
    if (records.empty()) {
      folded.erase(hash);
    } else {
      folded.insert_or_assign(hash, std::move(records));
    }
  }
  changed_.clear();
  base_ = std::make_shared<const Base>(std::move(folded));
}

MediaIndex update_media_index(const MediaIndex& before, const opc::OpcPackage& package,
                              const std::vector<std::string>& changed) {
  MediaIndex index = before;
  std::vector<std::string_view> names;  // the changed media names, sorted, each once
  for (const std::string& name : changed) {
    if (starts_with_media_directory(name)) names.push_back(name);
  }
  std::ranges::sort(names);
  names.erase(std::unique(names.begin(), names.end()), names.end());

  // The numbers the changed names took, per allocator: each stays taken
  // only when a present changed name takes it again, or when an unchanged
  // record still takes it and it was taken before.
  struct Released {
    NumberedPartNames* names;
    uint64_t number;
    std::string digits;  // the number's decimal text and a "."
    bool still_taken = false;
  };
  std::vector<Released> released;
  for (NumberedPartNames* allocator : {&index.images, &index.media}) {
    for (std::string_view name : names) {
      auto number = numbered_name_number(*allocator, name);
      if (!number || std::ranges::any_of(released, [&](const Released& r) {
            return r.names == allocator && r.number == *number;
          })) {
        continue;
      }
      released.push_back({allocator, *number, std::to_string(*number) + "."});
    }
  }

  // One reading walk over the records as they were: a changed name's
  // record goes; an unchanged one keeps any number it takes and gets its
  // type again. Only the buckets where something differs are written.
  RecordTypes record_types(package);
  auto type_of = [&](const MediaRecord& record) {
    auto type = record_types.of(record.part_name);
    return type ? std::string(*type)
                : media_record(record.part_name, record.bytes, record_types.types).content_type;
  };
  auto type_differs = [&](const MediaRecord& record) {
    auto type = record_types.of(record.part_name);
    return type ? record.content_type != *type : record.content_type != type_of(record);
  };
  auto goes = [&](const MediaRecord& r) {
    return std::ranges::binary_search(names, std::string_view(r.part_name));
  };
  // Whether a record differs; an unchanged one keeps the numbers it takes.
  auto differs_or_keeps = [&](const MediaRecord& record, bool check) {
    if (goes(record)) return true;
    const bool differs = check && (record.added || type_differs(record));
    for (Released& r : released) {
      // A name taking the number holds its decimal text before a ".".
      if (!r.still_taken && record.part_name.find(r.digits) != std::string::npos &&
          numbered_name_number(*r.names, record.part_name) == r.number) {
        r.still_taken = true;
      }
    }
    return differs;
  };
  std::vector<uint64_t> touched;
  // The records an open listed are walked as listed: a bucket is made
  // only where one differs, and no picture is hashed when none does.
  const bool listed = index.by_content.for_each_unhashed([&](const MediaRecord& record) {
    if (differs_or_keeps(record, true)) touched.push_back(fnv1a_64(opc::view_of(record.bytes)));
  });
  if (listed) {
    std::ranges::sort(touched);
    touched.erase(std::unique(touched.begin(), touched.end()), touched.end());
  } else {
    index.by_content.for_each([&](uint64_t hash, const MediaByContent::Records& records) {
      bool differs = false;
      for (const MediaRecord& record : records) {
        if (differs_or_keeps(record, !differs)) differs = true;
      }
      if (differs) touched.push_back(hash);
    });
  }
  for (uint64_t hash : touched) {
    MediaByContent::Records& records = index.by_content[hash];
    std::erase_if(records, goes);
    for (MediaRecord& record : records) {
      record.added = false;
      if (std::string type = type_of(record); record.content_type != type) record.content_type = std::move(type);
    }
  }
  for (const Released& r : released) {
    if (!r.still_taken) r.names->taken.erase(r.number);
  }

  const opc::ContentTypeLookup types(package.content_types);
  for (std::string_view name : names) {
    auto stored = package.parts.find(name);
    if (stored == package.parts.end()) continue;
    MediaRecord record = media_record(name, stored->second, types);
    // Records of equal content stay in name order, as the build lists them.
    auto& records = index.by_content[fnv1a_64(opc::view_of(stored->second))];
    auto at = std::ranges::find_if(records, [&](const MediaRecord& r) {
      return std::string_view(r.part_name) > name;
    });
    records.insert(at, std::move(record));
    for (NumberedPartNames* allocator : {&index.images, &index.media}) {
      if (auto number = numbered_name_number(*allocator, name)) allocator->taken.insert(*number);
    }
  }
  settle_next_number(index.images);
  settle_next_number(index.media);
  index.by_content.fold_when_grown();
  return index;
}

namespace {

// What an edit's update of the index was made from: the index it started
// from and the media parts it took as changed, with their bytes then. Weak,
// so remembering keeps no index and no bytes alive.
struct RememberedUpdate {
  std::weak_ptr<const MediaIndex> index;
  std::weak_ptr<const MediaIndex> base;
  std::vector<std::pair<std::string, std::weak_ptr<const std::string>>> media;  // sorted
  std::vector<bool> present;  // per entry of `media`: whether the part existed
};

std::mutex remembered_mutex;
std::vector<RememberedUpdate> remembered;  // a few, the latest last
constexpr size_t kRemembered = 8;

std::vector<std::string> media_names(const std::vector<std::string>& changed) {
  std::vector<std::string> names;
  for (const std::string& name : changed) {
    if (starts_with_media_directory(name)) names.push_back(name);
  }
  std::ranges::sort(names);
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return names;
}

}  // namespace

void remember_media_update(const std::shared_ptr<const MediaIndex>& index,
                           const std::shared_ptr<const MediaIndex>& base,
                           const opc::OpcPackage& package, const std::vector<std::string>& changed) {
  RememberedUpdate entry{index, base, {}, {}};
  for (std::string& name : media_names(changed)) {
    auto stored = package.parts.find(name);
    const bool present = stored != package.parts.end();
    entry.media.emplace_back(std::move(name), present ? stored->second : opc::SharedBytes());
    entry.present.push_back(present);
  }
  std::lock_guard lock(remembered_mutex);
  std::erase_if(remembered, [&](const RememberedUpdate& r) { return r.index.expired(); });
  if (remembered.size() >= kRemembered) remembered.erase(remembered.begin());
  remembered.push_back(std::move(entry));
}

bool media_update_holds(const std::shared_ptr<const MediaIndex>& index,
                        const std::shared_ptr<const MediaIndex>& base, const opc::OpcPackage& package,
                        const std::vector<std::string>& changed) {
  if (!index || !base) return false;
  const std::vector<std::string> names = media_names(changed);
  {
    std::lock_guard lock(remembered_mutex);
    auto found = std::ranges::find_if(remembered, [&](const RememberedUpdate& r) {
      return r.index.lock() == index && r.base.lock() == base;
    });
    if (found == remembered.end() || found->media.size() != names.size()) return false;
    for (size_t i = 0; i < names.size(); ++i) {
      if (found->media[i].first != names[i]) return false;
      auto stored = package.parts.find(names[i]);
      const bool present = stored != package.parts.end();
      if (present != found->present[i]) return false;
      // A buffer still held by the package is alive, so an expired one
      // cannot be equal to it.
      if (present && found->media[i].second.lock() != stored->second) return false;
    }
  }
  // The parts are those the index was updated for; its record types must
  // be the ones `package`'s content types give.
  RecordTypes record_types(package);
  bool holds = true;
  index->by_content.for_each([&](uint64_t, const MediaByContent::Records& records) {
    for (const MediaRecord& record : records) {
      if (!holds) return;
      if (record.added) holds = false;
      auto type = record_types.of(record.part_name);
      if (type ? record.content_type != *type
               : record.content_type !=
                     media_record(record.part_name, record.bytes, record_types.types).content_type) {
        holds = false;
      }
    }
  });
  return holds;
}

std::vector<std::string> changed_part_names(const opc::OpcPackage& package,
                                            const opc::OpcPackage& baseline) {
  std::vector<std::string> names;
  package.parts.visit_unshared(baseline.parts, [&](const std::string& key, const auto* mine,
                                                   const auto* theirs) {
    if (mine == nullptr || theirs == nullptr || *mine != *theirs) names.push_back(key);
  });
  return names;
}

MediaIndex build_media_index(const opc::OpcPackage& package) {
  std::vector<const std::string*> names;
  names.reserve(package.parts.size());
  for (const auto& [name, bytes] : package.parts) names.push_back(&name);
  auto name_texts = [&] {
    std::vector<std::string_view> texts;
    texts.reserve(names.size());
    for (const std::string* n : names) texts.push_back(*n);
    return texts;
  }();
  MediaIndex index;
  index.images = collect_numbered_names("/ppt/media", "image", name_texts);
  index.media = collect_numbered_names("/ppt/media", "media", name_texts);

  std::vector<std::string_view> media;
  for (std::string_view name : name_texts) {
    if (starts_with_media_directory(name)) media.push_back(name);
  }
  std::sort(media.begin(), media.end());
  const opc::ContentTypeLookup types(package.content_types);
  MediaByContent::Records records;
  records.reserve(media.size());
  for (std::string_view name : media) {
    const opc::SharedBytes& bytes = package.parts.find(std::string(name))->second;
    records.push_back(media_record(name, bytes, types));
  }
  index.by_content = MediaByContent::hashed_when_asked(std::move(records));
  return index;
}

std::string picture_mime_type(std::optional<std::string_view> content_type, std::string_view bytes,
                              std::string_view name) {
  if (content_type) return std::string(*content_type);
  if (auto format = media::sniff_image_type(bytes)) return std::string(media::image_content_type(*format));
  if (auto extension = media_index_extension_of(name)) {
    if (auto format = media::image_format_from_extension(*extension)) {
      return std::string(media::image_content_type(*format));
    }
  }
  return "image/png";
}

}  // namespace quarn::core
