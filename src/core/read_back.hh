// The package a commit opens again: what writing the built package as a
// stored archive and reading that archive back would give. When the built
// package differs from the package as last committed only in part bytes
// and part relationship sets, that result is had from the changed entries
// alone, with the same checks and the same errors as the archive's round
// trip; otherwise the archive is written and read.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/error.hh"
#include "opc/package.hh"

namespace quarn::core {

// The keys of the entries whose content a read-back package does not share
// with the package it was compared with, each list sorted (added and removed
// entries included when `names_changed`).
struct PackageChanges {
  std::vector<std::string> parts;
  std::vector<std::string> relationship_sets;
  // Some of those entries were added or removed: the part names are not the
  // baseline's any more.
  bool names_changed = false;
};

struct ReadBack {
  opc::OpcPackage package;
  // Present when the package was had without the archive: then nothing but
  // these entries differs from the baseline it was compared with.
  std::optional<PackageChanges> changes;
};

// The entries of `package` whose content differs from `baseline`'s (part
// bytes not shared, relationship sets the writer would write differently);
// nothing when the two do not have the same keys.
[[nodiscard]] std::optional<PackageChanges> package_changes(const opc::OpcPackage& package,
                                                            const opc::OpcPackage& baseline);

// The same when keys may have been added or removed too: those are listed
// with the changed ones, and `names_changed` says whether there are any.
[[nodiscard]] PackageChanges package_changes_by_key(const opc::OpcPackage& package,
                                                    const opc::OpcPackage& baseline);

// Whether the package, written by our writer and read again, gives itself
// back: its names are read as written, its relationship sets and content
// types are written as the bytes they were read from, and the writer
// refuses nothing in it. A "no" only means the caller takes the archive's
// round trip.
[[nodiscard]] bool reads_back_as_itself(const opc::OpcPackage& package);

// Whether `now` holds no Id twice, given that `before`, the list it was
// edited from, holds none. Entries shared by identity at the start and at
// the end are `before`'s own at distinct places, so only the few between
// them are compared with the rest; past a few, every Id is tabled.
[[nodiscard]] bool ids_unique_after_edit(const opc::RelationshipList& before,
                                         const opc::RelationshipList& now);
// Relationship Ids that the read-back's check for repeated Ids entered in
// a table since the process started; tests read it to see that the check
// of an edited list does not table every Id of it.
[[nodiscard]] std::uint64_t relationship_ids_tabled();

// `baseline`, when given, must read back as itself: a package read back from
// our own archive (a committed package), or one `reads_back_as_itself`
// accepts. `clean_part`, when given, is a part buffer known to hold only
// characters XML carries, whose scan is skipped.
[[nodiscard]] Result<ReadBack> read_back_package(opc::OpcPackage built,
                                                 const opc::OpcPackage* baseline,
                                                 const opc::SharedBytes& clean_part = nullptr);
// Bytes of changed parts that the read-back has scanned for characters XML
// cannot carry since the process started; tests read it to see that a part
// spliced from clean bytes is not scanned again.
[[nodiscard]] std::uint64_t read_back_part_bytes_scanned();

// The archive's round trip itself, entry by entry.
[[nodiscard]] Result<opc::OpcPackage> read_back_through_archive(const opc::OpcPackage& built);

}  // namespace quarn::core
