// read_timing: the `p:timing` element of a slide, layout or master into its
// read-only view. The one-pass road answers when it is sure; otherwise the
// stepwise road reads it in two passes over the same bytes (the tree and
// build list, then the condition trigger index) and words any error.

#include "pml/namespaces.hh"
#include "pml/timing_one_pass.hh"
#include "pml/timing_readers.hh"
#include "pml/timing_values.hh"

namespace quarn::pml {

// `parent` is the scope around `text`, not inside it, because the root's own declarations are
// applied below. The result keeps `text` and the bindings of `parent` together:
// prune_timing_for_shape cuts nodes out of `source` and reads it again here in a scope rebuilt
// from `namespaces`, so the two must keep matching.
Result<Timing> read_timing(const SharedBytes& text, const NamespaceScope& parent) {
  if (!timing_read_stepwise()) {
    // An empty answer is not an error. Nothing is carried over from that attempt, and the code
    // below starts again from the first byte.
    if (auto timing = read_timing_in_one_pass(text, parent)) return std::move(*timing);
  }
  const std::string_view bytes = text.view();
  Timing timing;
  EventReader reader(bytes);
  auto root = first_element(reader);
  if (!root) return std::unexpected(root.error());
  if (root->kind == EventKind::Eof) {
    return std::unexpected(xml::missing_element_error("p:timing"));
  }
  auto scope = child_namespace_scope(parent, root->tag);
  if (!scope) return std::unexpected(scope.error());
  if (auto ok = expect_presentation_element(root->tag, *scope, "timing"); !ok) {
    return std::unexpected(ok.error());
  }
  // A self-closing root skips the children and the trigger pass, so it yields empty lists but
  // still gets its source and bindings.
  if (root->kind == EventKind::Start) {
    bool seen_nodes = false;
    bool seen_builds = false;
    for (bool done = false; !done;) {
      auto event = reader.next();
      if (!event) return std::unexpected(event.error());
      switch (event->kind) {
        case EventKind::Eof:
          return std::unexpected(xml::missing_element_error("closing p:timing"));
        case EventKind::End:
          if (local_name(event->name) == "timing") done = true;
          break;
        case EventKind::Start:
        case EventKind::Empty: {
          // The child is captured before its namespace is looked at, so a foreign child is
          // consumed whole and its inner tags never reach this loop.
          auto child = capture_child(reader, *event, *scope);
          if (!child) return std::unexpected(child.error());
          const std::string_view local = local_name(event->tag.qname);
          const std::string_view captured = child->bytes;
          if (!element_in_namespace(child->scope, event->tag.qname, kPresentationMlNs)) break;
          if (local == "tnLst") {
            // The duplicate test comes first: tnLst, bldLst, tnLst reports a duplicate, while
            // bldLst, tnLst reports the order. A self-closing list sets its flag too.
            if (seen_nodes) {
              return std::unexpected(xml::invalid_value_error("duplicate p:tnLst"));
            }
            if (seen_builds) {
              return std::unexpected(
                  xml::invalid_value_error("p:tnLst is out of schema order"));
            }
            seen_nodes = true;
            if (event->kind == EventKind::Start) {
              // The list shares the part's bytes: opaque nodes point into them.
              auto nodes = read_time_node_list(
                  text.slice(event->begin, event->begin + captured.size()), *scope, "tnLst");
              if (!nodes) return std::unexpected(nodes.error());
              timing.time_nodes = std::move(*nodes);
            }
          } else if (local == "bldLst") {
            if (seen_builds) {
              return std::unexpected(xml::invalid_value_error("duplicate p:bldLst"));
            }
            seen_builds = true;
            if (event->kind == EventKind::Start) {
              auto entries = read_build_list(captured, *scope);
              if (!entries) return std::unexpected(entries.error());
              timing.build_entries = std::move(*entries);
            }
          }
          break;
        }
        default:
          break;
      }
    }
    // This pass begins at the root tag again, hence `parent` and not `scope`. Running it last lets
    // errors in the tree or build list win over errors in the triggers.
    if (auto ok = index_condition_triggers(bytes, parent, timing.condition_triggers); !ok) {
      return std::unexpected(ok.error());
    }
  }
  timing.source = text;
  timing.namespaces = snapshot_namespace_scope(parent);
  return timing;
}

}  // namespace quarn::pml
