// Cell text bodies: reading them under the cell's bindings, and the bytes
// they were written as.
#include <memory>
#include <new>
#include <utility>

#include "dml/table.hh"
#include "dml/table_grid.hh"
#include "dml/table_reading.hh"
#include "dml/text_reader.hh"
#include "dml/text_record_memo.hh"

namespace quarn::dml {

using namespace table_detail;

namespace {

BindingList binding_list(const NamespaceBindings& bindings) {
  BindingList list;
  for (const auto& [prefix, uri] : bindings) set_binding(list, prefix, uri);
  return list;
}

thread_local bool capture_cell_bodies = false;

}  // namespace

CellTextBody CellTextBody::from_model(TextBody body) {
  return CellTextBody(std::make_shared<const Held>(std::move(body)));
}

const std::string* CellTextBody::written() const { return held_->written.load(std::memory_order_acquire); }

void CellTextBody::keep_written(std::string bytes) const {
  // Keeping is an economy: without memory the body is written again next time.
  try {
    auto made = std::make_unique<const std::string>(std::move(bytes));
    const std::string* none = nullptr;
    if (held_->written.compare_exchange_strong(none, made.get(), std::memory_order_acq_rel)) (void)made.release();
  } catch (const std::bad_alloc&) {
  }
}

xml::Result<CellTextBody> read_cell_text_body(std::string_view xml,
                                              const NamespaceBindings& bindings) {
  auto body = read_text_body(xml, "txBody", binding_list(bindings));
  if (!body) return std::unexpected(invalid("invalid a:tc/a:txBody: " + to_string(body.error())));
  return CellTextBody::from_model(std::move(*body));
}

namespace table_detail {

std::optional<CellTextBody> read_cell_text_body_on(xml::Reader& reader, const xml::Event& start,
                                                   const NamespaceBindings& bindings) {
  if (start.kind != xml::EventKind::kStart) return std::nullopt;
  const BindingList list = binding_list(bindings);
  if (!text_reading::record_memo_in_use()) {
    auto body = read_text_body_on(reader, start, "txBody", list);
    if (!body) return std::nullopt;
    return CellTextBody::from_model(std::move(*body));
  }
  // A body repeated (empty cells are written alike all over a table) shares
  // the model read first: cell models are never changed in place.
  const TextElementScope outer = scope_from_bindings(list);
  const std::uint64_t context = text_reading::record_context(reader, text_reading::RecordRoad::kInPlace);
  auto kept = text_reading::take_kept_record<CellTextBody>(reader, start, outer, context);
  if (!kept) return std::nullopt;
  if (*kept) return std::as_const(*kept).value();
  auto body = read_text_body_on(reader, start, "txBody", list);
  if (!body) return std::nullopt;
  const auto record = text_reading::keep_read_record<CellTextBody>(
      reader, start, outer, context, CellTextBody::from_model(std::move(*body)));
  return record.value();
}

CaptureCellBodiesWhileAlive::CaptureCellBodiesWhileAlive() : ThreadSwitch(capture_cell_bodies) {}

bool capturing_cell_bodies() { return capture_cell_bodies; }

}  // namespace table_detail

}  // namespace quarn::dml
