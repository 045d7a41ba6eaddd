// Reading DrawingML text bodies into the text body model.
//
//   auto body = read_text_body(slice, "txBody", bindings_at_the_container);
//
// Each reader takes the bytes of exactly one element (start tag through end
// tag) and returns the whole record or the first error. Readers are strict
// where a faithful model depends on it (a missing or repeated a:bodyPr, a
// repeated a:lstStyle or a:endParaRPr, a foreign container namespace,
// content after the element) and lenient elsewhere: typed children are
// recognised wherever they stand and everything else is kept verbatim with
// its position. Fragments (paragraphs, runs) take the scope of their parent.
#pragma once

#include <optional>
#include <string_view>

#include "dml/text_body_model.hh"
#include "dml/text_error.hh"
#include "dml/text_scope.hh"
#include "xml/tokenizer.hh"

namespace quarn::dml {

// `expected_local` is the container's name without prefix: "txBody" (shapes,
// table cells, comments), "txPr" and "rich" (charts) or "t" (diagram points).
// `bindings` are those in force at the container ("" = default namespace);
// a literal template is read with none.
[[nodiscard]] TextResult<TextBody> read_text_body(std::string_view xml,
                                                  std::string_view expected_local,
                                                  const BindingList& bindings);
// The same body read on from `reader`, which has just returned its start tag
// `start` (kStart), through its end tag: no copy of its bytes is read again.
// None where that road cannot vouch for the record read_text_body would give
// over the body's bytes (any fault, or bytes that its prefix scan refuses);
// the caller then reads on to the body's end and reads those bytes. Where
// it gives a body, it is the one read_text_body gives over them.
[[nodiscard]] std::optional<TextBody> read_text_body_on(xml::Reader& reader,
                                                        const xml::Event& start,
                                                        std::string_view expected_local,
                                                        const BindingList& bindings);
// The same, where a text record memo is in use (text_record_memo.hh): a
// body whose bytes and bindings repeat one read before is not read again
// but shares that record; the reader stands after it either way.
[[nodiscard]] std::optional<OptionalBox<TextBody>> read_text_body_on_once(
    xml::Reader& reader, const xml::Event& start, std::string_view expected_local,
    const BindingList& bindings);
[[nodiscard]] TextResult<TextParagraph> read_paragraph(std::string_view xml,
                                                       const TextElementScope& scope);
// `local` ("r", "br" or "fld") chooses the reader.
[[nodiscard]] TextResult<TextRunElement> read_run_element(std::string_view xml,
                                                          std::string_view local,
                                                          const TextElementScope& scope);
[[nodiscard]] TextResult<TextRun> read_run(std::string_view xml, const TextElementScope& scope);
[[nodiscard]] TextResult<TextField> read_field(std::string_view xml,
                                               const TextElementScope& scope);
[[nodiscard]] TextResult<TextLineBreak> read_line_break(std::string_view xml,
                                                        const TextElementScope& scope);

// With `reader` just past the a:t start tag `start`: the whole element is
// consumed. `scope` is the derived scope of the run or field.
[[nodiscard]] TextResult<RunText> read_run_text_element(xml::Reader& reader,
                                                        const xml::Event& start,
                                                        const TextElementScope& scope);
[[nodiscard]] TextResult<RunText> read_empty_run_text_element(const xml::StartTag& tag,
                                                              const TextElementScope& scope);
[[nodiscard]] TextResult<RunText> read_run_text_start_tag(const xml::StartTag& tag);

}  // namespace quarn::dml
