// Certificates from arbitrary DER: decoding and the text forms must never
// crash, and a fault's text must be printable for any input.
#include <cstddef>
#include <cstdint>
#include <string>

#include "opc/certificate.hh"

using namespace quarn::opc;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  auto certificate = decode_certificate(input);
  if (!certificate) {
    (void)der_error_text(certificate.error());
    return 0;
  }
  const TbsCertificate& tbs = certificate->tbs_certificate;
  (void)name_text(tbs.subject);
  (void)name_text(tbs.issuer);
  (void)serial_text(tbs.serial_number);
  (void)oid_text(tbs.subject_public_key_info.algorithm.algorithm);
  return 0;
}
