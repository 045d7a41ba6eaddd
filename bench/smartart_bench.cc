// Loading the four parts of every SmartArt frame of the corpus decks that
// hold them, one frame at a time, and the largest layout definition alone.
// Prints medians over repeated runs. Release build, one core:
//   cmake -B build/rel -DCMAKE_BUILD_TYPE=Release -DQUARN_BENCH=ON && cmake --build build/rel
//   build/rel/bench/smartart_bench            (everything)
//   build/rel/bench/smartart_bench loading    (part loading per frame only)
//   build/rel/bench/smartart_bench engine     (emission, topology, evaluation)
//   build/rel/bench/smartart_bench engine list1.xml   (one family's emission)
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <cstdio>
#include <filesystem>
#include <regex>
#include <vector>

#include "opc/package_reader.hh"
#include "pml/slide_part_shape_tree.hh"
#include "pml/slide_reader.hh"
#include <fstream>
#include <sstream>

#include "pml/shape_id.hh"
#include "smartart/emission.hh"
#include "smartart/engine.hh"
#include "smartart/frame_geometry.hh"
#include "smartart/frame_render.hh"
#include "smartart/instruction_digest.hh"
#include "smartart/interpreter.hh"
#include "smartart/part_loading.hh"
#include "smartart/topology_profiles.hh"
#include "thread_cpu.hh"

namespace {

using Clock = std::chrono::steady_clock;

// Takes the vector by value, so the caller's order is left alone and main can still search the
// same list for its slowest entry. An empty list gives 0 instead of an index out of range, as
// happens when no part of a kind was found.
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

using quarn::bench::thread_cpu_ms;

// The median time on the CPU (the machine is shared, so wall time mostly
// measures the other processes); QUARN_BENCH_WALL=1 asks for wall time,
// QUARN_BENCH_MIN=1 for the fastest run instead of the median (steadier
// when other processes compete for the caches).
template <class F>
double time_ms(F&& f, int runs) {
  // Only the presence of the variable counts, so setting it to 0 also selects wall time. The
  // answer is kept in a static and not looked up again on later calls with the same callable type.
  static const bool wall = std::getenv("QUARN_BENCH_WALL") != nullptr;
  std::vector<double> t;
  for (int i = 0; i < runs; ++i) {
    // Both clocks are read before every run, and the choice between them is made only when the
    // result is stored.
    const auto start = Clock::now();
    const double cpu = thread_cpu_ms();
    f();
    t.push_back(wall ? std::chrono::duration<double, std::milli>(Clock::now() - start).count()
                     : thread_cpu_ms() - cpu);
  }
  // Needs at least one run, since the minimum of an empty list cannot be dereferenced; the calls
  // here ask for 11 or more.
  if (std::getenv("QUARN_BENCH_MIN")) return *std::min_element(t.begin(), t.end());
  return median(std::move(t));
}

// A file that cannot be opened yields an empty string and no message, so the caller learns of it
// only from what the parser makes of the text.
std::string read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The engine's own figures: each reference family drawn with three nodes,
// the topology at its bounds, evaluation at its work bound, and the checks
// of a 64-deep tree.
void bench_engine(const quarn::opc::OpcPackage& deck, std::string_view only_family = {}) {
  using namespace quarn;
  // One document point, 0, with the nodes 1, 2 and 3 directly below it. The edits further down
  // search for exact pieces of this text: if its spelling changes, those strings must change too,
  // because a failed find makes replace throw.
  const char* model_xml =
      R"(<dgm:dataModel xmlns:dgm="http://schemas.openxmlformats.org/drawingml/2006/diagram" )"
      R"(xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main"><dgm:ptLst>)"
      R"(<dgm:pt modelId="0" type="doc"><dgm:spPr/></dgm:pt>)"
      R"(<dgm:pt modelId="1"><dgm:t><a:bodyPr/><a:lstStyle/><a:p><a:r><a:rPr lang="en-US"/><a:t>Alpha</a:t></a:r></a:p></dgm:t></dgm:pt>)"
      R"(<dgm:pt modelId="2"><dgm:t><a:bodyPr/><a:lstStyle/><a:p><a:r><a:rPr lang="en-US"/><a:t>Beta</a:t></a:r></a:p></dgm:t></dgm:pt>)"
      R"(<dgm:pt modelId="3"><dgm:t><a:bodyPr/><a:lstStyle/><a:p><a:r><a:rPr lang="en-US"/><a:t>Gamma</a:t></a:r></a:p></dgm:t></dgm:pt>)"
      R"(</dgm:ptLst><dgm:cxnLst><dgm:cxn modelId="c1" srcId="0" destId="1"/><dgm:cxn modelId="c2" srcId="0" destId="2" srcOrd="1"/>)"
      R"(<dgm:cxn modelId="c3" srcId="0" destId="3" srcOrd="2"/></dgm:cxnLst></dgm:dataModel>)";
  // The deck must hold both parts under these names, as the results are dereferenced without a
  // test. If either fails to parse, the function returns without printing any figures.
  auto quick = smartart::read_smartart_quick_style(*opc::part_bytes(deck, "/ppt/diagrams/quickStyle1.xml"));
  auto colours = smartart::read_smartart_colors(*opc::part_bytes(deck, "/ppt/diagrams/colors1.xml"));
  if (!quick || !colours) return;
  dml::Transform2D frame;
  // Position and size are in EMU, 914,400 to the inch, so the width of 7,315,200 is 8 inches.
  frame.off = dml::Point2D{838200, 1253067};
  frame.ext = dml::Size2D{7315200, 5418667};
  // hierarchy1 draws a root with two children.
  std::string hierarchy_xml = model_xml;
  const std::string flat = R"(<dgm:cxn modelId="c2" srcId="0" destId="2" srcOrd="1"/>)";
  // Moves node 2 from the document point to node 1 and restarts its order at 0; node 3 follows
  // with order 1. The connections then read 0 to 1, 1 to 2 and 1 to 3.
  hierarchy_xml.replace(hierarchy_xml.find(flat), flat.size(), R"(<dgm:cxn modelId="c2" srcId="1" destId="2" srcOrd="0"/>)");
  const std::string flat3 = R"(<dgm:cxn modelId="c3" srcId="0" destId="3" srcOrd="2"/>)";
  hierarchy_xml.replace(hierarchy_xml.find(flat3), flat3.size(), R"(<dgm:cxn modelId="c3" srcId="1" destId="3" srcOrd="1"/>)");
  // matrix1 and CircleRelationship show the first node's text only, so the
  // others carry none: a text they left out would refuse the drawing.
  std::string first_text_xml = model_xml;
  for (const char* text : {"Beta", "Gamma"}) {
    const std::string body = std::string(R"(<dgm:t><a:bodyPr/><a:lstStyle/><a:p><a:r><a:rPr lang="en-US"/><a:t>)") +
                             text + "</a:t></a:r></a:p></dgm:t>";
    // Only the text body is replaced, by an empty property element. The points and their
    // connections stay, so these families are still laid out with three nodes.
    first_text_xml.replace(first_text_xml.find(body), body.size(), "<dgm:spPr/>");
  }
  for (const char* file : {"list1.xml", "matrix1.xml", "pyramid1.xml", "cycle1.xml", "hierarchy1.xml",
                           "CircleRelationship.xml"}) {
    if (!only_family.empty() && only_family != file) continue;
    const std::string_view name = file;
    smartart::SmartArtParts parts;
    // hierarchy1 gets the rewired model, matrix1 and CircleRelationship the one with a single
    // text, and the other three families the flat model as written.
    parts.data = *pml::read_diagram_data_model(name == "hierarchy1.xml" ? hierarchy_xml
                                               : name == "matrix1.xml" || name == "CircleRelationship.xml"
                                                   ? first_text_xml
                                                   : std::string(model_xml));
    // Layouts come from the source tree, while the styles and colours come from the deck. A family
    // whose layout does not parse is skipped and the loop goes on to the next.
    auto layout = smartart::read_smartart_layout(read_file(std::filesystem::path(QUARN_SOURCE_DIR) / "data/smartart" / file));
    if (!layout) continue;
    parts.layout = std::move(*layout);
    // Style and colours are copied, not moved, because the next family needs them again.
    parts.quick_style = *quick;
    parts.colors = *colours;
    // Once a run fails this stays false, and the short circuit below skips the drawing in all
    // later runs. A time printed with "(not drawn)" is therefore not the cost of a drawing.
    bool drawn = true;
    const double us = 1000 * time_ms([&] {
      // A new allocator for each run, so that ids handed out in one run do not carry over into the
      // next.
      pml::UsedShapeIds allocator;
      drawn = drawn && smartart::write_smartart_shapes(frame, 2, "Diagram", allocator, parts).has_value();
    }, 201);
    const auto bounds = smartart::smartart_frame_bounds(frame);
    const double layout_us = 1000 * time_ms([&] {
      (void)smartart::lay_out_smartart(*parts.data, *parts.layout, parts.quick_style->labels,
                                       parts.colors->typed_labels, *bounds);
    }, 201);
    std::printf("write_smartart_shapes %s: median %.1f us%s (lay_out_smartart alone %.1f us)\n", file, us,
                drawn ? "" : " (not drawn)", layout_us);
  }

  // 1,024 points and 4,096 connections: a chain with every node linked to
  // up to four later ones.
  std::vector<smartart::SmartArtTopologyNode> nodes;
  std::vector<smartart::SmartArtTopologyEdge> edges;
  for (int i = 0; i < 1024; ++i) nodes.push_back({"n" + std::to_string(i), nullptr});
  // Nodes 0 to 1019 get four connections each, which makes 4,080, and the last ones get 3, 2, 1
  // and 0, so this loop ends at 4,086.
  for (int i = 0; i < 1024 && edges.size() < 4096; ++i) {
    for (int k = 1; k <= 4 && edges.size() < 4096; ++k) {
      if (i + k < 1024) edges.push_back({"n" + std::to_string(i), "n" + std::to_string(i + k), uint32_t(k), 0});
    }
  }
  // Fills the remaining ten places with connections from n0 to n1023 down to n1014. None of them
  // repeats a pair from the chain, where n0 reaches only n1 to n4.
  for (int i = 0; edges.size() < 4096; ++i) edges.push_back({"n0", "n" + std::to_string(1023 - i % 900), 9, uint32_t(i)});
  const double topology_ms = time_ms([&] {
    // Every run works on its own copies of both lists, and copying them is part of the measured
    // time.
    auto n = nodes;
    auto e = edges;
    (void)smartart::build_smartart_topology(n, e, {});
  }, 21);
  std::printf("build_smartart_topology (1024 points, %zu connections): median %.3f ms\n", edges.size(), topology_ms);

  // A root whose forEach spends every work step: 1 + 1 collection steps for
  // the root and the loop, its shape once, then evaluation passes.
  pml::DiagramRenderInstruction shape{pml::DiagramRenderInstructionKind::Shape, "", {}, {}};
  pml::DiagramRenderInstruction loop{pml::DiagramRenderInstructionKind::ForEach, "", {{"axis", "ch"}, {"cnt", "1024"}},
                                     std::vector<pml::DiagramRenderInstruction>(63, shape)};
  pml::DiagramRenderInstruction root{pml::DiagramRenderInstructionKind::LayoutNode, "", {}, {loop}};
  std::string outcome;
  const double work_ms = time_ms([&] {
    auto r = smartart::evaluate_program_counts(root, 1024);
    // An error is an accepted result here: its text is printed beside the time and shows how the
    // evaluation ended.
    outcome = r ? "evaluated" : r.error();
  }, 21);
  std::printf("evaluation at the work bound: median %.3f ms (%s)\n", work_ms, outcome.c_str());

  // A 64-deep tree of layout nodes: structural checks, interpreter, profile walk.
  pml::DiagramRenderInstruction deep{pml::DiagramRenderInstructionKind::LayoutNode, "", {}, {}};
  // Each turn wraps the tree built so far in a new parent. With the innermost node that makes a
  // chain of 65 nodes, nested 64 levels below the root.
  for (int i = 0; i < 64; ++i) {
    deep = pml::DiagramRenderInstruction{pml::DiagramRenderInstructionKind::LayoutNode, "", {}, {std::move(deep)}};
  }
  const pml::SmartArtLayoutFamily list1{pml::SmartArtLayoutFamily::Kind::List1, ""};
  // The three passes share one measurement, so the printed figure is their sum.
  const double deep_ms = time_ms([&] {
    (void)smartart::check_instruction_tree(deep, 0);
    (void)smartart::interpret_layout_definition(list1, deep, 3, std::nullopt, "layoutNode[0]");
    (void)smartart::select_topology_family(list1, deep);
  }, 201);
  std::printf("checks, interpreter and profile walk of a 64-deep tree: median %.3f ms\n", deep_ms);
}

}  // namespace

int main(int argc, char** argv) {
  using namespace quarn;
  // "loading" or "engine" runs only that half (for a profiler); nothing runs both.
  const std::string_view only = argc > 1 ? argv[1] : "";
  if (only == "engine") {
    // A deck that cannot be read merely leaves this half out, and the status is still 0. Without a
    // second argument the family name is empty, which selects all of them.
    if (auto deck = opc::read_package_from_path(std::filesystem::path(QUARN_CORPUS_DIR) / "SmartArt.pptx"))
      bench_engine(*deck, argc > 2 ? argv[2] : "");
    return 0;
  }
  // Any word other than "engine" and "loading" has the same effect as no argument.
  const bool loading_only = only == "loading";
  const char* decks[] = {"SmartArt.pptx",  "smartart-simple.pptx", "stress021.pptx", "stress022.pptx",
                         "60810.pptx",     "customGeo.pptx",       "ae.ac.uaeu.faculty_nafaachbili_GeomLec1.pptx"};
  // The whole part name has to match, so /ppt/slides/slide12.xml is taken and its relationship
  // part under _rels is not.
  static const std::regex kSlide("/ppt/slides/slide[0-9]+\\.xml");
  std::vector<double> per_frame;
  std::vector<double> render_per_frame;
  // Each part kind alone, per part read: data, layout, quick style, colours.
  std::vector<double> per_kind[4];
  // The order of these patterns is shared with per_kind, the switch that picks the reader and the
  // printed labels; all four must change together. The digits are optional, so a part named
  // data.xml matches as well.
  static const std::regex kKinds[4] = {std::regex("/ppt/diagrams/data[0-9]*\\.xml"),
                                       std::regex("/ppt/diagrams/layout[0-9]*\\.xml"),
                                       std::regex("/ppt/diagrams/quickStyle[0-9]*\\.xml"),
                                       std::regex("/ppt/diagrams/colors[0-9]*\\.xml")};
  double largest_layout_ms = 0;
  double digest_ms = 0;
  size_t largest_layout = 0;
  for (const char* deck : decks) {
    auto package = opc::read_package_from_path(std::filesystem::path(QUARN_CORPUS_DIR) / deck);
    if (!package) {
      std::fprintf(stderr, "cannot read %s\n", deck);
      return 1;
    }
    for (const auto& [name, buffer] : package->parts) {
      // A running maximum: each layout larger than those before it is measured at once and
      // overwrites the earlier figure, so after the last deck the figure belongs to the largest.
      // Among equal sizes the first one stays.
      if (!loading_only && name.starts_with("/ppt/diagrams/layout") && buffer->size() > largest_layout) {
        largest_layout = buffer->size();
        const std::string bytes = *buffer;
        largest_layout_ms = time_ms([&] { (void)smartart::read_smartart_layout(bytes); }, 51);
        // This parse is not timed; it supplies the instruction tree for the digest. The tree may
        // be absent even when the parse succeeds, hence the second test. The reference taken below
        // is valid only while d lives.
        if (auto d = smartart::read_smartart_layout(bytes); d && d->render_projection.root) {
          const auto& root = *d->render_projection.root;
          digest_ms = time_ms([&] {
            (void)smartart::instruction_tree_digest(root);
            (void)smartart::select_topology_family(d->family, root);
          }, 201);
        }
      }
      const std::string part = *buffer;
      for (int k = 0; k < 4 && !loading_only; ++k) {
        if (!std::regex_match(name, kKinds[k])) continue;
        per_kind[k].push_back(time_ms([&] {
          switch (k) {
            case 0: (void)pml::read_diagram_data_model(part); break;
            case 1: (void)smartart::read_smartart_layout(part); break;
            case 2: (void)smartart::read_smartart_quick_style(part); break;
            default: (void)smartart::read_smartart_colors(part); break;
          }
        }, 11));
      }
      if (!std::regex_match(name, kSlide)) continue;
      auto slide = pml::parse_slide_part(pml::SharedBytes(buffer, 0, buffer->size()));
      // Slides that do not parse, or that hold no diagram frame, are passed over and do not enter
      // the frame count.
      if (!slide) continue;
      auto tree = pml::shared_shape_tree(slide->common);
      if (!tree) continue;
      const auto frames = smartart::collect_diagram_frames((*tree)->children);
      if (frames.empty()) continue;
      const double ms = time_ms([&] { (void)smartart::load_smartart_parts(*package, name, (*tree)->children); }, 21);
      // One call loads the parts for all frames of the slide, so its time is shared out evenly: 6
      // ms for three frames adds three entries of 2 ms. The slowest frame printed at the end is
      // thus a slide's average.
      for (size_t i = 0; i < frames.size(); ++i) per_frame.push_back(ms / double(frames.size()));
      if (loading_only) continue;
      // Loaded once more outside the clock, so the rendering figure below does not include the
      // loading.
      const smartart::SmartArtMap map = smartart::load_smartart_parts(*package, name, (*tree)->children);
      const double render_ms = time_ms([&] {
        // Rendering works on the children it is given, so each run starts from its own copy of the
        // tree. The used ids are collected from that copy before rendering, so the allocator knows
        // what the slide already holds.
        pml::GroupShape copy = **tree;
        pml::UsedShapeIds allocator = pml::collect_used_shape_ids(copy);
        smartart::SmartArtRenderOutcome outcome;
        smartart::render_smartart_frame(copy.children, map, allocator, outcome);
      }, 21);
      for (size_t i = 0; i < frames.size(); ++i) render_per_frame.push_back(render_ms / double(frames.size()));
    }
  }
  std::printf("frames: %zu\n", per_frame.size());
  std::printf("median per frame (four parts): %.3f ms, slowest %.3f ms\n", median(per_frame),
              per_frame.empty() ? 0 : *std::max_element(per_frame.begin(), per_frame.end()));
  const char* kinds[4] = {"data", "layout", "quick style", "colours"};
  for (int k = 0; k < 4; ++k)
    std::printf("median %s part: %.3f ms (%zu parts)\n", kinds[k], median(per_kind[k]), per_kind[k].size());
  std::printf("largest layout definition (%zu bytes): %.3f ms\n", largest_layout, largest_layout_ms);
  std::printf("digest and profile walk of that definition: %.3f ms\n", digest_ms);
  std::printf("render_smartart_frame per corpus frame (parts loaded, tree copy included): median %.3f ms, slowest %.3f ms\n",
              median(render_per_frame),
              render_per_frame.empty() ? 0 : *std::max_element(render_per_frame.begin(), render_per_frame.end()));
  if (loading_only) return 0;
  // The engine's figures come last and use a single deck, here with no family filter.
  if (auto deck = opc::read_package_from_path(std::filesystem::path(QUARN_CORPUS_DIR) / "SmartArt.pptx")) bench_engine(*deck);
  return 0;
}
