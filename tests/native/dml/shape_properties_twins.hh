// Shape properties read two ways, as they are and then while a switch to
// another road lives, both alone and read on from a shape's reader: the
// same fault, or equal records that write alike. For the twin tests of the
// roads that read a shape's properties.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "dml/geometry_writer.hh"
#include "dml/shape_properties.hh"
#include "dml/shape_properties_equality.hh"
#include "dml/shape_properties_reading.hh"
#include "xml/tokenizer.hh"

namespace quarn::dml {

inline const NamespaceBindings kSlideBindings = {
    {"a", "http://schemas.openxmlformats.org/drawingml/2006/main"},
    {"p", "http://schemas.openxmlformats.org/presentationml/2006/main"},
};

inline std::string printed(const ShapePropertiesResult<ShapeProperties>& r) {
  return r ? std::string("ok") : fmt_shape_properties_error(r.error());
}

// Everything a record holds that a write or a later read depends on.
inline std::string described(const ShapeProperties& m) {
  std::string out = shape_properties_to_xml(m, "a:spPr").value_or("(unwritable)");
  out += "\n|source ";
  out += m.source_xml.value_or("(none)");
  out += "\n|baseline ";
  out += m.baseline_xml;
  for (const auto& t : m.opaque) out += "\n|kept " + std::to_string(t.position) + " " + t.xml;
  if (m.geometry) out += "\n|geometry " + write_geometry(*m.geometry).value_or("(unwritable)");
  return out;
}

struct NothingMore {
  void operator()(const ShapeProperties&, const ShapeProperties&) const {}
};

// `sppr` read alone, and read on from a shape's reader (positions counted
// from the element), each as it is and while a `OtherRoad` lives: both ways
// agree, and `more` checks what else two records read alike must share.
// True when it read alone.
template <class OtherRoad, class More = NothingMore>
bool shape_properties_read_alike(std::string_view sppr, const NamespaceBindings& bindings,
                                 More more = {}) {
  const auto both = [&](auto read) {
    auto first = read();
    OtherRoad other_road;
    auto second = read();
    EXPECT_EQ(printed(first), printed(second));
    if (!first || !second) return false;
    EXPECT_TRUE(shape_properties_equal(*first, *second));
    more(*first, *second);
    EXPECT_EQ(described(*first), described(*second));
    return true;
  };
  const bool alone = both([&] { return read_shape_properties(sppr, bindings); });
  const std::string around = "<p:sp><p:nvSpPr/>" + std::string(sppr) + "<p:txBody/></p:sp>";
  both([&]() -> ShapePropertiesResult<ShapeProperties> {
    xml::Reader reader(around);
    (void)reader.next();
    (void)reader.next();
    auto start = reader.next();
    if (!start || !start->is_element()) return std::unexpected(ShapePropertiesError());
    return read_shape_properties_in(reader, *start, bindings);
  });
  return alone;
}

}  // namespace quarn::dml
