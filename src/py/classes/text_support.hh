// What the text classes share: the liveness words of their handles, the
// owner a text handle stands on (a shape's or a cell's text body, one of its
// paragraphs or runs, or one level of a master text style), and the four
// roads every member takes:
//
//   reading      read_text_body(self, kind, read)         shared borrow
//   in place     edit_text_in_place(self, kind, ...)      live model, no revision
//   transaction  edit_text_transaction(self, kind, ...)   clone, proofs, publish
//   master level edit_master_level(m, level, change)      clone, publish once
//
// A text handle's path is its body's path (a shape path, or a frame path
// with Row and Column) followed by Paragraph and Run segments; a master
// level is Master, TextStyles, Paragraph.
#pragma once

#include <Python.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/literal_replace.hh"
#include "core/master_text_styles.hh"
#include "core/owned_references.hh"
#include "core/shape_path.hh"
#include "dml/text_body_model.hh"
#include "dml/text_eq.hh"
#include "dml/text_ops.hh"
#include "dml/text_paragraph_properties.hh"
#include "py/bind.hh"
#include "py/classes.hh"
#include "py/classes/slide_support.hh"
#include "py/core_error.hh"
#include "py/document.hh"
#include "py/liveness.hh"
#include "py/proofs.hh"
#include "py/resolve.hh"

namespace quarn::py {

inline constexpr HandleKind kTextFrameHandle{"text frame", ".text_frame"};
inline constexpr HandleKind kParagraphCollectionHandle{"paragraph collection",
                                                       ".text_frame.paragraphs"};
inline constexpr HandleKind kParagraphHandle{"paragraph", ""};
inline constexpr HandleKind kRunHandle{"run", ""};
inline constexpr HandleKind kRunCollectionHandle{"run collection", ".runs"};
inline constexpr HandleKind kFontHandle{"font", ".font"};
inline constexpr HandleKind kHyperlinkHandle{"hyperlink", ".hyperlink"};
inline constexpr HandleKind kMasterTextStylesHandle{"master text styles", ".text_styles"};
inline constexpr HandleKind kTextStyleListHandle{"master text style", ".text_styles"};

[[nodiscard]] PyError index_error(const char* message);
[[nodiscard]] PyError value_error(std::string message);
[[nodiscard]] PyError no_text_frame_error();         // ValueError "shape has no text frame"
[[nodiscard]] PyError paragraph_range_error();       // IndexError "paragraph index out of range"
[[nodiscard]] PyError path_memory_error();

// Where a path's text body sits: in the cell of its Row and Column
// segments, or in its shape.
[[nodiscard]] TextSite text_site_of(const OwnerPath& path);
// The value of the first segment of `kind`, if any.
[[nodiscard]] std::optional<uint64_t> segment_value(const OwnerPath& path, SegmentKind kind);
// `path` followed by one more segment.
[[nodiscard]] PyResult<OwnerPath> path_with(const OwnerPath& path, SegmentKind kind,
                                            uint64_t value);

// The text body a (rebased) path reaches in `model`, for reading: a cell
// without one reads as an empty frame (resolve_shown_text_body).
[[nodiscard]] std::optional<ResolvedTextBody> resolve_text_body(const core::Presentation& model,
                                                                const OwnerPath& path);

// One level of a master text style.
struct MasterLevel {
  const char* style = "";  // "title", "body", "other"
  uint64_t master = 0;
  uint32_t level = 1;  // one-based
};
// Whether a (rebased) path names a master text-style level.
[[nodiscard]] std::optional<MasterLevel> master_level_of_path(const OwnerPath& path);

// The text body of a path for writing, in the model the session works on:
// a shape's own body, or a cell's body (an empty one made when the cell
// has none). The edit changes `body`; `finish` puts a cell's copy back.
class TextBodyWrite {
 public:
  [[nodiscard]] static std::optional<TextBodyWrite> resolve(core::ShapeTreeSession& trees,
                                                            const OwnerPath& path);
  [[nodiscard]] dml::TextBody& body() { return cell_ ? *copy_ : *shape_body_; }
  // Whether resolving made a body that was not there (a cell's).
  [[nodiscard]] bool created() const { return created_; }
  // Stores the edited body into the tree and marks the owner for writing.
  void finish();

 private:
  TextBodyWrite() = default;
  core::ValidatedShapePath at_;
  dml::TextBody* shape_body_ = nullptr;
  std::optional<TableCellMut> cell_;
  std::optional<dml::TextBody> copy_;
  bool created_ = false;
};

// The answer of an in-place edit: whether it changed the body.
enum class InPlace : uint8_t { kUnchanged, kChanged };

// A copy of the text body a path reaches in the live model, by the editing
// walk (groups, not alternate content), for an edit made in place; a cell
// without a body gives a new empty one (`created`).
struct TextBodyCopy {
  dml::TextBody body;
  bool created = false;
};
[[nodiscard]] std::optional<TextBodyCopy> copy_text_body(const core::Presentation& model,
                                                         const OwnerPath& path);
// Puts an edited body back into the live model, into the held shape tree of
// its owner's part (live_shape_mut); the part's bytes are written from that
// tree at the next build.
[[nodiscard]] PyResult<void> install_text_body(core::Presentation& model, const OwnerPath& path,
                                               dml::TextBody body);

// E5 to E8 on a begun edit: a copy of the body (`missing` without one) and
// `edit(dml::TextBody&, const OwnerPath&)`, which returns PyResult<InPlace>.
// A changed body goes back into the live model (a layout or master is
// marked modified, so the next build writes it); nothing is published and
// the revision stays. Only the one body is copied, never the slide's tree.
template <class Edit>
PyResult<void> apply_in_place(Mutation& m, PyError (*missing)(), Edit&& edit) {
  auto target = copy_text_body(m.live_model(), m.owner().path);
  if (!target) return std::unexpected(missing());
  auto changed = edit(target->body, m.owner().path);
  if (!changed) {
    // A cell's new body stays even when the edit then fails.
    if (target->created) {
      if (auto installed = install_text_body(m.live_model(), m.owner().path, dml::new_text_body());
          !installed) {
        return installed;
      }
    }
    return std::unexpected(std::move(changed.error()));
  }
  if (*changed == InPlace::kUnchanged && !target->created) return {};
  return install_text_body(m.live_model(), m.owner().path, std::move(target->body));
}

// E2 to E8: the liveness check, the exclusive borrow, the rebased owner
// (`absent` without one), then apply_in_place.
template <class Edit>
PyResult<void> edit_text_in_place(HandlePayload& handle, PyObject* object, HandleKind kind,
                                  AbsentOwner absent, PyError (*missing)(), Edit&& edit) {
  auto begun = Mutation::begin(object, handle, kind, nullptr, absent);
  if (!begun) return std::unexpected(std::move(begun.error()));
  return apply_in_place(*begun, missing, std::forward<Edit>(edit));
}

// T9 and T10 of a text transaction whose body the clone holds changed:
// the proofs (`append`: text_append_proofs, else text_replacement_proofs)
// checked against the clone. Every owner the proofs retire or renew lies in
// the part of the handle's owner, and in its table cell when it has one, so
// the transaction is prepared from that cell's owners (prepare_in_cell) or
// the parts the edit changed (prepare_parts) when it can be, and from the
// whole registry otherwise; the outcome is the same.
[[nodiscard]] PyResult<PreparedTransaction> prepare_text_transaction(Mutation& m,
                                                                     const HandleIdentity& handle,
                                                                     bool append);

// After a text edit: the relationships that the replaced text's hyperlinks
// named (`linked`) and that the owner's part names no more are dropped from
// the edited copy, as removing a link or a shape drops them.
[[nodiscard]] PyResult<void> drop_unlinked_relationships(Mutation& m, const core::RelationshipIdSet& linked);

// T2 to T10 on a text body: the liveness check, the exclusive borrow, the
// rebased owner (IndexError "owner is absent"), the clone, its body for
// writing (`missing` without one), `edit(Mutation&, dml::TextBody&,
// const OwnerPath&)` returning PyResult<bool> (false: nothing to publish),
// then the proofs (`append`: text_append_proofs, else
// text_replacement_proofs) and the publication under `operation`.
// `made(Mutation&, PreparedTransaction&)` makes the handle the member
// returns (or None) before the publication.
template <class Edit, class Made>
PyResult<Ref> edit_text_transaction(HandlePayload& handle, PyObject* object, HandleKind kind,
                                    const char* operation, AbsentOwner absent,
                                    PyError (*missing)(), bool append, Edit&& edit, Made&& made) {
  auto begun = Mutation::begin(object, handle, kind, operation, absent);
  if (!begun) return std::unexpected(std::move(begun.error()));
  Mutation& m = *begun;
  auto target = TextBodyWrite::resolve(m.trees(), m.owner().path);
  if (!target) return std::unexpected(missing());
  const core::RelationshipIdSet linked = core::text_hyperlink_ids(target->body());
  auto go_on = edit(m, target->body(), m.owner().path);
  if (!go_on) return std::unexpected(std::move(go_on.error()));
  if (!*go_on) return Ref::borrow(Py_None);
  target->finish();
  if (auto dropped = drop_unlinked_relationships(m, linked); !dropped) {
    return std::unexpected(std::move(dropped.error()));
  }
  auto prepared = prepare_text_transaction(m, handle.identity, append);
  if (!prepared) return std::unexpected(std::move(prepared.error()));
  PyResult<Ref> result = made(m, *prepared);
  if (!result) return result;
  if (auto published = m.publish(std::move(*prepared)); !published) {
    return std::unexpected(std::move(published.error()));
  }
  return result;
}

// M2 to M8 on a begun edit: reads the level, applies `change` to a working
// copy (PyResult<void>(dml::TextParagraphProperties&)), and publishes under
// "MasterTextStyles.level" only when the level changed.
template <class Change>
PyResult<void> edit_master_level(Mutation& m, const MasterLevel& level, Change&& change) {
  auto current = core::select_master_text_level(m.current(), level.master, level.style, level.level);
  if (!current) return std::unexpected(map_core_error(std::move(current.error())));
  dml::TextParagraphProperties working = *current ? **current : dml::TextParagraphProperties{};
  const dml::TextParagraphProperties untouched = working;
  if (auto changed = change(working); !changed) return changed;
  if (dml::paragraph_properties_eq(working, untouched)) return {};
  if (auto edited = core::edit_master_text_style(m.edited(), level.master, level.style, level.level,
                                                 working);
      !edited) {
    return std::unexpected(map_core_error(std::move(edited.error())));
  }
  return m.commit_unchanged();
}

// A read through a handle whose object the caller already holds (an
// iterator advancing under its own exclusive borrow): the shared borrow of
// the Presentation, the liveness check and the rebased owner (none when
// the owner is gone).
struct HeldHandleRead {
  Access access;
  std::optional<HandleIdentity> owner;
};
[[nodiscard]] PyResult<HeldHandleRead> begin_held_handle_read(const HandlePayload& handle,
                                                              HandleKind kind);

// The value of a paragraph handle's Paragraph segment, after its liveness
// check (kind "paragraph").
[[nodiscard]] PyResult<uint64_t> paragraph_index_of_handle(Object<HandlePayload>& self);

// A new handle of class `def` on `path`, bound to the owners the path
// passes through at the current revision.
[[nodiscard]] PyResult<Ref> new_text_handle(ClassDef& def, PyObject* presentation,
                                            const OwnerPath& path, CaptureOptions options = {});
// A new handle of class `def` on the child `index` (a segment of `segment`)
// of the owner a collection handle of kind `collection` stands for. The read
// borrow ends before the capture takes its own.
[[nodiscard]] PyResult<Ref> new_collection_item_handle(ClassDef& def, const HandlePayload& handle,
                                                       HandleKind collection, SegmentKind segment,
                                                       uint64_t index);
// The same, captured against what `prepared` installs.
[[nodiscard]] PyResult<Ref> new_prepared_text_handle(ClassDef& def, Mutation& m,
                                                     const PreparedTransaction& prepared,
                                                     const OwnerPath& path,
                                                     CaptureOptions options = {});

// The paragraph `index` of a body; null when out of range.
[[nodiscard]] const dml::TextParagraph* paragraph_at(const dml::TextBody& body, uint64_t index);
[[nodiscard]] dml::TextParagraph* paragraph_at(dml::TextBody& body, uint64_t index);

// Runs `check` once on a scratch writer: an in-place setter refuses what
// its record's writer refuses, with "{member}: {writer text}", before it
// stores anything.
[[nodiscard]] PyResult<void> check_paragraph_properties_write(
    const dml::TextParagraphProperties& properties, std::string_view member);
[[nodiscard]] PyResult<void> check_character_properties_write(
    const dml::TextCharacterProperties& properties, std::string_view member);

// ------------------------------------------------ paragraph property roads

// The paragraph property read: the properties of a master level or of a
// body paragraph (null when it has none) handed to `read`; a body
// paragraph that cannot be found raises "paragraph index out of range".
template <class Read>
auto read_paragraph_properties(Object<HandlePayload>& self, Read&& read)
    -> decltype(read(static_cast<const dml::TextParagraphProperties*>(nullptr))) {
  auto index = paragraph_index_of_handle(self);
  if (!index) return std::unexpected(std::move(index.error()));
  auto access = Access::begin(self.value.presentation.get());
  if (!access) return std::unexpected(std::move(access.error()));
  auto owner = build_owner_path(access->model(), access->ledger(), self.value.identity);
  if (owner) {
    if (auto level = master_level_of_path(owner->path)) {
      auto properties =
          core::select_master_text_level(access->model(), level->master, level->style, level->level);
      if (!properties) return std::unexpected(map_core_error(std::move(properties.error())));
      return read(*properties);
    }
  }
  std::optional<ResolvedTextBody> body;
  if (owner) body = resolve_text_body(access->model(), owner->path);
  const dml::TextParagraph* paragraph = body ? paragraph_at(*body->body, *index) : nullptr;
  if (paragraph == nullptr) return std::unexpected(paragraph_range_error());
  return read(paragraph->properties ? &*paragraph->properties : nullptr);
}

// The paragraph property edit: `change(dml::TextParagraphProperties&)`
// (PyResult<void>) on a copy of the properties of a master level (published
// under "MasterTextStyles.level") or of a body paragraph (stored in place);
// an unchanged copy writes nothing. `member` names the setter in a refusal
// of the properties writer.
template <class Change>
PyResult<void> edit_paragraph_properties(Object<HandlePayload>& self, std::string_view member,
                                         Change&& change) {
  auto index = paragraph_index_of_handle(self);
  if (!index) return std::unexpected(std::move(index.error()));
  auto begun = Mutation::begin(self, kParagraphHandle, "MasterTextStyles.level",
                               AbsentOwner{PyExc_IndexError, "paragraph index out of range"});
  if (!begun) return std::unexpected(std::move(begun.error()));
  Mutation& m = *begun;
  if (auto level = master_level_of_path(m.owner().path)) {
    return edit_master_level(m, *level, std::forward<Change>(change));
  }
  // A picture bullet the change replaces takes its image relationship along
  // when nothing else in the part names it.
  core::RelationshipIdSet released;
  auto done = apply_in_place(
      m, &paragraph_range_error,
      [&](dml::TextBody& body, const OwnerPath&) -> PyResult<InPlace> {
        dml::TextParagraph* paragraph = paragraph_at(body, *index);
        if (paragraph == nullptr) return std::unexpected(paragraph_range_error());
        dml::TextParagraphProperties properties =
            paragraph->properties ? *paragraph->properties : dml::TextParagraphProperties{};
        if (auto changed = change(properties); !changed) return std::unexpected(std::move(changed.error()));
        const dml::TextParagraphProperties empty;
        if (dml::paragraph_properties_eq(properties,
                                         paragraph->properties ? *paragraph->properties : empty)) {
          return InPlace::kUnchanged;
        }
        if (auto checked = check_paragraph_properties_write(properties, member); !checked) {
          return std::unexpected(std::move(checked.error()));
        }
        if (paragraph->properties) {
          auto old_embed = dml::preserved_picture_bullet_embed(paragraph->properties->children);
          if (old_embed && !old_embed->empty() &&
              dml::preserved_picture_bullet_embed(properties.children) != old_embed) {
            released.insert(std::move(*old_embed));
          }
        }
        core::set_paragraph_properties(*paragraph, std::move(properties));
        return InPlace::kChanged;
      });
  if (!done || released.empty()) return done;
  auto owner = owner_path_root(m.owner().path);
  if (!owner) return {};
  if (auto dropped = core::drop_relationships_text_left(m.live_model(), *owner, released); !dropped) {
    return std::unexpected(map_core_error(std::move(dropped.error())));
  }
  return {};
}

// ------------------------------------------------------------ font roads

[[nodiscard]] PyError run_index_out_of_range_error();  // IndexError "run index out of range"

// The character properties a Font handle's owner holds now (a run's a:rPr,
// a paragraph's a:defRPr or a master level's a:defRPr); none when the owner
// has none or cannot be found. The handle's liveness is checked first.
[[nodiscard]] PyResult<std::optional<dml::TextCharacterProperties>> read_font_properties(
    Object<HandlePayload>& self);

// The Font setter steps: `change(dml::TextCharacterProperties&)` on a copy
// of the owner's record (an empty one when it has none); an unchanged
// record writes nothing.
template <class Change>
PyResult<void> edit_font_properties(Object<HandlePayload>& self, std::string_view member,
                                    Change&& change) {
  {
    auto access = Access::begin(self, kFontHandle);
    if (!access) return std::unexpected(std::move(access.error()));
  }
  auto index = segment_value(self.value.identity.path, SegmentKind::kParagraph);
  if (!index) return std::unexpected(index_error("paragraph index is missing"));
  auto begun = Mutation::begin(self, kFontHandle, "MasterTextStyles.level",
                               AbsentOwner{PyExc_IndexError, "paragraph index out of range"});
  if (!begun) return std::unexpected(std::move(begun.error()));
  Mutation& m = *begun;
  if (auto level = master_level_of_path(m.owner().path)) {
    return edit_master_level(m, *level, [&](dml::TextParagraphProperties& properties) -> PyResult<void> {
      dml::TextCharacterProperties record =
          properties.defRPr ? *properties.defRPr
                                            : dml::TextCharacterProperties{};
      const dml::TextCharacterProperties before = record;
      if (auto changed = change(record); !changed) return changed;
      if (!dml::character_properties_eq(record, before)) {
        if (auto checked = check_character_properties_write(record, member); !checked) return checked;
        properties.defRPr = std::move(record);
      }
      return {};
    });
  }
  const std::optional<uint64_t> run = segment_value(m.owner().path, SegmentKind::kRun);
  return apply_in_place(
      m, &paragraph_range_error,
      [&](dml::TextBody& body, const OwnerPath&) -> PyResult<InPlace> {
        dml::TextParagraph* paragraph = paragraph_at(body, *index);
        if (paragraph == nullptr) return std::unexpected(paragraph_range_error());
        const dml::TextCharacterProperties* current = nullptr;
        dml::TextRun* target = nullptr;
        if (run) {
          target = core::nth_run_item(paragraph->run_elements, *run);
          if (target == nullptr) return std::unexpected(run_index_out_of_range_error());
          if (target->properties) current = &*target->properties;
        } else if (paragraph->properties && paragraph->properties->defRPr) {
          current = &*paragraph->properties->defRPr;
        }
        dml::TextCharacterProperties record = current ? *current : dml::TextCharacterProperties{};
        if (auto changed = change(record); !changed) return std::unexpected(std::move(changed.error()));
        const dml::TextCharacterProperties empty;
        if (dml::character_properties_eq(record, current ? *current : empty)) return InPlace::kUnchanged;
        if (auto checked = check_character_properties_write(record, member); !checked) {
          return std::unexpected(std::move(checked.error()));
        }
        if (target != nullptr) {
          target->properties = std::move(record);
        } else {
          core::ensure_run_properties(*paragraph) = std::move(record);
        }
        return InPlace::kChanged;
      });
}

}  // namespace quarn::py
