/*
 * Finds which typefaces the carried parts name and brings the matching embedded fonts into the
 * destination. The scan yields lower-cased names, and the merge compares them with lower-cased
 * entry names. For each matching entry the merge goes face by face, either confirming that the
 * destination already stores the same program or copying the font part and pointing the entry at
 * it. New relationships collect in a working set that is stored once at the end, and the embedding
 * flag is switched on last, if at least one face was handled.
 */
#include "core/import_fonts.hh"

#include <array>
#include <vector>

#include "core/embedded_font_edits.hh"
#include "core/package_relations.hh"
#include "opc/content_types.hh"
#include "opc/relationships_edit.hh"
#include "opc/relationships_merge.hh"
#include "pml/embedded_font_entry.hh"
#include "pml/embedded_font_list_edits.hh"
#include "pml/presentation_part.hh"
#include "text/unicode.hh"
#include "xml/attributes.hh"
#include "xml/decode.hh"
#include "xml/namespace_scope.hh"
#include "xml/payload.hh"
#include "xml/tokenizer.hh"
#include "xml/writer.hh"

namespace quarn::core {
namespace {

constexpr std::string_view kImportFontsDrawingMlNs = "http://schemas.openxmlformats.org/drawingml/2006/main";
constexpr std::string_view kPresentationMlNs = "http://schemas.openxmlformats.org/presentationml/2006/main";
constexpr std::string_view kFontType = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/font";
constexpr std::string_view kFontDataType = "application/x-fontdata";
// Namespaces in which the scan looks for fonts. An element outside them closes off everything
// beneath it, whatever namespaces its descendants have.
constexpr std::array<std::string_view, 7> kTracked = {
    kImportFontsDrawingMlNs,
    "http://schemas.openxmlformats.org/drawingml/2006/chart",
    "http://schemas.microsoft.com/office/drawing/2014/chartex",
    "http://schemas.openxmlformats.org/drawingml/2006/chartDrawing",
    kPresentationMlNs,
    "http://schemas.microsoft.com/office/powerpoint/2018/8/main",
    "http://schemas.openxmlformats.org/markup-compatibility/2006",
};
// The position in this array is the face number used throughout: it indexes `faces` of an entry
// and gives the order in which face elements stand. kFaceWords must keep the same order.
constexpr std::array<std::string_view, 4> kFaceNames = {"regular", "bold", "italic", "boldItalic"};
constexpr std::array<std::string_view, 4> kFaceWords = {"Regular", "Bold", "Italic", "BoldItalic"};

bool is_holder(std::string_view local) {
  return local == "rPr" || local == "defRPr" || local == "endParaRPr" || local == "majorFont" || local == "minorFont";
}
bool is_font(std::string_view local) { return local == "latin" || local == "ea" || local == "cs" || local == "font"; }

PresentationError font_error(std::string text) {
  return PresentationError(error_fields::InvalidFontEmbedding{std::move(text)});
}
PresentationError font_error(const xml::OxmlError& error) { return font_error(xml::to_string(error)); }

// One open element of the scan. `tracked` holds only if this element and all its ancestors are in
// kTracked namespaces and none of them is an extLst, so testing the parent alone is enough.
struct ImportFontsOpen {
  std::string ns;
  std::string local;
  bool tracked = false;
};

// Adds the typefaces named in one part to `out`. With `<a:rPr><a:latin typeface="Demo
// Sans"/></a:rPr>` the parent is a holder and the child a font element, so "demo sans" is added;
// the same `latin` under another parent is ignored.
Result<void> import_fonts_scan_part(std::string_view part, std::string_view bytes, std::set<std::string>& out) {
  xml::Reader reader(bytes);
  xml::NamespaceStack scopes;
  std::vector<ImportFontsOpen> stack;
  std::string scratch;
  for (;;) {
    auto ev = reader.next();
    if (!ev) return std::unexpected(malformed_part_error_from_xml(part, xml::OxmlError(ev.error())));
    if (ev->kind == xml::EventKind::kEof) return {};
    if (ev->kind == xml::EventKind::kEnd) {
      scopes.pop();
      if (!stack.empty()) stack.pop_back();
      continue;
    }
    if (!ev->is_element()) continue;
    const xml::StartTag tag = ev->tag();
    const bool empty = ev->kind == xml::EventKind::kEmpty;
    auto scope = scopes.enter(tag, empty);
    if (!scope) return std::unexpected(malformed_part_error_from_xml(part, scope.error()));
    // An element without a namespace gets the empty string, which is not in kTracked, so its
    // subtree is left out.
    const std::string_view ns = xml::resolve_element_namespace(*scope, tag.name()).value_or("");
    const std::string_view local = xml::local_name(tag.name());
    // The root has no parent and is judged by its own name and namespace alone.
    const bool tracked = (stack.empty() || stack.back().tracked) && local != "extLst" &&
                         std::find(kTracked.begin(), kTracked.end(), ns) != kTracked.end();
    const bool font = !stack.empty() && stack.back().ns == kImportFontsDrawingMlNs && is_holder(stack.back().local) &&
                      tracked && ns == kImportFontsDrawingMlNs && is_font(local);
    if (font) {
      xml::Attributes it(tag);
      for (;;) {
        auto a = it.next();
        if (!a) return std::unexpected(malformed_part_error_from_xml(part, xml::OxmlError(a.error())));
        if (!*a) break;
        if ((*a)->name != "typeface") continue;
        auto value = xml::decode_attribute((*a)->raw_value, scratch);
        if (!value) return std::unexpected(malformed_part_error_from_xml(part, xml::OxmlError(value.error())));
        // An empty name names no font and is skipped. Theme references such as +mn-lt go in as
        // they stand and are not resolved here.
        if (!value->empty()) out.insert(text::to_lower_full(*value));
      }
    }
    // An empty element has no end event to remove it again, so pushing it would make it the parent
    // of its following siblings.
    if (!empty) stack.push_back({std::string(ns), std::string(local), tracked});
  }
}

// The pointers lead into the part's own list, so they hold only until that list changes. Items
// that are not font entries are passed over.
std::vector<const pml::EmbeddedFontEntry*> entries_of(const pml::PresentationPart& part) {
  std::vector<const pml::EmbeddedFontEntry*> out;
  if (!part.embedded_fonts) return out;
  for (const pml::EmbeddedFontListItem& item : part.embedded_fonts->items) {
    if (const auto* entry = std::get_if<pml::EmbeddedFontEntry>(&item)) out.push_back(entry);
  }
  return out;
}

// The face element of `face` in an entry set to `id`: its id attribute
// rewritten, or a new element put in face order.
Result<pml::EmbeddedFontEntry> with_face_id(const pml::EmbeddedFontEntry& entry, size_t face, const std::string& id) {
  // The entry's fragment may use prefixes declared outside it. Its outer scope comes first and the
  // declarations on its own start tag are added next, which is the scope its children are read in.
  const xml::NamespaceScope scope = pml::entry_scope(entry);
  auto split = pml::split_raw_font_element(entry.xml);
  if (!split) return std::unexpected(font_error(split.error()));
  auto start = xml::parse_start_tag(split->start_tag);
  if (!start) return std::unexpected(font_error("embedded font element has no start tag"));
  auto inner = xml::child_namespace_scope(scope, *start);
  if (!inner) return std::unexpected(font_error(inner.error()));
  std::optional<size_t> existing;
  // The end of the list is the fallback, used when no later face is present.
  size_t insert_at = split->pieces.size();
  for (size_t k = 0; k < split->pieces.size(); ++k) {
    auto root = pml::classify_fragment_root(split->pieces[k], *inner);
    if (!root) return std::unexpected(font_error(root.error()));
    if (!root->presentation_ml) continue;
    const auto kind = std::find(kFaceNames.begin(), kFaceNames.end(), root->local);
    if (kind == kFaceNames.end()) continue;
    const size_t position = size_t(kind - kFaceNames.begin());
    if (position == face) existing = k;
    // Remembers the first face that comes after the wanted one. With the pieces font, regular,
    // italic and the wanted face bold (1), regular is 0 and is passed, italic is 2, so the new
    // element goes in at index 2, before italic.
    if (position > face && insert_at == split->pieces.size()) insert_at = k;
  }
  if (existing) {
    std::string& piece = split->pieces[*existing];
    auto tag = xml::parse_start_tag(piece);
    if (!tag) return std::unexpected(font_error("embedded font face has no start tag"));
    auto child = xml::child_namespace_scope(*inner, *tag);
    if (!child) return std::unexpected(font_error(child.error()));
    std::optional<xml::Attribute> found;
    xml::Attributes it(*tag);
    for (;;) {
      auto a = it.next();
      if (!a) return std::unexpected(font_error(xml::OxmlError(a.error())));
      if (!*a) break;
      // The attribute is recognised by its namespace and not by the prefix r, since a file may
      // bind another prefix to the relationships namespace.
      auto uri = xml::resolve_attribute_namespace(*child, (*a)->name);
      if (xml::local_name((*a)->name) == "id" && uri && *uri == xml::kRelationshipsNamespace) {
        found = **a;
        break;
      }
    }
    if (!found) return std::unexpected(font_error(xml::missing_attribute_error("embedded font face", "r:id")));
    std::string escaped;
    xml::append_escaped_attr(escaped, id);
    // Only the bytes of the value are exchanged, so the element keeps its prefix, its quotes and
    // its other attributes.
    piece.replace(found->value_pos, found->raw_value.size(), escaped);
  } else {
    // The new element declares both prefixes itself and so does not depend on what the entry
    // around it has declared.
    std::string element = "<p:" + std::string(kFaceNames[face]) + " xmlns:p=\"" + std::string(kPresentationMlNs) +
                          "\" xmlns:r=\"" + std::string(xml::kRelationshipsNamespace) + "\" r:id=\"";
    xml::append_escaped_attr(element, id);
    element += "\"/>";
    split->pieces.insert(split->pieces.begin() + static_cast<std::ptrdiff_t>(insert_at), std::move(element));
  }
  // Reading the assembled text back keeps the parsed `faces` in step with the XML. The outer scope
  // is used again, because the text includes the entry's own start tag.
  auto read = pml::read_embedded_font_entry(pml::concat_with_parts(*split), scope);
  if (!read) return std::unexpected(font_error(read.error()));
  return std::move(*read);
}

}  // namespace

Result<std::set<std::string>> collect_used_typefaces(const opc::OpcPackage& source, const PartNameSet& carried) {
  std::set<std::string> out;
  for (const std::string& part : carried) {
    auto bytes = opc::part_bytes(source, part);
    // A name without bytes is passed over here and is not an error. The next test also drops parts
    // that are not XML, such as pictures.
    if (!bytes) continue;
    auto type = opc::content_type_of(*source.content_types, part);
    if (!type || !(type->ends_with("+xml") || *type == "application/xml")) continue;
    if (auto scanned = import_fonts_scan_part(part, *bytes, out); !scanned) return std::unexpected(scanned.error());
  }
  return out;
}

Result<void> merge_imported_fonts(Presentation& destination, const Presentation& source,
                                  const opc::OpcPackage& source_package, const std::set<std::string>& typefaces,
                                  PartNameMap& part_map, PartNamer& namer) {
  const pml::PresentationPart& theirs = source.presentation_part.get();
  // The attribute has three states: true, false and absent. Absent counts as false in these first
  // tests, but the end of the function tells the two apart.
  auto source_active = pml::bool_attribute_in_pairs(theirs.root_attributes, kEmbedTrueTypeFonts);
  if (!source_active) return std::unexpected(font_error(source_active.error()));
  auto destination_active =
      pml::bool_attribute_in_pairs(destination.presentation_part.get().root_attributes, kEmbedTrueTypeFonts);
  if (!destination_active) return std::unexpected(font_error(destination_active.error()));
  const std::vector<const pml::EmbeddedFontEntry*> ours = entries_of(destination.presentation_part.get());
  if (!source_active->value_or(false)) {
    // The source shows these typefaces without using embedded programs. If the destination
    // actively embeds one under the same name, the imported text would start to use it and could
    // look different, so the import is refused. Otherwise there is nothing to carry.
    if (destination_active->value_or(false)) {
      for (const pml::EmbeddedFontEntry* entry : ours) {
        if (typefaces.contains(text::to_lower_full(entry->typeface))) {
          return std::unexpected(font_error("inactive source font appearance conflicts with destination active stored program"));
        }
      }
    }
    return {};
  }
  // The flag applies to the whole presentation. Switching it on for the imported fonts would also
  // switch on the entries the destination stores but does not use.
  if (!destination_active->value_or(false) && !ours.empty()) {
    return std::unexpected(font_error("activating imported fonts would activate unrelated inactive destination programs"));
  }

  const opc::RelationshipSet* main_found = opc::part_relationships(destination.package, destination.main_part_name);
  // New relationships go into this copy, and the destination's own set stays as it is until the
  // loop has succeeded.
  opc::RelationshipSet working = main_found ? *main_found : opc::RelationshipSet{};
  const opc::RelationshipSet* source_found = opc::part_relationships(source_package, source.main_part_name);
  const opc::RelationshipSet source_main = source_found ? *source_found : opc::RelationshipSet{};
  size_t added = 0;
  // Maps a source relationship id to the id made for it in the destination, so faces that share a
  // relationship also share the new one.
  std::map<std::string, std::string> id_memo;
  bool face_processed = false;
  // The lookup below is given this copy instead of the source, which stays untouched.
  pml::PresentationPart source_copy = theirs;

  for (const pml::EmbeddedFontEntry* entry : entries_of(theirs)) {
    if (!typefaces.contains(text::to_lower_full(entry->typeface))) continue;
    // Only a failure of the lookup matters here; the entry it finds is not used.
    if (auto checked = pml::embedded_font_entry_for_typeface(source_copy, entry->typeface); !checked) {
      return std::unexpected(font_error(checked.error()));
    }
    const pml::EmbeddedFontEntry* match = nullptr;
    // The entries are gathered again for each source font, because an insertion in an earlier turn
    // may have moved the list's items. Two destination entries whose names differ only in case
    // make the match ambiguous.
    for (const pml::EmbeddedFontEntry* candidate : entries_of(destination.presentation_part.get())) {
      if (text::to_lower_full(candidate->typeface) != text::to_lower_full(entry->typeface)) continue;
      if (match != nullptr) return std::unexpected(font_error("ambiguous destination imported font " + entry->typeface));
      match = candidate;
    }
    // With a match, the destination's entry is the base and gains the faces it lacks. Without one,
    // the source's entry is taken whole and its ids are then replaced face by face.
    pml::EmbeddedFontEntry target = match ? *match : *entry;
    const pml::EmbeddedFontEntry before = target;
    for (size_t face = 0; face < 4; ++face) {
      if (!entry->faces[face]) continue;
      const std::string& source_id = *entry->faces[face];
      auto font_part = check_font_relationship(source, source_id);
      if (!font_part) return std::unexpected(std::move(font_part.error()));
      if (!opc::part_bytes(source_package, *font_part)) return std::unexpected(PresentationError::missing_part(*font_part));
      // External relationships can be copied along with the part. An internal one would need a
      // further part, which this function does not carry.
      if (const opc::RelationshipSet* own = opc::part_relationships(source_package, *font_part)) {
        for (const opc::Relationship& r : own->relationships) {
          if (!opc::relationship_is_external(r)) {
            return std::unexpected(font_error(*font_part + " has unsupported font-data relationship " + r.rel_type));
          }
        }
      }
      // Nothing is copied in this case. The relationship extras, the font bytes and the font
      // part's own relationships must all agree, since keeping one of two different programs would
      // change how some text looks.
      if (match && match->faces[face]) {
        // Both store this face: they must store the same program.
        const std::string conflict = "imported font " + entry->typeface + " face " + std::string(kFaceWords[face]) +
                                     " conflicts with destination stored program";
        auto ours_part = check_font_relationship(destination, *match->faces[face]);
        if (!ours_part) return std::unexpected(std::move(ours_part.error()));
        auto agree = opc::relationship_extras_equal(source_main, source_id, working, *match->faces[face]);
        if (!agree) return std::unexpected(PresentationError::package(std::move(agree.error())));
        auto ours_bytes = opc::part_bytes(destination.package, *ours_part);
        const opc::RelationshipSet* a = opc::part_relationships(source_package, *font_part);
        const opc::RelationshipSet* b = opc::part_relationships(destination.package, *ours_part);
        // Either both parts have a relationship set or neither has. If both do, the sets are
        // compared in their written form.
        bool same_sets = (a == nullptr) == (b == nullptr);
        if (same_sets && a != nullptr) {
          auto xa = opc::write_relationships(*a);
          auto xb = opc::write_relationships(*b);
          if (!xa) return std::unexpected(PresentationError::package(std::move(xa.error())));
          if (!xb) return std::unexpected(PresentationError::package(std::move(xb.error())));
          same_sets = *xa == *xb;
        }
        if (!*agree || !ours_bytes || *ours_bytes != *opc::part_bytes(source_package, *font_part) || !same_sets) {
          return std::unexpected(font_error(conflict));
        }
        // Later uses of this source part are led to the part the destination already has.
        part_map[*font_part] = *ours_part;
        face_processed = true;
        continue;
      }
      std::string new_id;
      if (auto hit = id_memo.find(source_id); hit != id_memo.end()) {
        new_id = hit->second;
      } else {
        std::string copy;
        // Another relationship may already have brought this part over. The copy is then reused,
        // and only a new relationship to it is added.
        if (auto mapped = part_map.find(*font_part); mapped != part_map.end()) {
          copy = mapped->second;
        } else {
          copy = namer.like(destination.package, *font_part);
          opc::set_part_bytes(destination.package, copy, opc::part_buffer(source_package, *font_part));
          opc::set_override_content_type(destination.package.content_types, copy, kFontDataType);
          if (const opc::RelationshipSet* own = opc::part_relationships(source_package, *font_part)) {
            opc::set_part_relationships(destination.package, copy, *own);
          }
          part_map[*font_part] = copy;
        }
        new_id = opc::add_relationship(working, kFontType, relative_part_reference(destination.main_part_name, copy));
        ++added;
        id_memo[source_id] = new_id;
      }
      if (auto ok = pml::check_font_relationship_id(new_id); !ok) return std::unexpected(font_error(ok.error()));
      // The new id may happen to equal the one already in the entry, for example rId5 in both
      // presentations, and then the XML needs no rewriting.
      if (target.faces[face] != new_id) {
        auto rewritten = with_face_id(target, face, new_id);
        if (!rewritten) return std::unexpected(std::move(rewritten.error()));
        target = std::move(*rewritten);
      }
      face_processed = true;
    }
    if (!match) {
      if (auto inserted = pml::insert_embedded_font_entry(destination.presentation_part.edit(), std::move(target));
          !inserted) {
        return std::unexpected(font_error(inserted.error()));
      }
    } else if (!(target == before)) {
      // `match` is read-only, so the writable entry is looked up by its typeface. An entry that
      // has not changed is left alone, which avoids an edit of the presentation part.
      auto slot = pml::embedded_font_entry_for_typeface(destination.presentation_part.edit(), match->typeface);
      if (!slot) return std::unexpected(font_error(slot.error()));
      if (*slot != nullptr) **slot = std::move(target);
    }
  }
  // When each face was already stored in the destination, no relationship was added and the main
  // part's set is not rewritten.
  if (added > 0) {
    auto replaced = opc::replace_relationship_list(main_found ? *main_found : opc::RelationshipSet{},
                                                   working.relationships, {});
    if (!replaced) return std::unexpected(PresentationError::package(std::move(replaced.error())));
    opc::set_part_relationships(destination.package, destination.main_part_name, std::move(*replaced));
  }
  if (face_processed) {
    auto now = pml::bool_attribute_in_pairs(destination.presentation_part.get().root_attributes, kEmbedTrueTypeFonts);
    if (!now) return std::unexpected(font_error(now.error()));
    // An explicit false is a setting of the destination and is refused rather than overridden. An
    // absent attribute does not compare equal to false, so it passes on to the next line.
    if (*now == false) return std::unexpected(font_error("destination disables retaining imported embedded fonts"));
    // An absent attribute compares unequal to true and is set here; one that is already true needs
    // no edit.
    if (*now != true) pml::set_root_bool_attribute(destination.presentation_part.edit(), kEmbedTrueTypeFonts, true);
  }
  return {};
}

}  // namespace quarn::core
