/*
 * Builds OPC packages in memory or from a folder of decks, writes them with write_package_zip and
 * checks the archive that results: entry order, entry bytes, header fields and the text of
 * refusals. The usual path is build_zip to make an archive, read_ok to parse it, an edit of the
 * package, then write_ok or write_error, with entries_of listing what was written. The worker
 * limit outlives the call that sets it, so the tests that change it finish with
 * set_worker_limit(0).
 */
#include "opc/package_writer.hh"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>

#include <gtest/gtest.h>

#include "opc/package_reader.hh"
#include "opc/parallel.hh"
#include "opc/xml_clean_bytes.hh"
#include "opc/zip_format.hh"
#include "opc/zip_reader.hh"
#include "opc/zip_writer.hh"
#include "zip_fixture.hh"

namespace quarn::opc {
namespace {

using testing::build_zip;
using testing::FixtureEntry;

// The line break and the XML comment before the root carry no content type. They let a comparison
// with this string tell the bytes as read from a list serialised anew.
const std::string kPackageWriterTypes =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    "\n<!-- kept -->"
    R"(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
    R"(<Default Extension="xml" ContentType="application/xml"/>)"
    R"(<Default Extension="png" ContentType="image/png"/>)"
    R"(</Types>)";

// The two spaces after the root tag belong to no relationship, so an entry equal to this string
// must have kept its original bytes.
const std::string kRels =
    R"(<?xml version="1.0" encoding="UTF-8"?>)"
    R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">  )"
    R"(<Relationship Id="rId1" Type="t" Target="ppt/presentation.xml"/></Relationships>)";

// Two details matter to later checks: the comment holds the word "note", which is lost when the
// set is serialised anew, and rId7 makes rId8 the next id handed out.
const std::string kSlideRels =
    R"(<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
    R"(<Relationship Id="rId7" Type="t" Target="../media/a.png"/><!-- note --></Relationships>)";

// The entries are listed in an order the writer does not use: the slide comes first and the
// content types fifth. A writer that passed the input order through would fail the comparison of
// whole lists.
std::string sample_zip() {
  return build_zip({
      {"ppt/slides/slide1.xml", "<sld/>"},
      {"_rels/.rels", kRels},
      {"ppt/media/a.png", std::string("\x89PNG\x01\x02", 6), 0},
      {"ppt/slides/_rels/slide1.xml.rels", kSlideRels},
      {"[Content_Types].xml", kPackageWriterTypes},
      {"ppt/presentation.xml", "<p/>"},
  });
}

// A failed read is recorded but does not stop the test; the caller goes on with an empty package.
// The streamed message is evaluated only when the check fails, so error() is not asked of a
// successful result.
OpcPackage read_ok(std::string_view zip) {
  auto p = read_package_with_limits(zip, kUncheckedLimits);
  EXPECT_TRUE(p) << p.error().message();
  return p ? std::move(*p) : OpcPackage{};
}

// Reads through ZipReader and not through the package reader, so names and order are those of the
// archive itself, before any part name is normalised.
std::vector<std::pair<std::string, std::string>> entries_of(const std::string& zip) {
  std::vector<std::pair<std::string, std::string>> out;
  MemorySource src(zip);
  auto reader = ZipReader::open(src);
  EXPECT_TRUE(reader);
  // An archive that does not open gives an empty list, with the failure already recorded.
  if (!reader) return out;
  for (std::size_t i = 0; i < reader->size(); ++i) {
    auto at = reader->locate(i);
    auto data = reader->read(i, *at, kUnchecked);
    EXPECT_TRUE(data);
    // An entry that cannot be read keeps its place with empty data, so the indexes of the entries
    // after it still match the archive.
    out.emplace_back(reader->entry(i).name, data ? *data : "");
  }
  return out;
}

// A refused write records a failure with the writer's message and gives back an empty string.
std::string write_ok(const OpcPackage& p) {
  auto zip = write_package_zip(p);
  EXPECT_TRUE(zip) << zip.error().message();
  return zip ? *zip : std::string();
}

// Success comes back as "(written)", so a table row can compare one string whether it expects a
// refusal or not.
std::string write_error(const OpcPackage& p) {
  auto zip = write_package_zip(p);
  return zip ? std::string("(written)") : zip.error().message();
}

TEST(PackageWriterTest, UnchangedPackageKeepsEveryEntryInTheFixedOrder) {
  const std::string zip = write_ok(read_ok(sample_zip()));
  const auto entries = entries_of(zip);
  // Content types, then the package relationships, then the relationship parts by name, then the
  // other parts by name. The slide's relationships therefore precede the image although
  // "ppt/media" sorts before "ppt/slides".
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"[Content_Types].xml", kPackageWriterTypes},
      {"_rels/.rels", kRels},
      {"ppt/slides/_rels/slide1.xml.rels", kSlideRels},
      {"ppt/media/a.png", std::string("\x89PNG\x01\x02", 6)},
      {"ppt/presentation.xml", "<p/>"},
      {"ppt/slides/slide1.xml", "<sld/>"},
  };
  EXPECT_EQ(entries, expected);
}

TEST(PackageWriterTest, WritingIsDeterministicAcrossCopies) {
  const OpcPackage p = read_ok(sample_zip());
  const OpcPackage copy = p;
  // Writing p twice shows that a write leaves nothing behind that alters the next one; writing the
  // copy shows that the bytes depend on the content and not on the object holding it.
  EXPECT_EQ(write_ok(p), write_ok(p));
  EXPECT_EQ(write_ok(p), write_ok(copy));
}

// Entries deflated on several threads make the archive one stream makes
// entry by entry, byte for byte, whatever the sizes and thread count.
TEST(PackageWriterTest, DeflatingOnThreadsWritesTheBytesOfOneStream) {
  std::vector<FixtureEntry> entries{{"[Content_Types].xml", kPackageWriterTypes}, {"_rels/.rels", kRels}};
  // Small and large parts are mixed on purpose: the 5-byte part can be finished long before the
  // 300'000-byte one ahead of it, which would show if results were stored in order of completion
  // and not of entry.
  const std::size_t sizes[] = {0, 1, 700, 70'000, 300'000, 5, 1'100'000};
  for (std::size_t i = 0; i < std::size(sizes); ++i) {
    std::string data;
    for (std::size_t k = 0; data.size() < sizes[i]; ++k) {
      // The run numbers jump about, 0, 828, 643 for k = 0, 1, 2, and repeat only after 1013 runs,
      // so the text has matches to find without being one short pattern.
      data += "<a:t>part " + std::to_string(i) + " run " + std::to_string(k * 7919 % 1013) + "</a:t>";
    }
    // The loop may overshoot by part of a run, so this cuts to the exact size. The cut can fall
    // inside a tag; neither the read nor the write expected here needs the part to be well-formed.
    data.resize(sizes[i]);
    entries.emplace_back("ppt/p" + std::to_string(i) + ".xml", std::move(data));
  }
  const OpcPackage package = read_ok(build_zip(entries));
  // One worker gives the baseline that the other worker counts are compared with.
  set_worker_limit(1);
  const std::string one = write_ok(package);
  auto prepared = prepare_package_entries(package);
  ASSERT_TRUE(prepared);
  // The reference archive is made by hand from the same prepared entries. They must be added in
  // the writer's own order, content types, package relationships, relationship parts, parts, or
  // the bytes differ for that reason alone.
  ZipWriter stream;
  ASSERT_TRUE(stream.add("[Content_Types].xml", prepared->content_types));
  ASSERT_TRUE(stream.add("_rels/.rels", prepared->package_relationships));
  for (const auto& [name, bytes] : prepared->relationship_parts) ASSERT_TRUE(stream.add(name, bytes));
  for (const auto& [name, bytes] : prepared->parts) ASSERT_TRUE(stream.add(name, view_of(bytes)));
  auto streamed = stream.finish();
  ASSERT_TRUE(streamed);
  EXPECT_EQ(one, *streamed);
  for (unsigned workers : {2u, 3u, 8u}) {
    // The 0 removes the minimum amount of work per thread, so even this modest package is spread
    // over the full number of workers.
    set_worker_limit(workers, 0);
    EXPECT_EQ(write_ok(package), one) << workers;
  }
  set_worker_limit(0);
  EXPECT_EQ(write_ok(package), one);
  // Two fixed entries and seven parts go in and the same nine come out; the empty part is not
  // dropped.
  EXPECT_EQ(entries_of(one).size(), entries.size());
}

TEST(PackageWriterTest, OnlyChangedSetsAndTypesAreSerialisedAnew) {
  OpcPackage p = read_ok(sample_zip());
  // The slide's set holds rId7, so this relationship becomes rId8.
  add_relationship(*part_relationships_mut(p, "/ppt/slides/slide1.xml"), "t2", "x.xml");
  part_relationships_entry(p, "/ppt/presentation.xml");  // empty set, still written
  add_default_content_type(p.content_types, "bin", "application/octet-stream");
  const auto entries = entries_of(write_ok(p));
  // Six entries were read, and the empty set of the presentation adds a seventh.
  ASSERT_EQ(entries.size(), 7u);
  EXPECT_EQ(entries[0].first, "[Content_Types].xml");
  EXPECT_NE(entries[0].second, kPackageWriterTypes);
  EXPECT_NE(entries[0].second.find("Extension=\"bin\""), std::string::npos);
  // The package relationships were not touched, so their bytes stay as read, spaces included,
  // although their neighbours are serialised anew.
  EXPECT_EQ(entries[1].second, kRels);
  EXPECT_EQ(entries[2].first, "ppt/_rels/presentation.xml.rels");
  EXPECT_NE(entries[2].second.find("<Relationships"), std::string::npos);
  EXPECT_EQ(entries[3].first, "ppt/slides/_rels/slide1.xml.rels");
  // The changed set is written from its relationships and not from the bytes it was read from, so
  // the XML comment is gone.
  EXPECT_EQ(entries[3].second.find("note"), std::string::npos);
  EXPECT_NE(entries[3].second.find("rId8"), std::string::npos);
}

TEST(PackageWriterTest, ValueWithLineBreaksSurvivesWriteAndRead) {
  OpcPackage p = read_ok(sample_zip());
  // An XML parser turns a literal tab or line break in an attribute value into a space. The target
  // comes back intact only if the writer puts these three characters out as character references.
  add_relationship(p.package_relationships, "t", "a\tb\nc\rd");
  const OpcPackage back = read_ok(write_ok(p));
  // One relationship comes from the sample, the other is the one just added.
  ASSERT_EQ(back.package_relationships.relationships.size(), 2u);
  EXPECT_EQ(back.package_relationships.relationships[1].target, "a\tb\nc\rd");
}

TEST(PackageWriterTest, RefusesNamesThatWouldBeOnePart) {
  // Names clash once dot segments are resolved and case is ignored, and names taken by the fixed
  // entries count too: source "/" maps to _rels/.rels, which is written for every package. The
  // name reported is the later one in byte order, not the one inserted last: for the sources row
  // "/a.xml" goes in first and is still reported, because "A" sorts before "a".
  const struct {
    const char* what;
    std::vector<const char*> parts;
    std::vector<const char*> sources;
    const char* message;
  } cases[] = {
      {"case", {"/ppt/A.xml", "/ppt/a.xml"}, {}, "duplicate OPC part name: /ppt/a.xml"},
      {"dots", {"/ppt/a.xml", "/ppt/./a.xml"}, {}, "duplicate OPC part name: /ppt/a.xml"},
      {"sources", {}, {"/a.xml", "/A.xml"}, "duplicate OPC part name: /a.xml"},
      {"package rels from source /", {}, {"/"}, "duplicate OPC part name: _rels/.rels"},
      {"content types as a part", {"/[CONTENT_TYPES].xml"}, {}, "duplicate OPC part name: /[CONTENT_TYPES].xml"},
      {"package rels as a part", {"/_RELS/.rels"}, {}, "duplicate OPC part name: /_RELS/.rels"},
      {"part named like a rels entry", {"/ppt/_rels/a.xml.rels"}, {"/ppt/a.xml"},
       "duplicate OPC part name: /ppt/_rels/a.xml.rels"},
  };
  for (const auto& c : cases) {
    OpcPackage p;
    for (const char* name : c.parts) p.parts.emplace(name, make_shared_bytes("x"));
    for (const char* name : c.sources) p.part_relationship_sets.emplace(name, RelationshipSet{});
    EXPECT_EQ(write_error(p), c.message) << c.what;
  }
  // Two relationships of one set share the id rId1, so a reference to that id could not be
  // resolved.
  OpcPackage ids;
  ids.package_relationships.relationships = {{"rId1", "t", "a", std::nullopt}, {"rId1", "t", "b", std::nullopt}};
  EXPECT_EQ(write_error(ids), "invalid relationship XML");
  // Extensions are compared without regard to case, so "xml" and "XML" are one extension with two
  // content types.
  OpcPackage types;
  types.content_types = ContentTypes{{{"xml", "a"}, {"XML", "b"}}, {}};
  EXPECT_EQ(write_error(types), "invalid content types XML");
}

TEST(PackageWriterTest, NeverWritesEntryNamesThatLeaveTheFolder) {
  OpcPackage p;
  p.parts.emplace("/ppt/slides/../media/x.png", make_shared_bytes("png"));
  p.parts.emplace("/ppt//y.xml", make_shared_bytes("<y/>"));
  p.parts.emplace("relative.bin", make_shared_bytes("r"));
  // The source is normalised before its entry name is formed: /ppt/slides/../a.xml becomes
  // /ppt/a.xml and so ppt/_rels/a.xml.rels.
  p.part_relationship_sets.emplace("/ppt/slides/../a.xml", RelationshipSet{});
  const auto entries = entries_of(write_ok(p));
  std::vector<std::string> names;
  for (const auto& [name, data] : entries) names.push_back(name);
  // Parts follow the order of their names in the package, not of their entry names. "/ppt//y.xml"
  // sorts before "/ppt/slides/../media/x.png", so ppt/y.xml precedes ppt/media/x.png. The two
  // fixed entries appear although the package sets neither.
  EXPECT_EQ(names, (std::vector<std::string>{"[Content_Types].xml", "_rels/.rels", "ppt/_rels/a.xml.rels",
                                             "ppt/y.xml", "ppt/media/x.png", "relative.bin"}));
  // Normalising does not treat a backslash as a separator, so the first three names keep theirs
  // and have to be refused as entry names. The last three all normalise to "/", which leaves
  // nothing to name an entry with.
  for (const char* bad : {"/a\\..\\b.xml", "/ppt\\", "/a\\\\b", "/", "/..", ""}) {
    OpcPackage q;
    q.parts.emplace(bad, make_shared_bytes("x"));
    EXPECT_EQ(write_package_zip(q).error().code(), OpcErrorCode::kZip) << bad;
  }
}

TEST(PackageWriterTest, RefusesCharactersXmlCannotCarry) {
  // Makes a package with a single part. With a null type the part's content type comes from its
  // extension; otherwise an override for that very name decides.
  const auto with_part = [](const char* name, std::string bytes, const char* type) {
    OpcPackage p;
    ContentTypes types{{{"xml", "application/xml"}, {"png", "image/png"}}, {}};
    if (type) types.overrides = {{name, type}};
    p.content_types = std::move(types);
    p.parts.emplace(name, make_shared_bytes(std::move(bytes)));
    return p;
  };
  EXPECT_EQ(write_error(with_part("/ppt/x.xml", std::string("a\n\r\n\x0B"), nullptr)),
            "/ppt/x.xml holds U+000B at line 3, column 1, a character XML 1.0 cannot carry");
  // An image is not scanned, so the same kind of control byte passes.
  EXPECT_EQ(write_error(with_part("/ppt/x.png", std::string("\x01\x02"), nullptr)), "(written)");
  // The package has no content type for this extension, yet the part is scanned: the ending .rels
  // is enough, in either case.
  EXPECT_EQ(write_error(with_part("/ppt/x.RELS", std::string("<a>\x01"), nullptr)),
            "/ppt/x.RELS holds U+0001 at line 1, column 4, a character XML 1.0 cannot carry");
  // Here the override makes the part XML, whatever its extension, and the type is matched without
  // regard to case.
  EXPECT_EQ(write_error(with_part("/ppt/x.bin", std::string("\x01"), "text/XML")),
            "/ppt/x.bin holds U+0001 at line 1, column 1, a character XML 1.0 cannot carry");
  // Parts are scanned at once; the refusal reported is the first in part order.
  OpcPackage two = with_part("/ppt/c.xml", std::string("<c>\x02"), nullptr);
  two.parts.emplace("/ppt/b.xml", make_shared_bytes(std::string("<b/>")));
  two.parts.emplace("/ppt/a.xml", make_shared_bytes(std::string("<a>\n\x01")));
  for (unsigned workers : {1u, 8u}) {
    // With a minimum of 0 even these few bytes are offered to eight workers, which may come upon
    // the fault in c.xml before the one in a.xml.
    set_worker_limit(workers, workers == 1 ? kMinBytesPerWorker : 0);
    EXPECT_EQ(write_error(two),
              "/ppt/a.xml holds U+0001 at line 2, column 1, a character XML 1.0 cannot carry")
        << workers;
  }
  set_worker_limit(0);
}

TEST(PackageWriterTest, PartsReadWithRefusedCharactersPassWhileUnchanged) {
  const std::string bad("<a>\x01</a>");
  OpcPackage p = read_ok(build_zip({{"[Content_Types].xml", kPackageWriterTypes}, {"ppt/bad.xml", bad}}));
  // The character was already in the archive, so a part left as it was read does not block the
  // write.
  const auto entries = entries_of(write_ok(p));
  EXPECT_EQ(entries.back(), (std::pair<std::string, std::string>{"ppt/bad.xml", bad}));
  // The new bytes differ by one trailing space. That makes the part a changed one, and the
  // character that passed a moment ago is now refused.
  set_part_bytes(p, "/ppt/bad.xml", std::string("<a>\x01</a> "));
  EXPECT_EQ(write_error(p), "/ppt/bad.xml holds U+0001 at line 1, column 4, a character XML 1.0 cannot carry");
}

TEST(PackageWriterTest, BuffersMarkedCleanAreNotScannedAgain) {
  // The mark is trusted: a buffer that carries it is written without a
  // second scan, which the refused character below would have failed.
  // Unmarked buffers, however made, are scanned.
  const std::string bad("<a>\x01</a>");
  // A null error means that the write must succeed. The third row shows that the mark belongs to
  // the buffer and not to its content: copying the bytes into a plain shared buffer loses it.
  const struct {
    const char* what;
    SharedBytes bytes;
    const char* error;
  } cases[] = {
      {"marked", make_xml_clean_bytes(bad), nullptr},
      {"unmarked", make_shared_bytes(bad),
       "/ppt/x.xml holds U+0001 at line 1, column 4, a character XML 1.0 cannot carry"},
      {"a copy of a marked buffer", make_shared_bytes(*make_xml_clean_bytes(bad)),
       "/ppt/x.xml holds U+0001 at line 1, column 4, a character XML 1.0 cannot carry"},
  };
  for (const auto& c : cases) {
    OpcPackage p;
    p.content_types = ContentTypes{{{"xml", "application/xml"}}, {}};
    p.parts.emplace("/ppt/x.xml", c.bytes);
    EXPECT_EQ(write_error(p), c.error ? c.error : "(written)") << c.what;
  }
  // Read, written unchanged, read again: each XML buffer comes back marked,
  // and the bytes are the same.
  OpcPackage read = read_ok(sample_zip());
  EXPECT_TRUE(is_xml_clean(read.parts.at("/ppt/presentation.xml")));
  // The image is not XML, so reading leaves its buffer unmarked.
  EXPECT_FALSE(is_xml_clean(read.parts.at("/ppt/media/a.png")));
  const std::string once = write_ok(read);
  OpcPackage again = read_ok(once);
  EXPECT_TRUE(is_xml_clean(again.parts.at("/ppt/slides/slide1.xml")));
  EXPECT_EQ(write_ok(again), once);
}

TEST(PackageWriterTest, PackagesPastSixtyFiveThousandEntriesRoundTrip) {
  OpcPackage p;
  // The plain end record of a zip counts entries in 16 bits, up to 65'535. These parts and the two
  // fixed entries make 65'602, which needs the ZIP64 records; a count cut to 16 bits would
  // announce only 66.
  constexpr int kParts = 65'600;
  for (int i = 0; i < kParts; ++i) p.parts.emplace("/m/" + std::to_string(i) + ".bin", make_shared_bytes("b"));
  const std::string zip = write_ok(p);
  auto back = read_package_with_limits(std::string_view(zip), kUncheckedLimits);
  ASSERT_TRUE(back) << back.error().message();
  EXPECT_EQ(back->parts.size(), static_cast<std::size_t>(kParts));
  EXPECT_EQ(*back->parts.at("/m/65599.bin"), "b");
}

// Real decks: every entry's bytes survive a read and a write, and the
// archive around them has our layout and header fields.
TEST(PackageWriterTest, CorpusDecksRoundTrip) {
  namespace fs = std::filesystem;
  const fs::path dir(QUARN_CORPUS_DIR);
  // Without the folder the test is skipped and does not fail.
  if (!fs::is_directory(dir)) GTEST_SKIP() << "no corpus at " << dir;
  // Deliberately broken files of the corpus (a truncated deck, minimised
  // fuzzer finds): they must fail cleanly as archives.
  const std::set<std::string> broken = {
      "Divino_Revelado.pptx",
      "clusterfuzz-testcase-minimized-POIFuzzer-5205835528404992.pptx",
      "clusterfuzz-testcase-minimized-POIXSLFFuzzer-5463285576892416.pptx",
      "clusterfuzz-testcase-minimized-POIXSLFFuzzer-6254434927378432.pptx",
  };
  const std::set<std::string> kinds = {".pptx", ".pptm", ".potx", ".potm", ".ppsx", ".ppsm"};
  std::size_t decks = 0;
  for (const auto& item : fs::directory_iterator(dir)) {
    if (!kinds.contains(item.path().extension().string())) continue;
    std::ifstream in(item.path(), std::ios::binary);
    const std::string original((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Limits apply here, unlike the other reads of these tests, so the corpus also shows that
    // kUntrustedLimits lets ordinary decks through.
    auto package = read_package_with_limits(std::string_view(original), kUntrustedLimits);
    if (broken.contains(item.path().filename().string())) {
      EXPECT_FALSE(package) << item.path();
      if (!package) {
        EXPECT_EQ(package.error().code(), OpcErrorCode::kZip) << item.path();
      }
      continue;
    }
    // One unreadable deck is reported and passed over, so the decks after it are still checked.
    if (!package) {
      ADD_FAILURE() << item.path() << ": " << package.error().message();
      continue;
    }
    ++decks;
    const std::string written = write_ok(*package);
    // Every file entry of the original, by normalised name, with its bytes.
    std::map<std::string, std::string> before;
    for (auto& [name, data] : entries_of(original)) {
      // Folder entries hold no part, and the writer makes none, so they are left out of the
      // comparison.
      if (name.empty() || name.back() == '/') continue;
      // A normalised name begins with a slash and a written entry name does not, hence substr(1):
      // "ppt//a.xml" becomes "/ppt/a.xml" and then "ppt/a.xml".
      before[normalize_part_name(decode_entry_name(name)).substr(1)] = data;
    }
    const auto after = entries_of(written);
    // The maps compare names and bytes without regard to order; the order is checked on the list
    // below.
    std::map<std::string, std::string> after_map(after.begin(), after.end());
    EXPECT_EQ(before, after_map) << item.path();
    // The search below starts at begin() + 1, which needs at least one entry.
    ASSERT_GE(after.size(), 1u);
    EXPECT_EQ(after[0].first, "[Content_Types].xml");
    // Relationship parts come before the parts, each group in name order.
    const auto first_part = std::find_if(after.begin() + 1, after.end(), [](const auto& e) {
      return !e.first.ends_with(".rels");
    });
    EXPECT_TRUE(std::all_of(first_part, after.end(), [](const auto& e) { return !e.first.ends_with(".rels"); }))
        << item.path();
    // Pairs compare by name first, and the names differ, so the data has no say in the order.
    EXPECT_TRUE(std::is_sorted(first_part, after.end())) << item.path();
    // The rewrite reads back to the same package and writes the same bytes.
    const OpcPackage again = read_ok(written);
    EXPECT_EQ(write_ok(again), written) << item.path();
    // Header fields of every central directory record.
    MemorySource src(written);
    auto reader = ZipReader::open(src);
    ASSERT_TRUE(reader);
    for (std::size_t i = 0; i < reader->size(); ++i) {
      // Method 8 is deflate, expected for images too and whatever method the original used.
      EXPECT_EQ(reader->entry(i).method, 8);
      // Only the bit for UTF-8 names may be set. A bit for encryption or for sizes that follow the
      // data would show up here.
      EXPECT_EQ(reader->entry(i).flags & ~zipfmt::kFlagUtf8Name, 0);
    }
  }
  // A folder without a single readable deck would otherwise pass with nothing checked.
  EXPECT_GT(decks, 0u);
}

}  // namespace
}  // namespace quarn::opc
