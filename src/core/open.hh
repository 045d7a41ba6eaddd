// Opening a package into a presentation record.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "core/presentation.hh"
#include "core/read_back.hh"
#include "opc/package.hh"

namespace quarn::core {

// The whole open procedure over a package it takes over. With `previous`,
// the record a commit replaces, a part whose bytes equal the bytes an
// untouched model of `previous` was read from reuses that model instead of
// being parsed again.
[[nodiscard]] Result<Presentation> inventory_opened_package(opc::OpcPackage package,
                                                            const Presentation* previous = nullptr);

// The reopen that ends a commit: `package` is the staged record built and
// read back. With `changes`, the entries of `package` that differ from the
// staged record's committed baseline, what cannot have changed (unchanged
// slide entries, the media index) is taken over from `staged` instead of
// being read again; the result is the record the full procedure gives.
// Slide entries carried over are shared with `staged`'s list. The result
// has no baseline yet: the commit sets it.
[[nodiscard]] Result<Presentation> reopen_committed_package(
    opc::OpcPackage package, Presentation& staged, const PackageChanges* changes);

// How many slide entries opens and reopens have resolved through the main
// part's relationships (or read) since the process started, rather than
// carried from the last commit by identity; tests read it to see that a
// slide list edit's reopen does not visit every slide.
[[nodiscard]] std::uint64_t slide_entries_resolved_by_reopens();
// How many slide entries reopens have compared one by one with the last
// commit's before carrying them, since the process started; entries a
// slide list splice kept in place are carried without that.
[[nodiscard]] std::uint64_t slide_entries_compared_by_reopens();

// Reads bytes with the untrusted-input limits and opens them.
[[nodiscard]] Result<Presentation> open_presentation_bytes(std::string_view bytes);
// The built-in template as a fresh record.
[[nodiscard]] Result<Presentation> open_builtin_template();

}  // namespace quarn::core
