/*
 * Sets the date, footer and slide number placeholders of one slide or of the whole deck. A slide's
 * tree is copied, edited by apply_header_footer and compared with the original, and only a
 * differing tree goes into a clone of the presentation through a ShapeTreeSession. Deck-wide edits
 * also set the p:hf flags and existing footer texts of layouts and masters, reading from the old
 * state and writing to the clone. Relationships that lost their text are dropped once the session
 * is stored. The commit comes last, so an earlier failure leaves the caller's presentation as it
 * was.
 */
#include "core/header_footer_edit.hh"

#include <algorithm>
#include <memory>
#include <utility>

#include "core/build.hh"
#include "core/footer_placeholders.hh"
#include "core/part_owners.hh"
#include "core/shape_path.hh"
#include "dml/text_ops.hh"
#include "pml/shape_id.hh"
#include "pml/shape_search.hh"
#include "pml/shape_tree.hh"
#include "pml/slide_part_shape_tree.hh"
#include "xml/error.hh"
#include "xml/payload.hh"

namespace quarn::core {
namespace {

constexpr const char* kSetOperation = "set the header and footer";

PresentationError header_footer_edit_refused(std::string reason) {
  return PresentationError::mutation(PresentationErrorCode::kInvalidSlideMutation, kSetOperation,
                                     std::move(reason));
}

// Used for messages only; a kind other than date and footer is called a slide number.
std::string_view kind_label(pml::PlaceholderKind kind) {
  if (kind == pml::PlaceholderKind::DateTime) return "date";
  if (kind == pml::PlaceholderKind::Footer) return "footer";
  return "slide number";
}

// One bit per kind, so a mask can select several: k = 0, 1, 2 give 1, 2, 4, and a mask of 5 means
// kinds 0 and 2. k must stay below 8 to fit the type.
constexpr uint8_t kind_bit(size_t k) { return static_cast<uint8_t>(1u << k); }

// What the settings want a kind's placeholder to show; nothing removes it.
std::optional<FooterContent> wanted_content(const HeaderFooterSettings& settings, size_t k) {
  // The case numbers must follow the order of kFooterKinds, because callers use the same k for
  // both.
  switch (k) {
    case 0:
      if (const auto* fixed = std::get_if<DateFixed>(&settings.date)) return FooterContent{fixed->text};
      if (const auto* date = std::get_if<DateAutomatic>(&settings.date)) {
        return FooterContent{FooterDateField{date->format, date->cache}};
      }
      // Reached when the date setting is neither fixed nor automatic, which makes the slide edit
      // remove the date placeholder.
      return std::nullopt;
    case 1:
      if (settings.footer) return FooterContent{*settings.footer};
      return std::nullopt;
    default:
      if (settings.slide_number) return FooterContent{FooterSlideNumber{}};
      return std::nullopt;
  }
}

bool body_has_field(const dml::TextBody& body) {
  return std::ranges::any_of(body.paragraphs, [](const dml::TextParagraph& p) {
    return std::ranges::any_of(p.run_elements, [](const dml::TextRunElement& e) {
      return std::holds_alternative<dml::BoxedField>(e);
    });
  });
}

// Whether the placeholder already shows the content, read without opening
// its record for writing.
bool shows_content(const pml::SpShape& sp, const FooterContent& content) {
  // A placeholder without a text body counts as not showing the content, even if the content is an
  // empty string, so it goes on to be filled.
  return sp.text_body && footer_content_shown(**sp.text_body, content);
}

// Fills the placeholder, minting field ids only when its text must change
// into a field.
Result<void> fill_placeholder(pml::SpShape& sp, const FooterContent& content, LazyFieldIds& fields) {
  // A placeholder may come without a text body; it gets a new one here so that the code below
  // always has something to write into.
  if (!sp.text_body) sp.text_body = dml::new_text_body();
  dml::TextBody& body = **sp.text_body;
  if (footer_content_shown(body, content)) return {};
  if (std::holds_alternative<std::string>(content)) {
    FieldIds none;  // plain text mints nothing
    return footer_field_text(body, content, none);
  }
  // The first request makes LazyFieldIds collect the ids in use, which can fail; plain text has
  // returned before this point and never pays for it.
  auto ids = fields.get();
  if (!ids) return std::unexpected(std::move(ids.error()));
  return footer_field_text(body, content, **ids);
}

// The relationship ids the serialised shape refers to; a reference means
// the copy would need its owner's relationships.
Result<void> refuse_references(const pml::Result<std::string>& xml, const char* reason) {
  // Takes the serialisation as a result so that callers can pass it straight in; a failure to
  // write or to scan the XML becomes a refusal of the whole operation.
  if (!xml) return std::unexpected(header_footer_edit_refused(xml::to_string(xml.error())));
  auto references = xml::referenced_relationship_ids(*xml);
  if (!references) return std::unexpected(header_footer_edit_refused(xml::to_string(references.error())));
  if (!references->empty()) return std::unexpected(header_footer_edit_refused(reason));
  return {};
}

// Whether a placeholder of the tree (groups and alternate content
// included, as the validator counts them) already carries the idx.
bool slide_uses_placeholder_idx(const std::vector<pml::ShapeElement>& shapes, uint32_t idx) {
  return pml::find_in_shape_tree(shapes, [idx](const pml::ShapeElement& element) {
           const pml::PlaceholderRef* ph = nullptr;
           if (const auto* sp = element.sp(); sp && sp->non_visual.placeholder) ph = &*sp->non_visual.placeholder;
           if (const auto* pic = element.pic(); pic && pic->non_visual.placeholder) ph = &*pic->non_visual.placeholder;
           // An absent idx compares unequal to every number, so placeholders without one never
           // count as using it.
           return ph != nullptr && ph->idx == idx;
         }) != nullptr;
}

// A slide imported onto another layout keeps the idx numbering of its own,
// so the template's idx may already name another of its placeholders; two
// placeholders answering to one idx leave both inheriting from the same
// layout placeholder. The copy then goes without idx: footer kinds find
// their layout and master placeholders by type alone.
void drop_taken_placeholder_idx(pml::ShapeElement& made, const std::vector<pml::ShapeElement>& slide_shapes,
                                const pml::PlaceholderType& type) {
  // The copy is either the placeholder itself or a group around it; in a group the placeholder
  // must be searched for, and nothing is done if there is none.
  pml::ShapeElement* placed = made.group() ? find_placeholder_by_key(made.group()->children, type) : &made;
  if (placed == nullptr || placed->sp() == nullptr) return;
  auto& ph = placed->sp()->non_visual.placeholder;
  // With a template idx of 11 and a body placeholder on the slide that already has 11, the copy
  // loses its idx; with 11 unused it keeps it. The value 4294967295 is left alone even when the
  // slide has it too.
  if (ph && ph->idx && *ph->idx != 4294967295u && slide_uses_placeholder_idx(slide_shapes, *ph->idx)) {
    ph->idx.reset();
  }
}

// A copy of the kind's template from the layout (else the master),
// appended to the slide's top-level shapes.
Result<void> copy_template(pml::GroupShape& slide_tree, const std::vector<pml::ShapeElement>& layout,
                           const std::vector<pml::ShapeElement>* master, std::string_view layout_name,
                           const pml::PlaceholderType& type, pml::UsedShapeIds& shape_ids,
                           LazyFieldIds& fields, FooterEditContext* context) {
  // Decides which owner supplies the template. One match in the layout settles it whatever the
  // master holds; the master counts only when the layout has none.
  const uint64_t in_layout = count_placeholders_of_key(layout, type);
  const uint64_t in_master = master ? count_placeholders_of_key(*master, type) : 0;
  if (in_layout == 0 && in_master == 0) {
    return std::unexpected(header_footer_edit_refused("layout " + xml::debug_quoted(layout_name) + " and its master have no " +
                                   std::string(kind_label(type.kind)) +
                                   " placeholder to copy, add one to the master or layout first"));
  }
  // Two in the layout are ambiguous even if the master has exactly one, and two in the master
  // matter only when the layout has none. Picking the first would make the result depend on shape
  // order.
  if (in_layout > 1 || (in_layout == 0 && in_master > 1)) {
    return std::unexpected(header_footer_edit_refused("ambiguous template footer placeholder"));
  }
  const std::vector<pml::ShapeElement>& owner = in_layout ? layout : *master;
  // The counts above have established a match in the chosen owner, which is why the search result
  // is dereferenced untested.
  const pml::SpShape& tmpl = *find_placeholder_by_key(owner, type)->sp();
  // Checked before anything is added: up to the append at the end, a refusal leaves the slide's
  // shapes as they were.
  if (auto geometry = footer_geometry_of(tmpl, layout, master); !geometry) return geometry;
  // The slides of a layout share its templates: each is looked at once.
  const bool known_clean = context != nullptr && std::ranges::find(context->clean_templates, &tmpl) !=
                                                     context->clean_templates.end();
  if (!known_clean) {
    if (auto clean = refuse_references(pml::shape_to_xml(tmpl),
                                       "relationship-bearing footer template requires owner remapping");
        !clean) {
      return clean;
    }
    if (context != nullptr) context->clean_templates.push_back(&tmpl);
  }
  // Fields of the template get fresh ids in the copy; only then is the
  // package's id set needed.
  FieldIds none;
  // Points at the empty set unless the template holds a field, so copying a plain text template
  // avoids the scan for ids in use.
  FieldIds* ids = &none;
  if (tmpl.text_body && body_has_field(**tmpl.text_body)) {
    auto collected = fields.get();
    if (!collected) return std::unexpected(std::move(collected.error()));
    ids = *collected;
  }
  // The same shape_ids set is passed for each kind a slide needs, so that a date and a footer
  // copied in one run draw their new ids from one record of what is taken.
  auto copy = copy_footer_placeholders(owner, type, shape_ids, *ids);
  if (!copy) return std::unexpected(std::move(copy.error()));
  if (!*copy) return std::unexpected(header_footer_edit_refused("missing qualified template"));
  // A lone placeholder is its template with new ids, looked at above; a
  // group brings its own properties.
  if (const pml::GroupShape* group = (**copy).group()) {
    if (auto clean = refuse_references(pml::group_to_xml(*group),
                                       "relationship-bearing footer group requires owner remapping");
        !clean) {
      return clean;
    }
  }
  // Must run before the append. Afterwards the copy would be among the slide's shapes, find its
  // own idx in use and lose it without cause.
  drop_taken_placeholder_idx(**copy, slide_tree.children, type);
  slide_tree.children.push_back(std::move(**copy));
  return {};
}

// Returns the first attribute of that name, or null. The pointer leads into the given list and
// must not outlive it or a change to it.
const std::string* header_footer_edit_root_attribute(const pml::AttributePairs& attributes, std::string_view name) {
  for (const auto& [key, value] : attributes) {
    if (key == name) return &value;
  }
  return nullptr;
}

// A layout without a type attribute is not a title layout.
bool is_title_layout(const pml::SlidePart& layout) {
  const std::string* type = header_footer_edit_root_attribute(layout.root_attributes, "type");
  return type != nullptr && *type == "title";
}

// The p:hf flags the settings give a layout or master; hdr and whatever
// else the element holds stay.
pml::HeaderFooterFlags flags_for(const std::optional<pml::HeaderFooterFlags>& current,
                                 const HeaderFooterSettings& settings, bool title) {
  // Starts from the current flags so that the remaining ones survive. On a title layout all three
  // become false; elsewhere, settings with a footer text and nothing else on give footer true and
  // the other two false.
  pml::HeaderFooterFlags flags = current.value_or(pml::HeaderFooterFlags{});
  flags.slide_number = !title && settings.slide_number;
  flags.footer = !title && settings.footer.has_value();
  flags.date_time = !title && !std::holds_alternative<DateOff>(settings.date);
  return flags;
}

// Holds shared ownership, so the template pointers and the references to children taken from these
// trees stay good while a slide is edited.
struct OwnerTrees {
  std::shared_ptr<const pml::GroupShape> layout;
  std::shared_ptr<const pml::GroupShape> master;
  std::string layout_name;
};

// The layout and master trees a slide's footers come from.
Result<OwnerTrees> owner_trees(const Presentation& p, uint64_t layout, uint64_t master) {
  OwnerTrees out;
  auto layout_tree = read_owner_shape_tree(p, {PartOwnerType::kLayout, layout});
  if (!layout_tree) return std::unexpected(std::move(layout_tree.error()));
  auto master_tree = read_owner_shape_tree(p, {PartOwnerType::kMaster, master});
  if (!master_tree) return std::unexpected(std::move(master_tree.error()));
  out.layout = std::move(*layout_tree);
  out.master = std::move(*master_tree);
  // Serves the message about a missing template; an unnamed layout appears there as an empty
  // quoted name.
  out.layout_name = p.layouts[layout].layout.get().common.name.value_or("");
  return out;
}

}  // namespace

// Collects on the first call and hands out the same set afterwards. A failed collection stores
// nothing, so the next call tries again. The returned pointer leads into this object, so it must
// not be kept longer than the object itself.
Result<FieldIds*> LazyFieldIds::get() {
  if (!ids_) {
    auto collected = collect_field_ids(*source_);
    if (!collected) return std::unexpected(std::move(collected.error()));
    ids_ = std::move(*collected);
  }
  return &*ids_;
}

namespace {

// Adds the relationship ids the tree's placeholders of the type name.
void collect_named_by_placeholders(const pml::GroupShape& root, const std::vector<pml::ShapeElement>& shapes,
                                   const pml::PlaceholderType& type, RelationshipIdSet& out) {
  // Descends into groups while root stays the whole tree, since relationships_named is asked about
  // an element within that tree.
  for (const pml::ShapeElement& element : shapes) {
    if (const pml::GroupShape* group = element.group()) {
      collect_named_by_placeholders(root, group->children, type, out);
    } else if (is_footer_match(element, type)) {
      // If the ids cannot be determined the element is passed over; they are then not reported as
      // released, and their relationships are not put up for dropping.
      if (auto named = relationships_named(root, element)) out.insert(named->begin(), named->end());
    }
  }
}

// A placeholder about to be filled: the hyperlinks of the text it loses.
void release_text_links(const pml::SpShape& sp, RelationshipIdSet& out) {
  // Has to run before the new text is written, as the links are read from the text about to
  // disappear.
  if (!sp.text_body) return;
  RelationshipIdSet links = text_hyperlink_ids(**sp.text_body);
  out.insert(links.begin(), links.end());
}

}  // namespace

// Removes matches at every depth and returns how many: one at the top level and one inside a group
// give 2. Groups are entered first, through a const look, and then this level's own matches are
// erased.
uint64_t remove_placeholders_of_type(std::vector<pml::ShapeElement>& shapes,
                                     const pml::PlaceholderType& type) {
  uint64_t removed = 0;
  for (pml::ShapeElement& element : shapes) {
    // A group without a match stays shared, its bytes kept.
    const pml::GroupShape* group = std::as_const(element).group();
    if (group != nullptr && find_placeholder_by_key(group->children, type) != nullptr) {
      removed += remove_placeholders_of_type(element.group()->children, type);
    }
  }
  removed += std::erase_if(shapes, [&](const pml::ShapeElement& e) { return is_footer_match(e, type); });
  return removed;
}

Result<void> apply_header_footer(pml::GroupShape& slide_tree, const std::vector<pml::ShapeElement>& layout,
                                 const std::vector<pml::ShapeElement>* master, std::string_view layout_name,
                                 const HeaderFooterSettings& settings, LazyFieldIds& fields,
                                 uint8_t kinds, FooterEditContext* context) {
  // The ids in use are read before anything is removed, so that a removed
  // shape's id stays taken (an animation may still name it), and only when
  // a template is to be copied.
  bool copies = false;
  // Stops at the first kind that needs a copy, as one is enough to require the ids.
  for (size_t k = 0; k < 3 && !copies; ++k) {
    // A copy is due when the kind is selected, the settings want it shown and the slide has no
    // such placeholder. If one of the three fails, no new shape is made for that kind.
    copies = (kinds & kind_bit(k)) != 0 && wanted_content(settings, k) &&
             find_placeholder_by_key(std::as_const(slide_tree.children), {kFooterKinds[k], {}}) == nullptr;
  }
  pml::UsedShapeIds shape_ids;
  if (copies) {
    shape_ids = context != nullptr && context->slide_source != nullptr
                    ? pml::collect_used_shape_ids(*context->slide_source, slide_tree)
                    : pml::collect_used_shape_ids(slide_tree);
  }
  for (size_t k = 0; k < 3; ++k) {
    if ((kinds & kind_bit(k)) == 0) continue;
    const pml::PlaceholderType type{kFooterKinds[k], {}};
    // Comes before the settings are looked at, so two date placeholders are refused even when the
    // date is to be removed. A kind outside the mask is not examined at all.
    if (count_placeholders_of_key(slide_tree.children, type) > 1) {
      return std::unexpected(header_footer_edit_refused("duplicate slide footer placeholder"));
    }
    std::optional<FooterContent> content = wanted_content(settings, k);
    if (!content) {
      // The relationship ids are gathered first, because after the removal the shapes that name
      // them are gone.
      if (context != nullptr) collect_named_by_placeholders(slide_tree, slide_tree.children, type, context->released);
      remove_placeholders_of_type(slide_tree.children, type);
      continue;
    }
    if (find_placeholder_by_key(std::as_const(slide_tree.children), type) == nullptr) {
      if (auto copied = copy_template(slide_tree, layout, master, layout_name, type, shape_ids, fields, context);
          !copied) {
        return copied;
      }
    }
    // Searched for only after the possible copy: the append may move the slide's shapes in memory,
    // so a pointer taken earlier could no longer be used.
    const pml::ShapeElement* seen = find_placeholder_by_key(std::as_const(slide_tree.children), type);
    if (seen == nullptr) return std::unexpected(header_footer_edit_refused("missing qualified template"));
    if (auto geometry = footer_geometry_of(*seen->sp(), layout, master); !geometry) return geometry;
    // Leaving here keeps the placeholder from being opened for writing, so setting the same
    // content twice changes nothing and the callers' comparison finds equal trees.
    if (shows_content(*seen->sp(), *content)) continue;
    // The same search again through the mutable tree, made only now that a change is certain. A
    // fresh copy whose template text differs from the wanted content also passes here and is
    // filled.
    pml::ShapeElement* placed = find_placeholder_by_key(slide_tree.children, type);
    if (context != nullptr) release_text_links(*placed->sp(), context->released);
    // A failure here can leave earlier kinds already changed in slide_tree, so callers pass a copy
    // of the tree and discard it on error.
    if (auto filled = fill_placeholder(*placed->sp(), *content, fields); !filled) return filled;
  }
  return {};
}

// The gentler edit for layouts and masters: it updates texts of placeholders that exist, but
// neither removes nor copies any. Switching the footer off thus leaves the layout's footer shape
// and text, and the p:hf flags carry the change.
Result<void> apply_footer_to_tree(pml::GroupShape& tree, const HeaderFooterSettings& settings,
                                  LazyFieldIds& fields, RelationshipIdSet& released) {
  // Stops before the slide number, so kind 2 is left untouched here whatever the settings say.
  for (size_t k = 0; k < 2; ++k) {
    std::optional<FooterContent> content = wanted_content(settings, k);
    if (!content) continue;
    const pml::ShapeElement* seen = find_placeholder_by_key(std::as_const(tree.children), {kFooterKinds[k], {}});
    // A missing placeholder is no error here, unlike on a slide, where one would be copied in or
    // refused.
    if (seen == nullptr || shows_content(*seen->sp(), *content)) continue;
    pml::ShapeElement* placed = find_placeholder_by_key(tree.children, {kFooterKinds[k], {}});
    release_text_links(*placed->sp(), released);
    if (auto filled = fill_placeholder(*placed->sp(), *content, fields); !filled) return filled;
  }
  return {};
}

PresentationError layout_not_reached_error(std::string slide_part_name) {
  return PresentationError::malformed_part(std::move(slide_part_name),
                                           "slide layout is not reached from a slide master");
}

// Edits the selected kinds of a single slide and tells whether anything changed. Layouts and
// masters serve as sources only and are not written. The slide is worked on as a loose tree first,
// so the presentation is cloned only when there is a difference to store.
Result<bool> edit_header_footer_setting(Presentation& p, uint64_t slide,
                                        const HeaderFooterSettings& settings, uint8_t kinds) {
  if (auto valid = validate_footer_settings(settings); !valid) return std::unexpected(std::move(valid.error()));
  const std::optional<uint64_t> layout = slide_layout_index(p, slide);
  // Also keeps a slide number that leads to no layout from reaching the indexing of p.slides
  // further down.
  if (!layout) {
    return std::unexpected(PresentationError(error_fields::UnknownSlideIndex{slide, p.slides->size()}));
  }
  auto master = layout_and_master(p, *layout);
  if (!master) return std::unexpected(std::move(master.error()));
  auto owners = owner_trees(p, *layout, *master);
  if (!owners) return std::unexpected(std::move(owners.error()));
  auto original = read_owner_shape_tree(p, {PartOwnerType::kSlide, slide});
  if (!original) return std::unexpected(std::move(original.error()));

  LazyFieldIds fields(p);
  pml::GroupShape tree = **original;
  // The context points into p, not into the clone, so the shape ids are collected from the slide
  // as it was before the edit.
  FooterEditContext context{&p.slides[slide].slide.get().common, {}, {}};
  if (auto applied = apply_header_footer(tree, owners->layout->children, &owners->master->children,
                                         owners->layout_name, settings, fields, kinds, &context);
      !applied) {
    return std::unexpected(std::move(applied.error()));
  }
  // Nothing to store: returns without cloning or committing, and false tells the caller that p is
  // unchanged.
  if (tree == **original) return false;
  Presentation clone = p;
  ShapeTreeSession trees(clone);
  auto held = trees.tree({PartOwnerType::kSlide, slide});
  if (!held) return std::unexpected(std::move(held.error()));
  **held = std::move(tree);
  // The new tree was assigned through the session's pointer, so the session is told explicitly
  // which owner to write back.
  trees.mark_changed({PartOwnerType::kSlide, slide});
  if (auto stored = trees.store(); !stored) return std::unexpected(std::move(stored.error()));
  // Runs after the store, when the clone holds the edited slide, so that ids still named elsewhere
  // on it can be told from those no longer in use.
  if (auto dropped = drop_relationships_text_left(clone, {PartOwnerType::kSlide, slide}, context.released); !dropped) {
    return std::unexpected(std::move(dropped.error()));
  }
  if (auto done = commit_staged_edit(p, std::move(clone)); !done) return std::unexpected(std::move(done.error()));
  return true;
}

// Applies the settings to every slide, every layout and each master that a layout uses, as one
// edit. Reads go to p throughout and writes to the clone, so the order in which owners are edited
// does not feed one change into the next. Returns false, with p untouched, when nothing differs.
Result<bool> set_header_footer_core(Presentation& p, const HeaderFooterSettings& settings,
                                    bool hide_on_title) {
  if (auto valid = validate_footer_settings(settings); !valid) return std::unexpected(std::move(valid.error()));
  // Stays false for all layouts unless hide_on_title is set, in which case title layouts and their
  // slides get different treatment below.
  std::vector<bool> title(p.layouts.size(), false);
  if (hide_on_title) {
    for (size_t i = 0; i < p.layouts.size(); ++i) title[i] = is_title_layout(p.layouts[i].layout.get());
  }
  // One instance for the whole run, so a deck of many slides collects the ids in use once, and not
  // at all if no field is needed.
  LazyFieldIds fields(p);
  std::vector<uint64_t> layout_master(p.layouts.size());
  std::vector<uint64_t> masters;
  for (uint64_t i = 0; i < p.layouts.size(); ++i) {
    auto master = layout_and_master(p, i);
    if (!master) return std::unexpected(std::move(master.error()));
    layout_master[i] = *master;
    // Keeps each master once, in order of first use. Three layouts on masters 0, 0 and 1 give
    // layout_master 0, 0, 1 and masters 0, 1, so a shared master is edited once.
    if (std::ranges::find(masters, *master) == masters.end()) masters.push_back(*master);
  }

  Presentation clone = p;
  ShapeTreeSession trees(clone);
  bool changed = false;
  const HeaderFooterSettings empty{};
  FooterEditContext context;
  // What each edited owner's placeholders named that may now go unused.
  std::vector<std::pair<PartOwnerKind, RelationshipIdSet>> released;
  // Slides first: their templates are the layouts and masters as they were.
  for (uint64_t s = 0; s < p.slides->size(); ++s) {
    const std::optional<uint64_t> layout = slide_layout_index(p, s);
    // Unlike the single slide edit, a slide without a layout fails the whole run and is named by
    // its part.
    if (!layout) return std::unexpected(layout_not_reached_error((*p.slides)[s].part_name));
    auto owners = owner_trees(p, *layout, layout_master[*layout]);
    if (!owners) return std::unexpected(std::move(owners.error()));
    auto original = read_owner_shape_tree(p, {PartOwnerType::kSlide, s});
    if (!original) return std::unexpected(std::move(original.error()));
    pml::GroupShape tree = **original;
    context.slide_source = &p.slides[s].slide.get().common;
    // Released ids belong to one slide and are cleared for the next, including any left by a slide
    // that turned out unchanged. The list of examined templates is kept on purpose, so it carries
    // over between slides.
    context.released.clear();
    // Slides on a layout marked as title get the default settings in place of the caller's; the
    // others get the caller's.
    if (auto applied = apply_header_footer(tree, owners->layout->children, &owners->master->children,
                                           owners->layout_name, title[*layout] ? empty : settings, fields,
                                           kAllFooterKinds, &context);
        !applied) {
      return std::unexpected(std::move(applied.error()));
    }
    if (tree == **original) continue;
    auto held = trees.tree({PartOwnerType::kSlide, s});
    if (!held) return std::unexpected(std::move(held.error()));
    **held = std::move(tree);
    trees.mark_changed({PartOwnerType::kSlide, s});
    if (!context.released.empty()) {
      // The ids are stored with their owner, as a relationship id has meaning only within one
      // part. The exchange leaves an empty set behind for the next slide.
      released.emplace_back(PartOwnerKind{PartOwnerType::kSlide, s}, std::exchange(context.released, {}));
    }
    changed = true;
  }

  // Edits the p:hf flags and the footer texts of a layout or master.
  auto edit_owner = [&](PartOwnerKind owner, const std::optional<pml::HeaderFooterFlags>& current,
                        bool is_title, auto&& store_flags) -> Result<void> {
    pml::HeaderFooterFlags flags = flags_for(current, settings, is_title);
    // An owner without a p:hf element gets one even if the flags equal the defaults; one that has
    // it is written only when a flag differs, so a second run with the same settings stores
    // nothing.
    if (!current || flags != *current) {
      // The writing is left to the caller's function because layouts and masters are opened for
      // editing in different ways.
      if (auto stored = store_flags(std::move(flags)); !stored) return stored;
      changed = true;
    }
    auto original = read_owner_shape_tree(p, owner);
    if (!original) return std::unexpected(std::move(original.error()));
    pml::GroupShape tree = **original;
    RelationshipIdSet links;
    if (auto applied = apply_footer_to_tree(tree, settings, fields, links); !applied) return applied;
    // The tree may be unchanged although the flags were stored; changed has been set above in that
    // case, so the run still commits.
    if (tree == **original) return {};
    auto held = trees.tree(owner);
    if (!held) return std::unexpected(std::move(held.error()));
    **held = std::move(tree);
    trees.mark_changed(owner);
    if (!links.empty()) released.emplace_back(owner, std::move(links));
    changed = true;
    return {};
  };
  for (uint64_t i = 0; i < p.layouts.size(); ++i) {
    auto done = edit_owner({PartOwnerType::kLayout, i}, p.layouts[i].layout.get().header_footer, title[i],
                           [&](pml::HeaderFooterFlags flags) -> Result<void> {
                             auto entry = layout_entry_mut(clone, i);
                             if (!entry) return std::unexpected(std::move(entry.error()));
                             (*entry)->layout.edit().header_footer = std::move(flags);
                             return {};
                           });
    if (!done) return std::unexpected(std::move(done.error()));
  }

  // The flag is set on a probe holding only the root's attributes, so an
  // equal outcome leaves the part untouched (and its bytes kept).
  pml::PresentationPart probe;
  probe.root_attributes = clone.presentation_part.get().root_attributes;
  // Hiding writes an explicit false; not hiding passes no value at all instead of true.
  pml::set_show_special_pls_on_title_slide(probe, hide_on_title ? std::optional<bool>(false) : std::nullopt);
  if (probe.root_attributes != clone.presentation_part.get().root_attributes) {
    clone.presentation_part.edit().root_attributes = std::move(probe.root_attributes);
    changed = true;
  }

  for (uint64_t m : masters) {
    auto model = master_model(p.masters[m]);
    if (!model) return std::unexpected(std::move(model.error()));
    // Masters are never treated as title: their flags follow the settings even with hide_on_title,
    // and the title layouts switch their own off.
    auto done = edit_owner({PartOwnerType::kMaster, m}, (*model)->header_footer, false,
                           [&](pml::HeaderFooterFlags flags) -> Result<void> {
                             auto entry = master_entry_mut(clone, m);
                             if (!entry) return std::unexpected(std::move(entry.error()));
                             std::get<0>((*entry)->master).edit().header_footer = std::move(flags);
                             return {};
                           });
    if (!done) return std::unexpected(std::move(done.error()));
  }

  // The clone is simply dropped, so an edit without effect does not reach the commit.
  if (!changed) return false;
  // All changed trees are written in one go, after slides, layouts and masters are done and before
  // relationships are examined, which must see the final texts.
  if (auto stored = trees.store(); !stored) return std::unexpected(std::move(stored.error()));
  for (const auto& [owner, ids] : released) {
    if (auto dropped = drop_relationships_text_left(clone, owner, ids); !dropped) {
      return std::unexpected(std::move(dropped.error()));
    }
  }
  if (auto done = commit_staged_edit(p, std::move(clone)); !done) return std::unexpected(std::move(done.error()));
  return true;
}

}  // namespace quarn::core
