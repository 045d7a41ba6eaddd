/*
 * Checks how namespace bindings pass from a parent element to its children and how names are
 * resolved against them. A scope is derived from a parent scope and a parsed start tag, then asked
 * for the namespace of an element name, an attribute name or a bare prefix. NamespaceStack does
 * the same while a Reader walks a document, with one push per start tag and one pop per end tag.
 * The tests also pin that frames are shared between scopes and that a fault in a tag's attributes
 * comes back as an error.
 */
#include "xml/namespace_scope.hh"

#include <gtest/gtest.h>

#include <algorithm>

namespace quarn::xml {
namespace {

// Parses the outline of the tag but not its attribute values: a tag holding "&bad;" gets through
// here and is refused later by child_namespace_scope.
StartTag namespace_scope_tag_of(std::string_view text) { return parse_start_tag(text).value(); }

// Keeps an unbound name apart from one bound to the empty namespace, which gives an empty string.
std::string ns(std::optional<std::string_view> v) { return v ? std::string(*v) : "<none>"; }

TEST(NamespaceScope, DerivedScopes) {
  NamespaceScope doc;
  auto root = child_namespace_scope(doc, namespace_scope_tag_of("<r xmlns=\"urn:d\" xmlns:a=\"urn:a\">"));
  ASSERT_TRUE(root);
  struct Case {
    std::string_view tag;
    std::string_view name;
    bool attribute;
    std::string want;
  };
  const Case cases[] = {
      {"<a:x a:b=\"1\">", "a:b", true, "urn:a"},
      {"<x xmlns:a=\"urn:own\" a:b=\"1\">", "a:b", true, "urn:own"},  // own declaration applies
      {"<x>", "x", false, "urn:d"},
      {"<x xmlns=\"\">", "x", false, ""},                             // empty default
      {"<x>", "b", true, "<none>"},                                   // unprefixed attribute
      {"<x xmlns:p=\"urn:1\" xmlns:p=\"urn:2\">", "p:y", false, "<none>"},
      {"<x>", "xml:space", true, "<none>"},
      {"<x xmlns:xml=\"urn:x\">", "xml:space", true, "urn:x"},
      {"<x>", "a:b:c", false, "urn:a"},                               // first colon splits
      {"<x>", "q:y", false, "<none>"},
      {"<x xmlns:e=\"\">", "e:y", false, ""},
  };
  for (const auto& c : cases) {
    auto s = child_namespace_scope(*root, namespace_scope_tag_of(c.tag));
    if (!s) {
      // A repeated declaration is a repeated attribute.
      EXPECT_EQ(c.want, "<none>") << c.tag;
      // The tag declaring p twice ends here, since no scope exists to resolve p:y in.
      EXPECT_EQ(s.error().kind(), OxmlError::Kind::XmlAttr);
      continue;
    }
    auto got = c.attribute ? resolve_attribute_namespace(*s, c.name)
                           : resolve_element_namespace(*s, c.name);
    EXPECT_EQ(ns(got), c.want) << c.tag << " " << c.name;
  }
}

TEST(NamespaceScope, SiblingsDoNotSeeDeclarations) {
  std::string_view in =
      "<r xmlns:a=\"urn:a\"><x xmlns:a=\"urn:other\" xmlns:z=\"urn:z\"/><y/></r>";
  Reader reader(in);
  NamespaceStack stack;
  std::vector<std::string> seen;
  for (;;) {
    auto ev = reader.next();
    ASSERT_TRUE(ev);
    if (ev->kind == EventKind::kEof) break;
    if (ev->kind == EventKind::kStart) {
      ASSERT_TRUE(stack.push(ev->tag()));
    } else if (ev->kind == EventKind::kEmpty) {
      // An empty element has no end event, so a push would have no matching pop. derive gives its
      // scope and leaves the stack as it was, which is why y sees urn:a again and no z.
      auto s = stack.derive(ev->tag());
      ASSERT_TRUE(s);
      seen.push_back(ns(s->lookup("a")) + "," + ns(s->lookup("z")));
    } else if (ev->kind == EventKind::kEnd) {
      EXPECT_TRUE(stack.pop());
    }
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"urn:other,urn:z", "urn:a,<none>"}));
  // The end tag of r already popped the one frame pushed, so a further pop reports false.
  EXPECT_FALSE(stack.pop());
}

TEST(NamespaceScope, FramesAreSharedNotCopied) {
  auto root = child_namespace_scope(NamespaceScope(), namespace_scope_tag_of("<r xmlns:a=\"urn:a\">")).value();
  auto plain = child_namespace_scope(root, namespace_scope_tag_of("<x b=\"1\">")).value();
  EXPECT_TRUE(plain.shares_frame_with(root));
  // A deep file with declarations at every level: each frame holds only its
  // own declaration and lookups still see the nearest one.
  NamespaceScope s = root;
  for (int i = 0; i < 2000; ++i)
    s = child_namespace_scope(s, namespace_scope_tag_of("<x xmlns:p" + std::to_string(i % 7) + "=\"urn:" +
                                        std::to_string(i) + "\">"))
            .value();
  // The last i below 2000 that is divisible by 7 is 1995, so that is the nearest p0.
  EXPECT_EQ(ns(s.lookup("p0")), "urn:1995");
  EXPECT_EQ(ns(s.lookup("a")), "urn:a");
  const auto snapshot = s.bindings();
  // Seven prefixes p0 to p6 and the root's a: shadowed declarations are not listed again.
  EXPECT_EQ(snapshot.size(), 8u);
  EXPECT_EQ(snapshot.capacity(), snapshot.size());
  EXPECT_TRUE(std::is_sorted(snapshot.begin(), snapshot.end()));
  // A snapshot taken after holds only its own scope's bindings.
  EXPECT_EQ(root.bindings().size(), root.bindings().capacity());
  EXPECT_LT(root.bindings().size(), snapshot.size());
}

TEST(NamespaceScope, ErrorsOfTheTagAreReturned) {
  auto s = child_namespace_scope(NamespaceScope(), namespace_scope_tag_of("<x xmlns:a=\"&bad;\">"));
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error().kind(), OxmlError::Kind::Xml);
  // A bad value fails the scope even in an attribute that declares no namespace.
  auto s2 = child_namespace_scope(NamespaceScope(), namespace_scope_tag_of("<x v=\"&#0;\">"));
  EXPECT_FALSE(s2);
}

TEST(NamespaceScope, NewScopeFromPairs) {
  auto s = new_namespace_scope({{"a", "urn:1"}, {"", "urn:d"}, {"a", "urn:2"}});
  // Of two pairs with the same prefix the later one wins.
  EXPECT_EQ(ns(s.lookup("a")), "urn:2");
  EXPECT_EQ(ns(s.default_namespace()), "urn:d");
  EXPECT_EQ(ns(NamespaceScope().default_namespace()), "<none>");
}

}  // namespace
}  // namespace quarn::xml
