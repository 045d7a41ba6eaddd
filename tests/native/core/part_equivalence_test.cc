// Source and destination parts that say the same thing: XML equal apart
// from the relationship ids it uses, relationships matched one to one and
// followed, relationship parts serialising alike.

#include "core/part_equivalence.hh"

#include <gtest/gtest.h>

#include "opc/content_types.hh"
#include "opc/relationships.hh"

namespace quarn::core {
namespace {

constexpr std::string_view kPartEquivalenceLayoutType =
    "application/vnd.openxmlformats-officedocument.presentationml.slideLayout+xml";
constexpr std::string_view kPartEquivalenceMasterType =
    "application/vnd.openxmlformats-officedocument.presentationml.slideMaster+xml";
constexpr std::string_view kImageRel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/image";
constexpr std::string_view kLayoutRel =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/slideLayout";
constexpr std::string_view kMasterRel =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/slideMaster";
// The leading space lets this string follow an element name directly, as in "<p:sldLayout" plus
// the declarations.
const std::string kPartEquivalenceNs =
    " xmlns:p=\"http://schemas.openxmlformats.org/presentationml/2006/main\""
    " xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"";

struct Rel {
  std::string id, type, target;
};

// Stores one part with its bytes and an override content type. Relationships are written out as
// XML in vector order and parsed back, so a case controls both their ids and their order.
void put(opc::OpcPackage& package, std::string name, std::string_view type, std::string bytes,
         std::vector<Rel> rels = {}) {
  opc::set_part_bytes(package, name, std::move(bytes));
  opc::set_override_content_type(package.content_types, name, type);
  // A part without relationships gets no relationship set at all, rather than an empty one.
  if (rels.empty()) return;
  std::string xml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<Relationships "
      "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
  for (const auto& r : rels) {
    // The values go in unescaped, so an id, type or target must hold no quote, ampersand or
    // less-than sign.
    xml += "<Relationship Id=\"" + r.id + "\" Type=\"" + r.type + "\" Target=\"" + r.target + "\"/>";
  }
  xml += "</Relationships>";
  auto set = opc::parse_relationships_part(xml);
  // A fatal assertion returns from this helper only: the calling test is marked failed but runs on
  // without these relationships.
  ASSERT_TRUE(set);
  opc::set_part_relationships(package, name, std::move(*set));
}

// The relationship id lands in r:embed, the one place where two layouts may differ and still be
// equivalent. The extra text goes right after p:bg, so a single space there changes the XML by one
// byte and leaves the ids alone.
std::string layout(std::string_view rid, std::string_view extra = "") {
  return "<p:sldLayout" + kPartEquivalenceNs + "><p:cSld><p:bg r:embed=\"" + std::string(rid) + "\"/>" +
         std::string(extra) + "</p:cSld></p:sldLayout>";
}

// The p:clrMap is required: a master without it is a malformed part, as the last check of
// IdsAndMissingParts shows. The list follows it and may be empty.
std::string part_equivalence_master(std::string_view list) {
  return "<p:sldMaster" + kPartEquivalenceNs + "><p:cSld/><p:clrMap bg1=\"lt1\"/>" + std::string(list) + "</p:sldMaster>";
}

// Each call starts with fresh assumptions, so nothing taken for granted in one comparison can
// reach the next. An error means a part could not be read; a plain difference is the value false.
Result<bool> equivalent(const opc::OpcPackage& s, std::string_view sp, const opc::OpcPackage& d,
                        std::string_view dp) {
  EquivalenceAssumptions assumptions;
  return parts_equivalent(s, sp, d, dp, assumptions);
}

TEST(PartEquivalence, Cases) {
  struct Case {
    std::string name;
    // Destination layout XML and relationships, image bytes and type.
    std::string destination_layout;
    // Order counts: one case swaps two otherwise equal entries and expects false.
    std::vector<Rel> destination_rels;
    std::string destination_image;
    std::string destination_image_type;
    bool expected;
  };
  const std::string png = "\x89PNG-bytes";
  // The first row is the equivalent one, with rId7 standing where the source has rId2. Each later
  // row changes one thing from it, so a wrong result points at a single rule.
  const std::vector<Case> cases = {
      {"ids differ, images equal", layout("rId7"),
       {{"rId1", std::string(kMasterRel), "../slideMasters/slideMaster1.xml"},
        {"rId7", std::string(kImageRel), "../media/other.png"}},
       png, "image/png", true},
      {"one whitespace byte", layout("rId7", " "),
       {{"rId1", std::string(kMasterRel), "../slideMasters/slideMaster1.xml"},
        {"rId7", std::string(kImageRel), "../media/other.png"}},
       png, "image/png", false},
      {"image bytes differ", layout("rId7"),
       {{"rId1", std::string(kMasterRel), "../slideMasters/slideMaster1.xml"},
        {"rId7", std::string(kImageRel), "../media/other.png"}},
       png + "!", "image/png", false},
      {"image content type differs", layout("rId7"),
       {{"rId1", std::string(kMasterRel), "../slideMasters/slideMaster1.xml"},
        {"rId7", std::string(kImageRel), "../media/other.png"}},
       png, "image/jpeg", false},
      {"relationships in another order", layout("rId7"),
       {{"rId7", std::string(kImageRel), "../media/other.png"},
        {"rId1", std::string(kMasterRel), "../slideMasters/slideMaster1.xml"}},
       png, "image/png", false},
      {"one relationship fewer", layout("rId7"), {{"rId7", std::string(kImageRel), "../media/other.png"}},
       png, "image/png", false},
  };
  // The source is built once and shared by the cases, while each case gets a destination of its
  // own.
  opc::OpcPackage source;
  put(source, "/ppt/slideLayouts/slideLayout1.xml", kPartEquivalenceLayoutType, layout("rId2"),
      {{"rId1", std::string(kMasterRel), "../slideMasters/slideMaster1.xml"},
       {"rId2", std::string(kImageRel), "../media/image1.png"}});
  put(source, "/ppt/media/image1.png", "image/png", png);
  // This master points back at the layout, so the source relationships form a cycle. The
  // destination master instead points at slideLayout9.xml, which is stored in neither package. The
  // first case can still be true only if a master's layout relationships are left out of the
  // comparison.
  put(source, "/ppt/slideMasters/slideMaster1.xml", kPartEquivalenceMasterType,
      part_equivalence_master("<p:sldLayoutIdLst><p:sldLayoutId id=\"2147483649\" r:id=\"rId1\"/></p:sldLayoutIdLst>"),
      {{"rId1", std::string(kLayoutRel), "../slideLayouts/slideLayout1.xml"}});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    opc::OpcPackage destination;
    // The layout has another part name here than in the source, and so does the image: names alone
    // make no difference.
    put(destination, "/ppt/slideLayouts/slideLayout4.xml", kPartEquivalenceLayoutType, c.destination_layout, c.destination_rels);
    put(destination, "/ppt/media/other.png", c.destination_image_type, c.destination_image);
    // A master owning other layouts (and no list at all) is still the same master.
    put(destination, "/ppt/slideMasters/slideMaster1.xml", kPartEquivalenceMasterType, part_equivalence_master(""),
        {{"rId3", std::string(kLayoutRel), "../slideLayouts/slideLayout9.xml"}});
    auto same = equivalent(source, "/ppt/slideLayouts/slideLayout1.xml", destination,
                           "/ppt/slideLayouts/slideLayout4.xml");
    ASSERT_TRUE(same) << same.error().message();
    EXPECT_EQ(*same, c.expected);
  }
}

TEST(PartEquivalence, IdsAndMissingParts) {
  opc::OpcPackage source, destination;
  // Both strings have the same elements and differ only in ids. At p:a, rId1 pairs with rId5; p:b
  // would then need rId1 to pair with rId6 as well, which a one to one matching refuses.
  const std::string twice = "<p:sldLayout" + kPartEquivalenceNs + "><p:a r:id=\"rId1\"/><p:b r:id=\"rId1\"/></p:sldLayout>";
  const std::string split = "<p:sldLayout" + kPartEquivalenceNs + "><p:a r:id=\"rId5\"/><p:b r:id=\"rId6\"/></p:sldLayout>";
  put(source, "/a.xml", kPartEquivalenceLayoutType, twice, {{"rId1", "urn:t", "x.xml"}});
  put(source, "/x.xml", "text/plain", "x");
  put(destination, "/b.xml", kPartEquivalenceLayoutType, split, {{"rId5", "urn:t", "x.xml"}});
  put(destination, "/x.xml", "text/plain", "x");
  auto same = equivalent(source, "/a.xml", destination, "/b.xml");
  ASSERT_TRUE(same);
  EXPECT_FALSE(*same) << "a source id used twice must meet one destination id";
  // The first pair is absent on both sides, the second on the destination side only. Both give
  // false and not an error, so two absent parts do not count as equal.
  for (auto [s, d] : {std::pair{"/missing.xml", "/missing.xml"}, std::pair{"/x.xml", "/none.xml"}}) {
    auto missing = equivalent(source, s, destination, d);
    ASSERT_TRUE(missing);
    EXPECT_FALSE(*missing);
  }
  auto images = equivalent(source, "/x.xml", destination, "/x.xml");
  ASSERT_TRUE(images);
  EXPECT_TRUE(*images);

  opc::OpcPackage broken;
  put(broken, "/m.xml", kPartEquivalenceMasterType, "<p:sldMaster" + kPartEquivalenceNs + "><p:cSld/></p:sldMaster>");
  // Comparing a part with itself still reports the malformed XML, so the answer is not cut short
  // when both sides are the same part.
  auto error = equivalent(broken, "/m.xml", broken, "/m.xml");
  ASSERT_FALSE(error);
  EXPECT_EQ(error.error().message(),
            "malformed PresentationML part /m.xml: missing required element: p:clrMap");
}

}  // namespace
}  // namespace quarn::core
