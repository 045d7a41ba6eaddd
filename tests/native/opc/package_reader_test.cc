/*
 * Builds small ZIP archives in memory and checks which package the reader makes of them, or which
 * error it gives. The archives come from build_zip, whose entries can carry false sizes, checksums
 * and flags, and go through package_reader_read or error_of, where no limits apply unless a test
 * passes some. The tests cover the sorting of entries into parts and relationship sets, the
 * matching of names, the limits and the scan of XML parts. Two tests run their tables with one and
 * with eight workers; that setting outlasts a read, so both reset it at the end.
 */
#include "opc/package_reader.hh"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <utility>

#include <gtest/gtest.h>

#include "opc/parallel.hh"
#include "opc/xml_clean_bytes.hh"
#include "zip_fixture.hh"

namespace quarn::opc {
namespace {

using testing::build_zip;
using testing::FixtureEntry;
using testing::FixtureOptions;

// Holds Defaults for xml and rels and no Override, so a .bin part in these archives has no content
// type at all.
const std::string kTypes =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    R"(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
    R"(<Default Extension="xml" ContentType="application/xml"/>)"
    R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
    R"(</Types>)";

// The id and target are pasted in unescaped, so pass only text that may stand inside an XML
// attribute.
std::string package_reader_rels(const std::string& id, const std::string& target) {
  return R"(<?xml version="1.0" encoding="UTF-8"?>)"
         R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
         R"(<Relationship Id=")" + id + R"(" Type="t" Target=")" + target + R"("/></Relationships>)";
}

std::expected<OpcPackage, OpcError> package_reader_read(const std::string& zip,
                                         const PackageLimits& limits = kUncheckedLimits) {
  return read_package_with_limits(std::string_view(zip), limits);
}

// A successful read becomes "(read)", so a table can compare one string whether or not it expects
// an error.
std::string error_of(const std::string& zip, const PackageLimits& limits = kUncheckedLimits) {
  auto r = package_reader_read(zip, limits);
  return r ? std::string("(read)") : r.error().message();
}

TEST(PackageReaderTest, ContentTypesAloneGivesAnEmptyPackage) {
  auto p = package_reader_read(build_zip({{"[Content_Types].xml", kTypes}}));
  ASSERT_TRUE(p) << p.error().message();
  EXPECT_TRUE(p->parts.empty());
  EXPECT_TRUE(p->part_relationship_sets.empty());
  EXPECT_TRUE(p->package_relationships.relationships.empty());
  // With no _rels/.rels stored, numbering in the package's own set starts at rId1; a fresh set of
  // a part starts at rId0 instead.
  EXPECT_EQ(add_relationship(p->package_relationships, "t", "x"), "rId1");
  ASSERT_TRUE(p->source_content_types);
  // The content types are kept twice: here as the very bytes that were stored, and below as parsed
  // maps.
  EXPECT_EQ(*p->source_content_types->xml, kTypes);
  ASSERT_TRUE(p->content_types->defaults.contains("xml"));
  EXPECT_EQ(p->content_types->defaults.find("xml")->second, "application/xml");
}

TEST(PackageReaderTest, SortsEntriesIntoPartsAndRelationshipSets) {
  // The case of "_rels" and ".rels" is ignored, and only the last "_rels" folder is taken out of
  // the source name, so a/_rels/b/_rels/c.rels belongs to /a/_rels/b/c. A .rels name outside such
  // a folder still counts: docProps/custom.rels belongs to /docProps/custom. Backslashes act as
  // slashes, dot segments are resolved, and the directory entry ppt/ yields no part.
  auto p = package_reader_read(build_zip({
      {"[Content_Types].xml", kTypes},
      {"_rels/.rels", package_reader_rels("rId1", "ppt/presentation.xml")},
      {"ppt/presentation.xml", "<p/>"},
      {"ppt/slides/_rels/slide1.xml.rels", package_reader_rels("rId2", "../media/a.png")},
      {"ppt/_RELS/x.xml.RELS", package_reader_rels("rId3", "y.xml")},
      {"docProps/custom.rels", package_reader_rels("rId4", "z")},
      {"a/_rels/b/_rels/c.rels", package_reader_rels("rId5", "z")},
      {"ppt/./slides/../a.xml", "a"},
      {"ppt\\b.xml", "b"},
      {"ppt/", ""},
  }));
  ASSERT_TRUE(p) << p.error().message();
  EXPECT_EQ(p->package_relationships.relationships.values().at(0).target, "ppt/presentation.xml");
  std::vector<std::string> parts;
  for (const auto& [name, bytes] : p->parts) parts.push_back(name);
  // Sorted so that the comparison does not depend on the order in which the map is walked.
  std::sort(parts.begin(), parts.end());
  EXPECT_EQ(parts, (std::vector<std::string>{"/ppt/a.xml", "/ppt/b.xml", "/ppt/presentation.xml"}));
  const std::pair<const char*, const char*> sets[] = {
      {"/ppt/slides/slide1.xml", "rId2"}, {"/ppt/x.xml", "rId3"},
      {"/docProps/custom", "rId4"},       {"/a/_rels/b/c", "rId5"}};
  // The count catches a set too many, such as the package's own relationships also filed under a
  // part.
  EXPECT_EQ(p->part_relationship_sets.size(), std::size(sets));
  for (const auto& [source, id] : sets) {
    const auto it = p->part_relationship_sets.find(source);
    ASSERT_NE(it, p->part_relationship_sets.end()) << source;
    EXPECT_EQ(it->second->relationships.values().at(0).id, id);
  }
}

TEST(PackageReaderTest, ListsRelationshipPartsOtherThanThePackages) {
  const std::vector<std::string> names = {"_rels/.rels", "_RELS/.RELS", "ppt/_rels/p.xml.rels",
                                          "notes.RELS", "ppt/p.xml", "rels", "a.rel"};
  // The suffix is matched in any case and the input order is kept. Both spellings of the package's
  // own _rels/.rels are left out, and "rels" and "a.rel" do not end in ".rels".
  EXPECT_EQ(list_part_rels(names), (std::vector<std::string>{"ppt/_rels/p.xml.rels", "notes.RELS"}));
}

TEST(PackageReaderTest, ContentTypesEntryIsFoundIgnoringCaseAndDots) {
  for (const char* name : {"[CONTENT_TYPES].XML", "./[Content_Types].xml"}) {
    // Only the entry at the root holds the content types. The one of the same name in folder x is
    // an ordinary part, which is why exactly one part is expected.
    auto p = package_reader_read(build_zip({{name, kTypes}, {"x/[Content_Types].xml", "<a/>"}}));
    ASSERT_TRUE(p) << name;
    EXPECT_EQ(p->parts.size(), 1u);
    EXPECT_TRUE(p->parts.contains("/x/[Content_Types].xml"));
    EXPECT_TRUE(p->invalid_xml_sources.empty());
  }
}

// Entries set up their faults through the optional fields after name and bytes: a compression
// method, flags, a declared uncompressed size and a checksum. So {"a", 500 bytes, 8, 0, 100u}
// claims 100 bytes but inflates to 500, and a checksum of 7u does not match the data.
TEST(PackageReaderTest, ReadErrors) {
  // Two bytes after the end of the archive; the case that uses them expects the end record not to
  // be found once the entry count is limited.
  FixtureOptions trailing;
  trailing.trailing = "xx";
  const struct {
    const char* what;
    std::string zip;
    // The declared sizes sit at the edges of the limits. 67108865 is one byte over the part limit.
    // Four parts of 67108864 make exactly 268435456, the total limit, so the bytes of the content
    // types tip the sum over. In the last case the claims of about 300, 600 and 300 bytes fit in
    // 2000, so entry b is inflated and fails on passing its own claim.
    PackageLimits limits;
    // Null where only the failure matters and not its wording; the loop then just requires that
    // the result is not "(read)".
    const char* message;
  } cases[] = {
      {"no content types", build_zip({{"a.xml", "a"}}), kUncheckedLimits,
       "part not found: [Content_Types].xml"},
      {"a bad entry is reported before the missing content types",
       build_zip({{"a.xml", "a", 8, 0, std::nullopt, 7u}}), kUncheckedLimits, "I/O error: Invalid checksum in entry a.xml"},
      {"case duplicate", build_zip({{"[Content_Types].xml", kTypes}, {"ppt/a.xml", "1"}, {"PPT/A.XML", "2"}}),
       kUncheckedLimits, "duplicate OPC part name: PPT/A.XML"},
      {"dot duplicate", build_zip({{"[Content_Types].xml", kTypes}, {"ppt/a.xml", "1"}, {"/ppt/./a.xml", "2"}}),
       kUncheckedLimits, "duplicate OPC part name: ppt/a.xml"},
      {"encrypted directory", build_zip({{"[Content_Types].xml", kTypes}, {"ppt/", "", 8, 1}}), kUncheckedLimits,
       "ZIP error: unsupported Zip archive: Password required to decrypt file"},
      {"malformed rels", build_zip({{"[Content_Types].xml", kTypes}, {"notes.rels", "<a><b></a>"}}),
       kUncheckedLimits, nullptr},
      {"longer than declared", build_zip({{"[Content_Types].xml", kTypes}, {"a", std::string(500, 'a'), 8, 0, 100u}}),
       kUncheckedLimits, "I/O error: File is larger than its declared uncompressed size in entry a"},
      {"two relationship parts of one source",
       build_zip({{"[Content_Types].xml", kTypes},
                  {"ppt/slides/_rels/slide1.xml.rels", package_reader_rels("rId1", "../slideLayouts/a.xml")},
                  {"ppt/slides/slide1.xml.rels", package_reader_rels("rId1", "x.xml")}}),
       kUncheckedLimits,
       "duplicate OPC part name: ppt/slides/slide1.xml.rels (a second relationship part of /ppt/slides/slide1.xml)"},
      {"not a zip", std::string("this is not an archive at all"), kUncheckedLimits, nullptr},
      {"bad local header",
       [] {
         // The search starts at offset 4 to skip the signature of the first local header at offset
         // 0, and so finds the one of ppt/a.xml. Changing its fourth byte from 4 to 5 breaks that
         // header while the central directory still lists the entry.
         std::string z = build_zip({{"[Content_Types].xml", kTypes}, {"ppt/a.xml", "a"}});
         z[z.find(std::string("PK\x03\x04"), 4) + 3] = 5;
         return z;
       }(),
       kUncheckedLimits, "ZIP error: invalid Zip archive: Invalid local file header for entry ppt/a.xml"},
      {"trailing bytes under a finite entry limit", build_zip({{"[Content_Types].xml", kTypes}}, trailing),
       kWorkbookLimits, "ZIP error: invalid Zip archive: valid end of central directory not found"},
      {"declared part size", build_zip({{"[Content_Types].xml", kTypes}, {"big", "x", 8, 0, 67'108'865u}}),
       kWorkbookLimits, "OPC package exceeds part size limit of 67108864"},
      {"declared total", build_zip({{"[Content_Types].xml", kTypes}, {"a", "x", 8, 0, 67'108'864u},
                                    {"b", "x", 8, 0, 67'108'864u}, {"c", "x", 8, 0, 67'108'864u},
                                    {"d", "x", 8, 0, 67'108'864u}}),
       kWorkbookLimits, "OPC package exceeds total uncompressed size limit of 268435456"},
      // Entries are inflated at once; the first failure in entry order is the one reported.
      {"bad checksum, then too long",
       build_zip({{"[Content_Types].xml", kTypes}, {"a.xml", "a", 8, 0, std::nullopt, 7u},
                  {"b", std::string(500, 'b'), 8, 0, 100u}}),
       kUncheckedLimits, "I/O error: Invalid checksum in entry a.xml"},
      {"too long, then bad checksum",
       build_zip({{"[Content_Types].xml", kTypes}, {"b", std::string(500, 'b'), 8, 0, 100u},
                  {"a.xml", "a", 8, 0, std::nullopt, 7u}}),
       kUncheckedLimits, "I/O error: File is larger than its declared uncompressed size in entry b"},
      {"duplicate name before a bad entry",
       build_zip({{"[Content_Types].xml", kTypes}, {"ppt/a.xml", "1"}, {"PPT/A.XML", "2"},
                  {"c.xml", "c", 8, 0, std::nullopt, 7u}}),
       kUncheckedLimits, "duplicate OPC part name: PPT/A.XML"},
      {"malformed rels after a bad entry",
       build_zip({{"[Content_Types].xml", kTypes}, {"c.xml", "c", 8, 0, std::nullopt, 7u},
                  {"notes.rels", "<a><b></a>"}}),
       kUncheckedLimits, "I/O error: Invalid checksum in entry c.xml"},
      {"an entry past a small total budget",
       build_zip({{"[Content_Types].xml", kTypes}, {"a", std::string(600, 'a')},
                  {"b", std::string(1500, 'b'), 8, 0, 300u}}),
       PackageLimits{kUnchecked, kUnchecked, 2000},
       "I/O error: File is larger than its declared uncompressed size in entry b"},
  };
  // On the calling thread, then spread over threads however small the work.
  for (unsigned workers : {1u, 8u}) {
    // A minimum of zero lets even these tiny archives be split among eight workers. Entries may
    // then finish in any order, yet the error reported must be the same as on one thread.
    set_worker_limit(workers, workers == 1 ? kMinBytesPerWorker : 0);
    for (const auto& c : cases) {
      const std::string got = error_of(c.zip, c.limits);
      if (c.message) {
        EXPECT_EQ(got, c.message) << c.what << " on " << workers;
      } else {
        EXPECT_NE(got, "(read)") << c.what << " on " << workers;
      }
    }
  }
  // Resets the worker limit, which would otherwise stay at eight for the tests that run after this
  // one.
  set_worker_limit(0);
  // Bytes that are no archive and a malformed relationship part must differ in their code as well
  // as in their text, since callers can branch on the code.
  EXPECT_EQ(package_reader_read(std::string("nope")).error().code(), OpcErrorCode::kZip);
  EXPECT_EQ(package_reader_read(build_zip({{"[Content_Types].xml", kTypes}, {"notes.rels", "<a><b></a>"}})).error().code(),
            OpcErrorCode::kXml);
}

// The parts read to open the package are named when they are in UTF-16,
// which no reader decodes; other parts are carried as they are.
TEST(PackageReaderTest, PartsReadToOpenMustNotBeUtf16) {
  // Puts a little-endian byte order mark first and a zero byte after each character, which is
  // right for ASCII text only. The braces append both characters as a list; a C string would end
  // at the zero.
  auto utf16 = [](std::string_view text) {
    std::string out = "\xFF\xFE";
    for (char c : text) out += {c, '\0'};
    return out;
  };
  const std::string rels = package_reader_rels("rId1", "a.xml");
  const struct {
    const char* what;
    std::string zip;
    // These messages name the part with a leading slash, whereas the duplicate and checksum errors
    // name the entry without one.
    const char* message;
  } cases[] = {
      {"content types", build_zip({{"[Content_Types].xml", utf16(kTypes)}}),
       "part /[Content_Types].xml is encoded in UTF-16 (little-endian), which is not supported (parts are read "
       "as UTF-8)"},
      {"package relationships", build_zip({{"[Content_Types].xml", kTypes}, {"_rels/.rels", utf16(rels)}}),
       "part /_rels/.rels is encoded in UTF-16 (little-endian), which is not supported (parts are read as UTF-8)"},
      {"part relationships",
       build_zip({{"[Content_Types].xml", kTypes}, {"ppt/_rels/a.xml.rels", rels}, {"ppt/_rels/b.xml.rels", utf16(rels)}}),
       "part /ppt/_rels/b.xml.rels is encoded in UTF-16 (little-endian), which is not supported (parts are read "
       "as UTF-8)"},
      {"another XML part", build_zip({{"[Content_Types].xml", kTypes}, {"ppt/a.xml", utf16("<a/>")}}), "(read)"},
  };
  for (const auto& c : cases) EXPECT_EQ(error_of(c.zip), c.message) << c.what;
}

// A name stored twice is one part only when both copies hold the same
// bytes; otherwise reading either one would drop the other unseen.
TEST(PackageReaderTest, ANameStoredTwiceIsOnePartOnlyWithTheSameBytes) {
  // The two copies of a.bin need not be neighbours: b.bin stands between them. The content types
  // are not counted as a part, so two parts remain.
  auto same = package_reader_read(
      build_zip({{"[Content_Types].xml", kTypes}, {"a.bin", "1"}, {"b.bin", "2"}, {"a.bin", "1"}}));
  ASSERT_TRUE(same);
  EXPECT_EQ(*same->parts.at("/a.bin"), "1");
  EXPECT_EQ(same->parts.size(), 2u);
  EXPECT_EQ(error_of(build_zip({{"[Content_Types].xml", kTypes}, {"a.bin", "1"}, {"a.bin", "2"}}), kUncheckedLimits),
            "duplicate OPC part name: a.bin");
  // Equal bytes excuse only a name repeated exactly. "%2E" decodes to a dot, so both entries mean
  // /ppt/a.xml, but they are spelled differently and the second is refused.
  EXPECT_EQ(error_of(build_zip({{"[Content_Types].xml", kTypes}, {"ppt/a.xml", "1"}, {"ppt/a%2Exml", "1"}}),
                     kUncheckedLimits),
            "duplicate OPC part name: ppt/a%2Exml");
}

TEST(PackageReaderTest, DecodesNamesAsUtf8ElseCodePage437) {
  // Byte 0x82 followed by a dot is not valid UTF-8, so it is taken from code page 437, where it is
  // an e with acute accent: C3 A9 in UTF-8. The next line passes those bytes in and gets them back
  // unchanged.
  EXPECT_EQ(decode_entry_name("caf\x82.xml"), "caf\xC3\xA9.xml");
  EXPECT_EQ(decode_entry_name("caf\xC3\xA9.xml"), "caf\xC3\xA9.xml");
  // In code page 437 the byte 0xFF is the no-break space, U+00A0, which is C2 A0 in UTF-8.
  EXPECT_EQ(decode_entry_name("\xFF"), "\xC2\xA0");
  EXPECT_EQ(decode_entry_name("ppt\\slides\\caf\x82.xml"), "ppt/slides/caf\xC3\xA9.xml");
  // The same decoding must take place in a full read, before names are sorted: the backslashed
  // entry can only become a relationship set once its folders are recognised.
  auto p = package_reader_read(build_zip({{"[Content_Types].xml", kTypes}, {"caf\x82.bin", "x"},
                                          {"ppt\\slides\\_rels\\a.xml.rels", package_reader_rels("rId1", "b.xml")}}));
  ASSERT_TRUE(p);
  EXPECT_TRUE(p->parts.contains("/caf\xC3\xA9.bin"));
  EXPECT_TRUE(p->part_relationship_sets.contains("/ppt/slides/a.xml"));
}

TEST(PackageReaderTest, EntryCountLimitIsCheckedBeforeTheDirectory) {
  std::vector<FixtureEntry> entries;
  entries.emplace_back("[Content_Types].xml", kTypes);
  // Together with the content types this makes 4097 entries, one over the limit.
  for (int i = 0; i < 4096; ++i) entries.emplace_back("p" + std::to_string(i), "", 0);
  EXPECT_EQ(error_of(build_zip(entries), kWorkbookLimits), "OPC package exceeds entry count limit of 4096");
  // Leaves exactly 4096 entries, which must pass: the limit itself is allowed.
  entries.pop_back();
  EXPECT_EQ(error_of(build_zip(entries), kWorkbookLimits), "(read)");
}

TEST(PackageReaderTest, ScansEveryXmlEntryOnceAndMarksItsBuffer) {
  // XML by name is scanned as it is inflated; XML by content type alone
  // once the types are read. A clean buffer carries the mark, a refused XML
  // entry is recorded as let through; other entries are judged by nothing.
  const std::string types =
      R"(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
      R"(<Default Extension="xml" ContentType="application/xml"/>)"
      R"(<Override PartName="/ppt/data.bin" ContentType="application/vnd.x+XML"/>)"
      R"(<Override PartName="/ppt/bad.bin" ContentType="application/vnd.x+xml"/>)"
      R"(<Override PartName="/ppt/image.xml" ContentType="image/png"/>)"
      R"(</Types>)";
  const struct {
    // Has a leading slash, as the keys of parts do; it is cut off to make the entry name and to
    // look up invalid_xml_sources, which is keyed without it.
    const char* name;  // of the part
    // Built with std::string where control bytes matter. The UTF-16 case gives its length of 10,
    // two bytes of mark and four characters of two bytes, because its zero bytes would end a C
    // string early.
    std::string bytes;
    // False for two different reasons: the scan found a character XML does not allow, such as
    // U+0001, U+000B or U+FFFE, or the entry is not XML by name or type and was not judged.
    bool clean_mark;
    // Decided by the content type where an Override gives one: bad.bin is recorded as XML despite
    // its extension, while image.xml is not, being typed image/png.
    bool recorded;
  } cases[] = {
      {"/ppt/good.xml", "<a/>", true, false},
      {"/ppt/bad.xml", std::string("<a>\x01</a>"), false, true},
      {"/ppt/fffe.XML", "<a>\xEF\xBF\xBE</a>", false, true},
      {"/ppt/utf16.xml", std::string("\xFF\xFE<\0a\0/\0>\0", 10), true, false},
      {"/ppt/data.bin", "<d/>", true, false},
      {"/ppt/bad.bin", std::string("<d>\x0B</d>"), false, true},
      {"/ppt/plain.bin", "<d/>", false, false},
      {"/ppt/control.bin", std::string("\x01"), false, false},
      // Not XML by its type: scanned for its name, never recorded.
      {"/ppt/image.xml", std::string("\x01"), false, false},
      {"/ppt/empty.xml", "", true, false},
  };
  std::vector<FixtureEntry> zip_entries = {{"[Content_Types].xml", types},
                                           {"_rels/.rels", package_reader_rels("rId1", "ppt/good.xml")}};
  for (const auto& c : cases) zip_entries.emplace_back(std::string(c.name).substr(1), c.bytes);
  const std::string zip = build_zip(zip_entries);
  for (unsigned workers : {1u, 8u}) {
    set_worker_limit(workers, workers == 1 ? kMinBytesPerWorker : 0);
    auto p = package_reader_read(zip);
    ASSERT_TRUE(p) << p.error().message();
    for (const auto& c : cases) {
      // The mark belongs to this buffer and not to its text, so the check must be given the part's
      // own handle rather than a new buffer with equal bytes.
      const SharedBytes& bytes = p->parts.at(c.name);
      EXPECT_EQ(*bytes, c.bytes) << c.name;
      EXPECT_EQ(is_xml_clean(bytes), c.clean_mark) << c.name << " on " << workers;
      const auto it = p->invalid_xml_sources.find(std::string(c.name).substr(1));
      EXPECT_EQ(it != p->invalid_xml_sources.end(), c.recorded) << c.name << " on " << workers;
      if (c.recorded && it != p->invalid_xml_sources.end()) {
        EXPECT_EQ(it->second, bytes) << c.name;
      }
    }
    // Counting the expected records, three in this table, shows that nothing outside the table was
    // recorded, such as the content types or the relationships.
    std::size_t recorded = 0;
    for (const auto& c : cases) recorded += c.recorded;
    EXPECT_EQ(p->invalid_xml_sources.size(), recorded) << workers;
  }
  set_worker_limit(0);
}

TEST(PackageReaderTest, ZipBombsFailBeforeInflating) {
  // Ten entries that each claim 1 GiB: refused from the central directory.
  std::vector<FixtureEntry> bomb;
  bomb.emplace_back("[Content_Types].xml", kTypes);
  // Each entry really holds the single byte "x". One claim of 1073741824 is already twice the
  // total limit of 536870912, yet without limits the same archive reads, because holding less than
  // declared is no error.
  for (int i = 0; i < 10; ++i) bomb.emplace_back("b" + std::to_string(i), "x", 8, 0, 1ull << 30);
  const std::string bomb_zip = build_zip(bomb);
  const char* kRefused = "OPC package exceeds total uncompressed size limit of 536870912";
  EXPECT_EQ(error_of(bomb_zip, kUntrustedLimits), kRefused);
  // The entry points for decks and theme sources from users apply these limits.
  EXPECT_EQ(read_package_from_bytes(bomb_zip).error().message(), kRefused);
  EXPECT_EQ(read_theme_source_package(bomb_zip).error().message(), kRefused);
  // Unchecked (our own bytes read back), the claims alone refuse nothing.
  EXPECT_EQ(error_of(bomb_zip, kUncheckedLimits), "(read)");
  // An entry that understates its size fails as soon as it passes its claim.
  const std::string zeros(8ull << 20, '\0');
  // Eight MiB of zeros pack into very little, so the archive looks harmless by its claim of 1000
  // bytes, which is well within the limits. Only the count kept while inflating can stop it.
  EXPECT_EQ(error_of(build_zip({{"[Content_Types].xml", kTypes}, {"z", zeros, 8, 0, 1000u}}), kUntrustedLimits),
            "I/O error: File is larger than its declared uncompressed size in entry z");
  // A part larger than the part limit, declared honestly.
  const PackageLimits small{kUnchecked, 1000, kUnchecked};
  // No size is overridden here, so 1001 is both declared and true, one byte over the limit. The
  // other two limits are unchecked, which leaves the part limit as the only one that can refuse.
  EXPECT_EQ(error_of(build_zip({{"[Content_Types].xml", kTypes}, {"z", std::string(1001, 'z')}}), small),
            "OPC package exceeds part size limit of 1000");
}

TEST(PackageReaderTest, ReadsFromAFileAndReportsOpenFailures) {
  const std::string zip = build_zip({{"[Content_Types].xml", kTypes}, {"a.bin", "abc"}});
  // The process id keeps test processes that run at the same time from writing to the same file.
  const auto path = std::filesystem::temp_directory_path() / ("quarn-reader-" + std::to_string(::getpid()));
  {
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(zip.data(), 1, zip.size(), f);
    // Closing flushes the buffered bytes; the read below opens the file afresh and needs all of
    // them on disk.
    std::fclose(f);
  }
  auto p = read_package_from_path(path);
  // Removed before the assertion, which returns on failure and would leave the file behind. The
  // missing file is then also the ENOENT case below.
  std::filesystem::remove(path);
  ASSERT_TRUE(p) << p.error().message();
  EXPECT_EQ(*p->parts.at("/a.bin"), "abc");
  // The path is named as given, beside the system's reason.
  const std::pair<std::filesystem::path, int> refused[] = {{path, ENOENT}, {path.parent_path(), EISDIR}};
  for (const auto& [unopened, code] : refused) {
    auto failed = read_package_from_path(unopened);
    ASSERT_FALSE(failed) << unopened;
    EXPECT_EQ(failed.error().code(), OpcErrorCode::kIo);
    // The path goes in through native() because streaming a path object would put quotes around
    // it, and strerror supplies the reason so that the text follows the C library in use.
    EXPECT_EQ(failed.error().message(), "I/O error: cannot open '" + unopened.native() + "': " +
                                            std::strerror(code) + " (os error " + std::to_string(code) + ")");
  }
}

}  // namespace
}  // namespace quarn::opc
