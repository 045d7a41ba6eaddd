/*
 * Builds XML text by appending to one string. A start tag is left without its ">" so that
 * attributes can follow; the next content closes it, while an end() straight after turns it into
 * "/>". Calls out of order and unwritable comments clear ok_ instead of throwing, so the caller
 * must look at it. Given a list of outer namespace declarations, attr() leaves out those that
 * would only repeat one in force.
 */
#include "xml/writer.hh"

#include <algorithm>
#include <array>

#include "xml/attribute_text.hh"
#include "xml/chars.hh"

namespace quarn::xml {

namespace {

template <uint16_t kBits, bool kControls>
void escape(std::string& out, std::string_view s) {
  const char* p = s.data();
  const char* end = p + s.size();
  for (;;) {
    // kBits picks the bytes that stop the scan; runs between them are copied whole, and the switch
    // sees no others.
    const char* q = detail::scan_until(p, end, kBits);
    out.append(p, static_cast<size_t>(q - p));
    if (q == end) return;
    switch (*q) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      case '\t': out += kControls ? "&#9;" : "\t"; break;
      case '\n': out += kControls ? "&#10;" : "\n"; break;
      // A literal carriage return would be turned into a newline by an XML reader, so it is
      // written as a reference.
      case '\r': out += "&#13;"; break;
      default: out += *q;
    }
    p = q + 1;
  }
}

}  // namespace

void append_escaped_attr(std::string& out, std::string_view value) {
  escape<detail::kEscAttr, true>(out, value);
}

void append_attribute(std::string& out, std::string_view name, std::string_view value) {
  out += ' ';
  out += name;
  out += "=\"";
  append_escaped_attr(out, value);
  out += '"';
}

namespace {

constexpr std::array<bool, 256> kPlainInAttribute = [] {
  std::array<bool, 256> plain{};
  for (int c = 0x20; c <= 0x7e; ++c) plain[size_t(c)] = true;
  for (unsigned char c : std::string_view("&<>\"'")) plain[c] = false;
  return plain;
}();

}  // namespace

// Errs on the side of false: tabs and bytes above 0x7e are not plain even where they need no
// escape. An empty value is plain.
bool plain_in_attribute(std::string_view value) {
  bool plain = true;
  for (unsigned char c : value) plain &= kPlainInAttribute[c];
  return plain;
}

void append_escaped_text(std::string& out, std::string_view text) {
  escape<detail::kEscText, true>(out, text);
}

// Unlike append_escaped_attr, leaves tabs and line ends as they are.
void append_escaped_entities(std::string& out, std::string_view value) {
  for (char c : value) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      default: out += c;
    }
  }
}

void Writer::close_pending() {
  if (pending_) {
    out_ += '>';
    pending_ = false;
  }
}

void Writer::start(std::string_view qname) {
  close_pending();
  out_ += '<';
  out_ += qname;
  pending_ = true;
  ++depth_;
}

// On success the caller must still write the value and the closing quote.
bool Writer::open_attr(std::string_view qname) {
  if (!pending_) {
    ok_ = false;
    return false;
  }
  out_ += ' ';
  out_ += qname;
  out_ += "=\"";
  return true;
}

// The list is kept by pointer, so it and its strings must live until the element now open has
// ended.
void Writer::declared_inside(const std::vector<std::pair<std::string_view, std::string_view>>* declared) {
  declared_ = declared;
  declared_depth_ = depth_;
  rebound_.clear();
}

// Needs declared_ set. A prefix rebound on an open element hides the outer declaration.
const std::string_view* Writer::outer_declaration(std::string_view qname) const {
  if (std::ranges::any_of(rebound_, [&](const auto& r) { return r.first == qname; })) return nullptr;
  for (const auto& [name, uri] : *declared_) {
    if (name == qname) return &uri;
  }
  return nullptr;
}

bool Writer::declared_alike(std::string_view qname, std::string_view value) const {
  // The next element written is a child of the open one.
  if (declared_ == nullptr || depth_ + 1 <= declared_depth_ || !qname.starts_with("xmlns")) return false;
  const std::string_view* outer = outer_declaration(qname);
  return outer != nullptr && *outer == value;
}

// With outer r=A, a child's r=B is written and noted with its depth; a grandchild's r=A must then
// be written again, though it equals the outer one.
bool Writer::repeats_declaration(std::string_view qname, std::string_view value) {
  if (declared_ == nullptr || depth_ <= declared_depth_ || !qname.starts_with("xmlns")) return false;
  const std::string_view* outer = outer_declaration(qname);
  if (outer == nullptr) return false;
  if (*outer == value) return true;
  rebound_.emplace_back(qname, depth_);
  return false;
}

void Writer::attr(std::string_view qname, std::string_view value) {
  // Without an open start tag this test is passed over, so that open_attr() records the misuse.
  if (pending_ && repeats_declaration(qname, value)) return;
  if (!open_attr(qname)) return;
  append_escaped_attr(out_, value);
  out_ += '"';
}

// The value must already be escaped for double quotes; repeated declarations are not dropped here.
void Writer::attr_raw(std::string_view qname, std::string_view escaped_value) {
  if (!open_attr(qname)) return;
  out_ += escaped_value;
  out_ += '"';
}

void Writer::raw_attr_span(std::string_view text) {
  if (!pending_) {
    ok_ = false;
    return;
  }
  if (text.empty() || !detail::is(text.front(), detail::kSpace)) out_ += ' ';
  out_ += text;
}

void Writer::text(std::string_view text) {
  close_pending();
  append_escaped_text(out_, text);
}

void Writer::cdata(std::string_view body) {
  close_pending();
  // "]]>" cannot stand inside one section: split it across two.
  size_t from = 0;
  for (;;) {
    // "a]]>b" gives the sections "a]]" and ">b", so neither holds the closing mark.
    size_t k = body.find("]]>", from);
    out_ += "<![CDATA[";
    if (k == std::string_view::npos) {
      out_ += body.substr(from);
      out_ += "]]>";
      return;
    }
    out_ += body.substr(from, k + 2 - from);
    out_ += "]]>";
    from = k + 2;
  }
}

void Writer::comment(std::string_view body) {
  close_pending();
  // A comment cannot carry "--" or end with "-"; refuse instead of writing
  // XML no reader accepts.
  if (body.find("--") != std::string_view::npos || (!body.empty() && body.back() == '-')) ok_ = false;
  out_ += "<!--";
  out_ += body;
  out_ += "-->";
}

// The name is not compared with the one given to start(), and is unused when the element is empty.
void Writer::end(std::string_view qname) {
  if (depth_ == 0) {
    ok_ = false;
    return;
  }
  --depth_;
  if (declared_ != nullptr) {
    if (depth_ < declared_depth_) {
      declared_ = nullptr;
    } else {
      // Forgets the ended element's rebindings: one noted at depth 3 goes when depth_ falls to 2.
      std::erase_if(rebound_, [&](const auto& r) { return r.second > depth_; });
    }
  }
  if (pending_) {
    out_ += "/>";
    pending_ = false;
    return;
  }
  out_ += "</";
  out_ += qname;
  out_ += '>';
}

// The bytes must hold whole elements, as depth_ does not follow them.
void Writer::raw_span(std::string_view bytes) {
  close_pending();
  out_ += bytes;
}

}  // namespace quarn::xml
