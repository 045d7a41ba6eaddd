// Reading a:tc and a:tcPr. A cell inside a row is read on from the row's
// reader; the children of a:tcPr are copied out as text of their own and
// parsed from that text by the reader of their kind.
#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <unordered_map>

#include "dml/fill.hh"
#include "dml/line.hh"
#include "dml/table.hh"
#include "dml/table_reading.hh"
#include "xml/attributes.hh"
#include "xml/opaque.hh"

namespace quarn::dml {

using namespace table_detail;

namespace {

constexpr std::string_view kCellOrder = "a:tc children must be a:txBody? then a:tcPr?";

xml::Result<std::uint32_t> read_span(const xml::StartTag& tag, std::string_view name) {
  auto value = attribute_by_name(tag, name);
  if (!value) return std::unexpected(value.error());
  if (!*value) return 1u;
  auto n = xml::parse_integer<std::uint32_t>(**value);
  if (!n) {
    return std::unexpected(invalid("invalid a:tc@" + std::string(name) + " " + **value + ": " +
                                   xml::to_string(n.error())));
  }
  if (*n == 0) return std::unexpected(invalid("a:tc@" + std::string(name) + " must be positive"));
  return *n;
}

xml::Result<TableCell> read_table_cell_attributes(const xml::StartTag& tag) {
  TableCell cell;
  auto rows = read_span(tag, "rowSpan");
  if (!rows) return std::unexpected(rows.error());
  auto cols = read_span(tag, "gridSpan");
  if (!cols) return std::unexpected(cols.error());
  auto h = read_bool_attribute(tag, "tc", "hMerge");
  if (!h) return std::unexpected(h.error());
  auto v = read_bool_attribute(tag, "tc", "vMerge");
  if (!v) return std::unexpected(v.error());
  auto rest = collect_attributes(tag, [](std::string_view n) {
    return n == "rowSpan" || n == "gridSpan" || n == "hMerge" || n == "vMerge";
  });
  if (!rest) return std::unexpected(rest.error());
  cell.row_span = *rows;
  cell.grid_span = *cols;
  cell.h_merge = h->value_or(false);
  cell.v_merge = v->value_or(false);
  cell.preserved_attributes = std::move(*rest);
  return cell;
}

xml::Result<std::optional<std::int64_t>> read_margin(const xml::StartTag& tag,
                                                     std::string_view name) {
  auto value = attribute_by_name(tag, name);
  if (!value) return std::unexpected(value.error());
  if (!*value) return std::optional<std::int64_t>();
  auto n = xml::parse_integer<std::int64_t>(**value);
  if (!n) {
    return std::unexpected(invalid("invalid " + std::string(name) + ": " +
                                   xml::to_string(n.error())));
  }
  return std::optional<std::int64_t>(*n);
}

constexpr std::array<std::string_view, 5> kTableCellReaderAnchorTokens = {"t", "ctr", "b", "just", "dist"};

bool table_cell_reader_is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The attributes other than the typed ones as the exact source text, each
// with the white space before it and its own quotes.
xml::Result<std::vector<std::string>> scan_raw_attributes(const xml::StartTag& tag) {
  if (auto ok = xml::check_utf8(tag.text); !ok) return std::unexpected(OxmlError(ok.error()));
  const std::string_view s = tag.content().substr(tag.name_len);
  std::vector<std::string> out;
  size_t i = 0;
  size_t previous_end = 0;
  while (true) {
    while (i < s.size() && table_cell_reader_is_space(s[i])) ++i;
    if (i >= s.size()) break;
    const size_t name_start = i;
    while (i < s.size() && !table_cell_reader_is_space(s[i]) && s[i] != '=') ++i;
    const std::string_view name = s.substr(name_start, i - name_start);
    while (i < s.size() && table_cell_reader_is_space(s[i])) ++i;
    if (i >= s.size() || s[i] != '=') return std::unexpected(invalid("invalid tcPr attribute"));
    ++i;
    while (i < s.size() && table_cell_reader_is_space(s[i])) ++i;
    if (i >= s.size()) return std::unexpected(invalid("missing tcPr attribute quote"));
    const char quote = s[i];
    if (quote != '"' && quote != '\'') {
      return std::unexpected(invalid("invalid tcPr attribute quote"));
    }
    const size_t close = s.find(quote, i + 1);
    if (close == std::string_view::npos) {
      return std::unexpected(invalid("unterminated tcPr attribute"));
    }
    i = close + 1;
    if (name != "marL" && name != "marR" && name != "marT" && name != "marB" &&
        name != "anchor") {
      out.emplace_back(s.substr(previous_end, i - previous_end));
    }
    previous_end = i;
  }
  return out;
}

xml::Result<TableCellProperties> read_table_cell_property_attributes(const xml::StartTag& tag) {
  TableCellProperties p;
  std::optional<std::int64_t>* margins[] = {&p.margin_left, &p.margin_right, &p.margin_top,
                                            &p.margin_bottom};
  constexpr std::string_view kMarginNames[] = {"marL", "marR", "marT", "marB"};
  for (int k = 0; k < 4; ++k) {
    auto m = read_margin(tag, kMarginNames[k]);
    if (!m) return std::unexpected(m.error());
    *margins[k] = *m;
  }
  auto anchor = attribute_by_name(tag, "anchor");
  if (!anchor) return std::unexpected(anchor.error());
  if (*anchor) {
    auto it = std::find(kTableCellReaderAnchorTokens.begin(), kTableCellReaderAnchorTokens.end(), **anchor);
    if (it == kTableCellReaderAnchorTokens.end()) {
      return std::unexpected(invalid("invalid a:tcPr anchor: " + **anchor));
    }
    p.anchor = static_cast<TextAnchor>(it - kTableCellReaderAnchorTokens.begin());
  }
  auto rest = collect_attributes(tag, [](std::string_view n) {
    return n == "marL" || n == "marR" || n == "marT" || n == "marB" || n == "anchor";
  });
  if (!rest) return std::unexpected(rest.error());
  p.preserved_attributes = std::move(*rest);
  auto raw = scan_raw_attributes(tag);
  if (!raw) return std::unexpected(raw.error());
  p.raw_attributes = std::move(*raw);
  return p;
}

// Schema slot of a child of a:tcPr; -1 for children without one.
int cell_property_slot(std::string_view local) {
  if (local == "lnL") return 0;
  if (local == "lnR") return 1;
  if (local == "lnT") return 2;
  if (local == "lnB") return 3;
  if (local == "lnTlToBr") return 4;
  if (local == "lnBlToTr") return 5;
  if (local == "cell3D" || local == "effectLst" || local == "effectDag") return 6;
  if (local == "noFill" || local == "solidFill" || local == "gradFill" || local == "blipFill" ||
      local == "pattFill") {
    return 7;
  }
  if (local == "headers") return 8;
  if (local == "extLst") return 9;
  return -1;
}

std::string_view feature_label(std::string_view local) {
  if (local == "cell3D") return "3-D properties";
  if (local == "effectLst" || local == "effectDag") return "effects";
  if (local == "lnTlToBr" || local == "lnBlToTr") return "diagonal border";
  return {};
}

}  // namespace

xml::Result<LineProperties> read_table_cell_border(std::string_view text) {
  if (auto ok = xml::check_utf8(text); !ok) return std::unexpected(OxmlError(ok.error()));
  const size_t lt = text.find('<');
  if (lt == std::string_view::npos) return std::unexpected(missing("table border"));
  size_t end = lt + 1;
  while (end < text.size() && !table_cell_reader_is_space(text[end]) && text[end] != '/' && text[end] != '>') {
    ++end;
  }
  if (end >= text.size()) return std::unexpected(missing("table border name"));
  const std::string_view old_name = text.substr(lt + 1, end - lt - 1);
  // The border has the content model of a:ln under another name: read it
  // as ln, attributes and children untouched. The name keeps the border's
  // own prefix: a fragment's own prefix counts as DrawingML, so children
  // written under the same prefix as their border (a part that binds
  // DrawingML to a prefix other than a) are read as well.
  const size_t colon = old_name.find(':');
  const std::string line_name =
      (colon == std::string_view::npos ? std::string() : std::string(old_name.substr(0, colon + 1))) + "ln";
  std::string renamed;
  renamed.reserve(text.size() + 8);
  renamed.append(text.substr(0, lt + 1)).append(line_name).append(text.substr(end));
  const std::string old_end = "</" + std::string(old_name) + ">";
  if (renamed.ends_with(old_end)) {
    renamed.resize(renamed.size() - old_end.size());
    renamed.append("</").append(line_name).append(">");
  }
  auto line = read_line_properties(renamed, {});
  if (!line) return std::unexpected(invalid(fmt_line_error(line.error())));
  return std::move(*line);
}

namespace table_detail {

// Cell borders repeat from cell to cell of a table, and a border's record
// depends on its bytes alone: while a table is read, each distinct border
// is read once and its record copied for the cells that repeat it. Only
// borders that read are kept; one that fails is read again, and fails the
// same way.
//
// Whole a:tcPr elements repeat the same way, and a record of one is some
// kilobytes: a cell whose a:tcPr repeats one read before in the same
// bindings shares that record (OptionalBox::shared), so a table of equal
// cells holds each distinct record once. A cell written through takes a
// value of its own first.
struct CellBorderMemo {
  static constexpr std::size_t kMaxBorders = 256;
  static constexpr std::size_t kMaxBorderBytes = 4096;
  // Shared: the cells whose border has the same bytes hold one line.
  std::unordered_map<std::string, OptionalBox<LineProperties>> kept;
  struct KeptProperties {
    NamespaceBindings bindings;
    OptionalBox<TableCellProperties> record;
  };
  std::unordered_multimap<std::string, KeptProperties> properties;
};

}  // namespace table_detail

namespace {

thread_local CellBorderMemo* t_border_memo = nullptr;
thread_local bool read_every_border = false;

xml::Result<OptionalBox<LineProperties>> read_cell_border(std::string_view text) {
  CellBorderMemo* memo = read_every_border ? nullptr : t_border_memo;
  if (memo == nullptr || text.size() > CellBorderMemo::kMaxBorderBytes) {
    auto line = read_table_cell_border(text);
    if (!line) return std::unexpected(std::move(line.error()));
    return OptionalBox<LineProperties>(std::move(*line));
  }
  std::string key(text);
  if (auto it = memo->kept.find(key); it != memo->kept.end()) return it->second;
  auto line = read_table_cell_border(text);
  if (!line) return std::unexpected(std::move(line.error()));
  auto shared = OptionalBox<LineProperties>::shared(std::move(*line));
  if (memo->kept.size() < CellBorderMemo::kMaxBorders) memo->kept.emplace(std::move(key), shared);
  return shared;
}

// The record of the a:tcPr just read from `bytes` under `bindings`, shared
// with the cells before it whose a:tcPr had the same bytes and bindings.
OptionalBox<TableCellProperties> share_cell_properties(std::string_view bytes,
                                                       const NamespaceBindings& bindings,
                                                       TableCellProperties read) {
  CellBorderMemo* memo = read_every_border ? nullptr : t_border_memo;
  if (memo == nullptr || bytes.size() > CellBorderMemo::kMaxBorderBytes) {
    return OptionalBox<TableCellProperties>(std::move(read));
  }
  std::string key(bytes);
  auto [first, last] = memo->properties.equal_range(key);
  for (auto it = first; it != last; ++it) {
    if (it->second.bindings == bindings) return it->second.record;
  }
  auto record = OptionalBox<TableCellProperties>::shared(std::move(read));
  if (memo->properties.size() < CellBorderMemo::kMaxBorders) {
    memo->properties.emplace(std::move(key), CellBorderMemo::KeptProperties{bindings, record});
  }
  return record;
}

}  // namespace

namespace table_detail {

RecallCellBordersWhileAlive::RecallCellBordersWhileAlive() {
  if (t_border_memo != nullptr) return;
  memo_ = std::make_unique<CellBorderMemo>();
  t_border_memo = memo_.get();
}
RecallCellBordersWhileAlive::~RecallCellBordersWhileAlive() {
  if (memo_ != nullptr) t_border_memo = nullptr;
}

ReadEveryCellBorderWhileAlive::ReadEveryCellBorderWhileAlive() : ThreadSwitch(read_every_border) {}

}  // namespace table_detail

namespace {

// The a:tcPr whose start tag `start` `reader` has just returned, its name
// and prefix binding checked.
xml::Result<TableCellProperties> read_table_cell_properties_from(xml::Reader& reader,
                                                                 const xml::Event& start,
                                                                 const NamespaceBindings& bindings) {
  const xml::StartTag tag = start.tag();
  auto props = read_table_cell_property_attributes(tag);
  if (!props) return std::unexpected(props.error());
  if (start.kind == xml::EventKind::kEmpty) return std::move(*props);

  auto scope = extend_namespace_bindings(bindings, tag);
  if (!scope) return std::unexpected(scope.error());
  TableCellProperties& p = *props;
  OptionalBox<LineProperties>* borders[] = {&p.border_left, &p.border_right, &p.border_top,
                                            &p.border_bottom};
  int stage = 0;
  const ChildVisitor visit = [&](const xml::Event& ev) -> xml::Result<void> {
    const xml::StartTag child = ev.tag();
    auto child_local = drawingml_local_name(child, *scope);
    if (!child_local) return std::unexpected(child_local.error());
    const std::string_view name = *child_local;
    auto captured = capture_element(reader, ev);
    if (!captured) return std::unexpected(captured.error());
    const int slot = name.empty() ? -1 : cell_property_slot(name);
    if (slot < 0) {
      push_opaque_token(p.preserved_children, static_cast<std::uint64_t>(stage),
                        std::move(*captured));
      return {};
    }
    if (slot < stage) {
      return std::unexpected(invalid("a:tcPr children violate schema order"));
    }
    if (slot <= 3) {
      auto line = read_cell_border(*captured);
      if (!line) return std::unexpected(line.error());
      *borders[slot] = std::move(*line);
    } else if (slot == 7) {
      auto fill = read_fill(*captured);
      if (!fill) return std::unexpected(invalid(fmt_fill_error(fill.error())));
      p.fill = std::move(*fill);
    } else {
      if (std::string_view label = feature_label(name); !label.empty()) {
        p.ignored_features.emplace_back(label);
      }
      push_opaque_token(p.preserved_children, static_cast<std::uint64_t>(slot),
                        std::move(*captured));
    }
    stage = std::max(stage, slot + 1);
    return {};
  };
  if (auto ok = for_each_child_element(reader, start, "closing a:tcPr", visit); !ok) {
    return std::unexpected(ok.error());
  }
  return std::move(*props);
}

// The a:tc whose start tag `start` `reader` has just returned, its name and
// prefix binding checked. With `children_in_place` its a:tcPr is read on
// from `reader` and its a:txBody from a view of the reader's input;
// otherwise each is copied out and read again.
//
// Read in place, the only faults with a position in the reader's input are
// syntax faults, which a copy would have met at the same byte of the same
// input; the rest (attribute and reference faults) are counted from their
// own tag or value, as in a copy. So faults pass up as they are.
xml::Result<TableCell> read_table_cell_from(xml::Reader& reader, const xml::Event& start,
                                            const NamespaceBindings& bindings,
                                            bool children_in_place) {
  const xml::StartTag tag = start.tag();

  std::optional<CellTextBody> body;
  OptionalBox<TableCellProperties> props;
  OpaqueTokens tokens;
  if (start.kind == xml::EventKind::kStart) {
    auto scope = extend_namespace_bindings(bindings, tag);
    if (!scope) return std::unexpected(scope.error());
    std::uint64_t stage = 0;
    const ChildVisitor visit = [&](const xml::Event& ev) -> xml::Result<void> {
      const xml::StartTag child = ev.tag();
      auto child_local = drawingml_local_name(child, *scope);
      if (!child_local) return std::unexpected(child_local.error());
      const std::string_view name = *child_local;
      const bool typed = name == "txBody" || name == "tcPr";
      if (typed) {
        if (auto ok = check_drawingml_prefix_binding(child); !ok) {
          return std::unexpected(ok.error());
        }
      }
      if (name == "tcPr" && children_in_place) {
        if (stage == 2 || props) return std::unexpected(invalid(std::string(kCellOrder)));
        auto p = read_table_cell_properties_from(reader, ev, *scope);
        if (!p) return std::unexpected(p.error());
        const std::string_view bytes =
            ev.kind == xml::EventKind::kEmpty ? ev.raw : xml::consumed_element(reader, ev);
        props = share_cell_properties(bytes, *scope, std::move(*p));
        stage = 2;
        return {};
      }
      if (name == "txBody" && children_in_place && ev.kind == xml::EventKind::kStart &&
          stage == 0 && !body && !capturing_cell_bodies()) {
        // Read on from this reader; where that road gives up, the rest of
        // the body is read as its capture would have been (a syntax fault
        // the capture meets still comes first) and its bytes read again.
        const std::size_t depth = reader.depth();
        if (auto on = read_cell_text_body_on(reader, ev, *scope)) {
          body = std::move(*on);
          stage = 1;
          return {};
        }
        while (reader.depth() >= depth) {
          auto rest = reader.next();
          if (!rest) return std::unexpected(OxmlError(rest.error()));
          if (rest->kind == xml::EventKind::kEof) break;
        }
        auto read_body = read_cell_text_body(xml::consumed_element(reader, ev), *scope);
        if (!read_body) return std::unexpected(read_body.error());
        body = std::move(*read_body);
        stage = 1;
        return {};
      }
      if (name == "txBody" && children_in_place && ev.kind == xml::EventKind::kStart) {
        // The text body reads its own bytes; a view of them stands in for
        // the copy.
        auto viewed = xml::capture_subtree(reader, ev);
        if (!viewed) return std::unexpected(OxmlError(viewed.error()));
        if (stage != 0 || body) return std::unexpected(invalid(std::string(kCellOrder)));
        auto read_body = read_cell_text_body(viewed->xml, *scope);
        if (!read_body) return std::unexpected(read_body.error());
        body = std::move(*read_body);
        stage = 1;
        return {};
      }
      auto captured = capture_element(reader, ev);
      if (!captured) return std::unexpected(captured.error());
      if (name == "tcPr") {
        if (stage == 2 || props) return std::unexpected(invalid(std::string(kCellOrder)));
        auto p = read_table_cell_properties(*captured, *scope);
        if (!p) return std::unexpected(p.error());
        props = std::move(*p);
        stage = 2;
      } else if (name == "txBody") {
        if (stage != 0 || body) return std::unexpected(invalid(std::string(kCellOrder)));
        auto read_body = read_cell_text_body(*captured, *scope);
        if (!read_body) return std::unexpected(read_body.error());
        body = std::move(*read_body);
        stage = 1;
      } else {
        push_opaque_token(tokens, stage, std::move(*captured));
      }
      return {};
    };
    if (auto ok = for_each_child_element(reader, start, "closing a:tc", visit); !ok) {
      return std::unexpected(ok.error());
    }
  }
  auto cell = read_table_cell_attributes(tag);
  if (!cell) return std::unexpected(cell.error());
  cell->text_body = std::move(body);
  cell->properties = std::move(props);
  cell->preserved_children = std::move(tokens);
  return std::move(*cell);
}

}  // namespace

xml::Result<TableCellProperties> read_table_cell_properties(std::string_view text,
                                                            const NamespaceBindings& bindings) {
  xml::Reader reader(text);
  auto opened = open_root_element(reader, "tcPr", "a:tcPr", &bindings);
  if (!opened) return std::unexpected(opened.error());
  return read_table_cell_properties_from(reader, *opened, bindings);
}

xml::Result<TableCell> read_table_cell(std::string_view text, const NamespaceBindings& bindings) {
  xml::Reader reader(text);
  auto opened = open_root_element(reader, "tc", "a:tc", &bindings);
  if (!opened) return std::unexpected(opened.error());
  auto cell = read_table_cell_from(reader, *opened, bindings, false);
  if (!cell) return cell;
  if (auto ok = expect_only_blank_after(reader,
                                        "unexpected DrawingML text element: trailing XML content");
      !ok) {
    return std::unexpected(ok.error());
  }
  return cell;
}

namespace table_detail {

xml::Result<TableCell> read_table_cell_in(xml::Reader& reader, const xml::Event& start,
                                          const NamespaceBindings& bindings) {
  return read_table_cell_from(reader, start, bindings, true);
}

}  // namespace table_detail

}  // namespace quarn::dml
