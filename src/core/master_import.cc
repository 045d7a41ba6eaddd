/*
 * Copies one slide master, with its theme, layouts and images, from one presentation into another.
 * The work runs in phases: the source package is built and the selected parts are checked, new ids
 * and part names are chosen, the parts are written with their relationships retargeted, and last
 * the presentation part and the in-memory record learn of the new master. Two text helpers edit
 * the XML by byte offsets, so the rest of each document keeps its bytes, and both read their
 * result back before returning it. The maps from old relationship ids to new layout ids and from
 * old part names to new ones tie the phases together, so both must be complete before any part is
 * copied.
 */
#include "core/master_import.hh"

#include <algorithm>
#include <optional>
#include <set>

#include "core/build.hh"
#include "core/content_types.hh"
#include "core/master_lookup.hh"
#include "core/media_store.hh"
#include "core/package_relations.hh"
#include "core/properties_owner.hh"
#include "core/relationship_splice.hh"
#include "opc/content_types.hh"
#include "opc/part_name.hh"
#include "pml/layout_id_list.hh"
#include "pml/presentation_part.hh"
#include "pml/slide_reader.hh"
#include "xml/decode.hh"
#include "xml/namespace_scope.hh"
#include "xml/payload.hh"
#include "xml/tokenizer.hh"
#include "xml/writer.hh"

namespace quarn::core {
namespace {

constexpr const char* kMasterImportOperation = "import master";
constexpr std::string_view kMasterImportPresentationMl = "http://schemas.openxmlformats.org/presentationml/2006/main";
// The search for the largest used id starts here, so the first new id is at least 2147483648 even
// when the destination holds no ids.
constexpr uint32_t kIdBase = 2147483647u;

// Refusals share this one operation name; the reason text alone tells them apart.
PresentationError master_import_refused(std::string reason) {
  return PresentationError::shape_mutation(kMasterImportOperation, std::move(reason));
}

// The scope of a tag: pushed for a start tag, derived for an empty one.
xml::Result<xml::NamespaceScope> tag_scope(xml::NamespaceStack& scopes, const xml::Event& event,
                                           xml::XmlVersion version) {
  // An empty tag has no end event that would pop its scope. Pushing it would leave the stack one
  // level too deep and make later names resolve against the wrong declarations.
  const xml::StartTag tag = event.tag();
  if (event.kind == xml::EventKind::kEmpty) return scopes.derive(tag, version);
  auto pushed = scopes.push(tag, version);
  if (!pushed) return std::unexpected(std::move(pushed.error()));
  return **pushed;
}

// The match is on the namespace address and the local name, so a document that binds
// PresentationML to a prefix other than p, or to none, is read the same way.
bool is_pml(const xml::NamespaceScope& scope, std::string_view qname, std::string_view local) {
  auto uri = xml::resolve_element_namespace(scope, qname);
  return uri && *uri == kMasterImportPresentationMl && xml::local_name_of(qname) == local;
}

// One pending edit, with its span in byte offsets of the text as it was read. For an added id the
// span is empty and marks an insertion point.
struct IdReplacement {
  xml::ByteSpan span;
  uint32_t id = 0;
  bool added = false;  // an entry written without an id gains one after its name
};

// One p:sldLayoutId's r:id (decoded) and the span of its raw id value.
Result<void> read_layout_entry(const xml::StartTag& tag, const xml::NamespaceScope& scope,
                               xml::XmlVersion version, std::optional<std::string>& rid,
                               std::optional<xml::ByteSpan>& id_span) {
  std::string scratch;
  for (xml::Attributes it(tag);;) {
    auto next = it.next();
    if (!next) return std::unexpected(PresentationError::package(opc::OpcError::xml(xml::OxmlError(next.error()))));
    if (!*next) return {};
    const xml::Attribute& a = **next;
    // An entry has two attributes whose local name is id. The relationship id is told by its
    // namespace, whatever its prefix, and the numeric one by being written plainly as id.
    auto uri = xml::resolve_attribute_namespace(scope, a.name);
    if (uri && *uri == xml::kRelationshipsNamespace && xml::local_name_of(a.name) == "id") {
      auto value = xml::decode_attribute(a.raw_value, scratch, version, a.value_offset);
      if (!value) return std::unexpected(PresentationError::package(opc::OpcError::xml(xml::OxmlError(value.error()))));
      rid = std::string(*value);
    } else if (a.name == "id") {
      // The span is kept instead of the value, because the old number is not needed: it is
      // overwritten whatever it was.
      id_span = a.value_span();
    }
  }
}

}  // namespace

// Gives the layout entries of a master the new ids in `ids`, which is keyed by relationship id.
// One pass over the tags collects the edits and a second loop applies them to a copy. The list and
// the map must match exactly: an entry without a mapping, a repeated one or a mapping without an
// entry is refused.
Result<std::string> import_master_part(std::string_view master_xml, const LayoutIdMap& ids) {
  xml::Reader reader(master_xml);
  xml::NamespaceStack scopes;
  // Number of elements open before the current tag: the root is met at 0, its children at 1 and
  // the entries of the layout list at 2.
  size_t depth = 0;
  bool in_list = false;
  std::set<std::string> met;
  std::vector<IdReplacement> replacements;
  auto package_error = [](auto&& e) {
    return PresentationError::package(opc::OpcError::xml(xml::OxmlError(std::forward<decltype(e)>(e))));
  };
  for (;;) {
    auto event = reader.next();
    if (!event) return std::unexpected(package_error(event.error()));
    if (event->kind == xml::EventKind::kEof) break;
    if (event->is_element()) {
      auto scope = tag_scope(scopes, *event, reader.version());
      if (!scope) return std::unexpected(PresentationError::package(opc::OpcError::xml(scope.error())));
      const xml::StartTag tag = event->tag();
      if (depth == 0 && !is_pml(*scope, tag.name(), "sldMaster")) {
        return std::unexpected(master_import_refused("qualified master root is required"));
      }
      // Depth and name are both tested, so an element of the same name deeper in the tree, for
      // example inside an extension, does not open the list.
      if (depth == 1 && is_pml(*scope, tag.name(), "sldLayoutIdLst")) in_list = true;
      if (depth == 2 && in_list && is_pml(*scope, tag.name(), "sldLayoutId")) {
        std::optional<std::string> rid;
        std::optional<xml::ByteSpan> id_span;
        if (auto read = read_layout_entry(tag, *scope, reader.version(), rid, id_span); !read) {
          return std::unexpected(std::move(read.error()));
        }
        if (!rid) return std::unexpected(master_import_refused("layout relationship ID is absent"));
        auto mapped = ids.find(*rid);
        if (mapped == ids.end()) return std::unexpected(master_import_refused("layout list has an unsupported route"));
        // A repeated entry would give two list items the same new id, and it would also upset the
        // count compared after the loop.
        if (met.contains(*rid)) return std::unexpected(master_import_refused("duplicate layout relationship"));
        if (id_span) {
          replacements.push_back({*id_span, mapped->second});
        } else {
          // The offset just past the tag name. For `<p:sldLayoutId` starting at byte 100 the name
          // is 13 bytes long, so the attribute goes in at 100 + 1 + 13 = 114, before whatever
          // follows the name.
          const uint64_t after_name = tag.offset + 1 + tag.name_len;
          replacements.push_back({{after_name, after_name}, mapped->second, true});
        }
        met.insert(*rid);
      }
      // A list written as one empty tag holds nothing to renumber.
      if (event->kind == xml::EventKind::kEmpty) {
        // An empty list has no end event to clear the flag, so it is cleared here; otherwise the
        // children of the next sibling would count as its entries.
        if (depth == 1) in_list = false;
      } else {
        ++depth;
      }
    } else if (event->kind == xml::EventKind::kEnd) {
      scopes.pop();
      // Tested before the decrement: an end tag met at depth 2 closes a child of the root, which
      // is where the list sits. An entry written with a separate end tag closes at depth 3 and
      // leaves the flag set.
      if (depth == 2) in_list = false;
      if (depth > 0) --depth;
    }
  }
  // Each id in `met` was found in `ids` and is there once, so equal sizes mean that the whole map
  // was used.
  if (met.size() != ids.size()) return std::unexpected(master_import_refused("qualified layout inventory is incomplete"));
  // Edits run from the back of the text to the front. Writing 2147483649 over 256 adds seven bytes
  // and moves all that follows, so going forward would make the later spans wrong.
  std::ranges::sort(replacements, [](const IdReplacement& a, const IdReplacement& b) {
    return a.span.start > b.span.start;
  });
  std::string out(master_xml);
  for (const IdReplacement& r : replacements) {
    const std::string id = std::to_string(r.id);
    // An existing value is replaced between its quotes, while an added attribute brings its own
    // name, quotes and leading space.
    out.replace(r.span.start, r.span.size(), r.added ? " id=\"" + id + "\"" : id);
  }
  // Parsed only to prove that the edited text still reads as a master; the model is dropped and
  // the text returned.
  auto parsed = pml::parse_master_part(pml::SharedBytes(out));
  if (!parsed) return std::unexpected(master_import_refused(xml::to_string(parsed.error())));
  return out;
}

// Adds the master to the presentation's master list, as text. There are three cases: no list yet,
// a list written as one empty tag, and a list with content.
Result<std::string> add_master_id_entry(std::string_view presentation_xml, uint32_t master_id,
                                        std::string_view relationship_id) {
  auto owner = find_properties_owner(presentation_xml, kMasterImportPresentationMl, "presentation");
  if (!owner) return std::unexpected(std::move(owner.error()));
  const OwnerChild* list = nullptr;
  const OwnerChild* first_pml = nullptr;
  for (const OwnerChild& child : owner->children) {
    const bool pml = child.namespace_uri && *child.namespace_uri == kMasterImportPresentationMl;
    if (pml && !first_pml) first_pml = &child;
    if (pml && child.local_name == "sldMasterIdLst") {
      // With two lists there is no telling which one the entry belongs to, so the text is refused
      // before anything is inserted.
      if (list) return std::unexpected(master_import_refused("duplicate master ID lists"));
      list = &child;
    }
  }
  // The entry declares its own p and r prefixes, so it means the same whatever the surrounding
  // document binds them to.
  std::string entry = "<p:sldMasterId xmlns:p=\"" + std::string(kMasterImportPresentationMl) + "\" xmlns:r=\"" +
                      std::string(xml::kRelationshipsNamespace) + "\" id=\"" + std::to_string(master_id) +
                      "\" r:id=\"";
  xml::append_escaped_entities(entry, relationship_id);
  entry += "\"/>";
  std::string out(presentation_xml);
  if (!list) {
    // The master list comes first among the children of p:presentation in the schema, so a new one
    // goes before the first PresentationML child, or before the closing tag when there is none.
    const uint64_t at = first_pml ? first_pml->start : owner->closing_tag_start;
    out.insert(at, "<p:sldMasterIdLst xmlns:p=\"" + std::string(kMasterImportPresentationMl) + "\">" + entry +
                       "</p:sldMasterIdLst>");
  } else {
    std::string_view span = presentation_xml.substr(list->start, list->end - list->start);
    // This reader sees the list without its ancestors, so prefixes declared further out are
    // unknown to it. That does no harm here, as only the event kind, raw length and written name
    // are used.
    xml::Reader reader(span);
    auto first = reader.next();
    if (!first) return std::unexpected(PresentationError::package(opc::OpcError::xml(xml::OxmlError(first.error()))));
    if (first->kind == xml::EventKind::kEmpty) {
      // The two bytes `/>` give way to `>`, the entry and a closing tag. For a 19-byte
      // `<p:sldMasterIdLst/>` at offset 200, `tag_end` is 219 and bytes 217 and 218 are replaced.
      // The closing tag repeats the name as written, so the prefixes agree.
      const uint64_t tag_end = list->start + first->raw.size();
      out.replace(tag_end - 2, 2, ">" + entry + "</" + std::string(first->name()) + ">");
    } else if (first->kind == xml::EventKind::kStart) {
      // The last `</` in the span is the list's own closing tag, so the entry lands after the
      // existing ones. `out` is still an unedited copy here, which lets offsets into the input
      // serve for it too.
      size_t close = span.rfind("</");
      if (close == std::string_view::npos) return std::unexpected(master_import_refused("master list is incomplete"));
      out.insert(list->start + close, entry);
    } else {
      return std::unexpected(master_import_refused("master list root is unsupported"));
    }
  }
  if (auto read = pml::read_presentation(out); !read) {
    return std::unexpected(master_import_refused(xml::to_string(read.error())));
  }
  return out;
}

namespace {

enum class Role : uint8_t { kMaster, kTheme, kLayout };

// What a part must show to be taken in a given role. The views point at constants, so a returned
// value may outlive the call.
struct RoleCheck {
  std::string_view ns, root, content_type;
};

RoleCheck role_check(Role role) {
  switch (role) {
    case Role::kMaster: return {kMasterImportPresentationMl, "sldMaster", kSlideMasterContentType};
    case Role::kTheme: return {"http://schemas.openxmlformats.org/drawingml/2006/main", "theme", kThemeContentType};
    // Layouts leave the switch and take the return below it, which also gives the function a value
    // on every path.
    case Role::kLayout: break;
  }
  return {kMasterImportPresentationMl, "sldLayout", kSlideLayoutContentType};
}

// Checks one selected part and its relationships before anything is
// copied; images it shows join `images`.
Result<void> admit_selected_part(const opc::OpcPackage& package, const std::string& name, Role role,
                                 const std::string& master, const std::string& theme,
                                 const std::set<std::string>& selected,
                                 std::set<std::string>& images) {
  auto bytes = opc::part_bytes(package, name);
  if (!bytes) return std::unexpected(PresentationError::missing_part(name));
  const RoleCheck check = role_check(role);
  // Used as a test of the root element; the owner it finds is not needed.
  if (auto root = find_properties_owner(*bytes, check.ns, check.root); !root) {
    return std::unexpected(std::move(root.error()));
  }
  if (opc::content_type_of(package.content_types, name) != std::optional<std::string_view>(check.content_type)) {
    return std::unexpected(malformed_part_error_from_str(name, "selected source part has an invalid content type"));
  }
  // Relationship ids used in the XML must exist in the part's relationship set. A part with no set
  // passes only if its XML refers to none.
  auto referenced = xml::referenced_relationship_ids(*bytes);
  if (!referenced) return std::unexpected(malformed_part_error_from_parse(name, std::move(referenced.error())));
  const opc::RelationshipSet* set = opc::part_relationships(package, name);
  for (const std::string& id : *referenced) {
    if (!set || !opc::find_relationship_by_id(set->relationships, id)) {
      return std::unexpected(
          malformed_part_error_from_str(name, "selected qualified relationship reference " + id + " is absent"));
    }
  }
  if (!set) return {};
  for (const opc::Relationship& r : set->relationships) {
    // An external target has no part to copy. Hyperlinks may stay as they are, while other
    // external relationships stop the import.
    if (opc::relationship_is_external(r)) {
      if (r.rel_type == rel_type::kHyperlink) continue;
      return std::unexpected(malformed_part_error_from_str(name, "unsupported selected external relationship " + r.id));
    }
    // Internal targets must be one of the copied parts or an image. The copying step depends on
    // this, because it looks up a new name for each internal target.
    const std::string target = opc::resolve_relationship_target(name, r.target);
    bool admitted = false;
    if (r.rel_type == rel_type::kImage) {
      if (auto leaf = leaf_part_for_copy(package, target, kMasterImportOperation); !leaf) return leaf;
      images.insert(target);
      admitted = true;
    } else if (r.rel_type == rel_type::kTheme) {
      // Only the master may lead to the theme; a layout with a theme relationship of its own is
      // refused.
      admitted = name == master && target == theme;
    } else if (r.rel_type == rel_type::kSlideLayout) {
      // `selected` holds the master and the theme as well as the layouts, so those two are
      // excluded by name.
      admitted = name == master && selected.contains(target) && target != theme && target != master;
    } else if (r.rel_type == rel_type::kSlideMaster) {
      // The way back to the master is open to the other parts, but only to the master being
      // imported, not to another one of the source.
      admitted = name != master && target == master;
    }
    if (!admitted) {
      return std::unexpected(malformed_part_error_from_str(
          name, "unsupported selected relationship " + r.id + ": " + r.rel_type));
    }
  }
  return {};
}

// The largest master or layout id of the record: masters and layouts draw
// their ids from one space.
Result<uint32_t> largest_used_id(const Presentation& p, const std::string& source_master) {
  uint32_t largest = kIdBase;
  for (const pml::MasterIdEntry& entry : p.presentation_part.get().slide_masters) {
    if (entry.id) largest = std::max(largest, *entry.id);
  }
  for (const MasterEntry& master : p.masters) {
    if (master.failed()) continue;
    auto model = master_model(master);
    if (!model) continue;
    auto listed = pml::master_layout_entries(**model);
    if (!listed) return std::unexpected(malformed_part_error_from_parse(source_master, std::move(listed.error())));
    // A layout entry may lack an id; it counts as 0 and cannot raise the maximum.
    for (const pml::LayoutIdEntry& e : *listed) largest = std::max(largest, e.id.value_or(0));
  }
  return largest;
}

}  // namespace

// Returns the positions of the new layouts in `destination.layouts`, in the source master's order.
// The destination is untouched until the part names are reserved. An error after that point leaves
// the writes made so far in place, so a caller that needs all or nothing must pass a working copy.
Result<std::vector<uint64_t>> import_master_graph(Presentation& destination,
                                                  const Presentation& source,
                                                  uint64_t source_master) {
  auto master = master_part_name(source, source_master);
  if (!master) return std::unexpected(std::move(master.error()));
  if (!*master) return std::unexpected(master_import_refused("source master is absent"));
  const std::string master_name = **master;
  auto theme = master_theme_part(source, source_master);
  if (!theme) return std::unexpected(std::move(theme.error()));
  auto layouts = master_layout_list(source, source_master);
  if (!layouts) return std::unexpected(std::move(layouts.error()));
  // Source bytes, content types and relationships are read from this built package from here on,
  // not from `source.package`.
  auto built = build_package(source, true);
  if (!built) return std::unexpected(std::move(built.error()));
  const opc::OpcPackage& package = *built;

  // The order matters: the role of a part is told by its index below, with the master at 0, the
  // theme at 1 and layouts after them.
  std::vector<std::string> selected_list = {master_name, *theme};
  for (uint64_t k : *layouts) selected_list.push_back(source.layouts[k].part_name);
  const std::set<std::string> selected(selected_list.begin(), selected_list.end());
  std::set<std::string> images;
  // The whole selection is checked before anything is written, and the images to copy are gathered
  // on the way.
  for (size_t i = 0; i < selected_list.size(); ++i) {
    const Role role = i == 0 ? Role::kMaster : i == 1 ? Role::kTheme : Role::kLayout;
    if (auto ok = admit_selected_part(package, selected_list[i], role, master_name, *theme, selected, images);
        !ok) {
      return std::unexpected(std::move(ok.error()));
    }
  }

  // Ids past every master and layout id in use, the master's past its
  // layouts' too.
  auto base = largest_used_id(destination, master_name);
  if (!base) return std::unexpected(std::move(base.error()));
  auto source_model = master_model(source.masters[source_master]);
  if (!source_model) return std::unexpected(std::move(source_model.error()));
  auto source_ids = pml::master_layout_entries(**source_model);
  if (!source_ids) return std::unexpected(malformed_part_error_from_parse(master_name, std::move(source_ids.error())));
  LayoutIdMap layout_ids;
  // Layouts are numbered first and the master takes the next number. With a base of 2147483660 and
  // three layouts, the layouts get 2147483661 to 2147483663 and the master 2147483664.
  uint32_t counter = *base;
  for (const pml::LayoutIdEntry& entry : *source_ids) {
    // Tested before the increment, so the counter cannot wrap round to 0 and hand out ids that are
    // in use.
    if (counter == UINT32_MAX) return std::unexpected(master_import_refused("layout ID space exhausted"));
    layout_ids[entry.relationship_id] = ++counter;
  }
  if (counter == UINT32_MAX) return std::unexpected(master_import_refused("master ID space exhausted"));
  const uint32_t master_id = counter + 1;

  // Source part name to destination part name, for the selected parts and then the images.
  std::map<std::string, std::string> names;
  for (const std::string& name : selected_list) {
    std::string fresh = fresh_part_name_like(destination.package, name);
    // An empty part holds the name, so the next search for a fresh name sees it as taken. The real
    // bytes replace it in the copying loop.
    opc::set_part_bytes(destination.package, fresh, std::string());
    names[name] = fresh;
  }
  for (const std::string& image : images) {
    auto bytes = part_bytes_or_missing(package, image);
    if (!bytes) return std::unexpected(std::move(bytes.error()));
    auto type = opc::content_type_of(package.content_types, image);
    if (!type) return std::unexpected(malformed_part_error_from_str(image, "image content type does not match its copied program"));
    // The file name alone is passed on, such as image1.png from /ppt/media/image1.png. Without a
    // slash, npos + 1 is 0 and the whole name is used.
    const std::string stored = intern_media_part(destination, opc::part_buffer(package, image),
                                                 image.substr(image.rfind('/') + 1), *type);
    // The part is stored under the name the media store gives back, so the type recorded for that
    // name must agree with the source's before the copies refer to it.
    if (opc::content_type_of(destination.package.content_types, stored) != type) {
      return std::unexpected(malformed_part_error_from_str(image, "image content type does not match its copied program"));
    }
    names[image] = stored;
  }

  // Copying waits until all new names are known, because the master and its layouts refer to each
  // other and neither could be written first otherwise.
  for (const std::string& name : selected_list) {
    const std::string& copy = names[name];
    const std::string type(*opc::content_type_of(package.content_types, name));
    auto bytes = part_bytes_or_missing(package, name);
    if (!bytes) return std::unexpected(std::move(bytes.error()));
    std::string copied(*bytes);
    // Only the master's text is edited. The theme and the layouts are copied byte for byte, since
    // the renumbered ids stand in the master's list.
    if (name == master_name) {
      auto renumbered = import_master_part(copied, layout_ids);
      if (!renumbered) return std::unexpected(std::move(renumbered.error()));
      copied = std::move(*renumbered);
    }
    opc::set_part_bytes(destination.package, copy, std::move(copied));
    opc::set_override_content_type(destination.package.content_types, copy, type);
    const opc::RelationshipSet* set = opc::part_relationships(package, name);
    if (!set) continue;
    RetargetMap targets;
    for (const opc::Relationship& r : set->relationships) {
      if (opc::relationship_is_external(r)) continue;
      // Targets are keyed by relationship id and written relative to the copy's own location. The
      // subscript would quietly add an empty name for an unknown part, which the earlier admission
      // check rules out.
      targets[r.id] = relative_part_reference(copy, names[opc::resolve_relationship_target(name, r.target)]);
    }
    auto xml = opc::write_relationships(*set);
    if (!xml) return std::unexpected(PresentationError::package(std::move(xml.error())));
    auto retargeted = retarget_relationships(*xml, targets);
    if (!retargeted) return std::unexpected(std::move(retargeted.error()));
    opc::set_part_relationships(destination.package, copy, std::move(*retargeted));
  }

  const std::string& new_master = names[master_name];
  const std::string& main = destination.main_part_name;
  const opc::RelationshipSet* main_set = opc::part_relationships(destination.package, main);
  if (!main_set) return std::unexpected(malformed_part_error_from_str(main, "presentation relationships are absent"));
  auto main_xml = opc::write_relationships(*main_set);
  if (!main_xml) return std::unexpected(PresentationError::package(std::move(main_xml.error())));
  // A copy of the set is widened to obtain the new relationship id, and that one relationship is
  // then spliced into the written XML. `added` points into `widened`, which must therefore live
  // until the splice is done.
  opc::RelationshipSet widened = *main_set;
  const std::string rid = opc::add_relationship(widened, rel_type::kSlideMaster,
                                                relative_part_reference(main, new_master));
  const opc::Relationship* added = opc::find_relationship_by_id(widened.relationships, rid);
  auto spliced = splice_layout_relationship(*main_xml, *added, SpliceMode::kAdd);
  if (!spliced) return std::unexpected(std::move(spliced.error()));
  opc::set_part_relationships(destination.package, main, std::move(*spliced));
  auto main_bytes = part_bytes_or_missing(destination.package, main);
  if (!main_bytes) return std::unexpected(std::move(main_bytes.error()));
  // The id chosen above and the relationship just added meet in this entry, which makes the new
  // master part of the presentation.
  auto listed = add_master_id_entry(*main_bytes, master_id, rid);
  if (!listed) return std::unexpected(std::move(listed.error()));
  auto presentation = pml::read_presentation(*listed);
  if (!presentation) return std::unexpected(malformed_part_error_from_parse(main, std::move(presentation.error())));
  // One buffer serves both the package and the slot, so the slot's source is the very text its
  // model was read from.
  opc::SharedBytes main_stored = opc::make_shared_bytes(std::move(*listed));
  opc::set_part_bytes(destination.package, main, main_stored);
  ModelSlot<pml::PresentationPart> part;
  part.model = std::make_shared<pml::PresentationPart>(std::move(*presentation));
  part.source = main_stored;
  destination.presentation_part = std::move(part);

  // Parsed from the stored copy, not taken from the source's model, which still carries the old
  // layout ids.
  opc::SharedBytes master_stored = opc::part_buffer(destination.package, new_master);
  auto master_read =
      pml::parse_master_part(pml::SharedBytes(master_stored, 0, master_stored->size()));
  if (!master_read) return std::unexpected(malformed_part_error_from_parse(new_master, std::move(master_read.error())));
  MasterEntry entry;
  ModelSlot<pml::MasterPart> master_slot;
  master_slot.model = std::make_shared<pml::MasterPart>(std::move(*master_read));
  master_slot.source = master_stored;
  entry.master = std::move(master_slot);
  entry.part_name = new_master;
  entry.master_id = master_id;
  // Appended at the end, so the positions of the existing masters do not change.
  destination.masters.push_back(std::move(entry));

  std::vector<uint64_t> added_layouts;
  for (uint64_t k : *layouts) {
    // The size before the push is the new layout's position: with 11 layouts present, two imported
    // ones give 11 and 12.
    added_layouts.push_back(destination.layouts.size());
    // The source entry is copied with its model, then tied to the destination by its new part name
    // and the bytes stored there.
    LayoutEntry layout = source.layouts[k];
    layout.part_name = names[layout.part_name];
    layout.layout.source = opc::part_buffer(destination.package, layout.part_name);
    // The package already holds this layout's bytes, so the entry starts out unmodified even if
    // the source's was marked.
    layout.modified = false;
    destination.layouts.push_back(std::move(layout));
  }
  return added_layouts;
}

}  // namespace quarn::core
