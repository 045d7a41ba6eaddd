#include <gtest/gtest.h>

#include "pml/namespaces.hh"
#include "pml/shape_reading.hh"
#include "test_support.hh"

namespace quarn::pml {
namespace {

using testing::printed;

NamespaceScope bound(const NamespaceScope& parent, std::string prefix, std::string_view uri) {
  return parent.with({{std::move(prefix), std::string(uri)}});
}

// A frame that passed is not taken for another: a child frame that rebinds a
// fixed prefix, a list the passing one did not check, and a failure asked
// again all still fail, in any order of asking.
TEST(CheckFixedPrefixesBound, EachFrameAndListAnsweredForItself) {
  const NamespaceScope root = testing::root_scope();
  const NamespaceScope good = bound(root, "a", kDrawingMlNs);
  const NamespaceScope bad_a = bound(good, "a", "urn:other");
  const NamespaceScope bad_r = bound(good, "r", "urn:other");
  const std::string a_conflict = "invalid value: xmlns:a conflicts with the fixed writer namespace";
  const std::string r_conflict = "invalid value: xmlns:r conflicts with the fixed writer namespace";
  struct Ask {
    const NamespaceScope* scope;
    const std::vector<std::string_view>* prefixes;
    std::string expected;
  };
  const std::vector<std::string_view> only_r = {"r"};
  const Ask asks[] = {
      {&good, &kFixedPrefixesPAMc, "ok"},
      {&good, &kFixedPrefixesPAMc, "ok"},
      {&bad_a, &kFixedPrefixesPAMc, a_conflict},
      {&good, &kFixedPrefixesPARMc, "ok"},
      {&bad_a, &kFixedPrefixesPARMc, a_conflict},
      {&bad_r, &kFixedPrefixesPAMc, "ok"},
      {&bad_r, &kFixedPrefixesPARMc, r_conflict},
      {&bad_r, &kFixedPrefixesPARMc, r_conflict},
      {&bad_r, &only_r, r_conflict},
      {&good, &only_r, "ok"},
      {&bad_r, &only_r, r_conflict},
      {&bad_a, &kFixedPrefixesPAMc, a_conflict},
      {&good, &kFixedPrefixesPAMc, "ok"},
  };
  for (std::size_t i = 0; i < std::size(asks); ++i) {
    const Ask& ask = asks[i];
    EXPECT_EQ(printed(check_fixed_prefixes_bound(*ask.scope, *ask.prefixes)), ask.expected)
        << "ask " << i;
  }
}

}  // namespace
}  // namespace quarn::pml
