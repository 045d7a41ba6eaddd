#include "xml/conformance.hh"

#include <array>
#include <cctype>
#include <cstdio>
#include <vector>

#include "xml/attributes.hh"
#include "xml/chars.hh"
#include "xml/decode.hh"
#include "xml/namespace_scope.hh"
#include "xml/tokenizer.hh"

namespace quarn::xml {

namespace {

using Kind = XmlConformanceError::Kind;

constexpr std::string_view kXmlNs = "http://www.w3.org/XML/1998/namespace";
constexpr std::string_view kXmlnsNs = "http://www.w3.org/2000/xmlns/";

std::unexpected<XmlConformanceError> fail(Kind k, std::string text = {}) {
  return std::unexpected(XmlConformanceError{k, std::move(text)});
}

bool name_start(uint32_t c) {
  return c == '_' || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
         (c >= 0xC0 && c <= 0xD6) || (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF) ||
         (c >= 0x370 && c <= 0x37D) || (c >= 0x37F && c <= 0x1FFF) || (c >= 0x200C && c <= 0x200D) ||
         (c >= 0x2070 && c <= 0x218F) || (c >= 0x2C00 && c <= 0x2FEF) ||
         (c >= 0x3001 && c <= 0xD7FF) || (c >= 0xF900 && c <= 0xFDCF) ||
         (c >= 0xFDF0 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0xEFFFF);
}

bool name_char(uint32_t c) {
  return name_start(c) || c == '-' || c == '.' || (c >= '0' && c <= '9') || c == 0xB7 ||
         (c >= 0x300 && c <= 0x36F) || (c >= 0x203F && c <= 0x2040);
}

// ASCII name classes: 1 may start a name, 2 may continue one.
constexpr auto kAsciiName = [] {
  std::array<uint8_t, 128> t{};
  for (int c = 0; c < 128; ++c) {
    const bool start = c == '_' || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    const bool more = start || c == '-' || c == '.' || (c >= '0' && c <= '9');
    t[c] = static_cast<uint8_t>((start ? 1 : 0) | (more ? 2 : 0));
  }
  return t;
}();

bool name_of(std::string_view s, bool colons) {
  if (s.empty()) return false;
  // Markup names are nearly always ASCII: judge those bytes directly.
  bool ascii = true;
  for (char c : s) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  if (ascii) {
    for (size_t i = 0; i < s.size(); ++i) {
      const char c = s[i];
      const bool ok = (colons && c == ':') ||
                      (kAsciiName[static_cast<unsigned char>(c)] & (i == 0 ? 1 : 2)) != 0;
      if (!ok) return false;
    }
    return true;
  }
  if (!check_utf8(s)) return false;
  size_t i = 0;
  bool first = true;
  while (i < s.size()) {
    int len = 1;
    uint32_t c = detail::decode_utf8(s.data() + i, len);
    bool ok = (colons && c == ':') || (first ? name_start(c) : name_char(c));
    if (!ok) return false;
    first = false;
    i += static_cast<size_t>(len);
  }
  return true;
}

Kind reader_kind(ReaderErrorKind k) {
  switch (k) {
    case ReaderErrorKind::kUnclosedPi: return Kind::InvalidProcessingInstruction;
    case ReaderErrorKind::kUnclosedDeclaration:
    case ReaderErrorKind::kDeclarationWithoutVersion:
    case ReaderErrorKind::kUnknownVersion:
    case ReaderErrorKind::kMalformedDeclaration: return Kind::InvalidDeclaration;
    case ReaderErrorKind::kUnclosedComment:
    case ReaderErrorKind::kDoubleHyphenInComment: return Kind::InvalidComment;
    case ReaderErrorKind::kUnclosedReference:
    case ReaderErrorKind::kMalformedCharReference:
    case ReaderErrorKind::kInvalidCharReference:
    case ReaderErrorKind::kUnknownEntity: return Kind::InvalidReference;
    default: return Kind::InvalidName;
  }
}

// UTF-8 first, then every character an XML character: invalid UTF-8
// anywhere is the failure even after a forbidden character. The UTF-8 check
// starts at the first byte above ASCII, the bytes before it being plain.
std::expected<void, XmlConformanceError> check_characters(std::string_view s) {
  const char* p = s.data();
  const char* end = p + s.size();
  bool utf8_checked = false;
  auto forbidden = [&]() -> std::expected<void, XmlConformanceError> {
    if (!utf8_checked && !check_utf8(std::string_view(p, static_cast<size_t>(end - p))))
      return fail(Kind::InvalidUtf8);
    return fail(Kind::ForbiddenLiteralCharacter);
  };
  while (p < end) {
    // Eight bytes at a time while none is below 0x20 or above 0x7F; a word
    // the test flags goes through the step below, one character at a time.
    while (end - p >= 8) {
      uint64_t w;
      __builtin_memcpy(&w, p, 8);
      constexpr uint64_t kHigh = 0x8080808080808080ULL;
      if ((((w - 0x2020202020202020ULL) & ~w) | w) & kHigh) break;
      p += 8;
    }
    if (p == end) break;
    unsigned char b = static_cast<unsigned char>(*p);
    if (b < 0x80) {
      if (b < 0x20 && b != 0x9 && b != 0xA && b != 0xD) return forbidden();
      ++p;
      continue;
    }
    if (!utf8_checked) {
      if (!check_utf8(std::string_view(p, static_cast<size_t>(end - p)))) return fail(Kind::InvalidUtf8);
      utf8_checked = true;
    }
    int len = 1;
    uint32_t c = detail::decode_utf8(p, len);
    if (!detail::is_xml_char(c)) return forbidden();
    p += len;
  }
  return {};
}

std::expected<void, XmlConformanceError> check_qname(std::string_view name) {
  if (!is_xml_qname(name)) return fail(Kind::InvalidName, "qualified name " + lossy_utf8(name));
  return {};
}

// The declarations of a tag, read leniently: syntax errors are reported by
// the full attribute pass in document order.
NamespaceScope declared_scope(const NamespaceScope& parent, const StartTag& tag) {
  // A declaration's attribute name is literal markup: no "xmlns", none.
  if (tag.content().find("xmlns") == std::string_view::npos) return parent;
  std::vector<std::pair<std::string, std::string>> declared;
  std::string scratch;
  Attributes it(tag, false);
  for (;;) {
    auto a = it.next();
    if (!a || !*a) break;
    const Attribute& at = **a;
    std::optional<std::string> prefix;
    if (at.name == "xmlns") prefix = "";
    else if (at.name.size() > 6 && at.name.substr(0, 6) == "xmlns:") prefix = std::string(at.name.substr(6));
    if (!prefix) continue;
    auto v = decode_attribute(at.raw_value, scratch);
    if (!v) continue;
    declared.emplace_back(std::move(*prefix), std::string(*v));
  }
  return parent.with(declared);
}

std::expected<void, XmlConformanceError> check_attribute_value(const Attribute& at) {
  std::string_view raw = at.raw_value;
  // Values are short: one loop finds both bytes of interest.
  bool has_reference = false;
  for (char c : raw) {
    if (c == '<') return fail(Kind::InvalidReference, "attribute contains a literal less-than sign");
    has_reference = has_reference || c == '&';
  }
  if (!has_reference) return {};
  // References are resolved first (step 4); a reference that stands for a
  // character XML cannot carry is refused afterwards as a forbidden
  // character (step 5), like a literal one.
  bool forbidden = false;
  std::string sink;
  for (size_t i = raw.find('&'); i != std::string_view::npos; i = raw.find('&', i + 1)) {
    size_t semi = raw.find(';', i);
    if (semi == std::string_view::npos) {
      ReaderError e{ReaderErrorKind::kUnclosedReference, at.value_offset + i, {}};
      return fail(Kind::InvalidReference, to_string(e));
    }
    std::string_view name = raw.substr(i + 1, semi - i - 1);
    sink.clear();
    if (auto r = append_reference(name, sink, XmlVersion::k10, at.value_offset + i); !r) {
      auto cp = char_reference_value(name);
      if (cp && r.error().kind == ReaderErrorKind::kInvalidCharReference) {
        forbidden = true;
      } else {
        return fail(Kind::InvalidReference, to_string(r.error()));
      }
    }
  }
  if (forbidden) return fail(Kind::ForbiddenLiteralCharacter);
  return {};
}

struct ExpandedName {
  std::string_view uri;
  bool has_uri;
  std::string_view local;
};

// The last element prefix found bound in one scope: tags nearly all carry
// the same prefix, whose lookup would walk the scope's frames every time.
struct BoundPrefix {
  const NamespaceScope* scope = nullptr;  // none while the scopes change
  std::string_view prefix;
};

// `seen` is the caller's, reused from tag to tag; `bound` too, and only
// for a scope that stays where it is until `bound` is reset.
std::expected<void, XmlConformanceError> check_tag(const StartTag& tag, const NamespaceScope& scope,
                                                   std::string& scratch,
                                                   std::vector<ExpandedName>& seen,
                                                   BoundPrefix* bound) {
  const std::string_view name = tag.name();
  if (auto q = check_qname(name); !q) return q;
  const std::string_view prefix = name_prefix(name);
  if (prefix == "xmlns") return fail(Kind::InvalidNamespace, "element uses the reserved xmlns prefix");
  if (!prefix.empty() && !(bound && bound->scope == &scope && bound->prefix == prefix)) {
    if (!scope.lookup(prefix))
      return fail(Kind::InvalidNamespace, "unbound namespace prefix " + std::string(prefix));
    if (bound) *bound = {&scope, prefix};
  }
  seen.clear();
  Attributes it(tag);
  for (;;) {
    auto a = it.next();
    if (!a) return fail(Kind::InvalidName, to_string(a.error()));
    if (!*a) return {};
    const Attribute& at = **a;
    if (auto q = check_qname(at.name); !q) return q;
    if (auto v = check_attribute_value(at); !v) return v;
    auto value = decode_attribute(at.raw_value, scratch, XmlVersion::k10, at.value_offset);
    if (!value) return fail(Kind::InvalidReference, to_string(value.error()));
    const std::string_view aprefix = name_prefix(at.name);
    if (at.name == "xmlns") {
      if (*value == kXmlnsNs || *value == kXmlNs)
        return fail(Kind::InvalidNamespace, "invalid namespace declaration");
      continue;
    }
    if (aprefix == "xmlns") {
      const std::string_view declared = local_name(at.name);
      bool ok = declared == "xml" ? *value == kXmlNs
                                  : declared != "xmlns" && !value->empty() && *value != kXmlNs &&
                                        *value != kXmlnsNs;
      if (!ok) return fail(Kind::InvalidNamespace, "invalid namespace declaration");
      continue;
    }
    ExpandedName e{{}, false, local_name(at.name)};
    if (!aprefix.empty()) {
      auto uri = scope.lookup(aprefix);
      if (!uri) return fail(Kind::InvalidNamespace, "unbound namespace prefix " + std::string(aprefix));
      e.uri = *uri;
      e.has_uri = true;
    }
    for (const auto& s : seen)
      if (s.has_uri == e.has_uri && s.uri == e.uri && s.local == e.local)
        return fail(Kind::DuplicateExpandedAttribute);
    seen.push_back(e);
  }
}

bool encoding_name(std::string_view v) {
  if (v.empty() || !std::isalpha(static_cast<unsigned char>(v[0]))) return false;
  for (char c : v)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '_' && c != '-') return false;
  return true;
}

std::expected<void, XmlConformanceError> check_declaration(const Event& ev) {
  // The pseudo-attributes follow attribute syntax: view "?xml ...?" as a tag.
  StartTag t;
  t.text = ev.raw.substr(1, ev.raw.size() - 2);
  t.name_len = 3;
  t.empty = false;
  Attributes it(t, false);
  constexpr std::string_view kOrder = "attributes are invalid, duplicated, or out of order";
  int stage = 0;  // 0: want version, 1: encoding or standalone, 2: standalone, 3: done
  for (;;) {
    auto a = it.next();
    if (!a) return fail(Kind::InvalidDeclaration, to_string(a.error()));
    if (!*a) break;
    std::string_view n = (*a)->name, v = (*a)->raw_value;
    if (stage == 0) {
      if (n != "version") return fail(Kind::InvalidDeclaration, std::string(kOrder));
      if (v == "1.1") return fail(Kind::InvalidDeclaration, "version must be 1.0");
      if (v != "1.0") return fail(Kind::InvalidDeclaration, std::string(kOrder));
      stage = 1;
    } else if (n == "encoding" && stage == 1) {
      if (!encoding_name(v)) return fail(Kind::InvalidDeclaration, std::string(kOrder));
      stage = 2;
    } else if (n == "standalone" && stage <= 2) {
      if (v != "yes" && v != "no") return fail(Kind::InvalidDeclaration, std::string(kOrder));
      stage = 3;
    } else {
      return fail(Kind::InvalidDeclaration, std::string(kOrder));
    }
  }
  return {};
}

std::expected<void, XmlConformanceError> check_pi_target(std::string_view target) {
  if (!is_xml_name(target))
    return fail(Kind::InvalidProcessingInstruction, "name " + lossy_utf8(target));
  if (target.size() == 3 && (target[0] | 0x20) == 'x' && (target[1] | 0x20) == 'm' &&
      (target[2] | 0x20) == 'l')
    return fail(Kind::InvalidProcessingInstruction, "reserved XML target");
  return {};
}

std::expected<void, XmlConformanceError> check_reference(const Event& ev) {
  std::string_view name = ev.name();
  if (!name.empty() && name[0] == '#') {
    std::string sink;
    auto cp = char_reference_value(name);
    if (!cp) {
      auto r = append_reference(name, sink, XmlVersion::k10, ev.offset);
      return fail(Kind::InvalidReference, r ? std::string("malformed character reference")
                                            : to_string(r.error()));
    }
    if (!detail::is_xml_char(*cp))
      return fail(Kind::InvalidReference, "character reference is not legal in XML 1.0");
    return {};
  }
  if (name == "lt" || name == "gt" || name == "amp" || name == "apos" || name == "quot") return {};
  return fail(Kind::InvalidReference, "undeclared entity reference &" + lossy_utf8(name) + ";");
}

}  // namespace

std::string debug_string(const XmlConformanceError& e) {
  static constexpr const char* kNames[] = {
      "InvalidUtf8",     "InvalidDeclaration",         "ForbiddenLiteralCharacter",
      "InvalidName",     "InvalidNamespace",           "DuplicateExpandedAttribute",
      "InvalidReference", "InvalidProcessingInstruction", "InvalidComment"};
  std::string s = kNames[static_cast<int>(e.kind)];
  if (e.kind == Kind::InvalidUtf8 || e.kind == Kind::ForbiddenLiteralCharacter ||
      e.kind == Kind::DuplicateExpandedAttribute)
    return s;
  return s + "(" + debug_quoted(e.text) + ")";
}

bool is_xml_name(std::string_view s) { return name_of(s, true); }
bool is_xml_ncname(std::string_view s) { return name_of(s, false); }
bool is_xml_qname(std::string_view s) {
  size_t c = s.find(':');
  if (c == std::string_view::npos) return is_xml_ncname(s);
  return is_xml_ncname(s.substr(0, c)) && is_xml_ncname(s.substr(c + 1));
}

std::expected<void, XmlConformanceError> check_xml_conformance(std::string_view xml) {
  struct Nobody : ConformanceObserver {
    void on_event(const Event&) override {}
  } nobody;
  return check_xml_conformance(xml, nobody);
}

std::expected<void, XmlConformanceError> check_xml_conformance(std::string_view xml,
                                                                ConformanceObserver& observer) {
  if (auto c = check_characters(xml); !c) return c;
  ReaderOptions opt;
  opt.check_comments = true;
  Reader reader(xml, opt);
  // Scopes of the declaring elements on the open path, the document's
  // first; every open element names the one in force for its content, so a
  // tag that declares nothing shares its parent's without a copy. A tag's
  // scope is what its declarations make once check_tag has accepted them.
  std::vector<NamespaceScope> scopes{new_namespace_scope({{"xml", std::string(kXmlNs)},
                                                          {"xmlns", std::string(kXmlnsNs)}})};
  std::vector<uint32_t> open_scope;
  auto current = [&]() -> uint32_t { return open_scope.empty() ? 0u : open_scope.back(); };
  std::string scratch;
  std::vector<ExpandedName> seen;
  BoundPrefix bound;
  for (bool first = true;; first = false) {
    auto ev = reader.next();
    if (!ev) return fail(reader_kind(ev.error().kind), to_string(ev.error()));
    switch (ev->kind) {
      case EventKind::kEof:
        observer.on_event(*ev);
        return {};
      case EventKind::kStart:
      case EventKind::kEmpty: {
        const StartTag tag = ev->tag();
        const uint32_t parent = current();
        if (tag.content().find("xmlns") == std::string_view::npos) {
          if (auto r = check_tag(tag, scopes[parent], scratch, seen, &bound); !r) return r;
          if (ev->kind == EventKind::kStart) open_scope.push_back(parent);
          break;
        }
        NamespaceScope scope = declared_scope(scopes[parent], tag);
        if (auto r = check_tag(tag, scope, scratch, seen, nullptr); !r) return r;
        if (ev->kind == EventKind::kStart) {
          scopes.push_back(std::move(scope));
          open_scope.push_back(static_cast<uint32_t>(scopes.size() - 1));
          bound = {};
        }
        break;
      }
      case EventKind::kEnd: {
        // The reader matched the end tag's name with its start tag's, whose
        // name check_tag accepted and whose prefix it resolved in this very
        // scope: nothing is left to check.
        if (!open_scope.empty()) open_scope.pop_back();
        // The scope an element declared ends with it.
        if (scopes.size() > 1 && current() < scopes.size() - 1) {
          scopes.pop_back();
          bound = {};
        }
        break;
      }
      case EventKind::kDecl:
        // A declaration anywhere but at the start is a processing
        // instruction with the reserved target.
        if (!first) return fail(Kind::InvalidProcessingInstruction, "reserved XML target");
        if (auto d = check_declaration(*ev); !d) return d;
        break;
      case EventKind::kPi:
        if (auto p = check_pi_target(ev->name()); !p) return p;
        break;
      case EventKind::kReference:
        if (auto r = check_reference(*ev); !r) return r;
        break;
      default:
        break;
    }
    observer.on_event(*ev);
  }
}

Result<void> check_xml_chars(std::string_view label, std::string_view text) {
  if (auto u = check_utf8(text); !u) return std::unexpected(u.error());
  size_t i = 0;
  uint64_t pos = 0;
  while (i < text.size()) {
    int len = 1;
    uint32_t c = detail::decode_utf8(text.data() + i, len);
    ++pos;
    if (!detail::is_xml_char(c)) {
      char hex[16];
      std::snprintf(hex, sizeof hex, "%04X", c);
      return std::unexpected(invalid_value_error(std::string(label) + " holds U+" + hex +
                                                 " at character " + std::to_string(pos) +
                                                 ", a character XML 1.0 cannot carry"));
    }
    i += static_cast<size_t>(len);
  }
  return {};
}

}  // namespace quarn::xml
