// The namespace questions readers ask of a start tag, answered from the
// tag's attribute facts where they prove the answer, against the same
// questions answered by a full walk of the attributes with the facts off:
// the same bindings, names and first fault, on fixture tags whole and with
// any byte cut or dropped, and on every distinct start tag of the corpus.
// Whole text bodies read both ways agree as well.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unordered_set>
#include <vector>

#include "corpus_elements.hh"
#include "dml/line.hh"
#include "dml/namespaces.hh"
#include "dml/shape_properties.hh"
#include "dml/shape_properties_equality.hh"
#include "dml/table_reading.hh"
#include "dml/text_reader.hh"
#include "dml/text_scope.hh"
#include "dml/text_writer.hh"
#include "opc/package_reader.hh"
#include "xml/attribute_facts.hh"

namespace quarn::dml {
namespace {

// Both URIs are copied into strings because the fixtures below splice kA into tag text with
// operator+.
const std::string kA(kDrawingMlMainUri);
const std::string kP(kPresentationMlMainUri);
// The bindings taken to be in scope around each fixture. The fragments use a: without declaring
// it, so the prefix resolves only through a list like this one, unless a fragment declares it
// itself.
const BindingList kSlide{{"a", kA}, {"p", kP}, {"r", std::string(kOfficeRelationshipsUri)}};

// Joins the bindings in list order, so two lists that hold the same pairs in a different order
// print differently and fail the comparison.
std::string listed(const BindingList& list) {
  std::string out;
  for (const auto& b : list) out += "[" + b.prefix + "=" + b.uri + "]";
  return out;
}
// Same format as the overload above, for a list whose entries unpack as a prefix and a URI instead
// of having named members.
std::string listed(const NamespaceBindings& list) {
  std::string out;
  for (const auto& [p, u] : list) out += "[" + p + "=" + u + "]";
  return out;
}

// The ok text is an ordinary argument, so it is built before r is looked at. Callers must guard it
// themselves, as in "scope ? listed(*scope) : empty", or they would dereference a result that
// holds a fault.
template <class T>
std::string printed(const TextResult<T>& r, std::string ok) {
  return r ? ok : "fault " + to_string(r.error());
}
std::string printed(const xml::Result<void>& r) {
  return r ? "ok" : "fault " + xml::to_string(r.error());
}

// Every question, asked of one tag object in turn, as a reader asks them.
std::string answers(const xml::StartTag& tag) {
  // Each answer becomes a labelled line and a fault becomes its message, so one string comparison
  // covers values and faults alike, and the label in a failed comparison names the question that
  // differed.
  std::string out;
  auto scope = scope_with_element_bindings(tag, kSlide);
  out += "scope " + printed(scope, scope ? listed(*scope) : "") + "\n";
  // With no outer bindings the answer can come only from declarations on the tag itself.
  auto bare = scope_with_element_bindings(tag, {});
  out += "bare scope " + printed(bare, bare ? listed(*bare) : "") + "\n";
  // The second parent carries the slide bindings in its first list and nothing in its second, so a
  // question that consults the wrong list gives a different answer for the two parents.
  for (const auto& parent : {scope_from_bindings(kSlide), TextElementScope{kSlide, {}}}) {
    auto element = text_element_scope(tag, parent);
    out += "element scope " +
           printed(element, element ? listed(element->source_bindings) + "/" +
                                          listed(element->reading_bindings)
                                    : "") +
           "\n";
    auto child = drawingml_child_name(tag, parent);
    out += "child " + printed(child, child ? *child : "") + "\n";
  }
  out += "root " + printed(check_drawingml_element_namespace(tag), "ok") + "\n";
  auto tokens = source_attribute_tokens(tag);
  std::string texts;
  // On a fault texts stays empty and printed reports the fault in its place.
  if (tokens) {
    for (const auto& t : *tokens) texts += std::string(t.name()) + "|" + t.text + "|";
  }
  out += "tokens " + printed(tokens, texts) + "\n";
  out += "fixed a " + printed(check_drawingml_prefix_binding(tag)) + "\n";
  // The tag's text as a fragment of its own, as the writers ask about it.
  auto needed = needed_namespace_declarations(tag.text, kSlide);
  out += "needed " + printed(needed, needed ? listed(*needed) : "") + "\n";
  auto ensured = ensure_fixed_a_declaration(std::string(tag.text), {});
  out += "ensured " + printed(ensured, ensured ? *ensured : "") + "\n";
  // The x entry is there to be replaced: a tag that declares x shows whether the old URI gives
  // way.
  NamespaceBindings applied{{"a", kA}, {"x", "urn:old"}};
  auto ok = apply_declarations(tag, applied);
  // The list is printed even when the call fails, so what a failed call leaves behind is compared
  // too. In the fixture with a good xmlns:x ahead of a bad xmlns:y, both roads must leave x in the
  // same state.
  out += "applied " + printed(ok) + " " + listed(applied) + "\n";
  // Asked once with no binding for a and once with the right one, because an undeclared prefix and
  // a bound one can give different answers for the same tag.
  for (const NamespaceBindings& parent : {NamespaceBindings{}, NamespaceBindings{{"a", kA}}}) {
    auto local = table_detail::drawingml_local_name(tag, parent);
    out += "table child " + (local ? std::string(*local) : xml::to_string(local.error())) + "\n";
    auto drawing = is_drawingml_element(tag, parent);
    out += "drawingml " +
           (drawing ? std::string(*drawing ? "yes" : "no") : xml::to_string(drawing.error())) +
           "\n";
  }
  return out;
}

// The answers with the facts proved first, and with the facts off; true
// when the facts let the questions skip their walks.
bool answers_alike(std::string_view text, uint64_t offset = 0) {
  // Damaged text that no longer parses as a start tag has nothing to compare. It is passed over
  // without a failure and is not counted as shortened.
  auto parsed = xml::parse_start_tag(text, offset);
  if (!parsed) return false;
  // The lambda limits the life of the switch: the facts are off while its body runs and come back
  // when it returns. Without that scope the passes below would walk as well, and the test would
  // compare the walk with itself.
  const std::string walked = [&] {
    xml::AttributeFactsOffWhileAlive off;
    const xml::StartTag tag = *parsed;
    return answers(tag);
  }();
  // Every pass works on its own copy of the parsed tag, and the parsed one is never questioned, so
  // nothing learnt in one pass can reach another.
  const xml::StartTag tag = *parsed;
  const xml::AttributeFacts facts = xml::attribute_facts(tag);
  EXPECT_EQ(answers(tag), walked) << text;
  // Facts learnt on the way: a tag asked cold answers alike too.
  const xml::StartTag cold = *parsed;
  EXPECT_EQ(answers(cold), walked) << text;
  // Reports only whether the facts were clean and without a declaration. A mismatch is recorded by
  // the checks above and does not change this value, so callers use it for counting, not as a
  // verdict.
  return facts.clean && !facts.declares;
}

// The tags cover a: bound to a wrong URI, other prefixes bound to the right one, default
// namespaces, an unknown entity, repeated attributes, a missing space between attributes and a
// byte that is not UTF-8. The names xmlnsx and x:xmlns only resemble declarations. Where a tag has
// two faults, such as a wrong xmlns:a and a missing space, both roads must report the same one
// first.
const std::vector<std::string> kTags = {
    "<a:rPr lang=\"en-US\" sz=\"1200\" dirty=\"0\"/>",
    "<a:pPr xmlns:a=\"urn:wrong\" algn=\"r\">",
    "<b:defRPr xmlns:b=\"" + kA + "\" sz=\"1800\">",
    "<a:p xmlns=\"urn:d\">",
    "<p xmlns=\"" + kA + "\" xmlns:a=\"" + kA + "\">",
    "<a:r xmlns:a=\"" + kA + "\" xmlns:q=\"urn:q\" q:k=\"1\">",
    "<x:y xmlns:x=\"&bogus;\"/>",
    "<x:y b=\"1\" xmlns:x=\"&amp;\" xmlns:y=\"&bogus;\"/>",
    "<a:t b=\"1\" b=\"2\">",
    "<a:t xmlns:q=\"u\" xmlns:q=\"v\"/>",
    "<a:t xmlns:q=\"u\" b=\"1\" b=\"2\"/>",
    "<a:t xmlns:a=\"urn:wrong\" b=\"1\"c=\"2\"/>",
    "<a:t xmlns:\xff=\"u\"/>",
    "<\xff:t b=\"1\"/>",
    "<a:t b=\"1\"c=\"2\"/>",
    "<a:t xmlnsx=\"1\" x:xmlns=\"2\"/>",
    "<a:rPr b=\"&#1;\" xmlns:r=\"urn:r\"/>",
    "<a:endParaRPr lang=\"en-US\" b='1' i=\"0\" kern=\"1200\"\n\tdirty=\"0\" />",
    // Tags of their name alone, and one byte from it.
    "<a:p>",
    "<a:t/>",
    "<r>",
    "<\xff:t>",
    "<a:p >",
    "<a:r\n/>",
    "<a:p x>",
};

TEST(AttributeFactsRoads, FixtureTagsAnswerAlikeWholeCutAndDropped) {
  int shortened = 0;
  for (const auto& text : kTags) {
    SCOPED_TRACE(text);
    // The whole tag is parsed at offset 40 and the damaged ones at 0, so a road that dropped the
    // offset from a reported position would print a different fault here.
    if (answers_alike(text, 40)) ++shortened;
    for (std::size_t at = 0; at < text.size(); ++at) {
      check_damaged_at(text, at, [&](std::string_view damaged) {
        if (answers_alike(damaged)) ++shortened;
      });
    }
  }
  // The facts did shorten roads here, so the comparison is not idle.
  EXPECT_GT(shortened, 20);
}

TEST(AttributeFactsRoads, EveryDistinctCorpusStartTagAnswersAlike) {
  const std::filesystem::path dir(QUARN_CORPUS_DIR);
  if (!std::filesystem::exists(dir)) GTEST_SKIP() << "no corpus";
  // The set owns its strings because a raw tag is a view into the part buffer, and the package
  // holding that buffer goes away at the end of each turn of the file loop.
  std::unordered_set<std::string> seen;
  int shortened = 0;
  int declaring = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (entry.path().extension() != ".pptx") continue;
    SCOPED_TRACE(entry.path().filename().string());
    auto package = opc::read_package_from_path(entry.path());
    // A package that cannot be read is passed over. The minimum counts at the end keep the test
    // from passing if too many are lost this way.
    if (!package) continue;
    for (const auto& [name, buffer] : package->parts) {
      if (!name.ends_with(".xml") && !name.ends_with(".rels")) continue;
      const std::string_view part = *buffer;
      xml::Reader reader(part);
      for (;;) {
        auto ev = reader.next();
        // A read error ends this part just as its end does. The tags before the error have already
        // been compared.
        if (!ev || ev->kind == xml::EventKind::kEof) break;
        if (!ev->is_element()) continue;
        // emplace reports false for text already in the set, so a tag repeated across slides and
        // packages is compared once.
        if (!seen.emplace(ev->raw).second) continue;
        SCOPED_TRACE(std::string(ev->raw));
        if (answers_alike(ev->raw)) {
          ++shortened;
        } else {
          // This branch takes everything answers_alike returns false for: tags with declarations,
          // and also tags that failed to parse or whose facts were not clean.
          ++declaring;
        }
      }
    }
  }
  // Both floors are needed: the first shows that the facts were put to use, the second that the
  // corpus also exercised tags where they could not settle the answer.
  EXPECT_GT(shortened, 1000);
  EXPECT_GT(declaring, 10);
}

bool body_reads_alike(std::string_view xml, const BindingList& bindings) {
  // Reads with the facts on first, then again with the switch held only inside the lambda, so the
  // writes further down run with the facts on for both values.
  auto facts = read_text_body(xml, "txBody", bindings);
  auto walked = [&] {
    xml::AttributeFactsOffWhileAlive off;
    return read_text_body(xml, "txBody", bindings);
  }();
  EXPECT_EQ(printed(facts, "ok"), printed(walked, "ok"));
  // If only one road failed, the comparison above has already recorded it. Values can be compared
  // only when both exist, so false means there was no pair of bodies, not that they differed.
  if (!facts || !walked) return false;
  EXPECT_TRUE(*facts == *walked);
  // Writing both values compares the output text as well, or the write fault if writing fails.
  auto a = write_text_body(*facts, "p:txBody", bindings);
  auto b = write_text_body(*walked, "p:txBody", bindings);
  EXPECT_EQ(printed(a, a ? *a : ""), printed(b, b ? *b : ""));
  return true;
}

// The body mixes the ways a prefix can be bound: a and p from the bindings passed in, x on the
// body and used deeper down, y on the same tag that uses it, and b as a second name for the main
// namespace.
constexpr std::string_view kBody =
    "<p:txBody xmlns:x=\"urn:x\"><a:bodyPr wrap=\"square\"/><a:lstStyle><a:lvl1pPr algn=\"l\">"
    "<a:defRPr sz=\"1800\"/></a:lvl1pPr></a:lstStyle><a:p><a:pPr marL=\"0\" x:k=\"1\"/>"
    "<a:r><a:rPr lang=\"en-US\" b=\"1\" xmlns:y=\"urn:y\" y:q=\"2\"><a:solidFill><a:srgbClr "
    "val=\"FF0000\"/></a:solidFill></a:rPr><a:t>Hi</a:t></a:r><a:r><b:rPr xmlns:b=\"" 
    "http://schemas.openxmlformats.org/drawingml/2006/main\" sz=\"1000\"/><a:t>there</a:t></a:r>"
    "<a:endParaRPr lang=\"en-US\" dirty=\"0\"/></a:p></p:txBody>";

TEST(AttributeFactsRoads, BodiesReadAlikeWholeCutAndDropped) {
  EXPECT_TRUE(body_reads_alike(kBody, kSlide));
  // Each pair puts one fault into an otherwise good body: a repeated attribute, an unknown entity
  // in a declaration, a missing space, or a: bound to a wrong URI.
  const std::string faults[][2] = {
      {"b=\"1\"", "b=\"1\" b=\"0\""},
      {"xmlns:y=\"urn:y\"", "xmlns:y=\"&bogus;\""},
      {"lang=\"en-US\" dirty", "lang=\"en-US\"dirty"},
      {"<a:pPr marL=\"0\"", "<a:pPr xmlns:a=\"urn:wrong\" marL=\"0\""},
      {"wrap=\"square\"", "wrap=\"square\" wrap=\"none\""},
  };
  for (const auto& [from, to] : faults) {
    std::string body(kBody);
    // Only the first match is replaced, and it must exist: if find returned npos, replace would
    // throw std::out_of_range.
    body.replace(body.find(from), from.size(), to);
    SCOPED_TRACE(body);
    // The result is ignored because a faulty body may rightly be refused. What matters is that
    // both roads refuse it with the same message.
    body_reads_alike(body, kSlide);
  }
  for (std::size_t at = 0; at < kBody.size(); ++at) {
    check_damaged_at(kBody, at, [&](std::string_view damaged) { body_reads_alike(damaged, kSlide); });
  }
}

TEST(AttributeFactsRoads, EveryCorpusBodyReadsAlike) {
  if (!std::filesystem::exists(QUARN_CORPUS_DIR)) GTEST_SKIP() << "no corpus";
  int bodies = 0;
  for_each_corpus_element([](std::string_view local) { return local == "txBody"; },
                          [&](std::string_view, std::string_view element,
                              const std::vector<std::pair<std::string, std::string>>& outside) {
                            // The outside bindings arrive as plain pairs, while the body reader
                            // takes a BindingList, so they are copied over in the same order.
                            BindingList bindings;
                            for (const auto& [p, u] : outside) bindings.push_back({p, u});
                            if (body_reads_alike(element, bindings)) ++bodies;
                          });
  EXPECT_GT(bodies, 100);
}

// Shape properties and lines whose children are looked up in the bindings
// as they are, against the same read with every child's bindings copied and
// extended; true when both read.
bool attribute_facts_roads_properties_read_alike(std::string_view local, std::string_view xml,
                           const NamespaceBindings& parent) {
  // Runs the same read twice, first with the facts and then without, and returns both results in
  // that order. f must therefore be callable twice without using anything up.
  const auto read = [&](auto&& f) {
    auto facts = f();
    auto walked = [&] {
      xml::AttributeFactsOffWhileAlive off;
      return f();
    }();
    return std::pair(std::move(facts), std::move(walked));
  };
  // Only ln goes to the line reader. Any other name is read as shape properties, so callers must
  // pass nothing but these two kinds.
  if (local == "ln") {
    auto [facts, walked] = read([&] { return read_line_properties(xml, parent); });
    EXPECT_EQ(facts ? "ok" : fmt_line_error(facts.error()),
              walked ? "ok" : fmt_line_error(walked.error()));
    if (!facts || !walked) return false;
    EXPECT_TRUE(*facts == *walked);
    return true;
  }
  auto [facts, walked] = read([&] { return read_shape_properties(xml, parent); });
  EXPECT_EQ(facts ? "ok" : fmt_shape_properties_error(facts.error()),
            walked ? "ok" : fmt_shape_properties_error(walked.error()));
  if (!facts || !walked) return false;
  EXPECT_TRUE(shape_properties_equal(*facts, *walked));
  // The two values are also written under one element name, so a difference in output shows even
  // if the equality check lets it through.
  auto a = shape_properties_to_xml(*facts, "p:spPr");
  auto b = shape_properties_to_xml(*walked, "p:spPr");
  EXPECT_EQ(a ? *a : fmt_shape_properties_error(a.error()),
            b ? *b : fmt_shape_properties_error(b.error()));
  return true;
}

// Ends with a child from a foreign namespace declared on the child itself and an extension list,
// so children that are not line settings are looked up too.
constexpr std::string_view kLine =
    "<a:ln w=\"12700\" cap=\"rnd\"><a:solidFill><a:srgbClr val=\"FF0000\"/></a:solidFill>"
    "<a:prstDash val=\"dash\"/><a:round/><a:headEnd type=\"triangle\"/><a:tailEnd/>"
    "<x:k xmlns:x=\"urn:x\"/><a:extLst/></a:ln>";

std::string shape_properties_with(std::string_view line) {
  // The a:noFill here is the only one in the text, since the line has a solid fill. The
  // replacements below rely on that to hit the shape's own fill.
  return "<p:spPr><a:xfrm><a:off x=\"1\" y=\"2\"/><a:ext cx=\"3\" cy=\"4\"/></a:xfrm>"
         "<a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom><a:noFill/>" +
         std::string(line) + "<q:z xmlns:q=\"urn:q\"/></p:spPr>";
}

TEST(AttributeFactsRoads, ShapeAndLinePropertiesReadAlikeWholeCutAndDropped) {
  const NamespaceBindings slide{{"a", kA}, {"p", kP}, {"r", std::string(kOfficeRelationshipsUri)}};
  // The first pair leaves the line as it is. The others change one child at a time: a rebound to a
  // wrong or to the same URI, another prefix for the main namespace, a default namespace, a
  // repeated attribute, a missing space or an unknown entity.
  const std::string variants[][2] = {
      {"", ""},
      {"<a:round/>", "<a:round xmlns:a=\"urn:wrong\"/>"},
      {"<a:prstDash val", "<b:prstDash xmlns:b=\"" + kA + "\" val"},
      {"<a:headEnd type", "<a:headEnd xmlns:a=\"" + kA + "\" type"},
      {"<a:solidFill>", "<a:solidFill xmlns=\"urn:d\">"},
      {"<a:tailEnd/>", "<a:tailEnd w=\"sm\" w=\"lg\"/>"},
      {"<a:round/>", "<a:round a=\"1\"b=\"2\"/>"},
      {"<a:prstDash val", "<a:prstDash xmlns:z=\"&bogus;\" val"},
      {"<a:round/>", "<b:round xmlns:b=\"" + kA + "\" xmlns:a=\"urn:wrong\"/>"},
  };
  for (const auto& [from, to] : variants) {
    std::string line(kLine);
    if (!from.empty()) line.replace(line.find(from), from.size(), to);
    SCOPED_TRACE(line);
    attribute_facts_roads_properties_read_alike("ln", line, slide);
    // With no outer bindings a: is undeclared unless the text declares it, so this run compares
    // how both roads treat an unbound prefix.
    attribute_facts_roads_properties_read_alike("ln", line, {});
    const std::string sp = shape_properties_with(line);
    attribute_facts_roads_properties_read_alike("spPr", sp, slide);
    attribute_facts_roads_properties_read_alike("spPr", sp, {});
  }
  // The same kinds of change on a direct child of the shape properties, outside the line.
  const std::string own_children[][2] = {
      {"<a:noFill/>", "<b:noFill xmlns:b=\"" + kA + "\"/>"},
      {"<a:noFill/>", "<b:noFill xmlns:b=\"" + kA + "\" xmlns:a=\"urn:wrong\"/>"},
      {"<a:noFill/>", "<a:noFill xmlns:a=\"urn:other\"/>"},
      {"<a:noFill/>", "<a:noFill b=\"1\" b=\"2\"/>"},
  };
  for (const auto& [from, to] : own_children) {
    std::string sp = shape_properties_with(kLine);
    sp.replace(sp.find(from), from.size(), to);
    SCOPED_TRACE(sp);
    attribute_facts_roads_properties_read_alike("spPr", sp, slide);
    attribute_facts_roads_properties_read_alike("spPr", sp, {});
  }
  const std::string sp = shape_properties_with(kLine);
  for (std::size_t at = 0; at < sp.size(); ++at) {
    check_damaged_at(sp, at, [&](std::string_view damaged) {
      attribute_facts_roads_properties_read_alike("spPr", damaged, slide);
    });
  }
  // The line was already damaged inside the shape above. Here it is the root handed to the line
  // reader, so faults in its own start tag take the direct path.
  for (std::size_t at = 0; at < kLine.size(); ++at) {
    check_damaged_at(kLine, at, [&](std::string_view damaged) {
      attribute_facts_roads_properties_read_alike("ln", damaged, slide);
    });
  }
}

TEST(AttributeFactsRoads, EveryCorpusShapeAndLinePropertiesReadAlike) {
  if (!std::filesystem::exists(QUARN_CORPUS_DIR)) GTEST_SKIP() << "no corpus";
  int read = 0;
  for_each_corpus_element(
      [](std::string_view local) { return local == "spPr" || local == "ln"; },
      [&](std::string_view local, std::string_view element, const NamespaceBindings& outside) {
        // local tells the helper which reader to use, and the bindings found around the element
        // are passed on unchanged.
        if (attribute_facts_roads_properties_read_alike(local, element, outside)) ++read;
      });
  EXPECT_GT(read, 100);
}

}  // namespace
}  // namespace quarn::dml
