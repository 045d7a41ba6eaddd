// The font contribution trace: scopes, budgets and overflow, the Aptos
// approximation notes and the replay check.
#include <gtest/gtest.h>

#include "text_fixture.hh"

namespace quarn::text {
namespace {

using testing::resolve;

// The last argument counts the contributing text. At 0 the call succeeds without looking for a
// loaded face, so the unknown id 42 passes. At 3 the same id is an error, and the failed call
// leaves no face behind.
TEST(Trace, RecordingNeedsALoadedFaceUnlessEmpty) {
  FontDatabase db;
  EXPECT_TRUE(record_text_contribution(db, 42, "Calibri", 0));
  auto missing = record_text_contribution(db, 42, "Calibri", 3);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().display(), "font not found: FontId(42) not loaded");
  EXPECT_TRUE(db.trace.contributing_faces.empty());
}

TEST(Trace, ScopesCaptureAndNestedScopesKeepFaces) {
  FontDatabase db;
  // The fixture's resolve passes false for noting, so loading the faces adds nothing to the trace.
  // The entries counted below come from the note and record calls alone.
  FontId carlito = resolve(db, "Carlito");
  FontId caladea = resolve(db, "Caladea");
  ContributionScope outer = begin_font_contribution_scope(db);
  EXPECT_EQ(outer.state, ScopeState::Created);
  note_face_contribution(db, carlito);
  ContributionScope inner = begin_font_contribution_scope(db);
  EXPECT_EQ(inner.state, ScopeState::Nested);
  note_face_contribution(db, caladea);
  ASSERT_TRUE(record_text_contribution(db, caladea, "Cambria", 5));
  // Closing the outer scope first is refused.
  auto wrong = end_font_contribution_scope(db, outer);
  // The refusal must leave both scopes intact, because each is closed successfully further down,
  // inner first.
  ASSERT_FALSE(wrong);
  EXPECT_EQ(wrong.error().message, "stale or nested font contribution scope");
  auto captured = end_font_contribution_scope(db, inner);
  ASSERT_TRUE(captured && captured->has_value());
  // The inner capture starts where its scope began, so Carlito is not in it: it holds the Caladea
  // face entry, then the Cambria text entry.
  ASSERT_EQ((*captured)->size(), 2u);
  EXPECT_EQ((**captured)[1].family, "Cambria");
  auto all = end_font_contribution_scope(db, outer);
  ASSERT_TRUE(all && all->has_value());
  ASSERT_EQ((*all)->size(), 2u);  // Carlito, then the nested Face entry
  EXPECT_EQ((**all)[1].kind, FontTraceEntry::Kind::Face);
  EXPECT_EQ((**all)[1].font, caladea);
  // Closing the outermost scope removes the trace itself, while the list of contributing faces
  // outlives it.
  EXPECT_FALSE(db.trace.trace.has_value());
  // Caladea came up twice, once noted and once recorded with text, yet it is listed once, in order
  // of first contribution.
  EXPECT_EQ(db.trace.contributing_faces, (std::vector<FontId>{carlito, caladea}));
}

TEST(Trace, ClosingAfterResetIsNoLongerActive) {
  FontDatabase db;
  ContributionScope scope = begin_font_contribution_scope(db);
  reset_font_trace(db);
  auto closed = end_font_contribution_scope(db, scope);
  ASSERT_FALSE(closed);
  EXPECT_EQ(closed.error().display(), "layout error: font contribution scope no longer active");
}

TEST(Trace, TheEntryBudgetOverflows) {
  FontDatabase db;
  FontId font = resolve(db, "Carlito");
  ContributionScope scope = begin_font_contribution_scope(db);
  // Repeats of one face are not merged here: each note takes an entry, so 4096 calls fill the
  // budget exactly and the next one tips it over.
  for (int i = 0; i < 4096; ++i) note_face_contribution(db, font);
  EXPECT_FALSE(db.trace.trace->overflowed);
  EXPECT_EQ(db.trace.trace->entries.size(), 4096u);
  note_face_contribution(db, font);
  EXPECT_TRUE(db.trace.trace->overflowed);
  EXPECT_TRUE(db.trace.trace->entries.empty());
  // A scope asked for during an overflow is Unavailable and needs no closing; the outer scope
  // still closes right after it.
  EXPECT_EQ(begin_font_contribution_scope(db).state, ScopeState::Unavailable);
  auto closed = end_font_contribution_scope(db, scope);
  ASSERT_TRUE(closed);
  // An overflow is not an error on closing. The call succeeds with an empty optional, unlike
  // closing after a reset, which fails.
  EXPECT_FALSE(closed->has_value());
  EXPECT_FALSE(db.trace.trace.has_value());
}

// The overflow drops the entries the outer scope held before the nested
// one began; both still close as overflowed, innermost first.
TEST(Trace, ANestedScopeClosesOverAnOverflow) {
  FontDatabase db;
  FontId font = resolve(db, "Carlito");
  ContributionScope outer = begin_font_contribution_scope(db);
  note_face_contribution(db, font);
  ContributionScope inner = begin_font_contribution_scope(db);
  // The start is the number of entries already held, here the one Carlito note. Once the overflow
  // empties the list, this index lies past its end, so closing must not slice from it.
  ASSERT_EQ(inner.start, 1u);
  // One entry is already held, so 4095 of these notes reach 4096 and the last one overflows.
  for (int i = 0; i < 4096; ++i) note_face_contribution(db, font);
  ASSERT_TRUE(db.trace.trace->overflowed);
  auto closed = end_font_contribution_scope(db, inner);
  ASSERT_TRUE(closed) << closed.error().display();
  EXPECT_FALSE(closed->has_value());
  auto all = end_font_contribution_scope(db, outer);
  ASSERT_TRUE(all) << all.error().display();
  EXPECT_FALSE(all->has_value());
  EXPECT_FALSE(db.trace.trace.has_value());
}

TEST(Trace, AHugeFamilyNameOverflowsInsteadOfStoring) {
  FontDatabase db;
  FontId font = resolve(db, "Carlito");
  ContributionScope scope = begin_font_contribution_scope(db);
  // The name is 16 MiB plus one byte, so a single entry overflows by its size, far below the entry
  // limit. Recording still reports success.
  std::string family((16u << 20) + 1, 'f');
  EXPECT_TRUE(record_text_contribution(db, font, family, 1));
  EXPECT_TRUE(db.trace.trace->overflowed);
  EXPECT_TRUE(end_font_contribution_scope(db, scope));
}

TEST(Trace, AptosNotes) {
  FontDatabase db;
  FontId font = resolve(db, "Carlito");
  // Case is ignored: APTOS and aptos share one note, spelled Aptos. Calibri gets none although it
  // uses the same face.
  ASSERT_TRUE(record_text_contribution(db, font, "APTOS", 4));
  ASSERT_TRUE(record_text_contribution(db, font, "aptos", 4));
  ASSERT_TRUE(record_text_contribution(db, font, "Aptos Display", 4));
  ASSERT_TRUE(record_text_contribution(db, font, "Calibri", 4));
  EXPECT_EQ(db.trace.approximation_notes,
            (std::vector<std::string>{
                "Font 'Aptos' is approximate: selected 'Carlito' for contributing text",
                "Font 'Aptos Display' is approximate: selected 'Carlito' for contributing text"}));
}

TEST(Trace, NotesAddedInsideAScopeAreDroppedWithIt) {
  FontDatabase db;
  FontId font = resolve(db, "Carlito");
  ContributionScope scope = begin_font_contribution_scope(db);
  ASSERT_TRUE(record_text_contribution(db, font, "Aptos", 4));
  EXPECT_EQ(db.trace.approximation_notes.size(), 1u);
  auto captured = end_font_contribution_scope(db, scope);
  ASSERT_TRUE(captured);
  EXPECT_TRUE(db.trace.approximation_notes.empty());
  // Replaying the capture recreates it.
  ASSERT_TRUE(check_contribution_replay(db, **captured));
  // The replay runs with no scope open, so the note it recreates stays. A count of 1 instead of
  // the first 4 is enough to bring it back.
  for (const FontTraceEntry& entry : **captured) {
    ASSERT_TRUE(record_text_contribution(db, entry.font, entry.family, 1));
  }
  EXPECT_EQ(db.trace.approximation_notes.size(), 1u);
}

TEST(Trace, ReplayBudget) {
  FontDatabase db;
  FontId font = resolve(db, "Carlito");
  ContributionScope scope = begin_font_contribution_scope(db);
  // The open trace counts against the budget: 100 held plus 4000 replayed is 4100, over 4096,
  // while 3996 fits exactly.
  for (int i = 0; i < 100; ++i) note_face_contribution(db, font);
  std::vector<FontTraceEntry> replay(4000, FontTraceEntry{FontTraceEntry::Kind::Face, font, {}});
  auto refused = check_contribution_replay(db, replay);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, "font contribution replay exceeds trace budget");
  replay.resize(3996);
  EXPECT_TRUE(check_contribution_replay(db, replay));
  // The size now fits, so the error comes from the face check: each replayed entry must name a
  // loaded face.
  replay[0].font = 99;
  EXPECT_EQ(check_contribution_replay(db, replay).error().message, "FontId(99) not loaded");
  EXPECT_TRUE(end_font_contribution_scope(db, scope));
}

TEST(Trace, ResolutionWithNoteRecordsTheFace) {
  FontDatabase db;
  ContributionScope scope = begin_font_contribution_scope(db);
  auto id = resolve_face(db, "Calibri", false, false, true);
  ASSERT_TRUE(id);
  // Asking again for the same face still adds an entry, so the capture holds two while the
  // contributing faces list holds one.
  auto cached = resolve_face(db, "Calibri", false, false, true);
  ASSERT_TRUE(cached);
  auto captured = end_font_contribution_scope(db, scope);
  ASSERT_TRUE(captured && captured->has_value());
  EXPECT_EQ((*captured)->size(), 2u);
  EXPECT_EQ(db.trace.contributing_faces, (std::vector<FontId>{*id}));
}

// Only the order is checked, not the values, since serials are taken without a database and
// earlier scopes in the process may have used some.
TEST(Trace, SerialsIncrease) {
  auto a = take_scope_serial();
  auto b = take_scope_serial();
  ASSERT_TRUE(a && b);
  EXPECT_GT(*b, *a);
}

}  // namespace
}  // namespace quarn::text
