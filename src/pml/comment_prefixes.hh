#pragma once
// The namespace-prefix machinery shared by the modern comment parts and the
// comment authors part. Those parts are written whole from their models, so
// every element is re-written under a prefix we choose (p188, p188m or
// p188model) while the attributes and children we do not model are carried
// verbatim. These helpers keep such raw text, and the namespace bindings it
// depends on, resolving as it did when read.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pml/xml_support.hh"
#include "xml/opaque.hh"

namespace quarn::pml {

// True when `raw` holds "xmlns:" + prefix followed by white space or "=".
[[nodiscard]] bool raw_text_declares_prefix(std::string_view raw,
                                            std::string_view prefix);

// The first of `preferred`, p188, p188m, p188model that `raw` does not
// declare.
[[nodiscard]] Result<std::string> choose_comment_model_prefix(
    std::string_view raw, std::string_view preferred);

// Builds one start tag: "<" name, attributes, raw text, ">" (or "/>").
class RawStartTag {
 public:
  explicit RawStartTag(std::string_view qname);
  // A modelled attribute, escaped by the XML writer's rules (TAB, LF and CR
  // become character references, so they survive a read).
  void attr(std::string_view name, std::string_view value);
  // The declaration of `prefix` bound to the comment model namespace.
  void declare_comment_model_namespace(std::string_view prefix);
  [[nodiscard]] const std::string& text() const { return text_; }

 private:
  std::string text_;
};

// Appends "<", the tag text, the raw attribute text, then "/>" or ">".
void write_raw_start_tag(std::string& out, const RawStartTag& tag,
                         std::string_view raw_attributes, bool empty);

// The element's local name is `local` and it resolves in `scope` (its own
// scope) to the comment model namespace; else UnexpectedElement.
[[nodiscard]] Result<void> check_comment_element_name(
    const Tag& tag, const NamespaceScope& scope, std::string_view local);

// The tag's attributes that are not modelled, each with the white space
// before it: leaves out the unprefixed `modelled` names and the declarations
// of the fixed prefixes (a, p188, p188m, p188model).
[[nodiscard]] Result<std::string> collect_raw_comment_attributes(
    const Tag& tag, std::initializer_list<std::string_view> modelled);

// Declarations on the tag that bind a fixed prefix to another namespace
// and that the tag or the element's content (`element_text` after its first
// ">") uses.
[[nodiscard]] Result<std::string> collect_fixed_namespace_shadows(
    const Tag& tag, std::string_view element_text);

// collect_raw_comment_attributes followed by collect_fixed_namespace_shadows:
// the unmodelled text an element's start tag is written back with.
[[nodiscard]] Result<std::string> collect_unmodelled_comment_attributes(
    const Tag& tag, std::initializer_list<std::string_view> modelled,
    std::string_view element_text);

// Declarations of shadowed fixed prefixes in scope at the element (from
// `children_scope`) that the tag or its content uses and `raw_so_far` does
// not declare already, in prefix order.
[[nodiscard]] std::string inherited_fixed_namespace_declarations(
    const Tag& tag, const NamespaceScope& children_scope,
    std::string_view element_text, std::string_view raw_so_far);

// Whether some element or attribute name in `content` uses `prefix`,
// ignoring elements inside one that re-declares it.
[[nodiscard]] bool content_uses_prefix(std::string_view content,
                                       std::string_view prefix);
[[nodiscard]] bool tag_uses_prefix(const Tag& tag, std::string_view prefix);
// Whether the tag has an attribute named exactly "xmlns:" + prefix.
[[nodiscard]] bool tag_declares_prefix(const Tag& tag, std::string_view prefix);
[[nodiscard]] bool tag_or_attributes_use_prefix(const Tag& tag,
                                                std::string_view prefix);

// Where each preserved token goes when a list is written again: the index
// of the current item it is written before, or `current_ids.size()` for the
// end. A token at source position k stood before the k-th item read; it
// follows that item (by id), else the next later item read that is still
// present, else goes to the end.
[[nodiscard]] std::vector<std::size_t> place_preserved_tokens(
    const xml::OpaqueTokens& tokens, const std::vector<std::string>& source_ids,
    const std::vector<std::string_view>& current_ids);

// Content kept as written between or inside modelled elements. Character
// and entity references are kept too: dropping them would lose text.
[[nodiscard]] bool is_preserved_comment_event(EventKind kind);

// The root element of a comment part or fragment; MissingElement naming
// `missing` when there is none.
[[nodiscard]] Result<Event> first_comment_element(EventReader& reader,
                                                  std::string_view missing);

// The root element of a comments or authors part, read from `reader` over
// the whole `part`: MissingElement naming `missing` when there is none,
// UnexpectedElement unless it is `local` in the comment model namespace.
struct CommentPartRoot {
  Event event;
  NamespaceScope scope;        // the root's own
  std::string raw_attributes;  // as collect_unmodelled_comment_attributes
};
[[nodiscard]] Result<CommentPartRoot> open_comment_part(EventReader& reader,
                                                        std::string_view part,
                                                        std::string_view missing,
                                                        std::string_view local);

// Reads the children of a list element up to its end tag named `local`; the
// reader stands just past the start tag and `scope` is the list's own. Each
// child named `item` in the comment model namespace goes to `read_item` with
// its bytes. Every other child, and the preserved content between, is kept in
// `preserved` at the number of items read before it.
[[nodiscard]] Result<void> read_comment_list_children(
    EventReader& reader, const NamespaceScope& scope, std::string_view local,
    std::string_view item, xml::OpaqueTokens& preserved,
    const std::function<Result<void>(std::string_view)>& read_item);

// The braced-GUID form of every comment, reply and author id.
[[nodiscard]] bool is_braced_guid(std::string_view text);

}  // namespace quarn::pml
