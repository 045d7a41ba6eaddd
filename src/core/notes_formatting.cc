/*
 * Gives an imported notes slide the look it had under its source notes master, so that it no
 * longer depends on the destination's. The carry reads the source default text style, notes master
 * and theme, bakes text styles, style references and theme values into the slide's XML, adds the
 * master's shapes and a background, and stores the result in the notes part. Results come in two
 * kinds: an error ends the import of that slide, while a filled `look_not_carried` makes the entry
 * point put the part back and keep the slide under the destination's look. A memo passed from
 * slide to slide holds the parsed master, themes and merged styles, checked against the bytes they
 * came from.
 */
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

// Makes a buffer of its own from the view, so a parsed model does not depend on how long the
// package or memo string behind `bytes` lives.
pml::SharedBytes shared(std::string_view bytes) { return pml::SharedBytes(std::string(bytes)); }

// The only internal relationship of `type` in `part`'s set, or nullptr when
// there is none, several, or an external one.
const opc::Relationship* sole_internal(const opc::RelationshipSet* set, std::string_view type) {
  if (set == nullptr) return nullptr;
  const auto found = opc::relationships_of_type(set->relationships, type);
  // Two matches count as none: with several masters or themes there is no telling which one gives
  // the look, so callers turn nullptr into a reason for not carrying it.
  if (found.size() != 1 || opc::relationship_is_external(*found.front())) return nullptr;
  return found.front();
}

// The relationship types `hand_over` lets into a notes part, compared as whole strings. An
// internal relationship of another type, such as a chart, stops the carry of the XML that uses it.
bool carried_into_notes(std::string_view type) {
  constexpr std::string_view kRel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
  return type == std::string(kRel) + "image" || type == std::string(kRel) + "audio" ||
         type == std::string(kRel) + "video" || type == "http://schemas.microsoft.com/office/2007/relationships/media";
}

// What an error says, without the words that frame it as a refusal.
std::string reason_of(const PresentationError& error) {
  // A malformed-part error keeps its part name in the reason, because the part at fault may be the
  // master or the theme and not the notes slide that the diagnostic names.
  if (const auto* malformed = error.get<error_fields::MalformedPart>()) {
    return malformed->part_name + ": " + malformed->message;
  }
  if (const auto* mutation = error.get<error_fields::Mutation<PresentationErrorCode::kInvalidPresentationMutation>>()) {
    return mutation->message;
  }
  return error.message();
}

// A successful result that says the look stays behind. `import_notes_formatting` tests for this
// reason and undoes the changes made to the notes part so far, so steps may return it after
// relationships have been added.
NotesFormatting look_not_carried(std::string reason) {
  NotesFormatting out;
  out.look_not_carried = std::move(reason);
  return out;
}

struct HandedOver {
  // Empty when `not_carried` is set, so callers test that field before they use the XML.
  std::string xml;
  // Why the notes slide cannot take `owner`'s XML, when it cannot.
  std::optional<std::string> not_carried;
};

// `owner`'s XML carried into the notes part with the pictures and media it
// uses, under ids free there. Anything else it uses would point at a part
// the destination lacks. Fails only for XML that does not read.
Result<HandedOver> hand_over(opc::OpcPackage& package, std::string_view owner, std::string_view notes,
                             std::string_view xml) {
  // Works from the ids the XML mentions and not from the owner's whole set, so a relationship that
  // nothing in the XML uses cannot block the carry.
  auto ids = xml::referenced_relationship_ids(xml);
  if (!ids) return std::unexpected(malformed_part_error_from_xml(owner, ids.error()));
  const opc::RelationshipSet* set = opc::part_relationships(package, owner);
  for (const std::string& id : *ids) {
    const opc::Relationship* found = set ? opc::find_relationship_by_id(set->relationships, id) : nullptr;
    // An id without a relationship and an external target pass this check, which looks just for
    // internal parts of other types. What becomes of them is up to
    // `import_part_with_relationships`.
    if (found == nullptr || opc::relationship_is_external(*found) || carried_into_notes(found->rel_type)) continue;
    return HandedOver{{}, std::string(owner) + " has an internal relationship of type " + found->rel_type +
                              ", which a notes slide does not carry"};
  }
  // Runs after the loop, so an unsupported relationship is found before the package is touched for
  // this owner. The returned XML may differ from `xml`, as its ids are those of the notes part.
  auto carried = import_part_with_relationships(package, owner, notes, xml);
  // Malformed XML stays an error; another failure of the import becomes a reason, and the slide
  // then falls back to the destination's look.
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
Result<void> prepare_tree(const pml::CommonSlideData& common, const std::optional<dml::TextListStyle>& style,
                          const dml::TextListStyle* titles_and_bodies, std::string_view theme_xml,
                          const dml::ThemeData& theme, std::string_view part, pml::GroupShape& tree,
                          EmptyListStyleMerges& merges) {
  // Fills `tree` from the slide data and bakes into it in place. On failure `tree` may be half
  // baked, so both callers give up the look instead of using it.
  auto read = pml::read_shape_tree(common);
  if (!read) return std::unexpected(malformed_part_error_from_xml(part, read.error()));
  tree = std::move(*read);
  if (style) {
    // Skipped when neither the notes master nor the presentation has a style to give.
    // `titles_and_bodies`, when not null, stands in for `style` on titles and bodies.
    if (auto baked = bake_inherited_text_styles(tree.children, *style, part, titles_and_bodies, &merges);
        !baked) {
      return baked;
    }
  }
  return bake_source_style_references(tree.children, theme_xml, theme, part);
}

}  // namespace

// What the notes slides of one import share. Each entry is used again only
// for the same bytes it was made from, so a notes slide under another
// master, or whose handed-over XML differs, is prepared anew.
struct NotesFormattingMemo::State {
  // The source's default text style as written for carrying, and as read
  // back after its last carry.
  std::optional<std::string> default_fragment;
  // Kept beside the parsed style because the carry can give picture bullets other ids in another
  // notes part. Equal text means the parsed style still fits; different text means it must be read
  // again.
  std::string default_carried;
  std::optional<dml::TextListStyle> default_style;
  // The last notes master prepared, held where its styles do not move: the
  // merges are keyed by their addresses.
  struct Master {
    // The master's XML after the hand-over, with ids of the notes part, and not the bytes of the
    // master part itself. It is the key for reusing this entry.
    std::string xml;
    pml::NotesMasterPart model;
    // The look below is prepared for this theme and default style.
    bool prepared = false;
    std::string theme_xml;
    // Empty when the source has no default text style, which keeps that case apart from a style
    // whose carried text is empty.
    std::optional<std::string> default_carried;
    dml::ThemeData theme;
    std::optional<dml::TextListStyle> notes_style;
    pml::GroupShape tree;
    EmptyListStyleMerges merges;
  };
  std::unique_ptr<Master> master;
  // The destination's notes master flags and theme, as last read.
  std::optional<std::string> destination_master_xml;
  std::optional<pml::HeaderFooterFlags> destination_flags;
  std::optional<std::string> destination_theme_xml;
  std::optional<dml::ThemeData> destination_theme;
};

// The constructor and destructor are defined here, after `State`, because a `std::unique_ptr` can
// destroy its object only where the type is complete.
NotesFormattingMemo::NotesFormattingMemo() : state_(std::make_unique<State>()) {}
NotesFormattingMemo::~NotesFormattingMemo() = default;

namespace {

using PreparedMaster = NotesFormattingMemo::State::Master;

// The notes style alone for titles and bodies: the default text style lies
// only under the notes master's other text.
const dml::TextListStyle* titles_and_bodies_style(const PreparedMaster& master,
                                                  const std::optional<dml::TextListStyle>& default_style) {
  // Null unless both styles exist: with just one of them, `notes_style` is that one, and titles
  // and bodies need no separate treatment. The pointer leads into `master.model`, so it holds as
  // long as the memo keeps this master.
  return master.model.notes_style && default_style ? &*master.model.notes_style : nullptr;
}

// The source notes master as read from the XML handed over to a notes slide.
Result<PreparedMaster*> read_master(NotesFormattingMemo::State& memo, std::string_view master, std::string xml) {
  // Returning the same object also keeps its prepared look. The pointer is valid until a call with
  // other XML replaces the entry.
  if (memo.master && memo.master->xml == xml) return memo.master.get();
  // The old entry goes before the new XML is parsed, and the new one is stored after it parsed, so
  // a failure leaves no master in the memo.
  memo.master.reset();
  auto made = std::make_unique<PreparedMaster>();
  made->xml = std::move(xml);
  auto model = pml::parse_notes_master(shared(made->xml));
  if (!model) return std::unexpected(malformed_part_error_from_xml(std::string(master), model.error()));
  made->model = std::move(*model);
  memo.master = std::move(made);
  return memo.master.get();
}

// The notes master's look as a notes slide takes it: its text styles over
// the default one, its shapes with those baked in. False when that look
// cannot be carried, with why in `not_carried`.
Result<bool> prepare_master_look(PreparedMaster& look, const std::optional<dml::TextListStyle>& default_style,
                                 const std::string& default_carried, std::string_view theme_part,
                                 std::string theme_xml, std::string_view notes,
                                 std::optional<std::string>& not_carried) {
  const std::optional<std::string> key = default_style ? std::optional<std::string>(default_carried) : std::nullopt;
  // Theme text and default style must both match, since either one changes what is baked into the
  // shapes.
  if (look.prepared && look.theme_xml == theme_xml && look.default_carried == key) return true;
  // Cleared first and set again as the last step, so a return in between leaves the look marked
  // unfinished and the next call builds it anew.
  look.prepared = false;
  look.theme_xml = std::move(theme_xml);
  look.default_carried = key;
  // `notes_style` is overwritten in place below: its address stays while its content changes.
  // Merges kept from the earlier style would be found under that same address and give wrong text
  // properties.
  look.merges = EmptyListStyleMerges();
  auto theme = dml::parse_theme(look.theme_xml);
  if (!theme) return std::unexpected(malformed_part_error_from_theme(std::string(theme_part), std::move(theme.error())));
  look.theme = std::move(*theme);
  // The notes style wins over the default style where both exist, and the default fills in the
  // rest. With one of them, that one is used as it is; with neither, `notes_style` is empty and no
  // text styles are baked.
  if (look.model.notes_style && default_style) {
    auto merged = dml::merge_inherited_list_style(*look.model.notes_style, *default_style);
    if (!merged) {
      not_carried = std::string(notes) + ": " + dml::to_string(merged.error());
      return false;
    }
    look.notes_style = std::move(*merged);
  } else if (look.model.notes_style) {
    look.notes_style = *look.model.notes_style;
  } else {
    look.notes_style = default_style;
  }
  if (auto prepared = prepare_tree(look.model.common, look.notes_style, titles_and_bodies_style(look, default_style),
                                   look.theme_xml, look.theme, notes, look.tree, look.merges);
      !prepared) {
    not_carried = reason_of(prepared.error());
    return false;
  }
  look.prepared = true;
  return true;
}

// Everything but the reads: a step that fails here leaves the notes
// slide's look to the destination notes master (`look_not_carried`), and
// the caller puts the notes part back as it was.
Result<NotesFormatting> carry_notes_formatting(const Presentation& source, opc::OpcPackage& package,
                                               std::string_view notes, const Presentation& working,
                                               NotesFormattingMemo::State& memo) {
  NotesFormatting out;
  // The source's default text style, with the pictures its bullets use.
  if (const auto& own = source.presentation_part.get().default_text_style) {
    if (!memo.default_fragment) {
      // Written once per memo, which therefore must serve a single source presentation: the
      // fragment is not compared with `own` again on later slides.
      auto fragment = dml::list_style_to_xml(*own, {});
      if (!fragment) return std::unexpected(notes_formatting_refused(notes, dml::to_string(fragment.error())));
      memo.default_fragment = std::move(*fragment);
    }
    // Runs for each notes slide even when the fragment is remembered, because the bullets'
    // pictures must be related to this notes part too.
    auto carried = import_part_with_relationships(package, source.main_part_name, notes, *memo.default_fragment);
    if (!carried) return std::unexpected(std::move(carried.error()));
    // If the first slide's carry names a bullet picture rId3 and the next one's also does, the
    // parsed style is reused; if the next one names it rId5, the texts differ and it is read
    // again. The first test covers a memo without a parsed style.
    if (!memo.default_style || memo.default_carried != *carried) {
      memo.default_style.reset();
      auto reread = dml::read_list_style_from_source(*carried, {});
      if (!reread) return std::unexpected(notes_formatting_refused(notes, dml::to_string(reread.error())));
      memo.default_carried = std::move(*carried);
      memo.default_style = std::move(*reread);
    }
  }
  const opc::Relationship* to_master = sole_internal(opc::part_relationships(package, notes), rel_type::kNotesMaster);
  if (to_master == nullptr) return look_not_carried("source notes require one internal notes-master relationship");
  // The name is resolved to a string at once, since `to_master` points into the package's
  // relationship set, which the hand-over below may change.
  const std::string master = opc::resolve_relationship_target(notes, to_master->target);
  const auto master_bytes = opc::part_bytes(package, master);
  if (!master_bytes) return std::unexpected(PresentationError::missing_part(master));

  if (!working.notes_master_part_name) return std::unexpected(notes_formatting_refused(notes, "destination notes master is absent"));
  const std::string& destination_master = *working.notes_master_part_name;
  const auto destination_bytes = opc::part_bytes(working.package, destination_master);
  if (!destination_bytes) return std::unexpected(PresentationError::missing_part(destination_master));

  // What this check finds in the source master that cannot follow the slide is held in `left` and
  // reported at the end. A failed check is an error, not a fallback.
  auto left = check_notes_master_metadata(*master_bytes, *destination_bytes, master);
  if (!left) return std::unexpected(std::move(left.error()));

  // The notes master's own relationship set, before the carry below changes
  // anything: its theme is looked up there.
  const opc::RelationshipSet* master_set_stored = opc::part_relationships(package, master);
  // A copy, not a reference: `to_theme` points into it further down, after `hand_over` has been
  // given the package to change.
  const opc::RelationshipSet master_set = master_set_stored ? *master_set_stored : opc::RelationshipSet{};
  // What the notes master's shapes use joins the notes part.
  auto master_xml = hand_over(package, master, notes, *master_bytes);
  if (!master_xml) return std::unexpected(std::move(master_xml.error()));
  if (master_xml->not_carried) return look_not_carried(std::move(*master_xml->not_carried));

  // Must come after the hand-over, because shapes copied out of this model need ids that mean
  // something in the notes part.
  auto read = read_master(memo, master, std::move(master_xml->xml));
  if (!read) return std::unexpected(std::move(read.error()));
  PreparedMaster& look = **read;
  const pml::NotesMasterPart* master_model = &look.model;
  const auto notes_bytes = opc::part_bytes(package, notes);
  if (!notes_bytes) return std::unexpected(PresentationError::missing_part(std::string(notes)));
  auto slide = pml::parse_notes_slide(shared(*notes_bytes));
  if (!slide) return std::unexpected(malformed_part_error_from_xml(notes, slide.error()));

  // The flags are the notes master's alone; the destination's stay.
  if (memo.destination_master_xml != *destination_bytes) {
    memo.destination_flags.reset();
    // A destination master that does not parse is no error here; its flags stay unset and the
    // comparison below takes them as absent.
    if (auto parsed = pml::parse_notes_master(shared(*destination_bytes))) memo.destination_flags = parsed->header_footer;
    memo.destination_master_xml = std::string(*destination_bytes);
  }
  const std::optional<pml::HeaderFooterFlags>& destination_flags = memo.destination_flags;
  const auto& flags = master_model->header_footer;
  // Compares what the flags amount to, not how they are written. A difference does not stop the
  // carry; it is just named in `left_behind`.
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
  // The theme's fills can use pictures as well. Those join the notes part before the theme's fills
  // are baked into its shapes, so the ids in them resolve there.
  auto handed_theme = hand_over(package, theme_part, notes, *theme_bytes);
  if (!handed_theme) return std::unexpected(std::move(handed_theme.error()));
  if (handed_theme->not_carried) return look_not_carried(std::move(*handed_theme->not_carried));

  std::optional<std::string> not_carried;
  auto ready = prepare_master_look(look, memo.default_style, memo.default_carried, theme_part,
                                   std::move(handed_theme->xml), notes, not_carried);
  if (!ready) return std::unexpected(std::move(ready.error()));
  if (!*ready) return look_not_carried(std::move(*not_carried));
  const std::string& theme_xml = look.theme_xml;
  const dml::ThemeData* theme = &look.theme;

  pml::GroupShape notes_tree;
  // The slide's own shapes get the same styles and theme as the master's shapes did, with the
  // styles at the same addresses, so `look.merges` serves both trees.
  if (auto tree = prepare_tree(slide->common, look.notes_style, titles_and_bodies_style(look, memo.default_style),
                               theme_xml, *theme, notes, notes_tree, look.merges);
      !tree) {
    return look_not_carried(reason_of(tree.error()));
  }
  const pml::GroupShape& master_tree = look.tree;
  // Shapes the notes slide cannot take from its notes master exactly stay
  // behind; its own shapes keep their text styles and style references.
  const bool shapes_left = !pml::import_notes_master_tree(notes_tree, master_tree);
  if (auto stored = pml::store_shape_tree(slide->common, notes_tree); !stored) {
    return std::unexpected(malformed_part_error_from_xml(notes, stored.error()));
  }

  // A background of its own, so the destination's never shows through.
  auto& background = slide->common.background;
  // The slide's own background comes first, then its master's. If neither has one, an explicit
  // empty fill is written.
  if (!background) background = master_model->common.background;
  if (!background) {
    auto fill = no_fill(notes);
    if (!fill) return std::unexpected(std::move(fill.error()));
    auto written = pml::write_background_fill(std::move(*fill));
    if (!written) return std::unexpected(malformed_part_error_from_xml(notes, written.error()));
    background = std::move(*written);
  }
  // A reference picks a fill from the theme by number, and under the destination the number would
  // pick from another theme. It is therefore replaced by the fill it stands for in the source
  // theme.
  if (const auto* reference = std::get_if<pml::BackgroundReference>(&background->choice)) {
    std::optional<dml::Fill> fill;
    if (reference->idx == 0) {
      auto none = no_fill(notes);
      if (!none) return std::unexpected(std::move(none.error()));
      fill = std::move(*none);
    } else {
      // Numbers from 1 to 999 count in `fillStyleLst`, those above 1000 in `bgFillStyleLst`. For
      // example, 2 gives position 2 of the first list, and 1003 gives 1003 - 1000 = position 3 of
      // the second.
      const bool plain = reference->idx < 1000;
      const std::string_view list = plain ? "fillStyleLst" : "bgFillStyleLst";
      const std::uint32_t position = plain ? reference->idx : reference->idx - 1000;
      // Reached for 1000 alone, as 1000 - 1000 = 0; an index of 0 was already handled above as no
      // fill.
      if (position == 0) {
        return look_not_carried(std::string(notes) + ": source " + std::string(list) + " style index 0 is out of range");
      }
      auto resolved = resolve_theme_style_reference(theme_xml, list, position, reference->color, notes);
      if (!resolved) return look_not_carried(reason_of(resolved.error()));
      fill = std::move(resolved->fill);
    }
    if (!fill) return look_not_carried(std::string(notes) + ": source background style has no representable fill");
    // `reference` points into `background->choice`, which this edit changes, so its index and
    // colour must be read before this call and not after it.
    if (auto edited = pml::edit_background(*background, std::move(*fill)); !edited) {
      return look_not_carried(reason_of(malformed_part_error_from_xml(notes, edited.error())));
    }
  }

  // The destination notes master's shapes stay hidden on this slide.
  auto& root = slide->root_attributes;
  // Removes an existing value first, since an XML element may not carry the same attribute twice
  // and the slide may already say "1".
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
  // One destination theme serves all notes slides of an import, so it is parsed again just when
  // its bytes differ from those last read.
  if (memo.destination_theme_xml != *destination_theme_bytes) {
    memo.destination_theme.reset();
    auto parsed = dml::parse_theme(*destination_theme_bytes);
    if (!parsed) return std::unexpected(malformed_part_error_from_theme(destination_theme_part, std::move(parsed.error())));
    memo.destination_theme = std::move(*parsed);
    memo.destination_theme_xml = std::string(*destination_theme_bytes);
  }
  const dml::ThemeData* destination_theme = &*memo.destination_theme;

  // Theme colours on a slide go through a colour map, so baking needs the one the slide had in the
  // source: its own override mapping if there is one, else that of the source notes master.
  const dml::ColorMap map = slide->color_map_override && slide->color_map_override->override_mapping
                                ? slide->color_map_override->override_mapping->map
                                : master_model->color_map.map;
  // Works on the written XML, so it also covers the master shapes and background added above. Both
  // themes are needed because the slide will be shown under the destination's one.
  auto baked = bake_source_notes_theme(*written, *theme, *destination_theme, map, notes);
  if (!baked) return look_not_carried(reason_of(baked.error()));
  // Reads the baked text back before it is stored, so XML that does not parse never replaces the
  // notes part here.
  if (auto check = pml::parse_notes_slide(shared(baked->xml)); !check) {
    return std::unexpected(malformed_part_error_from_xml(notes, check.error()));
  }
  opc::set_part_bytes(package, notes, std::move(baked->xml));

  // These notes describe a look that was carried with exceptions. Their order here is the order in
  // which the diagnostic lists them.
  if (shapes_left) out.left_behind.emplace_back("notes-master shapes");
  if (flags_differ) out.left_behind.emplace_back("header/footer flags");
  if (left->extensions) out.left_behind.emplace_back("notes-master extensions");
  if (left->metadata) out.left_behind.emplace_back("notes-master metadata");
  if (baked->script_fonts_follow_destination) out.left_behind.emplace_back("per-script theme fonts");
  return out;
}

}  // namespace

Result<NotesFormatting> import_notes_formatting(const Presentation& source, opc::OpcPackage& package,
                                                std::string_view notes, const Presentation& working,
                                                NotesFormattingMemo& memo) {
  // The state before the carry: the bytes as a shared buffer and the relationships as a copy,
  // since `stored` points into the package and would show later changes. An error returns without
  // the restore below, with the package as the failed step left it.
  const opc::SharedBytes bytes = opc::part_buffer(package, notes);
  const opc::RelationshipSet* stored = opc::part_relationships(package, notes);
  const std::optional<opc::RelationshipSet> relationships =
      stored ? std::optional<opc::RelationshipSet>(*stored) : std::nullopt;
  auto carried = carry_notes_formatting(source, package, notes, working, *memo.state_);
  if (carried && carried->look_not_carried) {
    // As a plain import carries it: its own XML under the destination's look.
    if (bytes) opc::set_part_bytes(package, notes, bytes);
    // Bytes and relationships go back together: the old XML uses the old ids, and pictures related
    // during the carry would otherwise stay attached. A part that had no relationship set ends
    // without one again.
    if (relationships) {
      opc::set_part_relationships(package, notes, *relationships);
    } else {
      (void)opc::remove_part_relationships(package, notes);
    }
  }
  return carried;
}

// One line for the user, or nothing when the look was carried in full. A look that stayed behind
// as a whole takes precedence over the list of single things left behind.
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
    // Puts " and " before the last item and ", " before the others. With three items, k = 1 gives
    // 2 == 3, false, so a comma; k = 2 gives 3 == 3, so "a, b and c". A single item gets no
    // separator.
    if (k > 0) line += k + 1 == formatting.left_behind.size() ? " and " : ", ";
    line += formatting.left_behind[k];
  }
  return line + " are not carried and follow the destination notes master";
}

}  // namespace quarn::core
