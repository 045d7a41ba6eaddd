// The slide part index, fresh and carried from commit to commit, answers
// as a plain map of folded names built by scanning the list would: the
// same place for every name in any case, nothing for other names, and no
// index at all when two names fold alike.
#include "core/slide_part_index.hh"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "opc/ascii_case.hh"

namespace quarn::core {
namespace {

// An entry's part names; empty for a part it does not have.
struct Names {
  std::string slide;
  std::string notes;
  std::string comments;
};
using Deck = std::vector<Names>;

SlideList slide_part_index_list_of(const Deck& deck) {
  std::vector<SlideEntry> entries;
  for (const Names& names : deck) {
    SlideEntry& entry = entries.emplace_back();
    entry.part_name = names.slide;
    if (!names.notes.empty()) entry.notes.emplace().part_name = names.notes;
    if (!names.comments.empty()) entry.comments.emplace().part_name = names.comments;
  }
  return SlideList(std::move(entries));
}

// Folded name -> place, by scanning; nothing when two names fold alike.
std::optional<std::unordered_map<std::string, size_t>> scanned(const Deck& deck) {
  std::unordered_map<std::string, size_t> map;
  for (size_t i = 0; i < deck.size(); ++i) {
    for (const std::string* name : {&deck[i].slide, &deck[i].notes, &deck[i].comments}) {
      if (!name->empty() && !map.emplace(opc::ascii_lowercase(*name), i).second) return std::nullopt;
    }
  }
  return map;
}

std::string mixed_case(std::string name) {
  for (size_t i = 0; i < name.size(); i += 2) name[i] = opc::ascii_upper(name[i]);
  return name;
}

// Names of a deck of `count` entries: slide k has notes when k % 3 != 1
// and comments when k % 4 == 2; every fifth name is spelt in capitals.
Deck numbered_deck(size_t count, size_t first = 1) {
  Deck deck;
  for (size_t k = first; k < first + count; ++k) {
    const std::string n = std::to_string(k);
    Names names{"/ppt/slides/slide" + n + ".xml", k % 3 != 1 ? "/ppt/notesSlides/notesSlide" + n + ".xml" : "",
                k % 4 == 2 ? "/ppt/comments/modernComment_" + n + ".xml" : ""};
    if (k % 5 == 0) names.slide = opc::ascii_uppercase(names.slide);
    deck.push_back(std::move(names));
  }
  return deck;
}

Names fresh_entry(const std::string& tag, bool notes, bool comments) {
  return Names{"/ppt/slides/" + tag + ".xml", notes ? "/ppt/notesSlides/" + tag + "Notes.xml" : "",
               comments ? "/ppt/comments/" + tag + "Comments.xml" : ""};
}

CommitState state_of(const SlideList& list, std::shared_ptr<const SlidePartIndex> index) {
  CommitState state;
  state.slides = list.share();
  state.slide_parts = std::move(index);
  return state;
}

// The state's answers for every name of `deck` and `others`, as stored,
// folded, in capitals and mixed case, against the scan of `deck`.
void expect_answers(const CommitState& state, const Deck& deck, const Deck& others, const std::string& where) {
  auto expected = scanned(deck);
  ASSERT_EQ(bool(state.slide_parts), bool(expected)) << where;
  if (!expected) return;
  EXPECT_EQ(state.slide_parts->size(), expected->size()) << where;
  for (const Deck* names : {&deck, &others}) {
    for (const Names& entry : *names) {
      for (const std::string* name : {&entry.slide, &entry.notes, &entry.comments}) {
        if (name->empty()) continue;
        auto it = expected->find(opc::ascii_lowercase(*name));
        const std::optional<size_t> answer = it == expected->end() ? std::nullopt : std::optional(it->second);
        for (const std::string& probe : {*name, opc::ascii_lowercase(*name), opc::ascii_uppercase(*name),
                                         mixed_case(*name), *name + "x", name->substr(0, name->size() - 1)}) {
          const bool same = opc::ascii_iequal(probe, *name);
          if (!same && expected->contains(opc::ascii_lowercase(probe))) continue;
          EXPECT_EQ(state.slide_of(probe), same ? answer : std::nullopt) << where << ": " << probe;
        }
      }
    }
  }
}

struct SlidePartIndexCase {
  std::string label;
  Deck before;
  std::function<Deck(Deck)> edit;
};

Deck inserted(Deck deck, size_t at, std::vector<Names> entries) {
  deck.insert(deck.begin() + ptrdiff_t(at), entries.begin(), entries.end());
  return deck;
}

Deck removed(Deck deck, size_t at, size_t count) {
  deck.erase(deck.begin() + ptrdiff_t(at), deck.begin() + ptrdiff_t(at + count));
  return deck;
}

Deck moved(Deck deck, size_t from, size_t to) {
  Names entry = deck[from];
  deck.erase(deck.begin() + ptrdiff_t(from));
  deck.insert(deck.begin() + ptrdiff_t(to), std::move(entry));
  return deck;
}

std::vector<SlidePartIndexCase> cases() {
  const Deck small = numbered_deck(6);
  const Deck large = numbered_deck(300);
  const Deck full = numbered_deck(4);  // names fill the first table to half
  Deck twins = numbered_deck(5);
  twins[3].notes = opc::ascii_uppercase(twins[1].slide);
  return {
      {"unchanged", small, [](Deck d) { return d; }},
      {"insert in the middle", large,
       [](Deck d) { return inserted(std::move(d), 150, {fresh_entry("copy", true, false)}); }},
      {"insert at the front with comments", small,
       [](Deck d) { return inserted(std::move(d), 0, {fresh_entry("Front", true, true)}); }},
      {"insert at the back without notes", small,
       [](Deck d) {
         const size_t back = d.size();
         return inserted(std::move(d), back, {fresh_entry("back", false, false)});
       }},
      {"insert four, growing the table", full,
       [](Deck d) {
         return inserted(std::move(d), 2,
                         {fresh_entry("a", true, true), fresh_entry("b", true, true), fresh_entry("c", true, false),
                          fresh_entry("d", false, true)});
       }},
      {"insert five, scanned afresh", large,
       [](Deck d) {
         return inserted(std::move(d), 10,
                         {fresh_entry("a", true, true), fresh_entry("b", true, false), fresh_entry("c", false, true),
                          fresh_entry("d", false, false), fresh_entry("e", true, true)});
       }},
      {"remove one in the middle", large, [](Deck d) { return removed(std::move(d), 77, 1); }},
      {"remove the first", small, [](Deck d) { return removed(std::move(d), 0, 1); }},
      {"remove the last", small,
       [](Deck d) {
         const size_t last = d.size() - 1;
         return removed(std::move(d), last, 1);
       }},
      {"remove three", large, [](Deck d) { return removed(std::move(d), 200, 3); }},
      {"remove all", small, [](Deck) { return Deck{}; }},
      {"replace one by a copy of its names in capitals", small,
       [](Deck d) {
         d[2] = Names{opc::ascii_uppercase(d[2].slide), opc::ascii_uppercase(d[2].notes), ""};
         return d;
       }},
      {"replace one dropping its notes", large,
       [](Deck d) {
         d[120].notes.clear();
         return d;
       }},
      {"move to the front", large, [](Deck d) { return moved(std::move(d), 250, 0); }},
      {"move to the back", large, [](Deck d) { return moved(std::move(d), 3, 299); }},
      {"move forward a little", small, [](Deck d) { return moved(std::move(d), 1, 3); }},
      {"move back a little", small, [](Deck d) { return moved(std::move(d), 4, 2); }},
      {"swap neighbours", small, [](Deck d) { return moved(std::move(d), 2, 3); }},
      {"insert one whose notes fold as a slide", large,
       [](Deck d) {
         Names copy = fresh_entry("copy", true, false);
         copy.notes = mixed_case(d[42].slide);
         return inserted(std::move(d), 100, {copy});
       }},
      {"insert one whose notes fold as its slide", small,
       [](Deck d) {
         Names copy = fresh_entry("self", false, true);
         copy.notes = opc::ascii_uppercase(copy.slide);
         return inserted(std::move(d), 3, {copy});
       }},
      {"insert one whose comments fold as removed notes", small,
       [](Deck d) {
         Names copy = fresh_entry("reuse", true, false);
         copy.comments = opc::ascii_uppercase(d[2].notes);
         d = removed(std::move(d), 2, 1);
         return inserted(std::move(d), 2, {copy});
       }},
      {"twins unresolved by a removal elsewhere", twins, [](Deck d) { return removed(std::move(d), 0, 1); }},
      {"twins resolved by removing one", twins, [](Deck d) { return removed(std::move(d), 3, 1); }},
      {"renumbered throughout", small, [](Deck d) { return numbered_deck(d.size(), 50); }},
  };
}

TEST(SlidePartIndex, AnswersAsAScanOfTheList) {
  for (const SlidePartIndexCase& c : cases()) {
    const SlideList before = slide_part_index_list_of(c.before);
    const CommitState first = state_of(before, index_slide_parts(before, nullptr));
    expect_answers(first, c.before, {}, c.label + ", before");
    // The edit carried from the index before, then carried once more (the
    // same edit again) from the carried index, and from no index.
    const Deck after = c.edit(c.before);
    const SlideList edited = slide_part_index_list_of(after);
    const CommitState carried = state_of(edited, index_slide_parts(edited, &first));
    expect_answers(carried, after, c.before, c.label + ", carried");
    const Deck again = c.edit(after);
    const SlideList twice = slide_part_index_list_of(again);
    const CommitState carried_twice = state_of(twice, index_slide_parts(twice, &carried));
    expect_answers(carried_twice, again, after, c.label + ", carried twice");
    expect_answers(state_of(twice, index_slide_parts(twice, nullptr)), again, after, c.label + ", afresh");
  }
}

// The hash folds A to Z and nothing else, at every place of an 8-byte word
// and in a short tail, so a name in any case finds its entry.
TEST(SlidePartIndex, HashFoldsAsciiLettersOnly) {
  constexpr size_t kLengths[] = {1, 7, 8, 9, 16, 21};
  for (size_t length : kLengths) {
    for (size_t at = 0; at < length; ++at) {
      for (int byte = 1; byte < 256; ++byte) {
        std::string name(length, 'q');
        name[at] = char(byte);
        const std::string folded = opc::ascii_lowercase(name);
        EXPECT_EQ(folded_name_hash(name), folded_name_hash(folded)) << length << " " << at << " " << byte;
        // A byte that does not fold is not taken for its neighbour 0x20 up.
        if (folded[at] == char(byte) && byte + 0x20 < 256) {
          std::string other = name;
          other[at] = char(byte + 0x20);
          if (opc::ascii_lowercase(other) != folded) {
            EXPECT_NE(folded_name_hash(name), folded_name_hash(other)) << length << " " << at << " " << byte;
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace quarn::core
