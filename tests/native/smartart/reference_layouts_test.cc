// The reference layout definitions the engine draws natively: each reads
// and passes its family's profile walk, meeting every profile once.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "smartart/topology_profiles.hh"

namespace quarn::smartart {
namespace {

std::string read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(ReferenceLayouts, ReadAndPassTheirProfiles) {
  struct Case { const char* file; pml::SmartArtLayoutFamily::Kind family; };
  const Case cases[] = {{"list1.xml", pml::SmartArtLayoutFamily::Kind::List1},
                        {"pyramid1.xml", pml::SmartArtLayoutFamily::Kind::Pyramid1},
                        {"matrix1.xml", pml::SmartArtLayoutFamily::Kind::Matrix1},
                        {"hierarchy1.xml", pml::SmartArtLayoutFamily::Kind::Hierarchy1},
                        {"CircleRelationship.xml", pml::SmartArtLayoutFamily::Kind::CircleRelationship}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string bytes = read_file(std::filesystem::path(QUARN_SOURCE_DIR) / "data/smartart" / c.file);
    ASSERT_FALSE(bytes.empty());
    auto d = pml::read_layout_definition(bytes);
    ASSERT_TRUE(d) << xml::to_string(d.error());
    EXPECT_EQ(d->family.kind, c.family);
    ASSERT_TRUE(d->render.root);
    EXPECT_EQ(select_topology_family(d->family, *d->render.root), std::nullopt);
  }
}

}  // namespace
}  // namespace quarn::smartart
