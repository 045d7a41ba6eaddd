// Retargeting the drawing relationship of a copied data part: only the bytes
// of each mapped `relId` value change, so everything else of the part stays
// exactly as it was written.
#include <array>
#include <string>

#include "pml/diagram_data.hh"
#include "xml/decode.hh"
#include "xml/writer.hh"

namespace quarn::pml {

namespace {

// A half-open range of the serialized part and the text to put there, already escaped.
struct Replacement {
  std::uint64_t start = 0;
  std::uint64_t end = 0;
  std::string bytes;
};

// Both members are views: `local` into the serialized text, `ns` into a namespace scope that must
// stay alive while the element is open.
struct DiagramRelationshipsOpenElement {
  std::optional<std::string_view> ns;
  std::string_view local;
};

// dataModel / extLst / ext / dataModelExt, outermost first.
constexpr std::array<std::pair<std::string_view, std::string_view>, 4> kPath{{
    {kDiagramNs, "dataModel"},
    {kDiagramNs, "extLst"},
    {kDrawingMainNs, "ext"},
    {kDiagramDrawingNs, "dataModelExt"},
}};

// `depth` must be below 4. A name without a namespace does not match at any depth.
bool matches(const std::optional<std::string_view>& ns, std::string_view local, std::size_t depth) {
  return ns && *ns == kPath[depth].first && local == kPath[depth].second;
}

Result<void> collect_replacements(const xml::StartTag& tag, std::string_view scanned,
                                  const std::map<std::string, std::string, std::less<>>& ids,
                                  std::vector<Replacement>& out) {
  xml::Attributes walk(tag);
  std::string scratch;
  for (;;) {
    auto attr = walk.next();
    if (!attr) return std::unexpected(Error(attr.error()));
    if (!*attr) return {};
    const xml::Attribute& a = **attr;
    // The name is compared whole, so a prefixed `relId` is left alone.
    if (a.name != "relId") continue;
    auto value = xml::decode_attribute(a.raw_value, scratch);
    if (!value) return std::unexpected(Error(value.error()));
    // The lookup uses the decoded value, so `rId&#50;` is found under `rId2`, while the range
    // below covers the raw spelling.
    auto mapped = ids.find(*value);
    if (mapped == ids.end()) continue;
    // The value's place inside the tag text, then in the scanned bytes.
    const std::uint64_t in_tag = a.value_pos;
    if (in_tag < 1 || in_tag + a.raw_value.size() > tag.text.size())
      return std::unexpected(xml::invalid_value_error("diagram relationship attribute is outside its start tag"));
    // For `<x relId="rId2"/>` at offset 100 the value sits at 10 in the tag, so the range is 110
    // to 114.
    const std::uint64_t start = tag.offset + in_tag;
    // An unsigned sum that wraps comes out smaller than its operand, which is what this test and
    // the next one look for.
    if (start < tag.offset)
      return std::unexpected(xml::invalid_value_error("diagram relationship attribute range overflowed"));
    const std::uint64_t end = start + a.raw_value.size();
    if (end < start)
      return std::unexpected(xml::invalid_value_error("diagram relationship attribute range overflowed"));
    if (end > scanned.size() || scanned.substr(start, end - start) != a.raw_value)
      return std::unexpected(xml::invalid_value_error("diagram relationship attribute range did not match source"));
    Replacement r{start, end, {}};
    // Escaped because the new id lands between the quotes of an existing attribute.
    xml::append_escaped_entities(r.bytes, mapped->second);
    out.push_back(std::move(r));
  }
}

}  // namespace

// `model` is assigned after the spliced text has been read back, so every failure leaves it as it
// was.
Result<void> rewrite_diagram_relationships(
    DiagramDataModel& model, const std::map<std::string, std::string, std::less<>>& ids) {
  const std::string scanned = write_diagram_data_model(model);
  xml::Reader reader(scanned);
  xml::NamespaceStack scopes;
  std::vector<DiagramRelationshipsOpenElement> open;
  std::vector<Replacement> replacements;
  for (;;) {
    auto ev = reader.next();
    if (!ev) return std::unexpected(Error(ev.error()));
    if (ev->kind == xml::EventKind::kEof) break;
    if (ev->kind == xml::EventKind::kEnd) {
      // Elements and scopes are pushed together at a start tag and popped together here. An empty
      // element has no end event, so it pushes neither.
      if (!open.empty()) open.pop_back();
      scopes.pop();
      continue;
    }
    if (!ev->is_element()) continue;
    const xml::StartTag tag = ev->tag();
    // Gives the scope at this tag without pushing it, which is enough for an empty element.
    auto scope = scopes.derive(tag);
    if (!scope) return std::unexpected(scope.error());
    DiagramRelationshipsOpenElement element{resolve_element_namespace(*scope, tag.name()), local_name(tag.name())};
    // Three open elements mean that this one is on the fourth level, so the path has to match from
    // the root down without gaps.
    if (open.size() == 3 && matches(open[0].ns, open[0].local, 0) &&
        matches(open[1].ns, open[1].local, 1) && matches(open[2].ns, open[2].local, 2) &&
        matches(element.ns, element.local, 3)) {
      if (auto ok = collect_replacements(tag, scanned, ids, replacements); !ok)
        return std::unexpected(ok.error());
    }
    if (ev->kind == xml::EventKind::kStart) {
      if (auto pushed = scopes.push(tag); !pushed) return std::unexpected(pushed.error());
      // The pushed frame keeps the URI alive; look it up again there.
      element.ns = resolve_element_namespace(scopes.top(), tag.name());
      open.push_back(element);
    }
  }
  std::string spliced;
  spliced.reserve(scanned.size());
  std::uint64_t at = 0;
  for (const auto& r : replacements) {
    // `at` is the end of the previous replacement. A start before it would make the unsigned
    // length below wrap.
    if (r.start < at || r.end > scanned.size() || r.end < r.start)
      return std::unexpected(xml::invalid_value_error("diagram relationship replacement ranges overlap"));
    spliced.append(scanned, at, r.start - at);
    spliced += r.bytes;
    at = r.end;
  }
  // Copies the tail, or the whole text when nothing was mapped.
  spliced.append(scanned, at);
  auto reread = read_diagram_data_model(spliced);
  if (!reread) return std::unexpected(reread.error());
  model = std::move(*reread);
  return {};
}

}  // namespace quarn::pml
