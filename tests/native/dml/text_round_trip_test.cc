// Text bodies read and written back unchanged come back byte for byte: a
// table of real and adversarial fragments, and every p:txBody of the corpus
// decks in the bindings of its part.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "dml/text_eq.hh"
#include "dml/text_reader.hh"
#include "dml/text_writer.hh"
#include "opc/package_reader.hh"
#include "xml/opaque.hh"

namespace quarn::dml {
namespace {

const std::string kA(kDrawingMlMainUri);
const std::string kP(kPresentationMlMainUri);
const std::string kR(kOfficeRelationshipsUri);
const BindingList kSlide{{"a", kA}, {"r", kR}, {"p", kP}};

std::string round_trip(std::string_view xml, std::string_view expected_local,
                       const BindingList& bindings, std::string_view name) {
  auto body = read_text_body(xml, expected_local, bindings);
  if (!body) return "read: " + to_string(body.error());
  auto out = write_text_body(*body, name, bindings);
  if (!out) return "write: " + to_string(out.error());
  return *out;
}

struct Fragment {
  std::string_view what;
  std::string_view xml;
  BindingList bindings;
};

TEST(TextRoundTrip, FragmentsComeBackByteForByte) {
  const Fragment cases[] = {
      {"minimal", "<p:txBody><a:bodyPr/><a:lstStyle/><a:p/></p:txBody>", kSlide},
      {"runs, properties, fields",
       "<p:txBody><a:bodyPr wrap=\"square\" rtlCol=\"0\"><a:spAutoFit/></a:bodyPr><a:lstStyle/>"
       "<a:p><a:pPr algn=\"ctr\"/><a:r><a:rPr lang=\"en-US\" dirty=\"0\"/><a:t>Hello &amp; "
       "bye</a:t></a:r><a:br><a:rPr lang=\"en-US\"/></a:br><a:fld "
       "id=\"{B6F15528-21DE-4FAA-801E-634DDDAF4B2B}\" type=\"slidenum\"><a:rPr "
       "lang=\"en-US\"/><a:t>&lt;#&gt;</a:t></a:fld><a:endParaRPr lang=\"en-US\" "
       "dirty=\"0\"/></a:p></p:txBody>",
       kSlide},
      {"pretty printed with comments",
       "<p:txBody>\n  <a:bodyPr/>\n  <!-- c -->\n  <a:p>\n    <a:r>\n      <a:t xml:space=\"preserve\"> "
       "x </a:t>\n    </a:r>\n  </a:p>\n  <?pi x?>\n</p:txBody>",
       kSlide},
      {"unknown children and attributes kept in place",
       "<p:txBody foo=\"1\"><x:before xmlns:x=\"urn:x\"/><a:bodyPr/><a:p><a:extra/><a:r "
       "x:k=\"v\" xmlns:x=\"urn:x\"><a:t>t</a:t><a:after/></a:r></a:p><a:extLst><a:ext "
       "uri=\"{1}\"/></a:extLst></p:txBody>",
       kSlide},
      {"text with references, CDATA and a comment",
       "<p:txBody><a:bodyPr/><a:p><a:r><a:t>a&#65;&#x42;<![CDATA[<x>&amp;]]>b<!--c-->d&nbsp;</"
       "a:t></a:r></a:p></p:txBody>",
       kSlide},
      {"prefix rebinding inside the body",
       "<p:txBody xmlns:d=\"http://schemas.openxmlformats.org/drawingml/2006/main\"><d:bodyPr/>"
       "<d:p><d:r><d:rPr b=\"1\"/><d:t>x</d:t></d:r><d:br/></d:p></p:txBody>",
       kSlide},
      {"DrawingML as the default namespace",
       "<p:txBody><bodyPr wrap=\"none\"/><p><r><t>x</t></r><br/><fld "
       "id=\"{B6F15528-21DE-4FAA-801E-634DDDAF4B2B}\"><t>1</t></fld></p></p:txBody>",
       BindingList{{"", kA}, {"p", kP}}},
      {"PresentationML as the default namespace",
       "<txBody xmlns=\"http://schemas.openxmlformats.org/presentationml/2006/main\"><a:bodyPr/>"
       "<a:p><a:r><a:t>x</a:t></a:r></a:p></txBody>",
       BindingList{{"a", kA}}},
      {"a table cell body", "<a:txBody><a:bodyPr/><a:lstStyle/><a:p><a:endParaRPr/></a:p></a:txBody>",
       kSlide},
      {"empty run text forms",
       "<p:txBody><a:bodyPr/><a:p><a:r><a:t/></a:r><a:r><a:t></a:t></a:r></a:p></p:txBody>",
       kSlide},
      {"body properties with kept autofit and children",
       "<p:txBody><a:bodyPr lIns=\"+091440\" anchor=\"ctr\"><a:prstTxWarp prst=\"textNoShape\">"
       "<a:avLst/></a:prstTxWarp><a:normAutofit fontScale=\"92500\" lnSpcReduction=\"10000\" "
       "x:e=\"1\" xmlns:x=\"urn:x\"/></a:bodyPr><a:p/></p:txBody>",
       kSlide},
  };
  for (const auto& c : cases) {
    std::string_view name = c.xml.starts_with("<a:txBody") ? "a:txBody" : "p:txBody";
    EXPECT_EQ(round_trip(c.xml, "txBody", c.bindings, name), c.xml) << c.what;
  }
}

// The bindings in force at each p:txBody of a part, from the declarations
// on the open path.
struct FoundBody {
  std::string xml;
  BindingList bindings;
};

std::vector<FoundBody> text_bodies_of(std::string_view part) {
  std::vector<FoundBody> found;
  xml::Reader r(part);
  std::vector<BindingList> stack{BindingList{}};
  for (;;) {
    auto ev = r.next();
    if (!ev || ev->kind == xml::EventKind::kEof) break;
    if (ev->kind == xml::EventKind::kEnd) {
      stack.pop_back();
      continue;
    }
    if (ev->kind != xml::EventKind::kStart && ev->kind != xml::EventKind::kEmpty) continue;
    if (ev->kind == xml::EventKind::kStart && qname_local(ev->name()) == "txBody") {
      auto sub = xml::capture_subtree(r, *ev);
      if (!sub) break;
      found.push_back({std::string(sub->xml), stack.back()});
      continue;
    }
    auto scope = scope_with_element_bindings(ev->tag(), stack.back());
    if (!scope) break;
    if (ev->kind == xml::EventKind::kStart) stack.push_back(std::move(*scope));
  }
  return found;
}

// The text with the start tags of property elements (run and paragraph
// properties, list styles, hyperlinks) put in one canonical form: attributes
// sorted, declarations left out. Those elements are written by the property
// writers, which put typed attributes first. Everything else must come back
// byte for byte.
std::string canonical_property_tags(std::string_view xml) {
  static constexpr std::string_view kProperty[] = {"rPr",         "endParaRPr",    "defRPr",
                                                   "pPr",         "lstStyle",      "hlinkClick",
                                                   "hlinkMouseOver"};
  std::string out;
  xml::Reader r(xml);
  for (;;) {
    auto ev = r.next();
    if (!ev || ev->kind == xml::EventKind::kEof) return out;
    std::string_view local = qname_local(ev->name());
    const bool property =
        (ev->kind == xml::EventKind::kStart || ev->kind == xml::EventKind::kEmpty) &&
        (std::find(std::begin(kProperty), std::end(kProperty), local) != std::end(kProperty) ||
         (local.starts_with("lvl") && local.ends_with("pPr")) || local == "defPPr");
    if (!property) {
      out += ev->raw;
      continue;
    }
    std::vector<std::string> attributes;
    for (xml::Attributes it(ev->tag());;) {
      auto a = it.next();
      if (!a || !*a) break;
      if ((*a)->name.starts_with("xmlns")) continue;
      attributes.push_back(std::string((*a)->name) + "=" + std::string((*a)->raw_value));
    }
    std::sort(attributes.begin(), attributes.end());
    out += "<" + std::string(ev->name());
    for (const auto& a : attributes) out += " " + a;
    out += ev->kind == xml::EventKind::kEmpty ? "/>" : ">";
  }
}

TEST(TextRoundTrip, CorpusTextBodies) {
  const std::filesystem::path corpus(QUARN_CORPUS_DIR);
  if (!std::filesystem::exists(corpus)) GTEST_SKIP() << "no corpus";
  size_t bodies = 0;
  size_t identical = 0;
  for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
    if (entry.path().extension() != ".pptx") continue;
    auto package = opc::read_package_from_path(entry.path());
    if (!package) continue;
    for (const auto& [name, bytes] : package->parts) {
      const bool slide_like = name.starts_with("/ppt/slide") || name.starts_with("/ppt/notes");
      if (!name.ends_with(".xml") || !slide_like) continue;
      std::string_view part(bytes->data(), bytes->size());
      for (const auto& found : text_bodies_of(part)) {
        ++bodies;
        const std::string where = entry.path().filename().string() + name;
        auto body = read_text_body(found.xml, "txBody", found.bindings);
        if (!body) {
          ADD_FAILURE() << where << ": " << to_string(body.error());
          continue;
        }
        // Table cells hold a:txBody, shapes p:txBody.
        const std::string_view container =
            found.xml.starts_with("<a:") ? "a:txBody" : "p:txBody";
        auto out = write_text_body(*body, container, found.bindings);
        ASSERT_TRUE(out) << where << ": " << to_string(out.error());
        if (*out == found.xml) ++identical;
        EXPECT_EQ(canonical_property_tags(*out), canonical_property_tags(found.xml)) << where;
        // Whatever the property writers reorder, the meaning stays and a
        // second round trip changes nothing.
        auto again = read_text_body(*out, "txBody", found.bindings);
        ASSERT_TRUE(again) << where << ": " << to_string(again.error());
        EXPECT_TRUE(text_body_eq(*body, *again)) << where;
        auto twice = write_text_body(*again, container, found.bindings);
        ASSERT_TRUE(twice) << where;
        EXPECT_EQ(*twice, *out) << where;
      }
    }
  }
  EXPECT_GT(bodies, 1000u);
  EXPECT_GT(identical, bodies / 2);
}

}  // namespace
}  // namespace quarn::dml
