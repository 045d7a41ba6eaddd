// The setters of Shape that edit its non-visual properties, its text and
// its style reference. Each converts and checks its value, then runs the
// shape edit transaction of shape_support.hh.
#include "core/shape_readouts.hh"
#include "dml/text_ops.hh"
#include "pml/shape_name.hh"
#include "pml/shape_new.hh"
#include "pml/shape_readers.hh"
#include "pml/shape_tree.hh"
#include "py/classes/shape_members.hh"
#include "py/classes/text_support.hh"
#include "py/core_error.hh"
#include "py/proofs.hh"
#include "xml/conformance.hh"
#include "xml/raw_tag.hh"

namespace quarn::py {
namespace {

// An XML-layer failure of the edit named `operation`, as the core reports it.
PyError xml_failure(const char* operation, const xml::OxmlError& error) {
  return map_core_error(core::PresentationError::shape_mutation(operation, xml::to_string(error)));
}

// The error carries the operation and the element kind of the shape as separate fields. The
// setters return it when the shape is of a kind that none of their branches can edit.
PyError shape_edit_members_unsupported(const char* operation, const pml::ShapeElement& shape) {
  return map_core_error(core::PresentationError(
      core::error_fields::UnsupportedShapeMutation{operation, shape_element_kind(shape)}));
}

// The raw p:cNvPr of a graphic frame or group, rewritten by `edit`.
template <class Edit>
xml::Result<void> edit_raw_cnvpr(pml::RawNonVisualProperties& block, Edit&& edit) {
  // An absent index and an index past the end are reported alike, as a missing p:cNvPr: with three
  // children, index 3 is refused before it can be used as a subscript.
  if (!block.cnvpr_index || *block.cnvpr_index >= block.children.size()) {
    return std::unexpected(xml::missing_element_error("p:cNvPr"));
  }
  // The edit works on a copy, which is stored back only once it has succeeded. A failed edit
  // therefore leaves the block's child as it was.
  std::string cnvpr = block.children[*block.cnvpr_index];
  if (auto done = edit(cnvpr); !done) return done;
  block.children[*block.cnvpr_index] = std::move(cnvpr);
  return {};
}

// Applies `edit(std::string& cnvpr)` to the raw p:cNvPr of any kind but a
// connector and alternate content.
template <class Edit>
std::optional<xml::Result<void>> edit_cnvpr_text(pml::ShapeElement& shape, Edit&& edit) {
  // The result has two layers, and callers must test the outer one first: an empty optional means
  // the kind has no text to edit here, while an inner error means that the edit was tried and
  // failed.
  if (auto* sp = shape.sp()) return dml::edit_kept_bytes(sp->non_visual.cnvpr, edit);
  if (auto* pic = shape.pic()) return dml::edit_kept_bytes(pic->non_visual.cnvpr, edit);
  if (auto* frame = shape.frame()) return edit_raw_cnvpr(frame->non_visual, edit);
  if (auto* group = shape.group()) return edit_raw_cnvpr(group->non_visual, edit);
  return std::nullopt;
}

// Sets one text attribute of p:cNvPr for the alt text and alt title setters. An empty optional
// travels on as an absent text and stays distinct from an empty string. Connectors take their own
// branch, because their attributes are held as a parsed list rather than as kept XML text.
PyResult<void> set_cnvpr_attribute(HandleObject& self, const char* member, const char* operation,
                                   const char* attribute, std::optional<std::string> value) {
  return edit_shape_member(self, member, [&](Mutation&, core::ValidatedShapePath& path) -> PyResult<void> {
    auto shape = shape_for_edit(path);
    if (!shape) return std::unexpected(std::move(shape.error()));
    // This only views the characters of `value`, which must therefore stay unchanged until the
    // edit is done.
    std::optional<std::string_view> text;
    if (value) text = *value;
    if (auto* connector = (*shape)->cxn()) {
      auto done = pml::set_cnvpr_text_attribute(connector->non_visual.c_nv_pr.attributes, attribute, text);
      if (!done) return std::unexpected(xml_failure(operation, done.error()));
      return {};
    }
    // The check comes before the raw tag is touched, so a text with a character that XML forbids,
    // such as U+0000, is refused with the shape unchanged. An absent text has nothing to check.
    if (text) {
      if (auto checked = xml::check_xml_chars("shape accessibility text", *text); !checked) {
        return std::unexpected(xml_failure(operation, checked.error()));
      }
    }
    auto done = edit_cnvpr_text(**shape, [&](std::string& cnvpr) {
      return xml::set_raw_tag_attribute(cnvpr, attribute, text);
    });
    if (!done) return std::unexpected(shape_edit_members_unsupported(operation, **shape));
    if (!*done) return std::unexpected(xml_failure(operation, done->error()));
    return {};
  });
}

}  // namespace

// Each kind keeps its name in another form, so each branch edits its own form and leaves the
// outcome in `done`, which is turned into a Python error in one place at the end.
PyResult<void> set_shape_name(HandleObject& self, std::string value) {
  const char* operation = "set name";
  return edit_shape_member(self, "Shape.name", [&](Mutation&, core::ValidatedShapePath& path) -> PyResult<void> {
    auto shape = shape_for_edit(path);
    if (!shape) return std::unexpected(std::move(shape.error()));
    pml::ShapeElement& element = **shape;
    // A default result means success, so a branch added below has to assign `done`, or its failure
    // would go unreported.
    xml::Result<void> done;
    if (auto* sp = element.sp()) {
      done = pml::set_shape_name(sp->non_visual, value);
    } else if (auto* pic = element.pic()) {
      done = pml::set_shape_name(pic->non_visual, value);
    } else if (auto* frame = element.frame()) {
      done = edit_raw_cnvpr(frame->non_visual,
                            [&](std::string& cnvpr) { return pml::rewrite_cnvpr_name(cnvpr, value); });
      // A frame holds its name twice, in the raw p:cNvPr and in this field. The field follows only
      // after the rewrite succeeded, which keeps the two in agreement.
      if (done) frame->non_visual.name = value;
    } else if (auto* group = element.group()) {
      done = pml::set_group_name(*group, value);
    } else if (auto* connector = element.cxn()) {
      // The connector's attribute list is written directly below, so the character check has to be
      // made here first.
      done = xml::check_xml_chars("shape name", value);
      if (done) {
        auto& attributes = connector->non_visual.c_nv_pr.attributes;
        bool named = false;
        for (auto& pair : attributes) {
          if (pair.name == "name") {
            pair.value = value;
            named = true;
            break;
          }
        }
        if (!named) attributes.push_back({"name", value});
      }
    } else {
      return std::unexpected(shape_edit_members_unsupported(operation, element));
    }
    if (!done) return std::unexpected(xml_failure(operation, done.error()));
    return {};
  });
}

PyResult<void> set_shape_alt_text(HandleObject& self, std::optional<std::string> value) {
  return set_cnvpr_attribute(self, "Shape.alt_text", "set alt text", "descr", std::move(value));
}

PyResult<void> set_shape_alt_title(HandleObject& self, std::optional<std::string> value) {
  return set_cnvpr_attribute(self, "Shape.alt_title", "set title", "title", std::move(value));
}

PyResult<void> set_shape_decorative(HandleObject& self, bool value) {
  const char* operation = "set decorative";
  return edit_shape_member(self, "Shape.decorative", [&](Mutation&, core::ValidatedShapePath& path) -> PyResult<void> {
    auto shape = shape_for_edit(path);
    if (!shape) return std::unexpected(std::move(shape.error()));
    pml::ShapeElement& element = **shape;
    // The kept p:cNvPr is a fragment whose namespace prefixes may be declared on an enclosing
    // element, so the flag edit is given the scope along with the text.
    const pml::NamespaceScope scope = shape_cnvpr_scope(element);
    if (auto* connector = element.cxn()) {
      // The flag edit works on XML text, so a connector's parsed p:cNvPr is written out, edited
      // and read back. The parsed element is replaced only after all three steps have succeeded.
      auto written = xml::write_cnvpr_element(connector->non_visual.c_nv_pr);
      if (!written) return std::unexpected(xml_failure(operation, written.error()));
      if (auto done = pml::set_decorative_flag(*written, value, scope); !done) {
        return std::unexpected(xml_failure(operation, done.error()));
      }
      auto read = pml::read_raw_element(*written);
      if (!read) return std::unexpected(xml_failure(operation, read.error()));
      connector->non_visual.c_nv_pr = std::move(*read);
      return {};
    }
    auto done = edit_cnvpr_text(element, [&](std::string& cnvpr) {
      return pml::set_decorative_flag(cnvpr, value, scope);
    });
    if (!done) return std::unexpected(shape_edit_members_unsupported(operation, element));
    if (!*done) return std::unexpected(xml_failure(operation, done->error()));
    return {};
  });
}

// Publishes on every call, also when the text is unchanged: the shape's
// text scope is renewed, so its paragraph and run handles go stale.
PyResult<void> set_shape_text(HandleObject& self, Arg value) {
  // The value is converted before the transaction begins, so a wrong type is reported against the
  // argument "text" without anything having been opened.
  auto text = FromPython<std::string>::convert(value.object);
  if (!text) {
    text.error().note_argument("text");
    return std::unexpected(std::move(text.error()));
  }
  auto begun = Mutation::begin(self, kShapeHandle, "Shape.text");
  if (!begun) return std::unexpected(std::move(begun.error()));
  Mutation& m = *begun;
  core::RelationshipIdSet linked;
  {
    auto path = resolve_owner_path_mut(m.trees(), m.owner().path);
    if (!path) return std::unexpected(shape_index_error());
    auto shape = shape_for_edit(*path);
    if (!shape) return std::unexpected(std::move(shape.error()));
    auto* sp = (*shape)->sp();
    // Only an sp can take text. One without a text body is given a new one here, so setting the
    // text also makes shape_has_text_frame answer true afterwards.
    if (sp == nullptr) return std::unexpected(shape_edit_members_unsupported("set text", **shape));
    if (!sp->text_body) sp->text_body = pml::Boxed<dml::TextBody>(dml::new_text_body());
    // The hyperlink ids must be collected before the replacement, since the old runs that name
    // them are gone after it.
    linked = core::text_hyperlink_ids(**sp->text_body);
    dml::replace_text_body_text(**sp->text_body, *text);
  }
  // This comes after the replacement, when an id used by the old text can be seen to be no longer
  // in use, and before publishing, so both changes go out together.
  if (auto dropped = drop_unlinked_relationships(m, linked); !dropped) return dropped;
  auto prepared = prepare_text_transaction(m, self.value.identity, false);
  if (!prepared) return std::unexpected(std::move(prepared.error()));
  return m.publish(std::move(*prepared));
}

PyResult<void> set_shape_theme_effect_index(HandleObject& self, uint32_t value) {
  const char* operation = "set theme effect index";
  return edit_shape_member(self, "Shape.theme_effect_index", [&](Mutation&, core::ValidatedShapePath& path) -> PyResult<void> {
    auto shape = shape_for_edit(path);
    if (!shape) return std::unexpected(std::move(shape.error()));
    pml::ShapeElement& element = **shape;
    // A shape without a style is refused rather than given one, because a new p:style would need
    // its other references as well.
    auto no_style = [&] {
      return map_core_error(core::PresentationError::shape_mutation(
          operation, "the shape has no p:style with typed theme references"));
    };
    if (auto* sp = element.sp()) {
      if (!sp->style) return std::unexpected(no_style());
      (*sp->style)->effect_ref.idx = value;
      return {};
    }
    if (auto* connector = element.cxn()) {
      if (!connector->style) return std::unexpected(no_style());
      // An equal value returns early and leaves the connector's style XML exactly as it is,
      // instead of writing it anew.
      if ((*connector->style)->effect_ref.idx == value) return {};
      // A connector holds its style both as XML and typed. The copy is changed and serialised
      // first, and the two are replaced together only if that worked, so they can't drift apart.
      pml::ShapeStyle style = **connector->style;
      style.effect_ref.idx = value;
      auto written = pml::shape_style_to_xml(style);
      if (!written) return std::unexpected(xml_failure(operation, written.error()));
      connector->style_xml = std::move(*written);
      connector->style = pml::Boxed<pml::ShapeStyle>(std::move(style));
      return {};
    }
    return std::unexpected(shape_edit_members_unsupported(operation, element));
  });
}

}  // namespace quarn::py
