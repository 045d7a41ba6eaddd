/*
 * Reads a c:dLbls element into typed settings, and the children of a single c:dLbl into a lighter
 * override. The two paths treat what they don't model differently: the settings reader stores
 * unknown children and nodes as raw bytes with a slot number, so that their place among the typed
 * children is known, while the override reader drops them. Both share the parsing of the label
 * position and refuse a typed child that appears twice. The caller of the override reader owns the
 * order counter and must pass the same one for each child of a label.
 */
#include "chart/data_labels.hh"

#include <algorithm>
#include <array>

namespace quarn::chart {

namespace {

// A missing val and an unrecognised one both fail, so a returned scalar never holds
// kNoDataLabelPosition. The override reader relies on this when it uses that value to mean unset.
Result<Scalar<DataLabelPosition>> read_label_position(std::string_view bytes) {
  auto s = read_scalar_element(bytes, "dLblPos");
  if (!s) return std::unexpected(s.error());
  if (!s->val) return std::unexpected(invalid_attribute("dLblPos", "val", kMissingValue));
  const uint8_t p = parse_data_label_position(*s->val);
  if (p == kNoDataLabelPosition) return std::unexpected(invalid_attribute("dLblPos", "val", *s->val));
  return Scalar<DataLabelPosition>{static_cast<DataLabelPosition>(p), std::move(s->parts)};
}

// Ties a flag's element name to the member it fills and to its place among the typed children. The
// pointer to member lets one loop serve all the flags.
struct FlagSlot {
  std::string_view name;
  std::optional<Scalar<bool>> DataLabelSettings::*field;
  uint64_t index;
};
constexpr std::array<FlagSlot, 6> kFlags{{
    {"showLegendKey", &DataLabelSettings::show_legend_key, 2},
    {"showVal", &DataLabelSettings::show_value, 3},
    {"showCatName", &DataLabelSettings::show_category_name, 4},
    {"showSerName", &DataLabelSettings::show_series_name, 5},
    {"showPercent", &DataLabelSettings::show_percent, 6},
    {"showBubbleSize", &DataLabelSettings::show_bubble_size, 7},
}};

// Slots that hold wherever the child stood in the input. Names without one return nothing and take
// the running slot instead.
std::optional<uint64_t> fixed_label_slot(std::string_view name) {
  if (name == "dLbl" || name == "delete") return 0;
  if (name == "spPr" || name == "txPr") return 1;
  if (name == "showLeaderLines" || name == "leaderLines" || name == "extLst") return 9;
  return std::nullopt;
}

// `slot` is where the next unplaced child or node goes: one past the furthest typed child read so
// far. After c:showVal, which has index 3, it is 4, so a comment that follows is stored at 4.
Result<void> read_data_labels_child(DataLabelSettings& s, std::string_view name,
                                    std::string_view bytes, const Bindings& scope,
                                    uint64_t& slot) {
  // Taking the maximum keeps the slot from moving back when typed children arrive out of order.
  auto raise = [&](uint64_t index) { slot = std::max(slot, index + 1); };
  if (name == "numFmt") {
    auto f = read_number_format_element(bytes);
    if (!f) return std::unexpected(f.error());
    if (auto r = set_once(s.number_format, std::move(*f), "c:numFmt"); !r) return r;
    raise(0);
    return {};
  }
  if (name == "dLblPos") {
    auto p = read_label_position(bytes);
    if (!p) return std::unexpected(p.error());
    if (auto r = set_once(s.label_position, std::move(*p), "c:dLblPos"); !r) return r;
    raise(1);
    return {};
  }
  for (const FlagSlot& f : kFlags) {
    if (name != f.name) continue;
    auto b = read_bool_val_element(bytes, f.name);
    if (!b) return std::unexpected(b.error());
    if (auto r = set_once(s.*f.field, std::move(*b), "c:" + std::string(f.name)); !r) return r;
    raise(f.index);
    return {};
  }
  if (name == "separator") {
    auto t = read_text_element(bytes, "separator", scope);
    if (!t) return std::unexpected(t.error());
    if (s.separator) return std::unexpected(duplicate_element("c:separator"));
    s.separator = std::move(t->text);
    s.separator_payload = std::move(t->payload);
    raise(8);
    return {};
  }
  // An element outside the chart namespace arrives with an empty name, matches nothing above and
  // is kept here at the running slot.
  const uint64_t at = fixed_label_slot(name).value_or(slot);
  xml::push_opaque_token(s.preserved_children, at, std::string(bytes));
  // A late fixed slot such as 9 for c:extLst also pulls the running slot forward, while a c:dLbl
  // at 0 leaves it alone.
  slot = std::max(slot, at);
  return {};
}

// Schema rank of each known child of a c:dLbl. The ranks also serve as the case labels in
// read_data_label_override, so the two must change together.
struct OverrideSlot {
  std::string_view name;
  uint32_t number;
};
constexpr std::array<OverrideSlot, 18> kOverrideOrder{{
    {"idx", 0}, {"delete", 1}, {"layout", 2}, {"tx", 3}, {"numFmt", 4}, {"spPr", 5},
    {"txPr", 6}, {"dLblPos", 7}, {"showLegendKey", 8}, {"showVal", 9}, {"showCatName", 10},
    {"showSerName", 11}, {"showPercent", 12}, {"showBubbleSize", 13}, {"separator", 14},
    {"showLeaderLines", 15}, {"leaderLines", 16}, {"extLst", 17},
}};

// The value 2 means not yet read, so anything else shows that the element has already been seen.
Result<void> set_flag_once(uint8_t& flag, bool value, std::string_view name) {
  if (flag != 2) return std::unexpected(duplicate_element(name));
  flag = value ? 1 : 0;
  return {};
}

}  // namespace

Result<DataLabelSettings> read_data_labels_element(std::string_view fragment,
                                                   const Bindings& bindings) {
  xml::Reader reader(fragment);
  auto root = expect_fragment_root(reader, "dLbls", "c:dLbls");
  if (!root) return std::unexpected(root.error());
  const xml::StartTag tag = root->tag();
  if (auto d = check_chart_element_declarations(tag); !d) return std::unexpected(d.error());
  auto in = element_in_namespace(tag, kChartNs, bindings);
  if (!in) return std::unexpected(in.error());
  if (!*in) return std::unexpected(unexpected_element(tag.name()));
  if (auto c = check_standard_prefix_declaration(tag, "a", kDrawingNs); !c)
    return std::unexpected(c.error());
  // The children are read against the scope extended by this element's own declarations, not
  // against the caller's bindings.
  auto scope = extend_namespace_scope(bindings, tag);
  if (!scope) return std::unexpected(scope.error());
  if (auto c = require_prefix_binding(*scope, "c", kChartNs, tag); !c)
    return std::unexpected(c.error());
  DataLabelSettings s;
  auto split = split_element_attributes(tag);
  if (!split) return std::unexpected(split.error());
  s.attributes = std::move(split->ordinary);
  auto extra = collect_extra_chart_namespaces(*scope);
  if (!extra) return std::unexpected(extra.error());
  s.namespace_declarations = std::move(*extra);
  // Shared by both callbacks below, so elements and other nodes are placed by one running
  // position.
  uint64_t slot = 0;
  auto walked = walk_children(
      reader, *root, *scope, "c:dLbls",
      [&](std::optional<std::string_view> local, std::string_view child) {
        return read_data_labels_child(s, local.value_or(std::string_view()), child, *scope, slot);
      },
      [&](std::string_view node) {
        xml::push_opaque_token(s.preserved_children, slot, std::string(node));
      });
  if (!walked) return std::unexpected(walked.error());
  // Fixed slots can append a lower position after a higher one, as when a c:dLbl follows c:spPr
  // and 0 comes after 1. The tokens are therefore put in order here, with 9 as the highest slot.
  s.preserved_children = order_tokens_by_position(std::move(s.preserved_children), 9);
  if (s.separator)
    if (auto c = check_chart_xml_text(*s.separator, "c:separator"); !c)
      return std::unexpected(c.error());
  return s;
}

// Fills `label` from one child and moves `order` to that child's rank. On failure the label keeps
// what earlier children set.
Result<void> read_data_label_override(DataLabelOverride& label,
                                      std::optional<std::string_view> local,
                                      std::string_view bytes, const Bindings& bindings,
                                      uint32_t& order) {
  // Foreign and unknown children are skipped without touching `order`, so they may stand anywhere.
  if (!local) return {};
  const OverrideSlot* known = nullptr;
  for (const OverrideSlot& s : kOverrideOrder)
    if (s.name == *local) known = &s;
  if (!known) return {};
  // c:idx is accepted only while no later child has been read. Others may not go back: after
  // c:numFmt (4), c:dLblPos (7) passes and c:delete (1) fails. An equal rank passes here, so that
  // a repeated typed child is reported as a duplicate rather than as out of order.
  const bool accepted = known->number == 0 ? order == 0 : known->number >= order;
  if (!accepted)
    return std::unexpected(invalid_value("c:dLbl", "c:" + std::string(*local) + " is out of schema order"));
  order = known->number;
  const std::string dup = "c:dLbl/c:" + std::string(*local);
  switch (known->number) {
    case 0: {
      auto v = read_unsigned_val_element(bytes, "idx");
      if (!v) return std::unexpected(v.error());
      return set_once(label.idx, v->value, dup);
    }
    case 1: {
      auto v = read_bool_val_element(bytes, "delete");
      if (!v) return std::unexpected(v.error());
      return set_flag_once(label.delete_flag, v->value, dup);
    }
    case 4: {
      auto f = read_number_format_element(bytes);
      if (!f) return std::unexpected(f.error());
      return set_once(label.number_format, std::move(*f), dup);
    }
    case 7: {
      auto p = read_label_position(bytes);
      if (!p) return std::unexpected(p.error());
      if (label.label_position != kNoDataLabelPosition)
        return std::unexpected(duplicate_element(dup));
      label.label_position = static_cast<uint8_t>(p->value);
      return {};
    }
    case 8: case 9: case 10: case 11: case 12: case 13: {
      auto v = read_bool_val_element(bytes, *local);
      if (!v) return std::unexpected(v.error());
      // The array must follow the ranks 8 to 13. For c:showPercent the rank is 12, so index 4
      // picks show_percent.
      uint8_t* flags[] = {&label.show_legend_key, &label.show_value, &label.show_category_name,
                          &label.show_series_name, &label.show_percent, &label.show_bubble_size};
      return set_flag_once(*flags[known->number - 8], v->value, dup);
    }
    case 14: {
      auto t = read_text_element(bytes, "separator", bindings);
      if (!t) return std::unexpected(t.error());
      return set_once(label.separator, std::move(t->text), dup);
    }
    // The remaining known names, such as c:layout and c:tx, take part only in the order check;
    // their content is not read.
    default:
      return {};
  }
}

}  // namespace quarn::chart
