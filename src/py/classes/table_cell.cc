// Cell: one grid cell of a table, its text, spans, fill and borders.
#include "core/table_edits.hh"
#include "py/classes.hh"
#include "py/classes/format_support.hh"
#include "py/classes/text_support.hh"
#include "py/resolve.hh"

namespace quarn::py {
namespace {

constexpr HandleKind kCellHandle{"cell", ""};

template <class Read>
auto read_cell(HandleObject& self, Read&& read) -> decltype(read(std::declval<const dml::TableCell&>())) {
  auto access = Access::begin(self, kCellHandle);
  if (!access) return std::unexpected(std::move(access.error()));
  auto cell = resolve_table_cell(access->model(), access->ledger(), self.value.identity);
  if (!cell || cell->cell == nullptr) return std::unexpected(index_error("cell index out of range"));
  return read(*cell->cell);
}

PyResult<std::string> cell_text(HandleObject& self) {
  return read_cell(self, [](const dml::TableCell& cell) -> PyResult<std::string> {
    return core::cell_plain_text(cell);
  });
}

PyResult<bool> cell_is_merge_origin(HandleObject& self) {
  return read_cell(self, [](const dml::TableCell& cell) -> PyResult<bool> {
    return (cell.grid_span > 1 || cell.row_span > 1) && !cell.h_merge && !cell.v_merge;
  });
}

PyResult<bool> cell_is_spanned(HandleObject& self) {
  return read_cell(self, [](const dml::TableCell& cell) -> PyResult<bool> { return cell.h_merge || cell.v_merge; });
}

PyResult<uint64_t> cell_span_width(HandleObject& self) {
  return read_cell(self, [](const dml::TableCell& cell) -> PyResult<uint64_t> { return cell.grid_span; });
}

PyResult<uint64_t> cell_span_height(HandleObject& self) {
  return read_cell(self, [](const dml::TableCell& cell) -> PyResult<uint64_t> { return cell.row_span; });
}

PyResult<Ref> cell_fill(HandleObject& self) {
  if (auto ok = read_cell(self, [](const dml::TableCell&) -> PyResult<bool> { return true; }); !ok) {
    return std::unexpected(std::move(ok.error()));
  }
  return new_fill_view(self, FillOwnerKind::kCellFill);
}

template <FillOwnerKind Side>
PyResult<Ref> cell_border(HandleObject& self) {
  if (auto ok = read_cell(self, [](const dml::TableCell&) -> PyResult<bool> { return true; }); !ok) {
    return std::unexpected(std::move(ok.error()));
  }
  return derived_view(self, kLineFormatClass, uint64_t(Side));
}

constexpr Member kCellMembers[] = {
    prop<&cell_text>("text"),
    prop<&cell_fill>("fill"),
    prop<&cell_border<FillOwnerKind::kBorderLeft>>("border_left"),
    prop<&cell_border<FillOwnerKind::kBorderRight>>("border_right"),
    prop<&cell_border<FillOwnerKind::kBorderTop>>("border_top"),
    prop<&cell_border<FillOwnerKind::kBorderBottom>>("border_bottom"),
    prop<&cell_is_merge_origin>("is_merge_origin"),
    prop<&cell_is_spanned>("is_spanned"),
    prop<&cell_span_width>("span_width"),
    prop<&cell_span_height>("span_height"),
};

}  // namespace

constinit ClassDef kCellClass = handle_class("Cell", nullptr, kCellMembers);

}  // namespace quarn::py
