// Commits and saves of signed packages: the marker decision is taken
// against the package as last opened or committed.
#include <gtest/gtest.h>

#include "core/build.hh"
#include "core/open.hh"
#include "core/package_relations.hh"
#include "core/signature_inventory.hh"
#include "opc/content_types.hh"
#include "deck_fixture.hh"
#include "opc/package_reader.hh"
#include "signed_deck_fixture.hh"

namespace quarn::core {
namespace {

using testing::signature_markers;
using testing::signed_deck;

size_t markers_in(const std::string& bytes) {
  auto package = opc::read_package_from_bytes(bytes);
  EXPECT_TRUE(package);
  return package ? signature_markers(*package) : 0;
}

TEST(SignedCommit, UnchangedPackageGetsNoMarker) {
  auto p = inventory_opened_package(signed_deck(2));
  ASSERT_TRUE(p) << p.error().message();
  EXPECT_FALSE(p->signatures_broken);
  auto bytes = presentation_to_bytes(*p);
  ASSERT_TRUE(bytes);
  EXPECT_EQ(markers_in(*bytes), 0u);

  // A commit that changes nothing keeps the signed bytes as they were.
  opc::SharedBytes slide = opc::part_buffer(p->package, "/ppt/slides/slide1.xml");
  Presentation staged = *p;
  ASSERT_TRUE(commit_staged_edit(*p, std::move(staged)));
  EXPECT_FALSE(p->signatures_broken);
  EXPECT_EQ(signature_markers(p->package), 0u);
  EXPECT_EQ(*opc::part_buffer(p->package, "/ppt/slides/slide1.xml"), *slide);
}

TEST(SignedCommit, SplicedEditMarksThePackage) {
  auto p = inventory_opened_package(signed_deck(2));
  ASSERT_TRUE(p);
  Presentation staged = *p;
  std::string core(*opc::part_bytes(staged.package, "/docProps/core.xml"));
  core.replace(core.find("<cp:revision>1"), 14, "<cp:revision>2");
  opc::set_part_bytes(staged.package, "/docProps/core.xml", core);
  ASSERT_TRUE(commit_staged_edit(*p, std::move(staged)));
  EXPECT_TRUE(p->signatures_broken);
  EXPECT_EQ(signature_markers(p->package), 1u);
  EXPECT_EQ(p->core_properties->get(CoreProperty::kRevision), "2");

  // The verdict survives a commit that changes nothing, and stays single.
  Presentation again = *p;
  ASSERT_TRUE(commit_staged_edit(*p, std::move(again)));
  EXPECT_TRUE(p->signatures_broken);
  EXPECT_EQ(signature_markers(p->package), 1u);
  auto bytes = presentation_to_bytes(*p);
  ASSERT_TRUE(bytes);
  EXPECT_EQ(markers_in(*bytes), 1u);
}

TEST(SignedCommit, ModelEditMarksThePackageAndClassChangeToo) {
  auto p = inventory_opened_package(signed_deck(2));
  ASSERT_TRUE(p);
  auto potx = presentation_save_bytes(*p, "deck.potx");
  ASSERT_TRUE(potx);
  EXPECT_EQ(markers_in(*potx), 1u);

  Presentation staged = *p;
  staged.slides.mut()[1].slide.edit().common.name = "changed";
  ASSERT_TRUE(commit_staged_edit(*p, std::move(staged)));
  EXPECT_TRUE(p->signatures_broken);
  EXPECT_EQ(signature_markers(p->package), 1u);
}

TEST(SignedCommit, UnsignedPackageNeverGetsAMarker) {
  auto p = inventory_opened_package(testing::deck_package(1));
  ASSERT_TRUE(p);
  Presentation staged = *p;
  staged.slides.mut()[0].slide.edit().common.name = "changed";
  ASSERT_TRUE(commit_staged_edit(*p, std::move(staged)));
  EXPECT_FALSE(p->signatures_broken);
  EXPECT_EQ(signature_markers(p->package), 0u);
}

// A part an edit puts in the signature folder of an unsigned package is an
// orphan signature, whatever the case of its name; the commit's verdict is
// the one a full verification of the committed package gives.
struct FolderPartCase {
  const char* name;
  bool broken;
};

class UnsignedFolderPart : public ::testing::TestWithParam<FolderPartCase> {};

TEST_P(UnsignedFolderPart, CommitDecidesAsAFullVerification) {
  auto p = inventory_opened_package(testing::deck_package(2));
  ASSERT_TRUE(p);
  prepare_first_commit(*p);
  // A first commit that adds nothing: the next one starts from its state.
  Presentation first = *p;
  first.slides.mut()[0].slide.edit().common.name = "changed";
  ASSERT_TRUE(commit_staged_edit(*p, std::move(first)));
  ASSERT_FALSE(p->signatures_broken);

  Presentation staged = *p;
  opc::set_part_bytes(staged.package, GetParam().name, std::string("<x/>"));
  opc::set_override_content_type(staged.package.content_types, GetParam().name, "application/xml");
  ASSERT_TRUE(commit_staged_edit(*p, std::move(staged)));
  EXPECT_EQ(p->signatures_broken, GetParam().broken);
  EXPECT_EQ(decide_signatures_broken(p->package), GetParam().broken);

  // The next commit keeps the verdict.
  Presentation again = *p;
  again.slides.mut()[1].slide.edit().common.name = "changed too";
  ASSERT_TRUE(commit_staged_edit(*p, std::move(again)));
  EXPECT_EQ(p->signatures_broken, GetParam().broken);
}

INSTANTIATE_TEST_SUITE_P(Names, UnsignedFolderPart,
                         ::testing::Values(FolderPartCase{"/_xmlsignatures/sig1.xml", true},
                                           FolderPartCase{"/_XmlSignatures/SIG2.XML", true},
                                           FolderPartCase{"/_xmlsignatures/sig1.bin", false},
                                           FolderPartCase{"/customXml/item1.xml", false}));

}  // namespace
}  // namespace quarn::core
