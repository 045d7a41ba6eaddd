/*
 * Reads one c:ser element into a ChartSeriesRecord, with typed fields for the parts that can be
 * edited and raw bytes for the rest. read_series_element checks the root and its namespaces, then
 * walks the children and hands each to read_series_child, which fills a shared SeriesBuilder.
 * Children that wrap a data reference pass through read_source_wrapper first, and the reference
 * inside is parsed with the wrapper's own namespace scope. Every preserved node gets a slot number
 * that write_chart_series uses to put it back between the typed children, so the numbering here
 * and the order of writing there must change together.
 */
#include "chart/series.hh"

#include <algorithm>
#include <initializer_list>

#include "chart/drawing.hh"

namespace quarn::chart {

namespace {

// The wrapper split into its reference and what stood around it. The reference is still unparsed,
// so the bytes given to read_source_wrapper must outlive this struct, and `scope` is what its
// prefixes have to be resolved with.
struct SourceWrapper {
  PreservedPayload payload;  // attributes; children at 0 before the reference, 1 after
  std::optional<std::string_view> reference_name;
  std::string_view reference;  // a view of the series' bytes
  Bindings scope;
};

// Finding no accepted reference is not an error here: reference_name stays empty and the caller
// decides whether to keep the whole wrapper as bytes or to fail.
Result<SourceWrapper> read_source_wrapper(std::string_view bytes, std::string_view local,
                                          std::initializer_list<std::string_view> accepted,
                                          const Bindings& scope) {
  const std::string qname = "c:" + std::string(local);
  xml::Reader reader(bytes);
  auto root = expect_fragment_root(reader, local, qname);
  if (!root) return std::unexpected(root.error());
  const xml::StartTag tag = root->tag();
  SourceWrapper out;
  // A self-closing wrapper has no children to enter, so only its namespace declarations are added
  // to the scope.
  if (root->kind == xml::EventKind::kEmpty) {
    auto s = extend_namespace_scope(scope, tag);
    if (!s) return std::unexpected(s.error());
    out.scope = std::move(*s);
  } else {
    auto s = enter_chart_child(tag, scope);
    if (!s) return std::unexpected(s.error());
    out.scope = std::move(*s);
  }
  auto attrs = collect_all_attributes(tag);
  if (!attrs) return std::unexpected(attrs.error());
  out.payload.attributes = std::move(*attrs);
  uint64_t slot = 0;
  auto walked = walk_children(
      reader, *root, out.scope, qname,
      [&](std::optional<std::string_view> name, std::string_view child) -> Result<void> {
        if (name && std::find(accepted.begin(), accepted.end(), *name) != accepted.end()) {
          // A second accepted reference is an error even if it is of the other kind, for example
          // c:numRef after c:strRef in one c:cat.
          if (out.reference_name) return std::unexpected(duplicate_element(qname + " reference"));
          out.reference_name = *name;
          out.reference = child;
          slot = 1;
          return {};
        }
        xml::push_opaque_token(out.payload.tokens, slot, std::string(child));
        return {};
      },
      [&](std::string_view node) { xml::push_opaque_token(out.payload.tokens, slot, std::string(node)); });
  if (!walked) return std::unexpected(walked.error());
  out.payload.tokens = order_tokens_by_position(std::move(out.payload.tokens), 1);
  return out;
}

// Gives children without a typed field the place the writer needs, wherever they stood in the
// input: 4 is before the data labels, 5 between labels and categories, 7 after the values, 8 at
// the end. Other names return nullopt and stay at the current position.
std::optional<uint64_t> fixed_series_slot(std::string_view name) {
  if (name == "invertIfNegative" || name == "pictureOptions" || name == "marker" ||
      name == "explosion" || name == "dPt")
    return 4;
  if (name == "trendline" || name == "errBars") return 5;
  if (name == "smooth" || name == "shape") return 7;
  if (name == "extLst") return 8;
  return std::nullopt;
}

// State gathered while the children of one series are walked. The seen flags are needed beside the
// record because a child kept as bytes leaves its typed field empty, so a repeat could not be
// noticed from the record alone.
struct SeriesBuilder {
  std::optional<Scalar<uint32_t>> idx, order;
  bool name_seen = false, category_seen = false, bubble_seen = false;
  bool cat_val = false, xy = false;
  ChartSeriesRecord record;
  std::optional<NumericReference> values;
  // Slot for the next node that has no place of its own. It never decreases.
  uint64_t slot = 0;
};

Result<void> read_series_child(SeriesBuilder& b, std::string_view name, std::string_view bytes,
                               const Bindings& scope) {
  ChartSeriesRecord& r = b.record;
  // Typed child number `index` is followed by slot index + 1. After c:order, which is 1, the slot
  // is 2, and a comment found there is written between c:order and c:tx.
  auto raise = [&](uint64_t index) { b.slot = std::max(b.slot, index + 1); };
  auto keep_whole = [&](uint64_t at) {
    xml::push_opaque_token(r.preserved_children, at, std::string(bytes));
  };
  if (name == "idx" || name == "order") {
    auto v = read_unsigned_val_element(bytes, name);
    if (!v) return std::unexpected(v.error());
    auto& slot = name == "idx" ? b.idx : b.order;
    if (auto s = set_once(slot, std::move(*v), "c:" + std::string(name)); !s) return s;
    raise(name == "idx" ? 0 : 1);
    return {};
  }
  if (name == "tx") {
    if (b.name_seen) return std::unexpected(duplicate_element("c:tx"));
    b.name_seen = true;
    auto w = read_source_wrapper(bytes, "tx", {"strRef"}, scope);
    if (!w) return std::unexpected(w.error());
    if (w->reference_name) {
      auto s = read_string_source(w->reference, w->scope);
      if (!s) return std::unexpected(s.error());
      r.name_source = std::move(*s);
      r.name_wrapper = std::move(w->payload);
    } else {
      // A name without c:strRef is stored in slot 2, which the writer emits exactly where c:tx
      // belongs.
      keep_whole(2);
      r.name_kept_whole = true;
    }
    raise(2);
    return {};
  }
  if (name == "spPr") {
    if (auto s = read_chart_shape_properties(bytes, scope, r.shape_properties); !s) return s;
    raise(3);
    return {};
  }
  if (name == "dLbls") {
    auto d = read_data_labels_element(bytes, scope);
    if (!d) return std::unexpected(d.error());
    if (auto s = set_once(r.data_labels, std::move(*d), "c:dLbls"); !s) return s;
    raise(4);
    return {};
  }
  if (name == "cat" || name == "xVal") {
    const bool x = name == "xVal";
    (x ? b.xy : b.cat_val) = true;
    // c:cat and c:xVal share this flag, so having both fails here as a duplicate. A mix such as
    // c:cat with c:yVal passes this point and is caught at the end of read_series_element.
    if (b.category_seen) return std::unexpected(duplicate_element("c:" + std::string(name)));
    b.category_seen = true;
    // Text X values are read as strings too: scatter parts written with
    // c:strRef under c:xVal exist, and their texts project as categories.
    auto w = read_source_wrapper(bytes, name, {"strRef", "numRef"}, scope);
    if (!w) return std::unexpected(w.error());
    if (!w->reference_name) {
      // Only c:cat may lack a reference and be kept whole; X values without one are refused.
      if (x) return std::unexpected(missing_element("c:xVal/c:numRef"));
      keep_whole(5);
      r.categories_kept_whole = true;
    } else if (*w->reference_name == "strRef") {
      auto s = read_string_source(w->reference, w->scope);
      if (!s) return std::unexpected(s.error());
      r.category_source = SeriesCategories(std::in_place_index<0>, std::move(*s));
      r.category_wrapper = std::move(w->payload);
    } else {
      auto n = read_numeric_source(w->reference, w->scope);
      if (!n) return std::unexpected(n.error());
      r.category_source = SeriesCategories(std::in_place_index<1>, std::move(*n));
      r.category_wrapper = std::move(w->payload);
    }
    raise(5);
    return {};
  }
  if (name == "val" || name == "yVal") {
    (name == "yVal" ? b.xy : b.cat_val) = true;
    auto w = read_source_wrapper(bytes, name, {"numRef"}, scope);
    if (!w) return std::unexpected(w.error());
    if (!w->reference_name)
      return std::unexpected(missing_element("c:" + std::string(name) + "/c:numRef"));
    auto n = read_numeric_source(w->reference, w->scope);
    if (!n) return std::unexpected(n.error());
    // Covers c:val and c:yVal together, since both fill the same field. Values always need a
    // reference, so the field itself serves as the seen flag.
    if (b.values) return std::unexpected(duplicate_element("c:val or c:yVal"));
    b.values = std::move(*n);
    r.value_wrapper = std::move(w->payload);
    raise(6);
    return {};
  }
  if (name == "bubbleSize") {
    if (b.bubble_seen) return std::unexpected(duplicate_element("c:bubbleSize"));
    b.bubble_seen = true;
    auto w = read_source_wrapper(bytes, name, {"numRef"}, scope);
    if (!w) return std::unexpected(w.error());
    if (w->reference_name) {
      auto n = read_numeric_source(w->reference, w->scope);
      if (!n) return std::unexpected(n.error());
      r.bubble_size_source = std::move(*n);
      r.bubble_size_wrapper = std::move(w->payload);
    } else {
      keep_whole(7);
      r.bubble_sizes_kept_whole = true;
    }
    raise(7);
    return {};
  }
  // For example, c:bubble3D after c:bubbleSize has no fixed slot and takes the current one, 8,
  // while c:dPt goes to 4 even when it follows the labels.
  const uint64_t at = fixed_series_slot(name).value_or(b.slot);
  keep_whole(at);
  // The slot moves to `at`, not past it, because further preserved nodes may share it.
  b.slot = std::max(b.slot, at);
  return {};
}

}  // namespace

// `bindings` are the namespace declarations in force around the series; the series' own are added
// to them before any child is read.
Result<ChartSeriesRecord> read_series_element(std::string_view fragment, const Bindings& bindings) {
  xml::Reader reader(fragment);
  auto root = expect_fragment_root(reader, "ser", "c:ser");
  if (!root) return std::unexpected(root.error());
  const xml::StartTag tag = root->tag();
  if (root->kind == xml::EventKind::kEmpty) return std::unexpected(missing_element("c:idx"));
  if (auto d = check_chart_element_declarations(tag); !d) return std::unexpected(d.error());
  auto in = element_in_namespace(tag, kChartNs, bindings);
  if (!in) return std::unexpected(in.error());
  if (!*in) return std::unexpected(unexpected_element(tag.name()));
  if (auto c = check_standard_prefix_declaration(tag, "a", kDrawingNs); !c)
    return std::unexpected(c.error());
  auto scope = extend_namespace_scope(bindings, tag);
  if (!scope) return std::unexpected(scope.error());
  // Preserved children are raw bytes that may use these prefixes, and write_chart_series declares
  // the three with exactly these URIs. A prefix bound to something else would change meaning once
  // written.
  for (auto [letter, uri] : {std::pair{"c", kChartNs}, std::pair{"a", kDrawingNs},
                             std::pair{"r", kRelationshipsNs}})
    if (auto c = require_prefix_binding(*scope, letter, uri, tag); !c)
      return std::unexpected(c.error());
  SeriesBuilder b;
  auto split = split_element_attributes(tag);
  if (!split) return std::unexpected(split.error());
  b.record.attributes = std::move(split->ordinary);
  // Taken from the full scope, not just from this tag, so that preserved bytes using a prefix
  // declared further out still resolve when the series is written on its own.
  auto extra = collect_extra_chart_namespaces(*scope);
  if (!extra) return std::unexpected(extra.error());
  b.record.namespace_declarations = std::move(*extra);
  auto walked = walk_children(
      reader, *root, *scope, "c:ser",
      [&](std::optional<std::string_view> local, std::string_view child) {
        // A child without a local name arrives as an empty view, matches no branch and is kept at
        // the current slot.
        return read_series_child(b, local.value_or(std::string_view()), child, *scope);
      },
      [&](std::string_view node) {
        xml::push_opaque_token(b.record.preserved_children, b.slot, std::string(node));
      });
  if (!walked) return std::unexpected(walked.error());
  if (b.cat_val && b.xy)
    return std::unexpected(
        invalid_value("c:ser", "category/value and x/y wrappers cannot be combined"));
  // Checked after the walk because the children may come in another order. With several missing,
  // c:idx is reported first, and a missing c:yVal is reported as c:val.
  if (!b.idx) return std::unexpected(missing_element("c:idx"));
  if (!b.order) return std::unexpected(missing_element("c:order"));
  if (!b.values) return std::unexpected(missing_element("c:val"));
  ChartSeriesRecord r = std::move(b.record);
  r.idx = b.idx->value;
  r.idx_parts = std::move(b.idx->parts);
  r.order = b.order->value;
  r.order_parts = std::move(b.order->parts);
  r.value_source = std::move(*b.values);
  // Fixed slots can be lower than those already stored, such as a c:dPt at 4 after a comment at 5,
  // so the tokens have to be put in order.
  r.preserved_children = order_tokens_by_position(std::move(r.preserved_children), 8);
  r.uses_xy_wrappers = b.xy;
  r.wrappers_as_read = true;
  return r;
}

}  // namespace quarn::chart
