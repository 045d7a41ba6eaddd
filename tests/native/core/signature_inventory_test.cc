/*
 * Checks how the digital signatures of a package are found, tracked and judged, on small packages
 * built in memory and then edited or damaged. signed_package gives the valid starting state, with
 * signature_xml supplying the signature documents, and the tests change a fresh one before calling
 * the functions under test. The route under test runs from the package relationships to the origin
 * part and from its relationships to the signature parts. Relationship ids count from rId0 in the
 * order of adding, and several expected error texts depend on that order.
 */
#include "core/signature_inventory.hh"

#include <gtest/gtest.h>

#include "core/package_relations.hh"
#include "opc/package.hh"

namespace quarn::core {
namespace {

// Builds a signature with one reference under test and one to a fragment inside the signature
// itself, which names no part and so must not count as missing. A source_id adds a relationship
// transform, which narrows a reference to a relationships part down to the one relationship with
// that id.
std::string signature_xml(const std::string& uri, const std::string& source_id = "") {
  std::string reference = "<Reference URI=\"" + uri + "\">";
  if (!source_id.empty()) {
    reference +=
        "<Transforms><Transform><mdssi:RelationshipReference "
        "xmlns:mdssi=\"http://schemas.openxmlformats.org/package/2006/digital-signature\" "
        "SourceId=\"" + source_id + "\"/></Transform></Transforms>";
  }
  reference += "</Reference>";
  return "<Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\"><SignedInfo>" + reference +
         "<Reference URI=\"#idPackageObject\"/></SignedInfo></Signature>";
}

// A package signed over /ppt/presentation.xml and the package relationships.
opc::OpcPackage signed_package(int signatures = 2) {
  opc::OpcPackage package;
  opc::set_part_bytes(package, "/ppt/presentation.xml", std::string("<p/>"));
  // This entry takes index 0 and id rId0, the origin below index 1 and id rId1. StructureErrors
  // reaches the origin by that index, so swapping the two calls would damage the wrong
  // relationship.
  opc::add_relationship(package.package_relationships, rel_type::kOfficeDocument,
                        "ppt/presentation.xml");
  opc::add_relationship(package.package_relationships, rel_type::kSignatureOrigin,
                        "_xmlsignatures/origin.sigs");
  opc::set_part_bytes(package, "/_xmlsignatures/origin.sigs", std::string());
  opc::RelationshipSet origin;
  for (int i = 1; i <= signatures; ++i) {
    std::string name = "sig" + std::to_string(i) + ".xml";
    // The target is relative to the origin part: sig1.xml resolves to /_xmlsignatures/sig1.xml,
    // the name the bytes are stored under just below.
    opc::add_relationship(origin, rel_type::kSignature, name);
    // The reference carries a content type query after the part name. The part is found only once
    // the query is cut off, which the intact case of SignatureStateFromReferences depends on.
    opc::set_part_bytes(package, "/_xmlsignatures/" + name,
                        signature_xml("/ppt/presentation.xml?ContentType=x"));
  }
  opc::set_part_relationships(package, "/_xmlsignatures/origin.sigs", origin);
  return package;
}

TEST(SignatureInventory, FindsOriginAndSignatures) {
  opc::OpcPackage unsigned_package;
  auto none = inventory_embedded_content(unsigned_package);
  // The result has two layers: the outer one says whether the inventory succeeded, the inner one
  // whether there is a signature. An unsigned package is a success with an empty inner value.
  ASSERT_TRUE(none);
  EXPECT_FALSE(*none);

  auto inventory = inventory_embedded_content(signed_package());
  ASSERT_TRUE(inventory) << inventory.error().message();
  ASSERT_TRUE(*inventory);
  EXPECT_EQ((*inventory)->origin_part, "/_xmlsignatures/origin.sigs");
  EXPECT_EQ((*inventory)->signature_parts,
            (std::vector<std::string>{"/_xmlsignatures/sig1.xml", "/_xmlsignatures/sig2.xml"}));
}

// Known sources are carried from commit to commit: they follow the sets
// that changed, and a name among them whose set is gone counts as nothing.
TEST(SignatureInventory, SourcesFollowChangedSets) {
  opc::OpcPackage package = signed_package();
  const SignatureSources sources = signature_sources(package);
  // The package's own set holds the origin relationship but is not listed: a source is a part
  // whose set holds a relationship of the signature type.
  EXPECT_EQ(sources, (SignatureSources{"/_xmlsignatures/origin.sigs"}));

  // A slide gains a misplaced signature relationship; the origin set goes.
  opc::RelationshipSet slide;
  // No part has the name this resolves to, /ppt/slides/sig9.xml. The slide still becomes a source,
  // since the relationship type decides and not the target.
  opc::add_relationship(slide, rel_type::kSignature, "sig9.xml");
  opc::set_part_relationships(package, "/ppt/slides/slide1.xml", slide);
  opc::remove_part_relationships(package, "/_xmlsignatures/origin.sigs");
  const std::vector<std::string> changed = {"/_xmlsignatures/origin.sigs", "/ppt/slides/slide1.xml"};
  // The carried list must equal a full scan of the edited package. The next check pins the scan to
  // a literal, so that two equally wrong answers cannot pass.
  EXPECT_EQ(signature_sources_after(sources, package, changed), signature_sources(package));
  EXPECT_EQ(signature_sources(package), (SignatureSources{"/ppt/slides/slide1.xml"}));

  // Given the package the known sources describe, a changed set that held
  // none there is read where its list changed: a new entry at either end or
  // between is found, and a set that only lost entries holds none.
  for (std::size_t at : {0u, 2u, 4u}) {
    SCOPED_TRACE(at);
    opc::OpcPackage before = signed_package();
    opc::RelationshipSet kept;
    // Four entries make the tested positions 0, 2 and 4 the front, the middle and the very end of
    // the list.
    for (int i = 0; i < 4; ++i) opc::add_relationship(kept, rel_type::kSlideLayout, "x" + std::to_string(i) + ".xml");
    opc::set_part_relationships(before, "/ppt/slides/slide1.xml", kept);
    opc::set_part_relationships(before, "/ppt/slides/slide2.xml", kept);
    const SignatureSources known = signature_sources(before);
    // The edits go to a copy, because before is handed over below as the state that known
    // describes and must keep its old lists.
    opc::OpcPackage after = before;
    opc::part_relationships_mut(after, "/ppt/slides/slide1.xml")
        ->relationships.insert(at, {"rId99", std::string(rel_type::kSignature), "sig9.xml", std::nullopt});
    // Slide 2 loses entries from inside its list and gains none, so it counts as changed without
    // becoming a source.
    opc::part_relationships_mut(after, "/ppt/slides/slide2.xml")->relationships.erase(1, 2);
    // Here the origin set stays but is empty, where the earlier step removed it altogether. Either
    // way the origin must drop out of the sources.
    opc::set_part_relationships(after, "/_xmlsignatures/origin.sigs", opc::RelationshipSet{});
    const std::vector<std::string> edited = {"/_xmlsignatures/origin.sigs", "/ppt/slides/slide1.xml",
                                             "/ppt/slides/slide2.xml"};
    EXPECT_EQ(signature_sources_after(known, after, edited, &before), signature_sources(after));
    EXPECT_EQ(signature_sources(after), (SignatureSources{"/ppt/slides/slide1.xml"}));
  }

  // A known source whose set is gone is passed over, as the package's own
  // sources would have it.
  opc::OpcPackage without_origin_set = signed_package();
  opc::remove_part_relationships(without_origin_set, "/_xmlsignatures/origin.sigs");
  // The package relationships still point to the origin, so the inventory has to fail. The stale
  // source list must lead to the same message as a list worked out afresh.
  auto stale = inventory_embedded_content(without_origin_set, sources);
  auto fresh = inventory_embedded_content(without_origin_set);
  ASSERT_FALSE(stale);
  ASSERT_FALSE(fresh);
  EXPECT_EQ(stale.error().message(), fresh.error().message());
  opc::OpcPackage plain;
  auto none = inventory_embedded_content(plain, SignatureSources{"/gone.xml"});
  ASSERT_TRUE(none);
  EXPECT_FALSE(*none);
}

TEST(SignatureInventory, MarkerIsWrittenOnce) {
  opc::OpcPackage package = signed_package();
  // With false the call succeeds and leaves the relationships alone, so callers can pass the
  // broken state straight through.
  ASSERT_TRUE(write_signature_invalidation_marker(package, false));
  EXPECT_EQ(opc::relationships_of_type(package.package_relationships.relationships,
                                       rel_type::kInvalidatedSignature).size(), 0u);
  ASSERT_TRUE(write_signature_invalidation_marker(package, true));
  // The second call finds the marker of the first and adds no other, which keeps repeated commits
  // from piling up markers.
  ASSERT_TRUE(write_signature_invalidation_marker(package, true));
  auto markers = opc::relationships_of_type(package.package_relationships.relationships,
                                            rel_type::kInvalidatedSignature);
  ASSERT_EQ(markers.size(), 1u);
  EXPECT_EQ(markers[0]->target, "_xmlsignatures/origin.sigs");
  // The signed part is still there and its reference still resolves, so the marker alone is enough
  // for the signatures to count as broken.
  EXPECT_TRUE(decide_signatures_broken(package));

  opc::OpcPackage plain;
  // Without a signature there is nothing to invalidate: the call succeeds and the relationship
  // list stays empty.
  ASSERT_TRUE(write_signature_invalidation_marker(plain, true));
  EXPECT_TRUE(plain.package_relationships.relationships.empty());
}

TEST(SignatureInventory, StructureErrors) {
  struct Case {
    // The cases are lambdas without captures, so they convert to a plain function pointer.
    void (*damage)(opc::OpcPackage&);
    const char* message;
  };
  const Case cases[] = {
      {[](opc::OpcPackage& p) {
         // Index 1 is the origin relationship. With it gone, the marker added next has no origin
         // to refer to.
         p.package_relationships.relationships.erase(p.package_relationships.relationships.begin() + 1);
         opc::add_relationship(p.package_relationships, rel_type::kInvalidatedSignature, "x");
       },
       "inventory embedded content failed: /: package-signature invalidation marker has no origin"},
      {[](opc::OpcPackage& p) {
         opc::RelationshipSet set;
         // The target resolves to a signature part that exists. The relationship is refused for
         // its source, which is not the origin part.
         opc::add_relationship(set, rel_type::kSignature, "../_xmlsignatures/sig1.xml");
         opc::set_part_relationships(p, "/ppt/presentation.xml", set);
       },
       "inventory embedded content failed: /ppt/presentation.xml: misplaced digital-signature "
       "relationship"},
      {[](opc::OpcPackage& p) {
         // From the package root, a leading step upwards leaves the package. Resolving the target
         // fails before the structure is judged, hence the different start of the message.
         p.package_relationships.relationships.edit(1).target = "../origin.sigs";
       },
       "resolve embedded content failed: /: relationship rId1 has an unsafe internal target "
       "../origin.sigs"},
      {[](opc::OpcPackage& p) {
         // The two signatures hold rId0 and rId1 in this set, so the unrelated entry is reported
         // as rId2.
         opc::add_relationship(*opc::part_relationships_mut(p, "/_xmlsignatures/origin.sigs"),
                               "http://schemas.openxmlformats.org/package/2006/relationships/"
                               "metadata/thumbnail", "t.jpeg");
       },
       "inventory embedded content failed: /_xmlsignatures/origin.sigs: digital-signature origin "
       "has unrelated relationship rId2"},
      {[](opc::OpcPackage& p) {
         // Index 1 is the entry for sig2.xml; after the edit both entries lead to sig1.xml.
         opc::part_relationships_mut(p, "/_xmlsignatures/origin.sigs")->relationships.edit(1).target =
             "sig1.xml";
       },
       "inventory embedded content failed: duplicate digital-signature target "
       "/_xmlsignatures/sig1.xml"},
      {[](opc::OpcPackage& p) {
         // The target differs from the origin's only in case, which is enough for a mismatch.
         opc::add_relationship(p.package_relationships, rel_type::kInvalidatedSignature,
                               "_XMLSIGNATURES/origin.sigs");
       },
       "inventory embedded content failed: /: package-signature invalidation marker does not "
       "target /_xmlsignatures/origin.sigs"},
  };
  for (const Case& c : cases) {
    opc::OpcPackage package = signed_package();
    c.damage(package);
    auto inventory = inventory_embedded_content(package);
    ASSERT_FALSE(inventory) << c.message;
    EXPECT_EQ(inventory.error().message(), c.message);
    // Writing the marker fails on the same damage, so a malformed signature structure is not
    // marked over.
    EXPECT_FALSE(write_signature_invalidation_marker(package, true));
  }
}

TEST(SignatureInventory, SignatureStateFromReferences) {
  opc::OpcPackage intact = signed_package(1);
  EXPECT_FALSE(decide_signatures_broken(intact));

  opc::OpcPackage missing = signed_package(1);
  // No part has this name, whether the escaped dot is decoded or left as it is.
  opc::set_part_bytes(missing, "/_xmlsignatures/sig1.xml", signature_xml("/ppt/gone%2Exml"));
  EXPECT_TRUE(decide_signatures_broken(missing));

  opc::OpcPackage relationships = signed_package(1);
  // The package's own relationships have the ids rId0 and rId1, so rId9 matches neither, and still
  // the signature counts as intact.
  opc::set_part_bytes(relationships, "/_xmlsignatures/sig1.xml",
                      signature_xml("/_rels/.rels", "rId9"));
  EXPECT_FALSE(decide_signatures_broken(relationships));  // the root set is never broken
  opc::RelationshipSet set;
  opc::add_relationship(set, rel_type::kSlideMaster, "slideMasters/slideMaster1.xml");
  opc::set_part_relationships(relationships, "/ppt/presentation.xml", set);
  // For the set of a part the id does matter: the set exists, but its one relationship is rId0, so
  // rId9 is missing and the signature is broken.
  opc::set_part_bytes(relationships, "/_xmlsignatures/sig1.xml",
                      signature_xml("/ppt/_rels/presentation.xml.rels", "rId9"));
  EXPECT_TRUE(decide_signatures_broken(relationships));
  // The same reference with the id that is present turns the answer back, which shows that the
  // state is worked out anew from the package at each call.
  opc::set_part_bytes(relationships, "/_xmlsignatures/sig1.xml",
                      signature_xml("/ppt/_rels/presentation.xml.rels",
                                    set.relationships[0].id));
  EXPECT_FALSE(decide_signatures_broken(relationships));

  opc::OpcPackage unreadable = signed_package(1);
  // A document cut off inside its first tag yields no reference that could be missing, so it does
  // not count as broken.
  opc::set_part_bytes(unreadable, "/_xmlsignatures/sig1.xml", std::string("<Signature"));
  EXPECT_FALSE(decide_signatures_broken(unreadable));
}

}  // namespace
}  // namespace quarn::core
