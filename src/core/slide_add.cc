/*
 * Builds a new slide from a layout and adds it to a presentation. The layout's content
 * placeholders become empty shapes in a fresh tree, footer placeholders follow when the
 * title-slide rule and the header/footer flags allow them, and the tree is written to XML and
 * parsed back into the slide's model. One set of used shape ids runs through both stages, so
 * content and footer shapes draw from the same pool. add_slide does all work that can fail before
 * it stores anything in the staged record. add_slide_at wraps it with the move to the wanted
 * position, the section update and the commit.
 */
#include "core/slide_add.hh"

#include <algorithm>
#include <optional>
#include <unordered_set>

#include "core/build.hh"
#include "core/field_ids.hh"
#include "core/footer_placeholders.hh"
#include "core/import_sections.hh"
#include "core/package_relations.hh"
#include "core/part_owners.hh"
#include "core/related_part_copy.hh"
#include "core/slide_order.hh"
#include "dml/text_ops.hh"
#include "opc/part_name.hh"
#include "pml/namespaces.hh"
#include "pml/shape_new.hh"
#include "pml/shape_tree.hh"
#include "pml/slide_part_shape_tree.hh"
#include "pml/slide_reader.hh"
#include "xml/payload.hh"
#include "xml/writer.hh"

namespace quarn::core {
namespace {

namespace f = error_fields;
using K = pml::PlaceholderKind;

// New ids stay within the signed range other readers accept.
constexpr uint32_t kSlideAddLargestSlideId = 2147483647u;
// PresentationML slide ids start at 256, so a deck without slides begins here and not at 1.
constexpr uint32_t kFirstSlideId = 256;

std::string_view base_of(K kind) {
  switch (kind) {
    case K::Title: case K::CenteredTitle: return "Title";
    case K::Subtitle: return "Subtitle";
    case K::Body: return "Text Placeholder";
    case K::Object: return "Content Placeholder";
    case K::Chart: return "Chart Placeholder";
    case K::Table: return "Table Placeholder";
    case K::ClipArt: return "ClipArt Placeholder";
    case K::Diagram: return "SmartArt Placeholder";
    case K::Media: return "Media Placeholder";
    case K::SlideImage: return "Slide Image Placeholder";
    case K::Picture: return "Picture Placeholder";
    case K::Header: return "Header Placeholder";
    case K::DateTime: return "Date Placeholder";
    case K::SlideNumber: return "Slide Number Placeholder";
    case K::Footer: return "Footer Placeholder";
    case K::VerticalTitle: return "Vertical Title";
    case K::VerticalBody: return "Vertical Text Placeholder";
    case K::VerticalObject: return "Vertical Content Placeholder";
    case K::Other: break;
  }
  return "Placeholder";
}

// Header is left out of this test, so a header placeholder in a layout is copied with the content
// placeholders. The three kinds named here are left to add_footer_placeholders.
bool is_footer_type(const std::optional<pml::PlaceholderType>& type) {
  return type && (type->kind == K::DateTime || type->kind == K::SlideNumber || type->kind == K::Footer);
}

// The pointer refers into `attributes` and is valid only as long as they are. Null means the
// attribute is absent, which callers keep apart from a value they cannot read.
const std::string* slide_add_root_attribute(const pml::AttributePairs& attributes, std::string_view name) {
  for (const auto& [key, value] : attributes) {
    if (key == name) return &value;
  }
  return nullptr;
}

// Whether the title-slide rule lets footers through.
Result<bool> title_slide_allows_footers(const Presentation& staged, const pml::SlidePart& layout) {
  // The presentation's setting matters only for a layout of type "title". Such a layout with the
  // setting "0" gets no footers, while a layout of another type gets them without the setting
  // being read. An absent setting allows footers, and an unknown value is an error instead of a
  // guess.
  const std::string* type = slide_add_root_attribute(layout.root_attributes, "type");
  if (type == nullptr || *type != "title") return true;
  const std::string* show =
      slide_add_root_attribute(staged.presentation_part.get().root_attributes, "showSpecialPlsOnTitleSld");
  if (show == nullptr) return true;
  if (*show == "1" || *show == "true" || *show == "on") return true;
  if (*show == "0" || *show == "false" || *show == "off") return false;
  return std::unexpected(add_slide_error(
      xml::to_string(xml::invalid_value_error("invalid title-placeholder visibility"))));
}

// The index order is a contract with kFooterKinds, which add_footer_placeholders reads at the same
// index.
struct FooterFlags {
  bool enabled[3] = {true, true, true};  // dt, ftr, sldNum
};

// The flags come whole from one part, the layout first and the master only if the layout has none;
// they are not merged. A layout that sets just the footer to false yields {true, false, true},
// even if its master turns the date off. With flags in neither part the result is empty and no
// footers are added.
std::optional<FooterFlags> footer_flags(const pml::SlidePart& layout, const pml::MasterPart* master) {
  const pml::HeaderFooterFlags* hf = layout.header_footer ? &*layout.header_footer : nullptr;
  if (hf == nullptr && master != nullptr && master->header_footer) hf = &*master->header_footer;
  if (hf == nullptr) return std::nullopt;
  FooterFlags flags;
  flags.enabled[0] = hf->date_time.value_or(true);
  flags.enabled[1] = hf->footer.value_or(true);
  flags.enabled[2] = hf->slide_number.value_or(true);
  return flags;
}

// The footer copies the flags ask for, appended to `tree`.
Result<void> add_footer_placeholders(const Presentation& staged, const pml::SlidePart& layout,
                                     const std::vector<pml::ShapeElement>& layout_shapes,
                                     const pml::MasterPart* master,
                                     const std::vector<pml::ShapeElement>* master_shapes,
                                     pml::GroupShape& tree, pml::UsedShapeIds& ids) {
  auto flags = footer_flags(layout, master);
  if (!flags) return {};
  std::optional<FieldIds> fields;
  for (size_t k = 0; k < 3; ++k) {
    if (!flags->enabled[k]) continue;
    const pml::PlaceholderType type{kFooterKinds[k], {}};
    const uint64_t in_layout = count_placeholders_of_key(layout_shapes, type);
    const uint64_t in_master = master_shapes ? count_placeholders_of_key(*master_shapes, type) : 0;
    // A kind the flags enable but neither part can show is left out: many
    // real masters enable kinds they carry no placeholder for.
    if (in_layout == 0 && in_master == 0) continue;
    // The layout's placeholder wins over the master's, so the master's count matters only when the
    // layout has none. One in the layout and two in the master is fine, but none in the layout and
    // two in the master leaves no way to choose.
    if (in_layout > 1 || (in_layout == 0 && in_master > 1)) {
      return std::unexpected(add_slide_error("ambiguous enabled footer template"));
    }
    const std::vector<pml::ShapeElement>& owner = in_layout ? layout_shapes : *master_shapes;
    const pml::ShapeElement* tmpl = find_placeholder_by_key(owner, type);
    if (tmpl == nullptr) return std::unexpected(add_slide_error("missing qualified footer template"));
    // Only success matters here: the geometry itself is not used, but a template without a usable
    // one stops the slide from being made.
    if (auto geometry = footer_geometry_of(*tmpl->sp(), layout_shapes, master_shapes); !geometry) {
      return geometry;
    }
    // Field ids are collected across the whole presentation, so this waits until a footer is
    // really going to be copied. Later kinds reuse the same set, which keeps one footer's ids
    // known to the next.
    if (!fields) {
      auto collected = collect_field_ids(staged);
      if (!collected) return std::unexpected(std::move(collected.error()));
      fields = std::move(*collected);
    }
    auto copy = copy_footer_placeholders(owner, type, ids, *fields);
    if (!copy) return std::unexpected(std::move(copy.error()));
    if (!*copy) return std::unexpected(add_slide_error("missing qualified footer template"));
    // This text is not what ends up in the slide; the copied element itself is appended below. It
    // is written here to prove that the copy can be serialised and to search it for relationship
    // ids.
    auto xml = (*copy)->group() ? pml::group_to_xml(*(*copy)->group())
                                : pml::shape_to_xml(*(*copy)->sp());
    if (!xml) return std::unexpected(add_slide_error(xml::to_string(xml.error())));
    auto references = xml::referenced_relationship_ids(*xml);
    if (!references) return std::unexpected(add_slide_error(xml::to_string(references.error())));
    // The new slide starts with just its layout relationship, so an id carried over from the
    // layout or master would point at nothing or at the wrong target.
    if (!references->empty()) {
      return std::unexpected(
          add_slide_error("relationship-bearing footer template requires owner remapping"));
    }
    // The slide number needs its text set up in the copy. When the template was a group, the
    // placeholder is searched for among the group's children, since the group has no text body of
    // its own. A missing body is created first because the next call dereferences it.
    if (type.kind == K::SlideNumber) {
      pml::ShapeElement* placed = (*copy)->group()
                                      ? find_placeholder_by_key((*copy)->group()->children, type)
                                      : &**copy;
      pml::SpShape* sp = placed ? placed->sp() : nullptr;
      if (sp == nullptr) return std::unexpected(add_slide_error("missing qualified footer template"));
      if (!sp->text_body) sp->text_body = dml::new_text_body();
      if (auto text = footer_slide_number_text(**sp->text_body, *fields); !text) return text;
    }
    tree.children.push_back(std::move(**copy));
  }
  return {};
}

// The name the allocator primed with every slide part number hands out
// first: one past the largest number, unless that is the very top, where
// the allocator wraps and needs every number taken. The numbers come from
// the last commit's name index and the names added since, not from every
// part name of the package.
std::string next_slide_part_name(const Presentation& staged) {
  return PartNamer(staged).numbered(staged.package, "/ppt/slides", "slide", "xml");
}

Result<std::string> new_slide_xml(const pml::GroupShape& tree) {
  auto tree_xml = pml::shape_tree_to_xml(tree);
  if (!tree_xml) return std::unexpected(add_slide_error(xml::to_string(tree_xml.error())));
  std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
  xml::Writer w(out);
  w.start("p:sld");
  // The tree's XML is inserted as raw text below, so the prefixes it uses must be declared on this
  // root element.
  w.attr("xmlns:a", pml::kDrawingMlNs);
  w.attr("xmlns:r", xml::kRelationshipsNamespace);
  w.attr("xmlns:p", pml::kPresentationMlNs);
  w.start("p:cSld");
  w.raw_span(*tree_xml);
  w.end("p:cSld");
  w.start("p:clrMapOvr");
  // Makes the slide use its master's colour mapping instead of one of its own.
  w.empty("a:masterClrMapping");
  w.end("p:clrMapOvr");
  w.end("p:sld");
  return out;
}

}  // namespace

Result<uint32_t> next_slide_id(const pml::PresentationPart& part) {
  uint32_t largest = 0;
  for (const pml::SlideIdEntry& entry : part.slides) largest = std::max(largest, entry.id);
  // Checking before adding keeps `largest + 1` from passing the limit. No slides give max(256, 1)
  // = 256, a largest id of 300 gives 301, and a largest id of 2147483647 is an error. Gaps left by
  // deleted slides are not filled.
  if (largest >= kSlideAddLargestSlideId) return std::unexpected(PresentationError(f::SlideIdExhausted{}));
  return std::max(kFirstSlideId, largest + 1);
}

PlaceholderNameBase placeholder_name_base(const pml::PlaceholderRef& ph) {
  PlaceholderNameBase out;
  // A p:ph without type is an object placeholder here, not a body.
  K kind = ph.ph_type ? ph.ph_type->kind : K::Object;
  out.base = base_of(kind);
  // True only for a kind without a name in the table. Such a shape is numbered by its id, the
  // others by id minus one.
  out.numbered_by_id = kind == K::Other;
  bool vertical = false;
  for (const auto& attribute : ph.attributes) {
    if (attribute.name == "orient") vertical = attribute.value == "vert";
  }
  // The prefix is added only once: a vertical title is already called "Vertical Title", while an
  // object placeholder with orient="vert" becomes "Vertical Content Placeholder".
  if (vertical && !out.base.starts_with("Vertical ")) out.base = "Vertical " + out.base;
  return out;
}

// `staged` is read throughout and changed only at the end, after the last step that can fail. The
// slide is appended last in both the presentation part's list and the slide entries, which must
// stay in the same order.
Result<SlideEntry> add_slide(Presentation& staged, uint64_t layout_index) {
  if (layout_index >= staged.layouts.size()) {
    return std::unexpected(PresentationError(f::UnknownLayoutIndex{layout_index, staged.layouts.size()}));
  }
  const LayoutEntry& layout_entry = staged.layouts[layout_index];
  const pml::SlidePart& layout = layout_entry.layout.get();
  auto layout_tree = pml::shared_shape_tree(layout.common);
  if (!layout_tree) {
    return std::unexpected(PresentationError::malformed_part(layout_entry.part_name,
                                                             xml::to_string(layout_tree.error())));
  }
  const std::vector<pml::ShapeElement>& layout_shapes = (*layout_tree)->children;

  pml::GroupShape tree = pml::new_empty_shape_tree();
  // Collected from the empty tree and not from the layout: shape ids need to be unique within the
  // slide, so the layout's ids are free to be used again.
  pml::UsedShapeIds ids = pml::collect_used_shape_ids(tree);
  std::unordered_set<std::string> names;
  for (const pml::ShapeElement& element : layout_shapes) {
    const pml::SpShape* sp = element.sp();
    // Only direct children of the layout's tree that are placeholder shapes are taken. Pictures,
    // groups and decorative shapes stay in the layout.
    if (sp == nullptr || !sp->non_visual.placeholder) continue;
    const pml::PlaceholderRef& ph = *sp->non_visual.placeholder;
    if (is_footer_type(ph.ph_type)) continue;
    auto id = pml::draw_shape_id(ids);
    if (!id) return std::unexpected(add_slide_error(xml::to_string(id.error())));
    PlaceholderNameBase base = placeholder_name_base(ph);
    // With a drawn id of 2, a title placeholder is named "Title 1", while a placeholder of an
    // unknown kind is named "Placeholder 2".
    uint32_t number = base.numbered_by_id ? *id : *id - 1;
    std::string name = base.base + " " + std::to_string(number);
    // A clash raises only the number in the name; the shape keeps the id it has drawn. The check
    // against UINT32_MAX stops the counter from wrapping to zero.
    while (names.contains(name)) {
      if (number == UINT32_MAX) return std::unexpected(add_slide_error("placeholder name space exhausted"));
      name = base.base + " " + std::to_string(++number);
    }
    auto shape = pml::new_placeholder_shape(*id, ph);
    if (!shape) {
      return std::unexpected(PresentationError::malformed_part("new slide", xml::to_string(shape.error())));
    }
    if (auto named = pml::set_shape_name(shape->non_visual, name); !named) {
      return std::unexpected(add_slide_error(xml::to_string(named.error())));
    }
    names.insert(std::move(name));
    tree.children.push_back(pml::ShapeElement{std::move(*shape)});
  }

  auto allows = title_slide_allows_footers(staged, layout);
  if (!allows) return std::unexpected(std::move(allows.error()));
  if (*allows) {
    // A layout without a master is accepted: the master pointers stay null and footers can then
    // come from the layout alone.
    auto master = find_layout_master(staged, layout_index, kMasterAbsent);
    if (!master) return std::unexpected(std::move(master.error()));
    const pml::MasterPart* master_part = nullptr;
    std::shared_ptr<const pml::GroupShape> master_tree;
    if (*master) {
      auto model = master_model((*master)->entry);
      if (!model) return std::unexpected(std::move(model.error()));
      master_part = *model;
      auto read = pml::shared_shape_tree(master_part->common);
      if (!read) {
        return std::unexpected(PresentationError::malformed_part((*master)->part_name,
                                                                 xml::to_string(read.error())));
      }
      // Holding the shared pointer here keeps the master's shapes alive while the footer code
      // works on a plain pointer to its children.
      master_tree = std::move(*read);
    }
    if (auto footers = add_footer_placeholders(staged, layout, layout_shapes, master_part,
                                               master_tree ? &master_tree->children : nullptr, tree,
                                               ids);
        !footers) {
      return std::unexpected(std::move(footers.error()));
    }
  }

  const std::string part_name = next_slide_part_name(staged);
  auto xml = new_slide_xml(tree);
  if (!xml) return std::unexpected(std::move(xml.error()));
  opc::SharedBytes bytes = opc::make_shared_bytes(std::move(*xml));
  // The model is parsed from the very bytes that are stored, so the entry's model and source agree
  // from the start. It also rejects a slide the reader could not read back, before anything is
  // stored.
  auto model = pml::parse_slide_part(pml::SharedBytes(bytes, 0, bytes->size()));
  if (!model) return std::unexpected(PresentationError::malformed_part(part_name, xml::to_string(model.error())));

  auto slide_id = next_slide_id(staged.presentation_part.get());
  if (!slide_id) return std::unexpected(std::move(slide_id.error()));

  opc::RelationshipSet slide_relationships;
  slide_relationships.next_id = 1;  // a new part's first relationship is rId1
  opc::add_relationship(slide_relationships, rel_type::kSlideLayout,
                        relative_part_reference(part_name, layout_entry.part_name));
  const opc::RelationshipSet* existing = opc::part_relationships(staged.package, staged.main_part_name);
  // The main part's relationships are edited in a copy, because building the slide record can
  // still fail after the new relationship id has been handed out.
  opc::RelationshipSet main_relationships = existing ? *existing : opc::RelationshipSet{};
  const std::string relationship_id = opc::add_relationship(
      main_relationships, rel_type::kSlide, relative_part_reference(staged.main_part_name, part_name));
  auto record = new_slide_record(*slide_id, relationship_id);
  if (!record) {
    return std::unexpected(malformed_part_error_from_xml(staged.main_part_name, record.error()));
  }

  // Nothing from here on returns an error, so part, relationships, content type, slide list and
  // entry are added together.
  opc::set_part_bytes(staged.package, part_name, bytes);
  opc::set_part_relationships(staged.package, part_name, std::move(slide_relationships));
  opc::set_part_relationships(staged.package, staged.main_part_name, std::move(main_relationships));
  opc::set_override_content_type(staged.package.content_types, part_name, kSlideContentType);
  pml::PresentationPart& presentation = staged.presentation_part.edit();
  presentation.slide_list_present = true;
  presentation.slides.push_back(std::move(*record));
  SlideEntry entry;
  entry.slide.model = std::make_shared<pml::SlidePart>(std::move(*model));
  entry.slide.source = std::move(bytes);
  entry.part_name = part_name;
  entry.slide_id = *slide_id;
  staged.slides.mut().push_back(entry);
  return entry;
}

Result<uint64_t> add_slide_at(Presentation& p, uint64_t layout, uint64_t position) {
  if (layout >= p.layouts.size()) {
    return std::unexpected(PresentationError(f::UnknownLayoutIndex{layout, p.layouts.size()}));
  }
  const uint64_t count = p.slides.size();
  // The slide count itself is a valid position, so the error gives count + 1 as the bound: a deck
  // of three slides accepts 0 to 3.
  if (position > count) {
    return std::unexpected(PresentationError(f::UnknownSlideIndex{position, count + 1}));
  }
  Presentation staged = p;
  if (auto added = add_slide(staged, layout); !added) return std::unexpected(std::move(added.error()));
  // add_slide appends, so the new slide sits at the old count and is moved from there. The section
  // step must follow the move, as it looks at the slide's neighbours at its final position.
  if (auto moved = move_slide_entry(staged, count, position); !moved) {
    return std::unexpected(std::move(moved.error()));
  }
  if (auto joined = join_neighbour_section(staged, position, 1, "add slide"); !joined) {
    return std::unexpected(std::move(joined.error()));
  }
  if (auto committed = commit_staged_edit(p, std::move(staged)); !committed) {
    return std::unexpected(std::move(committed.error()));
  }
  return position;
}

}  // namespace quarn::core
