// A commit after the first reads back only the entries that changed and
// carries unchanged slide entries over. Each test runs the same edits on two
// records: one commits as usual, the other has its commit state dropped
// before every commit, so it writes and reads the whole archive and opens it
// from scratch. Both must end in the same record, package and bytes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <unordered_map>

#include "core/app_property_edit.hh"
#include "core/build.hh"
#include "core/custom_property_edit.hh"
#include "core/notes_slide.hh"
#include "core/open.hh"
#include "core/package_relations.hh"
#include "core/read_back.hh"
#include "core/signature_inventory.hh"
#include "core/slide_add.hh"
#include "core/slide_copy.hh"
#include "core/slide_layout_change.hh"
#include "core/slide_order.hh"
#include "core/slide_part_index.hh"
#include "core/slide_remove.hh"
#include "deck_fixture.hh"
#include "opc/ascii_case.hh"
#include "opc/content_types.hh"
#include "opc/package_reader.hh"
#include "opc/package_writer.hh"
#include "opc/parallel.hh"
#include "opc/relationships_edit.hh"
#include "pml/part_eq.hh"
#include "signed_deck_fixture.hh"

namespace quarn::core {
namespace {

using CommitIncrementalEdit = std::function<void(Presentation&)>;

std::string buffer_text(const opc::SharedBytes& bytes) { return bytes ? *bytes : std::string(); }
std::string buffer_text(const opc::SharedText& text) { return text ? *text : std::string(); }

void expect_same_set(const opc::RelationshipSet& a, const opc::RelationshipSet& b,
                     const std::string& where) {
  EXPECT_EQ(a.relationships, b.relationships) << where;
  EXPECT_EQ(a.next_id, b.next_id) << where;
  ASSERT_EQ(bool(a.source), bool(b.source)) << where;
  if (a.source) {
    EXPECT_EQ(buffer_text(a.source->xml), buffer_text(b.source->xml)) << where;
    EXPECT_EQ(a.source->relationships_as_read, b.source->relationships_as_read) << where;
  }
}

void expect_same_package(const opc::OpcPackage& a, const opc::OpcPackage& b) {
  ASSERT_EQ(a.parts.size(), b.parts.size());
  for (const auto& [name, bytes] : a.parts) {
    auto it = b.parts.find(name);
    ASSERT_NE(it, b.parts.end()) << name;
    EXPECT_EQ(buffer_text(bytes), buffer_text(it->second)) << name;
  }
  ASSERT_EQ(a.part_relationship_sets.size(), b.part_relationship_sets.size());
  for (const auto& [name, set] : a.part_relationship_sets) {
    auto it = b.part_relationship_sets.find(name);
    ASSERT_NE(it, b.part_relationship_sets.end()) << name;
    expect_same_set(*set, *it->second, name);
  }
  expect_same_set(a.package_relationships, b.package_relationships, "/");
  EXPECT_EQ(a.content_types, b.content_types);
  ASSERT_EQ(bool(a.source_content_types), bool(b.source_content_types));
  if (a.source_content_types) {
    EXPECT_EQ(buffer_text(a.source_content_types->xml), buffer_text(b.source_content_types->xml));
    ASSERT_TRUE(a.source_content_types->types && b.source_content_types->types);
    EXPECT_EQ(*a.source_content_types->types, *b.source_content_types->types);
  }
  ASSERT_EQ(a.invalid_xml_sources.size(), b.invalid_xml_sources.size());
  for (const auto& [name, bytes] : a.invalid_xml_sources) {
    auto it = b.invalid_xml_sources.find(name);
    ASSERT_NE(it, b.invalid_xml_sources.end()) << name;
    EXPECT_EQ(buffer_text(bytes), buffer_text(it->second)) << name;
  }
}

void expect_same_media(const MediaIndex& a, const MediaIndex& b) {
  EXPECT_EQ(a.images.taken, b.images.taken);
  EXPECT_EQ(a.images.next, b.images.next);
  EXPECT_EQ(a.media.taken, b.media.taken);
  EXPECT_EQ(a.media.next, b.media.next);
  ASSERT_EQ(a.by_content.size(), b.by_content.size());
  const auto theirs = b.by_content.flattened();
  for (const auto& [hash, records] : a.by_content.flattened()) {
    auto it = theirs.find(hash);
    ASSERT_NE(it, theirs.end());
    ASSERT_EQ(records.size(), it->second.size());
    for (size_t i = 0; i < records.size(); ++i) {
      EXPECT_EQ(records[i].part_name, it->second[i].part_name);
      EXPECT_EQ(records[i].content_type, it->second[i].content_type);
      EXPECT_EQ(records[i].extension, it->second[i].extension);
      EXPECT_EQ(buffer_text(records[i].bytes), buffer_text(it->second[i].bytes));
      EXPECT_EQ(records[i].added, it->second[i].added);
    }
  }
}

// What the models' equality leaves out but later reads use: the bindings
// each kept piece of XML is read under, and the text of kept slices.
void expect_same_reading(const pml::CommonSlideData& a, const pml::CommonSlideData& b,
                         const std::string& where) {
  EXPECT_EQ(a.shape_tree.bindings(), b.shape_tree.bindings()) << where;
}
void expect_same_reading(const pml::SlidePart& a, const pml::SlidePart& b, const std::string& where) {
  expect_same_reading(a.common, b.common, where);
  ASSERT_EQ(a.transition.has_value(), b.transition.has_value()) << where;
  if (a.transition) {
    EXPECT_EQ(a.transition->namespaces, b.transition->namespaces) << where;
    EXPECT_EQ(a.transition->source.view(), b.transition->source.view()) << where;
  }
  ASSERT_EQ(a.timing.has_value(), b.timing.has_value()) << where;
  if (a.timing) {
    EXPECT_EQ(a.timing->namespaces, b.timing->namespaces) << where;
    EXPECT_EQ(a.timing->source.view(), b.timing->source.view()) << where;
    EXPECT_EQ(a.timing->time_nodes.size(), b.timing->time_nodes.size()) << where;
    EXPECT_EQ(a.timing->build_entries.size(), b.timing->build_entries.size()) << where;
  }
}

// Every field a reopen sets, compared between the two records.
void expect_same_record(const Presentation& a, const Presentation& b) {
  expect_same_package(a.package, b.package);
  ASSERT_TRUE(a.baseline && b.baseline);
  expect_same_package(*a.baseline, *b.baseline);
  EXPECT_EQ(a.main_part_name, b.main_part_name);
  EXPECT_TRUE(a.presentation_part.get() == b.presentation_part.get());
  EXPECT_EQ(a.signatures_broken, b.signatures_broken);
  EXPECT_EQ(a.core_properties, b.core_properties);
  EXPECT_EQ(a.core_properties_part_name, b.core_properties_part_name);
  ASSERT_EQ(bool(a.app_properties), bool(b.app_properties));
  if (a.app_properties) {
    EXPECT_TRUE(app_properties_eq(*a.app_properties, *b.app_properties));
  }
  ASSERT_EQ(bool(a.custom_properties), bool(b.custom_properties));
  if (a.custom_properties) {
    EXPECT_EQ(*a.custom_properties, *b.custom_properties);
  }
  EXPECT_EQ(a.text_cache, b.text_cache);
  expect_same_media(a.media, b.media);
  ASSERT_EQ(a.layouts.size(), b.layouts.size());
  for (size_t i = 0; i < a.layouts.size(); ++i) {
    EXPECT_EQ(a.layouts[i].part_name, b.layouts[i].part_name);
    EXPECT_TRUE(a.layouts[i].layout.get() == b.layouts[i].layout.get());
  }
  ASSERT_EQ(a.masters.size(), b.masters.size());
  ASSERT_EQ(a.slides.size(), b.slides.size());
  for (size_t i = 0; i < a.slides.size(); ++i) {
    const SlideEntry& x = a.slides[i];
    const SlideEntry& y = b.slides[i];
    EXPECT_EQ(x.part_name, y.part_name);
    EXPECT_EQ(x.slide_id, y.slide_id);
    EXPECT_TRUE(x.slide.get() == y.slide.get()) << x.part_name;
    expect_same_reading(x.slide.get(), y.slide.get(), x.part_name);
    EXPECT_EQ(buffer_text(x.slide.source), buffer_text(y.slide.source)) << x.part_name;
    // The slide's source is the package's own buffer, as the next build
    // compares by pointer first.
    EXPECT_EQ(x.slide.source, opc::part_buffer(a.package, x.part_name)) << x.part_name;
    ASSERT_EQ(bool(x.notes), bool(y.notes));
    if (x.notes) {
      EXPECT_EQ(x.notes->part_name, y.notes->part_name);
      EXPECT_TRUE(x.notes->notes.get() == y.notes->notes.get());
      expect_same_reading(x.notes->notes.get().common, y.notes->notes.get().common,
                          x.notes->part_name);
      EXPECT_EQ(x.notes->notes.source, opc::part_buffer(a.package, x.notes->part_name))
          << x.notes->part_name;
    }
    ASSERT_EQ(bool(x.comments), bool(y.comments));
    if (x.comments) {
      EXPECT_EQ(x.comments->part_name, y.comments->part_name);
      EXPECT_EQ(x.comments->list.get().comments.size(), y.comments->list.get().comments.size());
    }
  }
  auto bytes_a = presentation_to_bytes(a);
  auto bytes_b = presentation_to_bytes(b);
  ASSERT_TRUE(bytes_a && bytes_b);
  EXPECT_EQ(*bytes_a, *bytes_b);
}

// What a commit (or an open) keeps for the next commit must describe the
// record it made: the list as committed, the name index of its slide parts,
// the baseline's signature sources and media index, as computed from
// scratch. Only a commit's baseline is known to read back as itself.
void expect_sound_commit_state(const Presentation& p, bool opened = false) {
  ASSERT_TRUE(p.committed && p.baseline);
  const CommitState& state = *p.committed;
  EXPECT_TRUE(p.slides.shares(state.slides));
  // What the list was read from: the record's own id list and, when kept,
  // its main part's relationships.
  EXPECT_EQ(state.slide_ids, p.presentation_part.model);
  if (state.slide_relationships) {
    const opc::RelationshipSet* main = opc::part_relationships(p.package, p.main_part_name);
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(*state.slide_relationships, main->relationships);
  }
  std::unordered_map<std::string, size_t> expected;
  bool unique = true;
  auto add = [&](const std::string& name, size_t i) {
    unique = expected.emplace(opc::ascii_lowercase(name), i).second && unique;
  };
  for (size_t i = 0; i < p.slides.size(); ++i) {
    const SlideEntry& slide = p.slides[i];
    add(slide.part_name, i);
    if (slide.notes) add(slide.notes->part_name, i);
    if (slide.comments) add(slide.comments->part_name, i);
    EXPECT_TRUE(slide.slide.untouched()) << slide.part_name;
  }
  EXPECT_EQ(state.baseline_reads_back, !opened);
  // Parts folding alike leave no index (later commits go the slower way).
  ASSERT_EQ(bool(state.slide_parts), unique);
  if (unique) {
    EXPECT_EQ(state.slide_parts->size(), expected.size());
    for (const auto& [name, index] : expected) {
      EXPECT_EQ(state.slide_of(name), index) << name;
      EXPECT_EQ(state.slide_of(opc::ascii_uppercase(name)), index) << name;
    }
    for (const auto& [name, bytes] : p.package.parts) {
      if (!expected.contains(opc::ascii_lowercase(name))) {
        EXPECT_EQ(state.slide_of(name), std::nullopt) << name;
      }
    }
  }
  ASSERT_TRUE(state.signature_sources);
  EXPECT_EQ(*state.signature_sources, signature_sources(*p.baseline));
  ASSERT_TRUE(state.names);
  expect_same_media(state.media, build_media_index(*p.baseline));
  // The name index, carried from commit to commit, names what one built
  // afresh does (an open leaves it to the first commit).
  ASSERT_EQ(bool(state.numbered), !opened);
  if (state.numbered) {
    EXPECT_EQ(*state.numbered, build_numbered_name_index(*p.baseline));
  }
}

struct Twin {
  Presentation fast;
  Presentation full;
};

// The package as our writer writes it and the reader reads it back: every
// set and the content types hold the bytes they were read from.
opc::OpcPackage through_archive(const opc::OpcPackage& package) {
  auto bytes = opc::write_package_zip(package);
  EXPECT_TRUE(bytes);
  auto read = opc::read_package_from_bytes(*bytes);
  EXPECT_TRUE(read);
  return std::move(*read);
}

// Makes the record's next commit write and read the whole archive and open
// it from scratch: no commit state, and a baseline (equal to its own in all
// the commit compares) that does not read back as itself, as its package
// relationships' Id counter is off.
void take_archive_road(Presentation& p) {
  p.committed.reset();
  if (p.baseline) {
    auto copy = std::make_shared<opc::OpcPackage>(*p.baseline);
    copy->package_relationships.next_id += 1;
    p.baseline = std::move(copy);
  }
}

Twin twin_of(opc::OpcPackage package) {
  auto opened = inventory_opened_package(std::move(package));
  EXPECT_TRUE(opened) << opened.error().message();
  // An open keeps what the first commit needs, whether or not the package
  // reads back as itself (that commit proves it first).
  expect_sound_commit_state(*opened, true);
  Twin twin{*opened, *opened};
  return twin;
}

// The deck as our own writer saves it after a commit: every slide and
// notes part is that writer's output for its model.
opc::OpcPackage saved_by_us(opc::OpcPackage package) {
  auto opened = inventory_opened_package(std::move(package));
  EXPECT_TRUE(opened);
  Presentation staged = *opened;
  EXPECT_TRUE(commit_staged_edit(*opened, std::move(staged)));
  auto bytes = presentation_to_bytes(*opened);
  EXPECT_TRUE(bytes);
  auto read = opc::read_package_from_bytes(*bytes);
  EXPECT_TRUE(read);
  return std::move(*read);
}

// The edit on a clone of each; both commit, the second without its commit
// state. Returns whether the commits succeeded (they must agree).
bool commit_both(Twin& twin, const CommitIncrementalEdit& edit) {
  Presentation fast = twin.fast;
  edit(fast);
  Presentation full = twin.full;
  edit(full);
  take_archive_road(full);
  auto a = commit_staged_edit(twin.fast, std::move(fast));
  auto b = commit_staged_edit(twin.full, std::move(full));
  EXPECT_EQ(bool(a), bool(b));
  if (!a || !b) {
    if (!a && !b) {
      EXPECT_EQ(a.error().message(), b.error().message());
    }
    return false;
  }
  expect_same_record(twin.fast, twin.full);
  expect_sound_commit_state(twin.fast);
  return true;
}

void set_title(Presentation& p, const std::string& title) {
  p.core_properties->get(CoreProperty::kTitle) = title;
  p.core_properties_modified = true;
}

struct CommitStep {
  const char* what;
  CommitIncrementalEdit edit;
};

// Commits each step on both twins, each followed by a title edit so that
// the next commit compares against its result.
void commit_steps_between_titles(Twin& twin, const std::vector<CommitStep>& steps) {
  int n = 0;
  for (const CommitStep& step : steps) {
    SCOPED_TRACE(step.what);
    ASSERT_TRUE(commit_both(twin, step.edit));
    std::string title = "t" + std::to_string(++n);
    ASSERT_TRUE(commit_both(twin, [&](Presentation& p) { set_title(p, title); }));
  }
}

std::string slide_name(int n) { return "/ppt/slides/slide" + std::to_string(n) + ".xml"; }

constexpr std::string_view kHyperlink =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/hyperlink";

// An external hyperlink relationship with Id `id`.
opc::Relationship hyperlink(std::string id) {
  return opc::Relationship{std::move(id), std::string(kHyperlink), "http://e/", "External"};
}
constexpr std::string_view kCommitIncrementalImage =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/image";

// An operation that commits by itself, run on each twin; the full one
// without its commit state, so it reads the whole archive back.
template <class Operation>
bool run_both(Twin& twin, Operation operation) {
  Presentation full = twin.full;
  take_archive_road(full);
  auto a = operation(twin.fast);
  auto b = operation(full);
  EXPECT_EQ(bool(a), bool(b));
  if (!a || !b) return false;
  twin.full = std::move(full);
  expect_same_record(twin.fast, twin.full);
  expect_sound_commit_state(twin.fast);
  return true;
}

// Commits that add and remove parts, relationship sets and overrides read
// back as the archive's round trip does.
TEST(IncrementalCommit, AddedAndRemovedPartsMatchFullReopen) {
  // Decks built in memory take the archive's road at the first commit; the
  // same decks read from an archive compare against the package as opened.
  for (opc::OpcPackage package :
       {testing::deck_package(6), testing::structure_deck_package(12),
        through_archive(testing::deck_package(6)),
        through_archive(testing::structure_deck_package(12))}) {
    Twin twin = twin_of(std::move(package));
    ASSERT_TRUE(commit_both(twin, [](Presentation& p) { set_title(p, "one"); }));
    ASSERT_TRUE(commit_both(twin, [](Presentation& p) { ASSERT_TRUE(add_slide(p, 1)); }));
    EXPECT_EQ(twin.fast.slides.size(), twin.full.slides.size());
    ASSERT_TRUE(run_both(twin, [](Presentation& p) { return add_slide_at(p, 2, 1); }));
    ASSERT_TRUE(run_both(twin, [](Presentation& p) { return remove_slide(p, 3); }));
    ASSERT_TRUE(run_both(twin, [](Presentation& p) { return add_notes_slide(p, 0, "notes"); }));
    // Duplicates name their parts from the carried index, the full road's
    // by reading every name: the two records must still agree.
    ASSERT_TRUE(run_both(twin, [](Presentation& p) { return duplicate_slide(p, 0); }));
    ASSERT_TRUE(run_both(twin, [](Presentation& p) { return remove_slide(p, p.slides.size() - 1); }));
    ASSERT_TRUE(run_both(twin, [](Presentation& p) { return duplicate_slide(p, p.slides.size() - 1); }));
    ASSERT_TRUE(run_both(twin, [](Presentation& p) { return remove_slide(p, 0); }));
    ASSERT_TRUE(run_both(twin, [](Presentation& p) { return set_slide_layout(p, 1, 6); }));
    ASSERT_TRUE(commit_both(twin, [](Presentation& p) { ASSERT_TRUE(move_slide_entry(p, 0, 2)); }));
    // Moves to the front and within the list, two slides added at once and
    // two neighbours removed: the index of slide parts follows each.
    ASSERT_TRUE(commit_both(
        twin, [](Presentation& p) { ASSERT_TRUE(move_slide_entry(p, p.slides.size() - 1, 0)); }));
    ASSERT_TRUE(commit_both(twin, [](Presentation& p) { ASSERT_TRUE(move_slide_entry(p, 1, 3)); }));
    ASSERT_TRUE(commit_both(twin, [](Presentation& p) { ASSERT_TRUE(move_slide_entry(p, 3, 2)); }));
    ASSERT_TRUE(commit_both(twin, [](Presentation& p) {
      ASSERT_TRUE(add_slide(p, 1));
      ASSERT_TRUE(add_slide(p, 2));
      ASSERT_TRUE(move_slide_entry(p, p.slides.size() - 1, 1));
    }));
    ASSERT_TRUE(run_both(twin, [](Presentation& p) { return remove_slide(p, 1); }));
    ASSERT_TRUE(run_both(twin, [](Presentation& p) { return remove_slide(p, 1); }));
    ASSERT_TRUE(commit_both(twin, [](Presentation& p) { set_title(p, "two"); }));
  }
}

// The main part names its slides through targets of every form (absolute,
// with "." and ".." segments, another case, a plain relative one): moves
// and adds carry the unchanged slides over exactly as a full reopen reads
// them.
TEST(IncrementalCommit, SlideTargetsOfEveryFormCarryAsAFullReopenReads) {
  opc::OpcPackage package = testing::deck_package(6);
  const std::vector<std::pair<std::string, std::string>> forms = {
      {"slides/slide1.xml", "/ppt/slides/slide1.xml"},
      {"slides/slide2.xml", "./slides/slide2.xml"},
      {"slides/slide3.xml", "slides/../slides/slide3.xml"},
      {"slides/slide4.xml", "slides//slide4.xml"},
      {"slides/slide5.xml", "../ppt/slides/slide5.xml"},
  };
  opc::RelationshipSet* main = opc::part_relationships_mut(package, "/ppt/presentation.xml");
  ASSERT_NE(main, nullptr);
  for (const auto& [plain, other] : forms) {
    auto it = std::ranges::find_if(main->relationships,
                                   [&](const opc::Relationship& r) { return r.target == plain; });
    ASSERT_NE(it, main->relationships.end()) << plain;
    main->relationships.edit(std::size_t(it - main->relationships.begin())).target = other;
  }
  for (opc::OpcPackage deck : {package, through_archive(package)}) {
    Twin twin = twin_of(std::move(deck));
    ASSERT_TRUE(commit_both(twin, [](Presentation& p) { set_title(p, "one"); }));
    ASSERT_TRUE(commit_both(twin, [](Presentation& p) { ASSERT_TRUE(move_slide_entry(p, 0, 5)); }));
    ASSERT_TRUE(commit_both(twin, [](Presentation& p) { ASSERT_TRUE(move_slide_entry(p, 4, 1)); }));
    ASSERT_TRUE(run_both(twin, [](Presentation& p) { return add_slide_at(p, 1, 3); }));
    ASSERT_TRUE(run_both(twin, [](Presentation& p) { return remove_slide(p, 2); }));
    ASSERT_TRUE(commit_both(twin, [](Presentation& p) { ASSERT_TRUE(move_slide_entry(p, 3, 0)); }));
    ASSERT_EQ(twin.fast.slides.size(), 6u);
  }
}

// The main part's list place by place: the slide relationship of each
// slide part, edited in place or replaced, and the slide id list's
// relationship Ids and ids, changed while every slide entry stays the one
// committed. The reopen must find each slide the full reopen finds.
TEST(IncrementalCommit, SlideEntriesKeptWhileTheirRelationshipsChangeMatchFullReopen) {
  auto rel_of = [](Presentation& p, int slide) -> size_t {
    const opc::RelationshipSet* main = opc::part_relationships(p.package, "/ppt/presentation.xml");
    const std::string target = "/slide" + std::to_string(slide) + ".xml";
    auto it = std::ranges::find_if(main->relationships,
                                   [&](const opc::Relationship& r) { return r.target.ends_with(target); });
    EXPECT_NE(it, main->relationships.end()) << target;
    return size_t(it - main->relationships.begin());
  };
  auto main_list = [](Presentation& p) -> opc::RelationshipList& {
    return opc::part_relationships_mut(p.package, "/ppt/presentation.xml")->relationships;
  };
  using Step = CommitStep;
  const std::vector<Step> steps = {
      {"two slide relationships retargeted in place",
       [&](Presentation& p) {
         const size_t a = rel_of(p, 2), b = rel_of(p, 5);
         std::swap(main_list(p).edit(a).target, main_list(p).edit(b).target);
       }},
      {"two slide relationships removed and added again with each other's Id",
       [&](Presentation& p) {
         const size_t a = rel_of(p, 3), b = rel_of(p, 8);
         opc::Relationship first = main_list(p)[a], second = main_list(p)[b];
         std::swap(first.id, second.id);
         main_list(p).erase(std::max(a, b), std::max(a, b) + 1);
         main_list(p).erase(std::min(a, b), std::min(a, b) + 1);
         main_list(p).push_back(std::move(first));
         main_list(p).push_back(std::move(second));
       }},
      {"a slide relationship replaced by an equal entry",
       [&](Presentation& p) {
         const size_t a = rel_of(p, 4);
         opc::Relationship same = main_list(p)[a];
         main_list(p).erase(a, a + 1);
         main_list(p).insert(a, std::move(same));
       }},
      {"relationship Ids swapped in the id list",
       [](Presentation& p) {
         auto& ids = p.presentation_part.edit().slides;
         std::swap(ids.edit(1).relationship_id, ids.edit(6).relationship_id);
       }},
      {"a slide id changed in the id list",
       [](Presentation& p) { p.presentation_part.edit().slides.edit(9).id = 4000; }},
      {"a slide moved while another's relationship is retargeted",
       [&](Presentation& p) {
         ASSERT_TRUE(move_slide_entry(p, 0, 10));
         const size_t a = rel_of(p, 7), b = rel_of(p, 11);
         std::swap(main_list(p).edit(a).target, main_list(p).edit(b).target);
       }},
      {"every relationship written another way",
       [&](Presentation& p) {
         main_list(p).edit_each([](opc::Relationship& r) { r.target = "./" + r.target; });
       }},
  };
  Twin twin = twin_of(testing::deck_package(12));
  ASSERT_TRUE(commit_both(twin, [](Presentation& p) { set_title(p, "first"); }));
  commit_steps_between_titles(twin, steps);
  if (HasFatalFailure()) return;
  ASSERT_TRUE(run_both(twin, [](Presentation& p) { return add_slide_at(p, 1, 5); }));
  ASSERT_TRUE(run_both(twin, [](Presentation& p) { return remove_slide(p, 2); }));
  ASSERT_TRUE(run_both(twin, [](Presentation& p) { return duplicate_slide(p, 7); }));
  EXPECT_EQ(twin.fast.slides.size(), 13u);
}

Result<void> done_or_error(const Result<uint64_t>& made) {
  if (!made) return std::unexpected(made.error());
  return {};
}

Result<void> moved_and_committed(Presentation& p, uint64_t from, uint64_t to) {
  Presentation staged = p;
  if (auto moved = move_slide_entry(staged, from, to); !moved) return moved;
  return commit_staged_edit(p, std::move(staged));
}

// A reopen after a slide list edit resolves the entries the edit added
// and carries the others, moved or not, as committed, however many there
// are.
TEST(IncrementalCommit, SlideListEditsResolveOnlyTheEntriesTheyPlaced) {
  struct Case {
    const char* what;
    std::function<Result<void>(Presentation&, size_t)> edit;
    std::uint64_t resolved;
    // For a move, the entries from one of its places to the other, which
    // change places; null for the edits that move none.
    std::uint64_t (*moved)(std::uint64_t slides) = nullptr;
  };
  const std::vector<Case> cases = {
      {"move by one", [](Presentation& p, size_t n) { return moved_and_committed(p, n / 2, n / 2 + 1); }, 0},
      {"move to the front", [](Presentation& p, size_t n) { return moved_and_committed(p, n / 2, 0); }, 0,
       [](std::uint64_t n) { return n / 2 + 1; }},
      {"move to the end", [](Presentation& p, size_t n) { return moved_and_committed(p, 1, n - 1); }, 0,
       [](std::uint64_t n) { return n - 1; }},
      {"add at the end", [](Presentation& p, size_t n) { return done_or_error(add_slide_at(p, 1, n)); }, 1},
      {"add in the middle",
       [](Presentation& p, size_t n) { return done_or_error(add_slide_at(p, 1, n / 2)); }, 1},
      {"remove in the middle", [](Presentation& p, size_t n) { return remove_slide(p, n / 2); }, 0},
      {"duplicate in the middle",
       [](Presentation& p, size_t n) { return done_or_error(duplicate_slide(p, n / 2)); }, 1},
  };
  for (const Case& c : cases) {
    // The entries the second reopen compared one by one with the last
    // commit's: those the splice of the ids kept in place are carried
    // without, so as many on a long list as on a short one; a move
    // compares those that changed places.
    std::vector<std::uint64_t> compared;
    for (int slides : {8, 60}) {
      SCOPED_TRACE(std::string(c.what) + ", " + std::to_string(slides) + " slides");
      auto opened = inventory_opened_package(through_archive(testing::deck_package(slides)));
      ASSERT_TRUE(opened);
      Presentation p = std::move(*opened);
      // The first commit proves the package as opened; the second is a
      // commit's reopen after another.
      for (int round = 0; round < 2; ++round) {
        const std::uint64_t before = slide_entries_resolved_by_reopens();
        const std::uint64_t compared_before = slide_entries_compared_by_reopens();
        ASSERT_TRUE(c.edit(p, p.slides.size()));
        if (round == 1) {
          EXPECT_EQ(slide_entries_resolved_by_reopens() - before, c.resolved);
          compared.push_back(slide_entries_compared_by_reopens() - compared_before);
          if (c.moved != nullptr) {
            EXPECT_EQ(compared.back(), c.moved(p.slides.size()));
          }
        }
      }
    }
    ASSERT_EQ(compared.size(), 2u);
    if (c.moved == nullptr) {
      EXPECT_EQ(compared[0], compared[1]) << c.what;
    }
  }
}

TEST(IncrementalCommit, PropertyEditReadsBackOnlyWhatChanged) {
  Twin twin = twin_of(testing::deck_package(6));
  // The first commit after an open always goes through the archive.
  ASSERT_TRUE(commit_both(twin, [](Presentation& p) { set_title(p, "one"); }));
  ASSERT_TRUE(twin.fast.committed);
  opc::SharedBytes slide = opc::part_buffer(twin.fast.package, slide_name(4));
  const pml::SlidePart* model = &twin.fast.slides[3].slide.get();
  const SlideList list = twin.fast.slides;

  // A record still sharing the baseline keeps it as it was.
  Presentation kept = twin.fast;
  std::string kept_core(*opc::part_bytes(*kept.baseline, "/docProps/core.xml"));
  ASSERT_TRUE(commit_both(twin, [](Presentation& p) { set_title(p, "two"); }));
  EXPECT_EQ(twin.fast.core_properties->get(CoreProperty::kTitle), "two");
  EXPECT_NE(twin.fast.baseline, kept.baseline);
  EXPECT_EQ(*opc::part_bytes(*kept.baseline, "/docProps/core.xml"), kept_core);
  EXPECT_EQ(*opc::part_bytes(kept.package, "/docProps/core.xml"), kept_core);
  // Unchanged parts keep their very buffers and slide entries their models.
  EXPECT_EQ(opc::part_buffer(twin.fast.package, slide_name(4)), slide);
  EXPECT_EQ(&twin.fast.slides[3].slide.get(), model);
  EXPECT_NE(opc::part_buffer(twin.full.package, slide_name(4)), slide);
  // No slide changed: the list itself is the one committed before.
  EXPECT_TRUE(twin.fast.slides.shares(list));
  EXPECT_FALSE(twin.full.slides.shares(list));
}

// The property models a commit's reopen did not need to read again are the
// last record's own: application properties list every slide's title, so
// reading them per edit would cost what the deck holds.
TEST(IncrementalCommit, PropertyModelsAreReadAgainOnlyWhenTheirPartChanged) {
  Twin twin = twin_of(testing::deck_package(6));
  ASSERT_TRUE(commit_both(twin, [](Presentation& p) { set_title(p, "one"); }));
  ASSERT_TRUE(set_custom_property(twin.fast, "client", custom_value::Lpwstr{"Acme"}, 2));
  ASSERT_TRUE(twin.fast.app_properties && twin.fast.custom_properties);
  auto app = twin.fast.app_properties;
  auto custom = twin.fast.custom_properties;
  Presentation renamed = twin.fast;
  renamed.slides.mut()[2].slide.edit().common.name = "renamed";
  ASSERT_TRUE(commit_staged_edit(twin.fast, std::move(renamed)));
  EXPECT_EQ(twin.fast.app_properties, app);
  EXPECT_EQ(twin.fast.custom_properties, custom);
  // A changed part is read again; the others stay shared.
  AppPropertiesData edited = *app;
  edited.get(AppPropertyField::kCompany) = std::string("Acme");
  ASSERT_TRUE(set_app_property(twin.fast, edited));
  EXPECT_NE(twin.fast.app_properties, app);
  EXPECT_TRUE(app_properties_eq(*twin.fast.app_properties, edited));
  EXPECT_EQ(twin.fast.custom_properties, custom);
}

// A slide edit writes and reads back that slide alone: every other entry
// keeps its model and buffer, through a reorder of the list too.
TEST(IncrementalCommit, SlideEditReparsesOnlyThatSlide) {
  Twin twin = twin_of(testing::deck_package(8));
  ASSERT_TRUE(commit_both(twin, [](Presentation& p) { set_title(p, "one"); }));
  std::vector<const pml::SlidePart*> models;
  std::vector<opc::SharedBytes> buffers;
  for (const SlideEntry& slide : twin.fast.slides) {
    models.push_back(&slide.slide.get());
    buffers.push_back(slide.slide.source);
  }
  ASSERT_TRUE(commit_both(twin, [](Presentation& p) {
    p.slides.mut()[5].slide.edit().common.name = "renamed";
  }));
  for (size_t i = 0; i < models.size(); ++i) {
    const SlideEntry& slide = twin.fast.slides[i];
    EXPECT_EQ(&slide.slide.get() == models[i], i != 5) << i;
    EXPECT_EQ(slide.slide.source == buffers[i], i != 5) << i;
  }
  EXPECT_EQ(twin.fast.slides[5].slide.get().common.name, "renamed");
  ASSERT_TRUE(commit_both(twin, [](Presentation& p) {
    auto& ids = p.presentation_part.edit().slides;
    std::swap(ids.edit(0), ids.edit(7));
    std::swap(p.slides.mut()[0], p.slides.mut()[7]);
  }));
  EXPECT_EQ(&twin.fast.slides[0].slide.get(), models[7]);
  EXPECT_EQ(&twin.fast.slides[7].slide.get(), models[0]);
  // A change of the main part alone (the slide size) keeps every entry.
  ASSERT_TRUE(twin.fast.presentation_part.get().slide_size);
  ASSERT_TRUE(commit_both(twin, [](Presentation& p) {
    p.presentation_part.edit().slide_size->cx = 9144000;
  }));
  EXPECT_EQ(&twin.fast.slides[0].slide.get(), models[7]);
  EXPECT_EQ(&twin.fast.slides[3].slide.get(), models[3]);
  EXPECT_EQ(twin.fast.slides[3].slide.source, buffers[3]);
}

// A small edit's commit leaves the new baseline sharing all but a few
// buckets of parts and sets with the old one, so the next commit's
// comparison sees only what changed, however large the deck.
TEST(IncrementalCommit, BaselinesShareWhatAnEditDidNotTouch) {
  Twin twin = twin_of(testing::deck_package(200));
  ASSERT_TRUE(commit_both(twin, [](Presentation& p) { set_title(p, "one"); }));
  for (const char* title : {"two", "three"}) {
    std::shared_ptr<const opc::OpcPackage> before = twin.fast.baseline;
    ASSERT_TRUE(commit_both(twin, [&](Presentation& p) { set_title(p, title); }));
    size_t parts = 0;
    bool core_seen = false;
    twin.fast.baseline->parts.visit_unshared(
        before->parts, [&](const std::string& key, const auto*, const auto*) {
          ++parts;
          core_seen = core_seen || key == "/docProps/core.xml";
        });
    size_t sets = 0;
    twin.fast.baseline->part_relationship_sets.visit_unshared(
        before->part_relationship_sets, [&](const std::string&, const auto*, const auto*) { ++sets; });
    EXPECT_TRUE(core_seen) << title;
    EXPECT_LT(parts, before->parts.size() / 4) << title;
    EXPECT_EQ(sets, 0u) << title;
  }
}

// The deck with a notes slide on its second slide.
opc::OpcPackage deck_with_notes(int slides) {
  opc::OpcPackage package = testing::deck_package(slides);
  const std::string notes =
      "<p:notes xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
      "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
      "xmlns:p=\"http://schemas.openxmlformats.org/presentationml/2006/main\"><p:cSld><p:spTree>"
      "<p:nvGrpSpPr><p:cNvPr id=\"1\" name=\"\"/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr>"
      "<p:grpSpPr/></p:spTree></p:cSld><p:clrMapOvr><a:masterClrMapping/></p:clrMapOvr></p:notes>";
  opc::set_part_bytes(package, "/ppt/notesSlides/notesSlide1.xml", notes);
  opc::set_override_content_type(
      package.content_types, "/ppt/notesSlides/notesSlide1.xml",
      "application/vnd.openxmlformats-officedocument.presentationml.notesSlide+xml");
  opc::add_relationship(*opc::part_relationships_mut(package, slide_name(2)), rel_type::kNotesSlide,
                        "../notesSlides/notesSlide1.xml");
  return package;
}

// A sequence of edits of every kind a commit meets, each followed by a
// property edit so that the next commit compares against its result.
TEST(IncrementalCommit, EditSequenceMatchesFullReopen) {
  using Step = CommitStep;
  const std::vector<Step> steps = {
      {"slide model", [](Presentation& p) { p.slides.mut()[2].slide.edit().common.name = "renamed"; }},
      {"notes model", [](Presentation& p) { p.slides.mut()[1].notes->notes.edit().common.name = "noted"; }},
      {"notes bytes spliced",
       [](Presentation& p) {
         std::string notes(*opc::part_bytes(p.package, "/ppt/notesSlides/notesSlide1.xml"));
         notes.replace(notes.find("name=\"\""), 7, "name=\"x\"");
         opc::set_part_bytes(p.package, "/ppt/notesSlides/notesSlide1.xml", notes);
       }},
      {"relationship added",
       [](Presentation& p) {
         opc::add_external_relationship(*opc::part_relationships_mut(p.package, slide_name(2)),
                                        kHyperlink, "https://example.com/");
       }},
      {"relationship retargeted (layout change by relationship alone)",
       [](Presentation& p) {
         auto& set = *opc::part_relationships_mut(p.package, slide_name(3));
         set.relationships.edit(0).target = "../slideLayouts/slideLayout3.xml";
       }},
      {"relationship removed",
       [](Presentation& p) {
         auto& set = *opc::part_relationships_mut(p.package, slide_name(2));
         set.relationships.pop_back();
       }},
      {"Id allocated and dropped again",
       [](Presentation& p) {
         auto& set = *opc::part_relationships_mut(p.package, slide_name(4));
         opc::add_relationship(set, kHyperlink, "slide1.xml");
         set.relationships.pop_back();
       }},
      {"bytes spliced into the application properties",
       [](Presentation& p) {
         std::string app(*opc::part_bytes(p.package, "/docProps/app.xml"));
         size_t at = app.find("</Properties>");
         ASSERT_NE(at, std::string::npos);
         app.insert(at, "<Company>Quarn</Company>");
         opc::set_part_bytes(p.package, "/docProps/app.xml", app);
       }},
      {"part and relationship added",
       [](Presentation& p) {
         opc::set_part_bytes(p.package, "/ppt/media/image1.png", std::string("\x89PNG\r\n\x1a\n", 8));
         opc::set_default_content_type(p.package.content_types, "png", "image/png");
         opc::add_relationship(*opc::part_relationships_mut(p.package, slide_name(1)), kCommitIncrementalImage,
                               "../media/image1.png");
       }},
      {"media bytes changed in place",
       [](Presentation& p) {
         opc::set_part_bytes(p.package, "/ppt/media/image1.png", std::string("\x89PNG\r\n\x1a\nX", 9));
       }},
      {"part and relationship removed",
       [](Presentation& p) {
         opc::remove_part_bytes(p.package, "/ppt/media/image1.png");
         opc::part_relationships_mut(p.package, slide_name(1))->relationships.pop_back();
       }},
      {"slide size",
       [](Presentation& p) {
         auto& size = p.presentation_part.edit().slide_size;
         if (size) size->cx += 12700;
       }},
      {"slides reordered",
       [](Presentation& p) {
         auto& ids = p.presentation_part.edit().slides;
         std::swap(ids.edit(0), ids.edit(1));
         std::swap(p.slides.mut()[0], p.slides.mut()[1]);
       }},
      {"slide dropped from the list",
       [](Presentation& p) {
         auto& ids = p.presentation_part.edit().slides;
         ids.pop_back();
         p.slides.mut().pop_back();
       }},
      {"nothing", [](Presentation&) {}},
  };
  Twin twin = twin_of(deck_with_notes(6));
  ASSERT_TRUE(commit_both(twin, [](Presentation& p) { set_title(p, "first"); }));
  ASSERT_TRUE(twin.fast.slides[1].notes);
  commit_steps_between_titles(twin, steps);
  if (HasFatalFailure()) return;
  EXPECT_EQ(twin.fast.slides.size(), 5u);
  EXPECT_EQ(twin.fast.slides[0].part_name, slide_name(2));
  EXPECT_EQ(twin.fast.slides[1].part_name, slide_name(1));
  EXPECT_EQ(twin.fast.slides[1].slide.get().common.name, std::nullopt);
  EXPECT_EQ(twin.fast.slides[2].slide.get().common.name, "renamed");
  // The notes slide went with its slide when the slides were reordered.
  ASSERT_TRUE(twin.fast.slides[0].notes);
  EXPECT_EQ(twin.fast.slides[0].notes->notes.get().common.name, "noted");
}

Result<void> slide_list_edit_done(const Result<uint64_t>& index) {
  if (!index) return std::unexpected(index.error());
  return {};
}

// Slide list edits in a row: once a commit has written the list, the next
// one writes the changed entries into the last bytes of the presentation
// part, and its reopen keeps the model those bytes were written from
// instead of reading them. The kept model must be what reading the bytes
// gives (the full twin reads them), and the bytes what writing the model
// gives.
TEST(IncrementalCommit, SlideListEditsKeepTheWrittenPresentationModel) {
  auto move = [](uint64_t from, uint64_t to) {
    return [=](Presentation& p) -> Result<void> {
      Presentation staged = p;
      if (auto moved = move_slide_entry(staged, from, to); !moved) return moved;
      return commit_staged_edit(p, std::move(staged));
    };
  };
  struct Step {
    const char* what;
    std::function<Result<void>(Presentation&)> edit;
  };
  const Step steps[] = {
      {"added at the end", [](Presentation& p) { return slide_list_edit_done(add_slide_at(p, 0, p.slides.size())); }},
      {"added at the end, written whole", [](Presentation& p) { return slide_list_edit_done(add_slide_at(p, 0, p.slides.size())); }},
      {"added at the end again", [](Presentation& p) { return slide_list_edit_done(add_slide_at(p, 0, p.slides.size())); }},
      {"added in the middle", [](Presentation& p) { return slide_list_edit_done(add_slide_at(p, 0, 3)); }},
      {"moved on by one", move(2, 3)},
      {"moved to the front", move(5, 0)},
      {"duplicated", [](Presentation& p) { return slide_list_edit_done(duplicate_slide(p, 1)); }},
      {"middle removed", [](Presentation& p) { return remove_slide(p, 4); }},
      {"first removed", [](Presentation& p) { return remove_slide(p, 0); }},
      {"last removed", [](Presentation& p) { return remove_slide(p, p.slides.size() - 1); }},
      {"the slide size and the list, written whole",
       [](Presentation& p) -> Result<void> {
         Presentation staged = p;
         staged.presentation_part.edit().slide_size->cx += 12700;
         if (auto moved = move_slide_entry(staged, 0, 1); !moved) return moved;
         return commit_staged_edit(p, std::move(staged));
       }},
      {"added after the whole write", [](Presentation& p) { return slide_list_edit_done(add_slide_at(p, 0, 1)); }},
  };
  Twin twin = twin_of(testing::deck_package(12));
  bool first = true;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    Presentation full = twin.full;
    take_archive_road(full);
    const uint64_t before = pml::id_list_entry_work();
    ASSERT_TRUE(step.edit(twin.fast));
    const uint64_t work = pml::id_list_entry_work() - before;
    ASSERT_TRUE(step.edit(full));
    twin.full = std::move(full);
    // The full twin read its bytes back: the kept model is what they read as.
    expect_same_record(twin.fast, twin.full);
    expect_sound_commit_state(twin.fast);
    const Presentation& p = twin.fast;
    if (first) {
      // The deck built in memory takes the archive's road at its first
      // commit: read back whole, nothing known of the bytes.
      EXPECT_GE(work, 2 * p.slides.size());
      first = false;
      continue;
    }
    const opc::SharedBytes stored = opc::part_buffer(p.package, p.main_part_name);
    ASSERT_TRUE(p.presentation_written && stored);
    EXPECT_EQ(p.presentation_written->bytes, stored);
    EXPECT_EQ(p.presentation_written->model, p.presentation_part.model);
    EXPECT_EQ(p.presentation_part.source, stored);
    EXPECT_TRUE(p.presentation_written->reads_as_model);
    EXPECT_EQ(*pml::write_presentation(p.presentation_part.get()), *stored);
    // A list written whole and read back whole goes over every entry
    // twice; a spliced one writes the few that changed and reads none
    // (a removal also writes and reads the master list once).
    if (std::string_view(step.what).ends_with("written whole")) {
      EXPECT_GE(work, 2 * p.slides.size());
    } else {
      EXPECT_LE(work, 2u);
    }
  }
  EXPECT_EQ(twin.fast.slides.size(), 15u);
}

// Relationship sets and content types our writer writes afresh read back
// as the very lists and maps written, whatever their values hold.
TEST(IncrementalCommit, FreshlyWrittenSetsAndTypesMatchFullReopen) {
  Twin twin = twin_of(testing::deck_package(3));
  ASSERT_TRUE(commit_both(twin, [](Presentation& p) { set_title(p, "first"); }));
  const std::string odd = "a&b<c>\"d'e\tf\ng\rh \xC3\xA9";
  ASSERT_TRUE(commit_both(twin, [&](Presentation& p) {
    auto& set = *opc::part_relationships_mut(p.package, slide_name(2));
    set.relationships.push_back({"rId90", "urn:" + odd, "http://e/" + odd, "External"});
    set.relationships.push_back({"rId07", "urn:empty-mode", "http://e/", std::string()});
  }));
  ASSERT_TRUE(commit_both(twin, [&](Presentation& p) {
    opc::set_part_bytes(p.package, "/ppt/extra.bin", std::string("x"));
    opc::set_override_content_type(p.package.content_types, "/ppt/extra.bin", "application/" + odd);
  }));
  const auto& set = *opc::part_relationships(twin.fast.package, slide_name(2));
  EXPECT_EQ(set.relationships[set.relationships.size() - 2].target, "http://e/" + odd);
  EXPECT_EQ(set.next_id, 91u);
  EXPECT_EQ(opc::content_type_of(twin.fast.package.content_types, "/ppt/extra.bin"), "application/" + odd);
  // And once more from what those commits left.
  ASSERT_TRUE(commit_both(twin, [](Presentation& p) { set_title(p, "again"); }));
}

// A set's Id counter after a commit is the one its read gives: one past the
// largest Id number, found among the entries the edit added when it
// removed none holding the largest, and over the whole list when it did.
TEST(IncrementalCommit, RelationshipIdCountersMatchFullReopen) {
  auto main_list = [](Presentation& p) -> opc::RelationshipList& {
    return opc::part_relationships_mut(p.package, "/ppt/presentation.xml")->relationships;
  };
  auto erase_id = [main_list](Presentation& p, std::string_view id) {
    opc::RelationshipList& list = main_list(p);
    for (std::size_t i = 0; i < list.size(); ++i) {
      if (list[i].id == id) {
        list.erase(i, i + 1);
        return;
      }
    }
    ADD_FAILURE() << id;
  };
  const std::vector<CommitStep> steps = {
      {"a larger Id added at the end", [&](Presentation& p) { main_list(p).push_back(hyperlink("rId900")); }},
      {"a smaller Id added in the middle", [&](Presentation& p) { main_list(p).insert(2, hyperlink("rId0400")); }},
      {"an Id without a number added", [&](Presentation& p) { main_list(p).insert(1, hyperlink("first")); }},
      {"an Id past the largest number added", [&](Presentation& p) { main_list(p).push_back(hyperlink("rId4294967295")); }},
      {"the largest removed", [&](Presentation& p) { erase_id(p, "rId4294967295"); }},
      {"the next largest removed", [&](Presentation& p) { erase_id(p, "rId900"); }},
      {"the largest replaced by a smaller one",
       [&](Presentation& p) {
         erase_id(p, "rId0400");
         main_list(p).push_back(hyperlink("rId300"));
       }},
      {"one below the largest removed", [&](Presentation& p) { erase_id(p, "first"); }},
      {"a smaller Id added again", [&](Presentation& p) { main_list(p).insert(3, hyperlink("rId200")); }},
      {"one below the largest replaced by a larger one",
       [&](Presentation& p) {
         erase_id(p, "rId200");
         main_list(p).insert(3, hyperlink("rId350"));
       }},
  };
  Twin twin = twin_of(testing::deck_package(6));
  ASSERT_TRUE(commit_both(twin, [](Presentation& p) { set_title(p, "first"); }));
  commit_steps_between_titles(twin, steps);
  if (HasFatalFailure()) return;
  EXPECT_EQ(opc::part_relationships(twin.fast.package, "/ppt/presentation.xml")->next_id, 351u);
}

// A changed set that was read from its own new bytes, as merging and list
// edits in place make one, is committed as those bytes: the same list,
// counter and bytes as the full reopen, element content the model does not
// read included.
TEST(IncrementalCommit, SetsReadFromTheirOwnBytesMatchFullReopen) {
  auto read_main_from = [](std::string bytes) {
    return [bytes = std::move(bytes)](Presentation& p) {
      auto set = opc::parse_relationships_part(bytes);
      ASSERT_TRUE(set);
      *opc::part_relationships_mut(p.package, "/ppt/presentation.xml") = std::move(*set);
    };
  };
  auto edited_main = [](Presentation& p, const std::function<void(opc::RelationshipList&)>& edit) {
    auto& set = *opc::part_relationships_mut(p.package, "/ppt/presentation.xml");
    opc::RelationshipList list = set.relationships;
    edit(list);
    auto replaced = opc::replace_relationship_list(set, list, {});
    ASSERT_TRUE(replaced) << replaced.error().message();
    ASSERT_TRUE(replaced->source);
    set = std::move(*replaced);
  };
  Twin twin = twin_of(testing::deck_package(4));
  ASSERT_TRUE(commit_both(twin, [](Presentation& p) { set_title(p, "first"); }));
  const std::string main_bytes =
      opc::write_relationships(*opc::part_relationships(twin.fast.package, "/ppt/presentation.xml")).value();
  const std::size_t root_end = main_bytes.rfind("</");
  ASSERT_NE(root_end, std::string::npos);
  const std::string with_content = main_bytes.substr(0, root_end) +
                                   "<Relationship Id=\"rId700\" Type=\"" + std::string(kHyperlink) +
                                   "\" Target=\"http://e/\" TargetMode=\"External\" x:keep=\"1\" "
                                   "xmlns:x=\"urn:x\"><x:kept/></Relationship>" + main_bytes.substr(root_end);
  const std::vector<CommitStep> steps = {
      {"a larger Id added in place",
       [&](Presentation& p) { edited_main(p, [&](auto& l) { l.push_back(hyperlink("rId800")); }); }},
      {"the largest removed in place",
       [&](Presentation& p) {
         edited_main(p, [](auto& l) { l.erase(l.size() - 1, l.size()); });
       }},
      {"bytes with an element's own content", read_main_from(with_content)},
      {"a smaller Id added after that content",
       [&](Presentation& p) { edited_main(p, [&](auto& l) { l.push_back(hyperlink("rId600")); }); }},
  };
  commit_steps_between_titles(twin, steps);
  if (HasFatalFailure()) return;
  const auto& set = *opc::part_relationships(twin.fast.package, "/ppt/presentation.xml");
  EXPECT_EQ(set.next_id, 701u);
  const std::string written = opc::write_relationships(set).value();
  EXPECT_NE(written.find("x:keep=\"1\" xmlns:x=\"urn:x\"><x:kept/></Relationship>"), std::string::npos);
}

// Failures of the entries read back on their own: the same error as the
// archive's round trip, and the record as it was.
// The first commit after opening an archive compares against the package
// as opened: entries it did not write keep their very buffers, and the
// record matches the archive's round trip, for each kind of first edit.
TEST(IncrementalCommit, FirstCommitAfterOpeningMatchesFullReopen) {
  struct Case {
    const char* what;
    std::function<bool(Twin&)> first;
  };
  const std::vector<Case> cases = {
      {"property", [](Twin& t) { return commit_both(t, [](Presentation& p) { set_title(p, "one"); }); }},
      {"slide model",
       [](Twin& t) {
         return commit_both(t, [](Presentation& p) { p.slides.mut()[2].slide.edit().common.name = "x"; });
       }},
      {"nothing", [](Twin& t) { return commit_both(t, [](Presentation&) {}); }},
      {"slide added",
       [](Twin& t) { return commit_both(t, [](Presentation& p) { ASSERT_TRUE(add_slide(p, 1)); }); }},
      {"slide added in the middle",
       [](Twin& t) { return run_both(t, [](Presentation& p) { return add_slide_at(p, 2, 1); }); }},
      {"slide removed", [](Twin& t) { return run_both(t, [](Presentation& p) { return remove_slide(p, 3); }); }},
      {"notes added",
       [](Twin& t) { return run_both(t, [](Presentation& p) { return add_notes_slide(p, 0, "n"); }); }},
      {"slide moved",
       [](Twin& t) {
         return commit_both(t, [](Presentation& p) { ASSERT_TRUE(move_slide_entry(p, 0, 4)); });
       }},
      {"layout changed",
       [](Twin& t) { return run_both(t, [](Presentation& p) { return set_slide_layout(p, 1, 6); }); }},
  };
  const std::string layout = "/ppt/slideLayouts/slideLayout3.xml";
  // Slide 10, with notes, which no first edit touches.
  const std::string slide = slide_name(10);
  const std::string notes = "/ppt/notesSlides/notesSlide10.xml";
  auto entry_of = [&](const Presentation& p) -> const SlideEntry* {
    for (const SlideEntry& s : p.slides) {
      if (s.part_name == slide) return &s;
    }
    return nullptr;
  };
  // Every thread takes a part of even these small decks, so the parts the
  // first commit reads again are parsed ahead on several when reopened.
  struct Spread {
    Spread() { opc::set_worker_limit(4, 0); }
    ~Spread() { opc::set_worker_limit(0); }
  } spread;
  // Built by hand or saved by us, the slides no edit touched keep the bytes
  // they were opened with.
  for (bool saved : {false, true}) for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.what) + (saved ? ", saved by us" : ""));
    opc::OpcPackage built = testing::structure_deck_package(17);
    // One slide declares r on its picture, not its root, as our writer never
    // does: it keeps those bytes and its model all the same.
    constexpr std::string_view kDeclareR =
        " xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"";
    const std::string without_r = slide_name(5);
    {
      std::string xml(*opc::part_bytes(built, without_r));
      const size_t at = xml.find(kDeclareR);
      ASSERT_NE(at, std::string::npos);
      xml.erase(at, kDeclareR.size());
      const size_t pic = xml.find("<p:pic>");
      ASSERT_NE(pic, std::string::npos);
      xml.insert(pic + 6, kDeclareR);
      opc::set_part_bytes(built, without_r, xml);
    }
    opc::OpcPackage package = through_archive(built);
    Twin twin = twin_of(saved ? saved_by_us(std::move(package)) : std::move(package));
    const SlideEntry* unbound = nullptr;
    for (const SlideEntry& s : twin.fast.slides) {
      if (s.part_name == without_r) unbound = &s;
    }
    ASSERT_TRUE(unbound);
    const pml::SlidePart* unbound_model = &unbound->slide.get();
    ASSERT_TRUE(reads_back_as_itself(*twin.fast.baseline));
    const opc::SharedBytes kept = opc::part_buffer(twin.fast.package, layout);
    ASSERT_TRUE(kept);
    const SlideEntry* before = entry_of(twin.fast);
    ASSERT_TRUE(before && before->notes);
    const pml::SlidePart* model = &before->slide.get();
    const pml::NotesSlidePart* notes_model = &before->notes->notes.get();
    const opc::SharedBytes slide_bytes = opc::part_buffer(twin.fast.package, slide);
    const opc::SharedBytes notes_bytes = opc::part_buffer(twin.fast.package, notes);
    ASSERT_TRUE(c.first(twin));
    EXPECT_EQ(opc::part_buffer(twin.fast.package, layout), kept);
    EXPECT_NE(opc::part_buffer(twin.full.package, layout), kept);
    const SlideEntry* after = entry_of(twin.fast);
    ASSERT_TRUE(after && after->notes);
    EXPECT_EQ(opc::part_buffer(twin.fast.package, slide), slide_bytes);
    EXPECT_EQ(opc::part_buffer(twin.fast.package, notes), notes_bytes);
    // The slide and its notes keep their models; the full twin, reading the
    // archive again, finds the same bytes.
    EXPECT_EQ(&after->slide.get(), model);
    EXPECT_EQ(&after->notes->notes.get(), notes_model);
    const SlideEntry* full = entry_of(twin.full);
    ASSERT_TRUE(full && full->notes);
    EXPECT_EQ(*opc::part_buffer(twin.full.package, slide), *slide_bytes);
    EXPECT_EQ(*opc::part_buffer(twin.full.package, notes), *notes_bytes);
    for (const SlideEntry& s : twin.fast.slides) {
      if (s.part_name == without_r) {
        EXPECT_EQ(&s.slide.get(), unbound_model);
      }
    }
    EXPECT_NE(opc::part_buffer(twin.full.package, slide), slide_bytes);
    // The commit state it leaves serves the next commits as any other.
    ASSERT_TRUE(commit_both(twin, [](Presentation& p) { set_title(p, "two"); }));
    ASSERT_TRUE(run_both(twin, [](Presentation& p) { return add_slide_at(p, 1, 0); }));
  }
}

// What keeps a package from counting as one that reads back as itself; each
// such package still commits as the archive's round trip does.
TEST(IncrementalCommit, PackagesThatMayNotReadBackAsThemselves) {
  using Change = std::function<void(opc::OpcPackage&)>;
  struct Case {
    const char* what;
    bool from_archive;
    Change change;
    bool reads_back;
  };
  const std::vector<Case> cases = {
      {"as read from an archive", true, [](opc::OpcPackage&) {}, true},
      {"built in memory", false, [](opc::OpcPackage&) {}, false},
      {"a relationship list not as read", true,
       [](opc::OpcPackage& p) {
         auto& set = *opc::part_relationships_mut(p, slide_name(2));
         set.relationships.edit(0).target = "../slideLayouts/slideLayout3.xml";
       },
       false},
      {"an Id counter not as read", true,
       [](opc::OpcPackage& p) { opc::part_relationships_mut(p, slide_name(2))->next_id += 7; }, false},
      {"content types not as read", true,
       [](opc::OpcPackage& p) {
         opc::set_override_content_type(p.content_types, "/ppt/extra.xml", std::string("application/xml"));
       },
       false},
      {"no record of the content types read", true,
       [](opc::OpcPackage& p) { p.source_content_types.reset(); }, false},
      {"a character XML cannot carry, not as read", true,
       [](opc::OpcPackage& p) {
         std::string app(*opc::part_bytes(p, "/docProps/app.xml"));
         app.insert(app.find("</Properties>"), std::string("<Company>\x01</Company>"));
         opc::set_part_bytes(p, "/docProps/app.xml", app);
       },
       false},
      {"names folding alike", true,
       [](opc::OpcPackage& p) { p.parts.insert_or_assign("/ppt/slides/SLIDE2.xml", opc::part_buffer(p, slide_name(2))); },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    opc::OpcPackage package =
        c.from_archive ? through_archive(testing::deck_package(4)) : testing::deck_package(4);
    c.change(package);
    EXPECT_EQ(reads_back_as_itself(package), c.reads_back);
    // Opened as it stands, the first commit agrees with the round trip,
    // refusal or not.
    auto opened = inventory_opened_package(package);
    if (!opened) continue;
    Twin twin{*opened, *opened};
    commit_both(twin, [](Presentation& p) { set_title(p, "one"); });
  }
}

TEST(IncrementalCommit, FailuresMatchFullReopen) {
  struct Case {
    const char* what;
    CommitIncrementalEdit edit;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"repeated relationship Id",
       [](Presentation& p) {
         auto& set = *opc::part_relationships_mut(p.package, slide_name(2));
         set.relationships.push_back(set.relationships[0]);
       },
       ""},
      {"character XML cannot carry",
       [](Presentation& p) {
         std::string app(*opc::part_bytes(p.package, "/docProps/app.xml"));
         app.insert(app.find("</Properties>"), std::string("<Company>\x01</Company>"));
         opc::set_part_bytes(p.package, "/docProps/app.xml", app);
       },
       ""},
      {"relationship to a missing slide",
       [](Presentation& p) {
         auto* main = opc::part_relationships_mut(p.package, "/ppt/presentation.xml");
         main->relationships.edit_each([](opc::Relationship& r) {
           if (r.target == "slides/slide2.xml") r.target = "slides/missing.xml";
         });
       },
       "package part is missing: /ppt/slides/missing.xml"},
      {"relationship target with a character XML cannot carry",
       [](Presentation& p) {
         auto& set = *opc::part_relationships_mut(p.package, slide_name(2));
         set.relationships.push_back({"rId90", "urn:x", std::string("http://e/\x01"), "External"});
       },
       ""},
      {"content type with a character XML cannot carry, on a new part",
       [](Presentation& p) {
         opc::set_part_bytes(p.package, "/ppt/extra.bin", std::string("x"));
         opc::set_override_content_type(p.package.content_types, "/ppt/extra.bin",
                                        std::string("application/x\x01"));
       },
       ""},
      {"property part that no longer reads",
       [](Presentation& p) { opc::set_part_bytes(p.package, "/docProps/app.xml", std::string("<Other/>")); },
       "application properties failed: unexpected element: Other"},
  };
  for (const Case& c : cases) for (bool first : {false, true}) {
    SCOPED_TRACE(std::string(c.what) + (first ? ", first commit after opening" : ""));
    // Either after a commit, or as the first commit of a deck opened from
    // an archive (compared against the package as opened).
    Twin twin = twin_of(first ? through_archive(testing::deck_package(3)) : testing::deck_package(3));
    if (first) {
      ASSERT_TRUE(reads_back_as_itself(*twin.fast.baseline));
    } else {
      ASSERT_TRUE(commit_both(twin, [](Presentation& p) { set_title(p, "first"); }));
    }
    auto before = presentation_to_bytes(twin.fast);
    ASSERT_TRUE(before);

    Presentation fast = twin.fast;
    c.edit(fast);
    Presentation full = twin.full;
    c.edit(full);
    take_archive_road(full);
    auto a = commit_staged_edit(twin.fast, std::move(fast));
    auto b = commit_staged_edit(twin.full, std::move(full));
    ASSERT_FALSE(a);
    ASSERT_FALSE(b);
    EXPECT_EQ(a.error().message(), b.error().message());
    if (!c.message.empty()) {
      EXPECT_EQ(a.error().message(), c.message);
    }
    EXPECT_EQ(*presentation_to_bytes(twin.fast), *before);
  }
}

using testing::signature_markers;
using testing::signed_deck;

TEST(IncrementalCommit, SignedPackageMatchesFullReopen) {
  Twin twin = twin_of(signed_deck(3));
  // Commits that change nothing keep the signed package as it is.
  ASSERT_TRUE(commit_both(twin, [](Presentation&) {}));
  ASSERT_TRUE(commit_both(twin, [](Presentation&) {}));
  EXPECT_FALSE(twin.fast.signatures_broken);
  EXPECT_EQ(signature_markers(twin.fast.package), 0u);

  // A change by relationship alone still counts against the signed package.
  ASSERT_TRUE(commit_both(twin, [](Presentation& p) {
    auto& set = *opc::part_relationships_mut(p.package, slide_name(2));
    set.relationships.edit(0).target = "../slideLayouts/slideLayout3.xml";
  }));
  EXPECT_TRUE(twin.fast.signatures_broken);
  EXPECT_EQ(signature_markers(twin.fast.package), 1u);

  // The verdict survives later commits, with the marker kept single.
  ASSERT_TRUE(commit_both(twin, [](Presentation& p) { set_title(p, "after"); }));
  ASSERT_TRUE(commit_both(twin, [](Presentation&) {}));
  EXPECT_TRUE(twin.fast.signatures_broken);
  EXPECT_EQ(signature_markers(twin.fast.package), 1u);
}

}  // namespace
}  // namespace quarn::core

namespace quarn::core {
namespace {

// Real decks take the same edits both ways: property edits that commit,
// a slide model edit and a property edit again, each compared record for
// record with the full write and reopen.
TEST(IncrementalCommit, CorpusDecksMatchFullReopen) {
  std::error_code ec;
  int checked = 0;
  for (const auto& entry : std::filesystem::directory_iterator(QUARN_CORPUS_DIR, ec)) {
    // The larger decks are mostly media, which these edits never touch; they
    // would only make the suite slower.
    if (entry.file_size(ec) > 400'000 || ec) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto package = opc::read_package_from_bytes(bytes);
    if (!package || !inventory_opened_package(*package)) continue;
    SCOPED_TRACE(entry.path().filename().string());
    Twin twin = twin_of(std::move(*package));
    auto title = [](const std::string& text) {
      return [text](Presentation& p) {
        if (!p.core_properties) p.core_properties.emplace();
        set_title(p, text);
      };
    };
    if (!commit_both(twin, title("one")) || !commit_both(twin, title("two"))) continue;
    if (!twin.fast.slides.empty()) {
      EXPECT_TRUE(commit_both(twin, [](Presentation& p) {
        p.slides.mut()[0].slide.edit().common.name = "renamed";
      }));
    }
    EXPECT_TRUE(commit_both(twin, title("three")));
    // Parts added and removed: a slide from the first layout, then slide 0 gone.
    if (!twin.fast.layouts.empty()) {
      commit_both(twin, [](Presentation& p) { (void)add_slide(p, 0); });
    }
    if (!twin.fast.slides.empty()) run_both(twin, [](Presentation& p) { return remove_slide(p, 0); });
    ++checked;
  }
  if (checked == 0) GTEST_SKIP() << "no corpus at " << QUARN_CORPUS_DIR;
  EXPECT_GT(checked, 10);
}

}  // namespace
}  // namespace quarn::core
