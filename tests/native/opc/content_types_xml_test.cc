/*
 * Checks reading the content types XML into maps and writing the maps back. The writer is given
 * the maps and, optionally, the source they were read from: maps equal to the source's give its
 * bytes back unchanged, while other maps give a newly built document. Round trips therefore
 * compare either raw bytes or the maps read again from the output. Tables of small documents pin
 * down what the reader accepts, what it skips and the error text for what it refuses.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "opc/content_types.hh"

namespace quarn::opc {
namespace {

// Also part of the expected text of generated documents, so it has to equal the writer's own
// declaration byte for byte.
constexpr std::string_view kContentTypesXmlDecl =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)";
// Entries count only when their element is in this namespace, whether by default or through a
// prefix.
constexpr std::string_view kContentTypesXmlNs =
    "http://schemas.openxmlformats.org/package/2006/content-types";

// The default namespace is declared on the root, so elements without a prefix in the body belong
// to it unless they declare another.
std::string types_doc(std::string_view body) {
  return std::string(kContentTypesXmlDecl) + "<Types xmlns=\"" + std::string(kContentTypesXmlNs) + "\">" +
         std::string(body) + "</Types>";
}

// Everything a reader may meet and the writer must give back when nothing
// changed: comments, odd spacing, attribute order, unknown elements and
// attributes, a prefix.
const std::string kRichDoc =
    std::string(kContentTypesXmlDecl) + "\r\n<!-- made by hand -->\n<Types xmlns=\"" +
    std::string(kContentTypesXmlNs) + "\" xmlns:c=\"" + std::string(kContentTypesXmlNs) +
    "\">\n"
    "  <Default ContentType=\"application/xml\" Extension=\"xml\" />\n"
    "\t<c:Default Extension='png' ContentType='image/png' extra=\"1\"/>\n"
    "  <Unknown><Default Extension=\"rels\" ContentType=\"r&amp;s\"/></Unknown>\n"
    "  <Override PartName=\"/ppt/presentation.xml\" "
    "ContentType=\"application/p\"></Override>\n"
    "</Types>";

// The nested rels entry is found although its parent is an unknown element, and the png one
// although it has a prefix, since c is bound to the same namespace. The reference in "r&amp;s" is
// decoded before storing.
TEST(ContentTypesPart, ReadsEveryEntryWhereverItStands) {
  auto types = parse_content_types_part(kRichDoc);
  ASSERT_TRUE(types.has_value()) << types.error().message();
  EXPECT_EQ(types->defaults, (ContentTypeMap{{"xml", "application/xml"},
                                             {"png", "image/png"},
                                             {"rels", "r&s"}}));
  EXPECT_EQ(types->overrides,
            (ContentTypeMap{{"/ppt/presentation.xml", "application/p"}}));
}

TEST(ContentTypesPart, UnchangedMapsWriteSourceBytes) {
  auto source = read_content_types_source(std::make_shared<const std::string>(kRichDoc));
  ASSERT_TRUE(source.has_value()) << source.error().message();
  ContentTypes types = parse_content_types_part(kRichDoc).value();
  // The document has a comment and uneven spacing that the maps do not hold, so equality shows
  // that the bytes came from the source.
  EXPECT_EQ(write_content_types(types, *source).value(), kRichDoc);

  // Storing the type a part already has is no change.
  set_override_content_type(types, "/ppt/presentation.xml", "application/p");
  // "XML" matches the stored "xml", so the other type is ignored and the maps stay equal to those
  // read.
  add_default_content_type(types, "XML", "other");
  EXPECT_EQ(write_content_types(types, *source).value(), kRichDoc);

  // A real change regenerates the document.
  set_override_content_type(types, "/ppt/presentation.xml", "application/q");
  std::string fresh = write_content_types(types, *source).value();
  EXPECT_NE(fresh, kRichDoc);
  EXPECT_NE(fresh.find("ContentType=\"application/q\""), std::string::npos);
  // The new document is built from the maps alone, so the comment from the source is lost.
  EXPECT_EQ(fresh.find("made by hand"), std::string::npos);
}

// Edits that bring the maps back to what was read give the source bytes
// back; any other end state gives a fresh document that reads back as the
// maps, and the source stays untouched either way.
TEST(ContentTypesPart, SourceBytesBackExactlyWhenTheMapsEndUnchanged) {
  // The flag tells whether the maps should end up equal to those read, however many edits came
  // between.
  const struct {
    const char* name;
    std::function<void(ContentTypes&)> edit;
    bool unchanged;
  } rows[] = {
      {"override_removed_and_set_back",
       [](ContentTypes& t) {
         EXPECT_EQ(remove_override_content_type(t, "/PPT/presentation.xml"), "application/p");
         set_override_content_type(t, "/ppt/presentation.xml", "application/p");
       },
       true},
      {"override_changed_and_changed_back",
       [](ContentTypes& t) {
         set_override_content_type(t, "/ppt/presentation.xml", "application/q");
         // The key is still stored, so this other spelling finds it and only the type is set back.
         // The maps end up equal again.
         set_override_content_type(t, "/PPT/PRESENTATION.XML", "application/p");
       },
       true},
      {"variant_stored_then_erased",
       [](ContentTypes& t) {
         t.defaults["XML"] = "application/xml";
         // The variant has to go before writing, because the writer refuses maps that hold two
         // spellings of one key.
         t.defaults.erase("XML");
       },
       true},
      {"default_added_then_erased",
       [](ContentTypes& t) {
         add_default_content_type(t, "bin", "application/octet-stream");
         EXPECT_EQ(t.defaults.erase("bin"), 1u);
       },
       true},
      {"override_removed_and_set_back_under_other_case",
       [](ContentTypes& t) {
         (void)remove_override_content_type(t, "/ppt/presentation.xml");
         // The removal left no matching key, so this spelling is stored as passed. The type is the
         // same as before, but the key differs from the one read, which counts as a change.
         set_override_content_type(t, "/PPT/presentation.xml", "application/p");
       },
       false},
      {"default_value_changed", [](ContentTypes& t) { t.defaults["rels"] = "r&t"; }, false},
      {"override_moved_to_defaults",
       [](ContentTypes& t) {
         (void)remove_override_content_type(t, "/ppt/presentation.xml");
         // The same key and type in the other map is still a different state: the two maps are
         // compared separately.
         add_default_content_type(t, "/ppt/presentation.xml", "application/p");
       },
       false},
  };
  auto source = read_content_types_source(std::make_shared<const std::string>(kRichDoc));
  ASSERT_TRUE(source.has_value()) << source.error().message();
  const ContentTypes read = parse_content_types_part(kRichDoc).value();
  for (const auto& row : rows) {
    // Works on a copy, so one row's edits do not reach the next.
    ContentTypes types = read;
    row.edit(types);
    // Checks the row's own claim about the maps first, so a wrong row is not mistaken for a writer
    // problem.
    EXPECT_EQ(types == read, row.unchanged) << row.name;
    auto out = write_content_types(types, *source);
    ASSERT_TRUE(out.has_value()) << row.name << ": " << out.error().message();
    EXPECT_EQ(*out == kRichDoc, row.unchanged) << row.name;
    // Holds for both outcomes: source bytes and a fresh document alike must read back as the
    // edited maps.
    EXPECT_EQ(parse_content_types_part(*out).value(), types) << row.name;
    EXPECT_EQ(*source->types, read) << row.name;
  }
}

// Defaults come before overrides and are sorted by key, so rels precedes xml although it is listed
// second here. There is no line break after the closing tag.
TEST(ContentTypesPart, GeneratedDocumentLayout) {
  ContentTypes types{{{"xml", "application/xml"}, {"rels", "application/r"}},
                     {{"/ppt/presentation.xml", "application/p"}}};
  EXPECT_EQ(write_content_types(types, std::nullopt).value(),
            std::string(kContentTypesXmlDecl) + "\n<Types xmlns=\"" + std::string(kContentTypesXmlNs) + "\">\n" +
                "  <Default Extension=\"rels\" ContentType=\"application/r\"/>\n"
                "  <Default Extension=\"xml\" ContentType=\"application/xml\"/>\n"
                "  <Override PartName=\"/ppt/presentation.xml\" "
                "ContentType=\"application/p\"/>\n"
                "</Types>");
}

TEST(ContentTypesPart, GeneratedEmptyDocumentAndByteOrder) {
  EXPECT_EQ(write_content_types(ContentTypes{}, std::nullopt).value(),
            std::string(kContentTypesXmlDecl) + "\n<Types xmlns=\"" + std::string(kContentTypesXmlNs) +
                "\">\n</Types>");
  // Sorted as byte strings: upper case before lower case.
  ContentTypes types{{{"b", "1"}, {"B2", "2"}, {"a", "3"}}, {}};
  std::string doc = write_content_types(types, std::nullopt).value();
  // The quotes in the search text keep a short key such as "a" from matching inside another word.
  // B is 0x42, a is 0x61 and b is 0x62, which gives the expected order.
  EXPECT_LT(doc.find("\"B2\""), doc.find("\"a\""));
  EXPECT_LT(doc.find("\"a\""), doc.find("\"b\""));
}

// A raw tab or line break in an attribute is read as a space under XML's normalisation rules.
// Written as character references they survive, which the round trip at the end depends on.
TEST(ContentTypesPart, GeneratedValuesEscapeMarkupAndLineBreaks) {
  ContentTypes types{{}, {{"/a&b<c>.xml", "x\"y'z\tq\nr\rs"}}};
  std::string doc = write_content_types(types, std::nullopt).value();
  EXPECT_NE(doc.find("<Override PartName=\"/a&amp;b&lt;c&gt;.xml\" "
                     "ContentType=\"x&quot;y&apos;z&#9;q&#10;r&#13;s\"/>"),
            std::string::npos)
      << doc;
  // What the writer wrote reads back to the same maps.
  auto back = parse_content_types_part(doc);
  ASSERT_TRUE(back.has_value()) << back.error().message();
  EXPECT_EQ(*back, types);
}

TEST(ContentTypesPart, ReadTable) {
  struct Row {
    const char* name;
    std::string xml;
    ContentTypes expected;
  };
  // Elements outside the content types namespace are skipped without an error, so such documents
  // read as empty maps. An attribute with a prefix does not count as the key: "p:Extension" is
  // passed over and the plain "Extension" gives "xml". "/b/../a.xml" is not resolved, so it does
  // not clash with "/a.xml".
  const Row rows[] = {
      {"no_namespace_reads_empty",
       std::string(kContentTypesXmlDecl) + "<Types><Default Extension=\"xml\" ContentType=\"x\"/></Types>",
       {}},
      {"unbound_prefix_ignored",
       types_doc("<q:Default Extension=\"xml\" ContentType=\"x\"/>"), {}},
      {"other_namespace_ignored",
       types_doc("<Default xmlns=\"urn:o\" Extension=\"xml\" ContentType=\"x\"/>"), {}},
      {"prefixed_key_attribute_ignored",
       types_doc("<Default xmlns:p=\"urn:p\" p:Extension=\"bad\" Extension=\"xml\" "
                 "ContentType=\"x\"/>"),
       {{{"xml", "x"}}, {}}},
      {"non_normalised_names_both_kept",
       types_doc("<Override PartName=\"/a.xml\" ContentType=\"1\"/>"
                 "<Override PartName=\"/b/../a.xml\" ContentType=\"2\"/>"),
       {{}, {{"/a.xml", "1"}, {"/b/../a.xml", "2"}}}},
      {"literal_line_break_reads_as_space_reference_kept",
       types_doc("<Default Extension=\"a\nb\" ContentType=\"c&#10;d\"/>"),
       {{{"a b", "c\nd"}}, {}}},
      {"root_name_not_checked",
       "<Other xmlns=\"" + std::string(kContentTypesXmlNs) +
           "\"><Override PartName=\"/x\" ContentType=\"t\"/></Other>",
       {{}, {{"/x", "t"}}}},
  };
  for (const Row& row : rows) {
    auto types = parse_content_types_part(row.xml);
    ASSERT_TRUE(types.has_value()) << row.name << ": " << types.error().message();
    EXPECT_EQ(*types, row.expected) << row.name;
  }
}

TEST(ContentTypesPart, ReadErrors) {
  struct Row {
    const char* name;
    std::string xml;
    // A prefix that ends in a colon and a space leaves the rest of the message open. Any other
    // text must equal the whole message.
    std::string message_prefix;
  };
  // Where two keys are equal ignoring case, the message names the later spelling: "XML" followed
  // by "xml" reports xml. A document that stops early gives different texts depending on whether
  // it ends inside an entry or after one.
  const Row rows[] = {
      {"default_without_content_type", types_doc("<Default Extension=\"xml\"/>"),
       "invalid content types XML: a Default without ContentType for xml"},
      {"default_without_extension", types_doc("<Default ContentType=\"x\"/>"),
       "invalid content types XML: a Default without Extension"},
      {"override_without_part_name", types_doc("<Override ContentType=\"x\"/>"),
       "invalid content types XML: an Override without PartName"},
      {"defaults_equal_ignoring_case",
       types_doc("<Default Extension=\"XML\" ContentType=\"a\"/>"
                 "<Default Extension=\"xml\" ContentType=\"b\"/>"),
       "invalid content types XML: more than one Default for the extension xml"},
      {"overrides_equal_ignoring_case",
       types_doc("<Override PartName=\"/A.xml\" ContentType=\"a\"/>"
                 "<Override PartName=\"/a.xml\" ContentType=\"b\"/>"),
       "invalid content types XML: more than one Override for /a.xml"},
      {"document_cut_short",
       std::string(kContentTypesXmlDecl) + "<Types xmlns=\"" + std::string(kContentTypesXmlNs) +
           "\"><Default Extension=\"xml\" ContentType=\"a\"/>",
       "invalid content types XML: the document ends before its elements close"},
      {"entry_cut_short",
       std::string(kContentTypesXmlDecl) + "<Types xmlns=\"" + std::string(kContentTypesXmlNs) +
           "\"><Default Extension=\"xml\" ContentType=\"a\"><x>",
       "invalid content types XML: the document ends inside a Default"},
      {"part_name_twice",
       types_doc("<Override PartName=\"/a\" PartName=\"/b\" ContentType=\"a\"/>"),
       "XML attribute error: "},
      {"missing_equals", types_doc("<Default Extension ContentType=\"a\"/>"),
       "XML attribute error: "},
      {"malformed_markup", types_doc("<Default Extension=\"x\" ContentType=\"a\""),
       "XML error: "},
      {"mismatched_end_tag",
       types_doc("<Default Extension=\"x\" ContentType=\"a\"></Override>"),
       "XML error: "},
      {"bad_reference_in_value",
       types_doc("<Default Extension=\"&bogus;\" ContentType=\"a\"/>"), "XML error: "},
      {"bad_content_of_entry",
       types_doc("<Default Extension=\"x\" ContentType=\"a\"><a></b></Default>"),
       "XML error: "},
  };
  for (const Row& row : rows) {
    auto types = parse_content_types_part(row.xml);
    // Fatal, because the error is read next and exists only when parsing failed.
    ASSERT_FALSE(types.has_value()) << row.name;
    const std::string msg = types.error().message();
    EXPECT_TRUE(msg.starts_with(row.message_prefix)) << row.name << ": " << msg;
    if (!row.message_prefix.ends_with(": ")) {
      EXPECT_EQ(msg, row.message_prefix) << row.name;
    }
  }
}

// The positions match offsets counted from the tag's opening bracket as zero. "Override" and a
// space put the first PartName at 10; its 13 characters and another space put the second at 24.
TEST(ContentTypesPart, RepeatedAttributeTextNamesBothPositions) {
  auto types = parse_content_types_part(
      types_doc("<Override PartName=\"/a\" PartName=\"/b\" ContentType=\"a\"/>"));
  ASSERT_FALSE(types.has_value());
  EXPECT_EQ(types.error().message(),
            "XML attribute error: position 24: duplicated attribute, previous "
            "declaration at position 10");
}

// Each row has variants within one map, once in the defaults and once in the overrides. The reader
// rejects such documents as well, so writing one would give a part that could not be read back.
TEST(ContentTypesPart, WriterRefusesKeysEqualIgnoringCase) {
  const ContentTypes rows[] = {
      {{{"png", "a"}, {"PNG", "b"}}, {}},
      {{}, {{"/a.xml", "a"}, {"/A.XML", "b"}}},
  };
  for (const ContentTypes& types : rows) {
    auto out = write_content_types(types, std::nullopt);
    ASSERT_FALSE(out.has_value());
    EXPECT_EQ(out.error().message(), "invalid content types XML");
  }
}

}  // namespace
}  // namespace quarn::opc
