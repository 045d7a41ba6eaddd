// Relationship parts and [Content_Types].xml as our writer makes them fresh
// from their lists: one line per entry, in a fixed order. A commit that
// changes a few entries of a long list gives the same bytes by splicing the
// changed lines into the document the list was last read from, when that
// document is known to be the writer's fresh form of it, instead of writing
// and scanning the whole document again.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "opc/content_types.hh"
#include "opc/relationships.hh"

namespace quarn::core {

// Records that `source->xml` is exactly what the writer gives for
// `source->relationships_as_read` (or the source's maps) with no source to
// keep, and holds only characters XML carries.
void remember_fresh(const std::shared_ptr<const opc::RelationshipsSource>& source);
void remember_fresh(const std::shared_ptr<const opc::ContentTypesSource>& source);

// True when `xml` is certainly the writer's fresh document of `types` (no
// source to keep), told in one pass over its lines without writing or
// sorting anything; false leaves the answer open (the splice then writes
// the whole document to compare), as for entries with bytes the writer
// escapes.
[[nodiscard]] bool certainly_fresh_content_types(std::string_view xml, const opc::ContentTypes& types);
// The same for a relationships part and the list it was read as.
[[nodiscard]] bool certainly_fresh_relationships(std::string_view xml,
                                                 const opc::RelationshipList& list);

// What the writer gives for `now` with no source to keep, when `before`'s
// document is that fresh form of its own list (remembered, or found so once
// and then remembered) and the lines that differ hold only characters XML
// carries; nothing otherwise (the caller then writes the whole document).
// The bytes the splice keeps are shared with `before`'s, not copied.
// The caller has checked what the writer refuses: repeated Ids, keys that
// differ only in ASCII case.
// Line feeds the splices of relationships parts and content types have
// walked to, one after another, since the process started (the halving
// search of content types lines is not counted); tests read it to see that
// a splice does not scan the whole document.
[[nodiscard]] std::uint64_t splice_line_feeds_visited();
[[nodiscard]] std::optional<opc::SharedText> splice_relationships(
    const std::shared_ptr<const opc::RelationshipsSource>& before,
    const opc::RelationshipList& now);
[[nodiscard]] std::optional<opc::SharedText> splice_content_types(
    const std::shared_ptr<const opc::ContentTypesSource>& before, const opc::ContentTypes& now);
// The same for a package's content types: when they logged their changes
// since `before`'s maps, only the logged keys are compared.
[[nodiscard]] std::optional<opc::SharedText> splice_content_types(
    const std::shared_ptr<const opc::ContentTypesSource>& before, const opc::SharedContentTypes& now);

}  // namespace quarn::core
