/*
 * Reads the DrawingML parts of a chart into typed models and refuses those whose foreign content
 * the models would lose. A shape or text fragment has its root checked, is read into a model, and
 * is written out again at once. The foreign subtrees of source and rewritten text are then
 * collected and compared, and only a match lets the model into the caller's slot. Titles skip this
 * round trip, because their children are kept as opaque tokens.
 */
#include "chart/drawing.hh"

#include "dml/text_reader.hh"
#include "dml/text_writer.hh"

namespace quarn::chart {

namespace {

// Looks at the root tag only. Both typed readers run it first, so a fragment without a root fails
// before any model is built.
Result<void> check_drawingml_fragment_root(std::string_view fragment) {
  xml::Reader reader(fragment);
  auto root = find_fragment_root(reader);
  if (!root) return std::unexpected(root.error());
  if (!*root) return std::unexpected(missing_element("XML root"));
  return check_standard_prefix_declaration((*root)->tag(), "a", kDrawingNs);
}

}  // namespace

// Walks the element with a stack of namespace scopes, one for the root and one for each open
// DrawingML element. A foreign element is taken whole, so whatever lies inside it, DrawingML
// included, belongs to that one string. For a root holding a:ln, which in turn holds only a
// foreign x:e, the result is the single text of x:e.
Result<std::vector<std::string>> collect_foreign_subtrees(std::string_view bytes,
                                                          const Bindings& inherited,
                                                          std::string_view local) {
  xml::Reader reader(bytes);
  auto root = expect_fragment_root(reader, local, local);
  if (!root) return std::unexpected(root.error());
  const xml::StartTag tag = root->tag();
  std::vector<std::string> out;
  // An empty root has no end tag, so the loop below would run to the end of input and report a
  // missing closing tag.
  if (root->kind == xml::EventKind::kEmpty) return out;
  std::vector<Bindings> stack;
  auto first = child_namespace_bindings(inherited, tag);
  if (!first) return std::unexpected(first.error());
  stack.push_back(std::move(*first));
  while (true) {
    auto ev = reader.next();
    if (!ev) return std::unexpected(reader_error(ev.error()));
    switch (ev->kind) {
      case xml::EventKind::kEof:
        return std::unexpected(closing_error(local));
      case xml::EventKind::kStart:
      case xml::EventKind::kEmpty: {
        auto in = element_in_namespace(ev->tag(), kDrawingNs, stack.back());
        if (!in) return std::unexpected(in.error());
        if (*in) {
          // Only a start tag opens a scope. An empty element has no end tag to pop it again, and a
          // push here would leave the stack out of step.
          if (ev->kind == xml::EventKind::kStart) {
            auto next = child_namespace_bindings(stack.back(), ev->tag());
            if (!next) return std::unexpected(next.error());
            stack.push_back(std::move(*next));
          }
        } else if (ev->kind == xml::EventKind::kStart) {
          auto sub = xml::capture_subtree(reader, *ev);
          if (!sub) return std::unexpected(ooxml_error(sub.error()));
          out.emplace_back(sub->xml);
        } else {
          out.emplace_back(ev->raw);
        }
        break;
      }
      case xml::EventKind::kEnd:
        // Foreign elements were captured whole, so every end tag here closes
        // a DrawingML element or the root.
        if (reader.depth() == 0) return out;
        // Reached only for inner elements, since the root's end tag has already returned. The
        // root's scope therefore stays on the stack, and back() is valid for the next sibling.
        stack.pop_back();
        break;
      default:
        break;
    }
  }
}

// Compares the two lists as exact text in document order, so a foreign element that is dropped,
// moved or spelled differently fails the check.
Result<void> check_foreign_content_preserved(std::string_view source, std::string_view written,
                                             const Bindings& scope, std::string_view local) {
  auto from_source = collect_foreign_subtrees(source, scope, local);
  if (!from_source) return std::unexpected(from_source.error());
  // The written form uses "a" for DrawingML, whatever the source scope bound it to. The old entry
  // is left out before the new one is added, so the list holds a single "a"; other prefixes keep
  // their meaning.
  Bindings canonical;
  for (const auto& b : scope)
    if (b.first != "a") canonical.push_back(b);
  canonical.emplace_back("a", std::string(kDrawingNs));
  auto from_written = collect_foreign_subtrees(written, canonical, local);
  if (!from_written) return std::unexpected(from_written.error());
  if (*from_source != *from_written)
    return std::unexpected(invalid_attribute(
        local, "namespace", "foreign DrawingML content would be converted to typed content"));
  return {};
}

// The slot is filled last, so a failure in reading, writing or comparing leaves it as it was. The
// model is moved into the slot, so it has to be written out before that.
Result<void> read_chart_shape_properties(std::string_view fragment, const Bindings& scope,
                                         std::optional<dml::ShapeProperties>& slot) {
  if (auto c = check_drawingml_fragment_root(fragment); !c) return std::unexpected(c.error());
  auto texts = binding_texts(scope);
  if (!texts) return std::unexpected(texts.error());
  auto model = dml::read_shape_properties(fragment, *texts);
  if (!model) return std::unexpected(ChartError(model.error()));
  auto written = dml::shape_properties_to_xml(*model, "c:spPr");
  if (!written) return std::unexpected(ChartError(written.error()));
  if (auto c = check_foreign_content_preserved(fragment, *written, scope, "spPr"); !c)
    return std::unexpected(c.error());
  return set_once(slot, std::move(*model), "c:spPr");
}

// Same order of steps as for shape properties; only the bindings have to be copied into the list
// type the text reader takes.
Result<void> read_chart_text_properties(std::string_view fragment, const Bindings& scope,
                                        std::optional<dml::TextBody>& slot) {
  if (auto c = check_drawingml_fragment_root(fragment); !c) return std::unexpected(c.error());
  auto texts = binding_texts(scope);
  if (!texts) return std::unexpected(texts.error());
  dml::BindingList list;
  list.reserve(texts->size());
  for (auto& [p, u] : *texts) list.push_back({p, u});
  auto body = dml::read_text_body(fragment, "txPr", list);
  if (!body) return std::unexpected(ChartError(body.error()));
  // Written as a stand-alone fragment, as the writer's canonical form.
  auto written = dml::write_text_body(*body, "c:txPr", {});
  if (!written) return std::unexpected(ChartError(written.error()));
  if (auto c = check_foreign_content_preserved(fragment, *written, scope, "txPr"); !c)
    return std::unexpected(c.error());
  return set_once(slot, std::move(*body), "c:txPr");
}

// The rich member stays empty here, so the text of a title that was read is found in its tokens
// only.
Result<ChartTitle> read_chart_title(std::string_view fragment) {
  auto payload = read_opaque_element(fragment, "title", "c:title");
  if (!payload) return std::unexpected(payload.error());
  return ChartTitle{std::move(payload->attributes), std::move(payload->tokens), std::nullopt};
}

}  // namespace quarn::chart
