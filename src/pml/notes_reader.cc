// Notes slides, the notes master and the handout master. Unlike the slide
// reader, children are tested by a sequence state with one message, the
// extension list is checked once in its place, and text, comments and the
// like directly inside the root are kept where they stood.

#include <array>

#include "dml/kept_bytes.hh"
#include "dml/text_error.hh"
#include "dml/text_record_memo.hh"
#include "pml/color_map.hh"
#include "pml/header_footer.hh"
#include "pml/namespaces.hh"
#include "pml/slide_reader.hh"
#include "pml/slide_reader_support.hh"

namespace quarn::pml {
namespace {

// What differs between the three roots: the name to expect and the slot under which the extension
// list is kept.
struct RootNames {
  std::string_view qname;
  std::uint64_t extension_position;  // the order index of p:extLst
};
// Indexed by the numeric value of NotesRootKind, so the rows must stay in the order of its
// enumerators.
constexpr std::array<RootNames, 3> kNotesRoots = {
    {{"p:notes", 2}, {"p:notesMaster", 4}, {"p:handoutMaster", 3}}};

// Gathers what one walk over a root finds, for all three kinds; the parse functions then pick the
// fields their part has and test the required ones.
struct NotesRecord {
  std::optional<CommonSlideData> common;
  std::optional<ColorMapOverride> color_map_override;
  std::optional<ColorMapElement> color_map;
  std::optional<HeaderFooterFlags> header_footer;
  std::shared_ptr<const dml::TextListStyle> notes_style;
  AttributePairs root_attributes;
  OpaqueTokens opaque;
  // Grows as modelled children are read: 1 after p:cSld, 2 after a colour map or its override, 3
  // after p:hf, 4 after p:notesStyle. It also serves as the position for opaque content.
  std::uint64_t state = 0;
  bool extension_read = false;
};

// One message covers both cases, for example "p:clrMap is duplicated or out of sequence in
// p:notesMaster".
Error sequence_error(std::string_view local, std::string_view root) {
  return xml::invalid_value_error("p:" + std::string(local) +
                                  " is duplicated or out of sequence in " + std::string(root));
}

// Whether the child `local` is modelled for `kind`, and the states in which
// it may come.
bool accepted(const NotesRecord& record, std::string_view local, NotesRootKind kind) {
  const std::uint64_t s = record.state;
  if (local == "cSld") return s == 0 && !record.common;
  if (local == "clrMapOvr") return s == 1 && !record.color_map_override;
  if (local == "clrMap") return s == 1 && !record.color_map;
  if (local == "hf") return s == 2 && !record.header_footer;
  // State 2 is allowed besides 3 because p:hf is optional.
  if (local == "notesStyle") return (s == 2 || s == 3) && !record.notes_style;
  if (local == "extLst") {
    if (record.extension_read) return false;
    // The lowest state in each range is the one after the last required child, the highest the one
    // after the last optional child. A notes slide may thus go from p:cSld (1) straight to
    // p:extLst, while a master needs its p:clrMap (2) first.
    switch (kind) {
      case NotesRootKind::Notes: return s == 1 || s == 2;
      case NotesRootKind::NotesMaster: return s >= 2 && s <= 4;
      case NotesRootKind::HandoutMaster: return s == 2 || s == 3;
    }
  }
  return false;
}

// Decides between keeping and refusing. A child not modelled for `kind`, such as p:hf in a notes
// slide, is kept as opaque content; a modelled one must also pass accepted(). A name added here
// needs a rule there, or it would be refused wherever it stands.
bool notes_reader_models(std::string_view local, NotesRootKind kind) {
  if (local == "cSld" || local == "extLst") return true;
  if (local == "clrMapOvr") return kind == NotesRootKind::Notes;
  if (local == "clrMap" || local == "hf") return kind != NotesRootKind::Notes;
  if (local == "notesStyle") return kind == NotesRootKind::NotesMaster;
  return false;
}

// Stores one child and moves the state on. Opaque children leave the state alone, so they do not
// affect which modelled child may follow.
Result<void> read_notes_root_child(NotesRecord& record, std::string_view local, bool in_pml,
                                   const NamespaceScope& root_scope,
                                   const NamespaceScope& child_scope, std::string_view copy,
                                   const SharedBytes& slice, NotesRootKind kind) {
  const RootNames names = kNotesRoots[static_cast<std::size_t>(kind)];
  if (!in_pml || !notes_reader_models(local, kind)) {
    xml::push_opaque_token(record.opaque, record.state, std::string(copy));
    return {};
  }
  if (!accepted(record, local, kind)) return std::unexpected(sequence_error(local, names.qname));
  // The colour map and the extension list are exempt from the check that the fixed prefixes are
  // bound.
  if (local != "clrMap" && local != "extLst") {
    if (auto fixed = check_fixed_prefixes_bound(child_scope); !fixed) return fixed;
  }
  if (local == "cSld") {
    // Reads from `slice`, not from `copy`, because the resulting model may keep views of the
    // part's buffer.
    auto common = read_common_slide_data(slice, root_scope);
    if (!common) return std::unexpected(common.error());
    record.common = std::move(*common);
    record.state = 1;
  } else if (local == "clrMapOvr") {
    auto override_map = read_color_map_override(copy, root_scope);
    if (!override_map) return std::unexpected(override_map.error());
    record.color_map_override = std::move(*override_map);
    record.state = 2;
  } else if (local == "clrMap") {
    auto map = read_color_map_element(copy, child_scope);
    if (!map) return std::unexpected(map.error());
    record.color_map = std::move(*map);
    record.state = 2;
  } else if (local == "hf") {
    auto flags = read_header_footer_flags(copy, root_scope);
    if (!flags) return std::unexpected(flags.error());
    record.header_footer = std::move(*flags);
    record.state = 3;
  } else if (local == "notesStyle") {
    auto style = dml::read_list_style_from_source(copy, binding_list(child_scope));
    if (!style) return std::unexpected(dml::text_error_into_parse_error(style.error()));
    record.notes_style = std::make_shared<const dml::TextListStyle>(std::move(*style));
    record.state = 4;
  } else {  // extLst: kept as it is, at its own place
    // Uses the fixed position, not the current state. In a notes slide without p:clrMapOvr the
    // state is 1, the list is filed under 2 and the state becomes 3, so content before and after
    // it keeps its order.
    xml::push_opaque_token(record.opaque, names.extension_position, std::string(copy));
    record.extension_read = true;
    // Lies beyond every state that accepted() allows for this kind, so no modelled child can
    // follow the extension list.
    record.state = names.extension_position + 1;
  }
  return {};
}

// `part` holds the whole part; models that keep bytes view its buffer.
Result<NotesRecord> read_notes_root(const SharedBytes& part, NotesRootKind kind) {
  // Text records kept while reading are keyed by views of the part.
  const dml::RecordBytesOwner owner(part.buffer(), part.view());
  // Shape sources kept by the models are views of the part too.
  const dml::KeptBytesOwner kept_owner(part.buffer(), part.view());
  // The two owners above live until this function returns and so cover the whole walk.
  const RootNames names = kNotesRoots[static_cast<std::size_t>(kind)];
  EventReader reader(part.view());
  auto root = open_slide_part_root(reader, names.qname);
  if (!root) return std::unexpected(root.error());
  const NamespaceScope& root_scope = root->scope;
  NotesRecord record;
  record.root_attributes = std::move(root->attributes);
  auto walk = for_each_copied_child(
      reader, root_scope, names.qname,
      [&](const CopiedChild& child) {
        const bool in_pml =
            element_in_namespace(child.scope, child.event.tag.qname, kPresentationMlNs);
        // Takes the length from the copy, which must therefore be as long as the child's bytes in
        // the part: begin 120 and 40 bytes give the range 120 up to 160.
        const SharedBytes slice =
            part.slice(child.event.begin, child.event.begin + child.copy.size());
        return read_notes_root_child(record, child.local, in_pml, root_scope, child.scope,
                                     child.copy, slice, kind);
      },
      [&](const Event& event) -> Result<void> {
        // Content between children takes the current state as its position, so text after p:cSld
        // and before the next modelled child is filed under 1.
        xml::push_opaque_token(record.opaque, record.state, std::string(event.raw));
        return {};
      });
  if (!walk) return std::unexpected(walk.error());
  return record;
}

}  // namespace

// Only p:cSld is required; a missing colour map override is passed on as an empty optional.
Result<NotesSlidePart> parse_notes_slide(const SharedBytes& part) {
  auto record = read_notes_root(part, NotesRootKind::Notes);
  if (!record) return std::unexpected(record.error());
  if (!record->common) return std::unexpected(xml::missing_element_error("p:cSld"));
  return NotesSlidePart{std::move(*record->common), std::move(record->color_map_override),
                        std::move(record->root_attributes), std::move(record->opaque)};
}

// The colour map is tested first, so a master with neither required child is reported as lacking
// p:clrMap. Header and footer flags and the notes style may be absent.
Result<NotesMasterPart> parse_notes_master(const SharedBytes& part) {
  auto record = read_notes_root(part, NotesRootKind::NotesMaster);
  if (!record) return std::unexpected(record.error());
  if (!record->color_map) return std::unexpected(xml::missing_element_error("p:clrMap"));
  if (!record->common) return std::unexpected(xml::missing_element_error("p:cSld"));
  return NotesMasterPart{std::move(*record->common),        std::move(*record->color_map),
                         std::move(record->header_footer),  std::move(record->notes_style),
                         std::move(record->root_attributes), std::move(record->opaque)};
}

// Has the same required children as the notes master, tested in the same order. A p:notesStyle is
// not modelled here, so one that occurs ends up in the opaque content.
Result<HandoutMasterPart> parse_handout_master(const SharedBytes& part) {
  auto record = read_notes_root(part, NotesRootKind::HandoutMaster);
  if (!record) return std::unexpected(record.error());
  if (!record->color_map) return std::unexpected(xml::missing_element_error("p:clrMap"));
  if (!record->common) return std::unexpected(xml::missing_element_error("p:cSld"));
  return HandoutMasterPart{std::move(*record->common), std::move(*record->color_map),
                           std::move(record->header_footer),
                           std::move(record->root_attributes), std::move(record->opaque)};
}

}  // namespace quarn::pml
