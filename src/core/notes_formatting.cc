#include "core/notes_formatting.hh"

#include <algorithm>
#include <string>

#include "core/inherited_text_styles.hh"
#include "core/notes_master_metadata.hh"
#include "core/notes_theme_values.hh"
#include "core/package_relations.hh"
#include "core/part_copy_relationships.hh"
#include "core/source_style_references.hh"
#include "core/theme_part_edit.hh"
#include "core/theme_style_reference.hh"
#include "dml/fill.hh"
#include "dml/fill_error.hh"
#include "dml/text_error.hh"
#include "dml/text_inherit.hh"
#include "dml/text_list_style.hh"
#include "dml/text_writer.hh"
#include "dml/theme.hh"
#include "pml/background.hh"
#include "pml/shape_tree_notes_import.hh"
#include "pml/slide_part_shape_tree.hh"
#include "pml/slide_reader.hh"
#include "pml/slide_writer.hh"
#include "xml/payload.hh"

namespace quarn::core {
namespace {

PresentationError notes_formatting_refused(std::string_view part, std::string reason) {
  return PresentationError::malformed_part(std::string(part), std::move(reason));
}

pml::SharedBytes shared(std::string_view bytes) { return pml::SharedBytes(std::string(bytes)); }

// The only internal relationship of `type` in `part`'s set, or nullptr when
// there is none, several, or an external one.
const opc::Relationship* sole_internal(const opc::RelationshipSet* set, std::string_view type) {
  if (set == nullptr) return nullptr;
  const auto found = opc::relationships_of_type(set->relationships, type);
  if (found.size() != 1 || opc::relationship_is_external(*found.front())) return nullptr;
  return found.front();
}

bool carried_into_notes(std::string_view type) {
  constexpr std::string_view kRel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
  return type == std::string(kRel) + "image" || type == std::string(kRel) + "audio" ||
         type == std::string(kRel) + "video" || type == "http://schemas.microsoft.com/office/2007/relationships/media";
}

// What an error says, without the words that frame it as a refusal.
std::string reason_of(const PresentationError& error) {
  if (const auto* malformed = error.get<error_fields::MalformedPart>()) {
    return malformed->part_name + ": " + malformed->message;
  }
  if (const auto* mutation = error.get<error_fields::Mutation<PresentationErrorCode::kInvalidPresentationMutation>>()) {
    return mutation->message;
  }
  return error.message();
}

NotesFormatting look_not_carried(std::string reason) {
  NotesFormatting out;
  out.look_not_carried = std::move(reason);
  return out;
}

struct HandedOver {
  std::string xml;
  // Why the notes slide cannot take `owner`'s XML, when it cannot.
  std::optional<std::string> not_carried;
};

// `owner`'s XML carried into the notes part with the pictures and media it
// uses, under ids free there. Anything else it uses would point at a part
// the destination lacks. Fails only for XML that does not read.
Result<HandedOver> hand_over(opc::OpcPackage& package, std::string_view owner, std::string_view notes,
                             std::string_view xml) {
  auto ids = xml::referenced_relationship_ids(xml);
  if (!ids) return std::unexpected(malformed_part_error_from_xml(owner, ids.error()));
  const opc::RelationshipSet* set = opc::part_relationships(package, owner);
  for (const std::string& id : *ids) {
    const opc::Relationship* found = set ? opc::find_relationship_by_id(set->relationships, id) : nullptr;
    if (found == nullptr || opc::relationship_is_external(*found) || carried_into_notes(found->rel_type)) continue;
    return HandedOver{{}, std::string(owner) + " has an internal relationship of type " + found->rel_type +
                              ", which a notes slide does not carry"};
  }
  auto carried = import_part_with_relationships(package, owner, notes, xml);
  if (!carried && carried.error().code() == PresentationErrorCode::kMalformedPart) {
    return std::unexpected(std::move(carried.error()));
  }
  if (!carried) return HandedOver{{}, reason_of(carried.error())};
  return HandedOver{std::move(*carried), std::nullopt};
}

Result<dml::Fill> no_fill(std::string_view part) {
  auto fill = dml::read_fill("<a:noFill/>");
  if (!fill) return std::unexpected(notes_formatting_refused(part, dml::fmt_fill_error(fill.error())));
  return std::move(*fill);
}

// Text styles, style references, then the notes master's shapes themselves.
Result<void> prepare_tree(pml::CommonSlideData& common, const std::optional<dml::TextListStyle>& style,
                          const dml::TextListStyle* titles_and_bodies, std::string_view theme_xml,
                          const dml::ThemeData& theme, std::string_view part, pml::GroupShape& tree) {
  auto read = pml::read_shape_tree(common);
  if (!read) return std::unexpected(malformed_part_error_from_xml(part, read.error()));
  tree = std::move(*read);
  if (style) {
    if (auto baked = bake_inherited_text_styles(tree.children, *style, part, titles_and_bodies); !baked) return baked;
  }
  return bake_source_style_references(tree.children, theme_xml, theme, part);
}

// Everything but the reads: a step that fails here leaves the notes
// slide's look to the destination notes master (`look_not_carried`), and
// the caller puts the notes part back as it was.
Result<NotesFormatting> carry_notes_formatting(const Presentation& source, opc::OpcPackage& package,
                                               std::string_view notes, const Presentation& working) {
  NotesFormatting out;
  // The source's default text style, with the pictures its bullets use.
  std::optional<dml::TextListStyle> default_style;
  if (const auto& own = source.presentation_part.get().default_text_style) {
    auto fragment = dml::list_style_to_xml(*own, {});
    if (!fragment) return std::unexpected(notes_formatting_refused(notes, dml::to_string(fragment.error())));
    auto carried = import_part_with_relationships(package, source.main_part_name, notes, *fragment);
    if (!carried) return std::unexpected(std::move(carried.error()));
    auto reread = dml::read_list_style_from_source(*carried, {});
    if (!reread) return std::unexpected(notes_formatting_refused(notes, dml::to_string(reread.error())));
    default_style = std::move(*reread);
  }

  const opc::Relationship* to_master = sole_internal(opc::part_relationships(package, notes), rel_type::kNotesMaster);
  if (to_master == nullptr) return look_not_carried("source notes require one internal notes-master relationship");
  const std::string master = opc::resolve_relationship_target(notes, to_master->target);
  const auto master_bytes = opc::part_bytes(package, master);
  if (!master_bytes) return std::unexpected(PresentationError::missing_part(master));

  if (!working.notes_master_part_name) return std::unexpected(notes_formatting_refused(notes, "destination notes master is absent"));
  const std::string& destination_master = *working.notes_master_part_name;
  const auto destination_bytes = opc::part_bytes(working.package, destination_master);
  if (!destination_bytes) return std::unexpected(PresentationError::missing_part(destination_master));

  auto left = check_notes_master_metadata(*master_bytes, *destination_bytes, master);
  if (!left) return std::unexpected(std::move(left.error()));

  // The notes master's own relationship set, before the carry below changes
  // anything: its theme is looked up there.
  const opc::RelationshipSet* master_set_stored = opc::part_relationships(package, master);
  const opc::RelationshipSet master_set = master_set_stored ? *master_set_stored : opc::RelationshipSet{};
  // What the notes master's shapes use joins the notes part.
  auto master_xml = hand_over(package, master, notes, *master_bytes);
  if (!master_xml) return std::unexpected(std::move(master_xml.error()));
  if (master_xml->not_carried) return look_not_carried(std::move(*master_xml->not_carried));

  auto master_model = pml::parse_notes_master(shared(master_xml->xml));
  if (!master_model) return std::unexpected(malformed_part_error_from_xml(master, master_model.error()));
  const auto notes_bytes = opc::part_bytes(package, notes);
  if (!notes_bytes) return std::unexpected(PresentationError::missing_part(std::string(notes)));
  auto slide = pml::parse_notes_slide(shared(*notes_bytes));
  if (!slide) return std::unexpected(malformed_part_error_from_xml(notes, slide.error()));

  // The flags are the notes master's alone; the destination's stay.
  std::optional<pml::HeaderFooterFlags> destination_flags;
  if (auto parsed = pml::parse_notes_master(shared(*destination_bytes))) destination_flags = parsed->header_footer;
  const auto& flags = master_model->header_footer;
  const bool flags_differ = effective_header_flag(flags) != effective_header_flag(destination_flags) ||
                            effective_footer_flag(flags) != effective_footer_flag(destination_flags) ||
                            effective_date_flag(flags) != effective_date_flag(destination_flags) ||
                            effective_slide_number_flag(flags) != effective_slide_number_flag(destination_flags);

  if (!slide->common.name && master_model->common.name) slide->common.name = master_model->common.name;

  const opc::Relationship* to_theme = sole_internal(&master_set, rel_type::kTheme);
  if (to_theme == nullptr) return look_not_carried(master + ": source notes master must own one internal theme");
  const std::string theme_part = opc::resolve_relationship_target(master, to_theme->target);
  const auto theme_bytes = opc::part_bytes(package, theme_part);
  if (!theme_bytes) return std::unexpected(PresentationError::missing_part(theme_part));
  auto handed_theme = hand_over(package, theme_part, notes, *theme_bytes);
  if (!handed_theme) return std::unexpected(std::move(handed_theme.error()));
  if (handed_theme->not_carried) return look_not_carried(std::move(*handed_theme->not_carried));
  const std::string& theme_xml = handed_theme->xml;
  auto theme = dml::parse_theme(theme_xml);
  if (!theme) return std::unexpected(malformed_part_error_from_theme(theme_part, std::move(theme.error())));

  std::optional<dml::TextListStyle> notes_style;
  if (master_model->notes_style && default_style) {
    auto merged = dml::merge_inherited_list_style(*master_model->notes_style, *default_style);
    if (!merged) return look_not_carried(std::string(notes) + ": " + dml::to_string(merged.error()));
    notes_style = std::move(*merged);
  } else if (master_model->notes_style) {
    notes_style = *master_model->notes_style;
  } else {
    notes_style = default_style;
  }

  pml::GroupShape master_tree;
  pml::GroupShape notes_tree;
  // The notes style alone for titles and bodies: the default text style
  // lies only under the notes master's other text.
  const dml::TextListStyle* titles_and_bodies =
      master_model->notes_style && default_style ? &*master_model->notes_style : nullptr;
  if (auto prepared =
          prepare_tree(master_model->common, notes_style, titles_and_bodies, theme_xml, *theme, notes, master_tree);
      !prepared) {
    return look_not_carried(reason_of(prepared.error()));
  }
  if (auto prepared = prepare_tree(slide->common, notes_style, titles_and_bodies, theme_xml, *theme, notes, notes_tree);
      !prepared) {
    return look_not_carried(reason_of(prepared.error()));
  }
  // Shapes the notes slide cannot take from its notes master exactly stay
  // behind; its own shapes keep their text styles and style references.
  const bool shapes_left = !pml::import_notes_master_tree(notes_tree, master_tree);
  if (auto stored = pml::store_shape_tree(slide->common, notes_tree); !stored) {
    return std::unexpected(malformed_part_error_from_xml(notes, stored.error()));
  }

  // A background of its own, so the destination's never shows through.
  auto& background = slide->common.background;
  if (!background) background = master_model->common.background;
  if (!background) {
    auto fill = no_fill(notes);
    if (!fill) return std::unexpected(std::move(fill.error()));
    auto written = pml::write_background_fill(std::move(*fill));
    if (!written) return std::unexpected(malformed_part_error_from_xml(notes, written.error()));
    background = std::move(*written);
  }
  if (const auto* reference = std::get_if<pml::BackgroundReference>(&background->choice)) {
    std::optional<dml::Fill> fill;
    if (reference->idx == 0) {
      auto none = no_fill(notes);
      if (!none) return std::unexpected(std::move(none.error()));
      fill = std::move(*none);
    } else {
      const bool plain = reference->idx < 1000;
      const std::string_view list = plain ? "fillStyleLst" : "bgFillStyleLst";
      const std::uint32_t position = plain ? reference->idx : reference->idx - 1000;
      if (position == 0) {
        return look_not_carried(std::string(notes) + ": source " + std::string(list) + " style index 0 is out of range");
      }
      auto resolved = resolve_theme_style_reference(theme_xml, list, position, reference->color, notes);
      if (!resolved) return look_not_carried(reason_of(resolved.error()));
      fill = std::move(resolved->fill);
    }
    if (!fill) return look_not_carried(std::string(notes) + ": source background style has no representable fill");
    if (auto edited = pml::edit_background(*background, std::move(*fill)); !edited) {
      return look_not_carried(reason_of(malformed_part_error_from_xml(notes, edited.error())));
    }
  }

  // The destination notes master's shapes stay hidden on this slide.
  auto& root = slide->root_attributes;
  std::erase_if(root, [](const auto& attribute) { return attribute.first == "showMasterSp"; });
  root.emplace_back("showMasterSp", "0");
  auto written = pml::write_notes_slide(*slide);
  if (!written) return std::unexpected(malformed_part_error_from_xml(notes, written.error()));

  const opc::RelationshipSet* destination_set = opc::part_relationships(working.package, destination_master);
  const opc::Relationship* to_destination_theme =
      destination_set ? opc::find_relationship_by_type(destination_set->relationships, rel_type::kTheme) : nullptr;
  if (to_destination_theme == nullptr) {
    return std::unexpected(notes_formatting_refused(destination_master, "destination notes theme is absent"));
  }
  if (opc::relationship_is_external(*to_destination_theme)) {
    return std::unexpected(PresentationError(error_fields::ExternalRelationship{destination_master, to_destination_theme->id}));
  }
  const std::string destination_theme_part =
      opc::resolve_relationship_target(destination_master, to_destination_theme->target);
  const auto destination_theme_bytes = opc::part_bytes(working.package, destination_theme_part);
  if (!destination_theme_bytes) return std::unexpected(PresentationError::missing_part(destination_theme_part));
  auto destination_theme = dml::parse_theme(*destination_theme_bytes);
  if (!destination_theme) {
    return std::unexpected(malformed_part_error_from_theme(destination_theme_part, std::move(destination_theme.error())));
  }

  const dml::ColorMap map = slide->color_map_override && slide->color_map_override->override_mapping
                                ? slide->color_map_override->override_mapping->map
                                : master_model->color_map.map;
  auto baked = bake_source_notes_theme(*written, *theme, *destination_theme, map, notes);
  if (!baked) return look_not_carried(reason_of(baked.error()));
  if (auto check = pml::parse_notes_slide(shared(baked->xml)); !check) {
    return std::unexpected(malformed_part_error_from_xml(notes, check.error()));
  }
  opc::set_part_bytes(package, notes, std::move(baked->xml));

  if (shapes_left) out.left_behind.emplace_back("notes-master shapes");
  if (flags_differ) out.left_behind.emplace_back("header/footer flags");
  if (left->extensions) out.left_behind.emplace_back("notes-master extensions");
  if (left->metadata) out.left_behind.emplace_back("notes-master metadata");
  if (baked->script_fonts_follow_destination) out.left_behind.emplace_back("per-script theme fonts");
  return out;
}

}  // namespace

Result<NotesFormatting> import_notes_formatting(const Presentation& source, opc::OpcPackage& package,
                                                std::string_view notes, const Presentation& working) {
  const opc::SharedBytes bytes = opc::part_buffer(package, notes);
  const opc::RelationshipSet* stored = opc::part_relationships(package, notes);
  const std::optional<opc::RelationshipSet> relationships =
      stored ? std::optional<opc::RelationshipSet>(*stored) : std::nullopt;
  auto carried = carry_notes_formatting(source, package, notes, working);
  if (carried && carried->look_not_carried) {
    // As a plain import carries it: its own XML under the destination's look.
    if (bytes) opc::set_part_bytes(package, notes, bytes);
    if (relationships) {
      opc::set_part_relationships(package, notes, *relationships);
    } else {
      (void)opc::remove_part_relationships(package, notes);
    }
  }
  return carried;
}

std::optional<std::string> notes_formatting_diagnostic(uint64_t source_slide, std::string_view notes,
                                                       const NotesFormatting& formatting) {
  std::string line = "source slide " + std::to_string(source_slide) + " notes " + std::string(notes) + ": ";
  if (formatting.look_not_carried) {
    return line + "its notes master's look is not carried and follows the destination notes master (" +
           *formatting.look_not_carried + ")";
  }
  if (formatting.left_behind.empty()) return std::nullopt;
  line += "its ";
  for (std::size_t k = 0; k < formatting.left_behind.size(); ++k) {
    if (k > 0) line += k + 1 == formatting.left_behind.size() ? " and " : ", ";
    line += formatting.left_behind[k];
  }
  return line + " are not carried and follow the destination notes master";
}

}  // namespace quarn::core
