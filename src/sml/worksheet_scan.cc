/*
 * Reads a part once with the tokenizer and records each element as a flat node with its parent's
 * index, resolved names and byte offsets. A stack of open element indices supplies parents and
 * tells which node an end tag completes. A second stack of namespace bindings grows at each start
 * tag and is cut back when that element closes, so prefixes resolve by scope. DOCTYPEs, unbound
 * attribute prefixes, a wrong root and too many nodes end the scan with an error.
 */
#include "sml/worksheet_scan.hh"

#include "sml/spreadsheet_text.hh"
#include "xml/decode.hh"
#include "xml/tokenizer.hh"

namespace quarn::sml {

namespace {

constexpr std::string_view kXmlNamespace = "http://www.w3.org/XML/1998/namespace";
constexpr std::string_view kXmlnsNamespace = "http://www.w3.org/2000/xmlns/";

// The lead byte fixes the length and each following byte must have the form 10xxxxxx: 0xE2 shifted
// right by 4 is 14, so two continuation bytes must follow. A sequence cut off by the end of the
// string is refused.
bool valid_utf8(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    const auto b = static_cast<unsigned char>(s[i]);
    size_t len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
    if (len == 0 || i + len > s.size()) return false;
    for (size_t k = 1; k < len; ++k)
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    i += len;
  }
  return true;
}

}  // namespace

// Prefixed attributes are passed over even when the local name matches, so `r:id` does not answer
// for `id`. The pointer refers into this node and lasts only as long as its attribute list is
// unchanged.
const std::string* WorksheetNode::attribute(std::string_view local) const {
  for (const WorksheetAttribute& a : attributes)
    if (!a.ns && a.local_name == local) return &a.value;
  return nullptr;
}

WorkbookResult<std::vector<WorksheetNode>> scan_worksheet_xml(std::string_view bytes,
                                                              std::string_view root_name) {
  std::vector<WorksheetNode> nodes;
  std::vector<uint64_t> open;
  // (prefix, uri) in scope, with the size at each open element.
  std::vector<std::pair<std::string, std::string>> bindings;
  std::vector<size_t> marks;
  // Searches from the newest binding back, so an inner declaration hides an outer one. A prefix
  // bound to an empty URI counts as unbound, while an empty default namespace is a valid answer
  // that simply is not the spreadsheet one.
  auto resolve = [&](std::string_view prefix) -> std::optional<std::string_view> {
    if (prefix == "xml") return kXmlNamespace;
    if (prefix == "xmlns") return kXmlnsNamespace;
    for (auto it = bindings.rbegin(); it != bindings.rend(); ++it)
      if (it->first == prefix) return it->second.empty() && !prefix.empty() ? std::nullopt
                                                                           : std::optional<std::string_view>(it->second);
    return std::nullopt;
  };
  xml::Reader reader(bytes);
  std::string scratch;
  while (true) {
    const uint64_t before = reader.offset();
    auto ev = reader.next();
    if (!ev) return std::unexpected(xml_error(xml::to_string(ev.error())));
    switch (ev->kind) {
      case xml::EventKind::kEof:
        if (nodes.empty() || !open.empty()) return std::unexpected(unsupported_edit("truncated worksheet XML"));
        return nodes;
      case xml::EventKind::kDocType:
        return std::unexpected(unsupported_edit("DOCTYPE is unsupported in chart workbook"));
      case xml::EventKind::kStart:
      case xml::EventKind::kEmpty: {
        if (nodes.size() >= kMaxWorksheetNodes)
          return std::unexpected(unsupported_edit("worksheet XML node limit"));
        const xml::StartTag tag = ev->tag();
        // The mark is taken before this element's own declarations are added, so cutting back to
        // it on close removes exactly those.
        marks.push_back(bindings.size());
        struct Raw {
          std::string_view name;
          std::string value;
        };
        // Attributes are collected first and resolved later, because an xmlns declaration may come
        // after an attribute or element name that depends on it within the same tag.
        std::vector<Raw> raws;
        for (xml::Attributes it(tag);;) {
          auto a = it.next();
          if (!a) return std::unexpected(xml_error(xml::to_string(a.error())));
          if (!*a) break;
          auto v = xml::decode_attribute((*a)->raw_value, scratch);
          if (!v) return std::unexpected(xml_error(xml::to_string(v.error())));
          if (!valid_utf8(*v)) return std::unexpected(xml_error("attribute value is not UTF-8"));
          raws.push_back({(*a)->name, std::string(*v)});
          if ((*a)->name == "xmlns") bindings.emplace_back("", std::string(*v));
          else if ((*a)->name.starts_with("xmlns:")) bindings.emplace_back(std::string((*a)->name.substr(6)), std::string(*v));
        }
        const std::string_view qname = tag.name();
        const size_t colon = qname.find(':');
        const std::string_view prefix = colon == std::string_view::npos ? "" : qname.substr(0, colon);
        WorksheetNode node;
        node.local_name = std::string(colon == std::string_view::npos ? qname : qname.substr(colon + 1));
        node.qualified_name = std::string(qname);
        const auto ns = resolve(prefix);
        node.in_spreadsheet_namespace = ns && *ns == kSpreadsheetNs;
        // With no element open, this must be the first node. The check therefore refuses a second
        // top-level element as well as a root of the wrong name or namespace.
        if (open.empty() && (node.local_name != root_name || !nodes.empty() || !node.in_spreadsheet_namespace))
          return std::unexpected(unsupported_edit("invalid worksheet or workbook root"));
        for (Raw& r : raws) {
          const size_t c = r.name.find(':');
          WorksheetAttribute a;
          // An unprefixed attribute has no namespace: the default namespace applies to elements
          // only.
          if (c == std::string_view::npos) {
            a.local_name = std::string(r.name);
          } else {
            auto bound = resolve(r.name.substr(0, c));
            if (!bound) return std::unexpected(unsupported_edit("unbound XML attribute prefix"));
            a.local_name = std::string(r.name.substr(c + 1));
            a.ns = std::string(*bound);
          }
          a.value = std::move(r.value);
          node.attributes.push_back(std::move(a));
        }
        if (!valid_utf8(qname)) return std::unexpected(unsupported_edit("invalid XML name"));
        if (!open.empty()) node.parent = open.back();
        node.start = before;
        node.start_tag_end = reader.offset();
        // Provisional values, final for a self-closing element. For `<a>xy</a>` at offset 0 the
        // start tag ends at 3, and the end tag later sets 5 and 9.
        node.end_tag_start = node.end = node.start_tag_end;
        node.self_closing = ev->kind == xml::EventKind::kEmpty;
        nodes.push_back(std::move(node));
        if (ev->kind == xml::EventKind::kStart) {
          // Indices are kept, not pointers, since growing the node vector moves its elements.
          open.push_back(nodes.size() - 1);
        } else {
          bindings.resize(marks.back());
          marks.pop_back();
        }
        break;
      }
      case xml::EventKind::kEnd: {
        WorksheetNode& n = nodes[open.back()];
        n.end_tag_start = before;
        n.end = reader.offset();
        open.pop_back();
        bindings.resize(marks.back());
        marks.pop_back();
        break;
      }
      default:
        break;
    }
  }
}

}  // namespace quarn::sml
