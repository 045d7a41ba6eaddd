#include "smartart/instruction_digest.hh"

#include <algorithm>
#include <iterator>
#include <vector>

#include "opc/crypto.hh"
#include "xml/thread_cache.hh"

namespace quarn::smartart {

namespace {

void put_u64(std::string& out, uint64_t v) {
  char bytes[8];
  for (int i = 0; i < 8; ++i) bytes[i] = char((v >> (8 * i)) & 0xFF);
  out.append(bytes, 8);
}

void put_text(std::string& out, std::string_view t) {
  put_u64(out, t.size());
  out += t;
}

// Trees come from the bounded reader, so the recursion is as deep as the
// definition's nesting allows, at most 65 levels.
void encode(std::string& out, const pml::DiagramRenderInstruction& i) {
  // The kind text as instruction_kind_text spells it, without building it.
  using K = pml::DiagramRenderInstructionKind;
  if (i.kind == K::Variable || i.kind == K::Unsupported) {
    const std::string_view head = i.kind == K::Variable ? "variable:" : "unsupported:";
    put_u64(out, head.size() + i.held_name.size());
    out += head;
    out += i.held_name;
  } else {
    put_text(out, pml::instruction_name(i.kind));
  }
  // Attributes in sorted order; most instructions have a handful.
  using Pair = std::pair<std::string, std::string>;
  const Pair* small[16];
  std::vector<const Pair*> large;
  const Pair** begin = small;
  if (i.attributes.size() > std::size(small)) {
    large.resize(i.attributes.size());
    begin = large.data();
  }
  const Pair** end = begin;
  for (const auto& a : i.attributes) *end++ = &a;
  std::sort(begin, end, [](const Pair* a, const Pair* b) { return *a < *b; });
  put_u64(out, i.attributes.size());
  for (const Pair** a = begin; a != end; ++a) {
    put_text(out, (*a)->first);
    put_text(out, (*a)->second);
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
  // One buffer per thread: the encoding of a definition is rebuilt on every
  // drawing, and growing a fresh string to its size each time costs more
  // than the encoding itself.
  thread_local xml::ThreadCache<std::string> buffer_cache;
  std::string& buffer = buffer_cache.get();
  buffer.clear();
  encode(buffer, root);
  std::string digest = sha256_hex(buffer);
  if (buffer.capacity() > (size_t{1} << 20)) std::string().swap(buffer);
  return digest;
}

}  // namespace quarn::smartart
