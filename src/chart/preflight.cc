#include "chart/preflight.hh"

#include "chart/limits.hh"
#include "chart/namespaces.hh"
#include "xml/namespace_scope.hh"

namespace quarn::chart {

namespace {

bool is_outside_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

}  // namespace

Result<std::vector<FlatXmlEvent>> preflight_chart_xml(std::string_view bytes) {
  std::vector<FlatXmlEvent> list;
  std::vector<uint64_t> open;
  xml::Reader reader(bytes);
  // The scope of each open element; a tag that declares nothing shares its
  // parent's frame, so only declaring tags pay for an attribute walk.
  std::vector<xml::NamespaceScope> scopes{xml::NamespaceScope()};
  const bool bom = bytes.starts_with("\xEF\xBB\xBF");
  while (true) {
    auto ev = reader.next();
    if (!ev) return std::unexpected(reader_error(ev.error()));
    switch (ev->kind) {
      case xml::EventKind::kStart:
      case xml::EventKind::kEmpty: {
        const xml::StartTag tag = ev->tag();
        // The URI is a view into the scope's frame: compare while it lives.
        bool in_chart = false;
        xml::NamespaceScope scope = scopes.back();
        if (tag.content().find("xmlns") != std::string_view::npos) {
          auto derived = xml::child_namespace_scope(scopes.back(), tag);
          if (!derived) return std::unexpected(ooxml_error(derived.error()));
          scope = std::move(*derived);
        }
        const auto uri = xml::resolve_element_namespace(scope, tag.name());
        in_chart = uri && *uri == kChartNs;
        if (ev->kind == xml::EventKind::kStart) scopes.push_back(std::move(scope));
        if (list.size() >= kMaxChartElements)
          return std::unexpected(chart_authoring_error("chart XML node limit"));
        FlatXmlEvent rec;
        if (!open.empty()) rec.parent = open.back();
        rec.local_name = std::string(xml::local_name(tag.name()));
        rec.start = ev->offset;
        rec.end = ev->span().end;
        rec.in_chart_namespace = in_chart;
        list.push_back(std::move(rec));
        if (ev->kind == xml::EventKind::kStart) open.push_back(list.size() - 1);
        break;
      }
      case xml::EventKind::kEnd:
        if (open.empty()) return std::unexpected(chart_authoring_error("unbalanced chart source"));
        list[open.back()].end = ev->span().end;
        open.pop_back();
        scopes.pop_back();
        break;
      case xml::EventKind::kText:
        if (open.empty()) {
          for (char c : ev->raw)
            if (!is_outside_space(c))
              return std::unexpected(chart_authoring_error("text outside chart XML root"));
        }
        break;
      case xml::EventKind::kCData:
      case xml::EventKind::kReference:
        if (open.empty())
          return std::unexpected(chart_authoring_error("content outside chart XML root"));
        break;
      case xml::EventKind::kDecl:
        if (ev->offset != (bom ? 3u : 0u))
          return std::unexpected(chart_authoring_error("misplaced chart XML declaration"));
        break;
      case xml::EventKind::kDocType:
        return std::unexpected(chart_authoring_error("DOCTYPE is unsupported in chart source"));
      case xml::EventKind::kComment:
      case xml::EventKind::kPi:
        break;
      case xml::EventKind::kEof:
        if (!open.empty()) return std::unexpected(chart_authoring_error("truncated chart source"));
        return list;
    }
  }
}

Result<void> check_chart_element_count(std::string_view bytes, uint64_t limit) {
  xml::Reader reader(bytes);
  uint64_t count = 0;
  while (true) {
    auto ev = reader.next();
    if (!ev || ev->kind == xml::EventKind::kEof) return {};
    if (ev->is_element() && ++count > limit)
      return std::unexpected(chart_authoring_error("chart XML node limit"));
  }
}

}  // namespace quarn::chart
