// The media of a presentation: numbering of new /ppt/media names and the
// stored media by content, so identical bytes are stored once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/numbered_names.hh"
#include "media/png_layout.hh"
#include "opc/bytes.hh"
#include "opc/package.hh"

namespace quarn::core {

struct MediaRecord {
  std::string part_name;
  // The part's bytes. Immutable and shared with the package, so the index
  // costs no copy and compares candidates byte for byte.
  opc::SharedBytes bytes;
  std::string extension;
  std::string content_type;
  bool added = false;  // stored by an edit of this record
};

// The records by content hash, in two layers: a base shared by every copy
// and the buckets this copy changed since, which stand in for the base's.
// An edit's copy of the index then costs its few changed buckets, not a
// node per stored media part; the changes are folded into a new base once
// they are many. The base an opened package gives is hashed when first
// asked: hashing reads every byte of every picture, and most opens never
// add one.
class MediaByContent {
 public:
  using Records = std::vector<MediaRecord>;
  using Map = std::unordered_map<uint64_t, Records>;

  MediaByContent() = default;
  explicit MediaByContent(Map records) : base_(std::make_shared<const Base>(std::move(records))) {}
  // `records` keyed by the hash of their bytes, taken when first asked.
  [[nodiscard]] static MediaByContent hashed_when_asked(Records records);

  // The records of `hash`, null when none.
  [[nodiscard]] const Records* find(uint64_t hash) const;
  // The records of `hash` as this copy's own, to change (empty when none).
  Records& operator[](uint64_t hash);
  // Buckets holding records.
  [[nodiscard]] size_t size() const;
  // `f(hash, records)` for every bucket holding records, in no set order.
  template <class F>
  void for_each(F&& f) const {
    each_bucket(f, base_ != nullptr);
  }
  // `f(record)` for every record an edit stored, in for_each's order. A
  // base an opened package gave holds none, and is not hashed for this.
  template <class F>
  void for_each_added(F&& f) const {
    each_bucket(
        [&](uint64_t, const Records& records) {
          for (const MediaRecord& record : records) {
            if (record.added) f(record);
          }
        },
        base_ != nullptr && base_->holds_added());
  }
  // `f(record)` for every record, when that needs no hashing: this copy
  // changed no bucket and its base is still the records an open listed.
  // Whether it did.
  template <class F>
  bool for_each_unhashed(F&& f) const {
    if (!changed_.empty() || base_ == nullptr || base_->listed() == nullptr) return false;
    for (const MediaRecord& record : *base_->listed()) f(record);
    return true;
  }
  // Every bucket holding records, in one map.
  [[nodiscard]] Map flattened() const;
  // Takes the changed buckets into a new base when they are many beside it.
  void fold_when_grown();
  [[nodiscard]] size_t changed_buckets() const { return changed_.size(); }

 private:
  // Immutable once hashed; copies of the index share it, and the first of
  // them to ask hashes it for all.
  class Base {
   public:
    explicit Base(Map map);  // hashed already
    explicit Base(Records pending);
    [[nodiscard]] const Map& map() const;
    [[nodiscard]] bool holds_added() const { return holds_added_; }
    // The records as listed, hashed or not; null for a base made hashed.
    [[nodiscard]] const Records* listed() const { return from_list_ ? &listed_ : nullptr; }

   private:
    bool holds_added_ = false;
    bool from_list_ = false;
    // Never changed once made, so it may be read while another copy hashes.
    Records listed_;
    mutable std::once_flag hashed_;
    mutable Map map_;
  };
  // The changed buckets holding records, then, `with_base`, the base's
  // buckets they do not stand in for.
  template <class F>
  void each_bucket(F&& f, bool with_base) const {
    for (const auto& [hash, records] : changed_) {
      if (!records.empty()) f(hash, records);
    }
    if (!with_base) return;
    for (const auto& [hash, records] : base_->map()) {
      if (!changed_.contains(hash)) f(hash, records);
    }
  }

  std::shared_ptr<const Base> base_;
  Map changed_;  // an empty bucket: the base's is gone
};

struct MediaIndex {
  NumberedPartNames images;  // /ppt/media/imageN.ext
  NumberedPartNames media;   // /ppt/media/mediaN.ext
  MediaByContent by_content;
};

// The content key shared with the renderer's image cache.
using media::fnv1a_64;

[[nodiscard]] MediaIndex build_media_index(const opc::OpcPackage& package);

// Bytes of pictures an index base has hashed since the process started;
// tests read it to see that an edit hashes none it does not look up.
[[nodiscard]] std::uint64_t media_bytes_hashed_by_indexes();

// The MIME type of a picture's image: the given content type, else by the
// bytes, else by the name's extension, else image/png.
[[nodiscard]] std::string picture_mime_type(std::optional<std::string_view> content_type,
                                            std::string_view bytes, std::string_view name);

}  // namespace quarn::core
