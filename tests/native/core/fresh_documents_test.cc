// Splicing changed lines into relationship parts and content types our
// writer made fresh gives exactly the bytes the writer gives for the new
// lists, and declines whatever it cannot splice.
#include "core/fresh_documents.hh"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "opc/package_reader.hh"
#include "opc/writer_form.hh"

namespace quarn::core {
namespace {

using Rels = std::vector<opc::Relationship>;

constexpr const char* kFreshDocumentsSlideType =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/slide";

// Entry n is predictable in all its parts: slide_rel(7) has the Id rId7, the target
// slides/slide7.xml and no TargetMode. Tests pick numbers beyond the base list, such as 40 or 900,
// to keep Ids distinct, since the writer refuses a repeated one.
opc::Relationship slide_rel(int n) {
  return {"rId" + std::to_string(n), kFreshDocumentsSlideType, "slides/slide" + std::to_string(n) + ".xml",
          std::nullopt};
}

// Entry i sits at index i - 1, so l[5] in the cases below is rId6. A count of 0 gives an empty
// list.
Rels fresh_documents_slide_rels(int count) {
  Rels out;
  for (int i = 1; i <= count; ++i) out.push_back(slide_rel(i));
  return out;
}

// This is the yardstick of the relationship tests: the expected bytes come from the writer itself
// and not from a literal. If the writer refuses the list, the test is marked failed and an empty
// string comes back.
std::string fresh_rels(const Rels& list) {
  opc::RelationshipSet set;
  set.relationships = list;
  auto written = opc::write_relationships(set);
  EXPECT_TRUE(written);
  return written ? *written : std::string();
}

// Pairs bytes with the list they are said to have been read as. Nothing here checks that the two
// agree, and the declining cases rely on that to build sources whose list and bytes differ.
std::shared_ptr<const opc::RelationshipsSource> rels_source(std::string xml, Rels list) {
  return std::make_shared<const opc::RelationshipsSource>(
      opc::RelationshipsSource{std::make_shared<const std::string>(std::move(xml)), std::move(list)});
}

TEST(FreshDocuments, RelationshipEditsSpliceToTheFreshBytes) {
  // One value with everything that needs care in an attribute: the markup characters, both kinds
  // of quote, a tab, a line feed, a carriage return and a two-byte UTF-8 character.
  const std::string odd = "a&b<c>\"d'e\tf\ng\rh \xC3\xA9";
  struct Case {
    const char* what;
    Rels before;
    std::function<void(Rels&)> edit;
  };
  // The long lists put the change on either side of the middle. Inserting at index 151 of 300
  // leaves 151 entries before it and 149 after, so the end is nearer; removing index 149 of 301
  // leaves 149 before and 151 after, so the front is nearer. Both directions of the search are
  // thereby used.
  const std::vector<Case> cases = {
      {"appended", fresh_documents_slide_rels(20), [](Rels& l) { l.push_back(slide_rel(21)); }},
      {"inserted at the front", fresh_documents_slide_rels(20), [](Rels& l) { l.insert(l.begin(), slide_rel(40)); }},
      {"inserted in the middle", fresh_documents_slide_rels(20),
       [](Rels& l) { l.insert(l.begin() + 10, slide_rel(40)); }},
      {"first removed", fresh_documents_slide_rels(20), [](Rels& l) { l.erase(l.begin()); }},
      {"last removed", fresh_documents_slide_rels(20), [](Rels& l) { l.pop_back(); }},
      {"middle removed", fresh_documents_slide_rels(20), [](Rels& l) { l.erase(l.begin() + 7); }},
      {"target changed", fresh_documents_slide_rels(20), [](Rels& l) { l[5].target = "slides/other.xml"; }},
      {"mode added", fresh_documents_slide_rels(20), [](Rels& l) { l[5].target_mode = "External"; }},
      {"empty mode added", fresh_documents_slide_rels(20), [](Rels& l) { l[19].target_mode = ""; }},
      {"values to escape", fresh_documents_slide_rels(20),
       [&](Rels& l) { l.push_back({"rId90", "urn:" + odd, "http://e/" + odd, "External"}); }},
      {"a repeated entry added after its twin", fresh_documents_slide_rels(3), [](Rels& l) {
         // The copy gets its own Id, so it shares only type and target with the entry before it. A
         // comparison that ignored Ids would take the two lines for one.
         l.push_back(l[2]);
         l.back().id = "rId9";
       }},
      {"all removed", fresh_documents_slide_rels(4), [](Rels& l) { l.clear(); }},
      {"first added to an empty list", {}, [](Rels& l) { l.push_back(slide_rel(1)); }},
      {"moved first to last", fresh_documents_slide_rels(6), [](Rels& l) {
         // The order becomes rId2 to rId6, then rId1. The first and last lines both differ from
         // the old ones, so no common start or end is left and the change spans the whole list.
         std::rotate(l.begin(), l.begin() + 1, l.end());
       }},
      {"one entry", fresh_documents_slide_rels(1), [](Rels& l) { l[0].target = "slides/one.xml"; }},
      {"only entry removed", fresh_documents_slide_rels(1), [](Rels& l) { l.clear(); }},
      {"long list, second removed", fresh_documents_slide_rels(300), [](Rels& l) { l.erase(l.begin() + 1); }},
      {"long list, next to last changed", fresh_documents_slide_rels(300),
       [](Rels& l) { l[298].target = "slides/other.xml"; }},
      {"long list, just past the middle inserted", fresh_documents_slide_rels(300),
       [](Rels& l) { l.insert(l.begin() + 151, slide_rel(900)); }},
      {"long list, just before the middle removed", fresh_documents_slide_rels(301),
       [](Rels& l) { l.erase(l.begin() + 149); }},
      {"long list after values with line feeds", [&] {
         // The list is built by a lambda called on the spot, because two entries need values with
         // line breaks in them. The edit then works at the far end, removing index 35 and
         // appending rId41, so counting lines from either side must not be misled by the breaks
         // inside values.
         Rels l = fresh_documents_slide_rels(40);
         l[3].target = "a\nb\r\nc";
         l[30].rel_type = "urn:" + odd;
         return l;
       }(), [](Rels& l) { l.push_back(slide_rel(41)); l.erase(l.begin() + 35); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The source is made once per case, outside the loop over passes. Both passes must see the
    // same object, or the second would have nothing remembered to work from and would only repeat
    // the first.
    auto source = rels_source(fresh_rels(c.before), c.before);
    Rels now = c.before;
    c.edit(now);
    // The first splice proves the source fresh from every line; the second
    // finds the change from the remembered form, reading only the lines
    // between the nearer end and the change.
    for (const char* pass : {"proved", "remembered"}) {
      SCOPED_TRACE(pass);
      auto spliced = splice_relationships(source, now);
      ASSERT_TRUE(spliced.has_value());
      // Comparing with the complete document also covers the parts the splice did not touch, such
      // as the declaration and the closing tag.
      EXPECT_EQ(**spliced, fresh_rels(now));
    }
  }
}

TEST(FreshDocuments, RelationshipSplicesDecline) {
  const Rels list = fresh_documents_slide_rels(10);
  std::string written = fresh_rels(list);
  struct Case {
    const char* what;
    std::shared_ptr<const opc::RelationshipsSource> source;
    Rels now;
  };
  std::string reindented = written;
  reindented.replace(reindented.find("\n  <Relationship "), 3, "\n <");
  Rels control = list;
  // The list itself is a normal one with one entry more, but its target ends in the control
  // character U+0001. XML 1.0 cannot hold that character even as a reference, so there are no
  // fresh bytes to splice in.
  control.push_back({"rId50", kFreshDocumentsSlideType, std::string("bad\x01", 4), std::nullopt});
  // The form an in-place edit leaves: entries run together on one line.
  std::string one_line = written;
  // Each round removes a line feed and the two spaces after it, then searches again from the start
  // until no indented entry is left. The closing tag keeps its own line, as no indent precedes it.
  for (size_t at = one_line.find("\n  <"); at != std::string::npos; at = one_line.find("\n  <")) {
    one_line.erase(at, 3);
  }
  // Eighty entries numbered from rId100 share no line with the ten of the source, so everything
  // old goes and everything here is new.
  Rels rewritten;
  for (int i = 0; i < 80; ++i) rewritten.push_back(slide_rel(100 + i));
  // A mismatch between bytes and list must be noticed even where the bytes are perfect: in the
  // fifth case they hold ten entries while the source claims nine. The case with nothing changed
  // shows that a source in another form is declined even when the new list equals the old one.
  const std::vector<Case> cases = {
      {"no source", nullptr, list},
      {"bytes not the fresh form", rels_source(reindented, list), fresh_documents_slide_rels(11)},
      {"entries on one line", rels_source(one_line, list), fresh_documents_slide_rels(11)},
      {"entries on one line, nothing changed", rels_source(one_line, list), list},
      {"bytes read as another list", rels_source(written, fresh_documents_slide_rels(9)), fresh_documents_slide_rels(11)},
      {"a character XML cannot carry", rels_source(written, list), control},
      {"too many lines changed", rels_source(written, list), rewritten},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(splice_relationships(c.source, c.now).has_value());
    // Asked again, the answer about the source is remembered, not changed.
    EXPECT_FALSE(splice_relationships(c.source, c.now).has_value());
  }
}

TEST(FreshDocuments, RelationshipsVouchedFreshOnlyWhenTheWriterGivesTheSameBytes) {
  const Rels list = fresh_documents_slide_rels(12);
  const std::string written = fresh_rels(list);
  // Replaces the first occurrence only, so a change aimed at a particular entry needs text found
  // nowhere earlier. If the text is absent the test is marked failed, since the unchanged document
  // would otherwise pass for an edited one.
  auto edited = [&](std::string_view from, std::string_view to) {
    std::string doc = written;
    const size_t at = doc.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) doc.replace(at, from.size(), to);
    return doc;
  };
  Rels external = list;
  external[3].target = "http://example.com/a";
  external[3].target_mode = "External";
  Rels empty_mode = list;
  empty_mode[4].target_mode = "";
  Rels escaped_target = list;
  escaped_target[2].target = "slides/a&b.xml";
  Rels quoted_type = list;
  quoted_type[2].rel_type = "urn:x'y";
  Rels wide_id = list;
  // The writer accepts this Id and leaves its document well formed, yet the check is expected not
  // to vouch for it. A refusal means only that the quick check does not settle the question.
  wide_id[0].id = "rId\xc3\xa9";
  Rels escaped_mode = list;
  escaped_mode[5].target_mode = "Ex<ternal";
  // The writer refuses a repeated Id: bytes holding one line twice are
  // no document of its.
  Rels repeated = list;
  // The list repeats rId7 at index 7 and the bytes below get the same repeat in place of rId8.
  // Bytes and list therefore agree line by line, and only the repeated Id itself can give the
  // document away.
  repeated[7] = repeated[6];
  const std::string twice = edited("Id=\"rId8\" Type=\"" + std::string(kFreshDocumentsSlideType) + "\" Target=\"slides/slide8.xml\"",
                                   "Id=\"rId7\" Type=\"" + std::string(kFreshDocumentsSlideType) + "\" Target=\"slides/slide7.xml\"");
  Rels one_less = list;
  one_less.pop_back();
  Rels other_target = list;
  // From here the bytes stay the writer's and the list is wrong: a target, a mode, then the order.
  // Comparing only the number of entries or their Ids would miss the first two.
  other_target[9].target = "slides/slide99.xml";
  Rels moded = list;
  moded[9].target_mode = "Internal";
  Rels swapped_list = list;
  // The same entries are held in another order. The order of relationships is part of the written
  // bytes, so the check has to compare position by position.
  std::swap(swapped_list[1], swapped_list[2]);
  struct Case {
    const char* what;
    std::string xml;
    Rels list;
    bool vouched;  // whether the check must vouch for it
  };
  // The last column fixes the answer in both directions. Several rows hold the writer's own bytes
  // and still expect false, among them the empty list and those with escaped values, so a check
  // that became more generous would show up here as well as one that became stricter.
  const std::vector<Case> cases = {
      {"the writer's document", written, list, true},
      {"one entry", fresh_rels(fresh_documents_slide_rels(1)), fresh_documents_slide_rels(1), true},
      {"an external entry", fresh_rels(external), external, true},
      {"an empty TargetMode", fresh_rels(empty_mode), empty_mode, true},
      {"no entries", fresh_rels({}), {}, false},
      {"a target the writer escapes", fresh_rels(escaped_target), escaped_target, false},
      {"a type the writer escapes", fresh_rels(quoted_type), quoted_type, false},
      {"a byte past ASCII", fresh_rels(wide_id), wide_id, false},
      {"a mode the writer escapes", fresh_rels(escaped_mode), escaped_mode, false},
      {"an Id twice", twice, repeated, false},
      {"the list lacks an entry", written, one_less, false},
      {"the list holds another target", written, other_target, false},
      {"the list holds a mode the bytes lack", written, moded, false},
      {"the list in another order", written, swapped_list, false},
      {"a space more in a line", edited("<Relationship Id", "<Relationship  Id"), list, false},
      {"an attribute quoted otherwise", edited("Id=\"rId3\"", "Id='rId3'"), list, false},
      {"attributes in another order",
       edited("Id=\"rId3\" Type=\"" + std::string(kFreshDocumentsSlideType) + "\"", "Type=\"" + std::string(kFreshDocumentsSlideType) + "\" Id=\"rId3\""),
       list, false},
      {"a target changed in the bytes", edited("slide5.xml", "slide6.xml"), list, false},
      {"another declaration", edited(" standalone=\"yes\"", ""), list, false},
      {"another closing", edited("\n</Relationships>", "\n</Relationships>\n"), list, false},
      {"carriage returns", edited("\n  <Relationship", "\r\n  <Relationship"), list, false},
      {"an element closed apart", edited("slide4.xml\"/>", "slide4.xml\"></Relationship>"), list, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const bool vouched = certainly_fresh_relationships(c.xml, c.list);
    EXPECT_EQ(vouched, c.vouched);
    // A wrong refusal costs nothing but the shortcut, while a wrong yes would pass foreign bytes
    // off as the writer's. So each yes is compared with what the writer really gives.
    if (vouched) {
      EXPECT_EQ(c.xml, fresh_rels(c.list));
    }
  }
}

// The same on every relationships part of every corpus deck: the part as
// read (another writer's, as a rule) and our writer's document of its list.
TEST(FreshDocuments, RelationshipsOfCorpusDecksVouchedAsTheWriterWritesThem) {
  // With an error code the iterator does not throw on a missing directory but starts at its end.
  // The loop then runs no rounds and the test is skipped at the bottom instead of failing.
  std::error_code ec;
  int checked = 0;
  // Plain means the characters from space to tilde without the five that have XML entities. Bytes
  // from 0x80 up are refused whether char is signed or not: they are negative and below 0x20 in
  // one case, and above 0x7e in the other.
  auto plain = [](const opc::Relationship& rel) {
    std::string all = rel.id + rel.rel_type + rel.target + rel.target_mode.value_or("");
    return std::ranges::none_of(all, [](char ch) {
      return ch < 0x20 || ch > 0x7e || std::string_view("&<>\"'").find(ch) != std::string_view::npos;
    });
  };
  for (const auto& entry : std::filesystem::directory_iterator(QUARN_CORPUS_DIR, ec)) {
    std::ifstream in(entry.path(), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto package = opc::read_package_from_bytes(bytes);
    // Files in the directory that do not read as a package are passed over, so the corpus may hold
    // other things too.
    if (!package) continue;
    SCOPED_TRACE(entry.path().string());
    for (const auto& [key, set] : package->part_relationship_sets) {
      if (!set->source || !set->source->xml) continue;
      SCOPED_TRACE(key);
      ++checked;
      const opc::RelationshipList& read = set->source->relationships_as_read;
      opc::RelationshipSet fresh;
      fresh.relationships = read;
      auto written = opc::write_relationships(fresh);
      // For the part as it was read, only one direction is checked: if the answer is yes, the
      // writer must accept the list and give the same bytes. A no is accepted without question
      // here.
      if (certainly_fresh_relationships(*set->source->xml, read)) {
        ASSERT_TRUE(written);
        EXPECT_EQ(*set->source->xml, *written);
      }
      // The writer can refuse a list that was read, for instance one that repeats an Id. There is
      // then no document to test the second half on.
      if (!written) continue;
      // For the writer's own document the answer is known exactly: yes if there is at least one
      // entry and all values are plain, otherwise no. This matches the rows of the table test
      // above for the empty list and for escaped values.
      EXPECT_EQ(certainly_fresh_relationships(*written, read),
                !read.empty() && std::ranges::all_of(read, plain));
    }
  }
  // The count is of relationship parts and not of decks, so a corpus whose packages carry no
  // source bytes is skipped too.
  if (checked == 0) GTEST_SKIP() << "no corpus at " << QUARN_CORPUS_DIR;
}

// Three Defaults and 31 Overrides, added in no particular order because the maps sort them. The
// order is by text and not by number: presentation.xml comes first and slide9.xml last, after
// slide30.xml. Cases that speak of the first, last or middle entry depend on this.
opc::ContentTypes base_types() {
  opc::ContentTypes types;
  types.defaults = {{"rels", "application/vnd.openxmlformats-package.relationships+xml"},
                    {"xml", "application/xml"},
                    {"png", "image/png"}};
  for (int i = 1; i <= 30; ++i) {
    types.overrides.emplace("/ppt/slides/slide" + std::to_string(i) + ".xml",
                            "application/vnd.openxmlformats-officedocument.presentationml.slide+xml");
  }
  types.overrides.emplace("/ppt/presentation.xml",
                          "application/vnd.openxmlformats-officedocument.presentationml.presentation.main+xml");
  return types;
}

std::string fresh_types(const opc::ContentTypes& types) {
  auto written = opc::write_content_types(types, nullptr);
  EXPECT_TRUE(written);
  return written ? *written : std::string();
}

// The maps are copied into a new object, so a source made here never shares its maps with a
// SharedContentTypes, even when the two are equal. The end of the logged-edits test uses exactly
// that.
std::shared_ptr<const opc::ContentTypesSource> types_source(std::string xml,
                                                            const opc::ContentTypes& types) {
  return std::make_shared<const opc::ContentTypesSource>(opc::ContentTypesSource{
      std::make_shared<const std::string>(std::move(xml)), std::make_shared<const opc::ContentTypes>(types)});
}

TEST(FreshDocuments, ContentTypeEditsSpliceToTheFreshBytes) {
  const std::string slide = "application/vnd.openxmlformats-officedocument.presentationml.slide+xml";
  struct Case {
    const char* what;
    std::function<void(opc::ContentTypes&)> edit;
  };
  const std::vector<Case> cases = {
      {"override added in the middle",
       [&](opc::ContentTypes& t) { t.overrides.emplace("/ppt/slides/slide31.xml", slide); }},
      {"override added first", [&](opc::ContentTypes& t) { t.overrides.emplace("/A.xml", slide); }},
      {"override added last", [&](opc::ContentTypes& t) { t.overrides.emplace("/zz.xml", slide); }},
      {"override removed", [](opc::ContentTypes& t) { t.overrides.erase("/ppt/slides/slide17.xml"); }},
      {"first and last overrides removed",
       [](opc::ContentTypes& t) {
         // These two keys are the ends of the sorted Overrides, so the splice has two separate
         // places to cut, with every other Override line between them kept.
         t.overrides.erase("/ppt/presentation.xml");
         t.overrides.erase("/ppt/slides/slide9.xml");
       }},
      {"override retyped",
       [](opc::ContentTypes& t) { t.overrides["/ppt/slides/slide4.xml"] = "application/x-other"; }},
      {"default added before the first", [](opc::ContentTypes& t) { t.defaults.emplace("bin", "application/x"); }},
      {"default added after the last", [](opc::ContentTypes& t) { t.defaults.emplace("zip", "application/zip"); }},
      {"default removed", [](opc::ContentTypes& t) { t.defaults.erase("png"); }},
      {"default and overrides at once",
       [&](opc::ContentTypes& t) {
         // The additions go to both maps. In text order slide100.xml and slide101.xml follow
         // slide10.xml and come before slide11.xml, so they form one block of new lines, while
         // slide2.xml is cut out further down.
         t.defaults.emplace("jpeg", "image/jpeg");
         t.overrides.emplace("/ppt/slides/slide100.xml", slide);
         t.overrides.emplace("/ppt/slides/slide101.xml", slide);
         t.overrides.erase("/ppt/slides/slide2.xml");
       }},
      {"a key differing only in case replaces one",
       [&](opc::ContentTypes& t) {
         // The old spelling goes before the new one comes in. With both present the maps would
         // hold keys that differ only in case, which is declined, as a case of the declining test
         // shows.
         t.overrides.erase("/ppt/slides/slide5.xml");
         t.overrides.emplace("/ppt/slides/Slide5.xml", slide);
       }},
      {"value to escape", [](opc::ContentTypes& t) {
         t.overrides.emplace("/ppt/extra.bin", "application/a&b<c>\"d'e\tf\ng\rh");
       }},
  };
  const opc::ContentTypes before = base_types();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Both passes share this source, as in the relationship test, so that the second can use what
    // the first one found out about the bytes.
    auto source = types_source(fresh_types(before), before);
    opc::ContentTypes now = before;
    c.edit(now);
    // Proved fresh from every line first, then placed by halving the bytes
    // of the remembered form.
    for (const char* pass : {"proved", "remembered"}) {
      SCOPED_TRACE(pass);
      auto spliced = splice_content_types(source, now);
      ASSERT_TRUE(spliced.has_value());
      EXPECT_EQ(**spliced, fresh_types(now));
    }
  }
}

// Content types a package edits through the edit functions log the keys they
// touched since the maps the source was made from; the splice then compares
// those keys alone. Whatever the edits, it gives what comparing every entry
// gives: the writer's fresh bytes of the new maps, or no splice where that
// declines (the writer then writes the whole document).
TEST(FreshDocuments, LoggedContentTypeEditsSpliceAsAWholeComparisonDoes) {
  const std::string slide = "application/vnd.openxmlformats-officedocument.presentationml.slide+xml";
  using Shared = opc::SharedContentTypes;
  struct Case {
    const char* what;
    std::function<void(Shared&)> edit;
    bool spliced;    // a splice is made
    bool logged;     // the log still reaches back to the source's maps
  };
  // An empty result does not always mean trouble. Edits that cancel out leave maps equal to the
  // source's, so there is nothing to splice, though the log still names the touched keys. The last
  // three rows are the reverse: the log no longer reaches back, and whether a splice is made
  // depends on comparing the whole maps.
  const std::vector<Case> cases = {
      {"nothing", [](Shared&) {}, false, true},
      {"override added in the middle",
       [&](Shared& t) { opc::set_override_content_type(t, "/ppt/slides/slide31.xml", slide); }, true, true},
      {"override added first", [&](Shared& t) { opc::set_override_content_type(t, "/A.xml", slide); }, true, true},
      {"override added last", [&](Shared& t) { opc::set_override_content_type(t, "/zz.xml", slide); }, true, true},
      {"override removed",
       [](Shared& t) { (void)opc::remove_override_content_type(t, "/ppt/slides/slide17.xml"); }, true, true},
      {"override removed through another case",
       [](Shared& t) { (void)opc::remove_override_content_type(t, "/PPT/SLIDES/SLIDE17.XML"); }, true, true},
      {"first and last overrides removed",
       [](Shared& t) {
         (void)opc::remove_override_content_type(t, "/ppt/presentation.xml");
         (void)opc::remove_override_content_type(t, "/ppt/slides/slide9.xml");
       },
       true, true},
      {"override retyped through another case",
       [](Shared& t) { opc::set_override_content_type(t, "/PPT/slides/slide4.xml", "application/x-other"); },
       true, true},
      {"override set to its own type", [&](Shared& t) { opc::set_override_content_type(t, "/ppt/slides/slide4.xml", slide); },
       false, true},
      {"override added then removed",
       [&](Shared& t) {
         // The key is logged twice but is in neither the old maps nor the new. The splice has to
         // look at the outcome for a key and not at the fact that it was touched.
         opc::set_override_content_type(t, "/ppt/slides/slide40.xml", slide);
         (void)opc::remove_override_content_type(t, "/ppt/slides/slide40.xml");
       },
       false, true},
      {"override removed then put back",
       [&](Shared& t) {
         (void)opc::remove_override_content_type(t, "/ppt/slides/slide3.xml");
         opc::set_override_content_type(t, "/ppt/slides/slide3.xml", slide);
       },
       false, true},
      {"a key differing only in case replaces one",
       [&](Shared& t) {
         (void)opc::remove_override_content_type(t, "/ppt/slides/slide5.xml");
         opc::set_override_content_type(t, "/ppt/slides/Slide5.xml", slide);
       },
       true, true},
      {"one override retyped again and again",
       [](Shared& t) {
         // Fifty edits of one key still count as one changed line. The last round has i = 49,
         // which is odd, so the type ends as application/a and differs from the source.
         for (int i = 0; i < 50; ++i) {
           opc::set_override_content_type(t, "/ppt/slides/slide6.xml", i % 2 ? "application/a" : "application/b");
         }
       },
       true, true},
      {"default added before the first", [](Shared& t) { opc::add_default_content_type(t, "bin", "application/x"); },
       true, true},
      {"default added after the last", [](Shared& t) { opc::add_default_content_type(t, "zip", "application/zip"); },
       true, true},
      {"default retyped through another case", [](Shared& t) { opc::set_default_content_type(t, "PNG", "image/x-png"); },
       true, true},
      {"default removed", [](Shared& t) { (void)opc::remove_default_content_type(t, "png"); }, true, true},
      {"a default and an override of one name",
       [&](Shared& t) {
         // The name jpeg is touched in both maps, so a logged key must carry which map it belongs
         // to. Mixing them up would lose one of the two new lines or write it under the wrong
         // element.
         opc::add_default_content_type(t, "jpeg", "image/jpeg");
         opc::set_override_content_type(t, "jpeg", slide);
         (void)opc::remove_override_content_type(t, "/ppt/slides/slide2.xml");
       },
       true, true},
      {"value to escape",
       [](Shared& t) { opc::set_override_content_type(t, "/ppt/extra.bin", "application/a&b<c>\"d'e\tf\ng\rh"); },
       true, true},
      {"a key written escaped", [](Shared& t) { opc::set_override_content_type(t, "/ppt/a&b.xml", "application/xml"); },
       true, true},
      {"a character XML cannot carry",
       [](Shared& t) { opc::set_override_content_type(t, "/ppt/new.xml", std::string("bad\x01", 4)); }, false, true},
      {"too many lines changed",
       [](Shared& t) {
         // The number of changed lines is what stops the splice here: 40 new Overrides against a
         // source of 34 entries. The log itself can still hold them all.
         for (int i = 0; i < 40; ++i) opc::set_override_content_type(t, "/m/" + std::to_string(i), "application/xml");
       },
       false, true},
      {"so many changes the log is dropped",
       [](Shared& t) {
         // A hundred edits outgrow the log, where fifty did not. Only one entry differs in the
         // end, its type being "99", so comparing the whole maps still finds a single line to
         // replace.
         for (int i = 0; i < 100; ++i) opc::set_override_content_type(t, "/ppt/slides/slide7.xml", std::to_string(i));
       },
       true, false},
      {"maps replaced whole, keys differing only in case",
       [](Shared& t) {
         // Assigning a whole set of maps bypasses the edit functions, so no keys are logged and
         // the log can no longer speak for the difference. This row also holds two keys that
         // differ only in case, so the full comparison has to decline as well.
         opc::ContentTypes whole = *t;
         whole.overrides.emplace("/PPT/presentation.xml", "application/xml");
         t = std::move(whole);
       },
       false, false},
      {"maps replaced whole by equal maps and one more",
       [&](Shared& t) {
         // The same replacement with an ordinary new entry: the log is of no use, but the full
         // comparison finds the one added line.
         opc::ContentTypes whole = *t;
         whole.overrides.emplace("/ppt/slides/slide99.xml", slide);
         t = std::move(whole);
       },
       true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Shared now = base_types();
    auto source = std::make_shared<const opc::ContentTypesSource>(
        opc::ContentTypesSource{std::make_shared<const std::string>(fresh_types(*now)), now.share()});
    // The source has just been given the very maps held by now, so a log started at this point
    // describes every change since the source. Restarting after an edit would leave that edit out,
    // as the last part of this test shows.
    now.restart_log();
    // A clone edited alongside logs on its own: the package's log stays
    // exactly its own.
    Shared clone = now;
    // The clone is taken after the restart, so it too can trace back to the source. It is edited
    // before the case's own edit, so a log or maps shared between the two would spoil the results
    // of both.
    opc::set_override_content_type(clone, "/ppt/slides/slide8.xml", "application/clone");
    c.edit(now);
    EXPECT_EQ(now.touched_since(source->types).has_value(), c.logged);
    EXPECT_TRUE(clone.touched_since(source->types).has_value());
    // The source and the package started out with the same maps object. An edit must therefore
    // work on a copy, because the splice needs the old maps to tell what changed.
    EXPECT_EQ(*source->types, base_types()) << "the source's maps changed";
    // Dereferencing passes the bare maps, which have no log, so every entry is compared. The next
    // call passes the shared object and can use the log. Both must agree on whether to splice and
    // on the bytes.
    const auto whole = splice_content_types(source, *now);
    const auto logged = splice_content_types(source, now);
    ASSERT_EQ(logged.has_value(), c.spliced);
    ASSERT_EQ(whole.has_value(), c.spliced);
    // Without a splice there are no bytes to compare. The clone is checked only in the rows that
    // pass this point.
    if (!c.spliced) continue;
    EXPECT_EQ(**logged, fresh_types(*now));
    EXPECT_EQ(**logged, **whole);
    const auto cloned = splice_content_types(source, clone);
    ASSERT_TRUE(cloned.has_value());
    // The clone's result holds the retyped slide8.xml and nothing of the case's edit, since it is
    // compared with the writer's document of the clone's own maps.
    EXPECT_EQ(**cloned, fresh_types(*clone));
  }
  // A log reaches back only to the maps it started from: against a source
  // of equal maps held apart, or after the log restarted, the whole maps
  // are compared.
  Shared now = base_types();
  auto source = std::make_shared<const opc::ContentTypesSource>(
      opc::ContentTypesSource{std::make_shared<const std::string>(fresh_types(*now)), now.share()});
  // The contents equal those of the other source, but the maps are a separate object. The log
  // recognises the maps it started from by identity, so this source is not covered although no
  // entry differs.
  auto apart = types_source(fresh_types(*now), *now);
  now.restart_log();
  (void)opc::remove_override_content_type(now, "/ppt/slides/slide12.xml");
  EXPECT_FALSE(now.touched_since(apart->types).has_value());
  const auto from_apart = splice_content_types(apart, now);
  ASSERT_TRUE(from_apart.has_value());
  EXPECT_EQ(**from_apart, fresh_types(*now));
  // The log now starts from maps that already lack slide12.xml. If it were still trusted against
  // the first source, it would report no change and the removal would be lost; instead it reports
  // that it does not reach back that far.
  now.restart_log();
  EXPECT_FALSE(now.touched_since(source->types).has_value());
  const auto restarted = splice_content_types(source, now);
  ASSERT_TRUE(restarted.has_value());
  EXPECT_EQ(**restarted, fresh_types(*now));
}

TEST(FreshDocuments, ContentTypeSplicesDecline) {
  const opc::ContentTypes before = base_types();
  const std::string written = fresh_types(before);
  opc::ContentTypes added = before;
  added.overrides.emplace("/ppt/new.xml", "application/xml");
  opc::ContentTypes escaped_key = before;
  // This key is part of the source as well as the new maps. Since "&" sorts before ".", the added
  // /ppt/a.xml belongs right after it, so finding the place means comparing against a key that the
  // bytes hold in escaped form.
  escaped_key.overrides.emplace("/ppt/a&b.xml", "application/xml");
  opc::ContentTypes control = before;
  control.overrides.emplace("/ppt/new.xml", std::string("bad\x01", 4));
  opc::ContentTypes case_twins = before;
  // The new key differs from an existing one only in case, and both stay in the maps. The case in
  // the edit test that swaps one spelling for another is spliced, so it is the presence of both
  // that matters.
  case_twins.overrides.emplace("/PPT/presentation.xml", "application/xml");
  opc::ContentTypes many = before;
  for (int i = 0; i < 60; ++i) many.overrides.emplace("/m/" + std::to_string(i), "application/xml");
  std::string reordered = written;
  // Only a second space goes in after the first element name; the entries keep their order. The
  // document still reads as the same maps, so only a look at the bytes can tell that it is not the
  // fresh form.
  reordered.replace(reordered.find("<Default Extension"), 18, "<Default  Extension");
  struct Case {
    const char* what;
    std::shared_ptr<const opc::ContentTypesSource> source;
    opc::ContentTypes now;
  };
  // Equal maps give no splice here, just as edits that cancel out do in the logged test. A caller
  // cannot tell from the empty result whether nothing changed or the splice was not possible.
  const std::vector<Case> cases = {
      {"no source", nullptr, added},
      {"bytes not the fresh form", types_source(reordered, before), added},
      {"nothing changed", types_source(written, before), before},
      {"a key written escaped is where the new one goes", types_source(fresh_types(escaped_key), escaped_key),
       [&] {
         opc::ContentTypes t = escaped_key;
         t.overrides.emplace("/ppt/a.xml", "application/xml");
         return t;
       }()},
      {"a character XML cannot carry", types_source(written, before), control},
      {"keys differing only in case", types_source(written, before), case_twins},
      {"too many lines changed", types_source(written, before), many},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(splice_content_types(c.source, c.now).has_value());
    // Asked again, from the form now remembered, it declines too.
    EXPECT_FALSE(splice_content_types(c.source, c.now).has_value());
  }
}


// Two tests share these rows. The check after the fact uses the maps and the expected answer,
// while the parser test takes only the name and the bytes and reads its own maps from them, so
// rows whose maps are deliberately wrong are ordinary documents there.
struct TypesCase {
  const char* what;
  std::string xml;
  opc::ContentTypes types;
  bool vouched;  // whether the one-pass check must vouch for it
};

// Our writer's document of a few maps, and documents and maps that differ
// from it in one way each.
std::vector<TypesCase> content_type_cases() {
  const opc::ContentTypes base = base_types();
  const std::string written = fresh_types(base);
  auto edited = [&](std::string_view from, std::string_view to) {
    std::string doc = written;
    const size_t at = doc.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) doc.replace(at, from.size(), to);
    return doc;
  };
  // Returns an entry's line with the line feed before it and without the one after. Such pieces
  // can replace each other and leave the line structure whole. It also works for the last entry,
  // because the closing tag starts a new line.
  auto line_of = [&](std::string_view key) {
    const size_t at = written.find(key);
    const size_t from = written.rfind('\n', at);
    return written.substr(from, written.find('\n', at) - from);
  };
  const std::string slide2 = line_of("\"/ppt/slides/slide2.xml\"");
  const std::string slide3 = line_of("\"/ppt/slides/slide3.xml\"");
  opc::ContentTypes escaped = base;
  escaped.overrides.emplace("/ppt/a&b.xml", "application/xml");
  opc::ContentTypes quoted_value = base;
  quoted_value.overrides["/ppt/slides/slide5.xml"] = "application/x'y";
  // Values as long as that of the line before them, which was found plain.
  const std::string slide_type = "application/vnd.openxmlformats-officedocument.presentationml.slide+xml";
  opc::ContentTypes escaped_like_neighbour = base;
  // The last character gives way to an ampersand, so the length stays that of slide4.xml's type on
  // the line before. A check that took a value for plain because it resembled its neighbour in
  // length would wrongly vouch for this one.
  escaped_like_neighbour.overrides["/ppt/slides/slide5.xml"] = slide_type.substr(0, slide_type.size() - 1) + "&";
  opc::ContentTypes wide_like_neighbour = base;
  // The same trap with a byte past ASCII: two characters are cut and a two-byte one is put in
  // their place, so the length in bytes does not change.
  wide_like_neighbour.overrides["/ppt/slides/slide5.xml"] = slide_type.substr(0, slide_type.size() - 2) + "\xc3\xa9";
  opc::ContentTypes wide = base;
  wide.overrides.emplace("/ppt/\xc3\xa9.xml", "application/xml");
  opc::ContentTypes empty;
  opc::ContentTypes only_defaults;
  only_defaults.defaults = base.defaults;
  opc::ContentTypes only_overrides;
  only_overrides.overrides = base.overrides;
  opc::ContentTypes one_less = base;
  one_less.overrides.erase("/ppt/slides/slide7.xml");
  opc::ContentTypes other_value = base;
  other_value.overrides["/ppt/slides/slide7.xml"] = "application/xml";
  opc::ContentTypes default_as_override = base;
  // The key and type stay the same and the number of entries too; only the map differs. The check
  // has to compare the element name with the map an entry is held in.
  default_as_override.defaults.erase("xml");
  default_as_override.overrides.emplace("xml", "application/xml");
  std::string swapped = written;
  // After this line the document holds the slide3 line twice. The next replacement searches from
  // the end and so hits the original one, which sorts later; searching from the front would undo
  // this step.
  swapped.replace(swapped.find(slide2), slide2.size(), slide3);
  swapped.replace(swapped.rfind(slide3), slide3.size(), slide2);
  std::string twice = written;
  // The number of lines and the total length stay right, and every line is one the maps could have
  // produced. Only matching each line to its own entry finds the missing one.
  twice.replace(twice.find(slide3), slide3.size(), slide2);
  // Unlike the relationships check, this one is expected to vouch for a document with no entries
  // at all.
  return {
      {"the writer's document", written, base, true},
      {"no entries", fresh_types(empty), empty, true},
      {"Defaults only", fresh_types(only_defaults), only_defaults, true},
      {"Overrides only", fresh_types(only_overrides), only_overrides, true},
      {"a key the writer escapes", fresh_types(escaped), escaped, false},
      {"a value the writer escapes", fresh_types(quoted_value), quoted_value, false},
      {"a value the writer escapes, as long as the one before", fresh_types(escaped_like_neighbour),
       escaped_like_neighbour, false},
      {"a byte past ASCII, as long as the value before", fresh_types(wide_like_neighbour), wide_like_neighbour,
       false},
      {"a byte past ASCII", fresh_types(wide), wide, false},
      {"the maps lack an entry", written, one_less, false},
      {"the maps hold another value", written, other_value, false},
      {"a Default held as an Override", written, default_as_override, false},
      {"two lines swapped", swapped, base, false},
      {"a line twice, another missing", twice, base, false},
      {"a space more in a line", edited("<Override PartName", "<Override  PartName"), base, false},
      {"an attribute quoted otherwise", edited("ContentType=\"image/png\"", "ContentType='image/png'"), base, false},
      {"a value changed in the bytes", edited("image/png", "image/pnh"), base, false},
      {"another declaration", edited(" standalone=\"yes\"", ""), base, false},
      {"another closing", edited("\n</Types>", "\n</Types>\n"), base, false},
      {"carriage returns", edited("\n  <Default", "\r\n  <Default"), base, false},
      {"an element of another name", edited("<Default Extension=\"png\"", "<Defaulx Extension=\"png\""), base, false},
      {"a Default written as an Override",
       edited("<Default Extension=\"png\" ContentType=\"image/png\"/>",
              "<Override Extension=\"png\" ContentType=\"image/png\"/>"),
       base, false},
  };
}

// The one-pass check vouches only for our writer's very document of the
// maps: every row must either equal what the writer gives or be left open.
TEST(FreshDocuments, ContentTypesVouchedFreshOnlyWhenTheWriterGivesTheSameBytes) {
  for (const TypesCase& c : content_type_cases()) {
    SCOPED_TRACE(c.what);
    const bool vouched = certainly_fresh_content_types(c.xml, c.types);
    EXPECT_EQ(vouched, c.vouched);
    // The expected column alone could be wrong in the table. Comparing with the writer's bytes
    // proves each yes on its own.
    if (vouched) {
      EXPECT_EQ(c.xml, fresh_types(c.types));
    }
  }
}

// The reader tells whether a document is the writer's own while it parses
// it. It must answer as the one-pass check does afterwards over the maps
// read, on the table's documents and on those only a parse can meet.
TEST(FreshDocuments, ContentTypesProvedWhileParsedAsTheyAreProvedAfterwards) {
  std::vector<std::pair<std::string, std::string>> documents;
  for (const TypesCase& c : content_type_cases()) documents.emplace_back(c.what, c.xml);
  const std::string written = fresh_types(base_types());
  auto edited = [&](std::string_view from, std::string_view to) {
    std::string doc = written;
    const size_t at = doc.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) doc.replace(at, from.size(), to);
    return doc;
  };
  const std::string png = "<Default Extension=\"png\" ContentType=\"image/png\"/>";
  // The png Default taken out of the Defaults and written after the last
  // Override.
  std::string moved_default = edited("\n  " + png, "");
  // The entry goes back in just before the closing tag, so nothing is lost and the maps read from
  // it are those of the original document. What differs is only where the Default stands.
  moved_default.insert(moved_default.rfind("\n</Types>"), "\n  " + png);
  // These differ from the writer's form in ways that maps read afterwards may not show, such as a
  // comment, a byte order mark, an end tag or a character reference. The parser has to notice them
  // while it passes over them.
  const std::vector<std::pair<std::string, std::string>> more = {
      {"a comment between two lines", edited(png, png + "<!-- x -->")},
      {"an element of another name between two lines", edited(png, png + "<Foo/>")},
      {"an entry with an end tag", edited(png, "<Default Extension=\"png\" ContentType=\"image/png\"></Default>")},
      {"an entry with an end tag after a space", edited(png, "<Default Extension=\"png\" ContentType=\"image/png\" />")},
      {"a Default moved after the Overrides", moved_default},
      {"a byte order mark", "\xef\xbb\xbf" + written},
      {"an entry line without its indent", edited("\n  <Override", "\n<Override")},
      {"text after the closing tag", written + " "},
      {"a prefixed root", edited("<Types xmlns=", "<t:Types xmlns:t=")},
      {"an attribute more", edited(png, "<Default Extension=\"png\" ContentType=\"image/png\" x=\"1\"/>")},
      {"a key with a reference", edited("Extension=\"png\"", "Extension=\"p&#110;g\"")},
  };
  documents.insert(documents.end(), more.begin(), more.end());
  int parsed = 0;
  for (const auto& [what, xml] : documents) {
    SCOPED_TRACE(what);
    // Starts as true so that a failed parse is seen to clear it. Left untouched, it would tell the
    // caller that an unreadable document is the writer's own.
    bool writer_form = true;
    auto types = opc::parse_content_types_part(xml, writer_form);
    if (!types) {
      EXPECT_FALSE(writer_form);
      continue;
    }
    ++parsed;
    EXPECT_EQ(writer_form, certainly_fresh_content_types(xml, *types));
    // The parse is repeated without asking for the proof. Watching for the writer's form must not
    // change which maps are read.
    auto plain = opc::parse_content_types_part(xml);
    ASSERT_TRUE(plain);
    EXPECT_EQ(*plain, *types);
    if (writer_form) {
      EXPECT_EQ(xml, fresh_types(*types));
    }
  }
  // Guards against a parser that rejects too much: the loop passes over documents that do not
  // parse, so without this it could succeed having compared nothing. At least 21 of the 33 must
  // get through.
  EXPECT_GT(parsed, 20);
}

// The same on every corpus deck: its own [Content_Types].xml (another
// writer's, as a rule) and our writer's document of its maps.
TEST(FreshDocuments, ContentTypesOfCorpusDecksVouchedAsTheWriterWritesThem) {
  std::error_code ec;
  int checked = 0;
  for (const auto& entry : std::filesystem::directory_iterator(QUARN_CORPUS_DIR, ec)) {
    std::ifstream in(entry.path(), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto package = opc::read_package_from_bytes(bytes);
    // Both the package and its stored content types bytes are needed; without the bytes there is
    // nothing to prove.
    if (!package || !package->source_content_types || !package->source_content_types->xml) continue;
    SCOPED_TRACE(entry.path().string());
    ++checked;
    const opc::ContentTypes& types = *package->content_types;
    const std::string& own = *package->source_content_types->xml;
    auto written = opc::write_content_types(types, nullptr);
    ASSERT_TRUE(written);
    const bool vouched = certainly_fresh_content_types(own, types);
    if (vouched) {
      EXPECT_EQ(own, *written);
    }
    // The reader proved the same while parsing, and recorded it for the
    // package's source; the writer's document is proved so too.
    const std::optional<bool> recorded = opc::known_writer_form(package->source_content_types);
    EXPECT_EQ(recorded.has_value(), vouched);
    if (recorded) {
      EXPECT_TRUE(*recorded);
    }
    // Starts as false, the opposite of the test above, so a yes has to be set by the parser and
    // cannot be left over.
    bool written_form = false;
    ASSERT_TRUE(opc::parse_content_types_part(*written, written_form));
    EXPECT_EQ(written_form, certainly_fresh_content_types(*written, types));
    // The same notion of plain as in the relationships test, here over keys and types of both
    // maps. No entry count is involved, as empty maps are vouched for too.
    bool plain = true;
    for (const auto* map : {&types.defaults, &types.overrides}) {
      for (const auto& [key, value] : *map) {
        for (char ch : key + value) {
          if (ch < 0x20 || ch > 0x7e || std::string_view("&<>\"'").find(ch) != std::string_view::npos) {
            plain = false;
          }
        }
      }
    }
    EXPECT_EQ(certainly_fresh_content_types(*written, types), plain);
  }
  if (checked == 0) GTEST_SKIP() << "no corpus at " << QUARN_CORPUS_DIR;
}

}  // namespace
}  // namespace quarn::core

namespace quarn::core {
namespace {

// Each commit splices the bytes the last one left, which are pieces of the
// bytes before: link after link, the splice gives the writer's fresh bytes
// of the new list, whether the change is at an end, in the middle, or
// several lines at once.
TEST(FreshDocuments, SplicesOfSplicedBytesGiveTheFreshBytes) {
  const std::string slide = "application/vnd.openxmlformats-officedocument.presentationml.slide+xml";
  // The list is long so that changes in the middle are far from both ends. Five kinds of step take
  // turns 30 times each; every round of five adds one entry net, so the list grows from 600 to 630
  // and never runs short for the fixed positions used below.
  Rels list = fresh_documents_slide_rels(600);
  auto rels = rels_source(fresh_rels(list), list);
  opc::ContentTypes types = base_types();
  for (int i = 31; i <= 600; ++i) types.overrides.emplace("/ppt/slides/slide" + std::to_string(i) + ".xml", slide);
  auto typed = types_source(fresh_types(types), types);
  for (int step = 0; step < 150; ++step) {
    SCOPED_TRACE(step);
    Rels now = list;
    opc::ContentTypes next = types;
    // Numbers from 1000 are new to both the list and the maps. In text order these names fall
    // between older ones, so even the step that appends to the list inserts into the middle of the
    // Overrides.
    const std::string added = "/ppt/slides/slide" + std::to_string(1000 + step) + ".xml";
    switch (step % 5) {
      case 0:  // added at the end, as a new slide is
        now.push_back(slide_rel(1000 + step));
        next.overrides.emplace(added, slide);
        break;
      case 1:  // put in the middle
        now.insert(now.begin() + ptrdiff_t(now.size() / 2), slide_rel(1000 + step));
        next.overrides.emplace(added, "application/other");
        break;
      case 2:  // one taken out near the front
        now.erase(now.begin() + 3);
        // The key is copied into a string of its own before the erase. Passing a reference to the
        // key inside the entry would leave it pointing into the entry being destroyed.
        next.overrides.erase(std::string(std::next(next.overrides.begin(), 7)->first));
        break;
      case 3:  // one changed in place
        now[now.size() / 3].target = "slides/changed" + std::to_string(step) + ".xml";
        next.overrides[std::string(std::next(next.overrides.begin(), 100)->first)] = "application/changed" + std::to_string(step);
        break;
      default:  // several at once (one run of the list, several places of the maps)
        now.push_back(slide_rel(2000 + step));
        // After the append, this removes the entry two places before the new one. An old tail of
        // p, q becomes q, new, so both edits fall into one run of changed lines. The numbers from
        // 2000 keep these Ids apart from those of the other steps.
        now.erase(now.end() - 3);
        next.overrides.emplace(added, slide);
        next.overrides.erase(std::string(std::next(next.overrides.begin(), 50)->first));
        next.defaults["step" + std::to_string(step)] = "application/step";
        break;
    }
    auto spliced = splice_relationships(rels, now);
    ASSERT_TRUE(spliced.has_value());
    EXPECT_EQ(**spliced, fresh_rels(now));
    // The result is held in pieces of earlier bytes. Over 150 steps the number of pieces could
    // grow with each link, so the limit of 64 is checked at every step and not just at the end.
    EXPECT_LE(spliced->piece_count(), 64u);
    // The next source is built from the spliced bytes and not from the writer's, so an error in
    // one link would carry into the following ones. The list is the one just written, which keeps
    // bytes and list in agreement.
    rels = std::make_shared<const opc::RelationshipsSource>(opc::RelationshipsSource{*spliced, now});
    remember_fresh(rels);
    list = now;
    auto types_spliced = splice_content_types(typed, next);
    ASSERT_TRUE(types_spliced.has_value());
    EXPECT_EQ(**types_spliced, fresh_types(next));
    EXPECT_LE(types_spliced->piece_count(), 64u);
    typed = std::make_shared<const opc::ContentTypesSource>(
        opc::ContentTypesSource{*types_spliced, std::make_shared<const opc::ContentTypes>(next)});
    // The source is a new object at every step, so it is handed to remember_fresh before the next
    // splice uses it, just as the relationships source is.
    remember_fresh(typed);
    types = next;
  }
}

}  // namespace
}  // namespace quarn::core
