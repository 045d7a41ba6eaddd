/*
 * Computes where connectors attach to a preset shape. The preset's definition text is used twice:
 * once to evaluate its guides for the given size and adjust values, then in a streaming scan that
 * collects the pos points and resolves their coordinates against those guides. The first error
 * ends the work and is returned, so a partial list never comes back with an error.
 */
#include "dml/connection_sites.hh"

#include <string>
#include <utility>

#include "dml/geometry_reader.hh"
#include "dml/preset_catalogue.hh"
#include "xml/namespace_scope.hh"

namespace quarn::dml {

namespace {

constexpr std::string_view kDrawingMain = "http://schemas.openxmlformats.org/drawingml/2006/main";

}  // namespace

GeometryResult<std::vector<ScenePoint>> definition_connection_sites(std::string_view text,
                                                                    const GuideValueMap& map) {
  std::vector<ScenePoint> sites;
  xml::Reader reader(text);
  xml::NamespaceStack scopes;
  bool in_list = false;
  size_t list_depth = 0;
  for (;;) {
    auto ev = reader.next();
    if (!ev) return std::unexpected(GeometryError::xml(xml::to_string(ev.error())));
    switch (ev->kind) {
      case xml::EventKind::kEof:
        // Reached when no list was opened, or when the input ends inside one; the points found so
        // far are returned.
        return sites;
      case xml::EventKind::kStart:
      case xml::EventKind::kEmpty: {
        const xml::StartTag tag = ev->tag();
        // Only a starting value; both branches below replace it.
        xml::Result<xml::NamespaceScope> scope = xml::NamespaceScope{};
        if (ev->kind == xml::EventKind::kStart) {
          // A start tag's scope stays on the stack until its end tag pops it. An empty element has
          // no end tag, so its scope is derived without a push, which keeps pushes and pops
          // balanced.
          auto pushed = scopes.push(tag);
          if (pushed) {
            scope = **pushed;
          } else {
            scope = std::unexpected(pushed.error());
          }
        } else {
          scope = scopes.derive(tag);
        }
        if (!scope) return std::unexpected(GeometryError::xml(xml::to_string(scope.error())));
        const bool drawing = xml::resolve_element_namespace(*scope, tag.name()) == kDrawingMain;
        const std::string_view local = geometry_local_name(tag.name());
        if (ev->kind == xml::EventKind::kStart) {
          // Only a start tag opens the list; an empty cxnLst is passed over and the scan goes on.
          if (drawing && !in_list && local == "cxnLst") {
            in_list = true;
            list_depth = reader.depth();
          }
        } else {
          if (drawing && in_list && local == "pos") {
            auto x = resolve_site_coordinate(tag, "x", map);
            if (!x) return std::unexpected(x.error());
            auto y = resolve_site_coordinate(tag, "y", map);
            if (!y) return std::unexpected(y.error());
            sites.push_back({*x, *y});
          }
        }
        break;
      }
      case xml::EventKind::kEnd:
        // The list's own end tag is the one that leaves its depth.
        if (in_list && reader.depth() + 1 == list_depth) return sites;
        scopes.pop();
        break;
      default:
        break;
    }
  }
}

GeometryResult<double> resolve_site_coordinate(const xml::StartTag& pos,
                                               std::string_view attribute,
                                               const GuideValueMap& map) {
  auto text = required_attribute(pos, attribute);
  if (!text) return std::unexpected(text.error());
  // The attribute text becomes an operand first, then a number; a failure at any stage is passed
  // on unchanged.
  auto operand = parse_guide_operand(*text);
  if (!operand) return std::unexpected(operand.error());
  return resolve_guide_operand(map, *operand);
}

GeometryResult<std::optional<std::vector<ScenePoint>>> preset_connection_sites(
    const PresetGeometry& geometry, double width, double height) {
  using Result = std::optional<std::vector<ScenePoint>>;
  auto text = preset_geometry_definition(geometry.preset);
  // An unknown preset is a success holding no list, which callers can tell apart from both an
  // error and an empty list.
  if (!text) return Result{};
  auto definition = read_custom_geometry(*text);
  if (!definition) return std::unexpected(definition.error());
  auto overrides = adjust_overrides(geometry, width, height);
  if (!overrides) return std::unexpected(overrides.error());
  // Needs the overrides computed just above, since adjust values feed the guides.
  auto guides = evaluate_geometry_guides(*definition, *overrides, width, height);
  if (!guides) return std::unexpected(guides.error());
  auto sites = definition_connection_sites(*text, *guides);
  if (!sites) return std::unexpected(sites.error());
  return Result{std::move(*sites)};
}

}  // namespace quarn::dml
