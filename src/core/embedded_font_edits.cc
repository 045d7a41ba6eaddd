/*
 * Edits the fonts embedded in a presentation by keeping four things in step: the font entries of
 * the presentation part, its font relationships, the font parts in the package and the root switch
 * attributes. The editing functions run their checks, change a staged copy and hand it over with
 * commit_staged_edit as the last step. Within the staged copy the order matters: an entry must
 * stop naming a relationship Id before release_font_relationship runs, because that function
 * counts the mentions left and does nothing while one remains. Records returned for removed faces
 * are read from the document before the commit, since the staged copy no longer holds them.
 */
#include "core/embedded_font_edits.hh"

#include <set>
#include <variant>

#include "core/build.hh"
#include "core/eot_container.hh"
#include "core/font_face_check.hh"
#include "core/limits.hh"
#include "core/numbered_names.hh"
#include "core/package_relations.hh"
#include "core/prune.hh"
#include "opc/content_types.hh"
#include "opc/part_name.hh"
#include "pml/embedded_font_faces.hh"
#include "pml/embedded_font_list_edits.hh"
#include "pml/namespaces.hh"
#include "pml/presentation_part_relationships.hh"
#include "pml/xml_support.hh"
#include "xml/conformance.hh"
#include "xml/writer.hh"

namespace quarn::core {
namespace {

// Turns an error of the XML layer into the font embedding error. The bare std::unexpected converts
// to whatever Result type the calling function returns.
std::unexpected<PresentationError> parse_failure(const xml::OxmlError& error) {
  return std::unexpected(font_embedding_error_from_parse(error));
}

// A license identity is stored nowhere, but the caller must be able to
// state it exactly: one line, no blank identity, no unbounded text.
Result<void> check_license_identity(std::string_view identity) {
  // Trimming serves only the blank test, so an identity with outer spaces passes while one made of
  // spaces alone fails. The limit counts bytes, not characters, and a tab or line break is refused
  // wherever it stands.
  const bool exact = !pml::trim_unicode_white_space(identity).empty() &&
                     identity.size() <= kMaxLicenseIdentityBytes &&
                     identity.find_first_of("\t\n\r") == std::string_view::npos;
  if (exact) return {};
  return std::unexpected(invalid_font_embedding(
      "font embedding requires an exact nonempty license identity of at most 4096 bytes"));
}

// A p:embeddedFont holding only p:font for the typeface, declaring its own
// prefix so that it reads anywhere.
Result<pml::EmbeddedFontEntry> new_typeface_entry(std::string_view typeface) {
  // The typeface becomes an attribute value, so text that XML cannot carry is refused before
  // anything is written.
  if (auto chars = xml::check_xml_chars("embedded font typeface", typeface); !chars) {
    return parse_failure(chars.error());
  }
  if (pml::trim_unicode_white_space(typeface).empty()) {
    return parse_failure(xml::invalid_value_error("embedded font typeface is empty"));
  }
  // The entry is written as XML and read back by the pml reader, so it has the same form as an
  // entry that reader takes from a document.
  std::string fragment;
  xml::Writer out(fragment);
  out.start("p:embeddedFont");
  out.attr("xmlns:p", pml::kPresentationMlNs);
  out.start("p:font");
  out.attr("typeface", typeface);
  out.end("p:font");
  out.end("p:embeddedFont");
  // The scope handed over is empty; the prefix p resolves only through the declaration written on
  // the root element above.
  auto entry = pml::read_embedded_font_entry(fragment, pml::NamespaceScope{});
  if (!entry) return parse_failure(entry.error());
  return std::move(*entry);
}

// Counts how often the presentation part mentions the Id. embed_font_face needs exactly one
// mention to rewrite a part in place, and release_font_relationship needs none to drop the
// relationship.
Result<uint64_t> relationship_id_references(const Presentation& p, std::string_view id) {
  auto count = pml::count_relationship_id_references(p.presentation_part.get(), id);
  if (!count) return parse_failure(count.error());
  return *count;
}

// The part and relationship a face is stored under.
struct FacePart {
  // Either the existing pair of a face that is rewritten in place, or a new pair from
  // new_font_part. Both fields must belong together, as the bytes go to the part and the Id goes
  // into the entry.
  std::string part_name;
  std::string relationship_id;
};

// A new /ppt/fonts/fontN.fntdata with a relationship to it from the
// presentation part.
FacePart new_font_part(Presentation& p) {
  // The names already in the package decide which number is free. Only the relationship is added
  // here: the part has no bytes or content type until embed_font_face stores them, so the caller
  // must do that before it commits.
  NumberedPartNames names =
      collect_numbered_names("/ppt/fonts", "font", package_part_names(p.package));
  std::string part_name = next_free_numbered_name(names, "fntdata");
  opc::RelationshipSet& relationships = opc::part_relationships_entry(p.package, p.main_part_name);
  // The target is stored relative to the presentation part, and the type is the one
  // check_font_relationship demands when the face is later replaced or removed.
  std::string id = opc::add_relationship(relationships, rel_type::kFont,
                                         relative_part_reference(p.main_part_name, part_name));
  return {std::move(part_name), std::move(id)};
}

// The face snapshot of `typeface` as `p` holds it now.
Result<std::optional<EmbeddedTypefaceRecord>> typeface_record(const Presentation& p,
                                                              std::string_view typeface) {
  // Builds the inventory of the whole document to find one typeface, so a failure caused by
  // another font, such as passing the decoded size limit, fails this call too. The first record
  // with the exact name is returned, and an empty optional when there is none.
  auto records = inventory_embedded_fonts(p.package, p.main_part_name, p.presentation_part.get());
  if (!records) return std::unexpected(std::move(records.error()));
  for (auto& record : *records) {
    if (record.typeface == typeface) return std::optional(std::move(record));
  }
  return std::optional<EmbeddedTypefaceRecord>();
}

}  // namespace

Result<std::string> check_font_relationship(const Presentation& p,
                                            std::string_view relationship_id) {
  // The set may be null when the presentation part has no relationships; that ends in the same
  // error as an unknown Id.
  const opc::RelationshipSet* relationships =
      opc::part_relationships(p.package, p.main_part_name);
  const opc::Relationship* relationship =
      relationships ? opc::find_relationship_by_id(relationships->relationships, relationship_id)
                    : nullptr;
  if (!relationship || relationship->rel_type != rel_type::kFont ||
      opc::relationship_is_external(*relationship)) {
    return std::unexpected(invalid_font_embedding("font relationship is missing, foreign or external"));
  }
  std::string part_name =
      opc::resolve_relationship_target(p.main_part_name, relationship->target);
  // A part for which no content type resolves fails here as well, because an empty optional never
  // equals the font-data type.
  if (!opc::part_bytes(p.package, part_name) ||
      opc::content_type_of(p.package.content_types, part_name) != kFontDataContentType) {
    return std::unexpected(invalid_font_embedding("font relationship does not target a font-data part"));
  }
  return part_name;
}

void set_content_type_override(opc::OpcPackage& package, std::string_view part_name,
                               std::string_view extension, std::string_view content_type) {
  // A Default covers an extension, an Override one part. If fntdata already maps to some other
  // type, changing that Default would retype other parts with the extension, so only this part
  // gets an Override. When the right type already resolves, nothing is written.
  auto current = opc::content_type_of(package.content_types, part_name);
  if (!current) {
    opc::add_default_content_type(package.content_types, extension, content_type);
  } else if (*current != content_type) {
    opc::set_override_content_type(package.content_types, part_name, content_type);
  }
}

std::optional<std::string> keep_unless_equal(std::optional<std::string> previous,
                                             std::string_view current) {
  // No result means there is nothing to release. With previous rId5 and current rId5 the result is
  // empty; with current rId9 it is rId5, which the caller then releases.
  if (previous && *previous == current) return std::nullopt;
  return previous;
}

// Call this after the entry has let go of the Id. The relationship is checked even when it ends up
// being kept, so a broken one is reported as an error.
Result<void> release_font_relationship(Presentation& p, std::string_view relationship_id) {
  auto part_name = check_font_relationship(p, relationship_id);
  if (!part_name) return std::unexpected(std::move(part_name.error()));
  auto references = relationship_id_references(p, relationship_id);
  if (!references) return std::unexpected(std::move(references.error()));
  // Another face still uses the Id: this counts as success and leaves both relationship and part
  // in place.
  if (*references > 0) return {};
  // The set exists: the check above found the relationship in it.
  opc::RelationshipSet* relationships = opc::part_relationships_mut(p.package, p.main_part_name);
  // The relationship has to go before pruning, or it would itself still count as a reference to
  // the part. Pruning then spares the part if a different relationship reaches it.
  relationships->relationships.erase_if([&](const opc::Relationship& r) { return r.id == relationship_id; });
  prune_unreferenced_parts(p.package, {*part_name});
  return {};
}

// Checks the request and builds the container first, then picks the part to write, points the
// entry at it, releases what the face held before and turns the switch on. A request that fails
// its own checks never causes the presentation to be copied.
Result<bool> embed_font_face(Presentation& edited, const FontEmbedding& request) {
  if (auto identity = check_license_identity(request.license_identity); !identity) {
    return std::unexpected(std::move(identity.error()));
  }
  auto fresh_entry = new_typeface_entry(request.typeface);
  if (!fresh_entry) return std::unexpected(std::move(fresh_entry.error()));
  auto tables = validate_font_face_bytes(request.font);
  if (!tables) return std::unexpected(invalid_font_embedding(std::move(tables.error())));
  auto container = write_eot_container(*tables);
  if (!container) return std::unexpected(std::move(container.error()));

  Presentation staged = edited;
  // The numeric value of the kind is the index into the entry's faces array.
  const auto slot = static_cast<size_t>(request.kind);
  auto entry = pml::embedded_font_entry_for_typeface(staged.presentation_part.edit(),
                                                     request.typeface);
  if (!entry) return parse_failure(entry.error());
  std::optional<FacePart> target;
  if (*entry && (*entry)->faces[slot]) {
    const std::string id = *(*entry)->faces[slot];
    // An existing face whose relationship or part does not pass the check stops the embedding with
    // an error; it is not silently replaced.
    auto part_name = check_font_relationship(edited, id);
    if (!part_name) return std::unexpected(std::move(part_name.error()));
    // The stored part is compared with the finished container, not with the raw font in the
    // request, because the container is what gets stored.
    if (opc::part_bytes(edited.package, *part_name) == *container) {
      auto switched = read_embed_true_type_fonts(edited.presentation_part.get().root_attributes);
      if (!switched) return std::unexpected(std::move(switched.error()));
      // The switch is an optional, so both absent and false compare unequal to true. Equal bytes
      // alone therefore do not end the call: it goes on in order to turn the switch on.
      if (*switched == true) return false;
    }
    // A part and Id this face alone uses are rewritten in place; a shared
    // one keeps its bytes for its other users.
    auto references = relationship_id_references(edited, id);
    if (!references) return std::unexpected(std::move(references.error()));
    // Both counts must be 1: one mention of the Id in the presentation part and one reference to
    // the part in the package. If regular and bold both name rId5, the first count is 2, target
    // stays empty and a new part is made, leaving bold as it was.
    if (*references == 1 && count_references_to_part(edited.package, *part_name) == 1) {
      target = FacePart{std::move(*part_name), id};
    }
  }
  if (!target) target = new_font_part(staged);

  // The container is moved away here; the comparison above was its last other use.
  opc::set_part_bytes(staged.package, target->part_name, std::move(*container));
  set_content_type_override(staged.package, target->part_name, "fntdata", kFontDataContentType);
  pml::PresentationPart& part = staged.presentation_part.edit();
  entry = pml::embedded_font_entry_for_typeface(part, request.typeface);
  if (!entry) return parse_failure(entry.error());
  std::optional<std::string> previous;
  if (*entry) {
    // Yields the Id the face held before, or none if this kind was not set, as when bold is added
    // to a typeface that had only regular.
    auto replaced = pml::set_font_face_relationship(**entry, request.kind, target->relationship_id);
    if (!replaced) return parse_failure(replaced.error());
    previous = std::move(*replaced);
  } else {
    // The new entry receives its face before it is inserted, and previous stays empty because
    // there is no earlier Id to release.
    auto set = pml::set_font_face_relationship(*fresh_entry, request.kind, target->relationship_id);
    if (!set) return parse_failure(set.error());
    if (auto inserted = pml::insert_embedded_font_entry(part, std::move(*fresh_entry)); !inserted) {
      return parse_failure(inserted.error());
    }
  }
  // After a rewrite in place the old and new Ids are the same, so nothing is released. After a
  // move to a new part the old Id is released, which has an effect only if no other face names it.
  if (auto stale = keep_unless_equal(std::move(previous), target->relationship_id)) {
    if (auto released = release_font_relationship(staged, *stale); !released) {
      return std::unexpected(std::move(released.error()));
    }
  }
  // Set in the staged copy, so the new face and the switch reach the document in the same commit.
  pml::set_root_bool_attribute(staged.presentation_part.edit(), kEmbedTrueTypeFonts, true);
  if (auto committed = commit_staged_edit(edited, std::move(staged)); !committed) {
    return std::unexpected(std::move(committed.error()));
  }
  return true;
}

// Takes one face out of the entry and releases its relationship. The record to return comes from
// edited, which still holds the face while the staged copy loses it.
Result<std::optional<EmbeddedFaceRecord>> remove_embedded_font_face(Presentation& edited,
                                                                    std::string_view typeface,
                                                                    pml::FontFaceKind kind) {
  Presentation staged = edited;
  auto entry =
      pml::embedded_font_entry_for_typeface(staged.presentation_part.edit(), typeface);
  if (!entry) return parse_failure(entry.error());
  const auto slot = static_cast<size_t>(kind);
  // Leaving here discards the staged copy, so a missing typeface or kind changes nothing in
  // edited.
  if (!*entry || !(*entry)->faces[slot]) return std::optional<EmbeddedFaceRecord>();
  const std::string id = *(*entry)->faces[slot];
  if (auto checked = check_font_relationship(edited, id); !checked) {
    return std::unexpected(std::move(checked.error()));
  }
  auto record = typeface_record(edited, typeface);
  if (!record) return std::unexpected(std::move(record.error()));
  std::optional<EmbeddedFaceRecord> face;
  // An absent record gives an empty list to loop over. The conditional makes a copy of the faces,
  // so moving a candidate out does not disturb the record.
  for (auto& candidate : *record ? (*record)->faces : std::vector<EmbeddedFaceRecord>{}) {
    if (candidate.kind == kind) face = std::move(candidate);
  }
  // Must precede the release: while the entry still names the Id, the reference count would not be
  // zero and the relationship would stay.
  if (auto removed = pml::remove_font_face(**entry, kind); !removed) {
    return parse_failure(removed.error());
  }
  if (auto released = release_font_relationship(staged, id); !released) {
    return std::unexpected(std::move(released.error()));
  }
  if (auto committed = commit_staged_edit(edited, std::move(staged)); !committed) {
    return std::unexpected(std::move(committed.error()));
  }
  return face;
}

// Every refusal about the entry and its faces is decided on edited before the staged copy is made.
// Only then is the entry removed and each of its relationships released.
Result<std::optional<EmbeddedTypefaceRecord>> remove_embedded_typeface(Presentation& edited,
                                                                       std::string_view typeface) {
  const pml::PresentationPart& current = edited.presentation_part.get();
  if (current.embedded_font_lists_ambiguous) {
    return parse_failure(
        xml::invalid_value_error("ambiguous embedded font lists cannot be edited safely"));
  }
  if (!current.embedded_fonts) return std::optional<EmbeddedTypefaceRecord>();
  auto count = pml::count_embedded_font_typeface(*current.embedded_fonts, typeface);
  if (!count) return parse_failure(count.error());
  if (*count == 0) return std::optional<EmbeddedTypefaceRecord>();
  if (*count > 1) return parse_failure(xml::invalid_value_error("ambiguous embedded font typeface"));
  const auto& items = current.embedded_fonts->items;
  size_t index = 0;
  // The count and this search can disagree: a typeface may be counted although no parsed entry in
  // the list carries it. The index then reaches the end and the removal is refused.
  while (index < items.size()) {
    const auto* entry = std::get_if<pml::EmbeddedFontEntry>(&items[index]);
    if (entry && entry->typeface == typeface) break;
    ++index;
  }
  if (index == items.size()) {
    return parse_failure(
        xml::invalid_value_error("unsupported embedded font source cannot be removed safely"));
  }
  const pml::EmbeddedFontEntry& entry = std::get<pml::EmbeddedFontEntry>(items[index]);
  auto opaque = pml::entry_has_opaque_content(entry);
  if (!opaque) return parse_failure(opaque.error());
  // Removing the entry would also drop content the model does not interpret, so such an entry is
  // left alone and reported.
  if (*opaque) {
    return parse_failure(
        xml::invalid_value_error("removing embedded font would discard opaque source"));
  }
  // A copy of the Ids, used for the checks now and for the releases after the entry has left the
  // staged list.
  const auto face_ids = entry.faces;
  for (const auto& id : face_ids) {
    if (!id) continue;
    if (auto checked = check_font_relationship(edited, *id); !checked) {
      return std::unexpected(std::move(checked.error()));
    }
  }
  auto record = typeface_record(edited, typeface);
  if (!record) return std::unexpected(std::move(record.error()));

  Presentation staged = edited;
  // The index was found in edited, and it fits here because the staged copy has the same items in
  // the same order until this removal.
  auto& list = *staged.presentation_part.edit().embedded_fonts;
  (void)pml::remove_embedded_font_entry_at(list, index);
  for (const auto& id : face_ids) {
    if (!id) continue;
    if (auto released = release_font_relationship(staged, *id); !released) {
      return std::unexpected(std::move(released.error()));
    }
  }
  if (auto committed = commit_staged_edit(edited, std::move(staged)); !committed) {
    return std::unexpected(std::move(committed.error()));
  }
  return record;
}

// Three outcomes besides true and false must be kept apart by callers: an error is text that does
// not read as a boolean, an empty optional is a missing attribute.
Result<std::optional<bool>> read_font_switch(const Presentation& p, std::string_view attribute) {
  auto value = pml::bool_attribute_in_pairs(p.presentation_part.get().root_attributes, attribute);
  if (!value) return parse_failure(value.error());
  return *value;
}

Result<bool> set_font_switch(Presentation& edited, std::string_view attribute,
                             std::optional<bool> value) {
  auto current = read_font_switch(edited, attribute);
  // Compares optionals, so absent matches only absent: asking for no value while false is stored
  // is a change. A read error is not returned; it skips this exit and the attribute is written
  // anew.
  if (current && *current == value) return false;
  Presentation staged = edited;
  pml::set_root_bool_attribute(staged.presentation_part.edit(), attribute, value);
  if (auto committed = commit_staged_edit(edited, std::move(staged)); !committed) {
    return std::unexpected(std::move(committed.error()));
  }
  return true;
}

}  // namespace quarn::core
