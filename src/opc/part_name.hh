// Part names: normalisation, ASCII case folding, and relationship targets.
// Names are stored as given; every lookup compares folded names, so these
// functions decide which stored name a query reaches.
#pragma once

#include <string>
#include <string_view>

namespace quarn::opc {

// Splits at "/", drops empty and "." segments, resolves ".." (ignored at the
// root) and joins with a leading "/"; "" and "/" give "/". Case, "\" and
// percent-escapes are kept.
[[nodiscard]] std::string normalize_part_name(std::string_view name);

// "/" then non-empty segments, none "." or "..": such a name is its own
// normal form. Every stored name is, so lookups can skip the split.
[[nodiscard]] bool is_normal_form(std::string_view name);

// The name with its percent-escapes decoded, but for those of "/", "\\",
// "%", "?", "#" and control bytes; unchanged when the result would not be
// UTF-8. A part name is a URI, and writers differ in whether a ZIP entry
// name or a relationship target spells a space or a non-ASCII letter
// escaped or as it is: both spellings name one part.
[[nodiscard]] std::string unescape_part_name(std::string_view name);

// Whether a name may be spelt with other escapes and still name the same
// part: only one holding an escape, a space or a byte past ASCII can be.
[[nodiscard]] bool has_escaped_spellings(std::string_view name);

// normalize_part_name, unescape_part_name, then A-Z lowered; every other
// byte kept.
[[nodiscard]] std::string folded_part_name(std::string_view name);

// Whether two names denote one part: equal ignoring ASCII case, or, when
// either holds an escape, equal folded. For names derived from two targets,
// which may spell one part with other escapes.
[[nodiscard]] bool same_part_name(std::string_view a, std::string_view b);

// True when s ends with suffix, ignoring ASCII case.
[[nodiscard]] bool ascii_iends_with(std::string_view s, std::string_view suffix);

// The absolute, normalised part name a relationship target denotes, resolved
// against the source part's directory ("/" for package relationships), with
// escaped unreserved characters ("%41" for "A") decoded.
[[nodiscard]] std::string resolve_relationship_target(std::string_view source_part,
                                                      std::string_view target);

// The part an internal target names. A fragment names a place inside the
// part, and a target of only a fragment (a bookmark link, "#_ftn1") names
// the source part itself.
[[nodiscard]] std::string relationship_target_part(std::string_view source_part, std::string_view target);

// The last segment of a relationship target: resolving keeps it as the
// last segment of the part name, unless it is empty, "." or "..", when
// the target may resolve to any part (`names_any_part`).
[[nodiscard]] std::string_view target_last_segment(std::string_view target);
[[nodiscard]] bool names_any_part(std::string_view last_segment);

// The relationship-part entry name of a source part: /ppt/slides/slide1.xml
// gives ppt/slides/_rels/slide1.xml.rels, /notes.xml gives _rels/notes.xml.rels.
[[nodiscard]] std::string rels_entry_name_of_source(std::string_view source_part);

// The source part of a relationship-part entry name (inverse of the above for
// ordinary names): ppt/_RELS/x.xml.RELS gives /ppt/x.xml.
[[nodiscard]] std::string source_part_of_rels_entry(std::string_view entry_name);

// True when an entry name could leave the folder it is extracted into or
// names nothing: a segment, split at "/" and "\", that is empty or "..".
[[nodiscard]] bool entry_name_escapes(std::string_view entry_name);

}  // namespace quarn::opc
