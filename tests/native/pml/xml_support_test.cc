#include <gtest/gtest.h>

#include "pml/xml_support.hh"

namespace quarn::pml {
namespace {

// The part after the last colon, not the first; a name without one whole.
TEST(PmlLocalName, CutsAtTheLastColon) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"p:sp", "sp"}, {"sp", "sp"}, {"", ""},    {":", ""},
      {"a:", ""},     {":b", "b"},  {"a:b:c", "c"}, {"a::", ""},
  };
  for (const auto& [qname, local] : cases) {
    const std::string_view got = local_name(qname);
    EXPECT_EQ(got, local) << qname;
    // A view of the name's own bytes, at its end.
    EXPECT_EQ(got.data() + got.size(), qname.data() + qname.size()) << qname;
  }
}

}  // namespace
}  // namespace quarn::pml
