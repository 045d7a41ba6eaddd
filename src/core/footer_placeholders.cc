/*
 * Finds placeholders in the shape trees of slides, layouts and masters, copies them with fresh
 * ids, and rewrites text bodies to show a date, a text or a slide number. Template searches
 * compare the exact type, while the geometry lookup follows looser inheritance rules and insists
 * on a single match. Copies draw from the shape and field id sets the caller passes in, so copies
 * meant for the same slide should share them. Text changes first test whether the content is
 * already shown, and draw a field id only when a new field has to be built.
 */
#include "core/footer_placeholders.hh"

#include <algorithm>

#include "dml/text_ops.hh"
#include "pml/shape_new.hh"
#include "pml/shape_search.hh"
#include "xml/raw_tag.hh"

namespace quarn::core {
namespace {

constexpr const char* kHeaderFooter = "set the header and footer";
constexpr const char* kAddHeaderFooter = "add a header or footer";

PresentationError footer_placeholders_slide_refused(const char* operation, std::string reason) {
  return PresentationError::mutation(PresentationErrorCode::kInvalidSlideMutation, operation,
                                     std::move(reason));
}

PresentationError missing_geometry() {
  return footer_placeholders_slide_refused(kHeaderFooter, "missing effective footer geometry");
}

// A transform that has no extent fails, and so does one with zero or less in either direction.
bool positive_extent(const std::optional<dml::Transform2D>& xfrm) {
  return xfrm && xfrm->ext && xfrm->ext->cx > 0 && xfrm->ext->cy > 0;
}

// Any kind other than footer and date gets the slide number label, so callers should pass one of
// the three footer kinds.
std::string_view footer_label(const pml::PlaceholderType& type) {
  if (type.kind == pml::PlaceholderKind::Footer) return "Footer Placeholder";
  if (type.kind == pml::PlaceholderKind::DateTime) return "Date Placeholder";
  return "Slide Number Placeholder";
}

bool is_footer_kind(const pml::PlaceholderType& type) {
  return type.kind == pml::PlaceholderKind::DateTime ||
         type.kind == pml::PlaceholderKind::Footer ||
         type.kind == pml::PlaceholderKind::SlideNumber;
}

bool family(pml::PlaceholderKind k, bool title) {
  using K = pml::PlaceholderKind;
  return title ? (k == K::Title || k == K::CenteredTitle)
               : (k == K::Body || k == K::Subtitle || k == K::Object);
}

// The inheritance rule of footer geometry: footer kinds by type alone,
// else equal indexes, else the title and body families, else equal types.
bool inherits_from(const pml::PlaceholderRef& candidate, const pml::PlaceholderKey& key) {
  // The first rule that applies decides, with no fallback to a later one. A body key with idx 3
  // rejects a body candidate with idx 4, though the family rule would accept it; the family counts
  // only when one side has no idx. For footer kinds idx is ignored, so a footer with idx 11
  // inherits from one with idx 4.
  pml::PlaceholderType type = pml::placeholder_type_of(candidate);
  if (is_footer_kind(key.ph_type)) return type == key.ph_type;
  if (key.idx && candidate.idx) return *key.idx == *candidate.idx;
  for (bool title : {true, false}) {
    if (family(key.ph_type.kind, title)) return family(type.kind, title);
  }
  return type == key.ph_type;
}

// Tree depth is bounded by the shape-tree reader, so these walks recurse.
template <class Shapes, class Visit>
bool walk_sp(Shapes& shapes, Visit& visit) {
  // Goes depth first and stops at every level once the visitor returns true. The visitor is handed
  // everything that is not a group, not just p:sp shapes, so it has to test the element kind
  // itself.
  for (auto& element : shapes) {
    if (auto* group = element.group()) {
      if (walk_sp(group->children, visit)) return true;
    } else if (visit(element)) {
      return true;
    }
  }
  return false;
}

// Gives each field in a copied body an id of its own, so that it does not share the template's. A
// failure leaves the earlier fields already changed, so pass a body that can be thrown away on
// error.
Result<void> fresh_field_ids(dml::TextBody& body, FieldIds& fields) {
  for (dml::TextParagraph& paragraph : body.paragraphs) {
    for (dml::TextRunElement& element : paragraph.run_elements) {
      auto* field = std::get_if<dml::BoxedField>(&element);
      if (field == nullptr) continue;
      auto id = fresh_field_id(fields);
      if (!id) return std::unexpected(std::move(id.error()));
      (*field)->id = std::move(*id);
    }
  }
  return {};
}

}  // namespace

PresentationError add_slide_error(std::string reason) {
  return footer_placeholders_slide_refused("add slide", std::move(reason));
}

// Nothing here limits the type to footer kinds; other placeholder types match in the same way.
bool is_footer_match(const pml::ShapeElement& element, const pml::PlaceholderType& type) {
  const pml::SpShape* sp = element.sp();
  if (sp == nullptr || !sp->non_visual.placeholder) return false;
  const auto& ph = *sp->non_visual.placeholder;
  return ph.ph_type && *ph.ph_type == type;
}

// Null when nothing matches. The pointer leads into the given tree and is good only until the
// vectors holding the element change.
const pml::ShapeElement* find_placeholder_by_key(const std::vector<pml::ShapeElement>& shapes,
                                                 const pml::PlaceholderType& type) {
  const pml::ShapeElement* found = nullptr;
  auto visit = [&](const pml::ShapeElement& e) {
    if (!is_footer_match(e, type)) return false;
    found = &e;
    return true;
  };
  walk_sp(shapes, visit);
  return found;
}

pml::ShapeElement* find_placeholder_by_key(std::vector<pml::ShapeElement>& shapes,
                                           const pml::PlaceholderType& type) {
  return pml::find_in_groups_for_edit(shapes,
                                      [&](const pml::ShapeElement& e) { return is_footer_match(e, type); });
}

uint64_t count_placeholders_of_key(const std::vector<pml::ShapeElement>& shapes,
                                   const pml::PlaceholderType& type) {
  uint64_t count = 0;
  auto visit = [&](const pml::ShapeElement& e) {
    if (is_footer_match(e, type)) ++count;
    // Returning false keeps the walk going through the whole tree, so matches after the first are
    // counted too.
    return false;
  };
  walk_sp(shapes, visit);
  return count;
}

// No match is not an error here: the result then holds a null pointer, which callers must test
// apart from the error.
Result<const pml::SpShape*> find_inherited_footer_source(const std::vector<pml::ShapeElement>& shapes,
                                                         const pml::PlaceholderKey& key) {
  const pml::SpShape* match = nullptr;
  bool twice = false;
  auto visit = [&](const pml::ShapeElement& e) {
    const pml::SpShape* sp = e.sp();
    if (sp == nullptr || !sp->non_visual.placeholder) return false;
    if (!inherits_from(*sp->non_visual.placeholder, key)) return false;
    // A second match ends the walk at once, since further ones would not alter the outcome.
    if (match != nullptr) {
      twice = true;
      return true;
    }
    match = sp;
    return false;
  };
  walk_sp(shapes, visit);
  if (twice) return std::unexpected(footer_placeholders_slide_refused(kHeaderFooter, "ambiguous inherited footer geometry"));
  return match;
}

Result<void> footer_geometry_of(const pml::SpShape& shape, const std::vector<pml::ShapeElement>& layout,
                                const std::vector<pml::ShapeElement>* master) {
  // A transform on the shape itself settles the question: if its extent is not positive the shape
  // is refused, and the layout is not asked.
  if (shape.shape_properties.xfrm) {
    if (positive_extent(shape.shape_properties.xfrm)) return {};
    return std::unexpected(missing_geometry());
  }
  if (!shape.non_visual.placeholder) return std::unexpected(missing_geometry());
  const auto& ph = *shape.non_visual.placeholder;
  auto in_layout = find_inherited_footer_source(layout, {pml::placeholder_type_of(ph), ph.idx});
  if (!in_layout) return std::unexpected(std::move(in_layout.error()));
  if (*in_layout == nullptr) return std::unexpected(missing_geometry());
  const std::optional<dml::Transform2D>* chosen = &(*in_layout)->shape_properties.xfrm;
  // The master is asked only when the layout placeholder has no transform at all; one with a zero
  // extent is refused below without looking further.
  if (!*chosen && master != nullptr) {
    // The lookup returns only shapes that have a placeholder, so this dereference needs no test.
    // The master is searched with the layout placeholder's type and idx, not the slide's, which
    // follows the inheritance one step at a time.
    const auto& layout_ph = *(*in_layout)->non_visual.placeholder;
    auto in_master =
        find_inherited_footer_source(*master, {pml::placeholder_type_of(layout_ph), layout_ph.idx});
    if (!in_master) return std::unexpected(std::move(in_master.error()));
    // Without a match in the master, the choice stays on the layout's empty transform and the
    // extent test below refuses it.
    if (*in_master != nullptr) chosen = &(*in_master)->shape_properties.xfrm;
  }
  if (positive_extent(*chosen)) return {};
  return std::unexpected(missing_geometry());
}

Result<pml::SpShape> copy_placeholder_shape(const pml::SpShape& sp, const pml::PlaceholderType& type,
                                            pml::UsedShapeIds& ids) {
  // Drawn before the template is checked, so the id is used up even when the copy is then refused.
  auto id = pml::draw_shape_id(ids);
  if (!id) return std::unexpected(footer_placeholders_slide_refused(kAddHeaderFooter, xml::to_string(id.error())));
  pml::SpShape copy = sp;
  std::string text = std::to_string(*id);
  const std::string_view cnvpr = copy.non_visual.cnvpr.view();
  // A template whose kept cNvPr bytes have no id is refused rather than given one.
  if (cnvpr.empty() || !xml::root_attribute_value(cnvpr, "id")) {
    return std::unexpected(
        footer_placeholders_slide_refused(kAddHeaderFooter, "missing required element: placeholder cNvPr id"));
  }
  // Changes the bytes of the copy; the template is const. The view taken above must not be used
  // after this edit, which may replace the bytes under it.
  auto set = dml::edit_kept_bytes(copy.non_visual.cnvpr, [&](std::string& tag) {
    return xml::set_raw_tag_attribute(tag, "id", text);
  });
  if (!set) return std::unexpected(footer_placeholders_slide_refused(kAddHeaderFooter, xml::to_string(set.error())));
  // A footer template copied with id 7 is named "Footer Placeholder 7".
  std::string name = std::string(footer_label(type)) + " " + text;
  if (auto named = pml::set_shape_name(copy.non_visual, name); !named) {
    return std::unexpected(footer_placeholders_slide_refused(kAddHeaderFooter, xml::to_string(named.error())));
  }
  return copy;
}

Result<std::optional<pml::ShapeElement>> copy_footer_placeholders(
    const std::vector<pml::ShapeElement>& shapes, const pml::PlaceholderType& type,
    pml::UsedShapeIds& ids, FieldIds& fields) {
  // Recurses into groups in document order and stops at the first match. An empty optional means
  // no match, which callers must keep apart from an error. For a shape in group A inside group B,
  // ids are drawn for the shape first, then A, then B.
  for (const pml::ShapeElement& element : shapes) {
    if (is_footer_match(element, type)) {
      auto copy = copy_placeholder_shape(*element.sp(), type, ids);
      if (!copy) return std::unexpected(std::move(copy.error()));
      if (copy->text_body) {
        if (auto fresh = fresh_field_ids(**copy->text_body, fields); !fresh) {
          return std::unexpected(std::move(fresh.error()));
        }
      }
      return pml::ShapeElement{std::move(*copy)};
    }
    const pml::GroupShape* group = element.group();
    if (group == nullptr) continue;
    auto inner = copy_footer_placeholders(group->children, type, ids, fields);
    if (!inner) return std::unexpected(std::move(inner.error()));
    if (!*inner) continue;
    // Drawn only once a match is known to be inside, so groups without one use up no id.
    auto id = pml::draw_shape_id(ids);
    if (!id) return std::unexpected(footer_placeholders_slide_refused(kHeaderFooter, xml::to_string(id.error())));
    pml::GroupShape copy = *group;
    auto& nv = copy.non_visual;
    // The id is written into the raw bytes of this child, so the index has to exist and be in
    // range before it is used.
    if (!nv.cnvpr_index || *nv.cnvpr_index >= nv.children.size()) {
      return std::unexpected(footer_placeholders_slide_refused(kHeaderFooter, "missing required element: p:cNvPr"));
    }
    if (auto set = xml::set_raw_tag_attribute(nv.children[*nv.cnvpr_index], "id", std::to_string(*id));
        !set) {
      return std::unexpected(footer_placeholders_slide_refused(kHeaderFooter, xml::to_string(set.error())));
    }
    // The id is held twice, in the raw child and in this field; both must be set to the same
    // number.
    nv.id = *id;
    // The group was copied whole, so its other properties stay and only the siblings of the match
    // are dropped. With one child left, kept bytes at positions 0, 1 and 3 move to 0, 1 and 1.
    copy.children.clear();
    copy.children.push_back(std::move(**inner));
    // Kept bytes between children now stand before or after the one child.
    for (auto& token : copy.preserved) token.position = std::min<uint64_t>(token.position, 1);
    return pml::ShapeElement{pml::Boxed<pml::GroupShape>(std::move(copy))};
  }
  return std::optional<pml::ShapeElement>();
}

namespace {

// The body holds exactly one paragraph whose only run element is `field`.
void rebuild_around_field(dml::TextBody& body, dml::TextField field) {
  // Must be built before the text is replaced, because it takes its formatting from the paragraphs
  // that the next call overwrites.
  dml::TextParagraph built = build_field_paragraph(body.paragraphs, std::move(field));
  dml::replace_text_body_text(body, "");
  if (body.paragraphs.empty()) {
    body.paragraphs.push_back(std::move(built));
  } else {
    body.paragraphs.front() = std::move(built);
  }
}

}  // namespace

dml::TextParagraph build_field_paragraph(const std::vector<dml::TextParagraph>& paragraphs,
                                         dml::TextField field) {
  dml::TextParagraph paragraph = paragraphs.empty() ? dml::new_text_body().paragraphs.at(0)
                                                    : paragraphs.front();
  // Runs of a newly made paragraph are dropped so that their properties are not taken for
  // formatting of the body.
  if (paragraphs.empty()) paragraph.run_elements.clear();
  dml::OptionalBox<dml::TextCharacterProperties> run_template;
  // The first run or field that has properties supplies the look; elements without any are passed
  // over. This has to happen before the paragraph is emptied below.
  for (const dml::TextRunElement& element : paragraph.run_elements) {
    if (const auto* run = std::get_if<dml::TextRun>(&element); run && run->properties) {
      run_template = run->properties;
      break;
    }
    if (const auto* f = std::get_if<dml::BoxedField>(&element); f && (*f)->properties) {
      run_template = (*f)->properties;
      break;
    }
  }
  // Properties the field already brings along win over the ones found in the paragraph.
  if (!field.properties) field.properties = run_template;
  dml::fill_paragraph_from_text(paragraph, "");
  // Covers both outcomes of the fill: the field becomes the first element of an empty paragraph,
  // or takes the place of the last one left.
  if (paragraph.run_elements.empty()) {
    paragraph.run_elements.emplace_back(dml::BoxedField(std::move(field)));
  } else {
    paragraph.run_elements.back() = dml::BoxedField(std::move(field));
  }
  return paragraph;
}

namespace {

bool holds_slide_number(const dml::TextBody& body) {
  // The first field that names a type decides; untyped ones are passed over.
  for (const dml::TextParagraph& paragraph : body.paragraphs) {
    for (const dml::TextRunElement& element : paragraph.run_elements) {
      const auto* field = std::get_if<dml::BoxedField>(&element);
      // With a date field first and a slide number after it, the answer is false, because the date
      // field decides. Types that merely begin with "slidenum" count as well.
      if (field != nullptr && (*field)->field_type) return (*field)->field_type->starts_with("slidenum");
    }
  }
  return false;
}

bool holds_plain_text(const dml::TextBody& body, std::string_view text) {
  // Any field rules the body out, even when the visible text is equal, because a field is not
  // fixed text.
  const bool has_field = std::ranges::any_of(body.paragraphs, [](const dml::TextParagraph& p) {
    return std::ranges::any_of(p.run_elements, [](const dml::TextRunElement& e) {
      return std::holds_alternative<dml::BoxedField>(e);
    });
  });
  return !has_field && dml::paragraphs_plain_text(body.paragraphs) == text;
}

bool holds_date_field(const dml::TextBody& body, const FooterDateField& date) {
  // Applied to both sides, so "datetime" and "datetime1" match in either direction, while
  // "datetime2" matches only itself.
  auto normal = [](std::string_view type) {
    return type == "datetime" ? std::string_view("datetime1") : type;
  };
  // Text or a second run element next to the field makes the body count as different, and it is
  // then rebuilt.
  if (body.paragraphs.size() != 1 || body.paragraphs[0].run_elements.size() != 1) return false;
  const auto* field = std::get_if<dml::BoxedField>(&body.paragraphs[0].run_elements[0]);
  if (field == nullptr || !(*field)->field_type) return false;
  if (normal(*(*field)->field_type) != normal(date.field_type)) return false;
  // When no text is asked for, whatever the field has cached is accepted, including nothing.
  return !date.text || ((*field)->text && (*field)->text->text == *date.text);
}

}  // namespace

bool footer_content_shown(const dml::TextBody& body, const FooterContent& content) {
  if (std::holds_alternative<FooterSlideNumber>(content)) return holds_slide_number(body);
  if (const auto* text = std::get_if<std::string>(&content)) return holds_plain_text(body, *text);
  // Relies on the variant having exactly three alternatives; with a fourth, std::get would throw
  // here.
  return holds_date_field(body, std::get<FooterDateField>(content));
}

Result<void> footer_slide_number_text(dml::TextBody& body, FieldIds& fields) {
  return footer_field_text(body, FooterSlideNumber{}, fields);
}

Result<void> footer_field_text(dml::TextBody& body, const FooterContent& content, FieldIds& fields) {
  if (footer_content_shown(body, content)) return {};
  // Plain text needs no field, so this path draws no id and cannot fail.
  if (const auto* text = std::get_if<std::string>(&content)) {
    dml::replace_text_body_text(body, *text);
    return {};
  }
  Result<dml::TextField> field;
  if (std::holds_alternative<FooterSlideNumber>(content)) {
    field = insert_field("slidenum", "\xE2\x80\xB9#\xE2\x80\xBA", fields);
  } else {
    const auto& date = std::get<FooterDateField>(content);
    field = insert_field(date.field_type,
                         date.text ? std::optional<std::string_view>(*date.text) : std::nullopt, fields);
  }
  // Returns before the body is touched, so a failure to make the field leaves the old text in
  // place.
  if (!field) return std::unexpected(std::move(field.error()));
  rebuild_around_field(body, std::move(*field));
  return {};
}

std::expected<pml::SlideIdEntry, xml::OxmlError> new_slide_record(uint32_t slide_id,
                                                                  std::string relationship_id) {
  // Both ends are allowed: 256 passes and 255 is refused. The relationship id is stored as given,
  // without a check.
  if (slide_id < 256 || slide_id > 2147483647u) {
    return std::unexpected(xml::invalid_value_error(
        "PowerPoint slide id " + std::to_string(static_cast<int32_t>(slide_id)) +
        " is outside 256..=2147483647"));
  }
  pml::SlideIdEntry entry;
  entry.id = slide_id;
  entry.relationship_id = std::move(relationship_id);
  return entry;
}

}  // namespace quarn::core
