#include "smartart/part_loading.hh"

#include <memory>
#include <mutex>

#include "opc/part_name.hh"
#include "opc/relationships.hh"
#include "pml/diagram_index.hh"
#include "pml/shape_id.hh"
#include "smartart/stored_drawing.hh"

namespace quarn::smartart {

namespace {

using pml::Result;

constexpr std::string_view kRelBase = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";

std::string part_loading_quoted(std::string_view text) { return xml::backquoted(text); }

std::string invalid_part(std::string_view inner) { return "invalid SmartArt part: " + std::string(inner); }

// Follows `id` from the part to the bytes of a diagram part of `type`.
// `accepts` tells the relationship types that may stand for `expected`, the
// one a refusal names; by default only `expected` itself.
std::expected<std::pair<std::string, std::string_view>, std::string> target_bytes_of_type(
    const opc::OpcPackage& package, std::string_view part_name, std::string_view id, const std::string& expected,
    bool (*accepts)(std::string_view) = nullptr) {
  const opc::RelationshipSet* rels = opc::part_relationships(package, part_name);
  const opc::Relationship* rel = nullptr;
  if (rels) {
    for (const auto& r : rels->relationships) {
      if (r.id == id) {
        rel = &r;
        break;
      }
    }
  }
  if (!rel) return std::unexpected("missing SmartArt target " + part_loading_quoted(id));
  if (accepts ? !accepts(rel->rel_type) : rel->rel_type != expected)
    return std::unexpected(invalid_part("relationship " + std::string(id) + " has type " + rel->rel_type +
                                        ", expected " + expected));
  if (opc::relationship_is_external(*rel)) return std::unexpected("external SmartArt target " + part_loading_quoted(rel->target));
  std::string name = opc::resolve_relationship_target(part_name, rel->target);
  auto bytes = opc::part_bytes(package, name);
  if (!bytes) return std::unexpected("missing SmartArt target " + part_loading_quoted(name));
  return std::pair<std::string, std::string_view>(std::move(name), *bytes);
}

std::expected<std::pair<std::string, std::string_view>, std::string> target_bytes(
    const opc::OpcPackage& package, std::string_view part_name, std::string_view id,
    std::string_view type_suffix) {
  return target_bytes_of_type(package, part_name, id, std::string(kRelBase) + std::string(type_suffix));
}

// The stored drawing behind a data part's drawing id.
PartResult<pml::GroupShape> load_drawing(const opc::OpcPackage& package, std::string_view part_name,
                                         std::string_view id) {
  // Some decks relate the drawing under the officeDocument type as well as
  // (or instead of) the Microsoft one; either names the same kind of part.
  auto target = target_bytes_of_type(package, part_name, id, std::string(kDiagramDrawingRelationship),
                                     pml::is_diagram_drawing_relationship);
  if (!target) return std::unexpected(std::move(target.error()));
  auto group = read_stored_drawing(target->second, id);
  if (!group) return std::unexpected(invalid_part(target->first + ": " + xml::to_string(group.error())));
  return std::move(*group);
}

// Colour, layout and quick-style parts are very often byte-identical copies
// under other names (one per diagram that uses them), every part is read
// again by each render of its deck, and their models depend on their bytes
// alone. So the models read are remembered process-wide by
// content: a repeat shares the model read first instead of reading again. Only
// models are kept (a failure is read again, its text names the part), and
// the memory starts afresh when it holds too many bytes.
template <class T>
class ModelMemory {
 public:
  std::shared_ptr<const T> find(std::string_view bytes) {
    std::lock_guard lock(mutex_);
    auto it = models_.find(bytes);
    return it == models_.end() ? nullptr : it->second;
  }

  void remember(std::shared_ptr<const T> model) {
    // The key views the model's own copy of its bytes.
    const std::string_view key = model->bytes;
    if (key.size() > kMaxBytes) return;
    std::lock_guard lock(mutex_);
    if (held_ + key.size() > kMaxBytes || models_.size() >= kMaxModels) {
      models_.clear();
      held_ = 0;
    }
    if (models_.emplace(key, std::move(model)).second) held_ += key.size();
  }

 private:
  static constexpr std::size_t kMaxBytes = std::size_t{2} << 20;
  static constexpr std::size_t kMaxModels = 256;
  std::mutex mutex_;
  std::unordered_map<std::string_view, std::shared_ptr<const T>> models_;
  std::size_t held_ = 0;
};

template <class T>
ModelMemory<T>& memory_of() {
  static ModelMemory<T> memory;
  return memory;
}

// The reader's model for `bytes`, shared with the memory: the one read
// before from the same bytes, or a new reading (kept when it succeeds).
template <class T, class Reader>
Result<std::shared_ptr<const T>> read_remembered(std::string_view bytes, Reader reader) {
  ModelMemory<T>& memory = memory_of<T>();
  if (auto known = memory.find(bytes)) return known;
  auto model = reader(bytes);
  if (!model) return std::unexpected(std::move(model.error()));
  auto shared = std::make_shared<const T>(std::move(*model));
  memory.remember(shared);
  return shared;
}

// A part whose model is shared through the memory of its kind.
template <class T, class Reader>
SharedPartResult<T> load_remembered(const opc::OpcPackage& package, std::string_view part_name,
                                    std::string_view id, std::string_view type_suffix, Reader reader) {
  auto target = target_bytes(package, part_name, id, type_suffix);
  if (!target) return std::unexpected(std::move(target.error()));
  auto model = read_remembered<T>(target->second, reader);
  if (!model) return std::unexpected(invalid_part(target->first + ": " + xml::to_string(model.error())));
  return std::move(*model);
}

// A data part's model with the bytes it was read from, the key of its memory.
struct DataPartModel {
  std::string bytes;
  pml::DiagramDataModel model;
};

// Data parts are read again by every render of a deck: their models are
// remembered by content like the other kinds.
SharedPartResult<pml::DiagramDataModel> load_data(const opc::OpcPackage& package, std::string_view part_name,
                                                  std::string_view id) {
  auto target = target_bytes(package, part_name, id, "diagramData");
  if (!target) return std::unexpected(std::move(target.error()));
  auto read = read_remembered<DataPartModel>(target->second, [](std::string_view bytes) -> Result<DataPartModel> {
    auto model = pml::read_diagram_data_model(bytes);
    if (!model) return std::unexpected(std::move(model.error()));
    return DataPartModel{std::string(bytes), std::move(*model)};
  });
  if (!read) return std::unexpected(invalid_part(target->first + ": " + xml::to_string(read.error())));
  const std::shared_ptr<const DataPartModel> whole = std::move(*read);
  return std::shared_ptr<const pml::DiagramDataModel>(whole, &whole->model);
}

struct CommonStart {
  pml::DiagramFragment root;
  std::optional<std::string> unique_id;
};

Result<CommonStart> common_start(std::string_view bytes, std::string_view root_name) {
  auto root = pml::check_diagram_namespace(bytes, root_name);
  if (!root) return std::unexpected(root.error());
  auto unique_id = pml::tag_attribute(root->root, "uniqueId");
  if (!unique_id) return std::unexpected(unique_id.error());
  return CommonStart{std::move(*root), std::move(*unique_id)};
}

// The `idx` of the first DrawingML child named `local`.
Result<std::optional<std::string>> reference_index(const pml::DiagramFragment& style, std::string_view local,
                                                   pml::DiagramChildTags& seen) {
  return pml::first_child_attribute(style.children, style.scope, pml::kDrawingMainNs, local, "idx", seen);
}

// A label's style references; any error leaves the label without style.
std::optional<StyleLabelRefs> label_style(const pml::StyleLabelEntry& entry) {
  auto label = pml::collect_diagram_elements(pml::style_label_text(entry), "styleLbl", pml::kDiagramNs,
                                             pml::new_namespace_scope(entry.namespaces));
  if (!label) return std::nullopt;
  auto styles = pml::filter_diagram_elements(label->children, label->scope, pml::kDiagramNs, "style");
  if (!styles || styles->empty()) return std::nullopt;
  auto style = pml::collect_diagram_elements(styles->front(), "style", pml::kDiagramNs, label->scope);
  if (!style) return std::nullopt;
  StyleLabelRefs refs;
  std::optional<uint32_t>* numeric[] = {&refs.line_index, &refs.fill_index, &refs.effect_index};
  const std::string_view names[] = {"lnRef", "fillRef", "effectRef"};
  // The style's children are looked at by name five times: their tags are read once.
  pml::DiagramChildTags seen;
  for (int i = 0; i < 3; ++i) {
    auto idx = reference_index(*style, names[i], seen);
    if (!idx) return std::nullopt;
    if (*idx) *numeric[i] = pml::parse_style_index(std::move(**idx));
  }
  auto font = reference_index(*style, "fontRef", seen);
  if (!font) return std::nullopt;
  refs.font_index = std::move(*font);
  if (auto color = pml::read_style_label_refs(style->children, style->scope, seen); color)
    refs.font_color = std::move(*color);
  if (!refs.line_index && !refs.fill_index && !refs.effect_index && !refs.font_index) return std::nullopt;
  return refs;
}

void collect_frames(std::span<const pml::ShapeElement> shapes, std::vector<const pml::GraphicFrameShape*>& out,
                    unsigned depth) {
  // The shape tree reader already bounds group nesting; this guards the walk
  // against a hand-built tree all the same.
  if (depth > 256) return;
  for (const auto& shape : shapes) {
    if (const auto* frame = shape.frame()) {
      if (frame->graphic.data.payload.diagram && pml::parse_shape_id_attribute(shape)) out.push_back(frame);
    } else if (const auto* group = shape.group()) {
      collect_frames(group->children, out, depth + 1);
    } else if (const auto* alternate = shape.alternate()) {
      if (alternate->fallback) collect_frames(*alternate->fallback, out, depth + 1);
    }
  }
}

}  // namespace

Result<SmartArtLayoutDefinition> read_smartart_layout(std::string_view bytes) {
  auto d = pml::read_layout_definition(bytes);
  if (!d) return std::unexpected(d.error());
  return SmartArtLayoutDefinition{std::string(bytes),     std::move(d->unique_id),
                                  std::move(d->title),    std::move(d->categories),
                                  std::move(d->family),   std::move(d->layout),
                                  std::move(d->render)};
}

Result<SmartArtQuickStyle> read_smartart_quick_style(std::string_view bytes) {
  pml::ActiveDiagramIndex index(bytes);
  auto start = common_start(bytes, "styleDef");
  if (!start) return std::unexpected(start.error());
  auto entries = pml::read_quick_style(start->root.children, start->root.scope);
  if (!entries) return std::unexpected(entries.error());
  SmartArtQuickStyle out;
  for (const auto& e : *entries) out.labels.push_back({e.name, label_style(e)});
  out.bytes = std::string(bytes);
  out.unique_id = std::move(start->unique_id);
  return out;
}

Result<SmartArtColors> read_smartart_colors(std::string_view bytes) {
  pml::ActiveDiagramIndex index(bytes);
  auto start = common_start(bytes, "colorsDef");
  if (!start) return std::unexpected(start.error());
  auto entries = pml::read_quick_style(start->root.children, start->root.scope);
  if (!entries) return std::unexpected(entries.error());
  SmartArtColors out;
  // Both forms from one reading of each label; the first colour error makes
  // the part invalid, as reading the colours alone would.
  for (auto& e : *entries) {
    auto forms = pml::read_color_label_forms(e);
    if (!forms) return std::unexpected(forms.error());
    ColorLabelValues v;
    v.name = e.name;
    std::vector<std::string>* lists[] = {&v.fill, &v.line, &v.effect, &v.text_fill};
    for (int i = 0; i < 4; ++i) {
      *lists[i] = std::move(forms->values[i]);
      v.all.insert(v.all.end(), lists[i]->begin(), lists[i]->end());
    }
    out.labels.push_back(std::move(v));
    out.typed_labels.push_back({std::move(e.name), std::move(forms->colors[0]), std::move(forms->colors[1]),
                                std::move(forms->colors[2]), std::move(forms->colors[3])});
  }
  out.bytes = std::string(bytes);
  out.unique_id = std::move(start->unique_id);
  return out;
}

std::vector<const pml::GraphicFrameShape*> collect_diagram_frames(std::span<const pml::ShapeElement> shapes) {
  std::vector<const pml::GraphicFrameShape*> out;
  collect_frames(shapes, out, 0);
  return out;
}

SmartArtMap load_smartart_parts(const opc::OpcPackage& package, std::string_view part_name,
                                std::span<const pml::ShapeElement> shapes) {
  SmartArtMap map;
  for (const pml::GraphicFrameShape* frame : collect_diagram_frames(shapes)) {
    const pml::DiagramReference& ref = **frame->graphic.data.payload.diagram;
    DiagramRelIds ids{ref.dm, ref.lo, ref.qs, ref.cs, ref.payload, ref.bindings, std::nullopt};
    auto data = load_data(package, part_name, ids.dm);
    if (data) ids.drawing = data->drawing_relationship_id;
    auto found = map.find(ids.dm);
    if (found != map.end()) {
      // The first frame's record stays; a different reference to the same
      // data marks its data as conflicting.
      if (!(found->second.rel_ids == ids))
        found->second.data = std::unexpected("conflicting SmartArt relationship sets share data id " + part_loading_quoted(ids.dm));
      continue;
    }
    SmartArtParts parts{
        ids, std::move(data),
        load_remembered<SmartArtLayoutDefinition>(package, part_name, ids.lo, "diagramLayout",
                                                  read_smartart_layout),
        load_remembered<SmartArtQuickStyle>(package, part_name, ids.qs, "diagramQuickStyle",
                                            read_smartart_quick_style),
        load_remembered<SmartArtColors>(package, part_name, ids.cs, "diagramColors", read_smartart_colors),
        std::nullopt};
    if (ids.drawing) parts.drawing = load_drawing(package, part_name, *ids.drawing);
    std::string key = ids.dm;
    map.emplace(std::move(key), std::move(parts));
  }
  return map;
}

}  // namespace quarn::smartart
