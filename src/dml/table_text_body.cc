// Text bodies for cells made by grid edits. Cell bodies are kept as their
// bytes, so the new ones are written, and the formatting they copy is lifted
// from the template body's elements unchanged.
#include "dml/table_grid.hh"
#include "dml/table_reading.hh"
#include "xml/attributes.hh"

namespace quarn::dml {

using namespace table_detail;

namespace {

// `props` (an a:rPr or a:endParaRPr) written as a:endParaRPr without its
// hyperlinks.
xml::Result<void> write_end_paragraph_properties(xml::Writer& w, std::string_view props) {
  xml::Reader reader(props);
  auto first = first_element(reader);
  if (!first) return std::unexpected(first.error());
  if (!*first) return {};
  const xml::Event start = **first;
  auto attributes = collect_all_attributes(start.tag());
  if (!attributes) return std::unexpected(attributes.error());
  w.start("a:endParaRPr");
  for (const AttributePair& a : *attributes) w.attr(a.name, a.value);
  xml::SubReader sub(reader, start);
  while (true) {
    auto ev = sub.next();
    if (!ev) return std::unexpected(OxmlError(ev.error()));
    if (ev->kind == xml::EventKind::kEof) break;
    if (ev->kind != xml::EventKind::kStart && ev->kind != xml::EventKind::kEmpty) continue;
    const std::string_view local = local_name(ev->name());
    auto child = capture_element(reader, *ev);
    if (!child) return std::unexpected(child.error());
    if (local == "hlinkClick" || local == "hlinkMouseOver") continue;
    w.raw_span(*child);
  }
  w.end("a:endParaRPr");
  return {};
}

struct BodyTemplate {
  std::string body_properties;
  std::string list_style;
  std::string paragraph_properties;
  std::string run_properties;        // of the first run
  std::string end_paragraph_properties;
  bool has_run = false;
};

xml::Result<void> read_first_paragraph(xml::Reader& reader, const xml::Event& start,
                                       BodyTemplate& out) {
  xml::SubReader sub(reader, start);
  while (true) {
    auto ev = sub.next();
    if (!ev) return std::unexpected(OxmlError(ev.error()));
    if (ev->kind == xml::EventKind::kEof) return {};
    if (ev->kind != xml::EventKind::kStart && ev->kind != xml::EventKind::kEmpty) continue;
    const std::string_view local = local_name(ev->name());
    if (local == "r" && !out.has_run) {
      out.has_run = true;
      xml::SubReader run(reader, *ev);
      while (true) {
        auto inner = run.next();
        if (!inner) return std::unexpected(OxmlError(inner.error()));
        if (inner->kind == xml::EventKind::kEof) break;
        if (inner->kind != xml::EventKind::kStart && inner->kind != xml::EventKind::kEmpty) {
          continue;
        }
        const bool is_props = local_name(inner->name()) == "rPr";
        auto captured = capture_element(reader, *inner);
        if (!captured) return std::unexpected(captured.error());
        if (is_props && out.run_properties.empty()) out.run_properties = std::move(*captured);
      }
      continue;
    }
    auto captured = capture_element(reader, *ev);
    if (!captured) return std::unexpected(captured.error());
    if (local == "pPr" && out.paragraph_properties.empty()) {
      out.paragraph_properties = std::move(*captured);
    } else if (local == "endParaRPr" && out.end_paragraph_properties.empty()) {
      out.end_paragraph_properties = std::move(*captured);
    }
  }
}

}  // namespace

CellTextBody new_text_body() {
  std::string out;
  xml::Writer w(out);
  w.start("a:txBody");
  w.empty("a:bodyPr");
  w.empty("a:p");
  w.end("a:txBody");
  return CellTextBody::from_xml(std::move(out));
}

xml::Result<CellTextBody> empty_text_body_like(const CellTextBody& like) {
  xml::Reader reader(like.bytes());
  auto first = first_element(reader);
  if (!first) return std::unexpected(first.error());
  if (!*first) return new_text_body();
  BodyTemplate body;
  bool seen_paragraph = false;
  xml::SubReader sub(reader, **first);
  while (true) {
    auto ev = sub.next();
    if (!ev) return std::unexpected(OxmlError(ev.error()));
    if (ev->kind == xml::EventKind::kEof) break;
    if (ev->kind != xml::EventKind::kStart && ev->kind != xml::EventKind::kEmpty) continue;
    const std::string_view local = local_name(ev->name());
    if (local == "p" && !seen_paragraph) {
      seen_paragraph = true;
      if (auto ok = read_first_paragraph(reader, *ev, body); !ok) {
        return std::unexpected(ok.error());
      }
      continue;
    }
    auto captured = capture_element(reader, *ev);
    if (!captured) return std::unexpected(captured.error());
    if (local == "bodyPr" && body.body_properties.empty()) {
      body.body_properties = std::move(*captured);
    } else if (local == "lstStyle" && body.list_style.empty()) {
      body.list_style = std::move(*captured);
    }
  }
  std::string out;
  xml::Writer w(out);
  w.start("a:txBody");
  if (body.body_properties.empty()) {
    w.empty("a:bodyPr");
  } else {
    w.raw_span(body.body_properties);
  }
  if (!body.list_style.empty()) w.raw_span(body.list_style);
  w.start("a:p");
  if (!body.paragraph_properties.empty()) w.raw_span(body.paragraph_properties);
  const std::string& end_props =
      body.has_run ? body.run_properties : body.end_paragraph_properties;
  if (!end_props.empty()) {
    if (auto ok = write_end_paragraph_properties(w, end_props); !ok) {
      return std::unexpected(ok.error());
    }
  }
  w.end("a:p");
  w.end("a:txBody");
  return CellTextBody::from_xml(std::move(out));
}

}  // namespace quarn::dml
