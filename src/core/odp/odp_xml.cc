/*
 * Turns the XML bytes of one archive entry into an owned tree of elements and text whose names
 * carry namespace URIs instead of prefixes. A builder pulls events from the tokenizer in a single
 * loop: start tags go on a stack of open elements, text is added to the element on top, and an end
 * tag pops its element and hangs it on its parent or makes it the root. Alongside runs a stack of
 * prefix bindings, cut back whenever an element closes, so a lookup sees just the declarations in
 * scope. The first fault ends the parse with the entry's name and a byte offset, and no partial
 * tree is returned.
 */
#include "core/odp/odp_xml.hh"

#include <utility>

#include "core/odp/odp_common.hh"
#include "xml/attributes.hh"
#include "xml/chars.hh"
#include "xml/error.hh"
#include "xml/decode.hh"
#include "xml/tokenizer.hh"

namespace quarn::core {
namespace {

constexpr std::string_view kXmlNamespace = "http://www.w3.org/XML/1998/namespace";
constexpr std::string_view kXmlnsNamespace = "http://www.w3.org/2000/xmlns/";

bool valid_utf8(std::string_view s) { return xml::check_utf8(s).has_value(); }

// Unicode White_Space, on UTF-8 text.
bool only_white_space(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    const auto b = static_cast<unsigned char>(s[i]);
    if (b == 0x09 || b == 0x0A || b == 0x0B || b == 0x0C || b == 0x0D || b == 0x20) {
      ++i;
      continue;
    }
    const std::string_view rest = s.substr(i);
    static constexpr std::string_view kWide[] = {
        "\xC2\x85", "\xC2\xA0", "\xE1\x9A\x80", "\xE2\x80\xA8", "\xE2\x80\xA9", "\xE2\x80\xAF",
        "\xE2\x81\x9F", "\xE3\x80\x80"};
    bool matched = false;
    for (std::string_view w : kWide) {
      if (rest.starts_with(w)) {
        i += w.size();
        matched = true;
        break;
      }
    }
    // U+2000 to U+200A: E2 80 80 to E2 80 8A.
    if (!matched && rest.size() >= 3 && b == 0xE2 && static_cast<unsigned char>(rest[1]) == 0x80 &&
        static_cast<unsigned char>(rest[2]) >= 0x80 && static_cast<unsigned char>(rest[2]) <= 0x8A) {
      i += 3;
      matched = true;
    }
    if (!matched) return false;
  }
  return true;
}

struct Binding {
  std::string prefix;
  std::optional<std::string> uri;  // none: the default namespace undeclared
};

struct OpenElement {
  std::unique_ptr<OdpXmlElement> element;
  // Size of the binding stack before this element's own declarations were pushed; the end tag cuts
  // the stack back to it.
  size_t bindings_before = 0;
};

class TreeBuilder {
 public:
  TreeBuilder(std::string_view entry, std::string_view bytes) : entry_(entry), bytes_(bytes), reader_(bytes) {}

  Result<std::unique_ptr<OdpXmlElement>> run() {
    while (true) {
      // Taken before the reader advances, since a failed read gives no event to take an offset
      // from.
      const uint64_t at = reader_.offset();
      auto event = reader_.next();
      if (!event) return fail(at, "malformed XML: " + xml::to_string(event.error()));
      switch (event->kind) {
        case xml::EventKind::kEof: return finish();
        case xml::EventKind::kStart:
        case xml::EventKind::kEmpty:
          if (auto done = element(*event); !done) return std::unexpected(std::move(done.error()));
          break;
        case xml::EventKind::kEnd:
          if (auto done = end(*event); !done) return std::unexpected(std::move(done.error()));
          break;
        case xml::EventKind::kText: {
          if (!valid_utf8(event->content)) return fail(event->offset, "invalid XML text: text is not UTF-8");
          // The decoded text may live in this buffer, which ends with the case, so the tree is
          // given a copy.
          std::string scratch;
          auto text = xml::decode_text(event->content, scratch, xml::XmlVersion::k10, event->offset);
          if (!text) return fail(event->offset, "invalid XML text: " + xml::to_string(text.error()));
          if (auto done = add_text(std::string(*text), event->offset); !done) return std::unexpected(std::move(done.error()));
          break;
        }
        case xml::EventKind::kCData:
          // CDATA skips decoding because references mean nothing in it: the characters &lt; stay
          // as those four characters.
          if (!valid_utf8(event->content)) return fail(event->offset, "invalid XML CDATA: CDATA is not UTF-8");
          if (auto done = add_text(std::string(event->content), event->offset); !done) {
            return std::unexpected(std::move(done.error()));
          }
          break;
        case xml::EventKind::kReference: {
          auto text = reference(event->name());
          if (!text) return fail(event->offset, "unresolved XML entity is unsupported");
          if (auto done = add_text(std::move(*text), event->offset); !done) return std::unexpected(std::move(done.error()));
          break;
        }
        case xml::EventKind::kDocType: return fail(event->offset, "DTD declarations are forbidden");
        case xml::EventKind::kDecl:
        case xml::EventKind::kPi:
        case xml::EventKind::kComment: break;
      }
    }
  }

 private:
  PresentationError error(uint64_t offset, std::string message) const {
    return new_odp_error(std::string(entry_), offset, std::move(message));
  }
  std::unexpected<PresentationError> fail(uint64_t offset, std::string message) const {
    return std::unexpected(error(offset, std::move(message)));
  }

  // The URI a prefix is bound to; an unbound prefix is an error. The empty
  // prefix gives the default namespace, which may be none.
  Result<std::optional<std::string>> resolve(std::string_view prefix, uint64_t offset) const {
    if (prefix == "xml") return std::optional<std::string>(kXmlNamespace);
    if (prefix == "xmlns") return std::optional<std::string>(kXmlnsNamespace);
    // Searched from the newest binding back, so an inner declaration hides an outer one for the
    // same prefix. An inner xmlns="" is found first as a binding without a URI and so switches the
    // default namespace off.
    for (auto it = bindings_.rbegin(); it != bindings_.rend(); ++it) {
      if (it->prefix == prefix) {
        if (it->uri && !valid_utf8(*it->uri)) return std::unexpected(error(offset, "namespace URI is not UTF-8"));
        return it->uri;
      }
    }
    if (prefix.empty()) return std::optional<std::string>();
    return std::unexpected(error(offset, "ODP XML uses an unresolved namespace prefix"));
  }

  Result<void> element(const xml::Event& event) {
    const uint64_t at = event.offset;
    const xml::StartTag tag = event.tag();
    auto attributes = xml::collect_attributes(tag);
    if (!attributes) {
      const auto kind = attributes.error().kind();
      if (kind == xml::OxmlError::Kind::Utf8) return fail(at, "attribute local name is not UTF-8");
      if (kind == xml::OxmlError::Kind::XmlAttr) {
        return fail(at, "malformed XML attribute: " + xml::to_string(attributes.error()));
      }
      return fail(at, "invalid XML attribute value: " + xml::to_string(attributes.error()));
    }
    const size_t before = bindings_.size();
    // All declarations are bound before any name is resolved, because a tag may use a prefix ahead
    // of declaring it, as in <a:x a:y="1" xmlns:a="u">. The values are copied here; the second
    // loop moves them into the node.
    for (const xml::AttributePair& a : *attributes) {
      if (a.name == "xmlns") {
        bindings_.push_back({"", a.value.empty() ? std::nullopt : std::optional<std::string>(a.value)});
      } else if (a.name.starts_with("xmlns:")) {
        bindings_.push_back({a.name.substr(6), a.value});
      }
    }
    // Needed on each failure after the bindings are pushed, and for an empty element, which has no
    // end tag to drop them.
    const auto unwind = [&] { bindings_.resize(before); };
    const std::string_view qname = tag.name();
    auto ns = resolve(xml::name_prefix(qname), at);
    if (!ns) {
      unwind();
      return std::unexpected(std::move(ns.error()));
    }
    // Tested before counting, so exactly 300000 elements pass and the next one fails. With 256
    // elements open, one more level is refused, even an empty element.
    if (elements_ >= kOdpXmlElementLimit || open_.size() >= kOdpXmlDepthLimit) {
      unwind();
      return fail(at, "ODP XML exceeds its structural limits");
    }
    const std::string_view local = xml::local_name(qname);
    if (!valid_utf8(local)) {
      unwind();
      return fail(at, "element local name is not UTF-8");
    }
    ++elements_;
    auto node = std::make_unique<OdpXmlElement>();
    node->local_name = std::string(local);
    node->ns = std::move(*ns);
    for (xml::AttributePair& a : *attributes) {
      const std::string_view prefix = xml::name_prefix(a.name);
      OdpXmlAttribute attribute;
      attribute.local_name = std::string(xml::local_name(a.name));
      if (!valid_utf8(attribute.local_name)) {
        unwind();
        return fail(at, "attribute local name is not UTF-8");
      }
      // An attribute without a prefix stays in no namespace: the default namespace applies to
      // element names alone.
      if (!prefix.empty()) {
        auto uri = resolve(prefix, at);
        if (!uri) {
          unwind();
          return std::unexpected(std::move(uri.error()));
        }
        attribute.ns = std::move(*uri);
      }
      // Compared after resolving, since two different spellings can be one name: a:x and b:x clash
      // when a and b are bound to the same URI.
      for (const OdpXmlAttribute& earlier : node->attributes) {
        if (earlier.ns == attribute.ns && earlier.local_name == attribute.local_name) {
          unwind();
          return fail(at, "duplicate expanded XML attribute");
        }
      }
      attribute.value = std::move(a.value);
      node->attributes.push_back(std::move(attribute));
    }
    if (event.kind == xml::EventKind::kStart) {
      // The bindings stay in place for the element's content and are dropped by its end tag.
      open_.push_back({std::move(node), before});
      return {};
    }
    unwind();
    return attach(std::move(node), at);
  }

  Result<void> attach(std::unique_ptr<OdpXmlElement> node, uint64_t at) {
    if (!open_.empty()) {
      // The element's parent is on top here, as the element itself was popped or never pushed.
      // Attaching at the close still keeps document order, because text met in between went to the
      // inner element.
      open_.back().element->children.push_back({std::move(node), {}});
      return {};
    }
    // A second root is noticed when it closes, so the offset is that of its end tag, or of the tag
    // itself when empty.
    if (root_) return fail(at, "ODP XML has multiple root elements");
    root_ = std::move(node);
    return {};
  }

  Result<void> end(const xml::Event& event) {
    const uint64_t at = event.offset;
    if (open_.empty()) return fail(at, "ODP XML end tag has no open element");
    const std::string_view qname = event.name();
    // Resolved before the bindings are cut back, because the prefix may be declared on the very
    // element being closed.
    auto ns = resolve(xml::name_prefix(qname), at);
    if (!ns) return std::unexpected(std::move(ns.error()));
    const std::string_view local = xml::local_name(qname);
    if (!valid_utf8(local)) return fail(at, "end tag is not UTF-8");
    OpenElement top = std::move(open_.back());
    open_.pop_back();
    bindings_.resize(top.bindings_before);
    if (top.element->ns != *ns || top.element->local_name != local) {
      return fail(at, "ODP XML end tag does not match its open element");
    }
    return attach(std::move(top.element), at);
  }

  // Gives nothing for a name that only a DTD could define, such as nbsp, and for a number that is
  // no XML character, such as zero; the caller reports both as unresolved.
  std::optional<std::string> reference(std::string_view name) const {
    if (name == "lt") return "<";
    if (name == "gt") return ">";
    if (name == "amp") return "&";
    if (name == "apos") return "'";
    if (name == "quot") return "\"";
    const std::optional<uint32_t> value = xml::char_reference_value(name);
    if (!value || !xml::is_xml_char(*value)) return std::nullopt;
    std::string out;
    xml::append_utf8(out, *value);
    return out;
  }

  Result<void> add_text(std::string text, uint64_t at) {
    if (text.empty()) return {};
    // White space around the root is dropped before it is counted, so it uses up none of the text
    // limit.
    if (open_.empty() && only_white_space(text)) return {};
    text_bytes_ += text.size();
    if (text_bytes_ > kOdpXmlTextLimit) return fail(at, "ODP XML exceeds the text limit");
    if (open_.empty()) return fail(at, "ODP XML has text outside its root");
    // Each call adds a node of its own. Text split by a reference or CDATA section therefore ends
    // up in several neighbouring children, which a consumer has to join.
    open_.back().element->children.push_back({nullptr, std::move(text)});
    return {};
  }

  Result<std::unique_ptr<OdpXmlElement>> finish() {
    if (!open_.empty()) return fail(bytes_.size(), "unclosed XML element");
    if (!root_) return fail(0, "ODP XML has no root element");
    // Moves the tree out, so a builder serves for one run.
    return std::move(root_);
  }

  // Both views refer to the caller's memory, which must outlive the builder; the finished tree
  // holds its own strings.
  std::string_view entry_;
  std::string_view bytes_;
  xml::Reader reader_;
  std::vector<Binding> bindings_;
  std::vector<OpenElement> open_;
  std::unique_ptr<OdpXmlElement> root_;
  uint64_t elements_ = 0;
  uint64_t text_bytes_ = 0;
};

}  // namespace

const std::string* OdpXmlElement::attribute(std::string_view uri, std::string_view local) const {
  for (const OdpXmlAttribute& a : attributes) {
    // An attribute in no namespace never matches, not even for an empty `uri`. The pointer
    // returned is into this element's attribute list and lasts only as long as that list is
    // unchanged.
    if (a.ns && *a.ns == uri && a.local_name == local) return &a.value;
  }
  return nullptr;
}

Result<std::unique_ptr<OdpXmlElement>> parse_odp_xml_tree(std::string_view entry, std::string_view bytes) {
  TreeBuilder builder(entry, bytes);
  return builder.run();
}

}  // namespace quarn::core
