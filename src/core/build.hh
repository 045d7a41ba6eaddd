// Building a package from a presentation record, writing it out (to bytes,
// to a file in one of the six package classes) and committing staged edits.
#pragma once

#include <filesystem>
#include <span>
#include <string>

#include "core/package_class.hh"
#include "core/presentation.hh"
#include "opc/package.hh"

namespace quarn::core {

// The record's package with every model that must be written written. With
// `preserve_unchanged` the presentation part, slides and notes slides keep
// their stored bytes when those read back as their models.
[[nodiscard]] Result<opc::OpcPackage> build_package(const Presentation& p, bool preserve_unchanged);
// The package a picture of slides `only` (ascending indexes) reads: as
// build_package(p, true) makes it, but with every other slide's parts as
// stored, which such a picture never reads. So it costs what those slides
// changed, not what the edits of the whole deck did.
[[nodiscard]] Result<opc::OpcPackage> build_package_for_slides(const Presentation& p,
                                                               std::span<const uint64_t> only);

// Whether the package built now differs from the package as last opened
// or committed.
[[nodiscard]] Result<bool> package_bytes_differ(const Presentation& p);

// Whether written packages carry the signature-invalidation marker.
[[nodiscard]] Result<bool> signature_marker_decision(const Presentation& p);

// Replaces `target` with `staged` written out and opened again; `target`
// is left as it was on failure.
[[nodiscard]] Result<void> commit_staged_edit(Presentation& target, Presentation staged);

// Makes now, rather than at the first commit, what that commit would make
// over the whole package as opened: the proof that it reads back as itself
// (so the commit reads back only what it changed) and the index of its
// numbered part names. Throws std::bad_alloc when memory runs out.
void prepare_first_commit(Presentation& p);

// The package `presentation_to_bytes` writes: built, with the invalidation
// marker when edits broke the package's signatures.
[[nodiscard]] Result<opc::OpcPackage> build_saved_package(const Presentation& p);
[[nodiscard]] Result<std::string> presentation_to_bytes(const Presentation& p);

// Whether `presentation_to_bytes` gives the two records the same bytes,
// answered entry by entry without compressing either package.
[[nodiscard]] Result<bool> same_presentation_bytes(const Presentation& a, const Presentation& b);
// The same for records that differ in the model of slide `index`'s notes
// alone: whether that part comes out with the same bytes. False when either
// slide has no notes or their parts are not the same stored part.
[[nodiscard]] Result<bool> same_notes_slide_bytes(const Presentation& a, const Presentation& b,
                                                  uint64_t index);

[[nodiscard]] Result<PackageClass> current_package_class(const Presentation& p);

// The bytes `save` writes to `path`: its extension chooses the class.
[[nodiscard]] Result<std::string> presentation_save_bytes(const Presentation& p,
                                                          const std::filesystem::path& path);
// Builds as above and replaces the target through a staging file.
[[nodiscard]] Result<void> save_presentation(const Presentation& p,
                                             const std::filesystem::path& path);

// A ZIP archive of the package with every entry stored, not compressed: the
// commit's own write-and-read-back needs no compression.
[[nodiscard]] Result<std::string> write_package_stored(const opc::OpcPackage& package);

}  // namespace quarn::core
