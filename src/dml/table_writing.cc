/*
 * Formats integers as decimal text and prepares attributes for the table writers, both as prefix
 * bindings in scope and as name and value pairs on the open tag.
 */
#include "dml/table_writing.hh"

#include <charconv>

namespace quarn::dml::table_detail {

std::string decimal(std::int64_t value) {
  // The longest value, such as -9223372036854775808, takes 20 characters, so to_chars cannot run
  // out of room.
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, value);
  return std::string(buf, r.ptr);
}

std::string decimal(std::uint64_t value) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, value);
  return std::string(buf, r.ptr);
}

BindingList drawingml_bindings() {
  BindingList list;
  set_binding(list, "a", kDrawingMlNamespace);
  return list;
}

BindingList with_declarations(const BindingList& base, const AttributePairs& attributes) {
  BindingList out = base;
  for (const AttributePair& a : attributes) {
    if (a.name == "xmlns") set_binding(out, "", a.value);
    // Dropping the six characters of "xmlns:" leaves the prefix.
    if (a.name.starts_with("xmlns:")) set_binding(out, std::string_view(a.name).substr(6), a.value);
  }
  return out;
}

void write_attributes(xml::Writer& w, const AttributePairs& attributes) {
  for (const AttributePair& a : attributes) w.attr(a.name, a.value);
}

}  // namespace quarn::dml::table_detail
