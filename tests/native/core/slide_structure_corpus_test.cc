// Real decks take every structural edit: a slide from each layout, the
// first slide removed, the last moved first, a fade, notes on the first
// slide. Each edit succeeds or refuses cleanly; a result reopens in the
// same order with the same ids, validates with no new kind of issue, and
// keeps the bytes of every part the edit had no reason to touch.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>

#include "core/build.hh"
#include "core/notes_slide.hh"
#include "core/open.hh"
#include "core/part_owners.hh"
#include "core/slide_add.hh"
#include "core/slide_order.hh"
#include "core/slide_remove.hh"
#include "core/slide_transition.hh"
#include "core/validation.hh"
#include "opc/part_name.hh"
#include "corpus_fixture.hh"

namespace quarn::core {
namespace {

using namespace testing;  // NOLINT: corpus helpers

Allowed allow_slides(const Presentation& p, std::initializer_list<size_t> indexes) {
  Allowed allowed{{p.main_part_name}};
  for (size_t i : indexes) {
    if (i >= p.slides.size()) continue;
    allowed.parts.insert(p.slides[i].part_name);
    if (p.slides[i].notes) allowed.parts.insert(p.slides[i].notes->part_name);
  }
  return allowed;
}

TEST(SlideStructureCorpus, EveryDeckTakesEveryEdit) {
  std::error_code ec;
  int decks = 0;
  for (const auto& entry : std::filesystem::directory_iterator(QUARN_CORPUS_DIR, ec)) {
    const std::string name = entry.path().filename().string();
    if (entry.path().extension() == ".md") continue;
    // The larger decks are mostly media these edits never touch; they would
    // only make the suite slower.
    if (entry.file_size(ec) > 400'000 || ec) continue;
    auto opened = open_presentation_bytes(read_file(entry.path()));
    if (!opened) continue;
    SCOPED_TRACE(name);
    ++decks;
    // Compared with the deck as committed once: the first commit writes
    // again the parts whose stored bytes do not read back as their models.
    Presentation unchanged = *opened;
    ASSERT_TRUE(commit_staged_edit(*opened, std::move(unchanged)));
    const Presentation& original = *opened;
    const std::set<std::string> kinds = issue_kinds(original);
    auto old_built = build_saved_package(original);
    ASSERT_TRUE(old_built);
    const size_t n = original.slides.size();

    using Edit = std::function<Result<void>(Presentation&)>;
    struct Step {
      std::string what;
      Edit edit;
      Allowed allowed;
    };
    std::vector<Step> steps;
    // One slide from each layout in turn, on one record: a refusal must
    // leave the record as the previous add left it.
    steps.push_back({"add from every layout",
                     [](Presentation& p) -> Result<void> {
                       for (uint64_t layout = 0; layout < p.layouts.size(); ++layout) {
                         const Presentation before = p;
                         auto at = add_slide_at(p, layout, p.slides.size());
                         if (!at) {
                           EXPECT_FALSE(at.error().message().empty());
                           EXPECT_TRUE(p.slides.shares(before.slides)) << layout;
                           continue;
                         }
                         EXPECT_EQ(slide_layout_index(p, *at), layout);
                       }
                       return {};
                     },
                     allow_slides(original, {})});
    if (n > 0) {
      steps.push_back({"remove slide 0", [](Presentation& p) { return remove_slide(p, 0); },
                       allow_slides(original, {0})});
      steps.push_back({"move last first",
                       [n](Presentation& p) -> Result<void> {
                         Presentation staged = p;
                         if (auto moved = move_slide_entry(staged, n - 1, 0); !moved) return moved;
                         return commit_staged_edit(p, std::move(staged));
                       },
                       allow_slides(original, {})});
      steps.push_back({"fade on slide 0",
                       [](Presentation& p) -> Result<void> {
                         TransitionRequest fade;
                         fade.kind = TransitionKind{TransitionKindCode::kFade, {}};
                         auto changed = set_slide_transition(p, 0, fade);
                         if (!changed) return std::unexpected(changed.error());
                         return {};
                       },
                       allow_slides(original, {0})});
      steps.push_back({"notes on slide 0", [](Presentation& p) { return add_notes_slide(p, 0, "Notes\nline"); },
                       allow_slides(original, {0})});
    }
    for (const Step& step : steps) {
      Presentation p = original;
      auto done = step.edit(p);
      if (!done) {
        // A refusal carries its message and leaves the record as it was.
        EXPECT_FALSE(done.error().message().empty()) << step.what;
        EXPECT_TRUE(p.slides.shares(original.slides)) << step.what;
        continue;
      }
      check_result(*old_built, p, step.allowed, kinds, step.what);
    }
  }
  if (decks == 0) GTEST_SKIP() << "no corpus at " << QUARN_CORPUS_DIR;
}

// Removing every slide another slide jumps to leaves no jump to a missing
// slide behind.
TEST(SlideStructureCorpus, JumpTargetsRemoved) {
  for (std::string_view name : {"keyframes.pptx", "stress022.pptx"}) {
    SCOPED_TRACE(std::string(name));
    auto p = open_corpus(name);
    if (!p) GTEST_SKIP() << name << " is not in the corpus";
    auto jumped_to = [](const Presentation& q) -> std::optional<size_t> {
      for (const SlideEntry& s : q.slides) {
        const opc::RelationshipSet* set = opc::part_relationships(q.package, s.part_name);
        if (!set) continue;
        for (const opc::Relationship& r : set->relationships) {
          if (opc::relationship_is_external(r)) continue;
          const std::string target = opc::resolve_relationship_target(s.part_name, r.target);
          for (size_t i = 0; i < q.slides.size(); ++i) {
            if (q.slides[i].part_name == target && target != s.part_name) return i;
          }
        }
      }
      return std::nullopt;
    };
    const std::set<std::string> kinds = issue_kinds(*p);
    const size_t before = p->slides.size();
    int removed = 0;
    while (auto target = jumped_to(*p)) {
      auto done = remove_slide(*p, *target);
      ASSERT_TRUE(done) << done.error().message();
      ++removed;
    }
    EXPECT_GT(removed, 0);
    EXPECT_EQ(p->slides.size(), before - removed);
    for (const std::string& kind : issue_kinds(*p)) EXPECT_TRUE(kinds.contains(kind)) << kind;
  }
}

TEST(SlideStructureCorpus, SectionsStayConsistent) {
  auto p = open_corpus("60810.pptx");
  if (!p) GTEST_SKIP() << "60810.pptx is not in the corpus";
  while (!p->slides.empty()) {
    ASSERT_TRUE(remove_slide(*p, p->slides.size() / 2));
    std::set<uint32_t> ids;
    for (const SlideEntry& s : p->slides) ids.insert(s.slide_id);
    for (const auto& section : p->presentation_part.get().sections) {
      for (uint32_t id : section.slide_ids) EXPECT_TRUE(ids.contains(id)) << id;
    }
    size_t listed = 0;
    for (const auto& section : p->presentation_part.get().sections) listed += section.slide_ids.size();
    if (!p->presentation_part.get().sections.empty()) {
      EXPECT_EQ(listed, p->slides.size());
    }
  }
}

TEST(SlideStructureCorpus, EveryLayoutOfAptiaGivesASlide) {
  auto p = open_corpus("aptia.pptx");
  if (!p) GTEST_SKIP() << "aptia.pptx is not in the corpus";
  for (uint64_t layout = 0; layout < p->layouts.size(); ++layout) {
    auto at = add_slide_at(*p, layout, p->slides.size());
    ASSERT_TRUE(at) << layout << ": " << at.error().message();
    EXPECT_EQ(slide_layout_index(*p, *at), layout);
  }
}

TEST(SlideStructure, TemplateGrownByEveryLayout) {
  auto p = open_builtin_template();
  ASSERT_TRUE(p);
  for (uint64_t layout = 0; layout < p->layouts.size(); ++layout) {
    ASSERT_TRUE(add_slide_at(*p, layout, layout));
  }
  auto bytes = presentation_to_bytes(*p);
  ASSERT_TRUE(bytes);
  auto reopened = open_presentation_bytes(*bytes);
  ASSERT_TRUE(reopened) << reopened.error().message();
  ASSERT_EQ(reopened->slides.size(), 11u);
  EXPECT_TRUE(validate_presentation(*reopened).empty());
  for (uint64_t i = 0; i < 11; ++i) {
    EXPECT_EQ(reopened->slides[i].part_name, "/ppt/slides/slide" + std::to_string(i + 1) + ".xml");
    EXPECT_EQ(reopened->slides[i].slide_id, 256u + i);
    EXPECT_EQ(slide_layout_index(*reopened, i), i);
  }
}

}  // namespace
}  // namespace quarn::core
