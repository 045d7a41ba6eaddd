// libFuzzer harness for the conformance check and the raw-tag helpers:
// neither may crash, and what the conformance check accepts must tokenize.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "xml/conformance.hh"
#include "xml/raw_tag.hh"
#include "xml/tokenizer.hh"

namespace {

using namespace quarn::xml;

void check(bool ok) {
  if (!ok) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  auto c = check_xml_conformance(in);
  if (c) {
    ReaderOptions strict;
    strict.check_comments = true;
    Reader r(in, strict);
    for (;;) {
      auto ev = r.next();
      if (!ev) {
        // Only the depth limit may stop a document the check accepted.
        check(ev.error().kind == ReaderErrorKind::kDepthLimit);
        break;
      }
      if (ev->kind == EventKind::kEof) break;
    }
  } else {
    (void)debug_string(c.error());
  }
  (void)check_xml_chars("fuzz", in);
  std::string text(in);
  auto before = text;
  auto set = set_raw_tag_attribute(text, "descr", "a\nb<");
  if (!set) {
    check(text == before);
  } else {
    check(root_attribute_value(text, "descr") == std::optional<std::string>("a\nb<"));
    check(set_raw_tag_attribute(text, "descr", std::nullopt).has_value());
    check(!root_attribute_value(text, "descr"));
  }
  return 0;
}
