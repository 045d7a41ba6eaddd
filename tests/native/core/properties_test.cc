/*
 * Feeds hand-written parts to the readers of core, custom and application properties, then writes
 * records back and compares the text or reads it again. The three differ in strictness: core keeps
 * texts as they stand and lets the last duplicate win, while the custom and application readers
 * parse typed values and refuse what does not fit. Small helpers wrap each body in its root, so a
 * case shows just the elements it is about. Number formatting and space trimming have tests of
 * their own.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "core/app_properties.hh"
#include "core/core_properties.hh"
#include "core/custom_properties.hh"
#include "core/property_xml.hh"

namespace quarn::core {
namespace {

// The root is left open for core_part() to close. It does not declare the prefix x, though one
// body below uses it.
constexpr const char* kCoreRoot =
    "<cp:coreProperties xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/"
    "core-properties\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
    "xmlns:dcterms=\"http://purl.org/dc/terms/\">";

std::string core_part(const std::string& body) {
  return std::string(kCoreRoot) + body + "</cp:coreProperties>";
}

// Outer spaces stay, known entities and character references are decoded, and the unknown &foo; is
// left as written. In subject the child element is skipped while the text and CDATA around it are
// joined, giving ab<c>. Dates and revisions are plain text at this level, so "not a date" is
// accepted and 07 keeps its zero.
TEST(CoreProperties, ReadsTextsAsWritten) {
  auto data = read_core_properties(core_part(
      "<dc:title>  Q&amp;A &#x41; &foo; </dc:title>"
      "<dc:subject>a<x:b/>b<![CDATA[<c>]]></dc:subject>"
      "<dc:creator/>"
      "<cp:keywords>first</cp:keywords><cp:keywords></cp:keywords><cp:keywords>last</cp:keywords>"
      "<dcterms:created>not a date</dcterms:created><cp:revision>07</cp:revision>"));
  ASSERT_TRUE(data) << to_string(data.error());
  EXPECT_EQ(data->get(CoreProperty::kTitle), "  Q&A A &foo; ");
  EXPECT_EQ(data->get(CoreProperty::kSubject), "ab<c>");
  // An empty core element reads as no value and not as an empty string. The application reader
  // below does the opposite.
  EXPECT_FALSE(data->get(CoreProperty::kCreator));
  // Of three keywords elements the last one wins; repeats are no error here.
  EXPECT_EQ(data->get(CoreProperty::kKeywords), "last");
  EXPECT_EQ(data->get(CoreProperty::kCreated), "not a date");
  EXPECT_EQ(data->get(CoreProperty::kRevision), "07");
  EXPECT_FALSE(data->get(CoreProperty::kVersion));
}

// The closing tag names another element, so the fault lies in the XML itself, and the caller must
// still be able to tell that from the kind.
TEST(CoreProperties, ReaderErrorsAreKept) {
  auto data = read_core_properties(core_part("<dc:title>x</dc:subject>"));
  ASSERT_FALSE(data);
  EXPECT_EQ(data.error().kind(), xml::OxmlError::Kind::Xml);
}

// The fields are set version first and yet written title first, so the order of setting does not
// matter. Of the two dates only created carries an xsi:type. Neither text is checked as a date,
// and "yesterday" goes through.
TEST(CoreProperties, WritesInFixedOrderWithTypes) {
  CorePropertiesData data;
  data.get(CoreProperty::kVersion) = "2";
  data.get(CoreProperty::kTitle) = " a & b ";
  data.get(CoreProperty::kCreated) = "2024-01-01T00:00:00Z";
  data.get(CoreProperty::kLastPrinted) = "yesterday";
  data.get(CoreProperty::kCreator) = "\"me\" <you>";
  auto bytes = write_core_properties(data);
  ASSERT_TRUE(bytes);
  EXPECT_EQ(*bytes,
            "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
            "<cp:coreProperties "
            "xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\" "
            "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
            "xmlns:dcterms=\"http://purl.org/dc/terms/\" "
            "xmlns:dcmitype=\"http://purl.org/dc/dcmitype/\" "
            "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">\n"
            "  <dc:title> a &amp; b </dc:title>\n"
            "  <dc:creator>&quot;me&quot; &lt;you&gt;</dc:creator>\n"
            "  <cp:lastPrinted>yesterday</cp:lastPrinted>\n"
            "  <dcterms:created xsi:type=\"dcterms:W3CDTF\">2024-01-01T00:00:00Z</dcterms:created>\n"
            "  <cp:version>2</cp:version>\n"
            "</cp:coreProperties>");
  auto back = read_core_properties(*bytes);
  ASSERT_TRUE(back);
  // Holds only if the line breaks and indents between the elements do not leak into a value on
  // reading.
  EXPECT_EQ(*back, data);
}

TEST(CoreProperties, EmptyRecordIsThreeLines) {
  auto bytes = write_core_properties(CorePropertiesData{});
  ASSERT_TRUE(bytes);
  // One break follows the XML declaration and one the root's start tag. Nothing follows the
  // closing tag, so two breaks make three lines.
  EXPECT_EQ(std::count(bytes->begin(), bytes->end(), '\n'), 2);
  EXPECT_TRUE(bytes->ends_with("\n</cp:coreProperties>"));
}

// --- custom properties ------------------------------------------------------

constexpr const char* kCustomOpen =
    "<Properties xmlns=\"http://schemas.openxmlformats.org/officeDocument/2006/custom-properties\" "
    "xmlns:vt=\"http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes\">";
// property() puts this on each element it builds, so the error case without a fmtid has to spell
// out its element by hand.
constexpr const char* kFmtid = "{D5CDD505-2E9C-101B-9397-08002B2CF9AE}";

std::string custom_part(const std::string& properties) {
  return std::string(kCustomOpen) + properties + "</Properties>";
}
std::string property(const std::string& attrs, const std::string& value) {
  return "<property fmtid=\"" + std::string(kFmtid) + "\" " + attrs + ">" + value + "</property>";
}

// Eight entries, one for each of eight value kinds, which also show where the reader is lenient: a
// plus sign in a pid, spaces around an i4, a missing name and text inside vt:empty. Entries 1 and
// 5 both carry pid 7 and the part still reads, so code that uses the record cannot take pids as
// unique.
TEST(CustomProperties, ReadsEveryKind) {
  auto data = read_custom_properties(custom_part(
      property("pid=\"2\" name=\"s\"", "<vt:lpstr> x &amp; y </vt:lpstr>") +
      property("pid=\"+7\" name=\"w\"", "<vt:lpwstr/>") +
      property("pid=\"4\" name=\"i\"", "<vt:i4> 42 </vt:i4>") +
      property("pid=\"5\" name=\"r\"", "<vt:r8>INF</vt:r8>") +
      property("pid=\"6\" name=\"b\"", "<vt:bool>false</vt:bool>") +
      property("pid=\"7\" name=\"f\"", "<vt:filetime>2024-01-01T00:00:00Z</vt:filetime>") +
      property("pid=\"8\"", "<vt:empty>ignored</vt:empty>") +
      property("pid=\"9\" name=\"v\"",
               "<vt:vector size=\"1\" baseType=\"lpstr\"><vt:lpstr>a</vt:lpstr><!--c--></vt:vector>")));
  ASSERT_TRUE(data) << to_string(data.error());
  ASSERT_EQ(data->entries.size(), 8u);
  const auto& e = data->entries;
  EXPECT_EQ(std::get<custom_value::Lpstr>(e[0].value).text, " x & y ");
  EXPECT_EQ(e[1].pid, 7);
  // For a text kind the self-closing form is an empty string; for vt:i4 the same form is an error,
  // as ErrorTexts shows.
  EXPECT_EQ(std::get<custom_value::Lpwstr>(e[1].value).text, "");
  EXPECT_EQ(std::get<custom_value::I4>(e[2].value).value, 42);
  EXPECT_TRUE(std::isinf(std::get<custom_value::R8>(e[3].value).value));
  EXPECT_FALSE(std::get<custom_value::Bool>(e[4].value).value);
  EXPECT_EQ(std::get<custom_value::Filetime>(e[5].value).text, "2024-01-01T00:00:00Z");
  EXPECT_FALSE(e[6].name);
  EXPECT_EQ(custom_value_kind(e[6].value), "empty");
  // The vector is kept as its own source text, comment included, so that it can be written back
  // unchanged.
  EXPECT_EQ(std::get<custom_value::Raw>(e[7].value).xml,
            "<vt:vector size=\"1\" baseType=\"lpstr\"><vt:lpstr>a</vt:lpstr><!--c--></vt:vector>");

  auto written = write_custom_properties(*data);
  ASSERT_TRUE(written);
  EXPECT_NE(written->find("<vt:r8>INF</vt:r8>"), std::string::npos);
  EXPECT_NE(written->find("<vt:vector size=\"1\" baseType=\"lpstr\"><vt:lpstr>a</vt:lpstr><!--c-->"
                          "</vt:vector>"),
            std::string::npos);
  // The text inside vt:empty was dropped on reading, so the element comes back self-closing.
  EXPECT_NE(written->find("<vt:empty/>"), std::string::npos);
  auto back = read_custom_properties(*written);
  ASSERT_TRUE(back) << to_string(back.error());
  EXPECT_EQ(*back, *data);
}

struct CustomErrorCase {
  std::string part;
  std::string message;
};

// The messages are compared in full, so rewording one breaks its case. Spaces are dropped around a
// value but not inside it, nor around a pid: " 42 " reads in the test above, while "4 2" and the
// pid " 2" fail. Booleans are case-sensitive. An attribute in a foreign namespace is refused just
// like a foreign element.
TEST(CustomProperties, ErrorTexts) {
  const CustomErrorCase cases[] = {
      {custom_part(property("pid=\"2\" xml:lang=\"en\"", "<vt:lpstr>x</vt:lpstr>")),
       "unexpected element: custom properties namespace"},
      {"<Properties xmlns=\"urn:other\"/>", "unexpected element: custom properties namespace"},
      {custom_part(property("pid=\"2\"", "<x:i4 xmlns:x=\"urn:x\">1</x:i4>")),
       "unexpected element: custom properties namespace"},
      {custom_part(property("pid=\"2\"", "<vt:i4>4 2</vt:i4>")),
       "invalid value: vt:i4 must be an integer, got 4 2"},
      {custom_part(property("pid=\"2\"", "<vt:i4/>")),
       "invalid value: vt:i4 must be an integer, got an empty value"},
      {custom_part(property("pid=\"2\"", "<vt:r8>1,5</vt:r8>")),
       "invalid value: vt:r8 must be a number, got 1,5"},
      {custom_part(property("pid=\"2\"", "<vt:bool>TRUE</vt:bool>")),
       "invalid value: vt:bool must be a Boolean, got TRUE"},
      {custom_part(property("pid=\" 2\"", "<vt:lpstr>x</vt:lpstr>")),
       "invalid value: custom property pid must be an integer, got  2"},
      {custom_part("<property pid=\"2\"><vt:lpstr>x</vt:lpstr></property>"),
       "missing required element: custom property fmtid attribute"},
      {custom_part(property("", "<vt:lpstr>x</vt:lpstr>")),
       "missing required element: custom property pid attribute"},
      {custom_part(property("pid=\"2\"", "")), "missing required element: custom property value"},
      {custom_part(property("pid=\"2\"", "<vt:lpstr>x</vt:lpstr><vt:i4>1</vt:i4>")),
       "invalid value: custom property has more than one value"},
  };
  for (const auto& c : cases) {
    auto data = read_custom_properties(c.part);
    ASSERT_FALSE(data) << c.part;
    EXPECT_EQ(to_string(data.error()), c.message) << c.part;
  }
}

// Doubles are written without an exponent: the shortest digits that identify the value, moved into
// place with zeros. For example, 1.5e-7 has the digits 15 and becomes 0.00000015. Negative zero
// keeps its sign, and the special values take the names NaN and -INF.
TEST(CustomProperties, NumberTexts) {
  const std::pair<double, const char*> r8[] = {
      {1.0, "1"}, {0.1, "0.1"}, {-0.0, "-0"}, {1e21, "1000000000000000000000"},
      {-2.5, "-2.5"}, {NAN, "NaN"}, {-INFINITY, "-INF"},
      // The shortest digits, padded: not the binary value's exact expansion
      // (1e23 is 99999999999999991611392 exactly).
      {1e23, "100000000000000000000000"}, {123.456, "123.456"}, {1.5e-7, "0.00000015"},
      {0.0, "0"},
  };
  for (auto [value, text] : r8) EXPECT_EQ(format_r8(value), text);
  // Large values give long texts, here 301 characters, so code that handles the result cannot
  // count on a short one.
  EXPECT_EQ(format_r8(1e300), "1" + std::string(300, '0'));
  // The smallest positive double is a single 5 in decimal place 324, after 323 zeros.
  EXPECT_EQ(format_r8(5e-324), "0." + std::string(323, '0') + "5");
  // Seventeen digits and 292 zeros make the 309 digits of a number just under 1.8e308.
  EXPECT_EQ(format_r8(-1.7976931348623157e308), "-17976931348623157" + std::string(292, '0'));
  // The minimum is spelled as a subtraction because 2147483648 does not fit a 32-bit int before
  // the minus sign applies.
  const std::pair<int32_t, const char*> i4[] = {
      {0, "0"}, {-1, "-1"}, {2147483647, "2147483647"}, {-2147483647 - 1, "-2147483648"}};
  for (auto [value, text] : i4) EXPECT_EQ(format_i32(value), text);
}

// Only the x prefix lands in namespace_declarations. The writer adds the default namespace and vt
// by itself, so listing them as well would declare them twice on the root. The URI is held
// decoded, as urn:a&b, and escaped again on writing.
TEST(CustomProperties, KeepsPrefixedDeclarations) {
  std::string part =
      "<Properties xmlns=\"http://schemas.openxmlformats.org/officeDocument/2006/custom-properties\" "
      "xmlns:vt=\"http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes\" "
      "xmlns:x=\"urn:a&amp;b\"/>";
  auto data = read_custom_properties(part);
  ASSERT_TRUE(data) << to_string(data.error());
  ASSERT_EQ(data->namespace_declarations.size(), 1u);
  EXPECT_EQ(data->namespace_declarations[0].second, "urn:a&b");
  auto written = write_custom_properties(*data);
  ASSERT_TRUE(written);
  EXPECT_EQ(*written,
            "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><Properties "
            "xmlns=\"http://schemas.openxmlformats.org/officeDocument/2006/custom-properties\" "
            "xmlns:vt=\"http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes\" "
            "xmlns:x=\"urn:a&amp;b\"></Properties>");
}

// --- application properties ------------------------------------------------

std::string app_part(const std::string& body) {
  return "<Properties xmlns=\"http://schemas.openxmlformats.org/officeDocument/2006/"
         "extended-properties\" xmlns:vt=\"http://schemas.openxmlformats.org/officeDocument/2006/"
         "docPropsVTypes\">" +
         body + "</Properties>";
}

// Template is found by its local name although its namespace is a foreign one. Integers may have
// spaces around them and a plus sign, and a Boolean may be written as 1.
TEST(AppProperties, ReadsTypedValues) {
  auto data = read_app_properties(app_part(
      "<Pages> 12 </Pages><Words>+7</Words><ScaleCrop>1</ScaleCrop>"
      "<LinksUpToDate> false </LinksUpToDate><Company/><Manager></Manager>"
      "<x:Template xmlns:x=\"urn:any\">T&amp;</x:Template>"));
  ASSERT_TRUE(data) << to_string(data.error());
  EXPECT_EQ(data->get(AppPropertyField::kPages), AppValue(int32_t(12)));
  EXPECT_EQ(data->get(AppPropertyField::kWords), AppValue(int32_t(7)));
  EXPECT_EQ(data->get(AppPropertyField::kScaleCrop), AppValue(true));
  EXPECT_EQ(data->get(AppPropertyField::kLinksUpToDate), AppValue(false));
  // Both empty forms give an empty string, which counts as a value. Slides has no element at all
  // and so holds none.
  EXPECT_EQ(data->get(AppPropertyField::kCompany), AppValue(std::string()));
  EXPECT_EQ(data->get(AppPropertyField::kManager), AppValue(std::string()));
  EXPECT_EQ(data->get(AppPropertyField::kTemplate), AppValue(std::string("T&")));
  EXPECT_FALSE(data->get(AppPropertyField::kSlides));
}

// 2147483648 is one more than an int32_t can hold and is refused rather than wrapped. A field
// given twice is refused too, unlike in core properties. For an empty number the message just ends
// after "got ", where the custom reader says "an empty value". A second element after the root is
// unexpected.
TEST(AppProperties, ErrorTexts) {
  const std::pair<std::string, const char*> cases[] = {
      {app_part("<Pages>1.5</Pages>"), "invalid value: Pages must be an integer, got 1.5"},
      {app_part("<Pages>2147483648</Pages>"),
       "invalid value: Pages must be an integer, got 2147483648"},
      {app_part("<Pages/>"), "invalid value: Pages must be an integer, got "},
      {app_part("<ScaleCrop>TRUE</ScaleCrop>"),
       "invalid value: ScaleCrop must be a Boolean, got TRUE"},
      {app_part("<Slides>1</Slides><Slides>2</Slides>"),
       "invalid value: duplicate application property Slides"},
      {"<Other/>", "unexpected element: Other"},
      {"", "missing required element: Properties root"},
      {app_part("<Properties/>"), "unexpected element: Properties"},
      {app_part("") + "<x/>", "unexpected element: x"},
  };
  for (const auto& [part, message] : cases) {
    auto data = read_app_properties(part);
    ASSERT_FALSE(data) << part;
    EXPECT_EQ(to_string(data.error()), message) << part;
  }
}

// HeadingPairs and HyperlinkBase are kept as source text together with their place among the typed
// fields. HyperlinkBase must come back between Slides and AppVersion, or the byte comparison at
// the end fails.
TEST(AppProperties, PreservedChildrenStayInPlace) {
  std::string body =
      "<Template>t</Template><TotalTime>3</TotalTime>"
      "<HeadingPairs><vt:vector size=\"2\" baseType=\"variant\"><vt:variant><vt:lpstr>Theme"
      "</vt:lpstr></vt:variant><vt:variant><vt:i4>1</vt:i4></vt:variant></vt:vector>"
      "</HeadingPairs><Slides>0</Slides><HyperlinkBase/><AppVersion>16.0000</AppVersion>";
  auto data = read_app_properties(app_part(body));
  ASSERT_TRUE(data) << to_string(data.error());
  ASSERT_EQ(data->preserved.size(), 2u);
  EXPECT_EQ(data->preserved[1], "<HyperlinkBase/>");
  auto written = write_app_properties(*data);
  ASSERT_TRUE(written);
  EXPECT_EQ(*written, "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>" + app_part(body));
}

// The order of the elements is kept for writing but does not count as a difference. A record built
// from nothing has no such order, so its fields follow the table's: AppVersion is set first below
// and still written last.
TEST(AppProperties, EqualityIgnoresOrderAndNewFieldsFollowTheTable) {
  auto a = read_app_properties(app_part("<Slides>2</Slides><Notes>1</Notes>"));
  auto b = read_app_properties(app_part("<Notes>1</Notes><Slides>2</Slides>"));
  ASSERT_TRUE(a && b);
  EXPECT_TRUE(app_properties_eq(*a, *b));
  b->get(AppPropertyField::kNotes) = int32_t(2);
  EXPECT_FALSE(app_properties_eq(*a, *b));

  AppPropertiesData fresh;
  fresh.get(AppPropertyField::kAppVersion) = std::string("16.0");
  // An empty string is not the same as unset: the element is written, with a start and an end tag.
  fresh.get(AppPropertyField::kTemplate) = std::string("");
  auto written = write_app_properties(fresh);
  ASSERT_TRUE(written);
  EXPECT_NE(written->find("<Template></Template><AppVersion>16.0</AppVersion></Properties>"),
            std::string::npos);
}

// Trimming works on whole UTF-8 sequences: U+00A0 and a space go from the front and U+2003 from
// the back, which leaves 4. A text that is only U+3000 becomes empty. Space inside the text stays.
TEST(PropertyXml, TrimsUnicodeSpace) {
  EXPECT_EQ(trim_unicode_space("\xc2\xa0 4\xe2\x80\x83"), "4");
  EXPECT_EQ(trim_unicode_space("\xe3\x80\x80"), "");
  EXPECT_EQ(trim_unicode_space("a b"), "a b");
}

}  // namespace
}  // namespace quarn::core
