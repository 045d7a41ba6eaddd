/*
 * Takes presentations through open, build, commit and save, and checks that whatever was not
 * edited keeps its bytes. A package is moved into `inventory_opened_package`, which returns a
 * `Presentation` or an error naming the part or rule that failed. Edits are made on a copy of the
 * record and handed to `commit_staged_edit`, which writes the copy, opens the result again and
 * replaces the target only if that succeeds. The refusal tests damage a small fixture deck before
 * the open, while the corpus test runs the whole path over real files.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/build.hh"
#include "core/open.hh"
#include "core/package_relations.hh"
#include "deck_fixture.hh"
#include "opc/package_reader.hh"
#include "opc/package_writer.hh"

namespace quarn::core {
namespace {

using testing::deck_package;

Presentation document_open_or_fail(opc::OpcPackage package) {
  auto opened = inventory_opened_package(std::move(package));
  // The message is evaluated only when the expectation fails, so `error()` is not called on a
  // successful open. A failed open is recorded and the caller goes on with an empty record.
  EXPECT_TRUE(opened) << opened.error().message();
  return opened ? std::move(*opened) : Presentation{};
}

// Equal counts plus every part of `a` found in `b` with the same bytes mean that neither side has
// an extra part. Only `parts` is compared, not the relationships or content types.
void expect_same_parts(const opc::OpcPackage& a, const opc::OpcPackage& b) {
  EXPECT_EQ(a.parts.size(), b.parts.size());
  for (const auto& [name, bytes] : a.parts) {
    auto other = opc::part_bytes(b, name);
    ASSERT_TRUE(other) << name;
    EXPECT_TRUE(*other == *bytes) << name;
  }
}

TEST(Document, TemplateOpens) {
  auto p = open_builtin_template();
  ASSERT_TRUE(p) << p.error().message();
  EXPECT_EQ(p->slides.size(), 0u);
  EXPECT_EQ(p->masters.size(), 1u);
  // 2147483648 is 2^31, the lowest id the format gives a slide master; slide ids stay below it.
  EXPECT_EQ(p->masters[0].master_id, 2147483648u);
  EXPECT_EQ(p->layouts.size(), 11u);
  EXPECT_EQ(p->layouts[6].layout.get().common.name, "Blank");
  ASSERT_TRUE(p->presentation_part.get().slide_size);
  // At 914400 EMU to the inch this is 13.333 by 7.5 inches, a 16:9 slide.
  EXPECT_EQ(p->presentation_part.get().slide_size->cx, 12192000);
  EXPECT_EQ(p->presentation_part.get().slide_size->cy, 6858000);
  EXPECT_TRUE(p->notes_master);
  EXPECT_FALSE(p->handout_master);
  ASSERT_TRUE(p->core_properties);
  EXPECT_EQ(p->core_properties->get(CoreProperty::kRevision), "1");
  ASSERT_TRUE(p->app_properties);
  EXPECT_FALSE(p->custom_properties);
  EXPECT_FALSE(p->signatures_broken);
  EXPECT_EQ(current_package_class(*p), PackageClass::kPresentation);
}

TEST(Document, TemplateRoundTripsByteForByte) {
  auto p = open_builtin_template();
  ASSERT_TRUE(p);
  // Saving twice shows that a save depends on nothing but the record and leaves it as it was.
  // Comparing with a plain zip of the held package then shows that an unedited record adds nothing
  // of its own.
  auto first = presentation_to_bytes(*p);
  ASSERT_TRUE(first) << first.error().message();
  auto second = presentation_to_bytes(*p);
  ASSERT_TRUE(second);
  EXPECT_EQ(*first, *second);
  auto stored = opc::write_package_zip(p->package);
  ASSERT_TRUE(stored);
  EXPECT_EQ(*first, *stored);
  auto differ = package_bytes_differ(*p);
  ASSERT_TRUE(differ);
  EXPECT_FALSE(*differ);
}

TEST(Document, CorpusDecksOpenAndKeepTheirBytes) {
  std::error_code ec;
  int opened_count = 0;
  // With an error code passed in, a missing directory gives an empty iteration instead of an
  // exception. The count then stays 0 and the test is skipped at the end.
  for (const auto& entry : std::filesystem::directory_iterator(QUARN_CORPUS_DIR, ec)) {
    std::ifstream in(entry.path(), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto package = opc::read_package_from_bytes(bytes);
    if (!package) continue;  // not a well-formed package: the package layer's tests cover these
    // The open below consumes the package, so a copy is kept to compare the built parts with.
    opc::OpcPackage stored = *package;
    auto p = inventory_opened_package(std::move(*package));
    if (!p) {
      // Decks the readers refuse must fail with a core error, never crash.
      EXPECT_FALSE(p.error().message().empty()) << entry.path();
      continue;
    }
    ++opened_count;
    // Built with `true`, unchanged parts are carried over, so the result must match the source
    // part for part.
    auto built = build_package(*p, true);
    ASSERT_TRUE(built) << entry.path() << ": " << built.error().message();
    expect_same_parts(*built, stored);
    auto first = presentation_to_bytes(*p);
    auto second = presentation_to_bytes(*p);
    ASSERT_TRUE(first && second) << entry.path();
    EXPECT_EQ(*first, *second) << entry.path();
    // Every deck that opens also survives the commit's write and reopen.
    size_t slides = p->slides.size();
    Presentation staged = *p;
    // The copy was not edited, so a failure here comes from writing the deck or reading it back,
    // not from a change. The slide count was taken beforehand because the commit replaces `*p`.
    auto committed = commit_staged_edit(*p, std::move(staged));
    ASSERT_TRUE(committed) << entry.path() << ": " << committed.error().message();
    EXPECT_EQ(p->slides.size(), slides);
  }
  if (opened_count == 0) GTEST_SKIP() << "no corpus at " << QUARN_CORPUS_DIR;
  // Refused decks are skipped above, so without this floor the test would pass even if nearly
  // every deck were refused.
  EXPECT_GT(opened_count, 10);
}

TEST(Document, SlidesOpenWithTheirIds) {
  Presentation p = document_open_or_fail(deck_package(3));
  ASSERT_EQ(p.slides.size(), 3u);
  // Ids start at 256, so index 2 has id 258. Part names count from one, so index 1 is slide2.xml.
  EXPECT_EQ(p.slides[2].slide_id, 258u);
  EXPECT_EQ(p.slides[1].part_name, "/ppt/slides/slide2.xml");
  EXPECT_FALSE(p.slides[0].notes);
  // Index 3 is the first one past the end of three slides. The slide lookup reports the count,
  // while the layout lookup below reports only the owner it missed.
  auto missing = slide_entry(p, 3);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(), "slide index 3 is out of range for 3 slides");
  auto layout = layout_entry(p, 11);
  ASSERT_FALSE(layout);
  EXPECT_EQ(layout.error().message(), "part owner failed: missing Layout(11)");
}

// One way to break a good package. `damage` is a plain function pointer, so a case can't capture
// anything and has to find what it changes in the package it gets. A null `message` asks only for
// a refusal with some text.
struct DocumentBrokenCase {
  const char* name;
  void (*damage)(opc::OpcPackage&);
  const char* message;
};

TEST(Document, MalformedPackagesAreRefused) {
  const DocumentBrokenCase cases[] = {
      {"no main part",
       [](opc::OpcPackage& p) { p.package_relationships.relationships.erase(p.package_relationships.relationships.begin()); },
       "presentation package has no officeDocument relationship"},
      {"no content type",
       [](opc::OpcPackage& p) {
         // Both entries have to go: with only the override removed, the part would still get a
         // type from the default for its xml extension.
         opc::remove_override_content_type(p.content_types, "/ppt/presentation.xml");
         opc::remove_default_content_type(p.content_types, "xml");
       },
       "unsupported presentation main content type: None"},
      {"other content type",
       [](opc::OpcPackage& p) { opc::set_override_content_type(p.content_types, "/ppt/presentation.xml", "text/xml"); },
       "unsupported presentation main content type: Some(\"text/xml\")"},
      {"missing main part",
       [](opc::OpcPackage& p) { (void)opc::remove_part_bytes(p, "/ppt/presentation.xml"); },
       "package part is missing: /ppt/presentation.xml"},
      {"main target with a fragment",
       [](opc::OpcPackage& p) {
         auto& rels = p.package_relationships.relationships;
         // The good relationship is replaced by one with a fragment. The fragment is not cut off
         // but counts as part of the name, so the lookup fails although the presentation part
         // itself is there.
         rels.erase_if([](const opc::Relationship& r) { return r.rel_type == rel_type::kOfficeDocument; });
         opc::add_relationship(p.package_relationships, std::string(rel_type::kOfficeDocument), "ppt/presentation.xml#x");
       },
       "package part is missing: /ppt/presentation.xml#x"},
      {"missing slide",
       [](opc::OpcPackage& p) { (void)opc::remove_part_bytes(p, "/ppt/slides/slide1.xml"); },
       "package part is missing: /ppt/slides/slide1.xml"},
      {"malformed slide",
       [](opc::OpcPackage& p) { opc::set_part_bytes(p, "/ppt/slides/slide1.xml", std::string("<p:sld>")); },
       nullptr},
      {"missing relationship",
       [](opc::OpcPackage& p) {
         auto& rels = opc::part_relationships_mut(p, "/ppt/presentation.xml")->relationships;
         // The slide list in the presentation part is left alone, so its entry now refers to a
         // relationship id that resolves to nothing.
         rels.erase_if([](const opc::Relationship& r) { return r.rel_type == rel_type::kSlide; });
       },
       nullptr},
      {"external master",
       [](opc::OpcPackage& p) {
         auto& rels = opc::part_relationships_mut(p, "/ppt/presentation.xml")->relationships;
         rels.edit_each([](opc::Relationship& r) {
           // The usual spelling is External; the capitals show that the mode is compared without
           // regard to case.
           if (r.rel_type == rel_type::kSlideMaster) r.target_mode = "EXTERNAL";
         });
       },
       "/ppt/presentation.xml: relationship rId1 has an external target"},
      {"missing core properties",
       [](opc::OpcPackage& p) { (void)opc::remove_part_bytes(p, "/docProps/core.xml"); },
       "package part is missing: /docProps/core.xml"},
      {"two notes masters",
       [](opc::OpcPackage& p) {
         // The deck already has one such relationship. The number of relationships is what counts,
         // before it matters where they point.
         opc::add_relationship(*opc::part_relationships_mut(p, "/ppt/presentation.xml"),
                               rel_type::kNotesMaster, "notesMasters/notesMaster1.xml");
       },
       "/ppt/presentation.xml: found 2 relationships of type "
       "http://schemas.openxmlformats.org/officeDocument/2006/relationships/notesMaster, expected "
       "at most one"},
      {"app properties typed wrongly",
       [](opc::OpcPackage& p) { opc::set_override_content_type(p.content_types, "/docProps/app.xml", "application/xml"); },
       "properties failed: property content type does not match its relationship: /docProps/app.xml has "
       "application/xml, expected application/vnd.openxmlformats-officedocument.extended-properties+xml"},
      {"comments without a reference",
       [](opc::OpcPackage& p) {
         auto& rels = *opc::part_relationships_mut(p, "/ppt/slides/slide1.xml");
         // The relationship is pushed with a fixed id so that the expected message can name it.
         // The slide's XML is not changed and so holds no reference to it.
         rels.relationships.push_back(
             opc::Relationship{"rId7", std::string(rel_type::kComments), "../comments/c1.xml", std::nullopt});
       },
       "malformed PresentationML part /ppt/slides/slide1.xml: modern comment relationship rId7 "
       "has no p188:commentRel reference"},
      {"two notes slides",
       [](opc::OpcPackage& p) {
         auto& rels = *opc::part_relationships_mut(p, "/ppt/slides/slide1.xml");
         // This case adds neither notes part, yet the error is about the count, so the count is
         // checked before the parts are read.
         opc::add_relationship(rels, rel_type::kNotesSlide, "../notesSlides/n1.xml");
         opc::add_relationship(rels, rel_type::kNotesSlide, "../notesSlides/n2.xml");
       },
       "/ppt/slides/slide1.xml: found 2 notes-slide relationships, expected at most one"},
      {"a slide listed twice",
       [](opc::OpcPackage& p) {
         // a second entry, of its own id, for the one slide's relationship
         std::string xml(*opc::part_bytes(p, "/ppt/presentation.xml"));
         // The trailing space matters: without it the search would stop at the enclosing
         // `<p:sldIdLst>`, which comes first. The entry then runs up to and including its closing
         // "/>", hence the + 2.
         const size_t at = xml.find("<p:sldId ");
         const std::string entry = xml.substr(at, xml.find("/>", at) + 2 - at);
         std::string again = entry;
         // The 8 is the length of id="256" with its quotes. A fresh id rules out a duplicate id as
         // the cause, leaving two entries that reach the same slide part.
         again.replace(again.find("id=\"256\""), 8, "id=\"300\"");
         xml.insert(at + entry.size(), again);
         opc::set_part_bytes(p, "/ppt/presentation.xml", std::move(xml));
       },
       "malformed PresentationML part /ppt/presentation.xml: slide part /ppt/slides/slide1.xml is listed more "
       "than once in the slide id list"},
      {"unreadable app properties",
       [](opc::OpcPackage& p) { opc::set_part_bytes(p, "/docProps/app.xml", std::string("<Other/>")); },
       "application properties failed: unexpected element: Other"},
  };
  for (const DocumentBrokenCase& c : cases) {
    // Each case damages a new one-slide deck, so no damage carries over to the next case.
    opc::OpcPackage package = deck_package(1);
    c.damage(package);
    auto opened = inventory_opened_package(std::move(package));
    ASSERT_FALSE(opened) << c.name;
    if (c.message != nullptr) {
      EXPECT_EQ(opened.error().message(), c.message) << c.name;
    } else {
      EXPECT_FALSE(opened.error().message().empty());
    }
  }
  // The table skips the text for a malformed slide because its tail comes from the parser. The
  // stable parts, the error code and the prefix naming the part, are checked here.
  opc::OpcPackage malformed = deck_package(1);
  opc::set_part_bytes(malformed, "/ppt/slides/slide1.xml", std::string("<p:sld>"));
  auto refused = inventory_opened_package(std::move(malformed));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().code(), PresentationErrorCode::kMalformedPart);
  EXPECT_TRUE(refused.error().message().starts_with(
      "malformed PresentationML part /ppt/slides/slide1.xml: "));
}

TEST(Document, UnreadableMasterStaysAsFailedEntry) {
  opc::OpcPackage package = deck_package(1);
  opc::set_part_bytes(package, "/ppt/slideMasters/slideMaster1.xml", std::string("<p:sldMaster>"));
  Presentation p = document_open_or_fail(std::move(package));
  ASSERT_EQ(p.masters.size(), 1u);
  // Unlike a broken slide, a broken master does not refuse the open. Its entry stays in the list,
  // so the indexes hold, and the parse error comes out when the entry is asked for.
  EXPECT_TRUE(p.masters[0].failed());
  auto master = master_entry(p, 0);
  ASSERT_FALSE(master);
  EXPECT_EQ(master.error().code(), PresentationErrorCode::kMalformedPart);
  EXPECT_TRUE(presentation_to_bytes(p));  // not marked modified: carried over
  // Write access is refused as well, so an edit can't start from a model that was never read.
  auto writable = master_entry_mut(p, 0);
  ASSERT_FALSE(writable);
}

TEST(Document, CommitWritesAndReopens) {
  Presentation p = document_open_or_fail(deck_package(2));
  Presentation staged = p;
  staged.core_properties->get(CoreProperty::kTitle) = "A & B";
  // The title was set through a reference, so the record is told of the change by this flag; the
  // commit hands back a record with the flag cleared.
  staged.core_properties_modified = true;
  staged.text_cache["k"] = "v";
  ASSERT_TRUE(commit_staged_edit(p, std::move(staged)));
  EXPECT_EQ(p.core_properties->get(CoreProperty::kTitle), "A & B");
  EXPECT_FALSE(p.core_properties_modified);
  // The cache is not read from the package, so the commit has to carry it over from the staged
  // record to the reopened one.
  EXPECT_EQ(p.text_cache.at("k"), "v");
  EXPECT_EQ(p.slides.size(), 2u);
  // The model holds plain text and the part holds it escaped: A & B is written as A &amp; B.
  EXPECT_NE(opc::part_bytes(p.package, "/docProps/core.xml")->find("A &amp; B"), std::string::npos);

  // An unchanged slide keeps its model and its written bytes across commits.
  const pml::SlidePart* model = &p.slides[1].slide.get();
  // The shared pointer keeps the old buffer alive after the commit replaces the package, so the
  // bytes can be compared afterwards.
  opc::SharedBytes bytes = opc::part_buffer(p.package, "/ppt/slides/slide2.xml");
  Presentation again = p;
  pml::SlidePart& edited = again.slides.mut()[0].slide.edit();
  edited.common.name = "renamed";
  ASSERT_TRUE(commit_staged_edit(p, std::move(again)));
  EXPECT_EQ(p.slides[0].slide.get().common.name, "renamed");
  // The addresses are compared, not the contents: the commit must reuse the very model object, and
  // an equal one parsed again would fail here.
  EXPECT_EQ(&p.slides[1].slide.get(), model);
  EXPECT_EQ(*opc::part_buffer(p.package, "/ppt/slides/slide2.xml"), *bytes);
}

TEST(Document, ClonesAreIndependent) {
  Presentation p = document_open_or_fail(deck_package(1));
  Presentation a = p;
  Presentation b = p;
  // Copies of a record may share storage until one is written to. Both steps must detach, `mut()`
  // for the slide list and `edit()` for the model; if either handed out shared storage, the new
  // name would show up in `p` or `b`.
  a.slides.mut()[0].slide.edit().common.name = "a";
  EXPECT_FALSE(p.slides[0].slide.get().common.name);
  EXPECT_FALSE(b.slides[0].slide.get().common.name);
  EXPECT_EQ(a.slides[0].slide.get().common.name, "a");
}

TEST(Document, FailedCommitLeavesTheTarget) {
  Presentation p = document_open_or_fail(deck_package(1));
  Presentation staged = p;
  // The damage is done to the staged package's bytes, past the model, so it is met only when the
  // commit reads the package back. The target must then still have both its parsed properties and
  // its old part.
  opc::set_part_bytes(staged.package, "/docProps/app.xml", std::string("<Other/>"));
  auto committed = commit_staged_edit(p, std::move(staged));
  ASSERT_FALSE(committed);
  EXPECT_EQ(committed.error().message(), "application properties failed: unexpected element: Other");
  EXPECT_TRUE(p.app_properties);
  EXPECT_NE(opc::part_bytes(p.package, "/docProps/app.xml")->find("AppVersion"), std::string::npos);
}

TEST(Document, SaveClasses) {
  Presentation p = document_open_or_fail(deck_package(1));
  // The extension picks the class whatever its letter case. An unknown extension or none keeps the
  // record's own class, here a plain presentation. A name such as ".pptm" counts as having no
  // extension, because `std::filesystem` treats a leading dot as part of the stem.
  const std::pair<const char*, const char*> cases[] = {
      {"deck.pptx", "presentationml.presentation.main+xml"},
      {"deck.PPTM", "ms-powerpoint.presentation.macroEnabled.main+xml"},
      {"deck.potx", "presentationml.template.main+xml"},
      {"deck.potm", "ms-powerpoint.template.macroEnabled.main+xml"},
      {"deck.ppsx", "presentationml.slideshow.main+xml"},
      {"deck.ppsm", "ms-powerpoint.slideshow.macroEnabled.main+xml"},
      {"deck.txt", "presentationml.presentation.main+xml"},
      {".pptm", "presentationml.presentation.main+xml"},
      {"deck", "presentationml.presentation.main+xml"},
  };
  for (auto [name, type] : cases) {
    auto bytes = presentation_save_bytes(p, name);
    ASSERT_TRUE(bytes) << name;
    auto reopened = open_presentation_bytes(*bytes);
    ASSERT_TRUE(reopened) << name << ": " << reopened.error().message();
    auto content_type = opc::content_type_of(reopened->package.content_types, "/ppt/presentation.xml");
    ASSERT_TRUE(content_type);
    EXPECT_TRUE(content_type->ends_with(type)) << name << ": " << *content_type;
  }
  // The class chosen for a file applies to the written bytes alone; after all these saves the
  // record still has its own.
  EXPECT_EQ(current_package_class(p), PackageClass::kPresentation);

  opc::OpcPackage macro = deck_package(1);
  opc::add_relationship(*opc::part_relationships_mut(macro, "/ppt/presentation.xml"),
                        rel_type::kVbaProject, "vbaProject.bin");
  opc::set_part_bytes(macro, "/ppt/vbaProject.bin", std::string("vba"));
  Presentation with_macros = document_open_or_fail(std::move(macro));
  // The first three names ask for macro-enabled classes, and .bin asks for no class and keeps the
  // current one. The .pptx name asks for the class the record already has, so it is accepted
  // despite the VBA project.
  for (const char* name : {"deck.pptm", "deck.potm", "deck.ppsm", "deck.bin", "deck.pptx"}) {
    auto bytes = presentation_save_bytes(with_macros, name);
    if (std::string_view(name) == "deck.pptx") {
      EXPECT_TRUE(bytes) << "a macro-free document keeps saving to its own class";
    } else {
      EXPECT_TRUE(bytes) << name;
    }
  }
  // A .potx would move the record to another class that can't hold macros, so it is refused
  // instead of dropping the project. The message repeats the path as given, directory included.
  auto refused = presentation_save_bytes(with_macros, "dir/deck.potx");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(),
            "save failed: dir/deck.potx cannot be written: the presentation carries a VBA project "
            "and the extension names a macro-free class, save it as .pptm, .potm, or .ppsm");
}

TEST(Document, SaveWritesTheFileAtomically) {
  Presentation p = document_open_or_fail(deck_package(1));
  std::filesystem::path dir = std::filesystem::temp_directory_path() / "quarn_core_save_test";
  std::filesystem::create_directories(dir);
  std::filesystem::path target = dir / "out.potx";
  ASSERT_TRUE(save_presentation(p, target));
  std::ifstream in(target, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto reopened = open_presentation_bytes(bytes);
  ASSERT_TRUE(reopened);
  // The file is named out.potx, so the reopened record is a template although the source was a
  // presentation.
  EXPECT_EQ(current_package_class(*reopened), PackageClass::kTemplate);
  // The last component of this path is "..", which is no usable file name, so the save stops with
  // an error.
  auto failed = save_presentation(p, dir / "..");
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message(), "I/O error: invalid PowerPoint package file name");
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace quarn::core
