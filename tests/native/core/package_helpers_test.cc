/*
 * Checks the helpers that name parts, index media and resolve relationships in a package. The
 * naming and media index tests share one method: the quick answer is compared with a slow one
 * worked out from all the names or from the whole package. An index is updated from the state
 * before an edit, the package after it and the names that changed, so these must belong together,
 * and a mismatch shows up as a difference from an index built afresh. The remaining tests run
 * small packages through fixed cases with their exact results or errors.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string_view>
#include <string>
#include <thread>
#include <vector>

#include "core/media_index.hh"
#include "core/media_index_update.hh"
#include "core/media_source.hh"
#include "core/numbered_names.hh"
#include "core/package_class.hh"
#include "core/package_relations.hh"
#include "core/presentation.hh"
#include "core/related_part_copy.hh"
#include "opc/ascii_case.hh"
#include "opc/bytes.hh"
#include "opc/content_types.hh"
#include "opc/package.hh"

namespace quarn::core {
namespace {

// Of these names 1, 5 and 7 count: case is ignored, and 007 is read as 7. The others are left out
// for having no number, the number 0, no extension, an empty extension, a subfolder in the path,
// or a number one past the largest 64-bit value.
TEST(NumberedNames, CollectsAndHandsOut) {
  std::vector<std::string> names = {"/ppt/media/image1.png", "/PPT/Media/IMAGE5.JPG",
                                    "/ppt/media/image.png",  "/ppt/media/image0.png",
                                    "/ppt/media/image2",     "/ppt/media/image3.",
                                    "/ppt/media/sub/image9.png", "/ppt/media/image007.gif",
                                    "/ppt/media/image18446744073709551616.png"};
  // The folder may be given without its leading slash and with a trailing one; it is stored as
  // "/ppt/media".
  NumberedPartNames images = collect_numbered_names("ppt/media/", "image", names);
  EXPECT_EQ(images.directory, "/ppt/media");
  EXPECT_EQ(images.taken, (NumberSet{1, 5, 7}));
  // The next number is one past the largest taken, 7 + 1 = 8. The gaps at 2 to 4 and 6 are not
  // filled.
  EXPECT_EQ(images.next, 8u);
  EXPECT_EQ(next_free_numbered_name(images, "png"), "/ppt/media/image8.png");

  std::vector<std::string> slides = {"/ppt/slides/slide1.xml", "/ppt/slides/slide2.xml",
                                     "/ppt/slides/slide5.xml"};
  NumberedPartNames s = collect_numbered_names("/ppt/slides", "slide", slides);
  EXPECT_EQ(next_free_numbered_name(s, "xml"), "/ppt/slides/slide6.xml");
  // Handing out a name uses it up, so the same call now gives 7. The gap at 3 and 4 stays open.
  EXPECT_EQ(next_free_numbered_name(s, "xml"), "/ppt/slides/slide7.xml");

  std::vector<std::string> root = {"/image4.png"};
  // No folder means the package root, which is kept as "/". The name handed out must then have one
  // slash and not two.
  NumberedPartNames r = collect_numbered_names("", "image", root);
  EXPECT_EQ(r.directory, "/");
  EXPECT_EQ(next_free_numbered_name(r, "png"), "/image5.png");

  // With the largest 64-bit number taken there is nothing above it, so the search goes back to the
  // lowest free number: 1 is taken, so 2 is handed out. Counting on would wrap to 0, which is not
  // a valid number.
  NumberedPartNames top = empty_numbered_names("/d", "x");
  top.taken = {UINT64_MAX, 1};
  top.next = UINT64_MAX;
  EXPECT_EQ(next_free_numbered_name(top, "bin"), "/d/x2.bin");
}

// The number a name uses, the long way: the whole name folded and split
// at its last "/", the folder and the prefix compared folded.
std::optional<uint64_t> number_the_long_way(const NumberedPartNames& names, std::string_view name) {
  // Works on a folded copy of the whole name and uses none of the shortcuts it is there to check.
  // It returns nullopt when the name does not count for this folder and prefix.
  const std::string folded = opc::ascii_lowercase(name);
  const size_t slash = folded.rfind('/');
  if (slash == std::string::npos) return std::nullopt;
  // A slash at position 0 means the root, written "/" to match the stored directory. For
  // "//image5.png" the last slash is at 1, so the part before it is "/" as well and the name
  // counts as a root name.
  const std::string dir = slash == 0 ? std::string("/") : folded.substr(0, slash);
  if (dir != opc::ascii_lowercase(names.directory)) return std::nullopt;
  const std::string file = folded.substr(slash + 1);
  const std::string prefix = opc::ascii_lowercase(names.prefix);
  if (!file.starts_with(prefix)) return std::nullopt;
  const std::string rest = file.substr(prefix.size());
  const size_t dot = rest.find('.');
  // Three shapes drop out here: "slide8" has no dot, "slide.xml" has the dot right after the
  // prefix and so no digits, and "slide9." has nothing behind the dot.
  if (dot == std::string::npos || dot == 0 || dot + 1 >= rest.size()) return std::nullopt;
  uint64_t number = 0;
  for (char c : rest.substr(0, dot)) {
    if (c < '0' || c > '9') return std::nullopt;
    // Stops at the step that no longer fits. 1844674407370955161 times 10 plus 5 is exactly the
    // largest 64-bit value and passes, while plus 6 overflows, so the name ending in ...616 has no
    // number.
    if (__builtin_mul_overflow(number, uint64_t{10}, &number) ||
        __builtin_add_overflow(number, uint64_t(c - '0'), &number)) {
      return std::nullopt;
    }
  }
  // Catches "slide0" and also a number written with several zeros, which the digit loop lets
  // through.
  if (number == 0) return std::nullopt;
  return number;
}

// A name's number, told with the folder's shortcuts (the character after
// the folder, its last character, the same bytes first), is the one the
// long way gives, for names in the folder, near it and far from it.
TEST(NumberedNames, NumberOfANameAsTheLongWayTellsIt) {
  const std::vector<NumberedPartNames> folders = {
      empty_numbered_names("/ppt/slides", "slide"), empty_numbered_names("ppt/notesSlides/", "notesSlide"),
      empty_numbered_names("", "image"), empty_numbered_names("/ppt/media", "image"),
      empty_numbered_names("/ppt/charts", "chart")};
  const std::vector<std::string> names = {
      "/ppt/slides/slide3.xml", "/PPT/Slides/SLIDE4.XML", "/ppt/slideS/slide12.xml",
      "/ppt/slides/Slide011.xml", "/ppt/slides/sub/slide5.xml", "/ppt/slides/slide15.xml/x",
      "/ppt/slidesX/slide6.xml", "/ppt/slider/slide13.xml", "/ppt/slide/slide7.xml",
      "/ppt/slides/slide.xml", "/ppt/slides/slide8", "/ppt/slides/slide9.", "/ppt/slides/slide0.xml",
      "/ppt/slides/slide1a.xml", "/ppt/slides/slide18446744073709551615.xml",
      "/ppt/slides/slide18446744073709551616.xml", "/ppt/slides", "/ppt/slides/", "ppt/slides/slide14.xml",
      "/ppt/notesSlides/notesSlide2.xml", "/ppt/notesslides/NOTESSLIDE3.xml",
      "/ppt/notesSlides/notesSlide2.xml.rels", "/ppt/charts/chart1.xml", "/ppt/charts/Chart2.XML",
      "/ppt/chartsx/chart3.xml", "/ppt/slideLayouts/slideLayout1.xml", "/image4.png", "//image5.png",
      "image6.png", "/Image7.PNG", "/ppt/media/image7.png", "/ppt/media/images/image8.png",
      "/ppt/MEDIA/image9.png", "/ppt/mediA/image10.png", "/ppt/medib/image11.png", "", "/"};
  // Every name is tried against every folder, so names also meet folders they nearly match, such
  // as /ppt/slidesX, /ppt/slider and /ppt/slide against /ppt/slides. Both sides may answer
  // nullopt, and they must do so for the same names.
  for (const NumberedPartNames& folder : folders) {
    for (const std::string& name : names) {
      SCOPED_TRACE(folder.directory + " " + folder.prefix + " " + name);
      EXPECT_EQ(numbered_name_number(folder, name), number_the_long_way(folder, name));
    }
  }
  // Some names must count at all, or the comparison says little.
  EXPECT_EQ(numbered_name_number(folders[0], "/ppt/slideS/slide12.xml"), 12u);
  EXPECT_EQ(numbered_name_number(folders[1], "/ppt/notesslides/NOTESSLIDE3.xml"), 3u);
  EXPECT_EQ(numbered_name_number(folders[2], "//image5.png"), 5u);
  EXPECT_EQ(numbered_name_number(folders[3], "/ppt/mediA/image10.png"), 10u);
}

// Names of every shape a folder's numbering meets, for the name index.
const std::vector<std::string> kIndexedNames = {
    "/ppt/slides/slide3.xml", "/PPT/Slides/SLIDE4.XML", "/ppt/slideS/slide12.xml", "/ppt/slides/Slide011.xml",
    "/ppt/slides/sub/slide5.xml", "/ppt/slides/slide15.xml/x", "/ppt/slides/slide.xml", "/ppt/slides/slide8",
    "/ppt/slides/slide9.", "/ppt/slides/slide0.xml", "/ppt/slides/slide1a.xml", "/ppt/slides/slide12.xml",
    "/ppt/slides/slide18446744073709551616.xml", "/ppt/slides/slide.2.xml", "/ppt/slides/7.xml",
    "/ppt/notesSlides/notesSlide2.xml", "/ppt/notesslides/NOTESSLIDE3.xml", "/ppt/x/a1.b2.xml",
    "/ppt/x/a.b6.xml", "/ppt/x/a9.b.c", "/image4.png", "//image5.png", "/Image7.PNG", "/ppt/media/image7.png",
    "/ppt//image13.png", "/ppt/media/image18446744073709551615.png"};

// Each folder and prefix naming may ask for, with prefixes of dots, none,
// and one the index does not answer (it ends in a digit).
const std::vector<std::pair<std::string, std::string>> kIndexedFolders = {
    {"/ppt/slides", "slide"}, {"/PPT/SLIDES/", "Slide"}, {"/ppt/notesSlides", "notesSlide"}, {"/ppt/x", "a"},
    {"/ppt/x", "a1.b"}, {"/ppt/x", "a.b"}, {"/ppt/x", "a9.b"}, {"", "image"}, {"/ppt/media", "image"},
    {"/ppt/", "image"}, {"/ppt/slides", ""}, {"/ppt/slides", "slide."}, {"/ppt/slides", "slide1"},
    {"/ppt/none", "x"}};

// Stored under exactly these keys: names that fold alike stay apart.
void store(opc::OpcPackage& package, const std::string& name) {
  package.parts.insert_or_assign(name, opc::make_shared_bytes(std::string("x")));
}
// Fills in part names with dummy bytes and nothing else: no content types and no relationships.
// The naming tests need no more than that.
opc::OpcPackage named_package(const std::vector<std::string>& names) {
  opc::OpcPackage package;
  for (const std::string& name : names) store(package, name);
  return package;
}

// The largest number a folder's names use, from the index and by reading
// every name.
std::optional<uint64_t> indexed_largest(const NumberedNameIndex& index, const NumberedPartNames& names) {
  // The numbers of a folder are kept in ascending order, so the last one is the largest. A folder
  // that is not in the index and one with an empty list both mean that no name uses a number.
  auto it = index.folders.find(numbered_name_key(names));
  if (it == index.folders.end() || it->second->empty()) return std::nullopt;
  return it->second->back();
}
std::optional<uint64_t> scanned_largest(const opc::OpcPackage& package, const NumberedPartNames& names) {
  // The slow answer: it goes over all part names of the package for each question, so it holds
  // whatever state the package is in.
  NumberedPartNames all = collect_numbered_names(names.directory, names.prefix, package_part_names(package));
  if (all.taken.empty()) return std::nullopt;
  return all.taken.largest();
}

// The name index answers as reading every name does, built afresh and
// updated through a sequence of names added and removed, for every folder
// it answers; the one it does not answer is said so.
TEST(NumberedNames, NameIndexAnswersAsEveryNameDoes) {
  auto expect_answers = [](const NumberedNameIndex& index, const opc::OpcPackage& package) {
    // Counts the folders for which a number was found. Two sides that both find nothing agree as
    // well, so the caller uses this to make sure that real numbers were compared.
    size_t counted = 0;
    for (const auto& [directory, prefix] : kIndexedFolders) {
      const NumberedPartNames names = empty_numbered_names(directory, prefix);
      SCOPED_TRACE(directory + " " + prefix);
      // The index makes no promise for such a prefix, so comparing it would test nothing.
      if (!numbered_name_indexable(names)) continue;
      const auto scanned = scanned_largest(package, names);
      EXPECT_EQ(indexed_largest(index, names), scanned);
      counted += scanned.has_value();
    }
    return counted;
  };
  // After a prefix ending in a digit the split is not clear: "slide12" can be read as "slide" with
  // 12 or as "slide1" with 2.
  EXPECT_FALSE(numbered_name_indexable(empty_numbered_names("/ppt/slides", "slide1")));
  opc::OpcPackage package = named_package(kIndexedNames);
  auto index = std::make_shared<const NumberedNameIndex>(build_numbered_name_index(package));
  // Most folders must find a number, or the comparison says little.
  EXPECT_GE(expect_answers(*index, package), 10u);

  struct Step {
    std::vector<std::string> removed;
    std::vector<std::string> added;
  };
  // The steps run one after another on the same package. The largest number for "slide" in
  // /ppt/slides, for example, goes from 12 to 20 in the second step and down to 4 in the third,
  // when 20 and 011 are removed and 2 is added.
  const std::vector<Step> steps = {
      {{"/ppt/slideS/slide12.xml"}, {}},  // its twin in another case still counts
      {{"/ppt/slides/slide12.xml"}, {"/ppt/slides/slide20.xml"}},
      {{"/ppt/slides/slide20.xml", "/ppt/slides/Slide011.xml"}, {"/ppt/slides/SLIDE2.xml"}},
      {{"/ppt/x/a1.b2.xml", "/ppt/media/image18446744073709551615.png"}, {"/ppt/x/a3.b4.xml", "/ppt/media/image2.png"}},
      {{"/ppt/notesSlides/notesSlide2.xml", "/ppt/notesslides/NOTESSLIDE3.xml"}, {}},
      {{}, {"/ppt/none/x1.xml", "/ppt/none/x1.XML"}},
      {{"/ppt/none/x1.xml"}, {}},
  };
  for (size_t i = 0; i < steps.size(); ++i) {
    SCOPED_TRACE(i);
    // The state the current index describes. The update needs it next to the new package to tell
    // which names came and which went.
    opc::OpcPackage before = package;
    std::vector<std::string> changed;
    for (const std::string& name : steps[i].removed) {
      // One removed entry proves that the step names a part that exists; a misspelt name would
      // otherwise turn the step into no change.
      ASSERT_EQ(package.parts.erase(name), 1u) << name;
      changed.push_back(name);
    }
    for (const std::string& name : steps[i].added) {
      store(package, name);
      changed.push_back(name);
    }
    changed.push_back("/ppt/slides/slide3.xml");  // present on both sides: no change
    // The result replaces the index, so every step builds on the last update and not on a fresh
    // index. An error made early would carry on into the later steps.
    index = update_numbered_name_index(index, before, package, changed);
    // Compares the whole index, including folders that no question asks about, before the
    // questions themselves are put to it.
    EXPECT_EQ(*index, build_numbered_name_index(package));
    expect_answers(*index, package);
  }
}

// A namer over a record's committed index hands out the names one that
// reads every name does, while the package has added and removed names
// the index does not hold yet, and for folders it does not answer.
TEST(NumberedNames, IndexedNamerNamesAsAScanningOne) {
  // The record is set up by hand: a baseline package and a committed state whose index was built
  // from that same baseline. The two must match, because the namer works out its answer from the
  // index and from what the package has changed since.
  auto baseline = std::make_shared<opc::OpcPackage>(named_package(kIndexedNames));
  auto state = std::make_shared<CommitState>();
  state->numbered = std::make_shared<const NumberedNameIndex>(build_numbered_name_index(*baseline));
  Presentation p;
  p.baseline = baseline;
  p.committed = state;
  struct Case {
    const char* what;
    std::vector<std::string> removed;
    std::vector<std::string> added;
  };
  const std::vector<Case> cases = {
      {"as committed", {}, {}},
      {"largest removed", {"/ppt/slideS/slide12.xml", "/ppt/slides/slide12.xml", "/ppt/slides/slide18446744073709551616.xml"}, {}},
      {"larger added", {}, {"/ppt/slides/slide40.xml", "/ppt/x/a.b60.xml", "/ppt/NEW/part3.bin"}},
      {"both", {"/ppt/x/a.b6.xml", "/ppt/media/image7.png"}, {"/ppt/media/image9.png", "/ppt/x/a.b5.xml"}},
      {"a folder emptied", {"/ppt/notesSlides/notesSlide2.xml", "/ppt/notesslides/NOTESSLIDE3.xml"}, {}},
      {"at the top", {}, {"/ppt/slides/slide18446744073709551615.xml"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    opc::OpcPackage package = *baseline;
    for (const std::string& name : c.removed) ASSERT_EQ(package.parts.erase(name), 1u) << name;
    for (const std::string& name : c.added) store(package, name);
    // The first namer gets the record and with it the index; the second has no record and reads
    // the names in the package. Both are made anew for each case, so nothing handed out earlier
    // carries over.
    PartNamer indexed(p);
    PartNamer scanning;
    std::vector<std::pair<std::string, std::string>> folders = kIndexedFolders;
    // The baseline has no part in this folder. One case adds "/ppt/NEW/part3.bin", so the number
    // has to be found under another spelling and outside the index.
    folders.emplace_back("/ppt/new", "part");
    for (const auto& [directory, prefix] : folders) {
      // Three names in a row show that a name just handed out counts for the next one. The folder
      // list also has /ppt/slides under two spellings, so the second must take the names given
      // under the first into account.
      for (int n = 0; n < 3; ++n) {
        const std::string name = scanning.numbered(package, directory, prefix, "xml");
        EXPECT_EQ(indexed.numbered(package, directory, prefix, "xml"), name) << directory << " " << prefix;
        // Stored after both namers have answered, so both have seen the same package.
        store(package, name);  // stored by the edit, as it goes
      }
    }
  }
}

// Small, but with the cases an index must tell apart: two pictures with the same bytes, stored in
// reverse order of their names, a part typed by an Override because its extension has no Default,
// and a slide that is not media.
opc::OpcPackage media_package() {
  opc::OpcPackage package;
  opc::set_default_content_type(package.content_types, "png", "image/png");
  opc::set_override_content_type(package.content_types, "/ppt/media/image2.xyz", "application/x-thing");
  opc::set_part_bytes(package, "/ppt/media/image3.png", std::string("\x89PNG\r\n\x1A\n data"));
  opc::set_part_bytes(package, "/ppt/media/image1.png", std::string("\x89PNG\r\n\x1A\n data"));
  opc::set_part_bytes(package, "/ppt/media/image2.xyz", std::string("not an image"));
  opc::set_part_bytes(package, "/ppt/slides/slide1.xml", std::string("<x/>"));
  return package;
}

// Compares an index with one built anew for the same package: the numbers taken under both
// prefixes, then every record, field by field. Records are compared by position, so their order
// within a bucket is part of what an update has to keep.
void expect_built_afresh(const MediaIndex& index, const opc::OpcPackage& package) {
  const MediaIndex fresh = build_media_index(package);
  EXPECT_EQ(index.images.taken, fresh.images.taken);
  EXPECT_EQ(index.images.next, fresh.images.next);
  EXPECT_EQ(index.media.taken, fresh.media.taken);
  EXPECT_EQ(index.media.next, fresh.media.next);
  // The loop below walks the fresh index only, so a bucket that the checked index has too many
  // would go unseen without this comparison.
  ASSERT_EQ(index.by_content.size(), fresh.by_content.size());
  const auto kept = index.by_content.flattened();
  for (const auto& [hash, records] : fresh.by_content.flattened()) {
    // Looked up directly as well as through the flattened copy, since the two ways into the index
    // have to agree.
    ASSERT_NE(index.by_content.find(hash), nullptr);
    auto it = kept.find(hash);
    ASSERT_NE(it, kept.end());
    ASSERT_EQ(it->second.size(), records.size());
    for (size_t i = 0; i < records.size(); ++i) {
      EXPECT_EQ(it->second[i].part_name, records[i].part_name);
      EXPECT_EQ(it->second[i].bytes, records[i].bytes) << records[i].part_name;
      EXPECT_EQ(it->second[i].content_type, records[i].content_type) << records[i].part_name;
      EXPECT_EQ(it->second[i].extension, records[i].extension);
      EXPECT_EQ(it->second[i].added, records[i].added);
    }
  }
}

TEST(MediaIndex, IndexesStoredMediaByContent) {
  MediaIndex index = build_media_index(media_package());
  // Image numbers 1, 2 and 3 are taken, whatever their extension, so 4 is next. No part uses the
  // other prefix, so it begins at 1.
  EXPECT_EQ(index.images.next, 4u);
  EXPECT_EQ(index.media.next, 1u);
  const auto records = index.by_content.flattened();
  // Buckets are keyed by the hash of the bytes, so both pictures with the same content land in one
  // bucket.
  const auto& twins = records.at(fnv1a_64(std::string("\x89PNG\r\n\x1A\n data")));
  ASSERT_EQ(twins.size(), 2u);
  // image3 was stored first but image1 comes first in the bucket: records follow the part names,
  // not the order in which they were stored.
  EXPECT_EQ(twins[0].part_name, "/ppt/media/image1.png");
  EXPECT_EQ(twins[0].content_type, "image/png");
  const auto& other = records.at(fnv1a_64("not an image"));
  ASSERT_EQ(other.size(), 1u);
  EXPECT_EQ(other[0].extension, "xyz");
  EXPECT_EQ(other[0].content_type, "application/x-thing");
  // The mark is for records that an edit has stored; this one came with the package.
  EXPECT_FALSE(other[0].added);
}

// The index of an opened package hashes its media when first asked: copies
// made before that, asked at once from several threads, all see the same
// buckets, and a bucket one copy changes stays its own.
TEST(MediaIndex, CopiesMadeBeforeTheFirstLookupShareOneHashing) {
  const MediaIndex built = build_media_index(media_package());
  // The copies are made before anything is looked up in the index, so none of them holds hashed
  // buckets yet.
  std::vector<MediaIndex> copies(4, built);
  const uint64_t twins = fnv1a_64(std::string("\x89PNG\r\n\x1A\n data"));
  // Sized in advance, with one element per thread. The threads write to different elements and so
  // need no lock, and the vector is read only after all of them have been joined.
  std::vector<size_t> found(copies.size());
  {
    std::vector<std::thread> threads;
    for (size_t i = 0; i < copies.size(); ++i) {
      // The loop variable is captured by value, because it moves on while the thread is still
      // running. The rest is captured by reference and outlives the threads, which are joined in
      // this block.
      threads.emplace_back([&, i] {
        const auto* records = copies[i].by_content.find(twins);
        found[i] = records ? records->size() : 0;
      });
    }
    for (std::thread& t : threads) t.join();
  }
  EXPECT_EQ(found, std::vector<size_t>(copies.size(), 2u));
  // Emptying a bucket through one copy must look like removing it there: the lookup finds nothing
  // and the size falls from 2 to 1. The other copies and the index they came from still have both
  // pictures.
  copies[0].by_content[twins].clear();
  EXPECT_EQ(copies[0].by_content.find(twins), nullptr);
  EXPECT_EQ(copies[0].by_content.size(), 1u);
  ASSERT_NE(copies[1].by_content.find(twins), nullptr);
  EXPECT_EQ(built.by_content.size(), 2u);
  EXPECT_EQ(built.by_content.find(twins)->front().part_name, "/ppt/media/image1.png");
  EXPECT_EQ(build_media_index(opc::OpcPackage()).by_content.size(), 0u);
}

// Writing asks for the records an edit stored: none in the index of an
// opened package, the stored one after an edit, and the same once the
// changes are folded into a new base.
TEST(MediaIndex, AddedRecordsAreThoseAnEditStored) {
  // Gathers the part names of the records that the index reports as added, in the order it visits
  // them.
  auto added_names = [](const MediaByContent& index) {
    std::vector<std::string> names;
    index.for_each_added([&](const MediaRecord& record) { names.push_back(record.part_name); });
    return names;
  };
  MediaIndex index = build_media_index(media_package());
  EXPECT_TRUE(added_names(index.by_content).empty());
  const std::string picture = "\x89PNG\r\n\x1A\n new";
  // Entered the way an edit would do it, under the hash of its own bytes and with the last field
  // set, which marks the record as added.
  index.by_content[fnv1a_64(picture)].push_back(
      MediaRecord{"/ppt/media/image4.png", opc::make_shared_bytes(picture), "png", "image/png", true});
  const std::vector<std::string> expected{"/ppt/media/image4.png"};
  EXPECT_EQ(added_names(index.by_content), expected);
  // Building from the flattened records makes them all part of the new base. Which ones an edit
  // stored must then follow from the mark on the record, not from where it is kept.
  EXPECT_EQ(added_names(MediaByContent(index.by_content.flattened())), expected);
}

// An index kept in step with a few changed parts equals one built afresh,
// every record's content type included, whatever the types changed:
// Defaults only, Overrides naming media parts in any case, a name without
// an extension, a record the edit did not touch; and every number a
// changed name took stays taken exactly while some name still takes it.
TEST(MediaIndex, UpdatedIndexEqualsOneBuiltAfresh) {
  const std::string png("\x89PNG\r\n\x1A\n data");
  // Returns an edit that stores a part under this name. The name is also appended to the bytes, so
  // the content is unique and does not join the bucket of the two equal pictures.
  auto store = [&](const char* name) {
    return [&, name](opc::OpcPackage& p) { opc::set_part_bytes(p, name, png + name); };
  };
  auto remove = [](std::vector<const char*> names) {
    return [names](opc::OpcPackage& p) {
      // The check fails the case when the part was not there, so a removal cannot turn into an
      // edit without effect.
      for (const char* name : names) ASSERT_TRUE(opc::remove_part_bytes(p, name)) << name;
    };
  };
  struct Case {
    const char* what;
    std::function<void(opc::OpcPackage&)> edit;
    // Runs before the base index is built, so its parts belong to the starting state and are not
    // counted as changes.
    std::function<void(opc::OpcPackage&)> before = nullptr;  // more parts before the edit
  };
  const Case cases[] = {
      {"nothing", [](opc::OpcPackage&) {}},
      {"a picture added",
       [&](opc::OpcPackage& p) { opc::set_part_bytes(p, "/ppt/media/image4.png", png + "4"); }},
      {"a picture removed", [](opc::OpcPackage& p) { (void)opc::remove_part_bytes(p, "/ppt/media/image3.png"); }},
      {"the png Default changed",
       [](opc::OpcPackage& p) { opc::set_default_content_type(p.content_types, "png", "image/x-png"); }},
      {"the png Default gone", [](opc::OpcPackage& p) { (void)opc::remove_default_content_type(p.content_types, "png"); }},
      {"an Override on an untouched picture",
       [](opc::OpcPackage& p) { opc::set_override_content_type(p.content_types, "/ppt/media/image1.png", "image/special"); }},
      {"an Override in another case",
       [](opc::OpcPackage& p) { opc::set_override_content_type(p.content_types, "/PPT/Media/IMAGE3.PNG", "image/upper"); }},
      {"the only media Override removed",
       [](opc::OpcPackage& p) { (void)opc::remove_override_content_type(p.content_types, "/ppt/media/image2.xyz"); }},
      {"an Override outside the media folder",
       [](opc::OpcPackage& p) { opc::set_override_content_type(p.content_types, "/ppt/other/image9.png", "image/elsewhere"); }},
      {"a Default in another case",
       [](opc::OpcPackage& p) {
         (void)opc::remove_default_content_type(p.content_types, "png");
         // The lower-case entry was taken out first, so the type of the .png parts can come only
         // from this one, whose case differs from theirs.
         opc::set_default_content_type(p.content_types, "PNG", "image/upper-default");
       }},
      {"a name without an extension",
       [&](opc::OpcPackage& p) { opc::set_part_bytes(p, "/ppt/media/image5", png + "5"); }},
      {"a number another extension still takes", remove({"/ppt/media/image3.png"}),
       store("/ppt/media/image3.jpeg")},
      {"both names of a number removed", remove({"/ppt/media/image3.png", "/ppt/media/image3.jpeg"}),
       store("/ppt/media/image3.jpeg")},
      {"a number a name with leading zeros still takes", remove({"/ppt/media/image3.png"}),
       store("/ppt/media/image003.png")},
      {"a number a name in another case still takes", remove({"/ppt/media/image3.png"}),
       store("/PPT/MEDIA/Image3.gif")},
      {"a name ending in the same digits", remove({"/ppt/media/image3.png"}), store("/ppt/media/image13.png")},
      {"the same name in a subfolder", remove({"/ppt/media/image3.png"}), store("/ppt/media/sub/image3.png")},
      {"the number under the other prefix", remove({"/ppt/media/image3.png"}), store("/ppt/media/media3.png")},
      {"a removed number taken again by a new name",
       [&](opc::OpcPackage& p) {
         ASSERT_TRUE(opc::remove_part_bytes(p, "/ppt/media/image3.png"));
         opc::set_part_bytes(p, "/ppt/media/image3.gif", png + "gif");
       }},
      {"every record of one content removed", remove({"/ppt/media/image1.png", "/ppt/media/image3.png"})},
      {"the largest numbers removed",
       remove({"/ppt/media/image3.png", "/ppt/media/image2.xyz", "/ppt/media/media1.bin"})},
      {"a record given the bytes of another",
       [&](opc::OpcPackage& p) { opc::set_part_bytes(p, "/ppt/media/image2.xyz", png); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    opc::OpcPackage before = media_package();
    opc::set_part_bytes(before, "/ppt/media/media1.bin", std::string("bytes"));
    opc::set_default_content_type(before.content_types, "bin", "application/octet-stream");
    if (c.before) c.before(before);
    // The index starts from the state before the edit. If image3.png goes while image3.jpeg stays,
    // 3 remains taken and the next number is 4; if both go, the largest left is 2 and the next
    // number is 3.
    const MediaIndex base = build_media_index(before);
    opc::OpcPackage after = before;
    c.edit(after);
    // Only names whose parts differ need to be looked at again, but types can change without them:
    // a new png Default leaves all bytes alone, yet image1 and image3 must come out with the new
    // type.
    const MediaIndex updated = update_media_index(base, after, changed_part_names(after, before));
    expect_built_afresh(updated, after);
  }
}

// Updates in sequence, each from the last one's index, as commits follow
// one another; media interned into an edit's copy before its update;
// copies of one index changed apart from each other, each (and the index
// they came from) still equal to one built afresh for its own package.
// Long enough that the changes are folded into a new base on the way.
TEST(MediaIndex, UpdatesInSequenceAndCopiesChangedApart) {
  const std::string png("\x89PNG\r\n\x1A\n data");
  using Step = std::function<void(MediaIndex&, opc::OpcPackage&)>;
  // Returns the step to run later, so it holds its own copies of the name and the content.
  auto add = [&](std::string name, std::string content) -> Step {
    return [=](MediaIndex&, opc::OpcPackage& p) { opc::set_part_bytes(p, name, content); };
  };
  auto remove = [](std::string name) -> Step {
    return [=](MediaIndex&, opc::OpcPackage& p) { ASSERT_TRUE(opc::remove_part_bytes(p, name)) << name; };
  };
  auto intern = [](std::string bytes, std::string extension, std::string type) -> Step {
    // The one kind of step that works on the index as well as the package: the media is recorded
    // in both before the commit's update runs.
    return [=](MediaIndex& index, opc::OpcPackage& p) {
      (void)memoized_copy_target(index, p, bytes, extension, type);
    };
  };
  auto retype = [](std::string extension, std::string type) -> Step {
    return [=](MediaIndex&, opc::OpcPackage& p) { opc::set_default_content_type(p.content_types, extension, type); };
  };
  // The contents repeat by the remainder of i divided by 7, so the forty pictures share seven
  // contents and the buckets grow long. Removals trail behind: 6 takes out 5, 9 takes out 8, and
  // so on up to 42, which makes 53 steps in all.
  std::vector<Step> many;  // forty pictures, every third one gone again
  for (int i = 4; i < 44; ++i) {
    many.push_back(add("/ppt/media/image" + std::to_string(i) + ".png", png + std::to_string(i % 7)));
    if (i % 3 == 0) many.push_back(remove("/ppt/media/image" + std::to_string(i - 1) + ".png"));
  }
  struct Case {
    const char* what;
    std::vector<Step> shared;  // before the copies part
    std::vector<Step> left;
    std::vector<Step> right;
  };
  const Case cases[] = {
      {"pictures added, then one copy removes what the other retypes",
       {add("/ppt/media/image4.png", png + "4"), add("/ppt/media/image5.png", png)},
       {remove("/ppt/media/image4.png"), remove("/ppt/media/image1.png")},
       {retype("png", "image/x-png"), add("/ppt/media/image6.png", png + "4")}},
      {"both copies intern the same bytes",
       {intern("video", "mp4", "video/mp4")},
       {intern("sound", "wav", "audio/wav"), intern("video", "mp4", "video/mp4")},
       {intern("sound", "wav", "audio/wav"), remove("/ppt/media/media1.bin")}},
      {"one copy interns, the other removes the bucket it would share",
       {},
       {intern("bytes", "bin", "application/octet-stream"), intern("other", "bin", "application/octet-stream")},
       {remove("/ppt/media/media1.bin"), intern("bytes", "BIN", "application/x-other")}},
      {"many changes, folded on the way", many,
       {remove("/ppt/media/image3.png"), retype("png", "image/late")},
       {add("/ppt/media/image3.png", "not an image"), intern("late", "mp3", "audio/mpeg")}},
      {"each copy changes much", {},
       many,
       {retype("xyz", "application/y"), remove("/ppt/media/image2.xyz"), add("/ppt/media/image9.xyz", "not an image")}},
  };
  // One step as an edit and its commit make it: the step on a copy of the
  // index and package, then the index updated from the stepped copy.
  auto apply = [](const Step& step, MediaIndex& index, opc::OpcPackage& package) {
    opc::OpcPackage edited = package;
    MediaIndex editing = index;
    step(editing, edited);
    // The update starts from the stepped copy, which may already hold interned media, and must not
    // enter it twice. The package still has its old state here, as the comparison of names needs
    // it, and is replaced only afterwards.
    index = update_media_index(editing, edited, changed_part_names(edited, package));
    package = std::move(edited);
    expect_built_afresh(index, package);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    opc::OpcPackage package = media_package();
    opc::set_part_bytes(package, "/ppt/media/media1.bin", std::string("bytes"));
    opc::set_default_content_type(package.content_types, "bin", "application/octet-stream");
    MediaIndex index = build_media_index(package);
    for (size_t i = 0; i < c.shared.size(); ++i) {
      SCOPED_TRACE("shared step " + std::to_string(i));
      apply(c.shared[i], index, package);
    }
    // The package that belongs to the index at the point where the copies part. The index itself
    // is not stepped any further, so it must match this package until the end.
    const opc::OpcPackage parted = package;
    MediaIndex left = index;
    MediaIndex right = index;
    opc::OpcPackage left_package = package;
    opc::OpcPackage right_package = package;
    // The two copies take turns until the longer list is used up. Checking the common index after
    // each turn shows at once when a change to one copy reaches storage that it shares with the
    // others.
    for (size_t i = 0; i < std::max(c.left.size(), c.right.size()); ++i) {
      SCOPED_TRACE("step " + std::to_string(i) + " of the copies");
      if (i < c.left.size()) apply(c.left[i], left, left_package);
      if (i < c.right.size()) apply(c.right[i], right, right_package);
      expect_built_afresh(index, parted);
    }
    // Interning into a copy leaves the one it came from as it was.
    MediaIndex interned = index;
    // Interning gets its own package too, so the check that follows compares the index with a
    // package that this call has not touched.
    opc::OpcPackage interned_package = parted;
    (void)memoized_copy_target(interned, interned_package, "fresh", "dat", "application/x-fresh");
    expect_built_afresh(index, parted);
  }
}

// The sources are asked in order: a given type is returned as it is, even against GIF bytes; then
// the leading bytes decide, so a.png with GIF data is image/gif; then the extension in any case;
// and last comes image/png.
TEST(MediaIndex, PictureMimeType) {
  EXPECT_EQ(picture_mime_type(std::string_view(""), "GIF89a", "a.png"), "");
  EXPECT_EQ(picture_mime_type(std::nullopt, "GIF89a", "a.png"), "image/gif");
  EXPECT_EQ(picture_mime_type(std::nullopt, "??", "a.JPG"), "image/jpeg");
  EXPECT_EQ(picture_mime_type(std::nullopt, "??", "noext"), "image/png");
}

// Folders that both names share are dropped, and each folder left on the source's side becomes one
// "../". From /ppt/slides to /docProps nothing is shared, so there are two. The source "/" stands
// for the package itself.
TEST(PackageRelations, RelativeReferences) {
  const std::tuple<const char*, const char*, const char*> cases[] = {
      {"/ppt/slides/slide1.xml", "/ppt/media/image1.png", "../media/image1.png"},
      {"/ppt/presentation.xml", "/ppt/slides/slide2.xml", "slides/slide2.xml"},
      {"/ppt/slides/slide1.xml", "/ppt/slides/slide2.xml", "slide2.xml"},
      {"/ppt/slides/slide1.xml", "/docProps/core.xml", "../../docProps/core.xml"},
      {"/", "/ppt/presentation.xml", "ppt/presentation.xml"},
  };
  for (auto [source, target, expected] : cases) {
    EXPECT_EQ(relative_part_reference(source, target), expected) << source << " " << target;
  }
}

opc::OpcPackage property_package(int relationships, const char* content_type) {
  opc::OpcPackage package;
  // The relationships are alike except for their ids and lead to the same part, so a count of 2
  // tests the number of relationships and not a choice between two parts.
  for (int i = 0; i < relationships; ++i) {
    opc::add_relationship(package.package_relationships, rel_type::kExtendedProperties,
                          "docProps/app.xml");
  }
  opc::set_part_bytes(package, "/docProps/app.xml", std::string("<Properties/>"));
  opc::set_override_content_type(package.content_types, "/docProps/app.xml", content_type);
  return package;
}

// No relationship is a success without a value, since a package may do without this part. More
// than one is an error, and so is a part whose content type does not fit the relationship.
TEST(PackageRelations, PropertyPartOfType) {
  constexpr std::string_view kAppType =
      "application/vnd.openxmlformats-officedocument.extended-properties+xml";
  auto one = property_part_of_type(property_package(1, kAppType.data()),
                                   rel_type::kExtendedProperties, kAppType);
  ASSERT_TRUE(one);
  EXPECT_EQ(*one, std::optional<std::string>("/docProps/app.xml"));
  auto none = property_part_of_type(property_package(0, kAppType.data()),
                                    rel_type::kExtendedProperties, kAppType);
  ASSERT_TRUE(none);
  // The call succeeded and it is the optional inside that is empty, which is why the result is
  // dereferenced first.
  EXPECT_FALSE(*none);
  auto two = property_part_of_type(property_package(2, kAppType.data()),
                                   rel_type::kExtendedProperties, kAppType);
  ASSERT_FALSE(two);
  EXPECT_EQ(two.error().message(), "properties failed: ambiguous package property relationships");
  auto typed = property_part_of_type(property_package(1, "application/xml"),
                                     rel_type::kExtendedProperties, kAppType);
  ASSERT_FALSE(typed);
  EXPECT_EQ(typed.error().message(),
            "properties failed: property content type does not match its relationship: /docProps/app.xml has "
            "application/xml, expected application/vnd.openxmlformats-officedocument.extended-properties+xml");
}

TEST(PackageRelations, RelatedPartName) {
  opc::OpcPackage package;
  opc::RelationshipSet set;
  std::string layout_id =
      opc::add_relationship(set, rel_type::kSlideLayout, "../slideLayouts/slideLayout1.xml");
  std::string external_id =
      opc::add_external_relationship(set, rel_type::kSlideLayout, "http://example.com/x");
  // No bytes are stored for this picture, so the relationship is in order but its target is
  // missing; one of the failures below relies on that.
  std::string image_id = opc::add_relationship(set, rel_type::kImage, "../media/image1.png");
  opc::set_part_relationships(package, "/ppt/slides/slide1.xml", set);
  opc::set_part_bytes(package, "/ppt/slides/slide1.xml", std::string("<x/>"));
  opc::set_part_bytes(package, "/ppt/slideLayouts/slideLayout1.xml", std::string("<x/>"));
  const std::string slide = "/ppt/slides/slide1.xml";
  auto found = related_part_name(package, slide, layout_id, rel_type::kSlideLayout);
  ASSERT_TRUE(found);
  EXPECT_EQ(*found, "/ppt/slideLayouts/slideLayout1.xml");
  // Each row fails for its own reason: an id that is not in the set, a target outside the package,
  // and a target that the package does not hold. The type asked for is right in the last two, so
  // it cannot be the cause.
  const std::tuple<std::string, std::string_view, std::string> failures[] = {
      {"rId99", rel_type::kSlideLayout, "/ppt/slides/slide1.xml: relationship rId99 is missing"},
      {external_id, rel_type::kSlideLayout,
       "/ppt/slides/slide1.xml: relationship " + external_id + " has an external target"},
      {image_id, rel_type::kImage, "package part is missing: /ppt/media/image1.png"},
  };
  for (const auto& [id, type, message] : failures) {
    auto failed = related_part_name(package, slide, id, type);
    ASSERT_FALSE(failed) << id;
    EXPECT_EQ(failed.error().message(), message);
  }
  // The id exists and its part is stored, so the relationship type is the only thing that does not
  // fit.
  auto wrong = related_part_name(package, slide, layout_id, rel_type::kImage);
  ASSERT_FALSE(wrong);
  EXPECT_EQ(wrong.error().code(), PresentationErrorCode::kWrongRelationshipType);
}

TEST(PackageClass, ContentTypesAndExtensions) {
  EXPECT_EQ(package_class_of_extension("PPTM"), PackageClass::kMacroPresentation);
  EXPECT_EQ(package_class_of_extension("txt"), std::nullopt);
  // Runs through the enum values 0 to 5 and back again by way of their content types, which works
  // only if no two classes share a type.
  for (int i = 0; i < 6; ++i) {
    auto type = package_class_content_type(PackageClass(i));
    EXPECT_EQ(package_class_of_content_type(type), PackageClass(i));
  }
  // Extensions match in any case, as PPTM shows above, but content types do not: with "MAIN" in
  // capitals the type is not recognised.
  EXPECT_EQ(package_class_of_content_type(
                "application/vnd.openxmlformats-officedocument.presentationml.presentation.MAIN+xml"),
            std::nullopt);
  EXPECT_TRUE(package_class_is_macro_free(PackageClass::kSlideshow));
  EXPECT_FALSE(package_class_is_macro_free(PackageClass::kMacroTemplate));
}

}  // namespace
}  // namespace quarn::core
