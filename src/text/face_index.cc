#include "text/face_index.hh"

#include <algorithm>

#include "text/sfnt.hh"

namespace quarn::text {

namespace {

constexpr uint16_t kEnglishUnitedStates = 0x0409;
constexpr uint16_t kFamilyNameId = 1;
constexpr uint16_t kPostScriptNameId = 6;
constexpr uint16_t kTypographicFamilyNameId = 16;

std::vector<FamilyName> family_names(const std::vector<NameRecord>& records, uint16_t name_id) {
  std::vector<FamilyName> names;
  for (const NameRecord& record : records) {
    if (record.name_id != name_id) continue;
    auto text = decode_name(record);
    if (!text) continue;
    // Mac records carry their own language codes; English is 0 there.
    uint16_t language = record.platform == 1 && record.language == 0 ? kEnglishUnitedStates
                                                                     : record.language;
    if (record.platform == 0) language = kEnglishUnitedStates;
    bool duplicate = std::any_of(names.begin(), names.end(), [&](const FamilyName& n) {
      return n.name == *text && n.language == language;
    });
    if (!duplicate) names.push_back({std::move(*text), language});
  }
  std::stable_partition(names.begin(), names.end(), [](const FamilyName& n) {
    return n.language == kEnglishUnitedStates;
  });
  return names;
}

}  // namespace

bool FaceRecord::has_family(std::string_view name) const {
  return std::any_of(families.begin(), families.end(),
                     [&](const FamilyName& f) { return f.name == name; });
}

FaceRecord describe_face(const SfntFace& face, FontBytes data) {
  FaceRecord record;
  std::vector<NameRecord> names = face.name_records();
  record.families = family_names(names, kTypographicFamilyNameId);
  if (record.families.empty()) record.families = family_names(names, kFamilyNameId);
  for (const NameRecord& name : names) {
    if (name.name_id != kPostScriptNameId) continue;
    if (auto text = decode_name(name)) {
      record.post_script_name = std::move(*text);
      break;
    }
  }
  Os2Fields os2 = read_os2(face);
  if (os2.present) {
    if (os2.fs_selection & 1) {
      record.style = FontStyle::Italic;
    } else if (os2.fs_selection & (1u << 9)) {
      record.style = FontStyle::Oblique;
    }
    record.weight = os2.weight_class;
    if (os2.width_class >= 1 && os2.width_class <= 9) record.stretch = os2.width_class;
  } else {
    if (face.mac_style & 2) record.style = FontStyle::Italic;
    record.weight = (face.mac_style & 1) ? 700 : 400;
  }
  ByteReader post(face.table(sfnt_tag('p', 'o', 's', 't')));
  record.monospaced = post.size() >= 16 && post.u32(12) != 0;
  record.index = face.index;
  record.data = std::move(data);
  return record;
}

std::vector<FaceId> FaceIndex::add_font_data(const FontBytes& data) {
  std::vector<FaceId> added;
  auto count = sfnt_face_count(data.bytes());
  if (!count) return added;
  // A collection cannot hold more faces than offsets fit in its data; the
  // faces a larger count claims would all be refused, one by one.
  uint64_t fitting = data.size() >= 12 ? (data.size() - 12) / 4 : 0;
  uint32_t faces = *count == 1 ? 1 : uint32_t(std::min<uint64_t>(*count, fitting));
  for (uint32_t i = 0; i < faces; ++i) {
    auto face = parse_sfnt_face(data.bytes(), i);
    if (!face) continue;
    added.push_back(add_record(describe_face(*face, data)));
  }
  return added;
}

FaceId FaceIndex::add_record(FaceRecord record) {
  record.id = FaceId{uint32_t(faces_.size()), 0};
  FaceId id = record.id;
  faces_.push_back(std::make_shared<const FaceRecord>(std::move(record)));
  return id;
}

const FaceRecord* FaceIndex::face(FaceId id) const {
  if (id.slot >= faces_.size()) return nullptr;
  const FaceRecord* record = faces_[id.slot].get();
  return record->id == id ? record : nullptr;
}

std::optional<FaceId> FaceIndex::query(std::span<const std::string_view> families,
                                       uint16_t weight, uint16_t stretch,
                                       FontStyle style) const {
  std::vector<const FaceRecord*> candidates;
  for (std::string_view family : families) {
    candidates.clear();
    for (const auto& face : faces_) {
      if (face->has_family(family)) candidates.push_back(face.get());
    }
    if (candidates.empty()) continue;
    if (auto chosen = match_font_style(candidates, weight, stretch, style)) {
      return candidates[*chosen]->id;
    }
  }
  return std::nullopt;
}

namespace {

// Keeps the candidates whose key is best by the preference order; the
// order is a list of "better" tests applied in sequence.
template <typename Key>
void keep_best(std::vector<size_t>& positions, std::span<const FaceRecord* const> faces,
               Key key) {
  auto best = key(faces[positions.front()]);
  for (size_t p : positions) best = std::min(best, key(faces[p]));
  std::erase_if(positions, [&](size_t p) { return key(faces[p]) != best; });
}

}  // namespace

std::optional<size_t> match_font_style(std::span<const FaceRecord* const> candidates,
                                       uint16_t weight, uint16_t stretch, FontStyle style) {
  if (candidates.empty()) return std::nullopt;
  std::vector<size_t> positions(candidates.size());
  for (size_t i = 0; i < positions.size(); ++i) positions[i] = i;

  // Stretch: the exact value, else narrower first for normal and narrower
  // requests, wider first for wider requests, closest first either way.
  keep_best(positions, candidates, [&](const FaceRecord* f) {
    int s = f->stretch;
    int want = stretch;
    if (s == want) return 0;
    bool narrower_first = want <= kNormalStretch;
    bool preferred_side = narrower_first ? s < want : s > want;
    int distance = s > want ? s - want : want - s;
    return preferred_side ? distance : 100 + distance;
  });

  // Style: italic prefers oblique next, oblique prefers italic next, then
  // normal; normal prefers oblique, then italic.
  keep_best(positions, candidates, [&](const FaceRecord* f) {
    static constexpr int kRank[3][3] = {
        // face: normal, italic, oblique
        {0, 2, 1},  // normal wanted
        {2, 0, 1},  // italic wanted
        {2, 1, 0},  // oblique wanted
    };
    return kRank[size_t(style)][size_t(f->style)];
  });

  // Weight: 400 looks at 500 first, 500 at 400 first, then lighter weights
  // downwards, then heavier upwards; below 400 lighter first; above 500
  // heavier first.
  keep_best(positions, candidates, [&](const FaceRecord* f) {
    int w = f->weight;
    int want = weight;
    if (w == want) return 0;
    if (want >= 400 && want <= 500) {
      if (w > want && w <= 500) return 1 + (w - want);
      if (w < want) return 1000 + (want - w);
      return 3000 + (w - want);
    }
    if (want < 400) return w < want ? 1000 + (want - w) : 3000 + (w - want);
    return w > want ? 1000 + (w - want) : 3000 + (want - w);
  });
  return positions.front();
}

}  // namespace quarn::text
