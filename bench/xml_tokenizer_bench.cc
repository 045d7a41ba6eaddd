// Tokenizer throughput on a generated multi-megabyte slide part.
// Run: build/.../bench/xml_tokenizer_bench [megabytes]
// Reports MB/s for three passes: events only; events with every attribute
// walked; events with attributes walked, decoded and namespace scopes kept.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "xml/decode.hh"
#include "xml/namespace_scope.hh"
#include "xml/tokenizer.hh"

namespace {

using namespace quarn::xml;

// A slide part shaped like real ones: shape trees of text boxes with
// transforms, fills, runs with properties and the odd entity.
std::string make_part(size_t min_bytes) {
  // This opening leaves p:sld, p:cSld and p:spTree open, and the tail appended after the loop
  // closes those three. The a, r and p prefixes are declared on the root alone, so the tags inside
  // rely on bindings inherited from it.
  std::string s =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
      "<p:sld xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
      "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
      "xmlns:p=\"http://schemas.openxmlformats.org/presentationml/2006/main\"><p:cSld><p:spTree>"
      "<p:nvGrpSpPr><p:cNvPr id=\"1\" name=\"\"/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr>"
      "<p:grpSpPr><a:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"0\" cy=\"0\"/>"
      "<a:chOff x=\"0\" y=\"0\"/><a:chExt cx=\"0\" cy=\"0\"/></a:xfrm></p:grpSpPr>";
  // Ids start at 2 because the root group above already has id 1. The size is tested before each
  // shape, so the part ends up past min_bytes by at most one shape and the closing tags.
  for (int id = 2; s.size() < min_bytes; ++id) {
    std::string n = std::to_string(id);
    s += "<p:sp><p:nvSpPr><p:cNvPr id=\"" + n + "\" name=\"TextBox " + n +
         "\" descr=\"Shape &amp; text\"/><p:cNvSpPr txBox=\"1\"/><p:nvPr/></p:nvSpPr>"
         "<p:spPr><a:xfrm rot=\"60000\"><a:off x=\"" + std::to_string(id * 12700) +
         "\" y=\"1524000\"/><a:ext cx=\"6096000\" cy=\"923330\"/></a:xfrm>"
         "<a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom><a:solidFill><a:schemeClr val=\"accent1\">"
         "<a:lumMod val=\"75000\"/></a:schemeClr></a:solidFill></p:spPr>"
         "<p:txBody><a:bodyPr wrap=\"square\" rtlCol=\"0\"><a:spAutoFit/></a:bodyPr><a:lstStyle/>"
         "<a:p><a:pPr algn=\"ctr\"/><a:r><a:rPr lang=\"en-US\" sz=\"2400\" b=\"1\" dirty=\"0\">"
         "<a:solidFill><a:srgbClr val=\"1F4E79\"/></a:solidFill><a:latin typeface=\"Calibri\"/>"
         "</a:rPr><a:t>Quarterly results for region " + n +
         " &lt;draft&gt; with notes</a:t></a:r><a:endParaRPr lang=\"en-US\" sz=\"2400\" dirty=\"0\"/>"
         "</a:p></p:txBody></p:sp>\r\n";
  }
  s += "</p:spTree></p:cSld><p:clrMapOvr><a:masterClrMapping/></p:clrMapOvr></p:sld>";
  return s;
}

enum class Pass { kEvents, kAttributes, kDecodeAndScopes };

// Reads the part once and returns a sum of sizes that depends on what the pass looked at, so the
// work has a result the caller can print. Events count their raw bytes, and attribute values are
// added on top in the two heavier passes.
size_t run(const std::string& part, Pass pass) {
  Reader r(part);
  NamespaceStack scopes;
  // One buffer serves every decode_attribute call of the pass, and a decoded value is used just
  // for its size before the next call.
  std::string scratch;
  size_t sink = 0;
  for (;;) {
    auto ev = r.next();
    if (!ev) {
      std::fprintf(stderr, "read failed: %s\n", to_string(ev.error()).c_str());
      std::exit(1);
    }
    if (ev->kind == EventKind::kEof) break;
    sink += ev->raw.size();
    // The lightest pass stops here, so it pays for neither tag() nor the attribute walk.
    if (pass == Pass::kEvents) continue;
    if (ev->kind == EventKind::kStart || ev->kind == EventKind::kEmpty) {
      const StartTag tag = ev->tag();
      if (pass == Pass::kDecodeAndScopes) {
        // Only a start tag is pushed, since its end event pops it below. An empty element has no
        // end event, so pushing it would leave a scope on the stack; derive handles its
        // declarations instead.
        if (ev->kind == EventKind::kStart) {
          if (!scopes.push(tag)) std::exit(1);
        } else if (!scopes.derive(tag)) {
          std::exit(1);
        }
      }
      Attributes it(tag);
      for (;;) {
        auto a = it.next();
        if (!a || !*a) break;
        if (pass == Pass::kDecodeAndScopes) {
          auto v = decode_attribute((*a)->raw_value, scratch);
          // Decoded sizes can be smaller than raw ones: the descr value has 16 raw characters but
          // 12 once its ampersand entity is resolved, so this pass's sum differs from the
          // attribute pass's.
          if (v) sink += v->size();
        } else {
          sink += (*a)->raw_value.size();
        }
      }
    } else if (ev->kind == EventKind::kEnd && pass == Pass::kDecodeAndScopes) {
      scopes.pop();
    }
  }
  return sink;
}

}  // namespace

int main(int argc, char** argv) {
  // The argument counts units of 1,048,576 bytes while the printed figures divide by 1e6, so the
  // default of 16 shows as about 16.8 MB.
  const size_t mb = argc > 1 ? static_cast<size_t>(std::atoi(argv[1])) : 16;
  const std::string part = make_part(mb << 20);
  std::printf("part: %.1f MB\n", static_cast<double>(part.size()) / 1e6);
  const struct {
    Pass pass;
    const char* name;
  } passes[] = {{Pass::kEvents, "events only"},
                {Pass::kAttributes, "events + attribute walk"},
                {Pass::kDecodeAndScopes, "events + attributes decoded + namespace scopes"}};
  for (const auto& p : passes) {
    double best = 0;
    size_t sink = 0;
    // The fastest of five is kept because other load on the machine can only slow a repetition
    // down.
    for (int rep = 0; rep < 5; ++rep) {
      auto t0 = std::chrono::steady_clock::now();
      sink += run(part, p.pass);
      auto t1 = std::chrono::steady_clock::now();
      double secs = std::chrono::duration<double>(t1 - t0).count();
      double mbps = static_cast<double>(part.size()) / 1e6 / secs;
      if (mbps > best) best = mbps;
    }
    // Printing the remainder keeps the summed results in use, so the timed work cannot be dropped
    // as dead code. It repeats from run to run for the same part size.
    std::printf("%-48s %8.0f MB/s (best of 5; check %zu)\n", p.name, best, sink % 997);
  }
  return 0;
}
