// Signature XML from arbitrary bytes: the tree reader, the lookups
// verification makes and the canonical writer must never crash, and a
// canonical form without escaped text (which the strict reader refuses)
// must read back to itself.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "opc/exclusive_c14n.hh"
#include "opc/signature_xml.hh"

using namespace quarn::opc;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  auto root = parse_signature_xml(input);
  if (!root) return 0;
  std::string text;
  text_content(*root, text);
  (void)find_descendant(*root, kXmlDsigNamespace, "X509Certificate");
  std::vector<const SignatureElement*> manifests;
  collect_manifests(*root, manifests);
  (void)unique_dsig_child(root->children, "SignedInfo");
  (void)decode_base64_text(*root, "SignatureValue");
  const std::string canonical = canonicalize_element(*root);
  if (canonical.find('&') != std::string::npos) return 0;
  auto again = parse_signature_xml(canonical);
  if (!again || canonicalize_element(*again) != canonical) std::abort();
  return 0;
}
