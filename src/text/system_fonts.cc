#include "text/system_fonts.hh"

#include <fcntl.h>
#include <fontconfig/fontconfig.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <compare>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "text/limits.hh"

namespace quarn::text {

namespace {

// The whole file, when it is a regular file within the size limit.
std::optional<std::vector<uint8_t>> read_system_font_file(const std::string& path) {
  // Non-blocking, so a FIFO in a font folder cannot stall the open; only a
  // regular file is read.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size <= 0 ||
      uint64_t(info.st_size) > kSystemFontFileBytes) {
    return std::nullopt;
  }
  std::vector<uint8_t> bytes(size_t(info.st_size));
  size_t have = 0;
  while (have < bytes.size()) {
    const ssize_t got = ::read(fd, bytes.data() + have, bytes.size() - have);
    if (got < 0 && errno == EINTR) continue;
    // A file that shrank, or failed, while read is not taken.
    if (got <= 0) return std::nullopt;
    have += size_t(got);
  }
  return bytes;
}

// What a font of the configuration maps: its character set, which lives
// as long as the configuration, that is as long as the process. Reading
// an immutable set needs no lock.
class ConfigCoverage final : public SystemCoverage {
 public:
  explicit ConfigCoverage(const FcCharSet* characters) : characters_(characters) {}
  bool covers(char32_t c) const override {
    return FcCharSetHasChar(characters_, FcChar32(c)) != FcFalse;
  }

 private:
  const FcCharSet* characters_;
};

// A font of the configuration that can draw here: outlines, no colour
// bitmaps.
struct UsableFont {
  FcPattern* pattern = nullptr;
  const FcCharSet* characters = nullptr;
  SystemFontFile file;
  std::shared_ptr<const ConfigCoverage> coverage;
};

// Which usable fonts map a character, one bit each, and the style asked.
struct SignatureKey {
  std::vector<uint64_t> fonts;
  bool bold = false;
  bool italic = false;
  auto operator<=>(const SignatureKey&) const = default;
};

bool property_allows(const FcPattern* pattern, const char* object, FcBool wanted) {
  FcBool value = wanted;
  // A font that does not say is compared on nothing for it, as a match does.
  return FcPatternGetBool(pattern, object, 0, &value) != FcResultMatch || value == wanted;
}

// fontconfig's configuration and the character sets of its fonts are
// loaded once per process, by the first lookup (a few milliseconds, so
// renders that need no system font never pay it). A character's answer is
// the configuration's best match, in the style, among the fonts that map
// it: what a match of that character alone gives, since mapping it weighs
// more than anything else asked. It depends only on which fonts map the
// character, so it is worked out once per set of fonts and style (a system
// has a few hundred such sets), and any other character is answered from
// the character sets alone, in microseconds, whatever the number of
// characters asked. Calls are serialised. The object lives as long as the
// process, so the configuration is never released.
class FontconfigFonts final : public SystemFonts {
 public:
  std::optional<SystemFontAnswer> locate(char32_t c, bool bold, bool italic) override {
    std::lock_guard guard(lock_);
    if (!loaded_) load();
    if (config_ == nullptr || !FcCharSetHasChar(all_characters_, FcChar32(c))) return std::nullopt;
    SignatureKey key{std::vector<uint64_t>((fonts_.size() + 63) / 64, 0), bold, italic};
    for (size_t i = 0; i < fonts_.size(); ++i) {
      if (FcCharSetHasChar(fonts_[i].characters, FcChar32(c))) key.fonts[i / 64] |= uint64_t(1) << (i % 64);
    }
    if (auto known = answers_.find(key); known != answers_.end()) return answer_of(known->second);
    const std::optional<size_t> best = match(c, key);
    if (answers_.size() < kSystemFontSignatures) answers_.emplace(std::move(key), best);
    return answer_of(best);
  }

  // Files are kept for the process, up to a budget, as static bytes: every
  // later render shares them, and the character maps and shaper fonts made
  // from them once. Past the budget each database reads its own copy.
  std::optional<FontBytes> read(const std::string& path) override {
    std::lock_guard guard(files_lock_);
    for (const KeptFile& file : files_) {
      if (file.path == path) return FontBytes::view_static(*file.bytes);
    }
    auto bytes = read_system_font_file(path);
    if (!bytes) return std::nullopt;
    if (bytes->size() > kSystemFontsKeptBytes - kept_bytes_) return FontBytes::own(std::move(*bytes));
    kept_bytes_ += bytes->size();
    files_.push_back({path, std::make_unique<const std::vector<uint8_t>>(std::move(*bytes))});
    return FontBytes::view_static(*files_.back().bytes);
  }

 private:
  struct KeptFile {
    std::string path;
    std::unique_ptr<const std::vector<uint8_t>> bytes;
  };

  void load() {
    loaded_ = true;
    config_ = FcInitLoadConfigAndFonts();
    if (config_ == nullptr) return;
    all_characters_ = FcCharSetCreate();
    if (all_characters_ == nullptr) {
      config_ = nullptr;
      return;
    }
    std::map<std::pair<std::string, uint32_t>, std::shared_ptr<const ConfigCoverage>> faces;
    for (FcSetName set : {FcSetSystem, FcSetApplication}) {
      FcFontSet* fonts = FcConfigGetFonts(config_, set);
      if (fonts == nullptr) continue;
      for (int i = 0; i < fonts->nfont; ++i) {
        FcPattern* pattern = fonts->fonts[i];
        FcChar8* file = nullptr;
        FcCharSet* characters = nullptr;
        if (FcPatternGetString(pattern, FC_FILE, 0, &file) != FcResultMatch || file == nullptr ||
            FcPatternGetCharSet(pattern, FC_CHARSET, 0, &characters) != FcResultMatch || characters == nullptr) {
          continue;
        }
        // Outlines only: bitmap and colour-bitmap faces draw nothing here.
        if (!property_allows(pattern, FC_SCALABLE, FcTrue) || !property_allows(pattern, FC_COLOR, FcFalse)) continue;
        int index = 0;
        if (FcPatternGetInteger(pattern, FC_INDEX, 0, &index) != FcResultMatch) index = 0;
        // The upper half numbers a variable face's named instance; the face
        // itself is the lower half, set to the weight asked for like any
        // variable face. Its instances map what it maps.
        SystemFontFile face{reinterpret_cast<const char*>(file), uint32_t(index) & 0xFFFF};
        auto& coverage = faces[{face.path, face.index}];
        if (!coverage) coverage = std::make_shared<const ConfigCoverage>(characters);
        fonts_.push_back({pattern, characters, std::move(face), coverage});
        FcCharSetMerge(all_characters_, characters, nullptr);
      }
    }
  }

  // The configuration's best match for the character in the style among
  // the fonts of the key, which all map it.
  std::optional<size_t> match(char32_t c, const SignatureKey& key) {
    FcFontSet* candidates = FcFontSetCreate();
    FcCharSet* characters = FcCharSetCreate();
    FcPattern* pattern = FcPatternCreate();
    std::optional<size_t> best;
    if (candidates != nullptr && characters != nullptr && pattern != nullptr) {
      std::vector<size_t> positions;
      for (size_t i = 0; i < fonts_.size(); ++i) {
        if ((key.fonts[i / 64] >> (i % 64) & 1) == 0) continue;
        FcPatternReference(fonts_[i].pattern);
        if (!FcFontSetAdd(candidates, fonts_[i].pattern)) {
          FcPatternDestroy(fonts_[i].pattern);
          continue;
        }
        positions.push_back(i);
      }
      FcCharSetAddChar(characters, FcChar32(c));
      FcPatternAddCharSet(pattern, FC_CHARSET, characters);
      FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
      FcPatternAddBool(pattern, FC_COLOR, FcFalse);
      FcPatternAddInteger(pattern, FC_WEIGHT, key.bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
      FcPatternAddInteger(pattern, FC_SLANT, key.italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
      FcConfigSubstitute(config_, pattern, FcMatchPattern);
      FcDefaultSubstitute(pattern);
      FcResult result = FcResultNoMatch;
      if (FcPattern* found = FcFontSetMatch(config_, &candidates, 1, pattern, &result); found != nullptr) {
        FcChar8* file = nullptr;
        int index = 0;
        if (FcPatternGetString(found, FC_FILE, 0, &file) == FcResultMatch && file != nullptr) {
          if (FcPatternGetInteger(found, FC_INDEX, 0, &index) != FcResultMatch) index = 0;
          const SystemFontFile face{reinterpret_cast<const char*>(file), uint32_t(index) & 0xFFFF};
          for (size_t i : positions) {
            if (fonts_[i].file == face) {
              best = i;
              break;
            }
          }
        }
        FcPatternDestroy(found);
      }
    }
    if (pattern != nullptr) FcPatternDestroy(pattern);
    if (characters != nullptr) FcCharSetDestroy(characters);
    if (candidates != nullptr) FcFontSetDestroy(candidates);
    return best;
  }

  std::optional<SystemFontAnswer> answer_of(std::optional<size_t> font) const {
    if (!font) return std::nullopt;
    return SystemFontAnswer{fonts_[*font].file, fonts_[*font].coverage};
  }

  bool loaded_ = false;
  FcConfig* config_ = nullptr;
  FcCharSet* all_characters_ = nullptr;
  std::vector<UsableFont> fonts_;
  std::mutex lock_;
  std::map<SignatureKey, std::optional<size_t>> answers_;
  std::mutex files_lock_;
  std::vector<KeptFile> files_;
  uint64_t kept_bytes_ = 0;
};

}  // namespace

std::optional<FontBytes> SystemFonts::read(const std::string& path) {
  auto bytes = read_system_font_file(path);
  if (!bytes) return std::nullopt;
  return FontBytes::own(std::move(*bytes));
}

std::shared_ptr<SystemFonts> fontconfig_system_fonts() {
  // Never destroyed: the process-wide caches of static faces view its kept
  // files until the very end.
  static const auto* fonts = new std::shared_ptr<SystemFonts>(std::make_shared<FontconfigFonts>());
  return *fonts;
}

}  // namespace quarn::text
