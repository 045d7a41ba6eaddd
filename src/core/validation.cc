/*
 * Walks a presentation model and its package and gathers what breaks the expected structure as
 * typed issues. Each check appends through add to a shared Lists, one bucket for each issue type,
 * and validate_presentation joins the buckets at the end. The relationship checks read XML from
 * model_part_bytes, which writes the current models, so they see edits not yet in the package
 * bytes. They also fill a set of referenced part names that the orphan media check needs, so they
 * must run first. Input that cannot be read yields fewer issues, not an error.
 */
#include "core/validation.hh"

#include <algorithm>
#include <array>
#include <set>
#include <unordered_set>

#include "core/package_relations.hh"
#include "opc/ascii_case.hh"
#include "opc/content_types.hh"
#include "opc/part_name.hh"
#include "pml/custom_show_slide_ref.hh"
#include "pml/shape_id.hh"
#include "pml/slide_part_shape_tree.hh"
#include "pml/slide_writer.hh"
#include "xml/attributes.hh"
#include "xml/namespace_scope.hh"
#include "xml/payload.hh"

namespace quarn::core {
namespace {

// Compared with the resolved namespace of an element, so the prefix a part chooses does not
// matter.
constexpr std::string_view kPresentationNamespace =
    "http://schemas.openxmlformats.org/presentationml/2006/main";

// Indexed by the variant index of an issue, so the order must follow the alternatives of
// ValidationIssue. Swapping two entries still compiles and gives issues the wrong kind.
constexpr std::array<std::string_view, 14> kKinds = {
    "duplicate_shape_id",  "slide_id_out_of_range",  "duplicate_slide_id",
    "missing_content_type_override", "dangling_content_type_override",
    "dangling_relationship", "unreachable_relationship_target",
    "empty_text_body",     "duplicate_placeholder_idx", "orphan_media",
    "custom_show_reference", "missing_layout_rel", "missing_theme_rel",
    "unreadable_timing_target",
};

// Builds one line such as DuplicateShapeId { slide: 0, id: 5 } through chained calls. done() adds
// the closing brace, so it comes last.
class Fields {
 public:
  explicit Fields(const char* name) : out_(name) { out_ += " { "; }
  Fields& num(const char* field, uint64_t value) { return raw(field, std::to_string(value)); }
  Fields& text(const char* field, std::string_view value) {
    std::string quoted = "\"";
    // The unsigned type matters: as signed chars, bytes from 0x80 up would be negative, pass the c
    // < 0x20 test and be escaped. This way UTF-8 sequences go through unchanged.
    for (unsigned char c : value) {
      switch (c) {
        case '\\': quoted += "\\\\"; break;
        case '"': quoted += "\\\""; break;
        case '\t': quoted += "\\t"; break;
        case '\r': quoted += "\\r"; break;
        case '\n': quoted += "\\n"; break;
        default:
          if (c < 0x20 || c == 0x7f) {
            char buffer[12];
            std::snprintf(buffer, sizeof buffer, "\\u{%x}", c);
            quoted += buffer;
          } else {
            quoted += char(c);
          }
      }
    }
    quoted += '"';
    return raw(field, quoted);
  }
  std::string done() { return out_ + " }"; }

 private:
  // Appends the value as given, so text() has to quote and escape beforehand. first_ keeps the
  // comma off the first field.
  Fields& raw(const char* field, const std::string& value) {
    if (!first_) out_ += ", ";
    first_ = false;
    out_ += field;
    out_ += ": ";
    out_ += value;
    return *this;
  }
  std::string out_;
  bool first_ = true;
};

using Lists = std::array<std::vector<ValidationIssue>, std::variant_size_v<ValidationIssue>>;
// Catches an alternative added without a kind name, or the reverse. It compares the counts only,
// not the order.
static_assert(kKinds.size() == std::variant_size_v<ValidationIssue>);

// Files the issue under its variant index. A check can therefore raise several types in mixed
// order, and each type still comes out together, in the order it was found.
template <class T>
void add(Lists& lists, T value) {
  ValidationIssue issue(std::move(value));
  lists[issue.index()].push_back(std::move(issue));
}

// Visits each slide's shapes in document order with an explicit stack instead of recursion, so
// deep groups do not use up the call stack. The id sets are created anew for each slide: the same
// shape id on two slides is no duplicate.
void check_shapes(const Presentation& p, Lists& lists) {
  for (uint64_t s = 0; s < p.slides.size(); ++s) {
    auto shared = pml::shared_shape_tree(p.slides[s].slide.get().common);
    if (!shared) continue;
    const pml::GroupShape* tree = shared->get();
    std::unordered_set<uint32_t> ids;
    std::unordered_set<uint32_t> idxs;
    // The tree's own id takes part, so a shape that repeats it is reported.
    if (tree->non_visual.id) ids.insert(*tree->non_visual.id);
    std::vector<const pml::ShapeElement*> stack;
    auto push_all = [&](const std::vector<pml::ShapeElement>& children) {
      // Pushed in reverse so that the first child is popped first. The stack holds pointers into
      // the model, which stay valid because nothing here changes it.
      for (auto it = children.rbegin(); it != children.rend(); ++it) stack.push_back(&*it);
    };
    push_all(tree->children);
    uint64_t k = 0;
    while (!stack.empty()) {
      const pml::ShapeElement* element = stack.back();
      stack.pop_back();
      // Groups and alternate content take a position too. For A, a group of B and C, then D, the
      // positions are A 0, group 1, B 2, C 3, D 4. An EmptyTextBody issue names its shape by this
      // number.
      uint64_t position = k++;
      // Alternate content carries no id of its own: its branch's shapes do.
      auto id = element->alternate() ? std::nullopt : pml::parse_shape_id_attribute(*element);
      // An id that occurs three times is reported twice, once for each occurrence after the first.
      if (id) {
        if (!ids.insert(*id).second) add(lists, issue::DuplicateShapeId{s, *id});
      }
      const pml::PlaceholderRef* placeholder = nullptr;
      if (const auto* sp = element->sp()) {
        // A shape with no text body at all is accepted; only a body that is present and has no
        // paragraphs counts.
        if (sp->text_body && (*sp->text_body)->paragraphs.empty()) {
          add(lists, issue::EmptyTextBody{s, position});
        }
        if (sp->non_visual.placeholder) placeholder = &*sp->non_visual.placeholder;
      } else if (const auto* pic = element->pic()) {
        if (pic->non_visual.placeholder) placeholder = &*pic->non_visual.placeholder;
      } else if (const auto* group = element->group()) {
        push_all(group->children);
      } else if (const auto* alternate = element->alternate()) {
        // Of the alternate content, the fallback's shapes are the ones walked, and they share the
        // slide's id and idx sets. Without a fallback the element still uses up its position.
        if (alternate->fallback) push_all(*alternate->fallback);
      }
      // An idx of 4294967295 is exempt, so several placeholders on a slide may carry it without an
      // issue.
      if (placeholder && placeholder->idx && *placeholder->idx != 4294967295u) {
        if (!idxs.insert(*placeholder->idx).second) {
          add(lists, issue::DuplicatePlaceholderIdx{s, *placeholder->idx});
        }
      }
    }
  }
}

// Both tests run on each slide, so one entry can raise both issues: two slides with id 100 give
// two range issues and one duplicate.
void check_slide_ids(const Presentation& p, Lists& lists) {
  std::unordered_set<uint32_t> seen;
  const auto& slides = p.presentation_part.get().slides;
  for (uint64_t i = 0; i < slides.size(); ++i) {
    uint32_t id = slides[i].id;
    // The signed cast checks both ends at once. Ids from 2147483648 up turn negative and so fall
    // under 255 as well, which leaves 256 to 2147483647 as the accepted range.
    if (int32_t(id) <= 255) add(lists, issue::SlideIdOutOfRange{i, id});
    if (!seen.insert(id).second) add(lists, issue::DuplicateSlideId{id});
  }
}

// Sorting makes the order of the issues independent of how the package stores its parts.
std::vector<std::string> sorted_part_names(const opc::OpcPackage& package) {
  std::vector<std::string> names;
  for (const auto& [name, bytes] : package.parts) names.push_back(name);
  std::sort(names.begin(), names.end());
  return names;
}

// Every entry written but the content types themselves needs a type: the
// parts and the relationship parts alike. An Override must name one of them.
void check_content_types(const opc::OpcPackage& package, Lists& lists) {
  std::vector<std::string> names = sorted_part_names(package);
  // The package's own relationship part is added by hand, since the loop below covers only the
  // sets that belong to parts.
  names.push_back("/_rels/.rels");
  for (const auto& [source, set] : package.part_relationship_sets) {
    names.push_back(opc::rels_part_name_of_source(source));
  }
  // Sorted again because the relationship part names were appended behind the sorted part names.
  std::sort(names.begin(), names.end());
  const opc::ContentTypeLookup types(package.content_types);
  for (const std::string& name : names) {
    if (!types.content_type_of(name)) add(lists, issue::MissingContentTypeOverride{name});
  }
  std::vector<std::string> overrides;
  for (const auto& [name, type] : package.content_types->overrides) {
    if (!opc::writes_entry(package, name)) overrides.push_back(name);
  }
  std::sort(overrides.begin(), overrides.end());
  for (std::string& name : overrides) add(lists, issue::DanglingContentTypeOverride{std::move(name)});
}

// Compares a part's relationships with its XML in both directions, then resolves each internal
// target. Without XML, or when the scan fails, the comparison is skipped but the targets are still
// checked and recorded in referenced.
void check_part_relationships(std::string_view source, const std::optional<std::string>& xml_bytes,
                              const opc::RelationshipList& relationships,
                              const opc::OpcPackage& package,
                              std::unordered_set<std::string>& referenced, Lists& lists) {
  // Empty optional means the XML was not scanned; an empty vector means it was scanned and uses no
  // ids. Only the second allows a relationship to be called unused.
  std::optional<std::vector<std::string>> ids;
  bool namespace_present = false;
  if (xml_bytes) {
    auto scanned = xml::referenced_relationship_ids(*xml_bytes);
    if (scanned) ids = std::move(*scanned);
    // A plain text search over the whole part. If the namespace does not occur, no relationship of
    // the part is reported as unused.
    namespace_present = xml_bytes->find(xml::kRelationshipsNamespace) != std::string::npos;
  }
  if (ids) {
    std::unordered_set<std::string_view> known;
    for (const auto& r : relationships) known.insert(r.id);
    // Limits the issues to one for each unknown id, however often the XML uses it. The sets hold
    // views into ids and relationships, so neither may change while they live.
    std::unordered_set<std::string_view> reported;
    for (const std::string& id : *ids) {
      if (known.contains(id) || !reported.insert(id).second) continue;
      // No relationship exists to supply a target, so the id fills that field too. The opposite
      // case below gives the relationship's real target.
      add(lists, issue::DanglingRelationship{std::string(source), id, id});
    }
    if (namespace_present) {
      std::unordered_set<std::string_view> used(ids->begin(), ids->end());
      for (const auto& r : relationships) {
        // Limited to types that the XML has to point at. A slide's layout relationship, for
        // example, is not one of them and raises nothing when its id goes unused.
        if (relationship_type_requires_reference(r.rel_type) && !used.contains(r.id)) {
          add(lists, issue::DanglingRelationship{std::string(source), r.id, r.target});
        }
      }
    }
  }
  for (const auto& r : relationships) {
    // External targets lie outside the package, so there is no part to find, and they do not count
    // as references to media.
    if (opc::relationship_is_external(r)) continue;
    std::string resolved = opc::relationship_target_part(source, r.target);
    // Folded to lower case because check_orphan_media looks names up in that form. Recorded before
    // the lookup, whether or not the part exists.
    referenced.insert(opc::ascii_lowercase(resolved));
    if (opc::resolve_part_data_key(package, resolved) == nullptr) {
      add(lists, issue::UnreachableRelationshipTarget{std::string(source), resolved});
    }
  }
}

void check_relationships(const Presentation& p, Lists& lists,
                         std::unordered_set<std::string>& referenced) {
  // The package's relationships have no XML that uses their ids, so only their targets are
  // checked.
  check_part_relationships("/", std::nullopt, p.package.package_relationships.relationships,
                           p.package, referenced, lists);
  std::vector<std::string> sources = sorted_part_names(p.package);
  // Sources of relationship sets are added so that a set whose part is absent is checked as well.
  // Most names then occur twice, and std::unique drops repeats only when they are adjacent, hence
  // the sort.
  for (const auto& [source, set] : p.package.part_relationship_sets) sources.push_back(source);
  std::sort(sources.begin(), sources.end());
  sources.erase(std::unique(sources.begin(), sources.end()), sources.end());
  // Stands in for a part without a relationship set. Its XML is still scanned, and each distinct
  // id it uses is then reported.
  static const std::vector<opc::Relationship> kNone;
  for (const std::string& source : sources) {
    const opc::RelationshipSet* set = opc::part_relationships(p.package, source);
    check_part_relationships(source, model_part_bytes(p, source), set ? set->relationships : kNone,
                             p.package, referenced, lists);
  }
}

// Needs referenced complete, from all sources. The comparison uses the folded name, while the
// issue carries the name as the package spells it.
void check_orphan_media(const Presentation& p, const std::unordered_set<std::string>& referenced,
                        Lists& lists) {
  for (const std::string& name : sorted_part_names(p.package)) {
    std::string folded = opc::ascii_lowercase(name);
    if (folded.starts_with("/ppt/media/") && !referenced.contains(folded)) {
      add(lists, issue::OrphanMedia{name});
    }
  }
}

// Turns a relationship id into the number to report: rId12 gives 12 and rId+7 gives 7. Other forms
// give 0, as do a bare rId and rId4294967296, which exceeds 32 bits. Checking the limit after each
// digit keeps the 64-bit sum from overflowing.
uint32_t custom_show_slide_id(std::string_view value) {
  if (!value.starts_with("rId")) return 0;
  value.remove_prefix(3);
  if (value.starts_with('+')) value.remove_prefix(1);
  if (value.empty()) return 0;
  uint64_t n = 0;
  for (char c : value) {
    if (c < '0' || c > '9') return 0;
    n = n * 10 + uint64_t(c - '0');
    if (n > 0xffffffffull) return 0;
  }
  return uint32_t(n);
}

// Streams the main part's XML and collects the slide references inside the custom show list.
// Nothing is reported until the whole part has been read, so a read error at any point drops the
// check instead of leaving half its issues.
void check_custom_shows(const Presentation& p, Lists& lists) {
  std::unordered_set<std::string> slide_rids;
  for (const auto& entry : p.presentation_part.get().slides) slide_rids.insert(entry.relationship_id);
  auto bytes = model_part_bytes(p, p.main_part_name);
  if (!bytes) return;
  xml::Reader reader(*bytes);
  xml::NamespaceStack scopes;
  size_t list_depth = 0;  // open elements at the custom-show list's start, 0 outside
  std::vector<std::string> values;
  bool saw_root = false;
  for (;;) {
    auto event = reader.next();
    if (!event) return;
    if (event->kind == xml::EventKind::kEof) break;
    if (event->kind == xml::EventKind::kEnd) {
      // Must come before the pop, while the closing element still counts as open. With the list as
      // the second open element, list_depth is 2: a child closes at 3 and leaves it alone, the
      // list itself closes at 2 and resets it.
      if (list_depth != 0 && scopes.open_elements() == list_depth) list_depth = 0;
      if (!scopes.pop()) return;
      continue;
    }
    if (event->kind != xml::EventKind::kStart && event->kind != xml::EventKind::kEmpty) continue;
    saw_root = true;
    xml::StartTag tag = event->tag();
    xml::NamespaceScope scope;
    // An empty element has no end event to pop its scope. It therefore gets a derived scope that
    // is not pushed; otherwise the stack would stay unbalanced and the final check would discard
    // everything.
    if (event->kind == xml::EventKind::kStart) {
      auto pushed = scopes.push(tag, reader.version());
      if (!pushed) return;
      scope = **pushed;
    } else {
      auto derived = scopes.derive(tag, reader.version());
      if (!derived) return;
      scope = std::move(*derived);
    }
    auto ns = xml::resolve_element_namespace(scope, tag.name());
    std::string_view qname = tag.name();
    std::string_view local = xml::local_name_of(qname);
    bool starts_list = list_depth == 0 && ns == kPresentationNamespace && local == "custShowLst";
    // Taken after the push, so the depth includes the list element itself. An empty list leaves it
    // at 0, because nothing can follow inside it.
    if (starts_list && event->kind == xml::EventKind::kStart) list_depth = scopes.open_elements();
    if (list_depth == 0 && !starts_list) continue;
    if (!pml::read_custom_show_slide_ref(tag, scope, values, reader.version())) return;
  }
  // A part without a root, or one that ends with elements still open, is treated like a read
  // error.
  if (!saw_root || scopes.open_elements() != 0) return;
  for (const std::string& value : values) {
    if (!slide_rids.contains(value)) add(lists, issue::CustomShowReference{custom_show_slide_id(value)});
  }
}

// Exactly one internal layout relationship is required, so a slide with two raises the same issue
// as a slide with none.
void check_layout_relationships(const Presentation& p, Lists& lists) {
  for (uint64_t s = 0; s < p.slides.size(); ++s) {
    const opc::RelationshipSet* set = opc::part_relationships(p.package, p.slides[s].part_name);
    size_t count = 0;
    if (set != nullptr) {
      for (const auto& r : set->relationships) {
        if (r.rel_type == rel_type::kSlideLayout && !opc::relationship_is_external(r)) ++count;
      }
    }
    if (count != 1) add(lists, issue::MissingLayoutRel{s});
  }
}

// Follows the main part's relationship to the master, then looks for a theme among the master's
// own. A break at any step gives the same single issue, with the index from the presentation's
// master list. Unlike the layout check, more than one match is accepted.
void check_theme_relationships(const Presentation& p, Lists& lists) {
  const opc::RelationshipSet* main = opc::part_relationships(p.package, p.main_part_name);
  const auto& masters = p.presentation_part.get().slide_masters;
  for (uint64_t m = 0; m < masters.size(); ++m) {
    const opc::Relationship* r =
        main ? opc::find_relationship_by_id(main->relationships, masters[m].relationship_id) : nullptr;
    bool found = false;
    if (r != nullptr) {
      std::string master = opc::resolve_relationship_target(p.main_part_name, r->target);
      const opc::RelationshipSet* set = opc::part_relationships(p.package, master);
      if (set != nullptr) {
        for (const auto& t : set->relationships) {
          if (t.rel_type == rel_type::kTheme && !opc::relationship_is_external(t)) found = true;
        }
      }
    }
    if (!found) add(lists, issue::MissingThemeRel{m});
  }
}

// Reports the timing nodes in document order, then the build entries. The recorded reason doubles
// as the flag: an empty one means there is nothing to report.
void check_timing_targets(std::string_view part, const pml::Timing* timing, Lists& lists) {
  if (timing == nullptr) return;
  std::vector<const pml::TimeNode*> stack;
  for (auto it = timing->time_nodes.rbegin(); it != timing->time_nodes.rend(); ++it) stack.push_back(&*it);
  while (!stack.empty()) {
    const pml::TimeNode* node = stack.back();
    stack.pop_back();
    if (const auto* kept = std::get_if<pml::OpaqueNode>(&node->value)) {
      if (!kept->unread_target.empty()) {
        add(lists, issue::UnreadableTimingTarget{std::string(part), kept->unread_target});
      }
      // An opaque node is a leaf for this walk, with or without an issue.
      continue;
    }
    const auto& children = node->common()->children;
    for (auto it = children.rbegin(); it != children.rend(); ++it) stack.push_back(&*it);
  }
  for (const pml::BuildEntry& entry : timing->build_entries) {
    if (!entry.unread_shape_id.empty()) {
      add(lists, issue::UnreadableTimingTarget{std::string(part), entry.unread_shape_id});
    }
  }
}

// Slides, then layouts, then masters, each in list order.
void check_timings(const Presentation& p, Lists& lists) {
  // Takes the part by reference because the result points into it; a copy would be gone when the
  // lambda returns.
  auto timing_of = [](const auto& part) { return part.timing ? &*part.timing : nullptr; };
  for (const SlideEntry& slide : p.slides) check_timing_targets(slide.part_name, timing_of(slide.slide.get()), lists);
  for (const LayoutEntry& layout : p.layouts) {
    check_timing_targets(layout.part_name, timing_of(layout.layout.get()), lists);
  }
  for (const MasterEntry& master : p.masters) {
    // A failed master has no model to hand out, so it must be skipped before std::get<0>.
    if (master.failed()) continue;
    check_timing_targets(master.part_name, timing_of(std::get<0>(master.master).get()), lists);
  }
}

}  // namespace

// The view refers to a string literal and stays valid after the issue is gone.
std::string_view validation_issue_kind(const ValidationIssue& issue) { return kKinds[issue.index()]; }

// The visitor has one overload for each alternative, so adding an issue type without its text does
// not compile.
std::string validation_issue_text(const ValidationIssue& v) {
  struct Visitor {
    std::string operator()(const issue::DuplicateShapeId& i) {
      return Fields("DuplicateShapeId").num("slide", i.slide).num("id", i.id).done();
    }
    std::string operator()(const issue::SlideIdOutOfRange& i) {
      return Fields("SlideIdOutOfRange").num("slide", i.slide).num("id", i.id).done();
    }
    std::string operator()(const issue::DuplicateSlideId& i) {
      return Fields("DuplicateSlideId").num("id", i.id).done();
    }
    std::string operator()(const issue::MissingContentTypeOverride& i) {
      return Fields("MissingContentTypeOverride").text("part", i.part).done();
    }
    std::string operator()(const issue::DanglingContentTypeOverride& i) {
      return Fields("DanglingContentTypeOverride").text("part", i.part).done();
    }
    // For an id without a relationship, r_id and target read the same: DanglingRelationship {
    // part: "/a.xml", r_id: "rId3", target: "rId3" }.
    std::string operator()(const issue::DanglingRelationship& i) {
      return Fields("DanglingRelationship")
          .text("part", i.part)
          .text("r_id", i.r_id)
          .text("target", i.target)
          .done();
    }
    std::string operator()(const issue::UnreachableRelationshipTarget& i) {
      return Fields("UnreachableRelationshipTarget").text("part", i.part).text("target", i.target).done();
    }
    std::string operator()(const issue::EmptyTextBody& i) {
      return Fields("EmptyTextBody").num("slide", i.slide).num("shape", i.shape).done();
    }
    std::string operator()(const issue::DuplicatePlaceholderIdx& i) {
      return Fields("DuplicatePlaceholderIdx").num("slide", i.slide).num("idx", i.idx).done();
    }
    std::string operator()(const issue::OrphanMedia& i) {
      return Fields("OrphanMedia").text("part", i.part).done();
    }
    std::string operator()(const issue::CustomShowReference& i) {
      return Fields("CustomShowReference").num("slide_id", i.slide_id).done();
    }
    std::string operator()(const issue::MissingLayoutRel& i) {
      return Fields("MissingLayoutRel").num("slide", i.slide).done();
    }
    std::string operator()(const issue::MissingThemeRel& i) {
      return Fields("MissingThemeRel").num("master", i.master).done();
    }
    std::string operator()(const issue::UnreadableTimingTarget& i) {
      return Fields("UnreadableTimingTarget").text("part", i.part).text("reason", i.reason).done();
    }
  };
  return std::visit(Visitor{}, v);
}

bool relationship_type_requires_reference(std::string_view type) {
  constexpr std::string_view kBase = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
  for (std::string_view exact : {"image", "chart", "hyperlink"}) {
    // Equal length plus matching start and end means the type is exactly base and name, without
    // building the joined string.
    if (type.size() == kBase.size() + exact.size() && type.starts_with(kBase) && type.ends_with(exact)) {
      return true;
    }
  }
  // These match under any base, by their ending alone. The leading slash makes the name a whole
  // last segment, so a type ending in /myvideo does not match.
  for (std::string_view ending : {"/audio", "/video", "/oleObject", "/diagramData"}) {
    if (type.size() >= ending.size() && type.ends_with(ending)) return true;
  }
  return false;
}

// Looks for a model that owns the name and writes it, and falls back to the package bytes. The
// main part, slides and notes are always written from their models; masters, layouts and themes
// only when modified.
std::optional<std::string> model_part_bytes(const Presentation& p, std::string_view name) {
  // Drops the error of a failed write. The caller gets no bytes then, not the older ones from the
  // package.
  auto from = [](auto result) -> std::optional<std::string> {
    if (!result) return std::nullopt;
    return std::move(*result);
  };
  if (opc::same_part_name(name, p.main_part_name)) return from(pml::write_presentation(p.presentation_part.get()));
  for (const SlideEntry& slide : p.slides) {
    if (opc::same_part_name(name, slide.part_name)) return from(pml::write_parsed_slide(slide.slide.get()));
  }
  for (const SlideEntry& slide : p.slides) {
    if (slide.notes && opc::same_part_name(name, slide.notes->part_name)) {
      return from(pml::write_notes_slide(slide.notes->notes.get()));
    }
  }
  for (const MasterEntry& master : p.masters) {
    if (master.modified && opc::same_part_name(name, master.part_name)) {
      // There is no model to write, and the package bytes would not show the modification, so the
      // answer is empty.
      if (master.failed()) return std::nullopt;
      return from(pml::write_master_part(std::get<0>(master.master).get()));
    }
  }
  for (const LayoutEntry& layout : p.layouts) {
    if (layout.modified && opc::same_part_name(name, layout.part_name)) {
      return from(pml::write_layout_part(layout.layout.get()));
    }
  }
  for (const ThemeEntry& theme : p.themes) {
    if (theme.modified && opc::same_part_name(name, theme.part_name)) return from(dml::write_theme(*theme.theme));
  }
  auto bytes = opc::part_bytes(p.package, name);
  if (!bytes) return std::nullopt;
  return std::string(*bytes);
}

// check_relationships has to precede check_orphan_media, which would otherwise see an empty set
// and report all media. The other checks can run in any order, since the buckets decide where
// their issues end up.
std::vector<ValidationIssue> validate_presentation(const Presentation& p) {
  Lists lists;
  check_shapes(p, lists);
  check_slide_ids(p, lists);
  check_content_types(p.package, lists);
  std::unordered_set<std::string> referenced;
  check_relationships(p, lists, referenced);
  check_orphan_media(p, referenced, lists);
  check_custom_shows(p, lists);
  check_layout_relationships(p, lists);
  check_theme_relationships(p, lists);
  check_timings(p, lists);
  std::vector<ValidationIssue> all;
  // Joins the buckets by variant index, moving the issues out; lists is not used afterwards.
  for (auto& list : lists) {
    for (auto& issue : list) all.push_back(std::move(issue));
  }
  return all;
}

}  // namespace quarn::core
