/*
 * Scans XML for text bodies and the autofit choice inside them, without building a tree. Both
 * scanners pull events from a reader, keep a namespace stack in step with the open elements and
 * find direct children by comparing depths. read_autofit_owner_xml lists the choice of each body
 * it accepts, while preflight_autofit_namespaces changes and returns nothing but refuses a part
 * whose body properties or choices are not in the DrawingML namespace. They share the namespace
 * constants but no state, and their rules for what counts as a body differ.
 */
#include "core/fit_xml_scan.hh"

#include <string>
#include <utility>

#include "xml/namespace_scope.hh"
#include "xml/tokenizer.hh"

namespace quarn::core {

namespace {

constexpr std::string_view kFitXmlScanDrawingMl = "http://schemas.openxmlformats.org/drawingml/2006/main";
constexpr std::string_view kFitXmlScanPresentationMl =
    "http://schemas.openxmlformats.org/presentationml/2006/main";
constexpr std::string_view kDrawing2008 = "http://schemas.microsoft.com/office/drawing/2008/diagram";
constexpr std::string_view kChart = "http://schemas.openxmlformats.org/drawingml/2006/chart";
constexpr std::string_view kDiagram = "http://schemas.openxmlformats.org/drawingml/2006/diagram";
// Counted as recognised so that bodies wrapped in mc:AlternateContent are still found; those in a
// choice and in its fallback are both listed.
constexpr std::string_view kCompatibility =
    "http://schemas.openxmlformats.org/markup-compatibility/2006";

PresentationError fit_xml_scan_render_failure(std::string message) {
  return PresentationError(error_fields::Render{std::move(message)});
}

bool recognised(std::optional<std::string_view> ns) {
  if (!ns) return false;
  return *ns == kFitXmlScanDrawingMl || *ns == kFitXmlScanPresentationMl || *ns == kDrawing2008 || *ns == kChart ||
         *ns == kDiagram || *ns == kCompatibility;
}

// The element name alone is not enough: rich and txPr hold text only in the chart namespace, and
// txBody only in the three drawing and presentation ones.
bool text_container(std::optional<std::string_view> ns, std::string_view local) {
  if (!ns) return false;
  if (local == "txBody") return *ns == kFitXmlScanDrawingMl || *ns == kFitXmlScanPresentationMl || *ns == kDrawing2008;
  if (local == "rich" || local == "txPr") return *ns == kChart;
  return false;
}

}  // namespace

// Gives one value per accepted a:bodyPr, in document order: 1 for normAutofit, 2 for spAutoFit, 0
// for neither, which includes noAutofit. For p:txBody > a:bodyPr > a:normAutofit, the a:bodyPr at
// depth 1 appends 0 and sets body_children to 2; the choice at depth 2 turns that 0 into 1.
Result<std::vector<uint8_t>> read_autofit_owner_xml(std::string_view xml) {
  struct Entry {
    bool recognised;  // this element and all its ancestors
    bool container;
  };
  std::vector<uint8_t> out;
  std::vector<Entry> stack;
  xml::NamespaceStack scopes;
  xml::Reader reader(xml);
  // The depth at which the current body's a:bodyPr children sit; 0: none.
  size_t body_children = 0;
  auto reader_failure = [](const std::string& text) {
    return fit_xml_scan_render_failure("autofit owner XML: " + text);
  };
  while (true) {
    auto event = reader.next();
    if (!event) {
      if (event.error().kind == xml::ReaderErrorKind::kUnmatchedEndTag) {
        return std::unexpected(fit_xml_scan_render_failure("unbalanced autofit owner XML"));
      }
      return std::unexpected(reader_failure(xml::to_string(event.error())));
    }
    if (event->kind == xml::EventKind::kEof) break;
    if (event->is_element()) {
      const xml::StartTag tag = event->tag();
      const bool empty = event->kind == xml::EventKind::kEmpty;
      // Entered before the name is resolved, because an element may declare the very prefix it
      // uses.
      auto scope = scopes.enter(tag, empty);
      if (!scope) return std::unexpected(reader_failure(xml::to_string(scope.error())));
      const auto ns = xml::resolve_element_namespace(*scope, tag.name());
      const std::string_view local = xml::local_name_of(tag.name());
      const bool parent_ok = stack.empty() || stack.back().recognised;
      const bool in_container = !stack.empty() && stack.back().container;
      // Recognition is inherited: one element of an unknown namespace shuts out all the bodies
      // below it, however deep.
      const bool own_ok = parent_ok && recognised(ns);
      const size_t depth = stack.size();
      // body_children is nonzero only after a body has been appended, so out.back() exists here.
      // If both choices appear, the later one wins.
      if (body_children != 0 && depth == body_children && ns && *ns == kFitXmlScanDrawingMl) {
        if (local == "normAutofit") out.back() = 1;
        if (local == "spAutoFit") out.back() = 2;
      }
      if (own_ok && in_container && local == "bodyPr" && ns && *ns == kFitXmlScanDrawingMl) {
        out.push_back(0);
        // An empty bodyPr has no children and no end event, so leaving a depth set would let later
        // elements pass for its choices.
        body_children = empty ? 0 : depth + 1;
      }
      if (!empty) stack.push_back({own_ok, text_container(ns, local)});
    } else if (event->kind == xml::EventKind::kEnd) {
      if (stack.empty()) return std::unexpected(fit_xml_scan_render_failure("unbalanced autofit owner XML"));
      stack.pop_back();
      scopes.pop();
      // The stack is already popped here, so its size is the depth of the element that ended; one
      // more is the depth of its children.
      if (body_children != 0 && stack.size() + 1 == body_children) body_children = 0;
    }
  }
  return out;
}

// Succeeds when nothing has to be refused. fit_text runs it on the slide's bytes before measuring,
// so a refusal comes before anything is committed.
Result<void> preflight_autofit_namespaces(std::string_view xml, std::string_view part_name) {
  xml::NamespaceStack scopes;
  xml::Reader reader(xml);
  size_t depth = 0;
  // Both levels hold the depth at which children sit. With p:txBody at depth 3, owner_level is 4;
  // a bodyPr seen at depth 4 sets choice_level to 5, and only choices at depth 5 are checked.
  size_t owner_level = 0;   // 0: no owner open
  size_t choice_level = 0;  // 0: no body properties open
  auto unreadable = [&](const std::string& detail) {
    return fit_xml_scan_render_failure("autofit authoring namespace preflight in " + std::string(part_name) +
                          ": " + detail);
  };
  auto refuse = [&](std::string_view qname) {
    return fit_xml_scan_render_failure("autofit authoring refuses foreign or unbound owner/choice namespace in " +
                          std::string(part_name) + ": " + std::string(qname));
  };
  while (true) {
    auto event = reader.next();
    if (!event) return std::unexpected(unreadable(xml::to_string(event.error())));
    if (event->kind == xml::EventKind::kEof) break;
    if (event->is_element()) {
      const xml::StartTag tag = event->tag();
      const bool empty = event->kind == xml::EventKind::kEmpty;
      auto scope = scopes.enter(tag, empty);
      if (!scope) return std::unexpected(unreadable(xml::to_string(scope.error())));
      const auto ns = xml::resolve_element_namespace(*scope, tag.name());
      const bool drawing = ns && *ns == kFitXmlScanDrawingMl;
      const std::string_view local = xml::local_name_of(tag.name());
      // Only the outermost txBody opens an owner; one nested inside it leaves the level alone.
      if (!empty && local == "txBody" && owner_level == 0 && ns &&
          (*ns == kFitXmlScanDrawingMl || *ns == kFitXmlScanPresentationMl)) {
        owner_level = depth + 1;
      } else if (owner_level != 0 && depth == owner_level && local == "bodyPr") {
        // Matched by local name first, so that a bodyPr with another or an unbound prefix is
        // reported instead of passed over. A default namespace of DrawingML is accepted.
        if (!drawing) return std::unexpected(refuse(tag.name()));
        if (!empty) choice_level = depth + 1;
      } else if (choice_level != 0 && depth == choice_level &&
                 (local == "spAutoFit" || local == "noAutofit" || local == "normAutofit")) {
        if (!drawing) return std::unexpected(refuse(tag.name()));
      }
      if (!empty) ++depth;
    } else if (event->kind == xml::EventKind::kEnd) {
      // Compared before depth drops: at an end tag, depth still equals the level of the children
      // of the element being closed.
      if (choice_level != 0 && depth == choice_level) choice_level = 0;
      if (owner_level != 0 && depth == owner_level) owner_level = 0;
      if (depth > 0) --depth;
      scopes.pop();
    }
  }
  return {};
}

}  // namespace quarn::core
