#include "core/build.hh"
#include "core/literal_replace.hh"
#include "py/core_error.hh"
#include "py/document.hh"
#include "py/proofs.hh"

namespace quarn::py {

PyResult<uint64_t> replace_text_transaction(Mutation& mutation, std::string_view placeholder,
                                            std::string_view replacement,
                                            std::optional<uint64_t> expected) {
  if (placeholder.empty()) {
    return std::unexpected(map_core_error(core::PresentationError::mutation(
        core::PresentationErrorCode::kInvalidSlideMutation, "replace text",
        "placeholder must not be empty")));
  }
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

}  // namespace quarn::py
