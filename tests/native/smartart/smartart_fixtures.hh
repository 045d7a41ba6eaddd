// Fixtures shared by the SmartArt engine, emission and frame tests: data
// models written as XML, the reference layout definitions, and the quick
// style and colours of the corpus deck SmartArt.pptx.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "opc/package_reader.hh"
#include "opc/relationships.hh"
#include "smartart/part_loading.hh"

namespace quarn::smartart::fixtures {

// Bound to the dgm prefix in data_model_xml, as kA is to the a prefix. Both are inline, so the
// test files that include this header share one object of each name.
inline const std::string kDgm = "http://schemas.openxmlformats.org/drawingml/2006/diagram";
inline const std::string kA = "http://schemas.openxmlformats.org/drawingml/2006/main";

// One dgm:pt of a data model. The constructor's defaults let a test write {"1", "", "Alpha"} and
// leave the presentation name out.
struct Pt {
  Pt(std::string i, std::string t = "", std::string x = "", std::string n = "")
      : id(std::move(i)), type(std::move(t)), text(std::move(x)), pres_name(std::move(n)) {}
  std::string id, type, text;  // empty type: a plain node; empty text: none
  std::string pres_name;       // a prSet presName, when not empty
};
// One dgm:cxn from src to dest. The two order numbers come last and are easy to swap: src_ord is
// first, dest_ord second. three_node_xml counts up dest_ord for its children, hierarchy_xml counts
// up src_ord.
struct Cxn {
  Cxn(std::string i, std::string t, std::string s, std::string d, int so = 0, int dor = 0)
      : id(std::move(i)), type(std::move(t)), src(std::move(s)), dest(std::move(d)), src_ord(so), dest_ord(dor) {}
  std::string id, type, src, dest;
  int src_ord = 0, dest_ord = 0;
};

// Builds the XML by joining strings, with no escaping of ids, types, names or texts. A caller that
// wants an ampersand in a text must pass it already written as an XML entity, or the reader gets
// malformed XML.
inline std::string data_model_xml(const std::vector<Pt>& points, const std::vector<Cxn>& connections) {
  std::string xml = "<dgm:dataModel xmlns:dgm=\"" + kDgm + "\" xmlns:a=\"" + kA + "\"><dgm:ptLst>";
  for (const Pt& p : points) {
    xml += "<dgm:pt modelId=\"" + p.id + "\"";
    if (!p.type.empty()) xml += " type=\"" + p.type + "\"";
    // This piece closes the start tag of dgm:pt but leaves the prSet open after its slash. The ">"
    // that begins both branches below finishes whichever tag is still open: the prSet here, or
    // dgm:pt itself when there is no presentation name. Changing one branch's first character
    // breaks both forms.
    if (!p.pres_name.empty()) xml += "><dgm:prSet presName=\"" + p.pres_name + "\"/";
    if (p.text.empty()) {
      xml += "><dgm:spPr/></dgm:pt>";
    } else {
      xml += "><dgm:t><a:bodyPr/><a:lstStyle/><a:p><a:r><a:rPr lang=\"en-US\"/><a:t>" + p.text +
             "</a:t></a:r></a:p></dgm:t></dgm:pt>";
    }
  }
  xml += "</dgm:ptLst><dgm:cxnLst>";
  for (const Cxn& c : connections) {
    xml += "<dgm:cxn modelId=\"" + c.id + "\"";
    // An empty type leaves the attribute out, so the schema's default, parOf, applies to the
    // connection.
    if (!c.type.empty()) xml += " type=\"" + c.type + "\"";
    xml += " srcId=\"" + c.src + "\" destId=\"" + c.dest + "\" srcOrd=\"" + std::to_string(c.src_ord) +
           "\" destOrd=\"" + std::to_string(c.dest_ord) + "\"/>";
  }
  return xml + "</dgm:cxnLst></dgm:dataModel>";
}

// A model that does not parse marks the test as failed but does not stop it; the caller goes on
// with an empty model.
inline pml::DiagramDataModel data_model(const std::vector<Pt>& points, const std::vector<Cxn>& connections) {
  auto model = pml::read_diagram_data_model(data_model_xml(points, connections));
  EXPECT_TRUE(model) << (model ? "" : xml::to_string(model.error()));
  return model ? std::move(*model) : pml::DiagramDataModel{};
}

// Three nodes under a document point, the form the engine draws natively.
inline std::string three_node_xml() {
  // The connections c1 to c3 all start at the document point 0, and their destOrd of 0, 1 and 2
  // numbers Alpha, Beta and Gamma in turn.
  return data_model_xml({{"0", "doc", ""}, {"1", "", "Alpha"}, {"2", "", "Beta"}, {"3", "", "Gamma"}},
                        {{"c1", "", "0", "1", 0, 0}, {"c2", "", "0", "2", 0, 1}, {"c3", "", "0", "3", 0, 2}});
}

// A root with two children.
inline std::string hierarchy_xml() {
  // Only Lead hangs from the document point. Left and Right have Lead as their source, with srcOrd
  // 0 and 1.
  return data_model_xml({{"0", "doc", ""}, {"1", "", "Lead"}, {"2", "", "Left"}, {"3", "", "Right"}},
                        {{"c1", "", "0", "1", 0, 0}, {"c2", "", "1", "2", 0, 0}, {"c3", "", "1", "3", 1, 0}});
}

// Binary mode keeps the bytes as they are on disk. A path that cannot be opened gives an empty
// string, not an error.
inline std::string read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

inline std::string reference_bytes(std::string_view file) {
  return read_file(std::filesystem::path(QUARN_SOURCE_DIR) / "data/smartart" / std::string(file));
}

// Like data_model, reports a parse error through EXPECT_TRUE and then returns a default
// definition, so later checks in the same test may fail as a consequence.
inline SmartArtLayoutDefinition reference_layout(std::string_view file) {
  auto layout = read_smartart_layout(reference_bytes(file));
  EXPECT_TRUE(layout) << (layout ? "" : xml::to_string(layout.error()));
  return layout ? std::move(*layout) : SmartArtLayoutDefinition{};
}

// Worth asking before smartart_deck is used, because that function turns an unreadable deck into
// an empty package without failing the test.
inline bool have_corpus() {
  return std::filesystem::exists(std::filesystem::path(QUARN_CORPUS_DIR) / "SmartArt.pptx");
}

inline const opc::OpcPackage& smartart_deck() {
  // Read on the first call and kept for the whole process, so the tests share one package and must
  // take it as read-only.
  static const opc::OpcPackage package = [] {
    auto p = opc::read_package_from_path(std::filesystem::path(QUARN_CORPUS_DIR) / "SmartArt.pptx");
    return p ? std::move(*p) : opc::OpcPackage{};
  }();
  return package;
}

// The corpus deck's quick style (simple1) and colours (accent1_2).
inline const SmartArtQuickStyle& deck_quick_style() {
  // A missing part and a part that does not parse both end as a default style, with no test
  // failure to show which happened.
  static const SmartArtQuickStyle style = [] {
    auto bytes = opc::part_bytes(smartart_deck(), "/ppt/diagrams/quickStyle1.xml");
    if (!bytes) return SmartArtQuickStyle{};
    auto s = read_smartart_quick_style(*bytes);
    return s ? std::move(*s) : SmartArtQuickStyle{};
  }();
  return style;
}

inline const SmartArtColors& deck_colors() {
  // Cached and defaulted in the same way as the quick style, from the first colours part.
  static const SmartArtColors colors = [] {
    auto bytes = opc::part_bytes(smartart_deck(), "/ppt/diagrams/colors1.xml");
    if (!bytes) return SmartArtColors{};
    auto c = read_smartart_colors(*bytes);
    return c ? std::move(*c) : SmartArtColors{};
  }();
  return colors;
}

}  // namespace quarn::smartart::fixtures
