/*
 * Checks edits made to a theme part as text: an element is found by its namespace and path, and
 * the change is written over its byte range while the rest of the source stays as it was. The
 * lower-level tests cover locating an owner, replacing an attribute value and judging which
 * attributes are opaque. The next ones run the colour, name and typeface edits on XML strings,
 * comparing either the text or the exact refusal. The last test goes through the setters on an
 * open presentation, where a change is committed to the package and read back from there.
 */
#include "core/theme_part_edit.hh"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/master_lookup.hh"
#include "core/open.hh"
#include "core/package_relations.hh"
#include "dml/theme.hh"

namespace quarn::core {
namespace {

constexpr std::string_view kThemePartEditA = "http://schemas.openxmlformats.org/drawingml/2006/main";

// The root attributes are appended straight after the namespace declaration, so a non-empty value
// must begin with a space.
std::string theme_part_edit_theme(std::string_view root_attrs, std::string_view elements) {
  return "<a:theme xmlns:a=\"" + std::string(kThemePartEditA) + "\"" + std::string(root_attrs) +
         "><a:themeElements>" + std::string(elements) + "</a:themeElements></a:theme>";
}

// What a located owner reads as: the bytes of its span, or a refusal.
std::string locate_text(const std::string& xml, std::vector<std::string_view> path) {
  // The result has two layers: an error when the theme is refused, and an empty value when the
  // path matches nothing. The helper turns them into "error: ..." and "none", so one string
  // comparison covers all outcomes.
  auto owner = locate_theme_owner(xml, std::span<const std::string_view>(path));
  if (!owner) return "error: " + owner.error().message();
  if (!*owner) return "none";
  std::string out = xml.substr((*owner)->start, (*owner)->end - (*owner)->start);
  if ((*owner)->empty) out += " [empty]";
  // Prints the decoded value, then @, then the source text between the value's offsets. For
  // typeface="A&amp;B" that gives typeface=A&B@A&amp;B, so both the decoding and the offsets are
  // checked.
  for (const OwnerAttribute& a : (*owner)->attributes) {
    out += " " + a.name + "=" + a.value + "@" +
           xml.substr(a.value_start, a.value_end - a.value_start);
  }
  return out;
}

TEST(ThemeOwner, LocatesByNamespaceNotPrefix) {
  struct Case {
    const char* label;
    std::string xml;
    std::vector<std::string_view> path;
    std::string expected;
  };
  // The typeface holds an entity so that its decoded value and its source text differ in length;
  // wrong offsets would show up at once.
  const std::string fonts =
      "<a:fontScheme name=\"F\"><a:majorFont><a:latin typeface=\"A&amp;B\" panose=\"1\"/>"
      "</a:majorFont></a:fontScheme>";
  // The first three cases bind the same namespace in different ways and must all be found. The
  // next two have the right local names in the wrong place: an element of another namespace, and a
  // proper a:clrScheme whose parent is foreign. Both read as "none", while a repeated owner or a
  // wrong root is an error.
  const std::vector<Case> cases = {
      {"prefix a", theme_part_edit_theme("", fonts), {"theme", "themeElements", "fontScheme", "majorFont", "latin"},
       "<a:latin typeface=\"A&amp;B\" panose=\"1\"/> [empty] typeface=A&B@A&amp;B panose=1@1"},
      {"other prefix",
       "<d:theme xmlns:d=\"" + std::string(kThemePartEditA) + "\"><d:themeElements><d:clrScheme name=\"x\">"
       "</d:clrScheme></d:themeElements></d:theme>",
       {"theme", "themeElements", "clrScheme"}, "<d:clrScheme name=\"x\"></d:clrScheme> name=x@x"},
      {"default namespace",
       "<theme xmlns=\"" + std::string(kThemePartEditA) + "\" name=\"T\"/>", {"theme"},
       "<theme xmlns=\"" + std::string(kThemePartEditA) + "\" name=\"T\"/> [empty] xmlns=" + std::string(kThemePartEditA) +
           "@" + std::string(kThemePartEditA) + " name=T@T"},
      {"foreign lookalike never selected",
       theme_part_edit_theme(" xmlns:x=\"urn:x\"", "<x:fontScheme><x:majorFont/></x:fontScheme>"),
       {"theme", "themeElements", "fontScheme"}, "none"},
      {"foreign parent blocks the path",
       theme_part_edit_theme(" xmlns:x=\"urn:x\"", "<x:ext><a:clrScheme/></x:ext>"),
       {"theme", "themeElements", "clrScheme"}, "none"},
      {"duplicate owner",
       theme_part_edit_theme("", "<a:fontScheme><a:majorFont><a:latin typeface=\"A\"/><a:latin typeface=\"B\"/>"
                 "</a:majorFont></a:fontScheme>"),
       {"theme", "themeElements", "fontScheme", "majorFont", "latin"},
       "error: edit theme failed: duplicate selected theme owner"},
      {"root in another namespace", "<a:theme xmlns:a=\"urn:other\"/>", {"theme"},
       "error: edit theme failed: qualified DrawingML theme root is required"},
      {"root with another name", "<a:themeOverride xmlns:a=\"" + std::string(kThemePartEditA) + "\"/>",
       {"theme"}, "error: edit theme failed: qualified DrawingML theme root is required"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(locate_text(c.xml, c.path), c.expected) << c.label;
  }
  // A read failure is refused with the reader's own words.
  auto broken = locate_theme_owner(theme_part_edit_theme("", "<a:clrScheme></a:fontScheme>"), {"theme"});
  // The end tag does not match its start tag. Just the prefix of the message is compared, since
  // the rest is the XML reader's wording.
  ASSERT_FALSE(broken);
  EXPECT_TRUE(broken.error().message().starts_with("edit theme failed: ")) << broken.error().message();
}

TEST(ThemeOwner, ReplacesOneAttributeValue) {
  // The name is in single quotes on purpose: the edit must keep the quotes it finds, and the
  // expected strings below have them too.
  const std::string xml = theme_part_edit_theme(" name='Old'", "");
  auto root = locate_theme_owner(xml, {"theme"});
  ASSERT_TRUE(root && *root);
  struct Case {
    std::string_view value;
    std::string expected;
  };
  // Writing the value already present gives back the same bytes. Both kinds of quote are escaped,
  // so the result holds whichever one encloses the value. Tab and newline become &#9; and &#10;
  // because an XML reader turns the bare characters into spaces inside an attribute.
  const std::vector<Case> cases = {
      {"Old", xml},
      {"A&\"B'<>", theme_part_edit_theme(" name='A&amp;&quot;B&apos;&lt;&gt;'", "")},
      {"tab\there\nline", theme_part_edit_theme(" name='tab&#9;here&#10;line'", "")},
  };
  for (const Case& c : cases) {
    // Each case starts again from the first text, because the located offsets belong to it. After
    // an edit that changes the length they would no longer fit, so the result is located anew
    // below.
    auto out = replace_owner_attribute_value(xml, (*root)->attributes, "name", c.value);
    ASSERT_TRUE(out) << out.error().message();
    EXPECT_EQ(*out, c.expected);
    // Reading the value back resolves the references the writer made.
    auto again = locate_theme_owner(*out, {"theme"});
    ASSERT_TRUE(again && *again);
    // The name is the last attribute, after xmlns:a, which is why back() finds it.
    EXPECT_EQ((*again)->attributes.back().value, c.value);
  }
  // Replacing does not insert: an attribute that is not on the owner is refused.
  auto absent = replace_owner_attribute_value(xml, (*root)->attributes, "typeface", "x");
  ASSERT_FALSE(absent);
  EXPECT_EQ(absent.error().message(), "edit theme failed: selected schema attribute is absent");
}

TEST(ThemeOwner, OpaqueColourAttributes) {
  struct Case {
    std::string_view kind;
    std::vector<std::string> names;
    bool opaque;
  };
  // What counts as opaque depends on the kind of colour: val is known on sysClr but not on hslClr
  // or scrgbClr, and lastClr is known on sysClr but not on prstClr. Namespace declarations do not
  // count. The name that makes a case opaque stands last, since the failure message prints that
  // one.
  const std::vector<Case> cases = {
      {"sysClr", {"val", "lastClr", "xmlns:a", "xmlns"}, false},
      {"sysClr", {"val", "ext"}, true},
      {"hslClr", {"hue", "sat", "lum"}, false},
      {"hslClr", {"val"}, true},
      {"scrgbClr", {"r", "g", "b"}, false},
      {"scrgbClr", {"val"}, true},
      {"schemeClr", {"val"}, false},
      {"prstClr", {"val", "lastClr"}, true},
  };
  for (const Case& c : cases) {
    std::vector<OwnerAttribute> attributes;
    // The values and offsets are the same throughout, so the cases differ just in the kind and the
    // names.
    for (const std::string& name : c.names) attributes.push_back({name, "1", 0, 0});
    EXPECT_EQ(has_opaque_color_attribute(attributes, c.kind), c.opaque) << c.kind << " " << c.names.back();
  }
}

// Wraps the given content as accent1. The second slot has a transform of its own, which must still
// be there after an edit of accent1; a strip that reached too far would fail the comparison.
std::string theme_part_edit_scheme(std::string_view accent1) {
  return theme_part_edit_theme("", "<a:clrScheme name=\"C\"><a:accent1>" + std::string(accent1) +
                       "</a:accent1><a:accent2><a:srgbClr val=\"111111\"><a:lumMod val=\"5\"/>"
                       "</a:srgbClr></a:accent2></a:clrScheme>");
}

TEST(ThemeColourEdit, SlotsBecomePlainSrgb) {
  // When the colour changes type, the new element declares the namespace itself, so it does not
  // depend on the prefixes bound around it.
  const std::string decl = " xmlns:a=\"" + std::string(kThemePartEditA) + "\"";
  struct Case {
    const char* label;
    std::string accent1;
    std::string slot;
    std::string expected;  // the new accent1 content, or the refusal
  };
  // In the first case the two transforms are cut out but the white space around them stays, which
  // leaves three line breaks in the result. A system colour is replaced whole, so any child or
  // unknown attribute on it would be lost and the edit is refused. Slot names are matched by case:
  // "Accent1" is unknown.
  const std::vector<Case> cases = {
      {"srgb with transforms", "<a:srgbClr val=\"000000\">\n <a:lumMod val=\"1\"/>\n <a:lumOff val=\"2\"></a:lumOff>\n</a:srgbClr>",
       "accent1", "<a:srgbClr val=\"0A0B0C\">\n \n \n</a:srgbClr>"},
      {"sys with last colour", "<a:sysClr val=\"windowText\" lastClr=\"000000\"/>", "accent1",
       "<a:srgbClr" + decl + " val=\"0A0B0C\"/>"},
      {"sys with a child", "<a:sysClr val=\"windowText\"><a:alpha val=\"1\"/></a:sysClr>",
       "accent1", "edit theme color failed: changing the color type would discard opaque source"},
      {"sys with an extra attribute", "<a:sysClr val=\"windowText\" x=\"1\"/>", "accent1",
       "edit theme color failed: changing the color type would discard opaque source"},
      {"two colours", "<a:srgbClr val=\"000000\"/><a:prstClr val=\"red\"/>", "accent1",
       "edit theme color failed: ambiguous theme color choice"},
      {"no colour", "", "accent1", "edit theme color failed: qualified color owner is absent"},
      {"unknown slot", "<a:srgbClr val=\"000000\"/>", "Accent1",
       "edit theme color failed: unknown theme color slot"},
  };
  for (const Case& c : cases) {
    const std::string xml = theme_part_edit_scheme(c.accent1);
    // The value begins with a zero digit, so the edit must write six digits, 0A0B0C and not A0B0C.
    auto out = theme_color_xml(xml, c.slot, 0x0A0B0C);
    // The expected field holds either content or a message. A refusal where content was expected
    // still fails, because its message cannot equal that content.
    if (!out) {
      EXPECT_EQ(out.error().message(), c.expected) << c.label;
      continue;
    }
    // Compares the whole theme, so a change outside accent1 fails as well.
    EXPECT_EQ(*out, theme_part_edit_scheme(c.expected)) << c.label;
    auto colour = locate_theme_owner(*out, {"theme", "themeElements", "clrScheme", c.slot, "srgbClr"});
    ASSERT_TRUE(colour && *colour) << c.label;
    // val is last both on an edited element and on a new one, where the namespace declaration
    // comes first.
    EXPECT_EQ((*colour)->attributes.back().value, "0A0B0C") << c.label;
  }
}

TEST(ThemeColourEdit, TransformStripRefusals) {
  const std::string ns = " xmlns:x=\"urn:x\"";
  struct Case {
    const char* label;
    std::string accent1;
    std::string expected;
  };
  // A transform is removed when nothing but its known value goes with it. An unknown attribute, a
  // child element or text inside it stops the edit, and so does a foreign element with a
  // transform's name. A namespace declaration is no obstacle. In the last case a:gamma goes while
  // a:extLst, which is no transform, stays.
  const std::vector<Case> cases = {
      {"opaque attribute", "<a:srgbClr val=\"000000\"><a:alpha val=\"1\" foo=\"2\"/></a:srgbClr>",
       "edit theme color failed: color transform contains opaque attributes"},
      {"declaration is fine", "<a:srgbClr val=\"000000\"><a:alpha xmlns:x=\"urn:x\" val=\"1\"/></a:srgbClr>",
       "<a:srgbClr val=\"0A0B0C\"></a:srgbClr>"},
      {"foreign lookalike", "<a:srgbClr val=\"000000\"><x:lumMod" + ns + " val=\"1\"/></a:srgbClr>",
       "edit theme color failed: foreign color transform lookalike"},
      {"child payload", "<a:srgbClr val=\"000000\"><a:tint val=\"1\"><a:b/></a:tint></a:srgbClr>",
       "edit theme color failed: color transform contains opaque child payload"},
      {"body payload", "<a:srgbClr val=\"000000\"><a:tint val=\"1\">7</a:tint></a:srgbClr>",
       "edit theme color failed: color transform contains opaque body payload"},
      {"extension child stays", "<a:srgbClr val=\"000000\"><a:extLst/><a:gamma/></a:srgbClr>",
       "<a:srgbClr val=\"0A0B0C\"><a:extLst/></a:srgbClr>"},
  };
  for (const Case& c : cases) {
    auto out = theme_color_xml(theme_part_edit_scheme(c.accent1), "accent1", 0x0A0B0C);
    if (!out) {
      EXPECT_EQ(out.error().message(), c.expected) << c.label;
    } else {
      EXPECT_EQ(*out, theme_part_edit_scheme(c.expected)) << c.label;
    }
  }
  // Transforms of another slot, and under a foreign-bound prefix, stay.
  const std::string foreign =
      theme_part_edit_theme(" xmlns:b=\"urn:b\"", "<a:clrScheme name=\"C\"><a:accent1><b:srgbClr val=\"1\">"
                                  "<a:lumMod val=\"1\"/></b:srgbClr></a:accent1></a:clrScheme>");
  // The b:srgbClr is not a DrawingML colour, so the a:lumMod under it is left alone even though
  // its own namespace is right. The text comes back unchanged and not as an error.
  auto kept = strip_theme_color_transforms(foreign, "accent1");
  ASSERT_TRUE(kept);
  EXPECT_EQ(*kept, foreign);
  // accent1 has nothing to strip here, and the transform under accent2 must survive.
  auto other = strip_theme_color_transforms(theme_part_edit_scheme("<a:srgbClr val=\"000000\"/>"), "accent1");
  ASSERT_TRUE(other);
  EXPECT_EQ(*other, theme_part_edit_scheme("<a:srgbClr val=\"000000\"/>"));
}

TEST(ThemeNameEdit, InsertsReplacesAndRefuses) {
  struct Case {
    std::string xml;
    std::string_view name;
    std::string expected;
  };
  const std::string open = "<a:theme xmlns:a=\"" + std::string(kThemePartEditA) + "\"";
  // A missing name is added after the existing attributes, in a self-closing root as well as in an
  // open one. An equal name changes nothing. Tab can be written as a reference, but U+0001 has no
  // form in XML 1.0 and is refused; the message counts characters from 1. Its literal is split
  // because "\x01b" would read b as another hex digit.
  const std::vector<Case> cases = {
      {open + "/>", "N&1", open + " name=\"N&amp;1\"/>"},
      {open + "><a:themeElements/></a:theme>", "N", open + " name=\"N\"><a:themeElements/></a:theme>"},
      {open + " name=\"N\"/>", "N", open + " name=\"N\"/>"},
      {open + " name=\"N\"/>", "a\tb", open + " name=\"a&#9;b\"/>"},
      {open + " name=\"N\"/>", "a\x01" "b",
       "edit theme name failed: invalid value: theme name holds U+0001 at character 2, a character "
       "XML 1.0 cannot carry"},
  };
  for (const Case& c : cases) {
    auto out = theme_name_xml(c.xml, c.name);
    // Text and refusals go through the same comparison, since a refusal is expected as its bare
    // message.
    EXPECT_EQ(out ? *out : out.error().message(), c.expected);
  }
}

TEST(ThemeTypefaceEdit, Refusals) {
  // Each script is in a different state: the major latin has a typeface, a:ea has no typeface
  // attribute, and there is no complex-script element. The minor font is empty.
  const std::string xml = theme_part_edit_theme("", "<a:fontScheme name=\"F\"><a:majorFont><a:latin typeface=\"A\"/>"
                                    "<a:ea/></a:majorFont><a:minorFont/></a:fontScheme>");
  struct Case {
    bool major;
    ThemeFontScript script;
    std::string_view value;
    std::string expected;
  };
  // Control characters are refused here even where XML could carry them, such as tab, unlike in a
  // theme name. The bytes C2 85 are U+0085, a control character beyond ASCII, and that literal is
  // split so that b is not taken as a hex digit. The last three cases separate a missing element
  // from an element without the attribute, which give different messages.
  const std::vector<Case> cases = {
      {true, ThemeFontScript::kLatin, "B\"&", "typeface=\"B&quot;&amp;\""},
      {true, ThemeFontScript::kLatin, "a\tb", "edit theme font failed: typeface contains a control character"},
      {true, ThemeFontScript::kLatin, "a\xC2\x85" "b", "edit theme font failed: typeface contains a control character"},
      {true, ThemeFontScript::kLatin, "\x01", "edit theme font failed: invalid value: theme typeface holds U+0001 at character 1, a character XML 1.0 cannot carry"},
      {true, ThemeFontScript::kComplexScript, "X", "edit theme font failed: qualified typeface owner is absent"},
      {false, ThemeFontScript::kLatin, "X", "edit theme font failed: qualified typeface owner is absent"},
      {true, ThemeFontScript::kEastAsian, "X", "edit theme failed: selected schema attribute is absent"},
  };
  for (const Case& c : cases) {
    auto out = theme_typeface_xml(xml, c.major, c.script, c.value);
    if (!out) {
      EXPECT_EQ(out.error().message(), c.expected);
    } else {
      // Looks for the escaped attribute alone; the rest of the theme is not compared here.
      EXPECT_NE(out->find(c.expected), std::string::npos) << *out;
    }
  }
}

// The setters on the template: committed, read back, and nothing for an
// equal value.
TEST(ThemeSetters, CommitOnTheTemplate) {
  auto opened = open_builtin_template();
  ASSERT_TRUE(opened);
  Presentation p = std::move(*opened);
  auto theme_part = master_theme_part(p, 0);
  ASSERT_TRUE(theme_part);
  // Reads the theme from the package on each call, so every check sees what the setter committed
  // and not a value kept from before.
  auto read = [&]() {
    auto bytes = part_bytes_or_missing(p.package, *theme_part);
    EXPECT_TRUE(bytes);
    auto parsed = dml::parse_theme(*bytes);
    EXPECT_TRUE(parsed);
    return parsed ? *parsed : dml::ThemeData{};
  };
  ASSERT_TRUE(set_theme_name(p, 0, "Brand & Co"));
  EXPECT_EQ(read().name, std::optional<std::string>("Brand & Co"));
  // The false picks the minor font, as the check on the next line shows.
  ASSERT_TRUE(set_theme_typeface(p, 0, false, ThemeFontScript::kLatin, "Body Face"));
  EXPECT_EQ(read().elements.font_scheme.minor.latin.typeface, "Body Face");
  ASSERT_TRUE(set_theme_color(p, 0, "accent1", 0x123456));
  // The colour is looked for in the raw text, so this shows that the value was written but not in
  // which slot.
  auto bytes = std::string(*part_bytes_or_missing(p.package, *theme_part));
  EXPECT_NE(bytes.find("val=\"123456\""), std::string::npos);
  // Taken after the three real edits, so that it can change only if the repeated name below
  // commits something.
  auto baseline = p.baseline;
  ASSERT_TRUE(set_theme_name(p, 0, "Brand & Co"));
  EXPECT_EQ(p.baseline, baseline) << "an equal name commits nothing";
  // The template has a single slide master, so index 5 is past the end and is refused before
  // anything is edited.
  auto past = set_theme_name(p, 5, "x");
  ASSERT_FALSE(past);
  EXPECT_EQ(past.error().message(), "edit theme failed: master index is out of range");
}

}  // namespace
}  // namespace quarn::core
