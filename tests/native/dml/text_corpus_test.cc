// Real decks: every paragraph-properties, run-properties and list-style
// element of the corpus reads, gives on demand the canonical form its model
// gave as read, and an unchanged one writes back byte for byte; edited or
// rebuilt, it reads back to the same model. Shape properties give their
// baseline on demand as they gave it as read, and go back byte for byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "dml/shape_properties_baseline.hh"
#include "dml/text_canonical.hh"
#include "dml/text_list_style.hh"
#include "dml/text_paragraph_properties.hh"
#include "dml/text_run_properties.hh"
#include "opc/package_reader.hh"
#include "xml/namespace_scope.hh"

namespace quarn::dml {
namespace {

std::vector<std::filesystem::path> corpus_decks() {
  std::vector<std::filesystem::path> decks;
  std::error_code ec;
  // With the error code given, a missing directory yields an empty range instead of throwing, and
  // the test turns the empty list into a skip.
  for (const auto& entry : std::filesystem::directory_iterator(QUARN_CORPUS_DIR, ec)) {
    if (entry.path().extension() == ".pptx") decks.push_back(entry.path());
  }
  // Directory order is unspecified, so sorting keeps the order of failures the same from run to
  // run.
  std::ranges::sort(decks);
  return decks;
}

bool is_text_part(std::string_view name) {
  // The ending matters as much as the folder: a relationships part such as
  // /ppt/slides/_rels/slide1.xml.rels also lies under /slides/ but is not a text part.
  return name.ends_with(".xml") &&
         (name.find("/slides/") != std::string_view::npos ||
          name.find("/slideLayouts/") != std::string_view::npos ||
          name.find("/slideMasters/") != std::string_view::npos ||
          name.find("/notesMasters/") != std::string_view::npos ||
          name.ends_with("/presentation.xml"));
}

bool is_paragraph_properties(std::string_view local) {
  // Seven characters are lvl, one level character and pPr, as in lvl1pPr. Without the length test,
  // a name with nothing or with more between the two ends would match too.
  return local == "pPr" || local == "defPPr" ||
         (local.size() == 7 && local.starts_with("lvl") && local.ends_with("pPr"));
}

bool text_corpus_is_list_style(std::string_view local) {
  return local == "lstStyle" || local == "titleStyle" || local == "bodyStyle" ||
         local == "otherStyle" || local == "defaultTextStyle" || local == "notesStyle";
}

struct Counts {
  std::size_t paragraphs = 0, runs = 0, lists = 0, shapes = 0;
};

// Returns void because the ASSERT macros leave by a plain return. A failed one ends this part
// only, and the caller goes on to the next.
void check_part(const std::string& where, std::string_view xml, Counts& counts) {
  xml::Reader reader(xml);
  xml::NamespaceStack ns;
  for (;;) {
    auto ev = reader.next();
    ASSERT_TRUE(ev) << where;
    if (ev->kind == xml::EventKind::kEof) return;
    if (ev->kind == xml::EventKind::kEnd) {
      // Pops what the matching start tag pushed at the foot of the loop. Empty elements push
      // nothing there, as no end event follows them.
      ns.pop();
      continue;
    }
    if (ev->kind != xml::EventKind::kStart && ev->kind != xml::EventKind::kEmpty) continue;
    BindingList outside;
    // Taken before the element's own declarations are added. Those are part of the captured bytes,
    // so listing them as outside bindings would misstate what the element inherits when it is read
    // and written back.
    for (auto& [prefix, uri] : ns.top().bindings()) outside.push_back({prefix, uri});
    // Resolves the element's name with its own declarations in force, since a tag may declare the
    // very prefix it uses, but leaves the stack as it was.
    auto here = ns.derive(ev->tag());
    ASSERT_TRUE(here) << where;
    auto uri = xml::resolve_element_namespace(*here, ev->name());
    std::string_view local = qname_local(ev->name());
    bool dml = uri && *uri == kDrawingMlMainUri;
    // Starts at this tag and runs to the end of the part. A second reader captures the element
    // from here while the main one stays put, so nested elements are later checked by themselves:
    // a list style, then its lvl1pPr, then the defRPr in that.
    std::string_view rest = xml.substr(ev->offset);
    if (dml && is_paragraph_properties(local)) {
      xml::Reader sub(rest);
      auto start = sub.next();
      auto captured = capture_element(sub, *start);
      ASSERT_TRUE(captured) << where;
      auto p = read_paragraph_properties(*captured, scope_from_bindings(outside));
      ASSERT_TRUE(p) << where << ": " << to_string(p.error()) << "\n" << *captured;
      {
        // The canonical form on demand is the one of the record as read.
        auto sourceless = *p;
        // Without its source the record can be written only from the model, which gives the form
        // to compare with the one made on demand.
        sourceless.source_xml.reset();
        auto canonical = canonical_paragraph_properties(*p);
        ASSERT_TRUE(canonical) << where << ": " << to_string(canonical.error());
        EXPECT_EQ(*canonical, *write_paragraph_properties_to_bytes(sourceless)) << where;
      }
      std::string out;
      xml::Writer w(out);
      ASSERT_TRUE(write_paragraph_properties(*p, w, "a:" + std::string(local), outside)) << where;
      EXPECT_EQ(out, *captured) << where;
      // Rebuilt for an edit, everything else survives.
      auto edited = *p;
      // Picks a value that differs from the present one, whether that is right, something else or
      // unset. A fixed value would leave some paragraphs unedited. The source stays on the record,
      // so the writer has to notice the change itself.
      edited.algn = edited.algn == TextAlignment::kRight ? TextAlignment::kLeft : TextAlignment::kRight;
      std::string rebuilt;
      xml::Writer rw(rebuilt);
      ASSERT_TRUE(write_paragraph_properties(edited, rw, "a:" + std::string(local), outside)) << where;
      auto back = read_paragraph_properties(rebuilt, scope_from_bindings(outside));
      ASSERT_TRUE(back) << where << ": " << to_string(back.error()) << "\n" << rebuilt;
      EXPECT_EQ(back->algn, edited.algn) << where;
      EXPECT_EQ(back->children, p->children) << where;
      EXPECT_EQ(back->lnSpc_source, p->lnSpc_source) << where;
      EXPECT_EQ(back->bullet_source, p->bullet_source) << where;
      EXPECT_EQ(back->bullets, p->bullets) << where;
      EXPECT_EQ(back->marL, p->marL) << where;
      ++counts.paragraphs;
    } else if (dml && (local == "rPr" || local == "endParaRPr" || local == "defRPr")) {
      xml::Reader sub(rest);
      auto start = sub.next();
      auto captured = capture_element(sub, *start);
      ASSERT_TRUE(captured) << where;
      auto r = read_default_run_properties(*captured, scope_from_bindings(outside));
      ASSERT_TRUE(r) << where << ": " << to_string(r.error()) << "\n" << *captured;
      {
        auto sourceless = *r;
        sourceless.source_xml.reset();
        std::string fresh;
        xml::Writer fw(fresh);
        // Written as a:rPr in the record's own bindings, whatever the element was called, because
        // the canonical form is asked for with the record alone. An endParaRPr is thus compared
        // under the same name.
        ASSERT_TRUE(write_character_properties(sourceless, fw, "a:rPr", sourceless.scope_bindings))
            << where;
        auto canonical = canonical_character_properties(*r);
        ASSERT_TRUE(canonical) << where << ": " << to_string(canonical.error());
        EXPECT_EQ(*canonical, fresh) << where;
      }
      std::string out;
      xml::Writer w(out);
      auto written = write_character_properties(*r, w, "a:" + std::string(local), outside);
      ASSERT_TRUE(written) << where << ": " << to_string(written.error());
      EXPECT_EQ(out, *captured) << where;
      // Rebuilt from the model, it reads back the same.
      out.clear();
      auto rebuilt = *r;
      // Dropping the source forces a rebuild. With it in place, the unchanged record would give
      // its source bytes back, and the model would not be tested.
      rebuilt.source_xml.reset();
      ASSERT_TRUE(write_character_properties(rebuilt, w, "a:" + std::string(local), outside))
          << where;
      auto again = read_default_run_properties(out, scope_from_bindings(outside));
      ASSERT_TRUE(again) << where << ": " << to_string(again.error()) << "\n" << out;
      EXPECT_EQ(again->sz, r->sz) << where;
      EXPECT_EQ(again->b, r->b) << where;
      EXPECT_EQ(again->fill, r->fill) << where;
      EXPECT_EQ(again->latin, r->latin) << where;
      // The rebuilt tag may hold more kept attributes than the source did, so only a loss counts
      // as a failure.
      EXPECT_EQ(again->attributes.size() >= r->attributes.size(), true) << where;
      EXPECT_EQ(again->children, r->children) << where;
      // Only the start tag may differ; everything inside comes back byte for
      // byte.
      auto content_of = [](std::string_view e) {
        auto t = xml::parse_start_tag(e);
        // What follows the start tag is the children and the end tag: <a:rPr
        // b="1"><a:latin/></a:rPr> leaves <a:latin/></a:rPr>. An empty element has nothing after
        // its tag.
        return t->empty ? std::string_view{} : e.substr(t->text.size());
      };
      EXPECT_EQ(content_of(out), content_of(*captured)) << where;
      ++counts.runs;
    } else if (local == "spPr") {
      // Shape properties take their baseline the same way: on demand, from
      // the source read again in the bindings it was read in.
      xml::Reader sub(rest);
      // This branch does not ask for the DrawingML namespace, because the shape properties on a
      // slide are p:spPr.
      auto start = sub.next();
      auto captured = capture_element(sub, *start);
      ASSERT_TRUE(captured) << where;
      NamespaceBindings parent;
      for (const auto& b : outside) parent.emplace_back(b.prefix, b.uri);
      // Refused shape properties are the shape readers' to report.
      if (auto sp = read_shape_properties(*captured, parent)) {
        auto baseline = shape_properties_baseline(*sp);
        ASSERT_TRUE(baseline) << where;
        // The baseline is compared under the fixed name a:spPr, while the bytes for writing below
        // take the name used in the part, since they must match the source.
        EXPECT_EQ(*baseline, *shape_properties_to_xml(*sp, "a:spPr")) << where;
        auto back = shape_properties_bytes_for_write(*sp, ev->name());
        ASSERT_TRUE(back) << where;
        EXPECT_EQ(*back, *captured) << where;
        ++counts.shapes;
      }
    } else if (text_corpus_is_list_style(local)) {
      xml::Reader sub(rest);
      auto start = sub.next();
      auto captured = capture_element(sub, *start);
      ASSERT_TRUE(captured) << where;
      auto s = read_list_style_from_source(*captured, outside);
      ASSERT_TRUE(s) << where << ": " << to_string(s.error());
      {
        auto sourceless = *s;
        sourceless.source_xml.reset();
        std::string fresh;
        ASSERT_TRUE(write_list_style(sourceless, fresh, "a:lstStyle", sourceless.root_bindings))
            << where;
        auto canonical = canonical_list_style(*s);
        ASSERT_TRUE(canonical) << where << ": " << to_string(canonical.error());
        EXPECT_EQ(*canonical, fresh) << where;
      }
      std::string out;
      // Of the names accepted, lstStyle belongs to DrawingML and the others to PresentationML, so
      // titleStyle becomes p:titleStyle.
      std::string container = (local == "lstStyle" ? "a:" : "p:") + std::string(local);
      ASSERT_TRUE(write_list_style(*s, out, container, outside)) << where;
      auto again = read_list_style_from_source(out, outside);
      ASSERT_TRUE(again) << where << ": " << to_string(again.error());
      EXPECT_EQ(again->levels.size(), s->levels.size());
      for (std::size_t i = 0; i < s->levels.size(); ++i) {
        // Only the presence of a level is compared here. The levels' contents are checked when the
        // main reader reaches their own elements.
        EXPECT_EQ(again->levels[i].has_value(), s->levels[i].has_value()) << where;
      }
      EXPECT_EQ(out, *captured) << where;
      ++counts.lists;
    }
    // Done after the checks, so that the top of the stack was still the scope outside this element
    // while they ran.
    if (ev->kind == xml::EventKind::kStart) {
      ASSERT_TRUE(ns.push(ev->tag())) << where;
    }
  }
}

TEST(TextCorpus, RealTextPropertiesSurvive) {
  const auto decks = corpus_decks();
  if (decks.empty()) GTEST_SKIP() << "no corpus at " << QUARN_CORPUS_DIR;
  Counts counts;
  for (const auto& path : decks) {
    auto pkg = opc::read_package_from_path(path);
    // A package that cannot be read is passed over, not failed. The totals at the end make sure
    // that some were read.
    if (!pkg) continue;
    for (const auto& [name, bytes] : pkg->parts) {
      if (!is_text_part(name) || !bytes) continue;
      check_part(path.filename().string() + " " + name, *bytes, counts);
    }
  }
  // Each kind must have been met at least once, or its branch would have passed without running.
  EXPECT_GT(counts.paragraphs, 0u);
  EXPECT_GT(counts.runs, 0u);
  EXPECT_GT(counts.lists, 0u);
  EXPECT_GT(counts.shapes, 0u);
}

}  // namespace
}  // namespace quarn::dml
