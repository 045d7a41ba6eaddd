#include <algorithm>
#include <new>
#include <vector>

#include "core/literal_replace.hh"
#include "pml/part_eq.hh"
#include "py/core_error.hh"
#include "py/document.hh"
#include "py/proofs.hh"

namespace quarn::py {
namespace {

// The slides whose slide or notes model `edited` no longer shares with
// `current`, in order: a replacement takes for writing only what it
// changes, so these are the parts it wrote and whose owners its proofs
// touch.
std::vector<size_t> changed_slide_indexes(const core::Presentation& current,
                                          const core::Presentation& edited) {
  std::vector<size_t> indexes;
  const size_t count = std::min(current.slides.size(), edited.slides.size());
  for (size_t s = 0; s < count; ++s) {
    if (const size_t same = current.slides->same_entries_from(s, *edited.slides)) {
      s += same - 1;
      continue;
    }
    const core::ChangedSlideParts changed = core::changed_slide_parts(current.slides[s], edited.slides[s]);
    if (changed.slide || changed.notes) indexes.push_back(s);
  }
  return indexes;
}

// Whether the slides the replacement changed still write: nothing else
// changed, so this finds what building the whole package would.
core::Result<void> check_changed_writes(const core::Presentation& current, const core::Presentation& edited,
                                        const std::vector<size_t>& changed) {
  for (size_t s : changed) {
    if (auto checked = core::check_changed_slide_writes(current.slides[s], edited.slides[s]); !checked) {
      return checked;
    }
  }
  return {};
}

// Whether every slide the replacement changed holds what it held, as when
// its pairs undid each other. Equal models write equal bytes, and a tree
// compares by the bytes it writes, so this is what comparing the packages
// would find: nothing else changed.
bool same_changed_slides(const core::Presentation& current, const core::Presentation& edited,
                         const std::vector<size_t>& changed) {
  for (size_t s : changed) {
    const core::SlideEntry& before = current.slides[s];
    const core::SlideEntry& after = edited.slides[s];
    if (!(before.slide.get() == after.slide.get())) return false;
    if (before.notes.has_value() != after.notes.has_value()) return false;
    if (before.notes && !(before.notes->notes.get() == after.notes->notes.get())) return false;
  }
  return true;
}

// Prepares and publishes the replacement's proofs from the slides it
// changed, so that a call costs what it changed rather than the deck.
PyResult<void> publish_changed_text(Mutation& mutation, const std::vector<size_t>& changed) {
  const core::Presentation& edited = mutation.edited();
  std::vector<RegistryPart> slides;
  try {
    slides.reserve(changed.size());
    for (size_t s : changed) slides.push_back(RegistryPart{RegistryPart::Kind::kSlide, s});
  } catch (const std::bad_alloc&) {
    return std::unexpected(PyError::builtin(PyExc_MemoryError, "changed text inventory allocation failed"));
  }
  auto prepared = mutation.prepare_in_parts(slides, [&](const RegistryPart* part) {
    return changed_text_proofs(mutation.current(), mutation.ledger(), edited, part);
  });
  if (!prepared) return std::unexpected(std::move(prepared.error()));
  return mutation.publish(std::move(*prepared));
}

}  // namespace

PyResult<uint64_t> replace_text_transaction(Mutation& mutation, std::string_view placeholder,
                                            std::string_view replacement,
                                            std::optional<uint64_t> expected) {
  if (placeholder.empty()) return std::unexpected(map_core_error(core::empty_placeholder_error()));
  // The clone is made with the lock held; the edit and the write check run
  // without it, under the exclusive borrow the mutation holds.
  core::Presentation& edited = mutation.edited();
  std::vector<size_t> changed;
  core::Result<uint64_t> count = mutation.without_interpreter_lock([&]() -> core::Result<uint64_t> {
    auto replaced = core::replace_literal_in_slides(edited.slides.mut(), placeholder, replacement);
    if (!replaced) return replaced;
    if (*replaced == 0) return replaced;
    changed = changed_slide_indexes(mutation.current(), edited);
    if (auto checked = check_changed_writes(mutation.current(), edited, changed); !checked) {
      return std::unexpected(std::move(checked.error()));
    }
    return replaced;
  });
  if (!count) return std::unexpected(map_core_error(std::move(count.error())));
  if (expected && *expected != *count) {
    return std::unexpected(replacement_count_error(placeholder, *expected, *count));
  }
  if (*count == 0) return uint64_t(0);
  if (auto done = publish_changed_text(mutation, changed); !done) return std::unexpected(std::move(done.error()));
  return *count;
}

PyResult<std::vector<uint64_t>> replace_all_transaction(Mutation& mutation,
                                                        const std::vector<ReplacementPair>& pairs) {
  if (pairs.empty()) return std::vector<uint64_t>{};
  for (const ReplacementPair& pair : pairs) {
    if (pair.placeholder.empty()) return std::unexpected(map_core_error(core::empty_placeholder_error()));
  }
  core::Presentation& edited = mutation.edited();
  struct Outcome {
    std::vector<uint64_t> counts;
    bool mismatch = false;  // the last count is not its pair's expectation
    bool same = true;       // the edited package equals the current one
    std::vector<size_t> changed;  // the slides the pairs changed
  };
  core::Result<Outcome> outcome = mutation.without_interpreter_lock([&]() -> core::Result<Outcome> {
    Outcome out;
    for (const ReplacementPair& pair : pairs) {
      auto count = core::replace_literal_in_slides(edited.slides.mut(), pair.placeholder,
                                                   pair.replacement);
      if (!count) return std::unexpected(std::move(count.error()));
      out.counts.push_back(*count);
      if (pair.expected && *pair.expected != *count) {
        out.mismatch = true;
        return out;
      }
    }
    out.changed = changed_slide_indexes(mutation.current(), edited);
    if (auto checked = check_changed_writes(mutation.current(), edited, out.changed); !checked) {
      return std::unexpected(std::move(checked.error()));
    }
    out.same = same_changed_slides(mutation.current(), edited, out.changed);
    return out;
  });
  if (!outcome) return std::unexpected(map_core_error(std::move(outcome.error())));
  if (outcome->mismatch) {
    const uint64_t index = outcome->counts.size() - 1;
    const ReplacementPair& pair = pairs[index];
    return std::unexpected(
        replacement_count_error(pair.placeholder, *pair.expected, outcome->counts.back(), index));
  }
  if (outcome->same) return std::move(outcome->counts);
  if (auto done = publish_changed_text(mutation, outcome->changed); !done) {
    return std::unexpected(std::move(done.error()));
  }
  return std::move(outcome->counts);
}

}  // namespace quarn::py
