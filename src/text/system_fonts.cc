#include "text/system_fonts.hh"

#include <fcntl.h>
#include <fontconfig/fontconfig.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <memory>
#include <mutex>
#include <tuple>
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

struct LookupKey {
  std::vector<char32_t> wanted;  // sorted, each once
  bool bold = false;
  bool italic = false;
  bool operator<(const LookupKey& other) const {
    return std::tie(wanted, bold, italic) < std::tie(other.wanted, other.bold, other.italic);
  }
};

// fontconfig's configuration is loaded once per process, by the first
// lookup (a few milliseconds, so renders that need no system font never pay
// it), and every answer is remembered, so renders after the first ask it
// nothing they asked before. Its calls are serialised: a query is a
// fraction of a millisecond and only text no other face covers asks one.
// The object lives as long as the process, so the configuration is never
// released.
class FontconfigFonts final : public SystemFonts {
 public:
  std::optional<SystemFontFile> locate(std::span<const char32_t> wanted, bool bold, bool italic) override {
    LookupKey key{{wanted.begin(), wanted.end()}, bold, italic};
    std::sort(key.wanted.begin(), key.wanted.end());
    key.wanted.erase(std::unique(key.wanted.begin(), key.wanted.end()), key.wanted.end());
    if (key.wanted.empty()) return std::nullopt;
    std::lock_guard guard(lock_);
    if (auto known = answers_.find(key); known != answers_.end()) return known->second;
    std::optional<SystemFontFile> answer = match(key);
    if (answers_.size() < kSystemFontAnswers) answers_.emplace(std::move(key), answer);
    return answer;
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

  // The configuration's best match for a character set, kept only when it
  // covers at least one of the characters: fontconfig answers its closest
  // font even for characters no font has.
  std::optional<SystemFontFile> match(const LookupKey& key) {
    if (!loaded_) {
      loaded_ = true;
      config_ = FcInitLoadConfigAndFonts();
    }
    if (config_ == nullptr) return std::nullopt;
    FcCharSet* characters = FcCharSetCreate();
    FcPattern* pattern = FcPatternCreate();
    std::optional<SystemFontFile> answer;
    if (characters != nullptr && pattern != nullptr) {
      for (char32_t c : key.wanted) FcCharSetAddChar(characters, FcChar32(c));
      FcPatternAddCharSet(pattern, FC_CHARSET, characters);
      // Outlines only: bitmap and colour-bitmap faces draw nothing here.
      FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
      FcPatternAddBool(pattern, FC_COLOR, FcFalse);
      FcPatternAddInteger(pattern, FC_WEIGHT, key.bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
      FcPatternAddInteger(pattern, FC_SLANT, key.italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
      FcConfigSubstitute(config_, pattern, FcMatchPattern);
      FcDefaultSubstitute(pattern);
      FcResult result = FcResultNoMatch;
      if (FcPattern* found = FcFontMatch(config_, pattern, &result); found != nullptr) {
        FcChar8* file = nullptr;
        int index = 0;
        FcCharSet* covered = nullptr;
        if (FcPatternGetString(found, FC_FILE, 0, &file) == FcResultMatch && file != nullptr &&
            FcPatternGetCharSet(found, FC_CHARSET, 0, &covered) == FcResultMatch &&
            std::any_of(key.wanted.begin(), key.wanted.end(),
                        [&](char32_t c) { return FcCharSetHasChar(covered, FcChar32(c)) != FcFalse; })) {
          if (FcPatternGetInteger(found, FC_INDEX, 0, &index) != FcResultMatch) index = 0;
          // The upper half numbers a variable face's named instance; the
          // face itself is the lower half, set to the weight asked for
          // like any variable face.
          answer = SystemFontFile{reinterpret_cast<const char*>(file), uint32_t(index) & 0xFFFF};
        }
        FcPatternDestroy(found);
      }
    }
    if (pattern != nullptr) FcPatternDestroy(pattern);
    if (characters != nullptr) FcCharSetDestroy(characters);
    return answer;
  }

  bool loaded_ = false;
  FcConfig* config_ = nullptr;
  std::mutex lock_;
  std::map<LookupKey, std::optional<SystemFontFile>> answers_;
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
