/*
 * Adds charts to slides and publishes new bytes for charts already there. Edits are staged on a
 * copy of the presentation and handed over in one commit at the end. The data and legend edits
 * locate the chart, compute its new bytes, stop early when nothing changed, and otherwise go
 * through publish_chart_parts, which decides between writing in place and writing under new part
 * names. Relationship and frame edits are spliced into XML text at offsets found by parsing, then
 * parsed again, so the bytes around a changed value stay as they were.
 */
#include "core/chart_edit.hh"

#include <charconv>
#include <set>

#include "chart/chart_lookups.hh"
#include "chart/new_chart.hh"
#include "chart/replace_data.hh"
#include "core/build.hh"
#include "core/package_relations.hh"
#include "core/prune.hh"
#include "opc/content_types.hh"
#include "opc/package.hh"
#include "opc/part_name.hh"
#include "pml/shape_id.hh"
#include "pml/shape_tree.hh"
#include "pml/shape_tree_edit.hh"
#include "xml/decode.hh"
#include "xml/namespace_scope.hh"
#include "xml/payload.hh"

namespace quarn::core {

namespace {

// Part names are prefix, number, suffix: number 7 gives /ppt/charts/chart7.xml.
constexpr std::string_view kChartPrefix = "/ppt/charts/chart";
constexpr std::string_view kChartSuffix = ".xml";
constexpr std::string_view kWorkbookPrefix = "/ppt/embeddings/Workbook";
constexpr std::string_view kWorkbookSuffix = ".xlsx";
constexpr std::string_view kPmlNs = "http://schemas.openxmlformats.org/presentationml/2006/main";
constexpr std::string_view kDmlNs = "http://schemas.openxmlformats.org/drawingml/2006/main";
constexpr std::string_view kChartNs = "http://schemas.openxmlformats.org/drawingml/2006/chart";
// XML binds the xml prefix to this namespace without a declaration, so ScopeStack answers for it
// directly.
constexpr std::string_view kXmlNs = "http://www.w3.org/XML/1998/namespace";

PresentationError chart_error(std::string_view phrase, std::string message) {
  return PresentationError::mutation(PresentationErrorCode::kInvalidChartMutation,
                                     std::string(phrase), std::move(message));
}

// The phrase is fixed, so the splicing helpers below report "replace chart data" even when a
// legend edit reached them through publish_chart_parts.
PresentationError replace_error(std::string message) {
  return chart_error("replace chart data", std::move(message));
}

// Both quote characters are escaped, because a replaced target lands between whichever quotes the
// existing text uses. The input must be plain text; text that is already escaped would be escaped
// twice.
std::string escape_xml(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '\'': out += "&apos;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

// The bindings in force while walking a document: declarations are added
// as each tag is entered and dropped with its end.
class ScopeStack {
 public:
  // Enters a tag: its declarations join the scope. Returns its attributes.
  std::expected<std::vector<xml::Attribute>, std::string> enter(const xml::StartTag& tag) {
    // Every tag gets a mark, even one without declarations, so that each leave() undoes exactly
    // one enter(). The caller must also call leave() for an empty element, which has no end event
    // of its own.
    marks_.push_back(bindings_.size());
    std::vector<xml::Attribute> attrs;
    for (xml::Attributes it(tag);;) {
      auto a = it.next();
      if (!a) return std::unexpected(xml::to_string(a.error()));
      if (!*a) break;
      // Attributes are returned with their names unresolved, since a declaration may stand after
      // the attribute that uses its prefix. Callers resolve them once the whole tag has been
      // entered.
      attrs.push_back(**a);
      const std::string_view name = (*a)->name;
      if (name != "xmlns" && !name.starts_with("xmlns:")) continue;
      std::string scratch;
      auto value = xml::decode_attribute((*a)->raw_value, scratch);
      if (!value) return std::unexpected(xml::to_string(value.error()));
      // Dropping 6 characters removes "xmlns:", so "xmlns:c" binds "c", while the default
      // namespace is kept under an empty prefix. The value is copied because the decoded view may
      // point into `scratch`, which ends with this pass.
      bindings_.emplace_back(name == "xmlns" ? "" : std::string(name.substr(6)), std::string(*value));
    }
    return attrs;
  }
  // Cuts the bindings back to their number before the tag: with 3 in force and 2 declared by the
  // tag, the list goes from 5 to 3 again. A surplus end is ignored.
  void leave() {
    if (marks_.empty()) return;
    bindings_.resize(marks_.back());
    marks_.pop_back();
  }
  std::string_view resolve(std::string_view prefix) const {
    if (prefix == "xml") return kXmlNs;
    // Searched from the newest binding, so an inner declaration hides an outer one of the same
    // prefix.
    for (auto it = bindings_.rbegin(); it != bindings_.rend(); ++it)
      if (it->first == prefix) return it->second;
    // An unbound prefix reads like no namespace at all, which matches none of the namespaces
    // compared with below.
    return {};
  }
  // Element names take the default namespace, attribute names do not.
  std::string_view element_ns(std::string_view qname) const {
    const size_t colon = qname.find(':');
    return resolve(colon == std::string_view::npos ? "" : qname.substr(0, colon));
  }
  std::string_view attribute_ns(std::string_view qname) const {
    const size_t colon = qname.find(':');
    return colon == std::string_view::npos ? std::string_view() : resolve(qname.substr(0, colon));
  }

 private:
  std::vector<std::pair<std::string, std::string>> bindings_;
  std::vector<size_t> marks_;
};

// Frames on the slide whose chart reference carries `id`.
uint64_t count_chart_references(const std::vector<pml::ShapeElement>& shapes, std::string_view id) {
  // Groups are walked with an explicit list instead of recursion, so deep nesting does not use up
  // the call stack. The lists are not visited in document order, which makes no difference to a
  // count.
  uint64_t n = 0;
  std::vector<const std::vector<pml::ShapeElement>*> lists{&shapes};
  while (!lists.empty()) {
    const auto* list = lists.back();
    lists.pop_back();
    for (const pml::ShapeElement& e : *list) {
      if (const auto* f = e.frame(); f && f->graphic.data.chart_relationship_id == id) ++n;
      if (const auto* g = e.group()) lists.push_back(&g->children);
    }
  }
  return n;
}

// Reads the number in a part name: "12", "+12" and "012" all give 12. Empty text, zero, trailing
// characters and values too large for 64 bits give nothing. The plus is removed by hand because
// from_chars does not accept one.
std::optional<uint64_t> middle_number(std::string_view middle) {
  if (middle.starts_with('+')) middle.remove_prefix(1);
  if (middle.empty()) return std::nullopt;
  uint64_t v = 0;
  auto r = std::from_chars(middle.data(), middle.data() + middle.size(), v);
  if (r.ec != std::errc() || r.ptr != middle.data() + middle.size() || v == 0) return std::nullopt;
  return v;
}

}  // namespace

std::string next_numbered_part_name(const opc::OpcPackage& package, std::string_view prefix,
                                    std::string_view suffix) {
  std::set<uint64_t> numbers;
  for (const auto& [name, bytes] : package.parts) {
    // The strict size test leaves at least one character for the number and keeps prefix and
    // suffix from overlapping. The match is case-sensitive; names that differ in case are left to
    // `taken`.
    if (name.size() > prefix.size() + suffix.size() && name.starts_with(prefix) && name.ends_with(suffix))
      if (auto n = middle_number(std::string_view(name).substr(prefix.size(), name.size() - prefix.size() - suffix.size())))
        numbers.insert(*n);
  }
  // Looked up as the package looks names up, not gathered: a set of every
  // name folded would cost a copy of each per call.
  const auto taken = [&](std::string_view candidate) {
    // A name can be in use without part bytes, through a relationship set or a content type
    // override stored under it. Giving it to a new part would let that part inherit them.
    const auto overrides = package.content_types->overrides.matches(candidate);
    return opc::resolve_part_data_key(package, candidate) != nullptr ||
           opc::resolve_part_rels_key(package, candidate) != nullptr || overrides.first != overrides.second;
  };
  // With numbers 1 and 3 in use the search starts at 4 and the gap at 2 stays open. If the largest
  // is UINT64_MAX, the sum wraps to 0 and the search restarts at 1.
  uint64_t n = numbers.empty() ? 1 : *numbers.rbegin() + 1;
  if (n == 0) n = 1;
  while (true) {
    std::string candidate = std::string(prefix) + std::to_string(n) + std::string(suffix);
    // The number test also rejects values that are in use under another spelling, such as "+5" or
    // "005", which a lookup of the plain name would not find. After a wrap to 1 it steps over the
    // numbers gathered above, so gaps are filled only then.
    if (!numbers.contains(n) && !taken(candidate)) return candidate;
    n = n == UINT64_MAX ? 1 : n + 1;
  }
}

Result<ChartWorkbookLocation> locate_chart_workbook(const Presentation& p, uint64_t slide_index,
                                                    uint32_t shape_id, std::string_view phrase) {
  // Each step needs the one before: the frame gives the chart part, the chart XML gives a
  // relationship id, and that id, looked up among the chart part's own relationships, gives the
  // workbook.
  auto at = locate_chart_part(p, slide_index, shape_id, phrase);
  if (!at) return std::unexpected(at.error());
  auto bytes = opc::part_bytes(p.package, at->chart_part_name);
  if (!bytes) return std::unexpected(PresentationError::missing_part(at->chart_part_name));
  auto id = chart::read_external_data_rel_id(*bytes);
  if (!id) return std::unexpected(chart_error(phrase, chart::to_string(id.error())));
  // This holds for legend edits too: they pass through here, so a chart without an embedded
  // workbook is refused even though its workbook would not change.
  if (!*id) return std::unexpected(chart_error(phrase, "chart has no embedded workbook reference"));
  auto workbook = relationship_target_of(p.package, at->chart_part_name, **id,
                                         kWorkbookRelationshipType, phrase);
  if (!workbook) return std::unexpected(workbook.error());
  const auto type = opc::content_type_of(*p.package.content_types, *workbook);
  if (!type || *type != kWorkbookContentType)
    return std::unexpected(chart_error(phrase, "workbook target has an invalid content type"));
  // All internal targets of the chart must exist, not only the workbook, because
  // publish_chart_parts may carry the whole list over to a new chart part.
  if (const opc::RelationshipSet* set = opc::part_relationships(p.package, at->chart_part_name))
    for (const opc::Relationship& r : set->relationships) {
      // An external target is not a part of the package, so there is nothing to look up.
      if (r.target_mode && *r.target_mode == opc::kTargetModeExternal) continue;
      const std::string target = opc::resolve_relationship_target(at->chart_part_name, r.target);
      if (!opc::resolve_part_data_key(p.package, target))
        return std::unexpected(PresentationError::missing_part(target));
    }
  return ChartWorkbookLocation{std::move(at->shape_path), std::move(at->chart_relationship_id),
                               std::move(at->chart_part_name), std::move(**id), std::move(*workbook)};
}

Result<std::string> retarget_chart_frame_relationship(std::string_view frame_xml,
                                                      std::string_view new_id) {
  // Parsing only finds the byte range of the value; the result is cut from the original text. The
  // scope starts empty, so the frame XML has to declare its own prefixes. The new id goes in as it
  // is and must already be fit for an attribute value.
  xml::Reader reader(frame_xml);
  ScopeStack scope;
  std::vector<std::pair<std::string, std::string>> open;  // (namespace, local)
  std::optional<std::pair<uint64_t, uint64_t>> found;
  while (true) {
    auto ev = reader.next();
    if (!ev) return std::unexpected(replace_error(xml::to_string(ev.error())));
    if (ev->kind == xml::EventKind::kEof) break;
    if (ev->kind == xml::EventKind::kDocType)
      return std::unexpected(replace_error("chart frame contains a DTD"));
    if (ev->kind == xml::EventKind::kEnd) {
      if (!open.empty()) open.pop_back();
      scope.leave();
      continue;
    }
    if (ev->kind != xml::EventKind::kStart && ev->kind != xml::EventKind::kEmpty) continue;
    const xml::StartTag tag = ev->tag();
    auto attrs = scope.enter(tag);
    if (!attrs) return std::unexpected(replace_error(attrs.error()));
    const std::string ns(scope.element_ns(tag.name()));
    const std::string local(xml::local_name_of(tag.name()));
    // The chart element must be at exactly this depth, with the graphic frame as the root. Names
    // are compared by namespace, so any prefix will do, and a chart element nested elsewhere is
    // not taken.
    const bool is_chart = open.size() == 3 && open[0] == std::pair<std::string, std::string>{std::string(kPmlNs), "graphicFrame"} &&
                          open[1] == std::pair<std::string, std::string>{std::string(kDmlNs), "graphic"} &&
                          open[2] == std::pair<std::string, std::string>{std::string(kDmlNs), "graphicData"} &&
                          ns == kChartNs && local == "chart";
    if (is_chart)
      for (const xml::Attribute& a : *attrs) {
        // The prefix may be any that is bound to the relationships namespace. A plain "id" has no
        // namespace and is passed over.
        if (xml::local_name_of(a.name) != "id" || scope.attribute_ns(a.name) != xml::kRelationshipsNamespace) continue;
        // Two prefixes for one namespace, or a second chart element beside the first, would leave
        // no single value to replace.
        if (found) return std::unexpected(replace_error("ambiguous chart relationship attribute"));
        const uint64_t start = a.value_offset, end = a.value_offset + a.raw_value.size();
        // The offsets become cut points in the text, so they are checked against the bounds of the
        // tag they came from.
        if (start < ev->offset || end > ev->offset + ev->raw.size())
          return std::unexpected(replace_error("relationship value is outside its tag"));
        found = std::pair{start, end};
      }
    // The tag joins `open` only after the test above, which expects ancestors alone. An empty
    // element has no children and no end event, so its scope is dropped at once.
    if (ev->kind == xml::EventKind::kStart)
      open.emplace_back(ns, local);
    else
      scope.leave();
  }
  if (!found) return std::unexpected(replace_error("chart frame has no qualified relationship"));
  // For a value at bytes 120 to 124, bytes 0 to 119 are kept, the new id follows, and the text
  // goes on from byte 124.
  std::string out(frame_xml.substr(0, found->first));
  out += new_id;
  out += frame_xml.substr(found->second);
  return out;
}

Result<opc::RelationshipSet> rewrite_relationship_part(const opc::RelationshipSet& input,
                                                       const opc::RelationshipList& edited) {
  // The edit works on the written XML and not on the list, so whatever is not being changed keeps
  // its form.
  auto written = opc::write_relationships(input);
  if (!written) return std::unexpected(replace_error(written.error().message()));
  const std::string& text = *written;
  struct Replacement {
    uint64_t start, end;
    std::string bytes;
  };
  std::vector<Replacement> replacements;
  // Set to the offset of the root's end tag. A root written as an empty element has no end event
  // and leaves this unset, and then any addition is refused below.
  std::optional<uint64_t> insertion;
  xml::Reader reader(text);
  ScopeStack scope;
  uint64_t depth = 0;
  while (true) {
    auto ev = reader.next();
    if (!ev) return std::unexpected(replace_error(xml::to_string(ev.error())));
    if (ev->kind == xml::EventKind::kEof) break;
    if (ev->kind == xml::EventKind::kDocType)
      return std::unexpected(replace_error("chart relationships contain a DTD"));
    if (ev->kind == xml::EventKind::kEnd) {
      // Tested before the depth drops and the scope is left, because the prefix of the end tag may
      // be declared on the root itself.
      if (depth == 1 && scope.element_ns(ev->name()) == opc::kRelationshipsNamespace &&
          xml::local_name_of(ev->name()) == "Relationships")
        insertion = ev->offset;
      if (depth > 0) --depth;
      scope.leave();
      continue;
    }
    if (ev->kind != xml::EventKind::kStart && ev->kind != xml::EventKind::kEmpty) continue;
    const xml::StartTag tag = ev->tag();
    auto attrs = scope.enter(tag);
    if (!attrs) return std::unexpected(replace_error(attrs.error()));
    // Read before this tag raises the depth, so 1 means a direct child of the root.
    const bool is_rel = depth == 1 && scope.element_ns(tag.name()) == opc::kRelationshipsNamespace &&
                        xml::local_name_of(tag.name()) == "Relationship";
    if (ev->kind == xml::EventKind::kStart)
      ++depth;
    else
      scope.leave();
    if (!is_rel) continue;
    std::optional<std::string> id;
    std::optional<std::pair<uint64_t, uint64_t>> target;
    // For an empty element the scope is already gone here. That does no harm, since Id and Target
    // are matched as unprefixed names and need no namespace lookup.
    for (const xml::Attribute& a : *attrs) {
      if (a.name == "Id") {
        std::string scratch;
        auto v = xml::decode_attribute(a.raw_value, scratch);
        if (!v) return std::unexpected(replace_error(xml::to_string(v.error())));
        id = std::string(*v);
      } else if (a.name == "Target") {
        const uint64_t start = a.value_offset, end = a.value_offset + a.raw_value.size();
        if (start < ev->offset || end > ev->offset + ev->raw.size())
          return std::unexpected(replace_error("relationship target is outside its tag"));
        target = std::pair{start, end};
      }
    }
    if (!id) continue;
    // The text and the parsed list must know the same ids. One found only in the text has no
    // earlier value to compare the edit with.
    const opc::Relationship* before = opc::find_relationship_by_id(input.relationships, *id);
    if (!before) return std::unexpected(replace_error("unmodelled relationship cannot be edited"));
    const opc::Relationship* after = opc::find_relationship_by_id(edited, *id);
    if (!after) return std::unexpected(replace_error("chart relationship removal is unsupported"));
    // Only the target may change under an existing id. Another type or mode would alter what the
    // id means to the XML that refers to it.
    if (before->rel_type != after->rel_type || before->target_mode != after->target_mode)
      return std::unexpected(replace_error("chart relationship role changed"));
    // The parsed targets are compared, so a relationship that did not change keeps its exact
    // spelling in the text.
    if (before->target != after->target) {
      if (!target) return std::unexpected(replace_error("relationship target is missing"));
      replacements.push_back({target->first, target->second, escape_xml(after->target)});
    }
  }
  // The parser's list and the edit must agree on every relationship.
  for (const opc::Relationship& r : input.relationships)
    if (!opc::find_relationship_by_id(edited, r.id)) return std::unexpected(replace_error("chart relationship removal is unsupported"));
  std::string additions;
  for (const opc::Relationship& r : edited) {
    if (opc::find_relationship_by_id(input.relationships, r.id)) continue;
    // The new element declares its namespace itself, so it is read correctly whichever prefix the
    // root uses. It carries no target mode, which makes the target internal to the package.
    additions += "<Relationship xmlns='" + std::string(opc::kRelationshipsNamespace) + "' Id=\"" +
                 escape_xml(r.id) + "\" Type=\"" + escape_xml(r.rel_type) + "\" Target=\"" +
                 escape_xml(r.target) + "\"/>";
  }
  if (!additions.empty()) {
    if (!insertion)
      return std::unexpected(replace_error("relationship root cannot receive a chart relationship"));
    // An insertion is a replacement of zero length: it starts and ends at the root's end tag and
    // removes nothing.
    replacements.push_back({*insertion, *insertion, std::move(additions)});
  }
  std::sort(replacements.begin(), replacements.end(),
            [](const Replacement& a, const Replacement& b) { return a.start < b.start; });
  std::string out;
  uint64_t at = 0;
  // Copies the text since the last cut, then the new bytes. For a range of 50 to 60, bytes 0 to 49
  // are copied, the replacement is added, and copying resumes at 60. This relies on ascending
  // ranges, hence the sort.
  for (const Replacement& r : replacements) {
    out.append(text, at, r.start - at);
    out += r.bytes;
    at = r.end;
  }
  out.append(text, at, std::string::npos);
  // The returned set comes from parsing the spliced text, so a splice that no longer parses is
  // reported here and not stored.
  auto set = opc::parse_relationships_part(out);
  if (!set) return std::unexpected(replace_error(set.error().message()));
  return std::move(*set);
}

Result<void> publish_chart_parts(Presentation& p, uint64_t slide_index, uint32_t shape_id,
                                 std::string chart_bytes, std::optional<std::string> workbook_bytes) {
  constexpr std::string_view kPhrase = "publish chart parts";
  auto at = locate_chart_workbook(p, slide_index, shape_id, kPhrase);
  if (!at) return std::unexpected(at.error());
  auto tree = read_owner_shape_tree(p, PartOwnerKind{PartOwnerType::kSlide, slide_index});
  if (!tree) return std::unexpected(tree.error());
  // Both counts are needed. Two frames on this slide with the same id go through a single
  // relationship, which the count of references to the part would not show as sharing.
  const uint64_t uses = count_chart_references((*tree)->children, at->chart_relationship_id);
  const bool chart_shared = uses >= 2 || count_references_to_part(p.package, at->chart_part_name) >= 2;
  // A chart that gets its own part also gets its own workbook when new bytes come with it;
  // otherwise the charts left on the old part would find their data changed. Without new bytes it
  // goes on using the existing workbook.
  const bool new_workbook =
      workbook_bytes && (chart_shared || count_references_to_part(p.package, at->workbook_part_name) >= 2);

  Presentation copy = p;
  opc::OpcPackage& package = copy.package;
  const std::string chart_name =
      chart_shared ? next_numbered_part_name(package, kChartPrefix, kChartSuffix) : at->chart_part_name;
  const std::string workbook_name = new_workbook
                                        ? next_numbered_part_name(package, kWorkbookPrefix, kWorkbookSuffix)
                                        : at->workbook_part_name;
  const opc::RelationshipSet* chart_rels = opc::part_relationships(package, at->chart_part_name);
  if (!chart_rels) return std::unexpected(chart_error(kPhrase, "chart has no relationship graph"));
  std::vector<opc::Relationship> chart_list = chart_rels->relationships.values();
  // A relative target is measured from the part that holds it, so each is resolved against the old
  // chart name and then expressed from the new one. The workbook's relationship alone is given
  // another destination, and external targets stay as they are.
  for (opc::Relationship& r : chart_list) {
    if (r.target_mode && *r.target_mode == opc::kTargetModeExternal) continue;
    const std::string absolute = r.id == at->workbook_relationship_id
                                     ? workbook_name
                                     : opc::resolve_relationship_target(at->chart_part_name, r.target);
    r.target = relative_part_reference(chart_name, absolute);
  }
  const std::string& slide_part = (*p.slides)[slide_index].part_name;
  const opc::RelationshipSet* slide_rels = opc::part_relationships(package, slide_part);
  if (!slide_rels) return std::unexpected(chart_error(kPhrase, "slide has no relationship graph"));
  std::vector<opc::Relationship> slide_list = slide_rels->relationships.values();
  const std::string slide_target = relative_part_reference(slide_part, chart_name);
  ShapeTreeSession trees(copy);
  // At most one frame here uses the id, so its relationship can be aimed at the chart part
  // directly and the frame XML needs no change.
  if (uses <= 1) {
    bool found = false;
    for (opc::Relationship& r : slide_list)
      if (r.id == at->chart_relationship_id) r.target = slide_target, found = true;
    if (!found) return std::unexpected(chart_error(kPhrase, "selected chart relationship disappeared"));
  } else {
    // Other frames on the slide use the same id, so changing its target would move them too. A new
    // relationship is added and only the selected frame is switched to it. The scratch copy keeps
    // `slide_rels` unedited for the comparison in rewrite_relationship_part.
    opc::RelationshipSet scratch = *slide_rels;
    const std::string new_id = opc::add_relationship(scratch, kChartRelationshipType, slide_target);
    slide_list = scratch.relationships.values();
    auto edit_tree = trees.tree({PartOwnerType::kSlide, slide_index});
    if (!edit_tree) return std::unexpected(edit_tree.error());
    pml::ShapeElement* frame = shape_at_path((*edit_tree)->children, at->shape_path);
    if (!frame || !frame->frame()) return std::unexpected(chart_error(kPhrase, "selected chart owner disappeared"));
    // The frame is written out, changed in one attribute value and read back, so the rest of its
    // content goes along unchanged.
    auto xml = pml::graphic_frame_to_xml(*frame->frame());
    if (!xml) return std::unexpected(chart_error(kPhrase, xml::to_string(xml.error())));
    auto retargeted = retarget_chart_frame_relationship(*xml, new_id);
    if (!retargeted) return std::unexpected(retargeted.error());
    auto back = pml::read_graphic_frame(*retargeted, {});
    if (!back) return std::unexpected(chart_error(kPhrase, xml::to_string(back.error())));
    frame->value = pml::ShapeElement{pml::Boxed<pml::GraphicFrameShape>(std::move(*back))}.value;
    trees.mark_changed({PartOwnerType::kSlide, slide_index});
  }
  // Both new sets are worked out before either is stored, because `chart_rels` and `slide_rels`
  // point into the package that the calls below change.
  auto new_chart_rels = rewrite_relationship_part(*chart_rels, chart_list);
  if (!new_chart_rels) return std::unexpected(new_chart_rels.error());
  auto new_slide_rels = rewrite_relationship_part(*slide_rels, slide_list);
  if (!new_slide_rels) return std::unexpected(new_slide_rels.error());
  opc::set_part_relationships(package, slide_part, std::move(*new_slide_rels));
  opc::set_part_bytes(package, chart_name, std::move(chart_bytes));
  // Without new bytes `workbook_name` is still the existing part, whose content is left alone.
  if (workbook_bytes) opc::set_part_bytes(package, workbook_name, std::move(*workbook_bytes));
  opc::set_part_relationships(package, chart_name, std::move(*new_chart_rels));
  opc::set_override_content_type(package.content_types, chart_name, kChartContentType);
  opc::set_override_content_type(package.content_types, workbook_name, kWorkbookContentType);
  if (auto stored = trees.store(); !stored) return std::unexpected(stored.error());
  // The old names are offered for removal only now, since whether anything still refers to them
  // depends on the relationships and the slide tree stored above.
  prune_unreferenced_parts(package, {at->chart_part_name, at->workbook_part_name});
  return commit_staged_edit(p, std::move(copy));
}

Result<bool> replace_chart_data_core(Presentation& p, uint64_t slide_index, uint32_t shape_id,
                                     const chart::ChartDataInput& data) {
  auto at = locate_chart_workbook(p, slide_index, shape_id, "replace chart data");
  if (!at) return std::unexpected(at.error());
  // These views look into the package of `p`, so they are used before publish_chart_parts, which
  // may replace its content.
  const std::string_view chart = *opc::part_bytes(p.package, at->chart_part_name);
  const std::string_view workbook = *opc::part_bytes(p.package, at->workbook_part_name);
  auto replaced = chart::replace_chart_data(chart, workbook, data);
  if (!replaced) return std::unexpected(chart_error("replace chart data", chart::to_string(replaced.error())));
  // Without this test an edit that changes nothing would still split a shared chart into its own
  // parts and commit.
  if (replaced->chart_part == chart && replaced->workbook == workbook) return false;
  auto published = publish_chart_parts(p, slide_index, shape_id, std::move(replaced->chart_part),
                                       std::move(replaced->workbook));
  if (!published) return std::unexpected(std::move(published.error()));
  return true;
}

Result<bool> set_chart_legend_core(Presentation& p, uint64_t slide_index, uint32_t shape_id,
                                   const chart::LegendEdit& edit) {
  auto at = locate_chart_workbook(p, slide_index, shape_id, "set chart legend");
  if (!at) return std::unexpected(at.error());
  const std::string_view chart = *opc::part_bytes(p.package, at->chart_part_name);
  auto edited = chart::apply_legend_edit(chart, edit);
  if (!edited) return std::unexpected(chart_error("Chart legend", chart::to_string(edited.error())));
  if (*edited == chart) return false;
  // No workbook bytes are passed, so a shared chart gets a new chart part that points to the same
  // workbook. A later data edit sees the workbook referenced twice and separates it then.
  auto published = publish_chart_parts(p, slide_index, shape_id, std::move(*edited), std::nullopt);
  if (!published) return std::unexpected(std::move(published.error()));
  return true;
}

Result<pml::ShapeElement> add_chart_core(Presentation& p, uint64_t slide_index, chart::ChartKind kind,
                                         int64_t left, int64_t top, int64_t width, int64_t height,
                                         const chart::ChartDataInput& data) {
  constexpr std::string_view kPhrase = "add chart";
  // Checked before the index is used on the slide list below.
  if (slide_index >= p.slides->size())
    return std::unexpected(
        PresentationError(error_fields::UnknownSlideIndex{slide_index, p.slides->size()}));
  // Only the size is limited; the position may be zero or negative, which places the frame partly
  // or wholly off the slide.
  if (width < 1 || height < 1)
    return std::unexpected(chart_error(kPhrase, "chart width and height must be positive"));
  Presentation copy = p;
  ShapeTreeSession trees(copy);
  auto tree = trees.tree({PartOwnerType::kSlide, slide_index});
  if (!tree) return std::unexpected(tree.error());
  pml::UsedShapeIds used = used_shape_ids(copy, {PartOwnerType::kSlide, slide_index}, **tree);
  auto id = pml::draw_shape_id(used);
  if (!id) return std::unexpected(chart_error(kPhrase, xml::to_string(id.error())));
  opc::OpcPackage& package = copy.package;
  // Both names are chosen before the relationships below are added, since a relationship set
  // stored under a name makes that name count as taken.
  const std::string chart_name = next_numbered_part_name(package, kChartPrefix, kChartSuffix);
  const std::string workbook_name = next_numbered_part_name(package, kWorkbookPrefix, kWorkbookSuffix);
  const std::string& slide_part = (*copy.slides)[slide_index].part_name;
  const std::string chart_rel = opc::add_relationship(opc::part_relationships_entry(package, slide_part),
                                                      kChartRelationshipType,
                                                      relative_part_reference(slide_part, chart_name));
  // Added before the chart is built, because the chart XML has to contain this id to refer to its
  // workbook.
  const std::string workbook_rel =
      opc::add_relationship(opc::part_relationships_entry(package, chart_name), kWorkbookRelationshipType,
                            relative_part_reference(chart_name, workbook_name));
  auto parts = chart::build_chart_space(kind, data, workbook_rel);
  if (!parts) return std::unexpected(chart_error(kPhrase, chart::to_string(parts.error())));
  if (chart_rel.empty())
    return std::unexpected(
        chart_error(kPhrase, "invalid value: a chart graphic frame requires a relationship id"));
  const std::string ids = std::to_string(*id);
  // Position and size are written unchanged, so they must be in the unit DrawingML uses here, the
  // EMU, with 914400 to the inch.
  std::string frame_xml = "<p:graphicFrame><p:nvGraphicFramePr><p:cNvPr id=\"" + ids + "\" name=\"" +
                          escape_xml("Chart " + ids) +
                          "\"/><p:cNvGraphicFramePr/><p:nvPr/></p:nvGraphicFramePr><p:xfrm><a:off x=\"" +
                          std::to_string(left) + "\" y=\"" + std::to_string(top) + "\"/><a:ext cx=\"" +
                          std::to_string(width) + "\" cy=\"" + std::to_string(height) +
                          "\"/></p:xfrm><a:graphic><a:graphicData uri=\"" + std::string(kChartNs) +
                          "\"><c:chart xmlns:c=\"" + std::string(kChartNs) + "\" xmlns:r=\"" +
                          std::string(xml::kRelationshipsNamespace) + "\" r:id=\"" + escape_xml(chart_rel) +
                          "\"/></a:graphicData></a:graphic></p:graphicFrame>";
  // The text uses the prefixes p and a without declaring them, so the reader is given their
  // bindings; c and r are declared on the chart element itself.
  const pml::NamespaceBindings in_force{{"p", std::string(kPmlNs)}, {"a", std::string(kDmlNs)},
                                        {"r", std::string(xml::kRelationshipsNamespace)}};
  auto frame = pml::read_graphic_frame(frame_xml, in_force);
  if (!frame) return std::unexpected(chart_error(kPhrase, xml::to_string(frame.error())));
  // The written XML is thrown away. The call makes a frame that cannot be written fail here, under
  // this phrase and before it enters the tree.
  if (auto check = pml::graphic_frame_to_xml(*frame); !check)
    return std::unexpected(chart_error(kPhrase, xml::to_string(check.error())));
  opc::set_part_bytes(package, chart_name, std::move(parts->chart_part));
  opc::set_part_bytes(package, workbook_name, std::move(parts->workbook));
  opc::set_override_content_type(package.content_types, chart_name, kChartContentType);
  opc::set_override_content_type(package.content_types, workbook_name, kWorkbookContentType);
  pml::ShapeElement element{pml::Boxed<pml::GraphicFrameShape>(std::move(*frame))};
  // Kept as a value of its own, because `copy` is moved away by the commit before the function
  // returns it.
  pml::ShapeElement stored = pml::insert_shape_element(**tree, std::move(element));
  trees.mark_changed({PartOwnerType::kSlide, slide_index});
  // Tree edits are held in the session, so they have to be stored before `copy` is handed to the
  // commit.
  if (auto s = trees.store(); !s) return std::unexpected(s.error());
  if (auto done = commit_staged_edit(p, std::move(copy)); !done) return std::unexpected(done.error());
  return stored;
}

}  // namespace quarn::core
