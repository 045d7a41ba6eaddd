// Real decks: every relationships part and content-types part of the corpus
// goes through the readers, writers, editors and merge unharmed.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "opc/package_reader.hh"
#include "opc/relationship_transform.hh"
#include "opc/relationships_merge.hh"
#include "relationships_fixture.hh"

namespace quarn::opc {
namespace {

// Taking an error_code makes a folder that cannot be opened give an empty list instead of an
// exception, and the test then skips. Directory order is unspecified, so sorting keeps the order
// of failures the same from run to run.
std::vector<std::filesystem::path> corpus_decks() {
  std::vector<std::filesystem::path> decks;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(QUARN_CORPUS_DIR, ec)) {
    if (entry.path().extension() == ".pptx") decks.push_back(entry.path());
  }
  std::ranges::sort(decks);
  return decks;
}

// A failed ASSERT leaves this function only, so the calling test goes on with the next set; that
// is why each message carries the deck and part.
void check_set(const std::string& where, const RelationshipSet& set) {
  ASSERT_NE(set.source, nullptr) << where;
  const std::string& bytes = *set.source->xml;
  EXPECT_EQ(write_relationships(set).value(), bytes) << where;
  // The fresh form, as the general XML writer gives it.
  RelationshipSet own;
  // Only the list is copied. With no source there are no bytes to reuse, and the writer has to
  // build the text anew.
  own.relationships = set.relationships;
  EXPECT_EQ(write_relationships(own).value(), testing::written_by_xml_writer(set.relationships)) << where;

  auto same = replace_relationship_list(set, set.relationships, {});
  ASSERT_TRUE(same.has_value()) << where << ": " << same.error().message();
  auto map = read_relationships_span_map(bytes);
  ASSERT_TRUE(map.has_value()) << where;
  // A self-closing root is given an end tag when its list is replaced, so its bytes differ even
  // for an unchanged list.
  if (!map->root_self_closing) {
    EXPECT_EQ(*same->source->xml, bytes) << where;
  }
  EXPECT_EQ(map->elements.size(), set.relationships.size()) << where;

  for (const Relationship& rel : set.relationships) {
    auto equal = relationship_extras_equal(set, rel.id, set, rel.id);
    ASSERT_TRUE(equal.has_value()) << where << " " << rel.id;
    EXPECT_TRUE(*equal) << where << " " << rel.id;
  }

  // Merging a set into itself renames every copy and keeps every original.
  auto merged = merge_relationships(set, set);
  ASSERT_TRUE(merged.has_value()) << where << ": " << merged.error().message();
  ASSERT_EQ(merged->set.relationships.size(), 2 * set.relationships.size()) << where;
  for (std::size_t i = 0; i < set.relationships.size(); ++i) {
    // Originals fill the first half of the merged list and copies the second: with 3
    // relationships, the copy of index 0 is at index 3.
    const Relationship& copy = merged->set.relationships[set.relationships.size() + i];
    EXPECT_EQ(merged->remap.at(set.relationships[i].id), copy.id) << where;
    EXPECT_NE(copy.id, set.relationships[i].id) << where;
    EXPECT_EQ(copy.target, set.relationships[i].target) << where;
  }
}

TEST(RelationshipsCorpus, EveryPartSurvivesEveryOperation) {
  const auto decks = corpus_decks();
  if (decks.empty()) GTEST_SKIP() << "no corpus at " << QUARN_CORPUS_DIR;
  std::size_t sets = 0;
  for (const auto& path : decks) {
    auto pkg = read_package_from_path(path);
    if (!pkg) continue;  // unreadable decks are the package reader's tests
    const std::string deck = path.filename().string();
    if (pkg->package_relationships.source) {
      check_set(deck + " /_rels/.rels", pkg->package_relationships);
      ++sets;
    }
    for (const auto& [source, set] : pkg->part_relationship_sets) {
      check_set(deck + " " + source, *set);
      ++sets;

      std::vector<std::string> ids;
      for (const Relationship& rel : set->relationships) ids.push_back(rel.id);
      CoveredRelationships covered;
      std::vector<SignatureIssue> issues;
      auto canonical =
          write_relationship_transform(*pkg, source, set->relationships, ids, covered, issues);
      // Real decks may hold targets whose part is missing, so either outcome is accepted as long
      // as text and issues do not occur together.
      EXPECT_EQ(canonical.has_value(), issues.empty()) << deck << " " << source;
      std::vector<SignatureIssue> uncovered;
      report_uncovered_relationships(source, set->relationships, covered, uncovered);
      // A relationship that failed above is absent from covered and must turn up here: 5 ids with
      // 3 covered leave 2.
      EXPECT_EQ(uncovered.size(), ids.size() - covered.size()) << deck << " " << source;
    }

    ASSERT_NE(pkg->source_content_types, nullptr) << deck;
    EXPECT_EQ(write_content_types(pkg->content_types, pkg->source_content_types.get()).value(),
              *pkg->source_content_types->xml)
        << deck;
    ContentTypes changed = pkg->content_types;
    // The added override rules out giving the source bytes back, so the new text is parsed again
    // and compared by value.
    set_override_content_type(changed, "/quarn/extra.bin", "application/x-extra");
    auto fresh = write_content_types(changed, pkg->source_content_types.get());
    ASSERT_TRUE(fresh.has_value()) << deck;
    EXPECT_EQ(parse_content_types_part(*fresh).value(), changed) << deck;
  }
  // Fails the run if decks were found but none of them gave a set to check.
  EXPECT_GT(sets, 0u);
}

}  // namespace
}  // namespace quarn::opc
