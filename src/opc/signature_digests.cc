/*
 * Computes SHA-256 digests of part buffers and of the written content-types stream, and answers
 * repeated requests from stored entries. Parts are looked up by buffer address, so equal bytes in
 * two buffers are hashed twice; the one content-types entry is replaced whenever another is
 * remembered.
 */
#include "opc/signature_digests.hh"

namespace quarn::opc {

Sha256Digest DigestCache::part(const SharedBytes& bytes) {
  auto it = parts_.find(bytes.get());
  if (it != parts_.end()) return it->second.digest;
  const Sha256Digest digest = sha256(view_of(bytes));
  parts_.emplace(bytes.get(), Entry{bytes, digest});
  return digest;
}

std::expected<std::string, OpcError> package_content_types_xml(const OpcPackage& package) {
  return write_content_types(*package.content_types, package.source_content_types.get());
}

std::expected<Sha256Digest, OpcError> DigestCache::content_types(const OpcPackage& package) {
  if (types_digest_ && package.content_types.shares(types_) &&
      package.source_content_types == types_source_) {
    return *types_digest_;
  }
  auto xml = package_content_types_xml(package);
  // A failed write is not remembered, and the earlier entry stays as it was.
  if (!xml) return std::unexpected(std::move(xml.error()));
  const Sha256Digest digest = sha256(*xml);
  remember_content_types(package, digest);
  return digest;
}

void DigestCache::remember_content_types(const OpcPackage& package, const Sha256Digest& digest) {
  types_ = package.content_types.share();
  types_source_ = package.source_content_types;
  types_digest_ = digest;
}

}  // namespace quarn::opc
