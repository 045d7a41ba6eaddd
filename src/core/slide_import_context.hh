// What one slide import shares between its passes, and what each copied
// slide hands the passes that copy its parts. Duplication inside one
// presentation runs the same copy without an import context.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/presentation.hh"

namespace quarn::core {

// Source part name -> destination part name, exact text. Entries are made
// before a copied part's own relationships are followed, which ends cycles
// and makes a part reached twice resolve to its one copy.
using PartNameMap = std::map<std::string, std::string, std::less<>>;

// Source slide part -> destination slide part: imported slides to their new
// parts, mapped slides to existing destination slides.
using SlideMap = PartNameMap;

// A copied picture relationship whose target part the source does not have:
// carried dangling, as written, and moved off any part that the destination
// holds under that name once the copy is done.
struct DanglingPicture {
  std::string part;  // the copy's part
  std::string id;    // its relationship there
  std::string source_part;
  std::string source_id;
  uint64_t source_slide = 0;
  std::string target;  // the name it resolves to as copied
  std::optional<std::string> moved_to;  // settled: the name no part has, if it had to move
};

// Handed to every slide an import copies.
struct SlideImportContext {
  const Presentation* source = nullptr;
  std::string target_part_name;
  const SlideMap* slide_map = nullptr;
  std::vector<std::string>* diagnostics = nullptr;
  PartNameMap* diagram_memo = nullptr;
  // The import's part map, which serves as the linked-part memo: a part an
  // earlier pass put into the destination resolves to that copy.
  PartNameMap* linked_memo = nullptr;
  uint64_t source_slide_index = 0;
  std::vector<DanglingPicture>* dangling_pictures = nullptr;
};

// Handed to the related-part copy of one copied slide or notes part.
struct PartCopyContext {
  std::optional<std::string> owner_slide;  // notes parts: the new slide
  const SlideMap* slide_map = nullptr;
  std::optional<std::string> new_notes_slide;
  std::optional<std::string> new_comment_part;
  std::optional<std::string> destination_layout;
  std::optional<std::string> destination_notes_master;
  bool import = false;
  // Both given in import (shared by the import's slides), both absent in
  // duplication (the copy then uses fresh ones of its own).
  PartNameMap* diagram_memo = nullptr;
  PartNameMap* linked_memo = nullptr;
  // Import only: decides and reports the slide jumps of the SmartArt parts
  // the copy reaches.
  const SlideImportContext* jumps = nullptr;
  // Where the copy records its dangling pictures; none when null.
  std::vector<DanglingPicture>* dangling_pictures = nullptr;
};

}  // namespace quarn::core
