// Writing the text body model back as XML.
//
//   auto xml = write_text_body(body, "p:txBody", bindings_where_it_lands);
//
// What was kept verbatim goes back verbatim and in place: attribute texts,
// preserved children at their positions, an unchanged a:bodyPr and an
// unchanged a:t from the bytes they were read from. What the model types is
// written afresh, under the prefix the element was read with while that
// prefix still means its namespace, else under the canonical prefix.
//
// `in_force` are the namespace bindings in force where the element lands
// (the part's bindings around a shape's text body; none for a stand-alone
// fragment). Declarations a reader added for the content are left out where
// those bindings already say the same, and an element written under a
// prefix that is unbound or bound elsewhere there gets the declaration it
// needs: nothing is ever written under an unbound prefix.
//
// Output form: no XML declaration, no indentation; text escaped by the XML
// core's escaper (a CR in run text is written as "&#13;", so it survives any
// reader); on failure the output is not meaningful and is discarded.
#pragma once

#include <string>
#include <string_view>

#include "dml/text_body_model.hh"
#include "dml/text_error.hh"
#include "dml/text_scope.hh"
#include "xml/writer.hh"

namespace quarn::dml {

// The whole container under `container_name` ("p:txBody", "a:txBody",
// "c:txPr", "dgm:t", or a comment's own prefix with ":txBody").
[[nodiscard]] TextResult<std::string> write_text_body(const TextBody& body,
                                                      std::string_view container_name,
                                                      const BindingList& in_force);
// The same into the writer of the part being written.
[[nodiscard]] TextResult<void> write_named_text_body(const TextBody& body, xml::Writer& out,
                                                     std::string_view container_name,
                                                     const BindingList& in_force);

[[nodiscard]] TextResult<void> write_paragraph(const TextParagraph& p, xml::Writer& out,
                                               const BindingList& in_force);
[[nodiscard]] TextResult<void> write_run(const TextRun& run, xml::Writer& out,
                                         const BindingList& in_force);
[[nodiscard]] TextResult<void> write_line_break(const TextLineBreak& br, xml::Writer& out,
                                                const BindingList& in_force);
[[nodiscard]] TextResult<void> write_field(const TextField& field, xml::Writer& out,
                                           const BindingList& in_force);
[[nodiscard]] TextResult<void> write_run_text(const RunText& text, xml::Writer& out,
                                              const BindingList& in_force);

// Stand-alone elements, for splicing into a part at a place whose bindings
// the caller passes.
[[nodiscard]] TextResult<std::string> write_paragraph_fragment(const TextParagraph& p,
                                                               const BindingList& in_force);
[[nodiscard]] TextResult<std::string> write_run_fragment(const TextRun& run,
                                                         const BindingList& in_force);
[[nodiscard]] TextResult<std::string> list_style_to_xml(const TextListStyle& style,
                                                        const BindingList& in_force);

}  // namespace quarn::dml
