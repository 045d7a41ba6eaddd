// Reading machinery the text-body readers share (internal).
//
// Every reader parses the bytes of exactly one element with a reader of its
// own. Before the root only tags count; after it only blank text, comments
// and processing instructions may follow. Between children, character data,
// CDATA, comments and processing instructions are kept verbatim at the
// running position, and so are references; declarations are dropped; end tags
// other than the element's own are ignored. A child is typed only when its
// prefix resolves to DrawingML main in the element's reading bindings.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "dml/text_body_model.hh"
#include "dml/text_scope.hh"
#include "xml/thread_switch.hh"
#include "xml/tokenizer.hh"

namespace quarn::dml::text_reading {

// Whether an attribute `name` is declaration_name(prefix), asked without
// making that name.
[[nodiscard]] bool names_declaration_of(std::string_view name, std::string_view prefix);
// drawingml_child_name as a view of the child's tag.
[[nodiscard]] TextResult<std::string_view> drawingml_child_local(const xml::StartTag& child,
                                                                 const TextElementScope& parent);
// The local name of a typed child, "" for a preserved one, a view of its
// tag. A typed child that binds xmlns:a to a foreign namespace is refused.
[[nodiscard]] TextResult<std::string_view> classify_child(const xml::StartTag& child,
                                                          const TextElementScope& scope);
// The child's XML: the whole element (the reader continues after it) or the
// empty-element tag.
[[nodiscard]] TextResult<std::string> take_element(xml::Reader& reader, const xml::Event& ev);
// The same without a copy: a view into the reader's input, or for an
// empty-element tag its text made in `storage`.
[[nodiscard]] TextResult<std::string_view> view_element(xml::Reader& reader, const xml::Event& ev,
                                                        std::string& storage);
// The attribute texts of an element standing in `parent`: its own
// attributes as written, then a declaration of each binding in force that
// its content (`element_xml`, from its start tag on) uses and it does not
// declare itself.
[[nodiscard]] TextResult<std::vector<std::string>> element_tag_texts(
    const xml::StartTag& tag, const TextElementScope& parent, std::string_view element_xml);
// As element_tag_texts, for an element a reader has read through its end
// tag without a fault (`element_xml` its bytes from the start tag through
// the end tag): the prefixes its content uses are found by a walk that
// relies on that, with the full scan where the walk is not sure.
[[nodiscard]] TextResult<std::vector<std::string>> element_tag_texts_of_read(
    const xml::StartTag& tag, const TextElementScope& parent, std::string_view element_xml);
// start_tag_tokens_with_declarations for such an element.
[[nodiscard]] TextResult<std::vector<std::string>> start_tag_tokens_of_read_element(
    const xml::StartTag& tag, const TextElementScope& parent, std::string_view element_xml);
// The same two, given the element's own scope (text_element_scope of `tag`
// in its parent, made without a fault) instead of its parent's.
[[nodiscard]] TextResult<std::vector<std::string>> element_tag_texts_of_read_in(
    const xml::StartTag& tag, const TextElementScope& scope, std::string_view element_xml);
[[nodiscard]] TextResult<std::vector<std::string>> start_tag_tokens_of_read_element_in(
    const xml::StartTag& tag, const TextElementScope& scope, std::string_view element_xml);
// The same two, given also the tag's tokens (source_attribute_tokens of
// `tag`, made without a fault), which are not made again.
[[nodiscard]] TextResult<std::vector<std::string>> element_tag_texts_of_read_in(
    const xml::StartTag& tag, std::vector<SourceAttributeToken> tokens,
    const TextElementScope& scope, std::string_view element_xml);
[[nodiscard]] TextResult<std::vector<std::string>> start_tag_tokens_of_read_element_in(
    std::vector<SourceAttributeToken> tokens, const TextElementScope& scope,
    std::string_view element_xml);
// While alive, marks `bytes` (one element from its start tag on) as having
// passed the prefix scan of needed_namespace_declarations on this thread:
// the scan of an element inside them can only succeed, so where the text
// names none of the prefixes it asks about, the answer needs no scan.
class ScannedBytes {
 public:
  explicit ScannedBytes(std::string_view bytes);
  ~ScannedBytes();
  ScannedBytes(const ScannedBytes&) = delete;
  ScannedBytes& operator=(const ScannedBytes&) = delete;

 private:
  std::string_view previous_;
};
// Whether `fragment` lies inside the bytes marked on this thread.
[[nodiscard]] bool inside_scanned_bytes(std::string_view fragment);
// The checks element_tag_texts makes of the tag itself, in its order, for a
// reader that makes the texts only once the element's end is known.
[[nodiscard]] TextResult<void> check_element_tag(const xml::StartTag& tag,
                                                 const TextElementScope& parent);
// check_element_tag, keeping what its checks made: the tag's tokens and
// the element's own scope, for a reader that would make them again.
struct CheckedElementTag {
  std::vector<SourceAttributeToken> tokens;
  TextElementScope scope;
};
[[nodiscard]] TextResult<CheckedElementTag> check_element_tag_keeping(
    const xml::StartTag& tag, const TextElementScope& parent);
// Whether `start`, read from `reader`, stands inside bytes marked by a live
// ScannedBytes: the element, read on from there, needs no look-ahead to be
// sure its bytes are well formed.
[[nodiscard]] bool starts_inside_scanned_bytes(const xml::Event& start);
// A run, line break or field whose start tag `start` (kStart) `reader` has
// just read, inside bytes marked scanned; the element is consumed through its
// end tag. The same record and errors as read_run_element over its bytes.
[[nodiscard]] TextResult<TextRunElement> read_run_element_in(xml::Reader& reader,
                                                             const xml::Event& start,
                                                             std::string_view local,
                                                             const TextElementScope& scope);
// Paragraph properties (a:pPr or a list style's level) and default run
// properties whose start tag `start` `reader` has just read, inside bytes
// marked scanned; the element is consumed through its end tag. The same
// record and errors as read_paragraph_properties and
// read_default_run_properties over a copy of the element's bytes.
[[nodiscard]] TextResult<TextParagraphProperties> read_paragraph_properties_in(
    xml::Reader& reader, const xml::Event& start, const TextElementScope& scope);
[[nodiscard]] TextResult<TextCharacterProperties> read_default_run_properties_in(
    xml::Reader& reader, const xml::Event& start, const TextElementScope& parent);
// Whether text properties inside scanned bytes are read on from the reader
// that walks their container (false while a CopyTextPropertiesWhileAlive
// lives on this thread).
[[nodiscard]] bool reading_properties_in_place();
// While one lives, paragraph properties, list style levels and their
// default run properties on this thread are copied out and read again
// instead of read on: the way they were read before, kept so tests can hold
// both ways to the same records and faults.
class CopyTextPropertiesWhileAlive : xml::ThreadSwitch {
 public:
  CopyTextPropertiesWhileAlive();
};
// While one lives on this thread, needed_namespace_declarations scans every
// fragment it is asked about instead of keeping the prefixes of the last
// large fragments scanned, so that tests can hold both ways to the same
// records and faults.
class ScanEveryFragmentWhileAlive : xml::ThreadSwitch {
 public:
  ScanEveryFragmentWhileAlive();
};
// While one lives on this thread, the elements read whole are scanned as
// any fragment is (element_tag_texts_of_read is element_tag_texts), and
// read_text_body scans a body before it reads it: kept so tests can hold
// both ways to the same records and faults.
class ScanReadElementsFullyWhileAlive : xml::ThreadSwitch {
 public:
  ScanReadElementsFullyWhileAlive();
};
// Whether one lives on this thread.
[[nodiscard]] bool scanning_read_elements_fully();
// Whether a non-element event between children is kept as a token: text,
// CDATA, comments, processing instructions and references (a reference
// dropped there would lose content and merge the texts around it);
// declarations are not.
[[nodiscard]] bool is_kept_content(xml::EventKind kind);

}  // namespace quarn::dml::text_reading
