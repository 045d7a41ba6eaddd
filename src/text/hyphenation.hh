// Hyphenation points of English, French, German and Spanish words from the
// dictionaries embedded at build time; no file is read at run time.
#pragma once

#include <string_view>
#include <vector>

namespace quarn::text {

// Byte offsets into `piece` at which its leading word may be hyphenated;
// none for other languages, pieces whose letters do not form one leading
// word, or words with fewer than two syllables.
std::vector<size_t> hyphenation_offsets(std::string_view language, std::string_view piece);

}  // namespace quarn::text
