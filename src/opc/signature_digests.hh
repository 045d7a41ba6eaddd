// SHA-256 digests of part bytes and of the content-types stream, each
// computed at most once per verification or signing call: a signature may
// name one large part through any number of URI spellings, and signing
// hands the digests its manifest took to its own staged verification.
#pragma once

#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

#include "opc/crypto.hh"
#include "opc/error.hh"
#include "opc/package.hh"

namespace quarn::opc {

class DigestCache {
 public:
  // Parts are known by their buffer, which never changes once stored; the
  // cache holds it, so its address cannot be reused for other bytes.
  [[nodiscard]] Sha256Digest part(const SharedBytes& bytes);

  // The digest of `[Content_Types].xml` as the package writes it now. The
  // entry is kept for the package's content-type maps and source as they
  // stand, and a later change of either misses it.
  [[nodiscard]] std::expected<Sha256Digest, OpcError> content_types(const OpcPackage& package);
  void remember_content_types(const OpcPackage& package, const Sha256Digest& digest);

 private:
  struct Entry {
    SharedBytes bytes;
    Sha256Digest digest;
  };
  std::unordered_map<const std::string*, Entry> parts_;
  std::shared_ptr<const ContentTypes> types_;
  std::shared_ptr<const ContentTypesSource> types_source_;
  std::optional<Sha256Digest> types_digest_;
};

// The bytes of `[Content_Types].xml` as the package writer produces them.
[[nodiscard]] std::expected<std::string, OpcError> package_content_types_xml(
    const OpcPackage& package);

}  // namespace quarn::opc
