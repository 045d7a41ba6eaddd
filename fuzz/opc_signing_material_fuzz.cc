// Signing material from arbitrary bytes, as a certificate and as a key:
// the PEM reader, the certificate decoder and the key reader must never
// crash, and whatever the PEM reader accepts is the decoded body.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "opc/base64.hh"
#include "opc/signing_material.hh"

using namespace quarn::opc;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  for (std::string_view label : {kCertificatePemLabel, kPrivateKeyPemLabel}) {
    auto der = parse_signing_material(input, label);
    if (der && der->size() > input.size()) std::abort();
  }
  // The same bytes as both halves of one identity.
  (void)load_signing_identity(input, input);
  auto decoded = decode_base64(input);
  if (decoded && encode_base64(*decoded) != input) std::abort();
  return 0;
}
