// Conformance of caller-supplied XML, and of single values we write.
//
//   if (auto c = check_xml_conformance(bytes); !c)
//     return fail("invalid chart XML: " + debug_string(c.error()));
//   if (auto ok = check_xml_chars("shape name", name); !ok) return ok.error();
//
// check_xml_conformance refuses what a namespace-aware XML 1.0 processor
// refuses at the level of characters, names, markup, references,
// declarations and namespace bindings, reporting the first breach. One root,
// balanced tags and nothing outside the root are the payload rules'
// concern (payload.hh), not this check's.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "xml/error.hh"
#include "xml/tokenizer.hh"

namespace quarn::xml {

struct XmlConformanceError {
  enum class Kind : uint8_t {
    InvalidUtf8,
    InvalidDeclaration,
    ForbiddenLiteralCharacter,
    InvalidName,
    InvalidNamespace,
    DuplicateExpandedAttribute,
    InvalidReference,
    InvalidProcessingInstruction,
    InvalidComment,
  };
  Kind kind{};
  std::string text;  // empty for the three kinds that carry nothing
  bool operator==(const XmlConformanceError&) const = default;
};

// The variant name, then the text quoted in parentheses where there is one:
// InvalidNamespace("unbound namespace prefix p").
std::string debug_string(const XmlConformanceError& e);

[[nodiscard]] std::expected<void, XmlConformanceError> check_xml_conformance(std::string_view xml);

// Sees each event the check has accepted, in document order, the end of
// input included: for a reader that wants the part's events in the same
// pass as its check. The check goes on to the end whatever the observer
// makes of them.
class ConformanceObserver {
 public:
  virtual ~ConformanceObserver() = default;
  virtual void on_event(const Event& event) = 0;
};
[[nodiscard]] std::expected<void, XmlConformanceError> check_xml_conformance(
    std::string_view xml, ConformanceObserver& observer);

// InvalidValue "{label} holds U+XXXX at character N, a character XML 1.0
// cannot carry" at the first character XML 1.0 cannot carry (N counts
// characters from 1). Text that is not UTF-8 fails with Utf8.
[[nodiscard]] Result<void> check_xml_chars(std::string_view label, std::string_view text);

// XML 1.0 (fifth edition) name productions over UTF-8 text.
bool is_xml_name(std::string_view s);     // Name (colons allowed)
bool is_xml_ncname(std::string_view s);   // no colon
bool is_xml_qname(std::string_view s);    // NCName or NCName:NCName

}  // namespace quarn::xml
