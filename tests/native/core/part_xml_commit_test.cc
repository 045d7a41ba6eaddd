// Committing an edited clone as a whole or naming its owner: owner checks,
// signatures, the text cache, and a failed commit leaving the record alone.
#include "core/part_xml_commit.hh"

#include <gtest/gtest.h>

#include "core/build.hh"
#include "core/open.hh"
#include "deck_fixture.hh"
#include "signed_deck_fixture.hh"

namespace quarn::core {
namespace {

using testing::signature_markers;
using testing::signed_deck;

TEST(PartXmlCommit, OwnerChecks) {
  auto p = inventory_opened_package(testing::deck_package(2));
  ASSERT_TRUE(p);
  struct Case {
    PartOwnerKind owner;
    std::string message;  // empty: commits
  } cases[] = {
      {{PartOwnerType::kSlide, 1}, ""},
      {{PartOwnerType::kSlide, 2}, "slide index 2 is out of range for 2 slides"},
      {{PartOwnerType::kLayout, 10}, ""},
      {{PartOwnerType::kLayout, 11}, "part owner failed: missing Layout(11)"},
      {{PartOwnerType::kMaster, 1}, "part owner failed: missing Master(1)"},
  };
  for (const Case& c : cases) {
    Presentation staged = *p;
    auto done = commit_part_xml_edit(staged, c.owner);
    if (c.message.empty()) {
      EXPECT_TRUE(done) << part_owner_debug(c.owner) << ": " << done.error().message();
    } else {
      ASSERT_FALSE(done);
      EXPECT_EQ(done.error().message(), c.message);
      EXPECT_EQ(staged.committed, p->committed);  // nothing committed
    }
  }
}

TEST(PartXmlCommit, SignaturesAndCache) {
  auto p = inventory_opened_package(signed_deck(2));
  ASSERT_TRUE(p) << p.error().message();
  // The owner's XML as stored: no marker.
  Presentation same = *p;
  same.text_cache["k"] = "v";
  ASSERT_TRUE(commit_part_xml_edit(same, PartOwnerKind{PartOwnerType::kSlide, 0}));
  EXPECT_FALSE(same.signatures_broken);
  EXPECT_EQ(signature_markers(same.package), 0u);
  EXPECT_EQ(same.text_cache.at("k"), "v");
  // The owner changed: marked once, and the verdict stays.
  Presentation changed = *p;
  changed.slides.mut()[0].slide.edit().common.name = "changed";
  ASSERT_TRUE(commit_part_xml_edit(changed, PartOwnerKind{PartOwnerType::kSlide, 0}));
  EXPECT_TRUE(changed.signatures_broken);
  EXPECT_EQ(signature_markers(changed.package), 1u);
  ASSERT_TRUE(commit_part_xml_edit(changed, std::nullopt));
  EXPECT_TRUE(changed.signatures_broken);
  EXPECT_EQ(signature_markers(changed.package), 1u);
}

TEST(PartXmlCommit, FailureLeavesTheRecord) {
  auto p = inventory_opened_package(testing::deck_package(1));
  ASSERT_TRUE(p);
  Presentation staged = *p;
  // A root attribute no XML writer can name.
  staged.slides.mut()[0].slide.edit().root_attributes.push_back({"bad name", "x"});
  const auto slides = staged.slides.share();
  const auto committed = staged.committed;
  auto done = commit_part_xml_edit(staged, PartOwnerKind{PartOwnerType::kSlide, 0});
  ASSERT_FALSE(done);
  EXPECT_TRUE(staged.slides.shares(slides));
  EXPECT_EQ(staged.committed, committed);
}

}  // namespace
}  // namespace quarn::core
