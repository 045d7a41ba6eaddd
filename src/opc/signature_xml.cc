/*
 * Turns the bytes of a signature part into a tree with resolved namespaces and offers the lookups
 * that work on it. Reader events drive a stack of open elements: each start tag is built against
 * the bindings of the element on top, and each finished element is moved into its parent or
 * becomes the root. Bindings are kept as shared immutable frames linked towards the root. The
 * search functions return pointers into the tree, so the tree must outlive them and stay
 * unmodified while they are in use.
 */
#include "opc/signature_xml.hh"

#include <algorithm>

#include "opc/base64.hh"
#include "opc/limits.hh"
#include "xml/decode.hh"
#include "xml/tokenizer.hh"

namespace quarn::opc {
namespace {

// CR LF and a lone CR become LF.
std::string normalise_line_ends(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      out += '\n';
      // The LF of a CR LF pair is skipped because the CR has already produced one: "a\r\nb\rc"
      // becomes "a\nb\nc".
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::expected<std::string, OpcError> decoded_text(std::string_view raw) {
  // Bytes that are not UTF-8 fail instead of being replaced, since a replaced character would
  // change the text that gets digested.
  if (auto valid = xml::check_utf8(raw); !valid) {
    return std::unexpected(
        invalid_signature_xml("cannot decode input using UTF-8: " + xml::to_string(valid.error())));
  }
  return normalise_line_ends(raw);
}

struct SplitName {
  std::string prefix;
  std::string local;
};

SplitName split_name(std::string_view name) {
  // Splits at the first colon: "ds:Object" gives "ds" and "Object", and a name without a colon
  // gets an empty prefix.
  const size_t colon = name.find(':');
  if (colon == std::string_view::npos) return {{}, std::string(name)};
  return {std::string(name.substr(0, colon)), std::string(name.substr(colon + 1))};
}

// The namespace of a name; a prefix that is unbound, or bound to the empty
// URI, fails. Unprefixed attributes never take the default namespace.
std::expected<std::string, OpcError> resolve(const NamespaceBindings& bindings,
                                             const std::string& prefix, bool default_applies) {
  if (prefix.empty() && !default_applies) return std::string();
  auto uri = bindings.lookup(prefix);
  // An unprefixed element with no default namespace, or under xmlns="", is legitimately in no
  // namespace, so the result is an empty string and not an error.
  if (prefix.empty()) return uri ? std::string(*uri) : std::string();
  if (!uri || uri->empty()) return std::unexpected(invalid_signature_xml("unbound namespace prefix " + prefix));
  return std::string(*uri);
}

// Works in two passes, because a declaration may come after the attributes that use it in the same
// tag. The first pass sorts declarations from ordinary attributes; the second resolves names once
// all bindings are known.
std::expected<SignatureElement, OpcError> build_element(const xml::StartTag& tag,
                                                        const NamespaceBindings* parent,
                                                        xml::XmlVersion version) {
  std::vector<std::pair<std::string, std::string>> declarations;
  std::vector<SignatureAttribute> attributes;
  xml::Attributes walk(tag);
  std::string scratch;
  for (;;) {
    auto next = walk.next();
    if (!next) return std::unexpected(OpcError::xml_attr(next.error()));
    if (!*next) break;
    const xml::Attribute& attribute = **next;
    if (auto valid = xml::check_utf8(attribute.name); !valid) {
      return std::unexpected(OpcError::utf8(valid.error()));
    }
    auto value = xml::decode_attribute(attribute.raw_value, scratch, version,
                                       tag.offset + attribute.value_pos);
    if (!value) return std::unexpected(OpcError::xml(xml::OxmlError(value.error())));
    if (auto valid = xml::check_utf8(*value); !valid) {
      return std::unexpected(OpcError::xml(xml::OxmlError(xml::ReaderError{
          xml::ReaderErrorKind::kInvalidUtf8, attribute.value_offset, {}})));
    }
    // A plain xmlns is stored under the empty prefix, which lookup treats as the default
    // namespace; "xmlns:ds" is stored as "ds", 6 being the length of "xmlns:".
    if (attribute.name == "xmlns") {
      declarations.emplace_back(std::string(), std::string(*value));
    } else if (attribute.name.starts_with("xmlns:")) {
      declarations.emplace_back(std::string(attribute.name.substr(6)), std::string(*value));
    } else {
      SignatureAttribute kept;
      kept.qualified_name = std::string(attribute.name);
      kept.value = std::string(*value);
      attributes.push_back(std::move(kept));
    }
  }
  SignatureElement element;
  // The element's own declarations must be in place before its name is resolved, as they apply to
  // the element that makes them.
  element.namespaces = NamespaceBindings::derive(parent, std::move(declarations));
  const std::string_view name = tag.name();
  if (auto valid = xml::check_utf8(name); !valid) return std::unexpected(OpcError::utf8(valid.error()));
  element.qualified_name = std::string(name);
  auto [prefix, local] = split_name(name);
  auto ns = resolve(element.namespaces, prefix, true);
  if (!ns) return std::unexpected(std::move(ns.error()));
  element.prefix = std::move(prefix);
  element.local_name = std::move(local);
  element.namespace_uri = std::move(*ns);
  for (SignatureAttribute& attribute : attributes) {
    auto split = split_name(attribute.qualified_name);
    // The false keeps an unprefixed attribute out of the default namespace, even where its element
    // is in it.
    auto attribute_ns = resolve(element.namespaces, split.prefix, false);
    if (!attribute_ns) return std::unexpected(std::move(attribute_ns.error()));
    attribute.prefix = std::move(split.prefix);
    attribute.local_name = std::move(split.local);
    attribute.namespace_uri = std::move(*attribute_ns);
  }
  element.attributes = std::move(attributes);
  return element;
}

// At least one element must be open; the callers test that first.
void append_child(std::vector<SignatureElement>& open, SignatureNode node) {
  open.back().children.push_back(std::move(node));
}

// Covers the characters with the Unicode White_Space property. Zero-width ones such as U+200B and
// U+FEFF do not have it and are not matched.
bool is_unicode_white_space(uint32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
         c == 0x205F || c == 0x3000;
}

}  // namespace

NamespaceBindings NamespaceBindings::derive(const NamespaceBindings* parent,
                                            std::vector<std::pair<std::string, std::string>> own) {
  // A later declaration of a prefix wins: keep the last of each.
  std::ranges::reverse(own);
  std::ranges::stable_sort(own, {}, [](const auto& d) { return std::string_view(d.first); });
  auto repeated = std::ranges::unique(own, {}, [](const auto& d) { return std::string_view(d.first); });
  own.erase(repeated.begin(), repeated.end());

  NamespaceBindings bindings;
  // A rebinding of "xml" holds only for the element that makes it. A child sharing that frame
  // would see it as its own, so such a child gets a new frame even when it declares nothing.
  const bool parent_rebinds_xml =
      parent != nullptr && parent->frame_ != nullptr &&
      std::ranges::any_of(parent->frame_->own, [](const auto& d) { return d.first == "xml"; });
  if (parent != nullptr && own.empty() && !parent_rebinds_xml) {
    bindings.frame_ = parent->frame_;
    return bindings;
  }
  auto frame = std::make_shared<Frame>();
  // The shared pointer keeps the ancestor frames alive on their own, so bindings remain usable
  // after the parent element has been moved or destroyed.
  frame->parent = parent != nullptr ? parent->frame_ : nullptr;
  frame->own = std::move(own);
  bindings.frame_ = std::move(frame);
  return bindings;
}

// The returned view points into a frame's string, or at the constant for "xml", so it is valid
// only while some bindings object still holds that frame.
std::optional<std::string_view> NamespaceBindings::lookup(std::string_view prefix) const {
  auto find_own = [&](const Frame& frame) -> std::optional<std::string_view> {
    auto it = std::ranges::lower_bound(frame.own, prefix, {},
                                       [](const auto& d) { return std::string_view(d.first); });
    if (it != frame.own.end() && it->first == prefix) return std::string_view(it->second);
    return std::nullopt;
  };
  // Every element binds "xml" before its own declarations, so only its
  // own declaration can change that binding.
  if (prefix == "xml") {
    if (frame_) {
      if (auto own = find_own(*frame_)) return own;
    }
    return kXmlNamespace;
  }
  // The walk goes outwards from the nearest frame, so an inner declaration hides an outer one. An
  // empty URI counts as found and ends the walk, which lets xmlns="" cancel an outer default.
  for (const Frame* frame = frame_.get(); frame != nullptr; frame = frame->parent.get()) {
    if (auto own = find_own(*frame)) return own;
  }
  return std::nullopt;
}

std::map<std::string, std::string> NamespaceBindings::all() const {
  std::vector<const Frame*> chain;
  for (const Frame* frame = frame_.get(); frame != nullptr; frame = frame->parent.get()) {
    chain.push_back(frame);
  }
  std::map<std::string, std::string> out;
  // Frames are applied from the outermost inwards, so inner declarations overwrite outer ones. A
  // default cancelled by xmlns="" stays in the map with an empty URI.
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    for (const auto& [prefix, uri] : (*it)->own) out[prefix] = uri;
  }
  // The loop may have copied an ancestor's rebinding of "xml", which is not inherited; lookup
  // gives the value that holds at this element.
  out["xml"] = std::string(*lookup("xml"));
  return out;
}

const std::string* SignatureElement::unqualified_attribute(std::string_view local) const {
  for (const SignatureAttribute& attribute : attributes) {
    // In a parsed tree a prefixed attribute has a non-empty namespace, since resolve fails
    // otherwise, so "ds:Algorithm" does not match a search for "Algorithm".
    if (attribute.namespace_uri.empty() && attribute.local_name == local) return &attribute.value;
  }
  return nullptr;
}

OpcError invalid_signature_xml(std::string message) {
  return OpcError(OpcError::InvalidSignatureXml{std::move(message)});
}

std::expected<SignatureElement, OpcError> parse_signature_xml(std::string_view bytes) {
  xml::Reader reader(bytes);
  // Holds the path from the root to the current element. For <a><b/></a>, a is pushed, b goes
  // straight into its children, and the end tag moves a into root.
  std::vector<SignatureElement> open;
  std::optional<SignatureElement> root;
  // A finished top-level element: the root, unless there is one already.
  auto finish_top = [&](SignatureElement element) -> std::expected<void, OpcError> {
    if (root) return std::unexpected(invalid_signature_xml("signature XML has multiple roots"));
    root = std::move(element);
    return {};
  };
  auto too_deep = [] {
    return invalid_signature_xml("signature XML nests deeper than " +
                                 std::to_string(kMaxSignatureDepth) + " elements");
  };
  for (;;) {
    auto event = reader.next();
    if (!event) {
      if (event.error().kind == xml::ReaderErrorKind::kUnmatchedEndTag) {
        return std::unexpected(invalid_signature_xml("unexpected closing element"));
      }
      return std::unexpected(OpcError::xml(xml::OxmlError(event.error())));
    }
    switch (event->kind) {
      case xml::EventKind::kStart:
      case xml::EventKind::kEmpty: {
        // The stack size is the number of ancestors, so the limit also applies to an empty
        // element, which is never pushed.
        if (open.size() >= kMaxSignatureDepth) return std::unexpected(too_deep());
        // The pointer to the parent's bindings serves only for this call, because the push_back
        // below may relocate the elements in the stack.
        auto element = build_element(event->tag(), open.empty() ? nullptr : &open.back().namespaces,
                                     reader.version());
        if (!element) return std::unexpected(std::move(element.error()));
        if (event->kind == xml::EventKind::kStart) {
          open.push_back(std::move(*element));
        } else if (!open.empty()) {
          append_child(open, SignatureNode{std::move(*element)});
        } else if (auto done = finish_top(std::move(*element)); !done) {
          return std::unexpected(std::move(done.error()));
        }
        break;
      }
      case xml::EventKind::kEnd: {
        // The reader matched the end tag with the element it closes.
        SignatureElement closed = std::move(open.back());
        open.pop_back();
        if (!open.empty()) {
          append_child(open, SignatureNode{std::move(closed)});
        } else if (auto done = finish_top(std::move(closed)); !done) {
          return std::unexpected(std::move(done.error()));
        }
        break;
      }
      case xml::EventKind::kText:
      // CDATA becomes ordinary text, as canonical XML requires. Adjacent pieces stay separate
      // nodes, so one run of text may span several children.
      case xml::EventKind::kCData: {
        if (open.empty()) break;
        auto text = decoded_text(event->content);
        if (!text) return std::unexpected(std::move(text.error()));
        append_child(open, SignatureNode{SignatureText{std::move(*text)}});
        break;
      }
      case xml::EventKind::kPi: {
        if (open.empty()) break;
        auto target = decoded_text(event->name());
        if (!target) return std::unexpected(std::move(target.error()));
        // The data begins right after the target: <?a b?> gives the target "a" and the data " b".
        auto data = decoded_text(event->content.substr(event->name_len));
        if (!data) return std::unexpected(std::move(data.error()));
        append_child(open, SignatureNode{SignatureProcessingInstruction{std::move(*target),
                                                                        std::move(*data)}});
        break;
      }
      // Unlike text, this is refused outside the root as well, because there is no test for an
      // open element.
      case xml::EventKind::kReference:
        return std::unexpected(
            invalid_signature_xml("unresolved general entity " + xml::lossy_utf8(event->name())));
      case xml::EventKind::kDecl:
      case xml::EventKind::kDocType:
      // Comments leave no node but do split the text around them; text_content joins the pieces
      // again, so "ab<!--x-->cd" reads as "abcd".
      case xml::EventKind::kComment:
        break;
      case xml::EventKind::kEof:
        if (!open.empty()) return std::unexpected(invalid_signature_xml("unclosed XML element"));
        if (!root) return std::unexpected(invalid_signature_xml("signature XML has no root element"));
        return std::move(*root);
    }
  }
}

// The walks below recurse once per level; the reader bounds the levels.

void text_content(const SignatureElement& element, std::string& out) {
  // Appends to what out already holds, so a caller wanting only this text must pass an empty
  // string. Processing instructions add nothing.
  for (const SignatureNode& child : element.children) {
    if (const auto* text = std::get_if<SignatureText>(&child.value)) {
      out += text->text;
    } else if (const SignatureElement* inner = child.element()) {
      text_content(*inner, out);
    }
  }
}

const SignatureElement* find_descendant(const SignatureElement& element, std::string_view ns,
                                        std::string_view local) {
  for (const SignatureNode& child : element.children) {
    const SignatureElement* inner = child.element();
    if (inner == nullptr) continue;
    // A child is tested before its own descendants, and its whole subtree before the next sibling,
    // which gives document order.
    if (inner->is(ns, local)) return inner;
    if (const SignatureElement* found = find_descendant(*inner, ns, local)) return found;
  }
  return nullptr;
}

void collect_manifests(const SignatureElement& element,
                       std::vector<const SignatureElement*>& manifests) {
  for (const SignatureNode& child : element.children) {
    const SignatureElement* inner = child.element();
    if (inner == nullptr) continue;
    if (inner->is_dsig("Manifest")) manifests.push_back(inner);
    // The search continues inside a manifest that was just recorded, so nested ones are listed
    // after it.
    collect_manifests(*inner, manifests);
  }
}

std::expected<const SignatureElement*, OpcError> unique_dsig_child(
    const std::vector<SignatureNode>& children, std::string_view local) {
  const SignatureElement* found = nullptr;
  for (const SignatureNode& child : children) {
    const SignatureElement* inner = child.element();
    if (inner == nullptr || !inner->is_dsig(local)) continue;
    // A second match is an error, so a caller never has to choose between two candidates. Only
    // direct children count; the same name deeper down is not a duplicate.
    if (found != nullptr) {
      return std::unexpected(invalid_signature_xml("duplicate {" + std::string(kXmlDsigNamespace) +
                                                   "}" + std::string(local)));
    }
    found = inner;
  }
  return found;
}

std::expected<const SignatureElement*, OpcError> required_dsig_child(
    const std::vector<SignatureNode>& children, std::string_view local) {
  auto found = unique_dsig_child(children, local);
  // A duplicate error passes through unchanged; only a successful search that found nothing turns
  // into the missing error.
  if (found && *found == nullptr) {
    return std::unexpected(invalid_signature_xml("missing {" + std::string(kXmlDsigNamespace) +
                                                 "}" + std::string(local)));
  }
  return found;
}

const std::string* algorithm_attribute(const SignatureElement& element) {
  return element.unqualified_attribute("Algorithm");
}

std::expected<void, OpcError> require_algorithm(const SignatureElement& element, const char* kind,
                                                std::string_view accepted) {
  const std::string* algorithm = algorithm_attribute(element);
  if (algorithm == nullptr) {
    return std::unexpected(invalid_signature_xml(element.qualified_name + " has no Algorithm"));
  }
  // The comparison is exact, with no trimming or case folding of the URI. The error carries the
  // value found, so unsupported algorithms can be told apart from malformed XML.
  if (*algorithm != accepted) {
    return std::unexpected(OpcError(OpcError::UnsupportedSignatureAlgorithm{kind, *algorithm}));
  }
  return {};
}

std::expected<std::string, OpcError> decode_base64_text(const SignatureElement& element,
                                                        std::string_view name) {
  std::string text;
  text_content(element, text);
  // The text is UTF-8 (the reader checked it): drop every white-space
  // character, multi-byte ones included.
  std::string compact;
  compact.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const uint8_t b = uint8_t(text[i]);
    // The lead byte gives the length of the sequence, which holds only because the text is valid
    // UTF-8.
    const size_t length = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    // The mask keeps the payload bits of the lead byte: 0x1F for two bytes, 0x0F for three, 0x07
    // for four. For a no-break space, C2 A0, the lead gives 2, and the next byte makes it (2 << 6)
    // | 0x20 = 0xA0, which is dropped.
    uint32_t c = length == 1 ? b : b & (0x7F >> length);
    for (size_t k = 1; k < length && i + k < text.size(); ++k) c = (c << 6) | (uint8_t(text[i + k]) & 0x3F);
    // Other characters are copied with all their bytes, so anything outside the base64 alphabet
    // still reaches the decoder and is not silently removed.
    if (!is_unicode_white_space(c)) compact.append(text, i, length);
    i += length;
  }
  auto decoded = decode_base64(compact);
  if (!decoded) {
    return std::unexpected(invalid_signature_xml("invalid " + std::string(name) + ": " + decoded.error()));
  }
  return std::move(*decoded);
}

}  // namespace quarn::opc
