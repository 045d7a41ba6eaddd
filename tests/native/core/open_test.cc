#include "core/open.hh"

#include <gtest/gtest.h>

#include "core/build.hh"
#include "deck_fixture.hh"
#include "opc/parallel.hh"
#include "opc/package_writer.hh"

namespace quarn::core {
namespace {

const std::string kBroken = "<p:sld xmlns:p=\"http://schemas.openxmlformats.org/presentationml/2006/main\"><p:cSld>";

struct Damage {
  const char* part;
  bool remove;  // else replaced by bytes that do not read
};

// The open's error as text, or "(opened)" with the written bytes.
std::string open_result(const std::vector<Damage>& damages, std::string* written) {
  opc::OpcPackage package = testing::deck_package(8);
  for (const Damage& d : damages) {
    if (d.remove) {
      opc::remove_part_bytes(package, d.part);
    } else {
      opc::set_part_bytes(package, d.part, kBroken);
    }
  }
  auto bytes = opc::write_package_zip(package);
  if (!bytes) return "(unwritable) " + bytes.error().message();
  auto opened = open_presentation_bytes(*bytes);
  if (!opened) return opened.error().message();
  auto out = presentation_to_bytes(*opened);
  if (!out) return "(no bytes) " + out.error().message();
  *written = std::move(*out);
  return "(opened)";
}

// Parts are parsed on several threads; what the open reports is the first
// failure in document order (layouts, then masters, then slides in their
// list), and what it writes is the same, whatever the thread count.
TEST(OpenTest, ReportsTheFirstFailureInDocumentOrderOnAnyThreadCount) {
  const struct {
    const char* what;
    std::vector<Damage> damages;
    const char* names;  // the part the error must name; null when it opens
  } cases[] = {
      {"intact", {}, nullptr},
      {"two slides", {{"/ppt/slides/slide5.xml", false}, {"/ppt/slides/slide3.xml", false}},
       "/ppt/slides/slide3.xml"},
      {"a late slide and a layout", {{"/ppt/slides/slide8.xml", false},
                                     {"/ppt/slideLayouts/slideLayout2.xml", false}},
       "/ppt/slideLayouts/slideLayout2.xml"},
      {"a missing slide before a broken one", {{"/ppt/slides/slide6.xml", false},
                                               {"/ppt/slides/slide2.xml", true}},
       "/ppt/slides/slide2.xml"},
      {"a broken slide before a missing one", {{"/ppt/slides/slide1.xml", false},
                                               {"/ppt/slides/slide7.xml", true}},
       "/ppt/slides/slide1.xml"},
  };
  for (const auto& c : cases) {
    std::string reference_bytes;
    opc::set_worker_limit(1);
    const std::string reference = open_result(c.damages, &reference_bytes);
    if (c.names == nullptr) {
      EXPECT_EQ(reference, "(opened)") << c.what;
      EXPECT_FALSE(reference_bytes.empty()) << c.what;
    } else {
      EXPECT_NE(reference.find(c.names), std::string::npos) << c.what << ": " << reference;
    }
    for (unsigned workers : {2u, 8u}) {
      opc::set_worker_limit(workers, 0);
      std::string bytes;
      EXPECT_EQ(open_result(c.damages, &bytes), reference) << c.what << " on " << workers;
      EXPECT_EQ(bytes, reference_bytes) << c.what << " on " << workers;
    }
  }
  opc::set_worker_limit(0);
}

}  // namespace
}  // namespace quarn::core
