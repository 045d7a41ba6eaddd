// Style labels, their font colour and their colour lists.
#include "pml/style_labels.hh"

#include <array>
#include <charconv>
#include <span>

#include "dml/color.hh"
#include "pml/diagram_index.hh"

namespace quarn::pml {

namespace {

// Other DrawingML colour elements, hslClr for one, are not in this list and so count as no colour
// rather than as an error.
constexpr std::array<std::string_view, 4> kStyleColorNames{"srgbClr", "schemeClr", "sysClr",
                                                           "prstClr"};

bool is_style_color_name(std::string_view local) {
  for (auto n : kStyleColorNames)
    if (n == local) return true;
  return false;
}

// Whether `raw` is a colour element the style readers take: its local name
// and, with its own declarations, the DrawingML namespace.
Result<bool> is_style_color(std::string_view raw, const NamespaceScope& scope) {
  auto local = raw_element_in(raw, scope, kDrawingMainNs, is_style_color_name);
  if (!local) return std::unexpected(local.error());
  return local->has_value();
}

// The children of the label's first list element of that name.
Result<std::optional<DiagramFragment>> color_list(std::string_view raw,
                                                  const NamespaceBindings& namespaces,
                                                  std::string_view list) {
  // The label's text may use prefixes declared on its ancestors, so the scope has to be rebuilt
  // from the stored bindings before any name in it can be resolved.
  const NamespaceScope scope = new_namespace_scope(namespaces);
  auto label = collect_diagram_elements(raw, "styleLbl", kDiagramNs, scope);
  if (!label) return std::unexpected(label.error());
  auto lists = filter_diagram_elements(label->children, label->scope, kDiagramNs, list);
  if (!lists) return std::unexpected(lists.error());
  // A missing list is not an error. The caller can tell it from a list that is present but has no
  // children, which gives a fragment.
  if (lists->empty()) return std::optional<DiagramFragment>();
  // The list is opened under the label's own scope, so prefixes declared on the label resolve
  // inside it too.
  auto element = collect_diagram_elements(lists->front(), list, kDiagramNs, label->scope);
  if (!element) return std::unexpected(element.error());
  return std::optional<DiagramFragment>(std::move(*element));
}

}  // namespace

// Tests the local name only, by exact case; the namespace has to be checked by the caller, as
// color_from_element does through raw_element_in.
bool is_color_transform_name(std::string_view local) {
  static constexpr std::array<std::string_view, 28> kNames{
      "tint",     "shade",  "comp",     "inv",      "gray",   "alpha",    "alphaOff",
      "alphaMod", "hue",    "hueOff",   "hueMod",   "sat",    "satOff",   "satMod",
      "lum",      "lumOff", "lumMod",   "red",      "redOff", "redMod",   "green",
      "greenOff", "greenMod", "blue",   "blueOff",  "blueMod", "gamma",   "invGamma"};
  for (auto n : kNames)
    if (n == local) return true;
  return false;
}

// "7" and "+7" both give 7; an empty text, "+", "-1", "++1" and "1.5" give nothing. 4294967295
// still reads, while 4294967296 does not fit and gives nothing.
std::optional<std::uint32_t> parse_style_index(std::string text) {
  std::string_view t = text;
  // std::from_chars takes no leading "+", so it is removed first; just one is, and a second fails
  // the digit check.
  if (!t.empty() && t.front() == '+') t.remove_prefix(1);
  if (t.empty()) return std::nullopt;
  for (char c : t)
    if (c < '0' || c > '9') return std::nullopt;
  std::uint32_t v = 0;
  auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
  if (ec != std::errc() || end != t.data() + t.size()) return std::nullopt;
  return v;
}

Result<std::vector<StyleLabelEntry>> read_quick_style(const std::vector<std::string_view>& children,
                                                      const NamespaceScope& scope) {
  auto labels = filter_diagram_elements(children, scope, kDiagramNs, "styleLbl");
  if (!labels) return std::unexpected(labels.error());
  std::vector<StyleLabelEntry> out;
  out.reserve(labels->size());
  // Labels that share one scope (usually all) share its bindings.
  std::optional<NamespaceScope> last_scope;
  // Labels are read in the order they stand, and the first one that fails discards those already
  // collected.
  for (auto& raw : *labels) {
    auto label = collect_diagram_elements(raw, "styleLbl", kDiagramNs, scope);
    if (!label) return std::unexpected(label.error());
    auto name = tag_attribute(label->root, "name");
    if (!name) return std::unexpected(name.error());
    StyleLabelEntry entry;
    entry.name = std::move(*name).value_or(std::string());
    // last_scope is the scope of the latest snapshot, and entries after it copied that snapshot,
    // so the last entry in `out` holds its bindings. For labels with scopes A, A, B, A the steps
    // are snapshot, copy, snapshot, snapshot. `out` cannot be empty here, because last_scope is
    // set only in a pass that goes on to push an entry.
    if (last_scope && last_scope->shares_frame_with(label->scope)) {
      entry.namespaces = out.back().namespaces;
    } else {
      entry.namespaces = snapshot_namespace_scope(label->scope);
      last_scope = label->scope;
    }
    entry.raw = std::string(raw);
    // `raw` in the entry owns its bytes, while `source` is only a view into the caller's text and
    // does not keep it alive.
    entry.source = raw;
    out.push_back(std::move(entry));
  }
  return out;
}

// Both possible results hold the same bytes and differ only in the memory they point to. The view
// is therefore good only as long as that memory: the indexed part in one case, the entry itself in
// the other.
std::string_view style_label_text(const StyleLabelEntry& entry) {
  // The index answers only for views inside the bytes it holds, which are
  // alive while it is active; only then is `source` safe to read.
  if (const DiagramPartIndex* index = active_diagram_index())
    if (index->element_at(entry.source) && entry.source == entry.raw) return entry.source;
  return entry.raw;
}

Result<std::optional<dml::Color>> read_style_label_refs(const std::vector<std::string_view>& children,
                                                        const NamespaceScope& scope) {
  // This tag record serves a single walk; a caller that makes several walks over the same children
  // passes its own to the other overload.
  DiagramChildTags seen;
  return read_style_label_refs(children, scope, seen);
}

Result<std::optional<dml::Color>> read_style_label_refs(const std::vector<std::string_view>& children,
                                                        const NamespaceScope& scope, DiagramChildTags& seen) {
  auto refs = filter_diagram_elements(children, scope, kDrawingMainNs, "fontRef", seen);
  if (!refs) return std::unexpected(refs.error());
  if (refs->empty()) return std::optional<dml::Color>();
  // Only the first fontRef counts. If it holds no colour the result is empty, even when a later
  // fontRef has one.
  auto ref = collect_diagram_elements(refs->front(), "fontRef", kDrawingMainNs, scope);
  if (!ref) return std::unexpected(ref.error());
  for (const auto& child : ref->children) {
    auto color = read_style_color(child, ref->scope);
    if (!color) return std::unexpected(color.error());
    // The first child that is a colour wins; children that are not colours give an empty optional
    // and the loop goes on.
    if (*color) return color;
  }
  return std::optional<dml::Color>();
}

namespace {

Error colour_error(const dml::ColorError& e) { return xml::invalid_value_error(dml::fmt_color_error(e)); }

// The colour straight from the part, when the active index vouches for every
// tag the copy below would hold: the colour element and its transforms
// declare nothing and all their attributes read, and each transform is an
// empty element. The shared reader would then see exactly these tags, so
// the same checks in the same order give the same colour or the same
// refusal. Nothing when any tag falls outside that: the copy is read then.
std::optional<Result<dml::Color>> indexed_color(const DiagramFragment& element,
                                                std::span<const std::string_view> transforms) {
  // The result has two layers: an empty outer optional tells the caller to read the copy instead,
  // while an error inside it is a final refusal that the caller passes on.
  const DiagramPartIndex* index = active_diagram_index();
  if (!index) return std::nullopt;
  const DiagramPartIndex::Node* root = index->element_of_tag(element.root);
  if (!root || !index->declares_nothing(*root)) return std::nullopt;
  // All transforms are checked before one is parsed, so the next loop can use element_at's result
  // without testing it for null.
  for (const auto child : transforms) {
    const DiagramPartIndex::Node* n = index->element_at(child);
    if (!n || n->kind != xml::EventKind::kEmpty || !index->declares_nothing(*n)) return std::nullopt;
  }
  std::vector<dml::ColorTransform> read;
  read.reserve(transforms.size());
  for (const auto child : transforms) {
    const DiagramPartIndex::Node* n = index->element_at(child);
    // The tag covers just the first tag_size bytes of the child. The closing `true` marks an empty
    // element, which the loop above has established for each transform.
    const xml::StartTag tag{child.substr(0, n->tag_size), 0, n->name_len, true};
    auto t = dml::parse_color_transform_name(tag);
    if (!t) return Result<dml::Color>(std::unexpected(colour_error(t.error())));
    // A name the shared reader keeps as an opaque token: the copy decides.
    if (!*t) return std::nullopt;
    read.push_back(**t);
  }
  const xml::StartTag tag{element.root, 0, root->name_len, root->kind == xml::EventKind::kEmpty};
  auto color = dml::color_from_start_tag(tag, std::move(read), {});
  if (!color) return Result<dml::Color>(std::unexpected(colour_error(color.error())));
  return Result<dml::Color>(std::move(*color));
}

// The colour of a colour element already read: a normalised copy read by
// the shared colour reader.
Result<dml::Color> color_from_element(const DiagramFragment* element_ptr) {
  const DiagramFragment* element = element_ptr;
  // The DrawingML transforms, the only children the copy keeps.
  std::vector<std::string_view> transforms;
  for (const auto& child : element->children) {
    auto local = raw_element_in(child, element->scope, kDrawingMainNs, is_color_transform_name);
    if (!local) return std::unexpected(local.error());
    // Children that are not DrawingML transforms are dropped without an error, so an extension
    // element inside a colour does not stop it from being read.
    if (!*local) continue;
    // Only element nodes: a comment or text never names an element first.
    if (child.empty() || child.front() != '<' || child.starts_with("<!") || child.starts_with("<?"))
      continue;
    transforms.push_back(child);
  }
  // A refusal from the direct reading is returned as well; only an empty optional goes on to the
  // copy.
  if (auto direct = indexed_color(*element, transforms)) return std::move(*direct);
  // A normalised copy: the start tag as written, the DrawingML transforms
  // byte for byte, nothing else.
  std::string copy(element->root);
  // The end tag added below needs an open start tag to match, so a self-closing one has its last
  // two bytes, "/" and ">", replaced by ">".
  if (element->self_closing) {
    // "<a:x .../>" becomes "<a:x ...>"
    copy.erase(copy.size() - 2);
    copy += '>';
  }
  for (const auto child : transforms) copy += child;
  // Parsed while the copy still lacks its end tag, to learn the qualified name as written: the end
  // tag must repeat the same prefix or the two would not match.
  auto tag = xml::parse_start_tag(copy);
  if (!tag) return std::unexpected(xml::invalid_value_error("colour start tag does not read"));
  // The name is copied into its own string before `copy` grows, since growing may move the buffer
  // the tag was parsed from.
  const std::string end_tag = "</" + std::string(tag->name()) + ">";
  copy += end_tag;
  xml::Reader reader(copy);
  auto start = reader.next();
  if (!start) return std::unexpected(Error(start.error()));
  auto color = dml::read_color_element(reader, *start);
  if (!color) return std::unexpected(colour_error(color.error()));
  return std::move(*color);
}

}  // namespace

// There are three outcomes: an error when the node does not read, an empty optional when it is not
// one of the accepted colours, and otherwise the colour. Callers can thus pass every child of a
// list and skip the empty results.
Result<std::optional<dml::Color>> read_style_color(std::string_view raw,
                                                   const NamespaceScope& scope) {
  auto is = is_style_color(raw, scope);
  if (!is) return std::unexpected(is.error());
  if (!*is) return std::optional<dml::Color>();
  auto name = raw_element_local_view(raw);
  if (!name) return std::unexpected(name.error());
  // The inner optional is used unchecked because is_style_color has already matched a local name
  // on this same element.
  auto element = collect_diagram_elements(raw, **name, kDrawingMainNs, scope);
  if (!element) return std::unexpected(element.error());
  auto color = color_from_element(&*element);
  if (!color) return std::unexpected(color.error());
  return std::optional<dml::Color>(std::move(*color));
}

Result<ColorLabelForms> read_color_label_forms(const StyleLabelEntry& entry) {
  const NamespaceScope scope = new_namespace_scope(entry.namespaces);
  auto label = collect_diagram_elements(style_label_text(entry), "styleLbl", kDiagramNs, scope);
  if (!label) return std::unexpected(label.error());
  ColorLabelForms out;
  // Shared by the four walks below, which all go over the same children of the label.
  DiagramChildTags seen;
  // k ties the list name to its place in both `colors` and `values`, so the order of
  // kColorListNames fixes what each index holds.
  for (int k = 0; k < 4; ++k) {
    const std::string_view list = kColorListNames[k];
    auto lists = filter_diagram_elements(label->children, label->scope, kDiagramNs, list, seen);
    if (!lists) return std::unexpected(lists.error());
    if (lists->empty()) continue;
    auto element = collect_diagram_elements(lists->front(), list, kDiagramNs, label->scope);
    if (!element) return std::unexpected(element.error());
    // Reset for each list: values that fail in one list leave those of the other three alone.
    bool values_ok = true;
    for (const auto& child : element->children) {
      auto is = is_style_color(child, element->scope);
      if (!is) return std::unexpected(is.error());
      if (!*is) continue;
      auto name = raw_element_local_view(child);
      if (!name) return std::unexpected(name.error());
      auto color_element = collect_diagram_elements(child, **name, kDrawingMainNs, element->scope);
      if (!color_element) return std::unexpected(color_element.error());
      auto color = color_from_element(&*color_element);
      if (!color) return std::unexpected(color.error());
      // The colour is stored before its val is looked at, so a val that fails costs the list its
      // texts but not its colours.
      out.colors[k].push_back(std::move(*color));
      // After a val failure the loop still reads the remaining colours, because an error in one of
      // them must still become the result.
      if (!values_ok) continue;
      // The value form is lenient: a list whose values do not read is empty.
      auto v = tag_attribute(color_element->root, "val");
      if (!v) {
        values_ok = false;
        // Values are kept for a whole list or not at all. With three colours where the second val
        // fails, the first text is dropped again and the third is not taken, leaving three colours
        // and no values.
        out.values[k].clear();
        continue;
      }
      if (*v) out.values[k].push_back(std::move(**v));
    }
  }
  return out;
}

Result<std::vector<dml::Color>> read_color_list(std::string_view raw,
                                                const NamespaceBindings& namespaces,
                                                std::string_view list) {
  auto element = color_list(raw, namespaces, list);
  if (!element) return std::unexpected(element.error());
  std::vector<dml::Color> out;
  // A label without the list gives an empty vector, the same as a list that holds no colours.
  if (!*element) return out;
  for (const auto& child : (*element)->children) {
    auto color = read_style_color(child, (*element)->scope);
    if (!color) return std::unexpected(color.error());
    if (*color) out.push_back(std::move(**color));
  }
  return out;
}

Result<std::vector<std::string>> read_color_list_values(std::string_view raw,
                                                        const NamespaceBindings& namespaces,
                                                        std::string_view list) {
  auto element = color_list(raw, namespaces, list);
  if (!element) return std::unexpected(element.error());
  std::vector<std::string> out;
  if (!*element) return out;
  for (const auto& child : (*element)->children) {
    auto is = is_style_color(child, (*element)->scope);
    if (!is) return std::unexpected(is.error());
    if (!*is) continue;
    auto name = raw_element_local_view(child);
    if (!name) return std::unexpected(name.error());
    // Only the start tag is used here. The val is returned as text without being interpreted as a
    // colour, so transforms play no part either.
    auto color = collect_diagram_elements(child, **name, kDrawingMainNs, (*element)->scope);
    if (!color) return std::unexpected(color.error());
    auto v = tag_attribute(color->root, "val");
    // A val that fails is an error here, whereas read_color_label_forms only empties that list's
    // values.
    if (!v) return std::unexpected(v.error());
    if (*v) out.push_back(std::move(**v));
  }
  return out;
}

// Takes the entries by value so that each name can be moved out. One colour that fails in one
// label fails the whole definition.
Result<std::vector<StyleLabelColors>> read_colors_definition(std::vector<StyleLabelEntry> entries) {
  std::vector<StyleLabelColors> out;
  out.reserve(entries.size());
  for (auto& entry : entries) {
    std::vector<dml::Color> lists[4];
    for (int i = 0; i < 4; ++i) {
      // Each of the four calls opens the label again from its own text and bindings, so no state
      // carries over from one list to the next.
      auto colors = read_color_list(entry.raw, entry.namespaces, kColorListNames[i]);
      if (!colors) return std::unexpected(colors.error());
      lists[i] = std::move(*colors);
    }
    // The positions must follow StyleLabelColors: fill, line, effect, text fill. That is the order
    // of kColorListNames, and changing one without the other would silently put colours in the
    // wrong list.
    out.push_back({std::move(entry.name), std::move(lists[0]), std::move(lists[1]),
                   std::move(lists[2]), std::move(lists[3])});
  }
  return out;
}

}  // namespace quarn::pml
