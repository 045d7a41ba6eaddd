// A deck carrying a digital signature (origin part plus one signature that
// covers the first slide), and a count of the markers a commit leaves when
// it breaks that signature.
#pragma once

#include <string>

#include "core/package_relations.hh"
#include "deck_fixture.hh"
#include "opc/package.hh"
#include "opc/relationships.hh"

namespace quarn::core::testing {

inline opc::OpcPackage signed_deck(int slides) {
  opc::OpcPackage package = deck_package(slides);
  opc::add_relationship(package.package_relationships, rel_type::kSignatureOrigin,
                        "_xmlsignatures/origin.sigs");
  opc::set_part_bytes(package, "/_xmlsignatures/origin.sigs", std::string());
  opc::set_default_content_type(package.content_types, "sigs",
                                "application/vnd.openxmlformats-package.digital-signature-origin");
  opc::RelationshipSet origin;
  opc::add_relationship(origin, rel_type::kSignature, "sig1.xml");
  opc::set_part_relationships(package, "/_xmlsignatures/origin.sigs", origin);
  opc::set_part_bytes(package, "/_xmlsignatures/sig1.xml",
                      std::string("<Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\"><SignedInfo>"
                                  "<Reference URI=\"/ppt/slides/slide1.xml?ContentType=x\"/>"
                                  "</SignedInfo></Signature>"));
  return package;
}

// How many invalidated-signature markers the package's relationships hold.
inline size_t signature_markers(const opc::OpcPackage& package) {
  return opc::relationships_of_type(package.package_relationships.relationships,
                                    rel_type::kInvalidatedSignature).size();
}

}  // namespace quarn::core::testing
