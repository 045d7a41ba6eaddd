// Table-style import's small decisions: id rewrites in place, equivalent
// styles, fresh ids, carried relationships given once per destination Id,
// and the errors the import reports.

#include "core/table_style_ids.hh"

#include <gtest/gtest.h>

#include "opc/content_types.hh"

namespace quarn::core {
namespace {

// Calls the style-id, relationship and error helpers directly and compares whole results or
// message texts, mostly by looping over rows of input and expected output. Pure string helpers get
// literal XML and ids, while the relationship and list-part tests build small packages in memory.
// Two builders feed them: rel fills a relationship struct by hand, and rels sends XML through the
// real relationship parser. No state passes between tests. Within the image test order matters,
// because a late step changes the source package that earlier rows rely on.
TEST(TableStyleIds, ReplaceTheStyleIdValueOnly) {
  struct Case {
    // Rows are filled by position and all four fields are strings, so swapping style and expected
    // would still compile.
    std::string name, style, id, expected;
  };
  // The nested a:x carries the same {A} and keeps it, so the rewrite stays in the opening tag of
  // the style. The row whose styleName value is the word styleId would break a plain text search,
  // which would hit that value first. The new id goes in exactly as given, as c&d shows.
  const std::vector<Case> cases = {
      {"double quotes", "<a:tblStyle styleId=\"{A}\" styleName=\"n\"><a:x styleId=\"{A}\"/></a:tblStyle>", "{B}",
       "<a:tblStyle styleId=\"{B}\" styleName=\"n\"><a:x styleId=\"{A}\"/></a:tblStyle>"},
      {"single quotes kept", "<a:tblStyle styleId='{A}'/>", "{B}", "<a:tblStyle styleId='{B}'/>"},
      {"name first, empty tag", "<a:tblStyle styleName=\"styleId\" styleId=\"x\"/>", "y",
       "<a:tblStyle styleName=\"styleId\" styleId=\"y\"/>"},
      {"prefixed attribute is not it", "<a:tblStyle p:styleId=\"1\" styleId=\"2\"/>", "3",
       "<a:tblStyle p:styleId=\"1\" styleId=\"3\"/>"},
      {"escapes replaced, new id unescaped", "<a:tblStyle styleId=\"a&amp;b\"/>", "c&d",
       "<a:tblStyle styleId=\"c&d\"/>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto out = replace_table_style_id_attribute(c.style, c.id);
    // The check must come before *out is read, since a failed result has no value. It also ends
    // the whole test at the first row that fails.
    ASSERT_TRUE(out) << xml::to_string(out.error());
    EXPECT_EQ(*out, c.expected);
  }
  // A prefixed p:styleId alone counts as a missing attribute. A single leading space is enough to
  // report the element itself as missing, so the text must begin with the style's own tag.
  const std::vector<std::pair<std::string, std::string>> refused = {
      {"<a:tblStyle p:styleId=\"1\"/>", "missing required element: a:tblStyle/@styleId"},
      {" <a:tblStyle styleId=\"1\"/>", "missing required element: a:tblStyle"},
      {"<!-- c -->", "missing required element: a:tblStyle"},
  };
  for (const auto& [style, message] : refused) {
    auto out = replace_table_style_id_attribute(style, "x");
    ASSERT_FALSE(out);
    EXPECT_EQ(xml::to_string(out.error()), message);
  }
  // An unquoted value is a syntax error, not an absent attribute, so it has its own kind. The
  // message text is left open here.
  EXPECT_EQ(replace_table_style_id_attribute("<a:tblStyle styleId=1/>", "x").error().kind(),
            xml::OxmlError::Kind::XmlAttr);
}

TEST(TableStyleIds, EquivalentStyleIsTheFirstMatch) {
  // Order matters in this list. The unreadable entry comes first to show that it is passed over
  // without ending the search, {D1} and {D2} have the same body so that a tie exists, and {D3}
  // differs in its body.
  const std::vector<dml::TableStyleEntry> entries = {
      {"bad", "not a tag"},
      {"{D1}", "<a:tblStyle styleId=\"{D1}\"><a:wholeTbl/></a:tblStyle>"},
      {"{D2}", "<a:tblStyle styleId=\"{D2}\"><a:wholeTbl/></a:tblStyle>"},
      {"{D3}", "<a:tblStyle styleId=\"{D3}\"><a:band1H/></a:tblStyle>"},
  };
  // The styles differ in their ids alone: with {S} and {D1} set aside, both read as a style
  // holding a:wholeTbl. {D2} would match as well, but the earlier entry wins.
  const auto* found = find_equivalent_table_style(entries, "{S}", "<a:tblStyle styleId=\"{S}\"><a:wholeTbl/></a:tblStyle>");
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->style_id, "{D1}");
  // One space before the slash means the same XML but different text, and no match is found.
  // Equivalence is therefore textual, apart from the id.
  EXPECT_EQ(find_equivalent_table_style(entries, "{S}", "<a:tblStyle styleId=\"{S}\"><a:wholeTbl /></a:tblStyle>"),
            nullptr);
  EXPECT_EQ(find_equivalent_table_style({}, "{S}", "x"), nullptr);
}

TEST(TableStyleIds, FreshIdsSkipThoseInUse) {
  struct Case {
    // The counter is both input and output: the call moves it past the number it used, so the next
    // call starts from there.
    std::uint64_t counter;
    std::set<std::string> in_use;
    std::string expected;
    std::uint64_t counter_after;
  };
  // The counter fills the last group in upper-case hex, padded to twelve digits: 26 gives
  // 00000000001A and leaves 27. With the ids for 0 and 1 taken, the call tries 0, 1 and 2, returns
  // the id for 2 and leaves 3. Twelve digits is a minimum width, so the largest 64-bit value
  // prints sixteen F digits, and the unsigned counter then wraps to 0.
  const std::vector<Case> cases = {
      {0, {}, "{00000000-0000-4000-8001-000000000000}", 1},
      {26, {}, "{00000000-0000-4000-8001-00000000001A}", 27},
      {0, {"{00000000-0000-4000-8001-000000000000}", "{00000000-0000-4000-8001-000000000001}"},
       "{00000000-0000-4000-8001-000000000002}", 3},
      {0xFFFFFFFFFFFFull, {}, "{00000000-0000-4000-8001-FFFFFFFFFFFF}", 0x1000000000000ull},
      {~0ull, {}, "{00000000-0000-4000-8001-FFFFFFFFFFFFFFFF}", 0},
  };
  for (const auto& c : cases) {
    // The row is const and the function advances its argument, so it needs a local copy to change.
    std::uint64_t counter = c.counter;
    EXPECT_EQ(fresh_table_style_id(counter, c.in_use), c.expected);
    EXPECT_EQ(counter, c.counter_after);
  }
}

// Parameters run id, target, type so that type can have a default, while the struct is filled as
// id, type, target. The empty last field means no target mode is set.
opc::Relationship rel(std::string id, std::string target, std::string type = "image") {
  return {std::move(id), std::move(type), std::move(target), std::nullopt};
}

TEST(TableStyleIds, CarriedRelationshipsYieldEachDestinationIdOnce) {
  const std::vector<opc::Relationship> source = {rel("rId1", "../media/a.png"), rel("rId2", "../media/b.png"),
                                                 rel("rId3", "../media/c.png"), rel("rId4", "../media/d.png"),
                                                 rel("rId5", "http://x", "link")};
  // The images have other names here than in the source list. That lets the result show which side
  // a yielded target comes from.
  const std::vector<opc::Relationship> destination = {rel("rId7", "../media/image3.png"),
                                                      rel("rId8", "../media/image9.png"),
                                                      rel("rId9", "http://x", "link")};
  // rId1 and rId2 lead to one image this import added; rId3 is not carried;
  // rId4 maps to an Id left out.
  const std::map<std::string, std::string> ids = {
      {"rId1", "rId7"}, {"rId2", "rId7"}, {"rId4", "rId8"}, {"rId5", "rId9"}};
  // Walking the source in order: rId1 yields rId7, rId2 maps to rId7 again and is skipped, rId3
  // has no mapping, rId4 maps to the excluded rId8, and rId5 yields rId9. Two relationships come
  // out of five.
  CarriedRelationships carried(source, ids, {"rId8"}, destination);
  std::vector<opc::Relationship> out;
  while (auto next = carried.next()) out.push_back(*next);
  // The first target is image3.png, the destination's name, not a.png from the source.
  EXPECT_EQ(out, (std::vector<opc::Relationship>{rel("rId7", "../media/image3.png"),
                                                 rel("rId9", "http://x", "link")}));
  // The source copy is marked External while the destination's rId9 has no mode. Getting External
  // back shows that the mode is taken from the source relationship.
  opc::Relationship external = source[4];
  external.target_mode = "External";
  const std::vector<opc::Relationship> one = {external};
  CarriedRelationships kept(one, ids, {}, destination);
  auto first = kept.next();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->target_mode, "External");
  EXPECT_FALSE(kept.next());
}

TEST(TableStyleIds, KeysResolveInTheRenderersOrder) {
  const std::string medium2_accent2 = "{21E4AEA4-8DFA-4A89-87EB-49C32662AFE0}";
  const std::string medium2_accent1 = "{5C22544A-7EE6-4342-B048-85BDC9FD1C3A}";
  // The def is written {own} and the entry {OWN}, so finding the default's style depends on
  // ignoring case. The resolved key keeps the def's spelling.
  dml::TableStyleListOutline with_def;
  with_def.def = "{own}";
  with_def.styles = {{"{OWN}", "<a:tblStyle styleId=\"{OWN}\"/>"}, {"{X}", "<a:tblStyle styleId=\"{X}\"/>"}};
  // This list defines no styles, so its def can be found in the built-in catalogue and nowhere
  // else.
  dml::TableStyleListOutline builtin_def;
  builtin_def.def = medium2_accent1;
  dml::TableStyleListOutline empty;
  using Key = std::optional<std::string>;
  struct Case {
    std::string name;
    Key key;
    const dml::TableStyleListOutline* source;
    Key expected;
  };
  // A key found in the list wins and is returned as the caller wrote it: {x} matches {X} but stays
  // {x}. Next comes a built-in id, matched with exact case. After that the list's def is tried,
  // and here the two fallbacks differ: an unknown key accepts a def that the list itself defines,
  // while an absent key also accepts one known from the catalogue.
  const std::vector<Case> cases = {
      {"in the list, any case", "{x}", &with_def, "{x}"},
      {"built-in key the list lacks stays itself", medium2_accent2, &with_def, medium2_accent2},
      {"unknown key: the list's def", "{NOPE}", &with_def, "{own}"},
      {"no key: the list's def", std::nullopt, &with_def, "{own}"},
      {"no key: def only in the catalogue", std::nullopt, &builtin_def, medium2_accent1},
      {"unknown key: def only in the catalogue is not used", "{NOPE}", &builtin_def, std::nullopt},
      {"no key, no def", std::nullopt, &empty, std::nullopt},
      {"built-in key, empty list", medium2_accent2, &empty, medium2_accent2},
      {"built-in ids are matched as written", "{21e4aea4-8dfa-4a89-87eb-49c32662afe0}", &empty, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(resolve_table_style_key(c.key, *c.source), c.expected);
  }
  EXPECT_EQ(upper_case_style_id_set(with_def.styles), (std::set<std::string>{"{OWN}", "{X}"}));
  // The lookup hands back the stored entry, so its id has the list's spelling and not that of the
  // key asked for.
  const auto* found = find_table_style_ignore_case(with_def.styles, "{Own}");
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->style_id, "{OWN}");
  // Case is the one difference forgiven; a stray space inside the key still prevents a match.
  EXPECT_EQ(find_table_style_ignore_case(with_def.styles, "{OWN }"), nullptr);
}

// The body needs the Relationships root and its namespace to be parsed. ASSERT macros cannot be
// used in a function that returns a value, so a parse failure is recorded and an empty set is
// returned.
opc::RelationshipSet rels(std::string_view body) {
  auto set = opc::parse_relationships_part(
      "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">" +
      std::string(body) + "</Relationships>");
  EXPECT_TRUE(set);
  return set ? *set : opc::RelationshipSet{};
}

TEST(TableStyleIds, ImageRelationshipEquivalence) {
  const std::string image = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/image";
  const std::string link = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/hyperlink";
  // The destination images vary one property at a time against image1: image7 has equal bytes and
  // type, image8 differs in bytes, and image9 has equal bytes but another content type. Each
  // mismatch row then has a single cause.
  opc::OpcPackage source, destination;
  opc::set_part_bytes(source, "/ppt/media/image1.png", std::string("PNG1"));
  opc::set_override_content_type(source.content_types, "/ppt/media/image1.png", "image/png");
  opc::set_part_bytes(destination, "/ppt/media/image7.png", std::string("PNG1"));
  opc::set_override_content_type(destination.content_types, "/ppt/media/image7.png", "image/png");
  opc::set_part_bytes(destination, "/ppt/media/image8.png", std::string("PNG2"));
  opc::set_override_content_type(destination.content_types, "/ppt/media/image8.png", "image/png");
  opc::set_part_bytes(destination, "/ppt/media/image9.jpg", std::string("PNG1"));
  opc::set_override_content_type(destination.content_types, "/ppt/media/image9.jpg", "image/jpeg");
  const auto source_set = rels(
      "<Relationship Id=\"rId1\" Type=\"" + image + "\" Target=\"media/image1.png\"/>"
      "<Relationship Id=\"rId2\" Type=\"" + link + "\" Target=\"http://x/\" TargetMode=\"External\"/>"
      "<Relationship Id=\"rId3\" Type=\"" + link + "\" Target=\"media/image1.png\"/>"
      "<Relationship Id=\"rId4\" Type=\"" + image + "\" Target=\"media/gone.png\"/>");
  // rId14 repeats the type and target of rId10 without the External mode, so comparing it with
  // rId2 tests the mode alone. rId13 names a part that has no bytes.
  const auto destination_set = rels(
      "<Relationship Id=\"rId9\" Type=\"" + image + "\" Target=\"media/image7.png\"/>"
      "<Relationship Id=\"rId10\" Type=\"" + link + "\" Target=\"http://x/\" TargetMode=\"External\"/>"
      "<Relationship Id=\"rId11\" Type=\"" + image + "\" Target=\"media/image8.png\"/>"
      "<Relationship Id=\"rId12\" Type=\"" + image + "\" Target=\"media/image9.jpg\"/>"
      "<Relationship Id=\"rId13\" Type=\"" + image + "\" Target=\"media/missing.png\"/>"
      "<Relationship Id=\"rId14\" Type=\"" + link + "\" Target=\"http://x/\"/>");
  const RelationshipSide first{source, "/ppt/tableStyles.xml", source_set};
  const RelationshipSide second{destination, "/ppt/tableStyles.xml", destination_set};
  struct Case {
    std::string name, a, b;
    bool expected;
  };
  const std::vector<Case> cases = {
      {"equal image under other names and ids", "rId1", "rId9", true},
      {"external links, same target", "rId2", "rId10", true},
      {"external and internal", "rId2", "rId14", false},
      {"image bytes differ", "rId1", "rId11", false},
      {"content types differ", "rId1", "rId12", false},
      {"second side image missing", "rId1", "rId13", false},
      {"internal, not an image", "rId3", "rId14", false},
      {"types differ", "rId1", "rId10", false},
      {"unknown id", "rId99", "rId9", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Two answers are nested here: same tells whether the comparison could be made, and *same
    // tells whether the relationships are equivalent.
    auto same = image_relationships_equivalent(first, c.a, second, c.b);
    ASSERT_TRUE(same) << same.error().message();
    EXPECT_EQ(*same, c.expected);
  }
  // The two sides are not treated alike. An absent image on the first side is an error, while one
  // on the second side just means not equivalent, as the rId13 row shows.
  auto missing = image_relationships_equivalent(first, "rId4", second, "rId9");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(), "package part is missing: /ppt/media/gone.png");
  // This has to follow the loop, because rId1 is compared successfully there. Now the same pair,
  // rId1 and rId9, must fail, which relies on first seeing a change made to source after it was
  // built.
  opc::set_part_relationships(source, "/ppt/media/image1.png",
                              rels("<Relationship Id=\"rId1\" Type=\"" + image + "\" Target=\"x.png\"/>"));
  auto owning = image_relationships_equivalent(first, "rId1", second, "rId9");
  ASSERT_FALSE(owning);
  EXPECT_EQ(owning.error().message(),
            "import table styles failed: image part /ppt/media/image1.png owns relationships outside the "
            "bounded cross-presentation transfer");
}

TEST(TableStyleIds, FindTheTableStyleListPart) {
  const std::string type = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/tableStyles";
  const std::string other = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/theme";
  // An empty mode leaves the TargetMode attribute out entirely. Values are pasted into the XML as
  // they are.
  auto rel_xml = [](std::string id, const std::string& t, std::string target, std::string mode = "") {
    return "<Relationship Id=\"" + id + "\" Type=\"" + t + "\" Target=\"" + target + "\"" +
           (mode.empty() ? "" : " TargetMode=\"" + mode + "\"") + "/>";
  };
  struct Case {
    std::string name;
    std::optional<std::string> rels_body;  // none: no relationship set
    std::optional<std::string> found;
    // Empty text marks a row that must succeed; any other text is the exact message expected.
    std::string error;
  };
  const std::vector<Case> cases = {
      {"no relationship set", std::nullopt, std::nullopt, ""},
      {"no such relationship", rel_xml("rId1", other, "theme/theme1.xml"), std::nullopt, ""},
      {"one", rel_xml("rId1", other, "theme/theme1.xml") + rel_xml("rId5", type, "tableStyles.xml"),
       "/ppt/tableStyles.xml", ""},
      {"two", rel_xml("rId4", type, "a.xml") + rel_xml("rId5", type, "b.xml"), std::nullopt,
       "/ppt/presentation.xml: found 2 relationships of type " + type + ", expected at most one"},
      {"external", rel_xml("rId5", type, "http://x/t.xml", "External"), std::nullopt,
       "/ppt/presentation.xml: relationship rId5 has an external target"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    opc::OpcPackage package;
    // The first row skips this call, so the package has no relationship set at all for the part,
    // which is not the same as a set without a match.
    if (c.rels_body) opc::set_part_relationships(package, "/ppt/presentation.xml", rels(*c.rels_body));
    auto found = find_table_style_list_part(package, "/ppt/presentation.xml");
    if (c.error.empty()) {
      ASSERT_TRUE(found) << found.error().message();
      // Finding no list part is a success holding an empty optional, so the optionals are compared
      // whole.
      EXPECT_EQ(*found, c.found);
    } else {
      ASSERT_FALSE(found);
      EXPECT_EQ(found.error().message(), c.error);
    }
  }
}

TEST(TableStyleIds, ErrorTexts) {
  EXPECT_EQ(missing_relationship_error("/ppt/tableStyles.xml", "rId4").message(),
            "/ppt/tableStyles.xml: relationship rId4 is missing");
  // Without a part name the prefix is empty and the message begins with the colon.
  EXPECT_EQ(missing_relationship_error(std::nullopt, "rId4").message(), ": relationship rId4 is missing");
  EXPECT_EQ(table_style_import_error(xml::invalid_value_error("duplicate table style id")).message(),
            "import table styles failed: invalid value: duplicate table style id");
}

}  // namespace
}  // namespace quarn::core
