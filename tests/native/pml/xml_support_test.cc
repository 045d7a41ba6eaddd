#include <gtest/gtest.h>

#include <vector>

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

// A snapshot lists the prefixed bindings in force sorted by prefix, the
// innermost declaration of each, then the default namespace last.
TEST(PmlNamespaceSnapshot, SortsPrefixesAndPutsTheDefaultLast) {
  using Bindings = NamespaceBindings;
  struct Case {
    const char* name;
    std::vector<Bindings> frames;  // outermost first
    Bindings snapshot;
  };
  const Case cases[] = {
      {"none", {}, {}},
      {"default alone", {{{"", "urn:d"}}}, {{"", "urn:d"}}},
      {"prefixes sorted", {{{"p", "urn:p"}, {"a", "urn:a"}}}, {{"a", "urn:a"}, {"p", "urn:p"}}},
      {"default last",
       {{{"", "urn:d"}, {"r", "urn:r"}}, {{"a", "urn:a"}}},
       {{"a", "urn:a"}, {"r", "urn:r"}, {"", "urn:d"}}},
      {"inner declaration wins",
       {{{"a", "urn:outer"}, {"", "urn:d1"}}, {{"", "urn:d2"}, {"a", "urn:inner"}}},
       {{"a", "urn:inner"}, {"", "urn:d2"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NamespaceScope scope;
    for (const Bindings& frame : c.frames) scope = scope.with(frame);
    EXPECT_EQ(snapshot_namespace_scope(scope), c.snapshot);
  }
}

}  // namespace
}  // namespace quarn::pml
