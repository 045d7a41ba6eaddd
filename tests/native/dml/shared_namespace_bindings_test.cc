#include "dml/shared_namespace_bindings.hh"

#include <gtest/gtest.h>

#include "dml/shape_properties.hh"
#include "xml/attribute_facts.hh"

namespace quarn::dml {
namespace {

const std::string kMainUri(kDrawingMlNamespace);
const std::string kPmlUri = "http://schemas.openxmlformats.org/presentationml/2006/main";

NamespaceBindings slide_bindings() {
  return {{"a", kMainUri}, {"r", std::string(kRelationshipsNamespace)}, {"p", kPmlUri}};
}

ShapeProperties shared_namespace_bindings_read_ok(std::string_view source, const NamespaceBindings& parent) {
  auto sp = read_shape_properties(source, parent);
  EXPECT_TRUE(sp) << fmt_shape_properties_error(sp.error());
  return sp ? std::move(*sp) : ShapeProperties{};
}

// Shapes read in equal bindings (each caller holding its own copy) keep one
// list; a shape that declares keeps a list of its own.
TEST(SharedNamespaceBindings, ShapesInOneScopeKeepOneList) {
  const NamespaceBindings first_copy = slide_bindings();
  const NamespaceBindings second_copy = slide_bindings();
  const ShapeProperties a = shared_namespace_bindings_read_ok("<p:spPr><a:xfrm/></p:spPr>", first_copy);
  const ShapeProperties b = shared_namespace_bindings_read_ok("<p:spPr bwMode=\"auto\"><a:ln/></p:spPr>", second_copy);
  EXPECT_EQ(a.namespaces, first_copy);
  EXPECT_TRUE(a.namespaces.shares(b.namespaces));

  const ShapeProperties own = shared_namespace_bindings_read_ok("<p:spPr xmlns:x=\"urn:x\" xmlns:p=\"urn:p2\"/>", first_copy);
  NamespaceBindings expected = slide_bindings();
  expected[2].second = "urn:p2";  // a redeclaration replaces in place
  expected.emplace_back("x", "urn:x");
  EXPECT_EQ(own.namespaces, expected);
  EXPECT_FALSE(own.namespaces.shares(a.namespaces));
  // The parent's own list is left as it was.
  EXPECT_EQ(first_copy, slide_bindings());
}

// More scopes than are remembered at once, read in turn: each shape still
// keeps its own scope's bindings.
TEST(SharedNamespaceBindings, ManyScopesInTurn) {
  std::vector<NamespaceBindings> scopes;
  for (int i = 0; i < 20; ++i) {
    NamespaceBindings s = slide_bindings();
    s.emplace_back("n", "urn:n" + std::to_string(i % 11));
    scopes.push_back(std::move(s));
  }
  std::vector<ShapeProperties> read;
  for (int round = 0; round < 3; ++round) {
    for (const NamespaceBindings& s : scopes) read.push_back(shared_namespace_bindings_read_ok("<p:spPr/>", s));
  }
  for (std::size_t i = 0; i < read.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(read[i].namespaces, scopes[i % scopes.size()]);
  }
}

// A change to one record's bindings is seen by that record alone.
TEST(SharedNamespaceBindings, EditingCopiesASharedList) {
  ShapeProperties a = shared_namespace_bindings_read_ok("<p:spPr/>", slide_bindings());
  const ShapeProperties b = shared_namespace_bindings_read_ok("<p:spPr/>", slide_bindings());
  ASSERT_TRUE(a.namespaces.shares(b.namespaces));
  ShapeProperties copy = a;
  copy.namespaces.edit().emplace_back("q", "urn:q");
  EXPECT_EQ(a.namespaces, slide_bindings());
  EXPECT_EQ(b.namespaces, slide_bindings());
  EXPECT_EQ(copy.namespaces.size(), 4u);
  EXPECT_NE(copy.namespaces, a.namespaces);
  // Equal lists held apart compare equal; an empty one equals no list.
  SharedNamespaceBindings apart(slide_bindings());
  EXPECT_FALSE(apart.shares(a.namespaces));
  EXPECT_EQ(apart, a.namespaces);
  SharedNamespaceBindings none;
  EXPECT_EQ(none, SharedNamespaceBindings(NamespaceBindings{}));
  none.edit().emplace_back("", "urn:d");
  EXPECT_EQ(none, (NamespaceBindings{{"", "urn:d"}}));
}

// The shared road and the full walk of every start tag give the same record,
// the same output and the same fault.
TEST(SharedNamespaceBindings, SameRecordsAndFaultsAsTheFullWalk) {
  const NamespaceBindings foreign_a = {{"a", "urn:x"}, {"p", kPmlUri}};
  const struct {
    const char* name;
    NamespaceBindings parent;
    const char* source;
    bool fails;
  } cases[] = {
      {"inherits", slide_bindings(), "<p:spPr bwMode=\"auto\"><a:xfrm/><a:ln w=\"1\"/></p:spPr>", false},
      {"standalone", {}, "<p:spPr><a:noFill/></p:spPr>", false},
      {"declares", slide_bindings(), "<p:spPr xmlns:d=\"urn:d\"><d:x/></p:spPr>", false},
      {"default bound to DrawingML",
       {{"", kMainUri}, {"a", kMainUri}},
       "<spPr><solidFill/></spPr>",
       false},
      {"child declares", slide_bindings(), "<p:spPr><a:ln xmlns:a2=\"urn:y\"/></p:spPr>", false},
      {"inherited a foreign", foreign_a, "<p:spPr/>", true},
      {"a rebound", slide_bindings(), "<p:spPr xmlns:a=\"urn:x\"/>", true},
      {"repeated attribute", slide_bindings(), "<p:spPr x=\"1\" x=\"2\"/>", true},
      {"bad declaration value", slide_bindings(), "<p:spPr xmlns:x=\"&bogus;\"/>", true},
      {"unclosed", slide_bindings(), "<p:spPr><a:ln/>", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto shared = read_shape_properties(c.source, c.parent);
    auto walked = [&] {
      xml::AttributeFactsOffWhileAlive off;
      return read_shape_properties(c.source, c.parent);
    }();
    ASSERT_EQ(shared.has_value(), !c.fails);
    ASSERT_EQ(walked.has_value(), !c.fails);
    if (!shared) {
      EXPECT_EQ(fmt_shape_properties_error(shared.error()),
                fmt_shape_properties_error(walked.error()));
      continue;
    }
    // The bindings the element's own tag gives under its parent.
    auto tag = xml::parse_start_tag(c.source);
    ASSERT_TRUE(tag);
    auto expected = element_namespace_bindings(*tag, c.parent);
    ASSERT_TRUE(expected);
    EXPECT_EQ(shared->namespaces, *expected);
    EXPECT_EQ(walked->namespaces, *expected);
    EXPECT_EQ(shared->attributes, walked->attributes);
    EXPECT_TRUE(opaque_tokens_equal(shared->opaque, walked->opaque));
    auto shared_bytes = shape_properties_bytes_for_write(*shared, "p:spPr");
    auto walked_bytes = shape_properties_bytes_for_write(*walked, "p:spPr");
    ASSERT_TRUE(shared_bytes && walked_bytes);
    EXPECT_EQ(*shared_bytes, *walked_bytes);
  }
}

}  // namespace
}  // namespace quarn::dml
