/*
 * Checks the ZIP writer and reader against each other and against hand-built archives. Writer
 * tests read the finished bytes back or look at header fields at fixed offsets; reader tests feed
 * build_zip archives, many with one field or stream set wrong, and compare the exact bytes or
 * error text. Reading follows one path throughout: open a source, locate an entry by index, then
 * read it with an output bound. The last test covers declared_entry_count, which takes the count
 * from the end records.
 */
#include <unistd.h>

#include <cstdio>

#include <gtest/gtest.h>

#include "opc/zip_format.hh"
#include "opc/zip_reader.hh"
#include "opc/zip_writer.hh"
#include "zip_fixture.hh"

namespace quarn::opc {
namespace {

using testing::build_zip;
using testing::FixtureEntry;
using testing::FixtureOptions;

// Reads every entry of an archive in memory: (name, data) pairs, or the
// first error as text.
struct ReadBack {
  std::vector<std::pair<std::string, std::string>> entries;
  std::string error;
};

// Turns an error from any of the three steps, open, locate or read, into text, so a test can
// compare it without caring which step refused. Entries read before the error stay in the result.
ReadBack read_all(const std::string& archive) {
  ReadBack out;
  MemorySource src(archive);
  auto zip = ZipReader::open(src);
  if (!zip) {
    out.error = zip.error().text();
    return out;
  }
  for (std::size_t i = 0; i < zip->size(); ++i) {
    auto at = zip->locate(i);
    if (!at) {
      out.error = at.error().text();
      return out;
    }
    auto data = zip->read(i, *at, kUnchecked);
    if (!data) {
      out.error = data.error().text();
      return out;
    }
    out.entries.emplace_back(zip->entry(i).name, std::move(*data));
  }
  return out;
}

// Uses EXPECT, as ASSERT needs a function returning void. On failure the caller gets an empty
// string, which does not open as an archive.
std::string write_zip(const std::vector<std::pair<std::string, std::string>>& entries,
                      ZipFieldBounds bounds = {}) {
  ZipWriter w(bounds);
  for (const auto& [name, data] : entries) EXPECT_TRUE(w.add(name, data).has_value());
  auto out = w.finish();
  EXPECT_TRUE(out.has_value());
  return out ? *out : std::string();
}

// The same n gives the same text, and a shorter text is a prefix of a longer one. The last piece
// is cut to fit: for n = 100, seven pieces of 16 bytes make 112, then resize leaves 100.
std::string big_text(std::size_t n) {
  std::string s;
  s.reserve(n);
  for (std::size_t i = 0; s.size() < n; ++i) s += "<a:t>run " + std::to_string(i % 977) + "</a:t>";
  s.resize(n);
  return s;
}

TEST(ZipWriterTest, RoundTripsEntriesInOrder) {
  // Covers an empty entry, one of 300,000 bytes, a non-ASCII name, and binary data whose length is
  // given explicitly because it starts with a NUL.
  const std::vector<std::pair<std::string, std::string>> entries = {
      {"[Content_Types].xml", "<Types/>"},
      {"empty", ""},
      {"ppt/slides/slide1.xml", big_text(300'000)},
      {"ppt/media/\xC3\xA9t\xC3\xA9.bin", std::string("\0\1\2\xFF", 4)},
  };
  const ReadBack back = read_all(write_zip(entries));
  ASSERT_EQ(back.error, "");
  EXPECT_EQ(back.entries, entries);
}

TEST(ZipWriterTest, WritesTheCanonicalHeaderFields) {
  const std::string zip = write_zip({{"a.xml", "hello"}, {"\xC3\xA9.xml", "x"}});
  using namespace zipfmt;
  // Local header of the first entry.
  EXPECT_EQ(le32(zip.data()), kLocalHeaderSig);
  EXPECT_EQ(le16(zip.data() + 4), 20);      // version needed
  EXPECT_EQ(le16(zip.data() + 6), 0);       // flags
  EXPECT_EQ(le16(zip.data() + 8), 8);       // deflate
  EXPECT_EQ(le16(zip.data() + 10), 0x0000); // time
  EXPECT_EQ(le16(zip.data() + 12), 0x0021); // date: 1980-01-01
  EXPECT_EQ(le32(zip.data() + 14), testing::crc_of("hello"));
  EXPECT_EQ(le32(zip.data() + 22), 5u);     // uncompressed size
  EXPECT_EQ(le16(zip.data() + 28), 0);      // no extra field
  // Central directory records.
  const std::size_t eocd = zip.size() - kEndSize;
  // The end record is looked for at a fixed distance from the end, which works because there is no
  // archive comment, as checked below.
  ASSERT_EQ(le32(zip.data() + eocd), kEndSig);
  EXPECT_EQ(le16(zip.data() + eocd + 10), 2);
  EXPECT_EQ(le16(zip.data() + eocd + 20), 0);  // no comment
  // The directory offset serves directly as an index because nothing stands before the archive.
  std::size_t cd = le32(zip.data() + eocd + 16);
  for (int i = 0; i < 2; ++i) {
    const char* h = zip.data() + cd;
    ASSERT_EQ(le32(h), kCentralHeaderSig);
    EXPECT_EQ(le16(h + 4), 0x0014);  // made by 2.0, host 0
    EXPECT_EQ(le16(h + 6), 20);
    EXPECT_EQ(le16(h + 8), i == 0 ? 0 : kFlagUtf8Name);  // UTF-8 flag only for non-ASCII
    EXPECT_EQ(le16(h + 12), 0x0000);
    EXPECT_EQ(le16(h + 14), 0x0021);
    EXPECT_EQ(le16(h + 30), 0);  // extra
    EXPECT_EQ(le16(h + 32), 0);  // comment
    EXPECT_EQ(le16(h + 36), 0);  // internal attributes
    // 0x81A4 is octal 0100644, a regular file of mode 0644, held in the upper 16 bits of the
    // external attributes.
    EXPECT_EQ(le32(h + 38), 0x81A4u << 16);
    // The name is the one variable part to step over, since the extra field and comment lengths
    // were just checked to be 0.
    cd += kCentralHeaderSize + le16(h + 28);
  }
}

// Two separate writers must agree byte for byte, so nothing in the output may depend on the time
// or on the writer object.
TEST(ZipWriterTest, SameInputGivesSameBytes) {
  const std::vector<std::pair<std::string, std::string>> entries = {{"a", big_text(5000)}, {"b", "x"}};
  EXPECT_EQ(write_zip(entries), write_zip(entries));
}

TEST(ZipWriterTest, RefusesOverlongEntryName) {
  ZipWriter w;
  // With the 30-byte local header this name makes 65,535 bytes, which is refused; the name one
  // byte shorter makes 65,534 and passes.
  auto r = w.add(std::string(65'505, 'a'), "x");
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().message().find(
                "ZipLocalBlock + filename + extra fields must be less than 64KiB when combined"),
            std::string::npos);
  // The same writer is used again, so a refused name must not stop it from taking further entries.
  EXPECT_TRUE(w.add(std::string(65'504, 'a'), "x"));
}

TEST(ZipWriterTest, WritesZip64EndRecordsFromSixtyFiveThousandFiveHundredThirtyFiveEntries) {
  // 65,535 itself is the all-ones marker, so it already needs the records.
  ZipWriter w;
  constexpr std::size_t kCount = 65'535;
  for (std::size_t i = 0; i < kCount; ++i) ASSERT_TRUE(w.add("p" + std::to_string(i), ""));
  auto zip = w.finish();
  ASSERT_TRUE(zip);
  using namespace zipfmt;
  const std::size_t eocd = zip->size() - kEndSize;
  // Here the 16-bit field holds both the true count and the marker, so the count has to be
  // confirmed through the ZIP64 records.
  EXPECT_EQ(le16(zip->data() + eocd + 10), 0xFFFF);
  // The locator stands directly before the end record, which is how a reader working back from the
  // end finds the ZIP64 records.
  EXPECT_EQ(le32(zip->data() + eocd - kZip64LocatorSize), kZip64LocatorSig);
  MemorySource src(*zip);
  auto reader = ZipReader::open(src);
  ASSERT_TRUE(reader) << reader.error().text();
  ASSERT_EQ(reader->size(), kCount);
  EXPECT_EQ(reader->entry(kCount - 1).name, "p65534");
  // The count read without opening the archive must agree with the number of entries the reader
  // lists.
  auto count = declared_entry_count(src);
  ASSERT_TRUE(count);
  EXPECT_EQ(*count, kCount);
}

TEST(ZipWriterTest, WritesZip64SizesAndOffsetsPastTheThirtyTwoBitBound) {
  // Lowered bounds stand in for 4 GiB: every field that reaches them must go
  // to the ZIP64 records, and our reader must read them back.
  const std::vector<std::pair<std::string, std::string>> entries = {
      {"small", "abc"}, {"large", big_text(60'000)}, {"after", big_text(300)}};
  // The 60,000 bytes of the large entry pass the bound of 1000, while the 3 and 300 bytes of its
  // neighbours do not. The entry after it has its local header behind the large data.
  const std::string zip = write_zip(entries, ZipFieldBounds{0xFFFF, 1000});
  const ReadBack back = read_all(zip);
  ASSERT_EQ(back.error, "");
  EXPECT_EQ(back.entries, entries);
  using namespace zipfmt;
  // The large entry's local header carries the ZIP64 sizes.
  const std::size_t large = kLocalHeaderSize + 5 + testing::deflate_raw("abc").size();
  // The large entry starts after the first one's header, its 5-byte name and its data. This counts
  // on the writer deflating "abc" to the same length as deflate_raw; the signature check stops the
  // test if it does not.
  ASSERT_EQ(le32(zip.data() + large), kLocalHeaderSig);
  // 4.5 is the version the format asks for to read ZIP64.
  EXPECT_EQ(le16(zip.data() + large + 4), 45);
  // The compressed size field holds the all-ones marker, which sends readers to the extra field.
  EXPECT_EQ(le32(zip.data() + large + 18), 0xFFFFFFFFu);
  // The extra field takes 20 bytes: a 2-byte id, a 2-byte length and two 8-byte sizes.
  EXPECT_EQ(le16(zip.data() + large + 28), 20);
  EXPECT_EQ(le32(zip.data() + zip.size() - kEndSize - kZip64LocatorSize), kZip64LocatorSig);
}

TEST(ZipReaderTest, ReadsStoredAndDeflatedEntries) {
  const ReadBack back = read_all(build_zip({{"s", "stored bytes", 0}, {"d", big_text(10'000), 8}}));
  ASSERT_EQ(back.error, "");
  ASSERT_EQ(back.entries.size(), 2u);
  EXPECT_EQ(back.entries[0].second, "stored bytes");
  EXPECT_EQ(back.entries[1].second, big_text(10'000));
}

TEST(ZipReaderTest, EmptyDeflatedEntryWithoutData) {
  // The present but empty raw string leaves no compressed bytes at all, where even an empty
  // deflate stream has some. Size 0 and the CRC of nothing still fit, so the entry reads as empty.
  const ReadBack back = read_all(build_zip({{"e", "", 8, 0, std::nullopt, std::nullopt, std::string()}}));
  ASSERT_EQ(back.error, "");
  EXPECT_EQ(back.entries.at(0).second, "");
  // With a declared size, missing data is still a fault.
  EXPECT_EQ(read_all(build_zip({{"e", "abc", 8, 0, std::nullopt, std::nullopt, std::string()}})).error,
            "Invalid checksum");
}

TEST(ZipReaderTest, ByteIdenticalNamesAreOneEntryWithTheLastData) {
  const ReadBack back = read_all(build_zip({{"a", "first"}, {"b", "bee"}, {"a", "second"}}));
  ASSERT_EQ(back.error, "");
  ASSERT_EQ(back.entries.size(), 2u);
  // The merged entry keeps the place of the first "a", before "b", but takes the data of the last.
  EXPECT_EQ(back.entries[0], (std::pair<std::string, std::string>{"a", "second"}));
  EXPECT_EQ(back.entries[1].first, "b");
}

// The counterpart of the merging test, on the same three entries: each index must give its own
// record's data, so the first "a" still reads as "first".
TEST(ZipReaderTest, KeepsDuplicateNamesApartWhenAsked) {
  const std::string zip = build_zip({{"a", "first"}, {"b", "bee"}, {"a", "second"}});
  MemorySource source(zip);
  auto reader = ZipReader::open(source, ZipListing::kKeepDuplicates);
  ASSERT_TRUE(reader.has_value());
  ASSERT_EQ(reader->size(), 3u);
  const char* names[] = {"a", "b", "a"};
  const char* data[] = {"first", "bee", "second"};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(reader->entry(i).name, names[i]);
    auto at = reader->locate(i);
    ASSERT_TRUE(at.has_value());
    // The bound of 100 is well above these sizes. A failed read turns into "?", which matches none
    // of the expected texts.
    EXPECT_EQ(reader->read(i, *at, 100).value_or("?"), data[i]);
  }
}

TEST(ZipWriterTest, StoredEntriesKeepTheirBytesInPlace) {
  ZipWriter w;
  ASSERT_TRUE(w.add_stored("mimetype", "application/x-test").has_value());
  ASSERT_TRUE(w.add("content.xml", big_text(5'000)).has_value());
  auto zip = w.finish();
  ASSERT_TRUE(zip.has_value());
  // The stored data follows the local header and its name unchanged.
  EXPECT_EQ(zipfmt::le16(zip->data() + 8), 0);
  // The data starts after the 30-byte header and the 8 bytes of "mimetype", and is 18 bytes long.
  EXPECT_EQ(zip->substr(30 + 8, 18), "application/x-test");
  MemorySource source(*zip);
  auto reader = ZipReader::open(source);
  ASSERT_TRUE(reader.has_value());
  EXPECT_EQ(reader->entry(0).method, 0);
  EXPECT_EQ(reader->entry(1).method, 8);
  for (std::size_t i = 0; i < 2; ++i) {
    // Host byte 0, version 2.0, and a regular file of mode 0644.
    EXPECT_EQ(reader->entry(i).external_attributes >> 16, 0100644u);
    EXPECT_EQ(reader->entry(i).version_made_by, 20);
  }
  const ReadBack back = read_all(*zip);
  ASSERT_EQ(back.error, "");
  EXPECT_EQ(back.entries[0].second, "application/x-test");
  EXPECT_EQ(back.entries[1].second, big_text(5'000));
}

TEST(ZipReaderTest, ToleratesDataBeforeAndAfterTheArchive) {
  FixtureOptions opt;
  // The fixture's offsets leave the prefix out, so the entry recorded at offset 0 really lies at
  // byte 1000 and the reader has to work out the shift. The comment also keeps the end record from
  // being the last thing in the data.
  opt.prefix = std::string(1000, 'P');
  opt.comment = "comment";
  const ReadBack back = read_all(build_zip({{"a", "alpha"}}, opt));
  ASSERT_EQ(back.error, "");
  EXPECT_EQ(back.entries.at(0).second, "alpha");
}

// Cut short after a stored archive of its own (an embedded workbook), an
// archive's last end record is the inner one's; the cut archive is still
// refused rather than read as the workbook.
TEST(ZipReaderTest, RefusesACutArchiveWhoseLastEndRecordIsAStoredArchives) {
  const std::string inner = build_zip({{"[Content_Types].xml", "inner"}});
  // The inner archive is stored with method 0, so its bytes appear unchanged and find can locate
  // them below.
  const std::string outer = build_zip({{"a", "alpha"}, {"inner.zip", inner, 0}, {"z", "zeta"}});
  // Keeps the whole inner archive and 10 bytes of the next local header. The outer directory and
  // end record are gone, so the last end record left is the inner one.
  const std::string cut = outer.substr(0, outer.find(inner) + inner.size() + 10);
  MemorySource src(cut);
  auto zip = ZipReader::open(src);
  ASSERT_FALSE(zip);
  EXPECT_EQ(zip.error().text(), "invalid Zip archive: end of central directory not found");
  // A stub that is no ZIP entry still shifts the archive as before.
  FixtureOptions stub;
  // The inner archive now lies in front of the real one, whose own end record comes last, so this
  // must open.
  stub.prefix = "MZ" + inner;
  EXPECT_EQ(read_all(build_zip({{"a", "alpha"}}, stub)).error, "");
}

// One faulty archive and the exact error text read_all must give for it; what names the row when
// it fails.
struct FaultCase {
  const char* what;
  std::vector<FixtureEntry> entries;
  FixtureOptions options;
  const char* error;
};

TEST(ZipReaderTest, RefusesFaultyArchives) {
  const std::string text = big_text(2000);
  // Half of a valid stream starts out well and then runs out, unlike the garbage row, whose first
  // bytes are already wrong. Both rows keep the right size and CRC for the text, so the stream
  // itself has to be what is refused.
  std::string truncated = testing::deflate_raw(text);
  truncated.resize(truncated.size() / 2);
  FixtureOptions multi_disk;
  multi_disk.disk = 1;
  // Each row sets one thing wrong. The size and checksum faults appear for both stored and
  // deflated data, as the reader must check both methods. In the size rows 2000 bytes stand under
  // a declared 100.
  const FaultCase cases[] = {
      {"encrypted", {{"a", "x", 8, 0x0001}}, {}, "unsupported Zip archive: Password required to decrypt file"},
      {"strong encryption", {{"a", "x", 8, 0x0040}}, {}, "unsupported Zip archive: Password required to decrypt file"},
      {"method 12", {{"a", "x", 12, 0, std::nullopt, std::nullopt, std::string("x")}}, {},
       "compression method not supported: 12"},
      {"multi-disk", {{"a", "x"}}, multi_disk, "unsupported Zip archive: multi-disk archives are not supported"},
      {"crc", {{"a", "hello", 8, 0, std::nullopt, 1234u}}, {}, "Invalid checksum"},
      {"stored crc", {{"a", "hello", 0, 0, std::nullopt, 1234u}}, {}, "Invalid checksum"},
      {"longer than declared", {{"a", text, 8, 0, 100u}}, {}, "File is larger than its declared uncompressed size"},
      {"stored longer than declared", {{"a", text, 0, 0, 100u}}, {},
       "File is larger than its declared uncompressed size"},
      {"truncated deflate", {{"a", text, 8, 0, std::nullopt, std::nullopt, truncated}}, {}, "corrupt deflate stream"},
      {"garbage deflate", {{"a", text, 8, 0, std::nullopt, std::nullopt, std::string("\xFF\xFF\xFF\xFF", 4)}}, {},
       "corrupt deflate stream"},
  };
  for (const FaultCase& c : cases) {
    EXPECT_EQ(read_all(build_zip(c.entries, c.options)).error, c.error) << c.what;
  }
}

TEST(ZipReaderTest, RefusesWhatIsNoArchive) {
  // The last case is cut at 40 bytes. A local header and a central record with a one-byte name
  // take at least 77, so the end record is missing.
  const std::string cases[] = {"", "PK", std::string(100, 'x'), build_zip({{"a", "x"}}).substr(0, 40)};
  for (const std::string& bytes : cases) {
    MemorySource src(bytes);
    auto zip = ZipReader::open(src);
    ASSERT_FALSE(zip);
    EXPECT_EQ(zip.error().kind, ZipError::Kind::kInvalidArchive);
  }
}

// A password-protected presentation and a binary .ppt are OLE compound
// files: the refusal names them and what to do, whatever their size.
TEST(ZipReaderTest, NamesAnOleCompoundFile) {
  const std::string signature("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
  // The bare 8 bytes are shorter than a 22-byte ZIP end record, so the file must be recognised by
  // its signature and not by way of a search for that record.
  for (const std::string& bytes : {signature, signature + std::string(4096, '\0')}) {
    MemorySource src(bytes);
    auto zip = ZipReader::open(src);
    ASSERT_FALSE(zip);
    EXPECT_EQ(zip.error().text(),
              "unsupported Zip archive: the file is an OLE compound file, such as a password-protected "
              "presentation or one in the binary .ppt format; save it without a password in the .pptx format");
  }
}

TEST(ZipReaderTest, StopsQuietlyAtTheOutputBound) {
  const std::string text = big_text(50'000);
  const std::string zip = build_zip({{"a", text}});
  MemorySource src(zip);
  auto reader = ZipReader::open(src);
  ASSERT_TRUE(reader);
  auto at = reader->locate(0);
  ASSERT_TRUE(at);
  // Reaching the bound counts as success: the first 1001 of 50,000 bytes come back, with no
  // complaint about the size or the checksum of the part left unread.
  auto data = reader->read(0, *at, 1001);
  ASSERT_TRUE(data);
  EXPECT_EQ(*data, text.substr(0, 1001));
}

TEST(ZipReaderTest, OneInflaterReadsEntryAfterEntryAsFreshStreamsDo) {
  // Failures and reads cut short leave the kept stream mid-entry; the next
  // entry must not see any of it.
  const std::string text = big_text(3000);
  std::string truncated = testing::deflate_raw(text);
  truncated.resize(truncated.size() / 2);
  // The order of the rows matters. Each failed or shortened read is followed by a different entry,
  // so input or output left over in the kept inflater would show up in the next result.
  const struct {
    FixtureEntry entry;
    std::uint64_t bound;
    std::string want;  // the bytes, or the error's text
  } cases[] = {
      {{"plain", text}, kUnchecked, text},
      {{"garbage", text, 8, 0, std::nullopt, std::nullopt, std::string("\xFF\xFF\xFF\xFF", 4)},
       kUnchecked, "corrupt deflate stream"},
      {{"after garbage", "short"}, kUnchecked, "short"},
      {{"truncated", text, 8, 0, std::nullopt, std::nullopt, truncated}, kUnchecked,
       "corrupt deflate stream"},
      {{"after truncated", text + "!"}, kUnchecked, text + "!"},
      {{"cut short", text}, 700, text.substr(0, 700)},
      {{"stored", "kept", 0}, kUnchecked, "kept"},
      {{"bad crc", "hello", 8, 0, std::nullopt, 1234u}, kUnchecked, "Invalid checksum"},
      {{"empty", ""}, kUnchecked, ""},
      // Outcomes the one-call inflate leaves to the stream, which gives them
      // as it always has.
      {{"declared longer", text, 8, 0, text.size() + 500}, kUnchecked, text},
      {{"bound at the size", text}, text.size(), text},
      {{"bound one past", text}, text.size() + 1, text},
      {{"bytes after the stream", text, 8, 0, std::nullopt, std::nullopt,
        testing::deflate_raw(text) + "junk"},
       kUnchecked, text},
      {{"bad crc, long", text, 8, 0, std::nullopt, 1234u}, kUnchecked, "Invalid checksum"},
      {{"overrun, long", text, 8, 0, text.size() - 1}, kUnchecked,
       "File is larger than its declared uncompressed size"},
      {{"last", big_text(100)}, kUnchecked, big_text(100)},
  };
  // All rows go into one archive in table order, so entry i belongs to cases[i]. The names must
  // differ, or the reader would merge entries; the size check below would catch that.
  std::vector<FixtureEntry> entries;
  for (const auto& c : cases) entries.push_back(c.entry);
  const std::string zip = build_zip(entries);
  // In memory, and from a file, which is read in pieces or whole.
  MemorySource in_memory(zip);
  std::FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  ASSERT_EQ(std::fwrite(zip.data(), 1, zip.size(), file), zip.size());
  // The bytes must leave the stdio buffer first, because the source reads through the descriptor
  // and not through this FILE.
  ASSERT_EQ(std::fflush(file), 0);
  // The duplicate descriptor stays open after fclose closes the original, and the temporary file's
  // data lasts as long as a descriptor refers to it.
  auto from_file = FileSource::adopt(::dup(::fileno(file)));
  std::fclose(file);
  ASSERT_TRUE(from_file);
  for (const ByteSource* src : {static_cast<const ByteSource*>(&in_memory),
                                static_cast<const ByteSource*>(&*from_file)}) {
    const char* where = src == &in_memory ? " in memory" : " from a file";
    auto reader = ZipReader::open(*src);
    ASSERT_TRUE(reader);
    ASSERT_EQ(reader->size(), std::size(cases));
    // One inflater serves every entry of a source, so its state passes from row to row; each
    // source starts with a new one.
    Inflater kept;
    for (std::size_t i = 0; i < reader->size(); ++i) {
      auto at = reader->locate(i);
      ASSERT_TRUE(at);
      // Each entry is read first without the kept inflater and then through it, from the same
      // location, and both must give the same outcome.
      for (bool reuse : {false, true}) {
        auto got = reuse ? reader->read(i, *at, cases[i].bound, kept)
                         : reader->read(i, *at, cases[i].bound);
        // Data and error text are compared as one string, so a row needs no separate flag for
        // failure.
        EXPECT_EQ(got ? *got : got.error().text(), cases[i].want)
            << cases[i].entry.name << where << (reuse ? " through the kept stream" : "");
      }
    }
  }
}

TEST(DeclaredEntryCountTest, FollowsTheEndRecordThatEndsTheData) {
  const std::string plain = build_zip({{"a", "x"}, {"b", "y"}, {"c", "z"}});
  MemorySource src(plain);
  EXPECT_EQ(declared_entry_count(src).value(), 3u);

  FixtureOptions trailing;
  // The four extra bytes are not covered by the record's comment length. The record is there but
  // does not end the data, hence the word "valid" in this error and not in the next.
  trailing.trailing = "junk";
  const std::string with_junk = build_zip({{"a", "x"}}, trailing);
  MemorySource junk_src(with_junk);
  EXPECT_EQ(declared_entry_count(junk_src).error().text(),
            "invalid Zip archive: valid end of central directory not found");

  // A signature alone, without the other 18 bytes of an end record, counts as no record at all.
  const std::string tiny = "PK\x05\x06";
  MemorySource tiny_src(tiny);
  EXPECT_EQ(declared_entry_count(tiny_src).error().text(),
            "invalid Zip archive: end of central directory not found");

  // A comment that itself holds an end record: both candidates end the data;
  // the larger count wins.
  std::string fake;
  // Builds a complete 22-byte end record by hand: disk numbers 0, both counts 9, directory size
  // and offset 0, and no comment.
  testing::put32(fake, 0x06054b50);
  for (int i = 0; i < 2; ++i) testing::put16(fake, 0);
  for (int i = 0; i < 2; ++i) testing::put16(fake, 9);
  testing::put32(fake, 0);
  testing::put32(fake, 0);
  testing::put16(fake, 0);
  FixtureOptions commented;
  commented.comment = fake;
  const std::string two = build_zip({{"a", "x"}}, commented);
  MemorySource two_src(two);
  // The real record declares 1 entry and a 22-byte comment, the fake one 9 entries and no comment,
  // so both end exactly where the data does and 9 is taken.
  EXPECT_EQ(declared_entry_count(two_src).value(), 9u);
}

}  // namespace
}  // namespace quarn::opc
