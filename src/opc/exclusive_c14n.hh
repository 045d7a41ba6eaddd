// Exclusive XML Canonicalization 1.0, without comments and with an empty
// inclusive-namespace list, of one element of a signature tree. What
// signatures sign and digest: signing and verifying must produce the same
// bytes from the same tree, so nothing here depends on how the source was
// spelt beyond what the tree keeps.
#pragma once

#include <string>

#include "opc/signature_xml.hh"

namespace quarn::opc {

[[nodiscard]] std::string canonicalize_element(const SignatureElement& element);

}  // namespace quarn::opc
