#include "core/build.hh"
#include "core/literal_replace.hh"
#include "py/core_error.hh"
#include "py/document.hh"
#include "py/proofs.hh"

namespace quarn::py {
PyResult<uint64_t> replace_text_transaction(Mutation& mutation, std::string_view placeholder,
                                            std::string_view replacement,
                                            std::optional<uint64_t> expected) {
  if (placeholder.empty()) return std::unexpected(map_core_error(core::empty_placeholder_error()));
  // The clone is made with the lock held; the edit and the trial build run
  // without it, under the exclusive borrow the mutation holds.
  core::Presentation& edited = mutation.edited();
  core::Result<uint64_t> count = mutation.without_interpreter_lock([&]() -> core::Result<uint64_t> {
    auto replaced = core::replace_literal_in_slides(edited.slides.mut(), placeholder, replacement);
    if (!replaced) return replaced;
    if (*replaced == 0) return replaced;
    auto built = core::build_package(edited, true);
    if (!built) return std::unexpected(std::move(built.error()));
    return replaced;
  });
  if (!count) return std::unexpected(map_core_error(std::move(count.error())));
  if (expected && *expected != *count) {
    return std::unexpected(replacement_count_error(placeholder, *expected, *count));
  }
  if (*count == 0) return uint64_t(0);
  auto proofs = changed_text_proofs(mutation.current(), mutation.ledger(), edited);
  if (!proofs) return std::unexpected(std::move(proofs.error()));
  if (auto done = mutation.commit(*proofs); !done) return std::unexpected(std::move(done.error()));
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
    if (auto built = core::build_package(edited, true); !built) {
      return std::unexpected(std::move(built.error()));
    }
    auto same = core::same_presentation_bytes(mutation.current(), edited);
    if (!same) return std::unexpected(std::move(same.error()));
    out.same = *same;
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
  auto proofs = changed_text_proofs(mutation.current(), mutation.ledger(), edited);
  if (!proofs) return std::unexpected(std::move(proofs.error()));
  if (auto done = mutation.commit(*proofs); !done) return std::unexpected(std::move(done.error()));
  return std::move(outcome->counts);
}

}  // namespace quarn::py
