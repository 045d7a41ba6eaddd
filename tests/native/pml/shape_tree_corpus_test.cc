// Real decks: every shape tree of every slide, layout, master and notes part
// reads; writing it, reading the output and writing again gives the same
// records and byte-identical text; every shape's text body, written from its
// typed model, gives back the bytes it was read from.

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "opc/package_reader.hh"
#include "dml/text_writer.hh"
#include "pml/namespaces.hh"
#include "pml/shape_reading.hh"
#include "pml/shape_tree.hh"
#include "test_support.hh"
#include "xml/namespace_scope.hh"
#include "xml/opaque.hh"

namespace quarn::pml {
namespace {

using testing::printed;

struct Found {
  std::string xml;
  NamespaceBindings bindings;
};

// The p:spTree of a part with the bindings in force at it.
std::optional<Found> find_shape_tree(std::string_view part) {
  xml::Reader reader(part);
  xml::NamespaceStack scopes;
  for (;;) {
    auto ev = reader.next();
    if (!ev || ev->kind == xml::EventKind::kEof) return std::nullopt;
    if (ev->kind == xml::EventKind::kEnd) {
      scopes.pop();
      continue;
    }
    if (ev->kind != xml::EventKind::kStart) continue;
    auto parent = scopes.top();
    auto scope = scopes.push(ev->tag());
    if (!scope) return std::nullopt;
    auto ns = xml::resolve_element_namespace(**scope, ev->name());
    if (ns && *ns == kPresentationMlNs && local_name(ev->name()) == "spTree") {
      auto sub = xml::capture_subtree(reader, *ev);
      if (!sub) return std::nullopt;
      return Found{std::string(sub->xml), snapshot_namespace_scope(parent)};
    }
  }
}

struct ShapeTreeCorpusCounts {
  int trees = 0, shapes = 0, text_bodies = 0;
};

// The p:txBody of every p:sp in the tree text, in document order, outside
// alternate content (whose shapes the records hold only in part).
std::vector<std::string> source_text_bodies(std::string_view tree, const NamespaceBindings& bindings) {
  std::vector<std::string> found;
  xml::Reader reader(tree);
  xml::NamespaceStack scopes(xml::new_namespace_scope(bindings));
  std::vector<bool> in_sp{false};  // per open element: is it a p:sp
  for (;;) {
    auto ev = reader.next();
    if (!ev || ev->kind == xml::EventKind::kEof) return found;
    if (ev->kind == xml::EventKind::kEnd) {
      (void)scopes.pop();
      in_sp.pop_back();
      continue;
    }
    if (ev->kind != xml::EventKind::kStart && ev->kind != xml::EventKind::kEmpty) continue;
    auto scope = scopes.derive(ev->tag());
    if (!scope) return found;
    auto ns = xml::resolve_element_namespace(*scope, ev->name());
    std::string_view local = local_name(ev->name());
    bool skip = (ns == kMarkupCompatibilityNs && local == "AlternateContent") ||
                (in_sp.back() && ns == kPresentationMlNs && local == "txBody");
    if (skip) {
      std::string text;
      if (ev->kind == xml::EventKind::kEmpty) {
        text = xml::serialize_empty_tag(ev->tag());
      } else {
        auto sub = xml::capture_subtree(reader, *ev);
        if (!sub) return found;
        text = std::string(sub->xml);
      }
      if (local == "txBody") found.push_back(std::move(text));
      continue;
    }
    if (ev->kind == xml::EventKind::kStart) {
      if (!scopes.push(ev->tag())) return found;
      in_sp.push_back(ns == kPresentationMlNs && local == "sp");
    }
  }
}

// The text bodies of the records, written from the model, in the same order.
void written_text_bodies(const std::vector<ShapeElement>& children, std::vector<std::string>& out) {
  for (const auto& c : children) {
    if (const auto* g = c.group()) written_text_bodies(g->children, out);
    const auto* sp = c.sp();
    if (!sp || !sp->text_body) continue;
    auto text = dml::write_text_body(**sp->text_body, "p:txBody", bindings_inside_shape(sp->attributes));
    out.push_back(text ? *text : "(unwritable)");
  }
}

void count_shapes(const std::vector<ShapeElement>& children, ShapeTreeCorpusCounts& counts) {
  for (const auto& c : children) {
    ++counts.shapes;
    if (const auto* g = c.group()) count_shapes(g->children, counts);
  }
}

void shape_tree_corpus_check_part(const std::string& name, std::string_view bytes, ShapeTreeCorpusCounts& counts) {
  SCOPED_TRACE(name);
  auto found = find_shape_tree(bytes);
  if (!found) return;
  auto tree = read_slide_shape_tree(found->xml, found->bindings);
  ASSERT_TRUE(tree) << printed(tree);
  ++counts.trees;
  count_shapes(tree->children, counts);
  std::vector<std::string> written;
  written_text_bodies(tree->children, written);
  auto source = source_text_bodies(found->xml, found->bindings);
  EXPECT_EQ(written.size(), source.size());
  for (std::size_t i = 0; i < written.size() && i < source.size(); ++i) EXPECT_EQ(written[i], source[i]);
  counts.text_bodies += static_cast<int>(written.size());
  std::string first;
  xml::Writer w1(first);
  ASSERT_TRUE(write_group_shape(w1, GroupRootKind::SpTree, *tree, false));
  auto again = read_slide_shape_tree(first, found->bindings);
  ASSERT_TRUE(again) << printed(again) << "\n" << first;
  EXPECT_TRUE(*again == *tree);
  std::string second;
  xml::Writer w2(second);
  ASSERT_TRUE(write_group_shape(w2, GroupRootKind::SpTree, *again, false));
  EXPECT_EQ(first, second);
  // A standalone fragment carries every binding it needs.
  auto standalone = shape_tree_to_xml(*tree);
  ASSERT_TRUE(standalone) << printed(standalone);
  auto alone = read_slide_shape_tree(*standalone, {});
  ASSERT_TRUE(alone) << printed(alone);
  EXPECT_EQ(alone->children.size(), tree->children.size());
}

TEST(ShapeTreeCorpus, EveryTreeRoundTrips) {
  const std::filesystem::path dir(QUARN_CORPUS_DIR);
  if (!std::filesystem::exists(dir)) GTEST_SKIP() << "no corpus at " << QUARN_CORPUS_DIR;
  static const std::regex kPart(
      "/ppt/(slides/slide|slideLayouts/slideLayout|slideMasters/slideMaster|notesSlides/notesSlide|"
      "notesMasters/notesMaster|handoutMasters/handoutMaster)[0-9]+\\.xml");
  ShapeTreeCorpusCounts counts;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (entry.path().extension() != ".pptx") continue;
    SCOPED_TRACE(entry.path().filename().string());
    auto package = opc::read_package_from_path(entry.path());
    if (!package) continue;  // decks the package layer refuses are not ours to judge
    for (const auto& [name, buffer] : package->parts)
      if (std::regex_match(name, kPart)) shape_tree_corpus_check_part(name, *buffer, counts);
  }
  EXPECT_GT(counts.trees, 100);
  EXPECT_GT(counts.shapes, counts.trees);
  EXPECT_GT(counts.text_bodies, 1000);
}

}  // namespace
}  // namespace quarn::pml
