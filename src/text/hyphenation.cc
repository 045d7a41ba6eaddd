#include "text/hyphenation.hh"

#include <hyphen.h>
#include <stdio.h>

#include <array>
#include <mutex>
#include <string>

#include "text/builtin_data.hh"
#include "text/unicode.hh"

namespace quarn::text {

namespace {

enum Language { kEnglish, kFrench, kGerman, kSpanish, kLanguageCount };

struct Dictionary {
  HyphenDict* dict = nullptr;
  bool latin1 = false;
};

// Loaded once per process, each language on its first use, from the
// embedded bytes; the dictionaries are read-only afterwards and libhyphen
// keeps no state between calls. The German patterns take seconds to load,
// so no language is loaded before text asks for it.
const Dictionary& dictionary(Language language) {
  static std::array<Dictionary, kLanguageCount> loaded{};
  static std::array<std::once_flag, kLanguageCount> once;
  std::call_once(once[language], [language] {
    static constexpr std::string_view kLabels[] = {"en", "fr", "de", "es"};
    for (const EmbeddedFile& file : hyphenation_files()) {
      if (file.label != kLabels[language]) continue;
      auto bytes = file.bytes();
      FILE* stream = fmemopen(const_cast<uint8_t*>(bytes.data()), bytes.size(), "r");
      if (stream == nullptr) return;
      loaded[language].dict = hnj_hyphen_load_file(stream);
      fclose(stream);
      std::string_view head(reinterpret_cast<const char*>(bytes.data()),
                            std::min<size_t>(bytes.size(), 16));
      loaded[language].latin1 = head.starts_with("ISO8859-1");
    }
  });
  return loaded[language];
}

bool is_letter(char32_t c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || is_alphabetic(c);
}

bool ascii_lower_equal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char c = a[i] >= 'A' && a[i] <= 'Z' ? char(a[i] - 'A' + 'a') : a[i];
    if (c != b[i]) return false;
  }
  return true;
}

}  // namespace

std::vector<size_t> hyphenation_offsets(std::string_view tag, std::string_view piece) {
  std::vector<size_t> offsets;
  std::string_view primary = tag.substr(0, tag.find('-'));
  Language language;
  if (ascii_lower_equal(primary, "en")) {
    language = kEnglish;
  } else if (ascii_lower_equal(primary, "fr")) {
    language = kFrench;
  } else if (ascii_lower_equal(primary, "de")) {
    language = kGerman;
  } else if (ascii_lower_equal(primary, "es")) {
    language = kSpanish;
  } else {
    return offsets;
  }
  // The word: the leading letters; no letter may follow in the rest.
  size_t word_end = 0;
  std::vector<size_t> char_ends;
  std::vector<char32_t> letters;
  size_t i = 0;
  while (i < piece.size()) {
    size_t at = i;
    char32_t c = next_char(piece, i);
    if (!is_letter(c)) {
      i = at;
      break;
    }
    letters.push_back(c);
    char_ends.push_back(i);
    word_end = i;
  }
  if (letters.empty()) return offsets;
  for (size_t k = word_end; k < piece.size();) {
    if (is_letter(next_char(piece, k))) return offsets;
  }
  const Dictionary& dict = dictionary(language);
  if (dict.dict == nullptr) return offsets;

  // The dictionary's encoding: one byte per character for Latin-1, UTF-8
  // otherwise; letters are lower-cased one to one so positions map back.
  std::string word;
  std::vector<size_t> char_of_byte;
  for (size_t k = 0; k < letters.size(); ++k) {
    std::string one;
    append_utf8(one, letters[k]);
    std::string lower = to_lower_full(one);
    char32_t c = letters[k];
    if (count_chars(lower) == 1) {
      size_t p = 0;
      c = next_char(lower, p);
    }
    if (dict.latin1) {
      if (c > 0xFF) return offsets;
      word += char(c);
      char_of_byte.push_back(k);
    } else {
      std::string encoded;
      append_utf8(encoded, c);
      word += encoded;
      char_of_byte.insert(char_of_byte.end(), encoded.size(), k);
    }
  }
  int right_minimum = language == kEnglish ? 3 : 2;
  std::vector<char> hyphens(word.size() + 5, '0');
  char** rep = nullptr;
  int* pos = nullptr;
  int* cut = nullptr;
  int failed = hnj_hyphen_hyphenate3(dict.dict, word.data(), int(word.size()), hyphens.data(),
                                     nullptr, &rep, &pos, &cut, 2, right_minimum, 2,
                                     right_minimum);
  if (rep != nullptr) {
    for (size_t k = 0; k < word.size(); ++k) free(rep[k]);
    free(rep);
  }
  free(pos);
  free(cut);
  if (failed != 0) return offsets;
  for (size_t b = 0; b + 1 < word.size(); ++b) {
    if ((hyphens[b] - '0') % 2 == 0) continue;
    // A point after the character that ends at byte b of the word.
    size_t k = char_of_byte[b];
    if (b + 1 < word.size() && char_of_byte[b + 1] == k) continue;
    if (k + 1 >= letters.size()) continue;
    offsets.push_back(char_ends[k]);
  }
  return offsets;
}

}  // namespace quarn::text
