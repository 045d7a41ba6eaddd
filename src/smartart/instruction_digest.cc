#include "smartart/instruction_digest.hh"

#include <algorithm>
#include <vector>

#include "opc/crypto.hh"

namespace quarn::smartart {

namespace {

void put_u64(std::string& out, uint64_t v) {
  for (int i = 0; i < 8; ++i) out += char((v >> (8 * i)) & 0xFF);
}

void put_text(std::string& out, std::string_view t) {
  put_u64(out, t.size());
  out += t;
}

// Trees come from the bounded reader, so the recursion is as deep as the
// definition's nesting allows, at most 65 levels.
void encode(std::string& out, const pml::DiagramRenderInstruction& i) {
  put_text(out, pml::instruction_kind_text(i));
  std::vector<const std::pair<std::string, std::string>*> attrs;
  attrs.reserve(i.attributes.size());
  for (const auto& a : i.attributes) attrs.push_back(&a);
  std::sort(attrs.begin(), attrs.end(), [](const auto* a, const auto* b) { return *a < *b; });
  put_u64(out, attrs.size());
  for (const auto* a : attrs) {
    put_text(out, a->first);
    put_text(out, a->second);
  }
  put_u64(out, i.children.size());
  for (const auto& c : i.children) encode(out, c);
}

}  // namespace

std::string instruction_tree_encoding(const pml::DiagramRenderInstruction& root) {
  std::string out;
  encode(out, root);
  return out;
}

std::string sha256_hex(std::string_view bytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  const opc::Sha256Digest d = opc::sha256(bytes);
  std::string out;
  out.reserve(64);
  for (uint8_t b : d) {
    out += kHex[b >> 4];
    out += kHex[b & 15];
  }
  return out;
}

std::string instruction_tree_digest(const pml::DiagramRenderInstruction& root) {
  return sha256_hex(instruction_tree_encoding(root));
}

}  // namespace quarn::smartart
