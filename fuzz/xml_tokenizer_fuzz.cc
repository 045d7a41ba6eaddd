// libFuzzer harness for the tokenizer and the readers built on it: every
// event must be a slice of the input at its reported offset, spans must tile
// the input, attribute values must survive write and read, and the payload
// scans must not crash whatever the input.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "xml/attributes.hh"
#include "xml/decode.hh"
#include "xml/element_text.hh"
#include "xml/namespace_scope.hh"
#include "xml/opaque.hh"
#include "xml/payload.hh"
#include "xml/tokenizer.hh"
#include "xml/writer.hh"

namespace {

using namespace quarn::xml;

void check(bool ok) {
  if (!ok) __builtin_trap();
}

void round_trip(std::string_view value) {
  std::string out;
  Writer w(out);
  w.start("a");
  w.attr("v", value);
  w.text(value);
  w.end("a");
  Reader r(out);
  auto start = r.next();
  check(start && start->kind == EventKind::kStart);
  Attributes it(start->tag());
  auto a = it.next();
  check(a && *a);
  std::string scratch;
  auto back = decode_attribute((*a)->raw_value, scratch);
  check(back && *back == value);
}

void tokenize(std::string_view in, ReaderOptions opt) {
  Reader r(in, opt);
  NamespaceStack scopes;
  std::string scratch;
  uint64_t expect = (in.size() >= 3 && in.substr(0, 3) == "\xEF\xBB\xBF") ? 3 : 0;
  bool captured = false;
  for (int guard = 0; guard < 1 << 20; ++guard) {
    auto ev = r.next();
    if (!ev) {
      check(ev.error().offset <= in.size());
      return;
    }
    if (ev->kind == EventKind::kEof) {
      check(ev->offset == in.size());
      return;
    }
    check(ev->offset == expect);
    check(in.substr(ev->offset, ev->raw.size()) == ev->raw);
    check(!ev->raw.empty());
    expect += ev->raw.size();
    switch (ev->kind) {
      case EventKind::kStart:
      case EventKind::kEmpty: {
        const StartTag tag = ev->tag();
        Attributes it(tag);
        for (;;) {
          auto a = it.next();
          if (!a || !*a) break;
          check(in.substr((*a)->value_offset, (*a)->raw_value.size()) == (*a)->raw_value);
          auto v = decode_attribute((*a)->raw_value, scratch);
          if (v) round_trip(std::string(*v));
        }
        (void)attribute_by_local_name(tag, "val");
        if (ev->kind == EventKind::kStart) {
          if (!scopes.push(tag)) return;
          if (!captured && r.depth() == 2) {
            captured = true;
            auto sub = capture_subtree(r, *ev);
            if (!sub) return;
            check(in.substr(sub->span.start, sub->span.size()) == sub->xml);
            scopes.pop();
            expect = sub->span.end;
          }
        } else {
          (void)scopes.derive(tag);
        }
        break;
      }
      case EventKind::kEnd:
        scopes.pop();
        break;
      case EventKind::kText:
        (void)decode_text(ev->raw, scratch);
        break;
      default:
        break;
    }
  }
}

}  // namespace

// Reads every element of the input as text-only content, restarting after
// each one, so the element-text reader meets every shape of content.
void read_texts(std::string_view in) {
  Reader r(in);
  for (int guard = 0; guard < 1 << 16; ++guard) {
    auto ev = r.next();
    if (!ev || ev->kind == EventKind::kEof) return;
    if (ev->kind == EventKind::kStart || ev->kind == EventKind::kEmpty) {
      auto t = read_element_text(r, *ev);
      if (!t) return;
    }
  }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  read_texts(in);
  tokenize(in, {});
  ReaderOptions strict;
  strict.check_comments = true;
  strict.max_depth = 64;
  tokenize(in, strict);
  (void)check_payload_rules(in);
  (void)referenced_relationship_ids(in);
  auto remapped = remap_relationship_ids(in, {{"rId1", "rId2&\"\n"}, {"a", "b"}}, false);
  if (remapped) {
    // A renamed payload still satisfies the rules.
    check(check_payload_rules(*remapped).has_value());
  }
  return 0;
}
