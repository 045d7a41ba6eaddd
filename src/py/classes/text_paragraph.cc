// Paragraph: its content (text, runs, added runs and fields), its level,
// alignment and font. Spacing, indents and bullets are in
// text_paragraph_format.cc.
#include "core/field_insertion.hh"
#include "dml/text_ops.hh"
#include "py/classes/text_members.hh"
#include "py/classes/element.hh"
#include "py/classes/text_support.hh"
#include "py/convert.hh"

namespace quarn::py {
namespace {

// The body paragraph a handle names, for reading; a master level or a
// missing paragraph raises "paragraph index out of range".
template <class Read>
auto read_body_paragraph(HandleObject& self, Read&& read)
    -> decltype(read(std::declval<const dml::TextParagraph&>())) {
  // The index comes from the handle alone and is checked before the access begins, so a handle
  // that yields no index reports its own error rather than the range error used further down.
  auto index = paragraph_index_of_handle(self);
  if (!index) return std::unexpected(std::move(index.error()));
  auto access = Access::begin(self.value.presentation.get());
  if (!access) return std::unexpected(std::move(access.error()));
  auto owner = build_owner_path(access->model(), access->ledger(), self.value.identity);
  std::optional<ResolvedTextBody> body;
  // An absent owner, a master level and a body that cannot be resolved all leave `body` empty.
  // They meet in the one null test below, so the caller sees the same range error for each of them
  // as for an index past the last paragraph.
  if (owner && !master_level_of_path(owner->path)) body = resolve_text_body(access->model(), owner->path);
  const dml::TextParagraph* paragraph = body ? paragraph_at(*body->body, *index) : nullptr;
  if (paragraph == nullptr) return std::unexpected(paragraph_range_error());
  // The callback runs while `access` is still alive, because `paragraph` points into the model. It
  // must return a value of its own; a pointer or view into the paragraph would outlive the access.
  return read(*paragraph);
}

// Joins the run elements in document order into one string. A run "a", a line break and a field
// showing "3" read as "a\v3"; an element of another kind adds nothing.
PyResult<std::string> paragraph_text(HandleObject& self) {
  return read_body_paragraph(self, [](const dml::TextParagraph& paragraph) -> PyResult<std::string> {
    std::string text;
    for (const dml::TextRunElement& item : paragraph.run_elements) {
      if (const auto* run = std::get_if<dml::TextRun>(&item)) {
        text += run->text.text;
      } else if (std::holds_alternative<dml::TextLineBreak>(item)) {
        // A line break inside a paragraph becomes a vertical tab, which keeps it distinct from a
        // newline character.
        text += '\v';
      } else if (const auto* field = std::get_if<dml::BoxedField>(&item)) {
        // The shown text of a field is optional, and a field without one contributes nothing, so
        // the text alone does not reveal that the field exists.
        if ((*field)->text) text += (*field)->text->text;
      }
    }
    return text;
  });
}

// Result callback for an edit that creates no new object. edit_text_transaction wants a Ref from
// its last argument, so this hands back None, which set_paragraph_text then drops.
PyResult<Ref> text_paragraph_none_made(Mutation&, PreparedTransaction&) { return Ref::borrow(Py_None); }

// Replaces the paragraph's content inside one text transaction. The lambda finds the paragraph
// again in the body it is given instead of reusing a pointer from an earlier read, so the edit
// lands in the body under mutation.
PyResult<void> set_paragraph_text(HandleObject& self, std::string value) {
  auto index = paragraph_index_of_handle(self);
  if (!index) return std::unexpected(std::move(index.error()));
  auto done = edit_text_transaction(
      self.value, as_pyobject(&self), kParagraphHandle, "Paragraph.text", AbsentOwner{},
      &paragraph_range_error, false,
      [&](Mutation&, dml::TextBody& body, const OwnerPath& path) -> PyResult<bool> {
        // A master level has no body paragraph to write to, so it is turned into the null case and
        // raises the same range error that reading the text does.
        dml::TextParagraph* paragraph = master_level_of_path(path) ? nullptr : paragraph_at(body, *index);
        if (paragraph == nullptr) return std::unexpected(paragraph_range_error());
        core::set_paragraph_text(*paragraph, value);
        return true;
      },
      &text_paragraph_none_made);
  if (!done) return std::unexpected(std::move(done.error()));
  return {};
}

// Builds a run collection handle from the owner's path and reads no runs itself. The index is
// tested just for its error; its value is not used here.
PyResult<Ref> paragraph_runs(HandleObject& self) {
  if (auto index = paragraph_index_of_handle(self); !index) return std::unexpected(std::move(index.error()));
  OwnerPath path;
  {
    // The access lives in this inner block, so it has ended by the time new_text_handle is called.
    // The path is moved out into the outer variable because it is needed after that.
    auto access = Access::begin(self.value.presentation.get());
    if (!access) return std::unexpected(std::move(access.error()));
    auto owner = build_owner_path(access->model(), access->ledger(), self.value.identity);
    if (!owner) return std::unexpected(index_error("paragraph owner is absent"));
    path = std::move(owner->path);
  }
  CaptureOptions options;
  options.extra_scope = CaptureOptions::Extra::kText;
  return new_text_handle(kRunCollectionClass, self.value.presentation.get(), path, options);
}

PyResult<Ref> add_run(HandleObject& self, std::optional<std::string> text) {
  // An omitted text and None both become the empty string, so a run is appended in either case.
  const std::string value = text.value_or(std::string());
  auto index = paragraph_index_of_handle(self);
  if (!index) return std::unexpected(std::move(index.error()));
  // Carries the new run's index from the edit callback to the result callback, which is why it is
  // declared outside both.
  uint64_t runs = 0;
  return edit_text_transaction(
      self.value, as_pyobject(&self), kParagraphHandle, "Paragraph.add_run", AbsentOwner{},
      &paragraph_range_error, true,
      [&](Mutation&, dml::TextBody& body, const OwnerPath& path) -> PyResult<bool> {
        dml::TextParagraph* paragraph = master_level_of_path(path) ? nullptr : paragraph_at(body, *index);
        if (paragraph == nullptr) return std::unexpected(paragraph_range_error());
        // Counts the runs before the append, which makes the count the zero-based index of the new
        // run. Breaks and fields are skipped because a run segment numbers runs alone: with run,
        // break, run already present the count is 2, and the new run gets index 2.
        for (const dml::TextRunElement& item : paragraph->run_elements) {
          runs += std::holds_alternative<dml::TextRun>(item);
        }
        (void)dml::append_text_run(*paragraph, value);
        return true;
      },
      [&](Mutation& m, PreparedTransaction& prepared) -> PyResult<Ref> {
        // The new handle's path is the owner's path plus a run segment. It is built against the
        // prepared transaction, so a failure here comes back as an error of the whole add_run
        // call.
        auto path = path_with(m.owner().path, SegmentKind::kRun, runs);
        if (!path) return std::unexpected(std::move(path.error()));
        return new_prepared_text_handle(kRunClass, m, prepared, *path);
      });
}

// Drives the mutation by hand instead of through edit_text_transaction, as the core call takes a
// slide index, shape indices and an optional cell rather than a text body. The order is begin,
// edit, prepare, publish, and an error at any step returns before publish is reached.
PyResult<void> add_field(HandleObject& self, std::string field_type, std::optional<std::string> text) {
  auto index = paragraph_index_of_handle(self);
  if (!index) return std::unexpected(std::move(index.error()));
  auto begun = Mutation::begin(self, kParagraphHandle, "Paragraph.add_field",
                               AbsentOwner{PyExc_IndexError, "text owner is absent"});
  if (!begun) return std::unexpected(std::move(begun.error()));
  Mutation& m = *begun;
  const OwnerPath& path = m.owner().path;
  auto slide = owner_path_slide_index(path);
  if (!slide) return std::unexpected(std::move(slide.error()));
  const auto row = segment_value(path, SegmentKind::kRow);
  const auto column = segment_value(path, SegmentKind::kColumn);
  // A table cell needs both coordinates. A path with just one of them is refused, and the test
  // also makes it sound to read `column` below after checking `row` alone.
  if (row.has_value() != column.has_value()) {
    return std::unexpected(index_error("cell path is incomplete"));
  }
  std::optional<std::pair<uint64_t, uint64_t>> cell;
  if (row) cell = std::pair{*row, *column};
  // `shown` is a view into `text`, which stays alive until the function returns. A missing text is
  // passed on as missing, so it stays distinct from an empty one.
  std::optional<std::string_view> shown;
  if (text) shown = *text;
  auto added = core::add_field_core(m.edited(), *slide, path_shape_indices(path), cell, *index,
                                    field_type, shown);
  if (!added) return std::unexpected(map_core_error(std::move(added.error())));
  auto prepared = prepare_text_transaction(m, self.value.identity, true);
  if (!prepared) return std::unexpected(std::move(prepared.error()));
  return m.publish(std::move(*prepared));
}

PyResult<uint8_t> paragraph_level(HandleObject& self) {
  return read_body_paragraph(self, [](const dml::TextParagraph& paragraph) -> PyResult<uint8_t> {
    // A paragraph without properties or without a stored level reads as level 0, the same value as
    // a stored 0.
    if (!paragraph.properties || !paragraph.properties->lvl) return uint8_t(0);
    return *paragraph.properties->lvl;
  });
}

PyResult<void> set_paragraph_level(HandleObject& self, uint8_t value) {
  auto index = paragraph_index_of_handle(self);
  if (!index) return std::unexpected(std::move(index.error()));
  auto begun = Mutation::begin(self, kParagraphHandle, nullptr,
                               AbsentOwner{PyExc_IndexError, "paragraph index out of range"});
  if (!begun) {
    // An owner that cannot be rebased still reports the level first; a
    // stale handle or a borrow conflict reports itself.
    if (value > dml::kMaxParagraphLevel && begun.error().matches(PyExc_IndexError)) {
      return std::unexpected(value_error("paragraph level must be from 0 to 8"));
    }
    return std::unexpected(std::move(begun.error()));
  }
  return apply_in_place(
      *begun,
      +[]() { return paragraph_range_error(); },
      [&](dml::TextBody& body, const OwnerPath&) -> PyResult<InPlace> {
        // The range test comes before the paragraph lookup, so a level of 9 on a missing paragraph
        // reports the level. The type is unsigned, so the upper bound is the one test needed.
        if (value > dml::kMaxParagraphLevel) {
          return std::unexpected(value_error("paragraph level must be from 0 to 8"));
        }
        dml::TextParagraph* paragraph = paragraph_at(body, *index);
        if (paragraph == nullptr) return std::unexpected(paragraph_range_error());
        // The new level goes into a copy of the properties, or into a fresh record when there are
        // none. The copy is checked first and moved in afterwards, so a refused write leaves the
        // paragraph as it was.
        dml::TextParagraphProperties properties =
            paragraph->properties ? *paragraph->properties : dml::TextParagraphProperties{};
        properties.lvl = value;
        if (auto checked = check_paragraph_properties_write(properties, "Paragraph.level"); !checked) {
          return std::unexpected(std::move(checked.error()));
        }
        dml::paragraph_properties_mut(*paragraph) = std::move(properties);
        return InPlace::kChanged;
      });
}

// The position in this table plus one is the number of the Python enum member, for reading and
// writing alike: kLeft is 1, kCenter is 2 and kJustifiedLow is 7. Reordering the entries would
// change the meaning of the numbers, and a new entry also needs the bound of 7 in
// set_paragraph_alignment raised.
constexpr dml::TextAlignment kAlignments[] = {
    dml::TextAlignment::kLeft,      dml::TextAlignment::kCenter,       dml::TextAlignment::kRight,
    dml::TextAlignment::kJustified, dml::TextAlignment::kDistributed,  dml::TextAlignment::kThaiDistributed,
    dml::TextAlignment::kJustifiedLow,
};

PyResult<Ref> paragraph_alignment(HandleObject& self) {
  auto value = read_paragraph_properties(
      self, [](const dml::TextParagraphProperties* properties) -> PyResult<std::optional<int32_t>> {
        // None stands for a paragraph that sets no alignment itself; an alignment missing from the
        // table reads the same way.
        if (properties == nullptr || !properties->algn) return std::nullopt;
        for (size_t i = 0; i < std::size(kAlignments); ++i) {
          if (kAlignments[i] == *properties->algn) return int32_t(i + 1);
        }
        return std::nullopt;
      });
  if (!value) return std::unexpected(std::move(value.error()));
  if (!*value) return Ref::borrow(Py_None);
  return text_enum_member("PP_PARAGRAPH_ALIGNMENT", **value);
}

PyResult<void> set_paragraph_alignment(HandleObject& self, std::optional<int32_t> value) {
  std::optional<dml::TextAlignment> alignment;
  if (value) {
    if (*value < 1 || *value > 7) {
      return std::unexpected(value_error("paragraph alignment must be a PP_ALIGN member"));
    }
    // The range test above keeps the subtraction inside the table: 4 picks entry 3, kJustified.
    // For None `alignment` stays empty, and the edit below then clears the stored value.
    alignment = kAlignments[*value - 1];
  }
  return edit_paragraph_properties(self, "Paragraph.alignment",
                                   [&](dml::TextParagraphProperties& p) -> PyResult<void> {
                                     p.algn = alignment;
                                     return {};
                                   });
}

// Makes a font handle on the same owner path, in the same two stages as paragraph_runs: resolve
// the path under an access, then create the handle once that access has ended.
PyResult<Ref> paragraph_font(HandleObject& self) {
  if (auto index = paragraph_index_of_handle(self); !index) return std::unexpected(std::move(index.error()));
  OwnerPath path;
  {
    auto access = Access::begin(self.value.presentation.get());
    if (!access) return std::unexpected(std::move(access.error()));
    auto owner = build_owner_path(access->model(), access->ledger(), self.value.identity);
    if (!owner) return std::unexpected(index_error("owner is absent"));
    path = std::move(owner->path);
  }
  CaptureOptions options;
  options.bind_xml_child = true;
  return new_text_handle(kFontClass, self.value.presentation.get(), path, options);
}

// The attribute table of the Python class. Entries given a getter alone, namely runs, font and
// element, have no setter, and `bullet_char` shares both functions with `bullet`, so the two names
// cannot drift apart.
constexpr Member kParagraphMembers[] = {
    prop<&paragraph_text, &set_paragraph_text>("text"),
    prop<&paragraph_runs>("runs"),
    method<&add_run, "add_run(text=\"\")">(nullptr),
    method<&add_field, "add_field(field_type, text=None)">(nullptr),
    prop<&paragraph_level, &set_paragraph_level>("level"),
    prop<&paragraph_alignment, &set_paragraph_alignment>("alignment"),
    prop<&paragraph_font>("font"),
    prop<&element_property<ElementOwnerKind::kParagraph, kParagraphHandle>>("element"),
    prop<&paragraph_line_spacing, &set_paragraph_line_spacing>("line_spacing"),
    prop<&paragraph_space_before, &set_paragraph_space_before>("space_before"),
    prop<&paragraph_space_after, &set_paragraph_space_after>("space_after"),
    prop<&paragraph_left_indent, &set_paragraph_left_indent>("left_indent"),
    prop<&paragraph_right_indent, &set_paragraph_right_indent>("right_indent"),
    prop<&paragraph_first_line_indent, &set_paragraph_first_line_indent>("first_line_indent"),
    prop<&paragraph_bullet, &set_paragraph_bullet>("bullet"),
    prop<&paragraph_bullet, &set_paragraph_bullet>(
        "bullet_char", "Compatibility spelling for the same checked bullet choice."),
    prop<&paragraph_auto_number, &set_paragraph_auto_number>(
        "auto_number",
        "The auto-numbering scheme of a numbered paragraph, such as\n"
        "`arabicPeriod` (1. 2. 3.), `alphaLcParenR` (a) b) c)), or\n"
        "`romanUcPeriod` (I. II. III.), or `None` when the paragraph is not\n"
        "numbered. Assigning a scheme numbers the paragraph, keeping a start\n"
        "value already set, and `None` removes the numbering."),
    prop<&paragraph_auto_number_start, &set_paragraph_auto_number_start>(
        "auto_number_start",
        "The number of the first paragraph of an auto-numbered list, from 1\n"
        "to 32767, or `None` to start at 1."),
    prop<&paragraph_bullet_color, &set_paragraph_bullet_color>(
        "bullet_color",
        "The sRGB colour of the bullet or number as an `RGBColor`, or `None`\n"
        "when it follows the text or uses another kind of colour."),
    prop<&paragraph_bullet_size, &set_paragraph_bullet_size>(
        "bullet_size",
        "The bullet or number size as a fraction of the text size, from 0.25\n"
        "to 4.0. `None` means no percentage value, including retained point-size\n"
        "values. Assigning `None` removes only the explicit size owner."),
    prop<&paragraph_bullet_font, &set_paragraph_bullet_font>(
        "bullet_font",
        "The typeface of a bullet character, such as `Wingdings`, or `None`\n"
        "when it follows the text."),
};

}  // namespace

// constinit makes the compiler reject a definition that would need code to run at start-up, so the
// class record is ready before any dynamic initialiser could use it.
constinit ClassDef kParagraphClass = handle_class("Paragraph", nullptr, kParagraphMembers);

}  // namespace quarn::py
