// The part index changes no result: every element of real and crafted
// diagram parts is read alike with and without it (fragments, first-tag
// services and errors), and the four part readers give equal models and
// equal refusals both ways.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "opc/package_reader.hh"
#include "pml/diagram_data.hh"
#include "pml/diagram_index.hh"
#include "pml/layout_definition.hh"
#include "pml/style_labels.hh"
#include "smartart/part_loading.hh"
#include "xml/attributes.hh"

namespace quarn::smartart {
namespace {

// The main check reads one text twice, first with a DiagramIndexBypass alive and then without it,
// and compares what comes out. walk_part and the dump overloads turn results and errors into
// strings, so a refusal must match by its message as well. Corpus and crafted parts both go
// through expect_same_both_ways. The tests after them look at attribute values, at the views the
// index answers for, and at the bindings and text of style labels.
const char* const kPartIndexDecks[] = {"SmartArt.pptx",   "smartart-simple.pptx", "stress021.pptx",
                              "stress022.pptx",  "60810.pptx",           "customGeo.pptx",
                              "ae.ac.uaeu.faculty_nafaachbili_GeomLec1.pptx"};

// Two literals joined into one run of attributes for a start tag; the space at the end of the
// first keeps the declarations apart.
constexpr std::string_view kNs =
    R"(xmlns:dgm="http://schemas.openxmlformats.org/drawingml/2006/diagram" )"
    R"(xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main")";

template <class T>
std::string part_index_outcome(const pml::Result<T>& r) {
  // Success is reduced to "ok", so the value behind it has to be compared separately where it
  // matters.
  return r ? std::string("ok") : xml::to_string(r.error());
}

// The brackets keep element borders visible: a and b give [a][b], not [ab], and a list with one
// empty string gives [] while an empty list gives nothing.
std::string join(const std::vector<std::string>& v) {
  std::string s;
  for (const auto& x : v) s += "[" + x + "]";
  return s;
}

std::string join(const std::vector<std::pair<std::string, std::string>>& v) {
  std::string s;
  for (const auto& [k, x] : v) s += "{" + k + "=" + x + "}";
  return s;
}

// Spells out the bindings in force, so two scopes compare by content and not by how they are
// stored.
std::string bindings(const pml::NamespaceScope& scope) {
  std::string s;
  for (const auto& [p, u] : pml::snapshot_namespace_scope(scope)) s += p + "=" + u + ";";
  return s;
}

// Everything the raw-element services make of a text and, for an element,
// of each of its children in turn.
void walk(std::string_view raw, const pml::NamespaceScope& scope, std::string& out, int depth) {
  // There are two levels to unpack: an error prints its message, and a read that finds no name
  // prints a dash, so the two stay distinct in the output.
  auto name = pml::raw_element_local_name(raw);
  out += "name:" + (name ? (*name ? **name : std::string("-")) : xml::to_string(name.error())) + "\n";
  auto uri = pml::raw_element_namespace(raw, scope);
  out += "uri:" + (uri ? (*uri ? **uri : std::string("-")) : xml::to_string(uri.error())) + "\n";
  // Asks for the element's own name in the diagram namespace, so the answer turns on the namespace
  // alone; "x" is used when there is no name.
  auto is = pml::first_element_is(raw, scope, pml::kDiagramNs, name && *name ? **name : "x");
  out += "is:" + (is ? std::string(*is ? "yes" : "no") : xml::to_string(is.error())) + "\n";
  // Without a name there is nothing to collect, which ends the walk at children such as text. The
  // depth limit bounds the recursion: elements at depth 64 are still collected, those at 65 only
  // get the lines above.
  if (!name || !*name || depth > 64) return;
  // A wrong name and a namespace check first, then the reading itself.
  out += "wrong:" + part_index_outcome(pml::collect_diagram_elements(raw, "zz", std::nullopt, scope)) + "\n";
  out += "dgm:" + part_index_outcome(pml::collect_diagram_elements(raw, **name, pml::kDiagramNs, scope)) + "\n";
  // No namespace is required here, so drawing elements are walked as well as diagram ones.
  auto f = pml::collect_diagram_elements(raw, **name, std::nullopt, scope);
  if (!f) {
    out += "error:" + xml::to_string(f.error()) + "\n";
    return;
  }
  // The scope goes into the text too, so a prefix bound differently shows up even where the
  // fragments are equal.
  out += "root:" + std::string(f->root) + (f->self_closing ? " empty" : "") + " scope:" + bindings(f->scope) + "\n";
  for (auto child : f->children) {
    out += "child:" + std::string(child) + "\n";
    // The child gets the scope of this element, so a prefix declared on an ancestor still
    // resolves.
    walk(child, f->scope, out, depth + 1);
  }
}

std::string walk_part(std::string_view bytes) {
  std::string out;
  // Asks for a name the root is not expected to have, to record how the mismatch is refused.
  auto root = pml::collect_diagram_elements(bytes, "zz", std::nullopt, {});
  out += "root:" + part_index_outcome(root) + "\n";
  // The root's own name, whatever it is, then every child below it.
  xml::Reader reader(bytes);
  // Skips the prolog to reach the root's name. A read error or the end of the text stops the
  // search, so a part holding only a comment leaves just the line written above.
  for (;;) {
    auto ev = reader.next();
    if (!ev || ev->kind == xml::EventKind::kEof) break;
    if (!ev->is_element()) continue;
    auto f = pml::collect_diagram_elements(bytes, pml::local_name(ev->name()), std::nullopt, {});
    out += "part:" + part_index_outcome(f) + "\n";
    if (f)
      for (auto child : f->children) walk(child, f->scope, out, 0);
    break;
  }
  return out;
}

// Leaves the render tree out, since expect_same_both_ways compares it as a value. The string holds
// the flat projections, or the message of the error.
std::string dump(const pml::Result<SmartArtLayoutDefinition>& d) {
  if (!d) return "error:" + xml::to_string(d.error());
  std::string s = "id:" + d->unique_id.value_or("-") + " title:" + d->title.value_or("-") + " cats:" +
                  join(d->categories) + " family:" + pml::layout_family_name(d->family) + "\nalg:" +
                  join(d->layout_projection.algorithm_types) + " constr:" + join(d->layout_projection.constraint_types);
  for (const auto& a : d->render_projection.algorithms) s += "\nrender alg " + a.type + join(a.parameters);
  for (const auto& c : d->render_projection.constraints) s += "\nconstr " + join(c);
  for (const auto& r : d->render_projection.rules) s += "\nrule " + join(r);
  return s;
}

// Segments and gaps get a line of their own even when empty, so content that moves from one gap to
// the next changes the text.
std::string dump(const pml::Result<pml::DiagramDataModel>& m) {
  if (!m) return "error:" + xml::to_string(m.error());
  std::string s = "drawing:" + m->drawing_relationship_id.value_or("-") + " root:" + join(m->root_attributes);
  for (const auto& seg : m->root_segments) s += "\nsegment " + join(seg);
  for (const auto& gap : m->point_gaps) s += "\npoint gap " + join(gap);
  for (const auto& gap : m->connection_gaps) s += "\nconnection gap " + join(gap);
  for (const auto& p : m->points) {
    // The parsed text counts here as present or absent, next to its raw form; the question mark
    // means text with no raw form.
    s += "\npoint " + p.model_id + join(p.attributes) + join(p.text_attributes) + join(p.before_text) +
         join(p.after_text) + (p.text ? " text " + p.text_raw.value_or("?") : " no text");
  }
  for (const auto& c : m->connections) {
    // The type is the enumerator's number followed by the text in other, so connections that share
    // a kind but differ in other stay apart.
    s += "\nconnection " + c.raw + " id " + c.model_id + " " + c.src_id + ">" + c.dest_id + " type " +
         std::to_string(int(c.connection_type.kind)) + c.connection_type.other + " ord " + std::to_string(c.src_ord) +
         "/" + std::to_string(c.dest_ord);
  }
  return s;
}

std::string dump(const pml::Result<SmartArtQuickStyle>& q) {
  if (!q) return "error:" + xml::to_string(q.error());
  std::string s = "id:" + q->unique_id.value_or("-");
  for (const auto& l : q->labels) {
    s += "\nlabel " + l.name;
    // A label without a style prints its name alone, which differs from a style with every index
    // missing.
    if (!l.style) continue;
    // The dash keeps a missing index apart from index 0.
    auto num = [](const std::optional<uint32_t>& v) { return v ? std::to_string(*v) : std::string("-"); };
    s += " ln " + num(l.style->line_index) + " fill " + num(l.style->fill_index) + " effect " +
         num(l.style->effect_index) + " font " + l.style->font_index.value_or("-") +
         (l.style->font_color ? " colour" : " no colour");
  }
  return s;
}

// labels are printed in full, but typed_labels just as four counts in the order fill, line,
// effect, text fill: two fills and one line give 2/1/0/0. The colours behind the counts are
// compared in expect_same_both_ways.
std::string dump(const pml::Result<SmartArtColors>& c) {
  if (!c) return "error:" + xml::to_string(c.error());
  std::string s = "id:" + c->unique_id.value_or("-");
  for (const auto& l : c->labels) s += "\nlabel " + l.name + join(l.fill) + join(l.line) + join(l.effect) + join(l.text_fill);
  for (const auto& t : c->typed_labels) {
    s += "\ntyped " + t.name + " " + std::to_string(t.fill_colors.size()) + "/" + std::to_string(t.line_colors.size()) +
         "/" + std::to_string(t.effect_colors.size()) + "/" + std::to_string(t.text_fill_colors.size());
  }
  return s;
}

// One text read both ways by everything that reads it; typed values that
// the dumps above summarise are compared whole.
void expect_same_both_ways(const std::string& bytes) {
  // Slot 0 holds the reading under the bypass, slot 1 the one without it.
  std::string walked[2];
  std::string read[2];
  // These start out as errors and are replaced in the loop; a default Result would hold an empty
  // layout that looks like a successful read.
  pml::Result<SmartArtLayoutDefinition> layouts[2] = {std::unexpected(xml::invalid_value_error("")),
                                                      std::unexpected(xml::invalid_value_error(""))};
  pml::Result<SmartArtQuickStyle> quick[2] = {std::unexpected(xml::invalid_value_error("")),
                                              std::unexpected(xml::invalid_value_error(""))};
  pml::Result<SmartArtColors> colors[2] = {std::unexpected(xml::invalid_value_error("")),
                                           std::unexpected(xml::invalid_value_error(""))};
  for (int indexed = 0; indexed < 2; ++indexed) {
    // Declared in the loop body, so it lasts through the part readers below as well as the walk,
    // and is gone before the next pass.
    std::optional<pml::DiagramIndexBypass> bypass;
    // With the bypass alive, the expectation inside the block comes down to active_diagram_index()
    // being null. In the second pass it holds either way, because a part that does not read whole
    // may have no index.
    if (!indexed) bypass.emplace();
    {
      // Serves the walk alone: it ends with the inner block, before the part readers run.
      pml::ActiveDiagramIndex index(bytes);
      // Indexed (when the part reads whole): every lookup below is served.
      EXPECT_EQ(pml::active_diagram_index() != nullptr && indexed, pml::active_diagram_index() != nullptr);
      walked[indexed] = walk_part(bytes);
    }
    // The readers get the text whatever kind of part it is, so a colours part is also read as a
    // layout, and the refusals must agree too.
    layouts[indexed] = read_smartart_layout(bytes);
    quick[indexed] = read_smartart_quick_style(bytes);
    colors[indexed] = read_smartart_colors(bytes);
    read[indexed] = dump(pml::read_diagram_data_model(bytes)) + "\n" + dump(layouts[indexed]) + "\n" +
                    dump(quick[indexed]) + "\n" + dump(colors[indexed]);
  }
  EXPECT_EQ(walked[0], walked[1]);
  EXPECT_EQ(read[0], read[1]);
  // If one side alone fails, the dumps have already differed: one starts with "error:" and the
  // other with "id:".
  if (layouts[0] && layouts[1]) {
    EXPECT_EQ(layouts[0]->render_projection.root, layouts[1]->render_projection.root);
  }
  if (quick[0] && quick[1]) {
    for (size_t i = 0; i < quick[0]->labels.size(); ++i) {
      const auto& a = quick[0]->labels[i].style;
      const auto& b = quick[1]->labels[i].style;
      // A style found on one side only already shows in the dumps, which print indexes just for
      // labels that have one.
      if (a && b) {
        EXPECT_EQ(a->font_color, b->font_color);
      }
    }
  }
  // The dumps hold counts of the typed colours, so equal numbers of different colours would pass
  // without this.
  if (colors[0] && colors[1]) {
    for (size_t i = 0; i < colors[0]->typed_labels.size(); ++i) {
      const auto& a = colors[0]->typed_labels[i];
      const auto& b = colors[1]->typed_labels[i];
      EXPECT_EQ(a.fill_colors, b.fill_colors);
      EXPECT_EQ(a.line_colors, b.line_colors);
      EXPECT_EQ(a.effect_colors, b.effect_colors);
      EXPECT_EQ(a.text_fill_colors, b.text_fill_colors);
    }
  }
}

// Binary mode, so that bytes and line ends reach the readers unchanged on every platform.
std::string read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(SmartArtPartIndex, CorpusPartsAndReferencesReadAlikeBothWays) {
  size_t parts = 0;
  for (const char* deck : kPartIndexDecks) {
    auto package = opc::read_package_from_path(std::filesystem::path(QUARN_CORPUS_DIR) / deck);
    ASSERT_TRUE(package) << deck;
    for (const auto& [name, buffer] : package->parts) {
      // Part names start with a slash in the package, and everything below the diagrams folder is
      // taken, whichever kind of part it is.
      if (!name.starts_with("/ppt/diagrams/")) continue;
      SCOPED_TRACE(std::string(deck) + name);
      expect_same_both_ways(std::string(*buffer));
      ++parts;
    }
  }
  for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(QUARN_SOURCE_DIR) / "data/smartart")) {
    SCOPED_TRACE(entry.path().string());
    expect_same_both_ways(read_file(entry.path()));
  }
  // Guards against passing without having compared anything from the decks, for example if the
  // prefix no longer matched a part name.
  EXPECT_GT(parts, 0u);
}

TEST(SmartArtPartIndex, CraftedPartsReadAlikeBothWays) {
  const std::string ns(kNs);
  // Carries colour lists and a style together, so the same label serves in a styleDef and in a
  // colorsDef.
  const std::string label =
      R"(<dgm:styleLbl name="node0"><dgm:fillClrLst><a:schemeClr val="accent1"><a:lumMod val="50000"/></a:schemeClr>)"
      R"(<!-- c --><a:srgbClr val="FF0000"/></dgm:fillClrLst><dgm:style><a:lnRef idx="2"/><a:fillRef idx="1"/>)"
      R"(<a:effectRef idx="0"/><a:fontRef idx="minor"><a:schemeClr val="lt1"/></a:fontRef></dgm:style></dgm:styleLbl>)";
  const std::string layout_body =
      R"(<dgm:title val="T"/><dgm:catLst><dgm:cat type="list" pri="1"/></dgm:catLst>)"
      R"(<dgm:layoutNode name="root"><dgm:alg type="lin"><dgm:param type="linDir" val="fromL"/></dgm:alg>)"
      R"(<dgm:constrLst><dgm:constr type="w" for="ch" refType="w"/></dgm:constrLst><dgm:ruleLst/>)"
      R"(<dgm:forEach axis="ch" ptType="node"><dgm:layoutNode name="n"><dgm:shape type="rect"/></dgm:layoutNode></dgm:forEach>)"
      R"(<dgm:varLst><dgm:dir/></dgm:varLst><dgm:extLst/></dgm:layoutNode>)";
  // Covers a point without text and one whose text holds an entity.
  const std::string data_body =
      R"(<dgm:ptLst><dgm:pt modelId="0" type="doc"><dgm:spPr/></dgm:pt><dgm:pt modelId="1"><dgm:t><a:bodyPr/>)"
      R"(<a:p><a:r><a:t>x &amp; y</a:t></a:r></a:p></dgm:t></dgm:pt></dgm:ptLst><dgm:cxnLst>)"
      R"(<dgm:cxn modelId="c" srcId="0" destId="1"/></dgm:cxnLst>)";
  // Neighbouring literals join into one case until a comma; leaving a comma out would merge two
  // parts into one text. Texts that do not parse belong here as much as good ones, because both
  // readings must fail alike.
  const std::string cases[] = {
      // Whole parts of each kind.
      "<dgm:layoutDef " + ns + ">" + layout_body + "</dgm:layoutDef>",
      "<?xml version=\"1.0\"?>\n<dgm:dataModel " + ns + ">" + data_body + "</dgm:dataModel>",
      "<dgm:styleDef " + ns + " uniqueId=\"q\">" + label + "</dgm:styleDef>",
      "<dgm:colorsDef " + ns + " uniqueId=\"c\">" + label + "</dgm:colorsDef>",
      // Point texts the model takes and ones it keeps raw: a foreign element, a
      // rebound fixed prefix, a default namespace, an unbound prefix, deep nesting.
      "<dgm:dataModel " + ns + "><dgm:ptLst><dgm:pt modelId=\"1\"><dgm:t><a:bodyPr/><plain/></dgm:t></dgm:pt>"
      "<dgm:pt modelId=\"2\"><dgm:t><a:p xmlns:r=\"urn:x\"/></dgm:t></dgm:pt>"
      "<dgm:pt modelId=\"3\"><dgm:t xmlns=\"http://schemas.openxmlformats.org/drawingml/2006/main\"><bodyPr/><p/></dgm:t></dgm:pt>"
      "<dgm:pt modelId=\"4\"><dgm:t><a:bodyPr/><a:p><a:r><q:t/></a:r></a:p></dgm:t></dgm:pt>"
      "<dgm:pt modelId=\"5\"><dgm:t><a:bodyPr/><a:p><a:r><a:rPr lang=\"en\"/><a:t>x</a:t></a:r></a:p><!-- c --></dgm:t></dgm:pt>"
      "<dgm:pt modelId=\"6\"><x:t xmlns:x=\"http://schemas.openxmlformats.org/drawingml/2006/diagram\"><a:bodyPr/><a:p/></x:t></dgm:pt>"
      "<dgm:pt modelId=\"7\"><dgm:t><a:bodyPr a:v=\"&bad;\"/><a:p/></dgm:t></dgm:pt>"
      "</dgm:ptLst></dgm:dataModel>",
      // Children of every node kind: comments, instructions, text, references, CDATA.
      "<dgm:layoutDef " + ns + "><!-- a --><?pi x?>text &amp; <![CDATA[<raw>]]>" + layout_body + "</dgm:layoutDef>",
      // A declaration and a document type inside the root, and deeper down.
      "<dgm:colorsDef " + ns + "><?xml version=\"1.0\"?>" + label + "</dgm:colorsDef>",
      "<dgm:colorsDef " + ns + "><dgm:styleLbl name=\"n\"><?xml version=\"1.0\"?></dgm:styleLbl></dgm:colorsDef>",
      "<dgm:layoutDef " + ns + "><dgm:layoutNode><!DOCTYPE x></dgm:layoutNode></dgm:layoutDef>",
      // Rebound and unbound prefixes below the root, default namespaces.
      "<dgm:layoutDef " + ns + "><dgm:layoutNode><x:alg type=\"lin\"/></dgm:layoutNode></dgm:layoutDef>",
      "<dgm:layoutDef " + ns + "><dgm:layoutNode xmlns:dgm=\"urn:other\"><dgm:alg type=\"lin\"/></dgm:layoutNode></dgm:layoutDef>",
      "<layoutDef xmlns=\"http://schemas.openxmlformats.org/drawingml/2006/diagram\"><layoutNode><alg type=\"sp\"/>"
      "<shape xmlns=\"urn:x\"/></layoutNode></layoutDef>",
      "<dgm:colorsDef " + ns + "><dgm:styleLbl name=\"n\"><dgm:fillClrLst><a:srgbClr val=\"1\" a:bad=\"1\"/>"
      "<b:srgbClr val=\"2\"/></dgm:fillClrLst></dgm:styleLbl></dgm:colorsDef>",
      // Colours read straight from the part or through the copy: transforms with
      // content, in another namespace or under a second colon, names the colour
      // reader keeps opaque, a declaration on the colour or a transform,
      // missing and bad values, comments and text inside, a spaced empty tag.
      "<dgm:colorsDef " + ns + "><dgm:styleLbl name=\"n\"><dgm:fillClrLst>"
      "<a:srgbClr val=\"00FF00\"><a:tint val=\"5\"> </a:tint><a:alpha val=\"1\"><x/></a:alpha></a:srgbClr>"
      "<a:schemeClr val=\"accent2\" ><a:shade val=\"2\"/><b:tint xmlns:b=\"urn:b\" val=\"3\"/><a:b:tint val=\"4\"/>"
      "<a:foo/> t <!-- c --><a:lumOff val=\"7\" /></a:schemeClr>"
      "<a:sysClr val=\"window\" lastClr=\"FFFFFF\"/><a:prstClr val=\"red\" /></dgm:fillClrLst>"
      "<dgm:linClrLst><a:srgbClr val=\"1\"/></dgm:linClrLst></dgm:styleLbl>"
      "<dgm:styleLbl name=\"m\"><dgm:fillClrLst><a:srgbClr xmlns:a=\"urn:not-drawingml\" val=\"00FF00\"/></dgm:fillClrLst></dgm:styleLbl>"
      "<dgm:styleLbl name=\"o\"><dgm:fillClrLst><a:schemeClr val=\"x\"><a:tint xmlns:q=\"urn:q\" val=\"9\"/></a:schemeClr>"
      "<a:schemeClr val=\"y\"><a:tint/></a:schemeClr></dgm:fillClrLst></dgm:styleLbl>"
      "<dgm:styleLbl name=\"p\"><dgm:fillClrLst><a:schemeClr><a:tint val=\"x\"/></a:schemeClr></dgm:fillClrLst></dgm:styleLbl>"
      "<dgm:styleLbl name=\"q\"><dgm:fillClrLst><a:schemeClr><a:tint val=\"1\"/></a:schemeClr></dgm:fillClrLst></dgm:styleLbl>"
      "<dgm:styleLbl name=\"r\"><dgm:fillClrLst><a:sysClr val=\"w\" lastClr=\"GG\"><a:tint val=\"1\"/></a:sysClr>"
      "<a:srgbClr val=\"&amp;1\"/></dgm:fillClrLst></dgm:styleLbl></dgm:colorsDef>",
      "<dgm:colorsDef " + ns + "><dgm:styleLbl name=\"n\"><dgm:fillClrLst><a:srgbClr val=\"00FF0\"/>"
      "</dgm:fillClrLst></dgm:styleLbl></dgm:colorsDef>",
      "<dgm:colorsDef " + ns + "><dgm:styleLbl name=\"n\"><dgm:fillClrLst><a:schemeClr val=\"a\"><a:tint val=\"x\"/>"
      "<a:shade/></a:schemeClr></dgm:fillClrLst></dgm:styleLbl></dgm:colorsDef>",
      "<dgm:colorsDef " + ns + "><dgm:styleLbl name=\"n\"><dgm:fillClrLst><a:prstClr v=\"a\"><a:tint val=\"1\"/>"
      "</a:prstClr></dgm:fillClrLst></dgm:styleLbl></dgm:colorsDef>",
      // Connections: each required id missing, ordinals that do not read, a
      // repeated attribute, a value that does not decode before and after them.
      "<dgm:dataModel " + ns + "><dgm:ptLst/><dgm:cxnLst><dgm:cxn modelId=\"c\" srcId=\"0\" destId=\"1\" "
      "type=\"presOf\" srcOrd=\"+2\" destOrd=\"3\" other=\"&amp;\"/></dgm:cxnLst></dgm:dataModel>",
      "<dgm:dataModel " + ns + "><dgm:ptLst/><dgm:cxnLst><dgm:cxn srcId=\"0\"/></dgm:cxnLst></dgm:dataModel>",
      "<dgm:dataModel " + ns + "><dgm:ptLst/><dgm:cxnLst><dgm:cxn modelId=\"c\" destId=\"1\"/></dgm:cxnLst></dgm:dataModel>",
      "<dgm:dataModel " + ns + "><dgm:ptLst/><dgm:cxnLst><dgm:cxn modelId=\"c\" srcId=\"0\"/></dgm:cxnLst></dgm:dataModel>",
      "<dgm:dataModel " + ns + "><dgm:ptLst/><dgm:cxnLst><dgm:cxn modelId=\"c\" srcId=\"0\" destId=\"1\" "
      "srcOrd=\"-1\" destOrd=\"x\"/></dgm:cxnLst></dgm:dataModel>",
      "<dgm:dataModel " + ns + "><dgm:ptLst/><dgm:cxnLst><dgm:cxn modelId=\"c\" srcId=\"0\" destId=\"1\" "
      "destOrd=\"99999999999\"/></dgm:cxnLst></dgm:dataModel>",
      "<dgm:dataModel " + ns + "><dgm:ptLst/><dgm:cxnLst><dgm:cxn modelId=\"c\" modelId=\"d\" srcId=\"0\" "
      "destId=\"1\"/></dgm:cxnLst></dgm:dataModel>",
      "<dgm:dataModel " + ns + "><dgm:ptLst/><dgm:cxnLst><dgm:cxn x=\"&bad;\" modelId=\"c\" srcId=\"0\" "
      "destId=\"1\"/></dgm:cxnLst></dgm:dataModel>",
      "<dgm:dataModel " + ns + "><dgm:ptLst/><dgm:cxnLst><dgm:cxn modelId=\"c\" srcId=\"0\" destId=\"1\" "
      "x=\"&bad;\"/></dgm:cxnLst></dgm:dataModel>",
      "<dgm:dataModel " + ns + "><dgm:ptLst/><dgm:cxnLst><dgm:cxn xmlns:q=\"urn:q\" modelId=\"c&amp;\" "
      "srcId=\"0\" destId=\"1\"/></dgm:cxnLst></dgm:dataModel>",
      // Attributes that do not read, written twice, or badly quoted.
      "<dgm:styleDef " + ns + "><dgm:styleLbl name=\"a\" name=\"b\"/></dgm:styleDef>",
      "<dgm:layoutDef " + ns + "><dgm:layoutNode><dgm:alg type=\"x\" type=\"y\"/></dgm:layoutNode></dgm:layoutDef>",
      // Parts that do not read whole: unclosed, mismatched, content after the root.
      "<dgm:layoutDef " + ns + "><dgm:layoutNode><dgm:alg type=\"lin\"></dgm:layoutNode></dgm:layoutDef>",
      "<dgm:layoutDef " + ns + "><dgm:layoutNode>",
      "<dgm:styleDef " + ns + ">" + label + "</dgm:styleDef><extra/>",
      // XML 1.1: a control character reference the whole part admits.
      "<?xml version=\"1.1\"?><dgm:layoutDef " + ns + "><dgm:layoutNode name=\"&#1;\"><dgm:alg type=\"lin\"/>"
      "</dgm:layoutNode></dgm:layoutDef>",
      // Before the root: text, a second declaration, two document types, a reference.
      "x<dgm:styleDef " + ns + ">" + label + "</dgm:styleDef>",
      "<?xml version=\"1.0\"?><!-- c --><?xml version=\"1.0\"?><dgm:styleDef " + ns + "/>",
      "<!DOCTYPE a><!DOCTYPE b><dgm:styleDef " + ns + ">" + label + "</dgm:styleDef>",
      "&amp;<dgm:styleDef " + ns + ">" + label + "</dgm:styleDef>",
      "<!-- only a comment -->",
      // A bad attribute value on the root after a declaration (the offset is reported).
      "<?xml version=\"1.0\"?><dgm:styleDef " + ns + " a=\"&bad;\">" + label + "</dgm:styleDef>",
      "<dgm:styleDef " + ns + "><dgm:styleLbl name=\"&bad;\"/></dgm:styleDef>",
      // An empty-element root, whitespace and comments around the root.
      "<dgm:styleDef " + ns + "/>",
      "  <!-- c -->\n<dgm:styleDef " + ns + ">" + label + "</dgm:styleDef>\n<!-- d -->\n",
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c);
    expect_same_both_ways(c);
  }
}

// Every attribute of a start tag the plain way: the whole tag read by the
// XML layer.
pml::Result<pml::AttributePairs> plain_attributes(std::string_view start_tag) {
  auto tag = xml::parse_start_tag(start_tag);
  // Outcomes are compared by message, so this text must equal what pml::tag_attributes reports for
  // the same tag.
  if (!tag) return std::unexpected(xml::invalid_value_error("diagram start tag does not read"));
  auto attrs = xml::collect_attributes(*tag);
  if (!attrs) return std::unexpected(attrs.error());
  pml::AttributePairs out;
  for (auto& a : *attrs) out.emplace_back(std::move(a.name), std::move(a.value));
  return out;
}

// Reading all, some, one or several attribute values gives what reading the
// whole tag and looking the names up gives, failures included, inside an
// indexed part and outside it.
TEST(SmartArtPartIndex, AttributeValuesReadAsTheWholeTag) {
  // Bad values stand both before and after a, so a reader that stops once it has found a would
  // miss the failure that the whole tag reports. The last two tags are malformed: one has a value
  // without quotes, the other is not closed.
  const std::string tags[] = {
      R"(<e a="1" b="2"/>)",
      R"(<e b="&amp;x" a="1">t</e>)",
      R"(<e a="1" c="&bad;"/>)",
      R"(<e c="&bad;" a="1"/>)",
      R"(<e a="1" a="2"/>)",
      R"(<e xmlns:q="urn:q" q:a="3" a="1"/>)",
      R"(<e xmlns="urn:d" b="x&#10;y	z" a=""/>)",
      "<e a=\"1\" \xff=\"2\"/>",
      R"(<e/>)",
      R"(<e a="1" b=2/>)",
      R"(<e a="1")",
  };
  // q:a and a are separate requests, a declaration is asked for like other attributes, and the
  // last name is in none of the tags.
  const std::string_view names[] = {"a", "b", "q:a", "xmlns:q", "missing"};
  for (const auto& tag : tags) {
    SCOPED_TRACE(tag);
    const std::string part = "<r>" + tag + "</r>";
    // Skips the three characters of the opening r tag. The view has to point into part and not at
    // tag, because the index knows elements by their place in its own bytes.
    const std::string_view view = std::string_view(part).substr(3, tag.size());
    for (int indexed = 0; indexed < 2; ++indexed) {
      std::optional<pml::ActiveDiagramIndex> index;
      // Stays alive for the rest of this pass; the first pass reads the same view with no index
      // made here.
      if (indexed) index.emplace(part);
      auto all = plain_attributes(view);
      auto whole = pml::tag_attributes(view);
      EXPECT_EQ(part_index_outcome(whole) + (whole ? join(*whole) : ""), part_index_outcome(all) + (all ? join(*all) : ""));
      // Drops every name with a colon; a plain xmlns has none and stays.
      auto unprefixed = [](std::string_view name) { return name.find(':') == std::string_view::npos; };
      auto some = pml::tag_attributes_if(view, unprefixed);
      // Built in the form that join prints. It stays empty when the whole tag fails, so the
      // filtered reading is then expected to give the same error and nothing else.
      std::string kept;
      if (all)
        for (const auto& [name, value] : *all)
          if (unprefixed(name)) kept += "{" + name + "=" + value + "}";
      EXPECT_EQ(part_index_outcome(some) + (some ? join(*some) : ""), part_index_outcome(all) + kept);
      // A failure anywhere in the tag is the expected answer for every name: where a reads but c
      // does not, asking for a gives the error and not 1. An empty value shows as "=", which keeps
      // it apart from the dash of a missing one.
      auto expected = [&](std::string_view name) {
        if (!all) return "error:" + xml::to_string(all.error());
        auto v = pml::attribute_value(*all, name);
        return v ? "=" + *v : std::string("-");
      };
      auto shown = [](const pml::Result<std::optional<std::string>>& r) {
        if (!r) return "error:" + xml::to_string(r.error());
        return *r ? "=" + **r : std::string("-");
      };
      std::optional<std::string> values[std::size(names)];
      auto together = pml::tag_attribute_values(view, names, values);
      for (size_t i = 0; i < std::size(names); ++i) {
        SCOPED_TRACE(std::string(names[i]) + (indexed ? " indexed" : ""));
        EXPECT_EQ(shown(pml::tag_attribute(view, names[i])), expected(names[i]));
        // The call for several names fails as a whole, so its one error is expected under every
        // name.
        EXPECT_EQ(together ? (values[i] ? "=" + *values[i] : std::string("-")) : "error:" + xml::to_string(together.error()),
                  expected(names[i]));
      }
    }
  }
}

// The index answers only for views that are one whole element of the bytes
// it holds: a copy, a part of an element, or text does not count.
TEST(SmartArtPartIndex, AnswersOnlyForWholeElementsOfItsBytes) {
  const std::string bytes = "<?xml version=\"1.0\"?><r><a x=\"1\"><b/>t</a><!-- c --></r>";
  // Built directly, without making it active, since element_at is asked on the object itself.
  const pml::DiagramPartIndex index(bytes);
  ASSERT_TRUE(index.usable());
  const std::string_view all(bytes);
  // Equal text in other storage, which must not be found. Its length also cuts the matching
  // element out of bytes.
  const std::string copy = "<a x=\"1\"><b/>t</a>";
  struct Case {
    std::string_view text;
    bool found;
  } cases[] = {
      {all.substr(all.find("<r>")), true},
      {all.substr(all.find("<a "), copy.size()), true},
      {all.substr(all.find("<b/>"), 4), true},
      {copy, false},                                           // same bytes elsewhere
      {all.substr(all.find("<a "), copy.size() - 1), false},   // one byte short
      {all.substr(all.find("<b/>"), 3), false},
      {all.substr(all.find("t</a>"), 1), false},               // text
      {all.substr(all.find("<!--"), 10), false},               // comment
      {all.substr(0, 21), false},                              // the declaration
      {std::string_view(), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.text));
    EXPECT_EQ(index.element_at(c.text) != nullptr, c.found);
  }
  // Parts the index does not vouch for hold nothing.
  for (const std::string bad : {"<r><a></r>", "<r>", "<?xml version=\"1.1\"?><r/>", "<r></r></r>", ""}) {
    SCOPED_TRACE(bad);
    const pml::DiagramPartIndex none(bad);
    EXPECT_FALSE(none.usable());
    // Looks up the same bytes the index was built on, so the null comes from the refused part and
    // not from a foreign address.
    EXPECT_EQ(none.element_at(bad), nullptr);
  }
}

// Each label keeps the bindings in force at it, whether it shares the
// scope of the label before it or declares its own.
TEST(SmartArtPartIndex, StyleLabelsKeepTheirOwnBindings) {
  // b and e declare x, d declares a default namespace, and a, c and f declare nothing. That puts c
  // right after a label with its own scope, where the binding of b must not carry over.
  const std::string part = "<dgm:styleDef " + std::string(kNs) + "><dgm:styleLbl name=\"a\"/>" +
                           "<dgm:styleLbl name=\"b\" xmlns:x=\"urn:x\"/><dgm:styleLbl name=\"c\"/>" +
                           "<dgm:styleLbl name=\"d\" xmlns=\"urn:d\"/><dgm:styleLbl name=\"e\" xmlns:x=\"urn:x\"/>" +
                           "<dgm:styleLbl name=\"f\"/></dgm:styleDef>";
  for (int indexed = 0; indexed < 2; ++indexed) {
    std::optional<pml::ActiveDiagramIndex> index;
    if (indexed) index.emplace(part);
    auto root = pml::check_diagram_namespace(part, "styleDef");
    ASSERT_TRUE(root);
    auto labels = pml::read_quick_style(root->children, root->scope);
    ASSERT_TRUE(labels);
    // The loop below indexes root->children by label position, so a wrong count has to stop the
    // test here.
    ASSERT_EQ(labels->size(), 6u);
    for (size_t i = 0; i < labels->size(); ++i) {
      SCOPED_TRACE(i);
      // Works out the expected scope separately, from the label's own tag and the root's scope.
      auto own = pml::collect_diagram_elements(root->children[i], "styleLbl", pml::kDiagramNs, root->scope);
      ASSERT_TRUE(own);
      EXPECT_EQ((*labels)[i].namespaces, pml::snapshot_namespace_scope(own->scope));
    }
    // Shows that the comparison above can tell labels apart: b has x and a does not.
    EXPECT_NE((*labels)[0].namespaces, (*labels)[1].namespaces);
    EXPECT_NE((*labels)[2].namespaces, (*labels)[3].namespaces);
  }
}

// A label copied out of its part is re-read from the part while that part's
// index is active and its place still holds the same text; otherwise from
// the copy.
TEST(SmartArtPartIndex, StyleLabelTextComesFromThePartOnlyWhileItHoldsTheCopy) {
  const std::string part = "<dgm:styleDef " + std::string(kNs) + "><dgm:styleLbl name=\"n\"/></dgm:styleDef>";
  auto root = pml::check_diagram_namespace(part, "styleDef");
  ASSERT_TRUE(root);
  // Read before the index below exists. The entry keeps its own copy in raw and its place in the
  // part in source.
  auto labels = pml::read_quick_style(root->children, root->scope);
  ASSERT_TRUE(labels);
  ASSERT_EQ(labels->size(), 1u);
  pml::StyleLabelEntry entry = labels->front();
  // No index active: the copy.
  EXPECT_EQ(pml::style_label_text(entry).data(), entry.raw.data());
  // Covers the same bytes that source points into; equal text in another buffer would not do.
  pml::ActiveDiagramIndex index(part);
  // raw and source hold equal text here, so the address is what tells them apart; EXPECT_EQ on two
  // char pointers compares the pointers.
  EXPECT_EQ(pml::style_label_text(entry).data(), entry.source.data());
  EXPECT_EQ(pml::style_label_text(entry), entry.raw);
  // An edited copy no longer matches its place.
  entry.raw.replace(entry.raw.find("\"n\""), 3, "\"m\"");
  // The edit keeps the length, so just the content differs: the part still says n while the copy
  // says m, and the copy must win.
  EXPECT_EQ(pml::style_label_text(entry).data(), entry.raw.data());
}

}  // namespace
}  // namespace quarn::smartart
