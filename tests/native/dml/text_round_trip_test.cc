// Text bodies read and written back unchanged come back byte for byte: a
// table of real and adversarial fragments, and every p:txBody of the corpus
// decks in the bindings of its part.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <type_traits>
#include <variant>
#include <string>
#include <vector>

#include "dml/text_canonical.hh"
#include "dml/text_eq.hh"
#include "dml/text_list_style.hh"
#include "dml/text_reader.hh"
#include "dml/text_writer.hh"
#include "opc/package_reader.hh"
#include "xml/opaque.hh"

namespace quarn::dml {
namespace {

// These namespace-scope constants are initialised from top to bottom, so the binding list that
// copies the strings has to stay below them.
const std::string kTextRoundTripA(kDrawingMlMainUri);
const std::string kTextRoundTripP(kPresentationMlMainUri);
const std::string kR(kOfficeRelationshipsUri);
// Stands in for the declarations a slide's outer elements would make. The fragments use a, r and p
// without declaring them, so reading one without this list would leave its prefixes unresolved.
const BindingList kTextRoundTripSlide{{"a", kTextRoundTripA}, {"r", kR}, {"p", kTextRoundTripP}};

// Gives back the written body or, on failure, the error text marked with the step that failed. A
// caller can then compare a single string: a fault shows up as a mismatch that carries its own
// message. Reading and writing get the same bindings, so the body lands in the surroundings it
// came from and needs no declarations added.
std::string text_round_trip_round_trip(std::string_view xml, std::string_view expected_local,
                       const BindingList& bindings, std::string_view name) {
  auto body = read_text_body(xml, expected_local, bindings);
  if (!body) return "read: " + to_string(body.error());
  auto out = write_text_body(*body, name, bindings);
  if (!out) return "write: " + to_string(out.error());
  return *out;
}

// The views point at string literals and own nothing. The bindings are held by value because some
// rows build a list of their own, such as the ones where DrawingML is the default namespace.
struct Fragment {
  std::string_view what;
  std::string_view xml;
  BindingList bindings;
};

// The input is also the expected output, so a new case needs only a label, the fragment and the
// bindings it relies on.
TEST(TextRoundTrip, FragmentsComeBackByteForByte) {
  const Fragment cases[] = {
      {"minimal", "<p:txBody><a:bodyPr/><a:lstStyle/><a:p/></p:txBody>", kTextRoundTripSlide},
      {"runs, properties, fields",
       "<p:txBody><a:bodyPr wrap=\"square\" rtlCol=\"0\"><a:spAutoFit/></a:bodyPr><a:lstStyle/>"
       "<a:p><a:pPr algn=\"ctr\"/><a:r><a:rPr lang=\"en-US\" dirty=\"0\"/><a:t>Hello &amp; "
       "bye</a:t></a:r><a:br><a:rPr lang=\"en-US\"/></a:br><a:fld "
       "id=\"{B6F15528-21DE-4FAA-801E-634DDDAF4B2B}\" type=\"slidenum\"><a:rPr "
       "lang=\"en-US\"/><a:t>&lt;#&gt;</a:t></a:fld><a:endParaRPr lang=\"en-US\" "
       "dirty=\"0\"/></a:p></p:txBody>",
       kTextRoundTripSlide},
      {"pretty printed with comments",
       "<p:txBody>\n  <a:bodyPr/>\n  <!-- c -->\n  <a:p>\n    <a:r>\n      <a:t xml:space=\"preserve\"> "
       "x </a:t>\n    </a:r>\n  </a:p>\n  <?pi x?>\n</p:txBody>",
       kTextRoundTripSlide},
      {"unknown children and attributes kept in place",
       "<p:txBody foo=\"1\"><x:before xmlns:x=\"urn:x\"/><a:bodyPr/><a:p><a:extra/><a:r "
       "x:k=\"v\" xmlns:x=\"urn:x\"><a:t>t</a:t><a:after/></a:r></a:p><a:extLst><a:ext "
       "uri=\"{1}\"/></a:extLst></p:txBody>",
       kTextRoundTripSlide},
      {"text with references, CDATA and a comment",
       "<p:txBody><a:bodyPr/><a:p><a:r><a:t>a&#65;&#x42;<![CDATA[<x>&amp;]]>b<!--c-->d&nbsp;</"
       "a:t></a:r></a:p></p:txBody>",
       kTextRoundTripSlide},
      {"prefix rebinding inside the body",
       "<p:txBody xmlns:d=\"http://schemas.openxmlformats.org/drawingml/2006/main\"><d:bodyPr/>"
       "<d:p><d:r><d:rPr b=\"1\"/><d:t>x</d:t></d:r><d:br/></d:p></p:txBody>",
       kTextRoundTripSlide},
      {"DrawingML as the default namespace",
       "<p:txBody><bodyPr wrap=\"none\"/><p><r><t>x</t></r><br/><fld "
       "id=\"{B6F15528-21DE-4FAA-801E-634DDDAF4B2B}\"><t>1</t></fld></p></p:txBody>",
       BindingList{{"", kTextRoundTripA}, {"p", kTextRoundTripP}}},
      {"PresentationML as the default namespace",
       "<txBody xmlns=\"http://schemas.openxmlformats.org/presentationml/2006/main\"><a:bodyPr/>"
       "<a:p><a:r><a:t>x</a:t></a:r></a:p></txBody>",
       BindingList{{"a", kTextRoundTripA}}},
      {"a table cell body", "<a:txBody><a:bodyPr/><a:lstStyle/><a:p><a:endParaRPr/></a:p></a:txBody>",
       kTextRoundTripSlide},
      {"empty run text forms",
       "<p:txBody><a:bodyPr/><a:p><a:r><a:t/></a:r><a:r><a:t></a:t></a:r></a:p></p:txBody>",
       kTextRoundTripSlide},
      {"property attributes in the source's own order and spacing",
       "<p:txBody><a:bodyPr/><a:lstStyle /><a:p><a:pPr algn=\"r\" marL='0' indent=\"0\" />"
       "<a:r><a:rPr lang=\"en-US\" sz=\"1200\" b=\"1\" dirty=\"0\"><a:solidFill><a:srgbClr "
       "val=\"FF0000\"/></a:solidFill><a:latin typeface=\"Arial\"/><a:hlinkClick r:id=\"rId2\" "
       "action=\"ppaction://hlinkshowjump?jump=nextslide\" /></a:rPr><a:t>x</a:t></a:r>"
       "<a:endParaRPr lang=\"en-US\" sz=\"+1000\" b=\"true\" /></a:p></p:txBody>",
       kTextRoundTripSlide},
      {"a list style with levels, attributes after the modelled ones",
       "<p:txBody><a:bodyPr/><a:lstStyle><a:lvl1pPr defTabSz=\"914400\" marL=\"0\" algn=\"l\">"
       "<a:defRPr kern=\"1200\" sz=\"1800\"/></a:lvl1pPr></a:lstStyle><a:p/></p:txBody>",
       kTextRoundTripSlide},
      {"property elements where DrawingML is the default namespace",
       "<p:txBody><bodyPr/><lstStyle /><p><pPr algn=\"ctr\" marL=\"0\"/><r><rPr lang=\"en-US\" "
       "b=\"1\"><solidFill><schemeClr val=\"tx1\"/></solidFill></rPr><t>x</t></r><endParaRPr "
       "lang=\"en-US\" sz=\"1200\" /></p></p:txBody>",
       BindingList{{"", kTextRoundTripA}, {"p", kTextRoundTripP}, {"r", kR}}},
      {"body properties with kept autofit and children",
       "<p:txBody><a:bodyPr lIns=\"+091440\" anchor=\"ctr\"><a:prstTxWarp prst=\"textNoShape\">"
       "<a:avLst/></a:prstTxWarp><a:normAutofit fontScale=\"92500\" lnSpcReduction=\"10000\" "
       "x:e=\"1\" xmlns:x=\"urn:x\"/></a:bodyPr><a:p/></p:txBody>",
       kTextRoundTripSlide},
  };
  for (const auto& c : cases) {
    // The row whose root is a bare txBody is also given p:txBody here and still expects its own
    // tag back. An unchanged root must therefore keep the name it was read with, whatever name the
    // caller passes.
    std::string_view name = c.xml.starts_with("<a:txBody") ? "a:txBody" : "p:txBody";
    EXPECT_EQ(text_round_trip_round_trip(c.xml, "txBody", c.bindings, name), c.xml) << c.what;
  }
}

// An edited property element is written by the model rules, its attributes
// in their source order; the unedited ones beside it stay as they were.
TEST(TextRoundTrip, EditedPropertiesKeepTheSourceOrder) {
  // Returns a reference into the body, so an edit changes the record that is written afterwards.
  // Nothing is checked on the way: the fragment must start with a paragraph whose first element is
  // a run that has an rPr. With another kind of element first, std::get throws.
  const auto run_props = [](TextBody& b) -> TextCharacterProperties& {
    return *std::get<TextRun>(b.paragraphs[0].run_elements[0]).properties;
  };
  // Needs a pPr on the first paragraph, which of the three fragments below only kPara has.
  const auto para_props = [](TextBody& b) -> TextParagraphProperties& {
    return *b.paragraphs[0].properties;
  };
  // The endParaRPr ends in a space before its slash. The model rules write no such space, so its
  // survival in each row built on this fragment shows that editing the run did not cause its
  // neighbour to be rewritten.
  constexpr std::string_view kRun =
      "<p:txBody><a:bodyPr/><a:p><a:r><a:rPr lang=\"en-US\" sz=\"1200\" b=\"1\" dirty=\"0\"/>"
      "<a:t>x</a:t></a:r><a:endParaRPr lang=\"en-US\" sz=\"1200\" /></a:p></p:txBody>";
  // The single quotes around marL and the space before the slash tell kept text from rewritten
  // text. Changing algn leaves marL='0' as it is but drops the space; changing marL to 457200
  // gives that attribute double quotes.
  constexpr std::string_view kPara =
      "<p:txBody><a:bodyPr/><a:p><a:pPr algn=\"r\" marL='0' indent=\"0\" /><a:r><a:rPr "
      "lang=\"en-US\" /><a:t>x</a:t></a:r></a:p></p:txBody>";
  // No prefix is bound to DrawingML here. Once its run properties are edited they come out as
  // a:rPr with an xmlns:a of their own, while the untouched elements around them stay bare.
  constexpr std::string_view kBare =
      "<p:txBody><bodyPr/><p><r><rPr lang=\"en-US\" sz=\"1200\"/><t>x</t></r></p></p:txBody>";
  const BindingList bare{{"", kTextRoundTripA}, {"p", kTextRoundTripP}};
  // One edit applied between a read and a write, with the exact bytes expected. The expected text
  // is an owned string because the last row joins in the namespace URI at run time.
  struct Row {
    std::string_view what;
    std::string_view xml;
    const BindingList& bindings;
    std::function<void(TextBody&)> edit;
    std::string expect;
  } rows[] = {
      {"a value changed in place", kRun, kTextRoundTripSlide, [&](TextBody& b) { run_props(b).sz = 1400; },
       "<p:txBody><a:bodyPr/><a:p><a:r><a:rPr lang=\"en-US\" sz=\"1400\" b=\"1\" dirty=\"0\"/>"
       "<a:t>x</a:t></a:r><a:endParaRPr lang=\"en-US\" sz=\"1200\" /></a:p></p:txBody>"},
      {"a value removed", kRun, kTextRoundTripSlide, [&](TextBody& b) { run_props(b).b.reset(); },
       "<p:txBody><a:bodyPr/><a:p><a:r><a:rPr lang=\"en-US\" sz=\"1200\" dirty=\"0\"/>"
       "<a:t>x</a:t></a:r><a:endParaRPr lang=\"en-US\" sz=\"1200\" /></a:p></p:txBody>"},
      {"a value added", kRun, kTextRoundTripSlide, [&](TextBody& b) { run_props(b).i = true; },
       "<p:txBody><a:bodyPr/><a:p><a:r><a:rPr i=\"1\" lang=\"en-US\" sz=\"1200\" b=\"1\" "
       "dirty=\"0\"/><a:t>x</a:t></a:r><a:endParaRPr lang=\"en-US\" sz=\"1200\" /></a:p>"
       "</p:txBody>"},
      {"a value set to what it was", kRun, kTextRoundTripSlide, [&](TextBody& b) { run_props(b).sz = 1200; },
       std::string(kRun)},
      {"a language changed", kRun, kTextRoundTripSlide,
       [&](TextBody& b) { set_run_language(run_props(b), "de-DE"); },
       "<p:txBody><a:bodyPr/><a:p><a:r><a:rPr lang=\"de-DE\" sz=\"1200\" b=\"1\" dirty=\"0\"/>"
       "<a:t>x</a:t></a:r><a:endParaRPr lang=\"en-US\" sz=\"1200\" /></a:p></p:txBody>"},
      {"a paragraph alignment changed", kPara, kTextRoundTripSlide,
       [&](TextBody& b) { para_props(b).algn = TextAlignment::kCenter; },
       "<p:txBody><a:bodyPr/><a:p><a:pPr algn=\"ctr\" marL='0' indent=\"0\"/><a:r><a:rPr "
       "lang=\"en-US\" /><a:t>x</a:t></a:r></a:p></p:txBody>"},
      {"a paragraph margin changed", kPara, kTextRoundTripSlide,
       [&](TextBody& b) { para_props(b).marL = 457200; },
       "<p:txBody><a:bodyPr/><a:p><a:pPr algn=\"r\" marL=\"457200\" indent=\"0\"/><a:r><a:rPr "
       "lang=\"en-US\" /><a:t>x</a:t></a:r></a:p></p:txBody>"},
      {"a bare name changed where DrawingML is the default", kBare, bare,
       [&](TextBody& b) { run_props(b).b = true; },
       "<p:txBody><bodyPr/><p><r><a:rPr b=\"1\" lang=\"en-US\" sz=\"1200\" xmlns:a=\"" + kTextRoundTripA +
           "\"/><t>x</t></r></p></p:txBody>"},
  };
  // Two outcomes in the table are easy to miss. An attribute the source did not have goes in front
  // of those it had, so setting i on lang, sz, b, dirty gives i, lang, sz, b, dirty. And setting
  // sz to the 1200 it already held returns the source bytes, so a change is judged by value and
  // not by the fact of an assignment.
  for (const auto& row : rows) {
    auto body = read_text_body(row.xml, "txBody", row.bindings);
    // A failed read has to end the test here, since the next line dereferences the result. The
    // error in the message is evaluated only when the assertion fails.
    ASSERT_TRUE(body) << row.what << ": " << to_string(body.error());
    row.edit(*body);
    auto out = write_text_body(*body, "p:txBody", row.bindings);
    ASSERT_TRUE(out) << row.what << ": " << to_string(out.error());
    EXPECT_EQ(*out, row.expect) << row.what;
  }
}

// The bindings in force at each p:txBody of a part, from the declarations
// on the open path.
struct FoundBody {
  // An owned copy of the element from its start tag to its end tag, so it does not depend on the
  // reader or the captured result.
  std::string xml;
  // What the ancestors declare. Anything declared on the txBody tag itself is not in here; it
  // stays in the bytes and is picked up when they are read.
  BindingList bindings;
};

// Walks the part once with a stack of scopes, one for each open element. In a part shaped sld, sp,
// txBody, where sld declares a and p, the stack grows from one empty list to three entries, and
// the body is recorded with the top one, holding a and p. A read fault, a bad declaration or a
// failed capture ends the walk, and the bodies found so far are returned.
std::vector<FoundBody> text_bodies_of(std::string_view part) {
  std::vector<FoundBody> found;
  xml::Reader r(part);
  // The empty list at the bottom belongs to no element. It gives the root something to build its
  // scope on and keeps back() valid when nothing is open.
  std::vector<BindingList> stack{BindingList{}};
  for (;;) {
    auto ev = r.next();
    if (!ev || ev->kind == xml::EventKind::kEof) break;
    if (ev->kind == xml::EventKind::kEnd) {
      stack.pop_back();
      continue;
    }
    if (ev->kind != xml::EventKind::kStart && ev->kind != xml::EventKind::kEmpty) continue;
    // Matching on the local name finds a:txBody in table cells as well as p:txBody in shapes. The
    // capture reads through the body's end tag, which is why no scope is pushed for it and the
    // loop goes straight on; a push here would have no end event to undo it.
    if (ev->kind == xml::EventKind::kStart && qname_local(ev->name()) == "txBody") {
      auto sub = xml::capture_subtree(r, *ev);
      if (!sub) break;
      found.push_back({std::string(sub->xml), stack.back()});
      continue;
    }
    // The scope is worked out for self-closing elements too, so a fault in their declarations also
    // ends the walk. Only a start tag pushes it, because an empty element sends no end event to
    // pop it again.
    auto scope = scope_with_element_bindings(ev->tag(), stack.back());
    if (!scope) break;
    if (ev->kind == xml::EventKind::kStart) stack.push_back(std::move(*scope));
  }
  return found;
}

// The paragraphs of a body as read on their own: each a:p child's bytes read
// by read_paragraph in the body's scope.
std::vector<TextResult<TextParagraph>> paragraphs_read_alone(std::string_view body_xml,
                                                             const BindingList& bindings) {
  // Holds results and not bare paragraphs, so one that fails to read keeps its place and the
  // indices still line up with the body's own list. The early returns give an empty list, which
  // the caller notices by comparing sizes.
  std::vector<TextResult<TextParagraph>> out;
  xml::Reader r(body_xml);
  // Whatever comes before the root element is passed over. Input that ends or fails before an
  // element appears gives no paragraphs.
  auto root = r.next();
  while (root && !root->is_element() && root->kind != xml::EventKind::kEof) root = r.next();
  if (!root || !root->is_element()) return out;
  // Paragraphs may use prefixes declared on the body's own tag, so that tag's declarations are
  // laid over the outer bindings before any child is read.
  auto scope = text_element_scope(root->tag(), scope_from_bindings(bindings));
  if (!scope) return out;
  // Each child that has content is consumed whole by the capture below, so the first end event
  // seen here can only be the body's own.
  for (;;) {
    auto ev = r.next();
    if (!ev || ev->kind == xml::EventKind::kEof || ev->kind == xml::EventKind::kEnd) break;
    if (!ev->is_element()) continue;
    std::string storage;
    std::string_view bytes;
    // A self-closing paragraph has no subtree to capture, so its tag is written out again. The
    // string is declared outside this branch because bytes is only a view and must still be valid
    // when the paragraph is read.
    if (ev->kind == xml::EventKind::kEmpty) {
      storage = xml::serialize_empty_tag(ev->tag());
      bytes = storage;
    } else {
      auto sub = xml::capture_subtree(r, *ev);
      if (!sub) break;
      bytes = sub->xml;
    }
    // The name is tested only after the capture. Children such as lstStyle have to be consumed as
    // well, or their end tags would be taken for the end of the body.
    if (qname_local(ev->name()) == "p") out.push_back(read_paragraph(bytes, *scope));
  }
  return out;
}

// What the writer makes of a record without its source, under the name and
// bindings the canonical form uses: the form as it was taken when reading.
std::string sourceless(const TextCharacterProperties& p) {
  // Works on a copy, since clearing source_xml is what sends the writer to the model rules and the
  // record under test must keep its source for the on-demand form.
  auto copy = p;
  copy.source_xml.reset();
  std::string out;
  xml::Writer w(out);
  auto ok = write_character_properties(copy, w, "a:rPr", copy.scope_bindings);
  return ok ? out : "error: " + to_string(ok.error());
}
// The paragraph writer used here takes only the record, so unlike the other two overloads no name
// or bindings are handed over.
std::string sourceless(const TextParagraphProperties& p) {
  auto copy = p;
  copy.source_xml.reset();
  auto out = write_paragraph_properties_to_bytes(copy);
  return out ? *out : "error: " + to_string(out.error());
}
// A list style keeps its surroundings in root_bindings, where the run properties above use
// scope_bindings.
std::string sourceless(const TextListStyle& s) {
  auto copy = s;
  copy.source_xml.reset();
  std::string out;
  auto ok = write_list_style(copy, out, "a:lstStyle", copy.root_bindings);
  return ok ? out : "error: " + to_string(ok.error());
}
// Failures get the same "error: " text as in sourceless. A record that cannot be written either
// way therefore still compares equal, but only if both roads report the same fault.
template <class T, class F>
std::string on_demand(const T& record, F canonical) {
  auto out = canonical(record);
  return out ? *out : "error: " + to_string(out.error());
}

// Every property record of a body, each with the canonical form it gives on
// demand and the one its model gave right after reading.
struct CanonicalPair {
  std::string what, on_demand, as_read;
};
// Without source_xml there is no source to derive a canonical form from, so such a record adds no
// pair.
void collect(const TextCharacterProperties& p, std::string what, std::vector<CanonicalPair>& out) {
  if (!p.source_xml) return;
  out.push_back({std::move(what), on_demand(p, canonical_character_properties), sourceless(p)});
}
// The nested defRPr goes first and does not depend on the paragraph's own source, so it is checked
// even where the paragraph record is skipped. The label is copied for it before being moved into
// the paragraph's pair.
void collect(const TextParagraphProperties& p, std::string what, std::vector<CanonicalPair>& out) {
  if (p.defRPr) collect(*p.defRPr, what + " defRPr", out);
  if (!p.source_xml) return;
  out.push_back({std::move(what), on_demand(p, canonical_paragraph_properties), sourceless(p)});
}
// Labels count from one, so index 0 of the levels is reported as "level 1" and the first run
// element as "element 1". Absent levels and absent properties are skipped without closing the gap
// in the numbering.
std::vector<CanonicalPair> canonical_pairs(const TextBody& body) {
  std::vector<CanonicalPair> out;
  if (body.list_style) {
    const TextListStyle& s = *body.list_style;
    if (s.default_properties) collect(*s.default_properties, "defPPr", out);
    for (std::size_t i = 0; i < s.levels.size(); ++i) {
      if (s.levels[i]) collect(*s.levels[i], "level " + std::to_string(i + 1), out);
    }
    // The list style is compared as a whole in addition to its levels, because it has a source and
    // a canonical form of its own.
    if (s.source_xml) {
      out.push_back({"lstStyle", on_demand(s, canonical_list_style), sourceless(s)});
    }
  }
  for (std::size_t i = 0; i < body.paragraphs.size(); ++i) {
    const TextParagraph& para = body.paragraphs[i];
    const std::string at = "paragraph " + std::to_string(i + 1);
    if (para.properties) collect(*para.properties, at + " pPr", out);
    if (para.end_paragraph_properties) collect(*para.end_paragraph_properties, at + " end", out);
    for (std::size_t j = 0; j < para.run_elements.size(); ++j) {
      const std::string run = at + " element " + std::to_string(j + 1);
      std::visit(
          [&](const auto& e) {
            using E = std::decay_t<decltype(e)>;
            // A field is reached through its box and can carry paragraph properties besides its
            // run properties. The other alternatives are expected to have a properties member
            // directly, so adding one without it to the variant stops this from compiling.
            if constexpr (std::is_same_v<E, BoxedField>) {
              if (e->properties) collect(*e->properties, run + " rPr", out);
              if (e->paragraph_properties) collect(*e->paragraph_properties, run + " pPr", out);
            } else {
              if (e.properties) collect(*e.properties, run + " rPr", out);
            }
          },
          para.run_elements[j]);
    }
  }
  return out;
}

// Every p:txBody of the corpus comes back byte for byte, and every property
// record in it gives on demand (from its source) the canonical form its
// model gave right after reading.
TEST(TextRoundTrip, CorpusTextBodies) {
  const std::filesystem::path corpus(QUARN_CORPUS_DIR);
  if (!std::filesystem::exists(corpus)) GTEST_SKIP() << "no corpus";
  size_t bodies = 0;
  size_t identical = 0;
  size_t records = 0;
  for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
    if (entry.path().extension() != ".pptx") continue;
    auto package = opc::read_package_from_path(entry.path());
    // A package that does not open is passed over without a failure. The minimum counts at the end
    // are what keep the test from passing on too little input.
    if (!package) continue;
    for (const auto& [name, bytes] : package->parts) {
      // The prefixes take in slides, layouts and masters along with notes parts. Asking for .xml
      // at the end leaves out relationship parts, whose names end in .rels.
      const bool slide_like = name.starts_with("/ppt/slide") || name.starts_with("/ppt/notes");
      if (!name.ends_with(".xml") || !slide_like) continue;
      std::string_view part(bytes->data(), bytes->size());
      for (const auto& found : text_bodies_of(part)) {
        // Counted before the read, so a body that fails to read also shows up as a shortfall in
        // the last comparison.
        ++bodies;
        const std::string where = entry.path().filename().string() + name;
        auto body = read_text_body(found.xml, "txBody", found.bindings);
        if (!body) {
          // Recorded without ending the test, so the remaining bodies are still checked. The
          // assertions further down do end it, as the lines after them dereference what they test.
          ADD_FAILURE() << where << ": " << to_string(body.error());
          continue;
        }
        for (const auto& pair : canonical_pairs(*body)) {
          ++records;
          EXPECT_EQ(pair.on_demand, pair.as_read) << where << " " << pair.what;
        }
        // A list style handed out shared is the one its bytes give read alone.
        if (const TextBody& read = *body; read.list_style) {
          // Reading the style again takes both its kept bytes and its read_scope, since the bytes
          // may use prefixes that only the surroundings declare.
          ASSERT_TRUE(read.list_style->source_xml) << where;
          auto style = read_list_style(*read.list_style->source_xml, read.list_style->read_scope);
          ASSERT_TRUE(style) << where << ": " << to_string(style.error());
          EXPECT_TRUE(*style == *read.list_style) << where;
        }
        // Paragraphs read inside the body are the ones read on their own.
        auto alone = paragraphs_read_alone(found.xml, found.bindings);
        // Has to hold before the loop, which uses one index for both lists.
        ASSERT_EQ(alone.size(), body->paragraphs.size()) << where;
        for (std::size_t i = 0; i < alone.size(); ++i) {
          ASSERT_TRUE(alone[i]) << where << " paragraph " << i;
          EXPECT_TRUE(*alone[i] == body->paragraphs[i]) << where << " paragraph " << i;
        }
        // Table cells hold a:txBody, shapes p:txBody.
        const std::string_view container =
            found.xml.starts_with("<a:") ? "a:txBody" : "p:txBody";
        auto out = write_text_body(*body, container, found.bindings);
        ASSERT_TRUE(out) << where << ": " << to_string(out.error());
        if (*out == found.xml) ++identical;
        EXPECT_EQ(*out, found.xml) << where;
        // Read again, the written body means the same and writes the same.
        auto again = read_text_body(*out, "txBody", found.bindings);
        // Comparing the two records checks meaning, and the second write checks that the output is
        // a fixed point: writing what was just read changes nothing further.
        ASSERT_TRUE(again) << where << ": " << to_string(again.error());
        EXPECT_TRUE(text_body_eq(*body, *again)) << where;
        auto twice = write_text_body(*again, container, found.bindings);
        ASSERT_TRUE(twice) << where;
        EXPECT_EQ(*twice, *out) << where;
      }
    }
  }
  // Guards against an empty success. If the corpus shrank or the walk stopped finding bodies,
  // every check inside the loops would pass simply by not running.
  EXPECT_GT(bodies, 1000u);
  EXPECT_GT(records, bodies);
  EXPECT_EQ(identical, bodies);
}

}  // namespace
}  // namespace quarn::dml
