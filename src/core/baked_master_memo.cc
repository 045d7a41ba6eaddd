/*
 * Turns a default text style into a memo key and finds the baked master that can be reused for it.
 */
#include "core/baked_master_memo.hh"

#include "dml/text_writer.hh"
#include "xml/payload.hh"

namespace quarn::core {

std::optional<std::string> memo_style_key(const dml::TextListStyle& style) {
  auto written = dml::list_style_to_xml(style, {});
  if (!written) return std::nullopt;
  auto named = xml::referenced_relationship_ids(*written);
  if (!named || !named->empty()) return std::nullopt;
  return std::move(*written);
}

BakedMaster* kept_bake(BakedMasterMemo& memo, std::string_view master, const opc::SharedBytes& stored,
                       std::string_view style) {
  if (!stored) return nullptr;
  auto known = memo.masters.find(master);
  if (known == memo.masters.end() || known->second.style != style) return nullptr;
  const opc::SharedBytes& read = known->second.master;
  // Compares the buffers by pointer first, so the bytes are read only when the buffers differ.
  if (read != stored && *read != *stored) return nullptr;
  // Points into the map, so it is valid only while the entry stays there.
  return &known->second;
}

}  // namespace quarn::core
