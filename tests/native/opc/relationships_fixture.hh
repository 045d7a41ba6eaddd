// The document the relationships writer gives for a list, put together
// with the general XML writer element by element: the long road that the
// writer's own assembly must match byte for byte.
#pragma once

#include <string>
#include <vector>

#include "opc/relationships.hh"
#include "xml/writer.hh"

namespace quarn::opc::testing {

inline std::string written_by_xml_writer(const RelationshipList& list) {
  std::string out = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)";
  out += '\n';
  xml::Writer w(out);
  w.start("Relationships");
  w.attr("xmlns", kRelationshipsNamespace);
  for (const Relationship& rel : list) {
    w.text("\n  ");
    w.start("Relationship");
    w.attr("Id", rel.id);
    w.attr("Type", rel.rel_type);
    w.attr("Target", rel.target);
    if (rel.target_mode) w.attr("TargetMode", *rel.target_mode);
    w.end("Relationship");
  }
  w.text("\n");
  w.end("Relationships");
  return out;
}

}  // namespace quarn::opc::testing
