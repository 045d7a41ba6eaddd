// Opening corpus decks and checking an edited deck against its original:
// it reopens in the same slide order, validation finds no new kind of
// issue, and parts the edit had no reason to touch keep their bytes.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>

#include "core/build.hh"
#include "core/open.hh"
#include "core/validation.hh"
#include "opc/package.hh"

namespace quarn::core::testing {

inline std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline std::optional<Presentation> open_corpus(std::string_view name) {
  auto p = open_presentation_bytes(read_file(std::filesystem::path(QUARN_CORPUS_DIR) / name));
  if (!p) return std::nullopt;
  return std::move(*p);
}

inline std::set<std::string> issue_kinds(const Presentation& p) {
  std::set<std::string> kinds;
  for (const auto& issue : validate_presentation(p)) kinds.insert(std::string(validation_issue_kind(issue)));
  return kinds;
}

// The parts whose bytes an edit may change: the presentation part, and the
// slides and notes of `slides` (by part name, in `before` or `after`).
struct Allowed {
  std::set<std::string> parts;
};

inline void check_result(const opc::OpcPackage& old_built, const Presentation& after, const Allowed& allowed,
                  const std::set<std::string>& kinds_before, const std::string& what) {
  SCOPED_TRACE(what);
  auto saved = build_saved_package(after);
  ASSERT_TRUE(saved) << saved.error().message();
  auto bytes = write_package_stored(*saved);  // what a save holds, without compressing
  ASSERT_TRUE(bytes) << bytes.error().message();
  auto reopened = open_presentation_bytes(*bytes);
  ASSERT_TRUE(reopened) << reopened.error().message();
  ASSERT_EQ(reopened->slides.size(), after.slides.size());
  for (size_t i = 0; i < after.slides.size(); ++i) {
    EXPECT_EQ(reopened->slides[i].part_name, after.slides[i].part_name);
    EXPECT_EQ(reopened->slides[i].slide_id, after.slides[i].slide_id);
  }
  for (const std::string& kind : issue_kinds(*reopened)) {
    EXPECT_TRUE(kinds_before.contains(kind)) << "new issue kind " << kind;
  }
  const opc::OpcPackage* new_built = &*saved;
  for (const auto& [name, old_bytes] : old_built.parts) {
    if (allowed.parts.contains(name)) continue;
    auto now = opc::part_bytes(*new_built, name);
    if (!now) continue;  // removed with its slide, or pruned
    // A slide whose relationships changed had a jump rewritten.
    const auto* old_rels = opc::part_relationships(old_built, name);
    const auto* new_rels = opc::part_relationships(*new_built, name);
    if (old_rels && new_rels && old_rels->relationships != new_rels->relationships) continue;
    EXPECT_EQ(*now, *old_bytes) << name;
  }
}

}  // namespace quarn::core::testing
