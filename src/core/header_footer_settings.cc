/*
 * Reads a slide's date, footer and slide-number placeholders back as settings, checks settings for
 * bad characters and date formats, and finds the header and footer flags a slide comes under. The
 * state reader parses the slide's shape tree once and searches it separately for each placeholder
 * type; the date also needs a look at its text fields to tell an automatic date from a fixed one.
 * The flags are taken from the slide's layout, and the master is consulted only when the layout
 * has none. The presentation is only read, and failures come back as error results.
 */
#include "core/header_footer_settings.hh"

#include "core/package_relations.hh"
#include "core/properties_owner.hh"
#include "core/part_owners.hh"
#include "dml/text_ops.hh"
#include "xml/conformance.hh"

namespace quarn::core {
namespace {

constexpr const char* kHeaderFooterSettingsSetOperation = "set the header and footer";
constexpr const char* kPolicyOperation = "read header/footer policy";

PresentationError header_footer_settings_slide_refused(const char* operation, std::string reason) {
  return PresentationError::mutation(PresentationErrorCode::kInvalidSlideMutation, operation,
                                     std::move(reason));
}

Result<void> check_text(const std::optional<std::string>& text) {
  if (!text) return {};
  if (auto ok = xml::check_xml_chars("footer text", *text); !ok) {
    return std::unexpected(header_footer_settings_slide_refused(kHeaderFooterSettingsSetOperation, xml::to_string(ok.error())));
  }
  return {};
}

// Checks the digits after the eight letters of "datetime". "datetime13" gives 1, then 1 * 10 + 3 =
// 13, and passes; "datetime14" fails the range, "datetime01" the leading zero and "datetime100"
// the length.
bool accepted_date_format(std::string_view format) {
  if (!format.starts_with("datetime")) return false;
  std::string_view number = format.substr(8);
  if (number.empty()) return true;
  // The two-digit limit also keeps `value` at 99 or below, so the sum cannot overflow on a long
  // run of digits.
  if (number.size() > 2 || number.front() == '0') return false;
  int value = 0;
  for (char c : number) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  return value >= 1 && value <= 13;
}

// The first p:sp of the tree, in document order and through groups, whose
// placeholder has the type; an explicit stack, as trees come from files.
const pml::SpShape* first_placeholder(const pml::GroupShape& tree, std::string_view type) {
  struct Level {
    const std::vector<pml::ShapeElement>* shapes;
    size_t next;
  };
  std::vector<Level> stack{{&tree.children, 0}};
  while (!stack.empty()) {
    Level& level = stack.back();
    if (level.next == level.shapes->size()) {
      stack.pop_back();
      continue;
    }
    // `next` moves on before a group is pushed, so the walk resumes behind the group once its
    // level is popped. The push can reallocate the stack, so `level` must not be used after it.
    const pml::ShapeElement& shape = (*level.shapes)[level.next++];
    if (const pml::SpShape* sp = shape.sp()) {
      const auto& ph = sp->non_visual.placeholder;
      // A placeholder that carries no type matches nothing here; no default type is assumed for
      // it.
      if (ph && ph->ph_type && pml::placeholder_type_token(*ph->ph_type) == type) return sp;
    } else if (const pml::GroupShape* group = shape.group()) {
      stack.push_back({&group->children, 0});
    }
  }
  return nullptr;
}

// The first field of the body, paragraph by paragraph, that `accept`s.
template <class Accept>
const dml::TextField* first_field(const dml::TextBody& body, Accept&& accept) {
  for (const dml::TextParagraph& paragraph : body.paragraphs) {
    for (const dml::TextRunElement& element : paragraph.run_elements) {
      const auto* field = std::get_if<dml::BoxedField>(&element);
      if (field && accept(**field)) return &**field;
    }
  }
  return nullptr;
}

// No placeholder means the date is off, while a placeholder without a text body is a fixed date
// with empty text. Otherwise the first field that has a type decides: if that is some other kind
// of field, the date is read as fixed text even when a datetime field follows.
DateSetting read_date(const pml::SpShape* placeholder) {
  if (!placeholder) return DateOff{};
  if (!placeholder->text_body) return DateFixed{};
  const dml::TextBody& body = **placeholder->text_body;
  const dml::TextField* typed =
      first_field(body, [](const dml::TextField& f) { return f.field_type.has_value(); });
  if (typed && typed->field_type->size() >= 8 && typed->field_type->starts_with("datetime")) {
    // `typed` is itself a field of this body, so this wider search finds one too and `first` needs
    // no null check.
    const dml::TextField* first = first_field(body, [](const dml::TextField&) { return true; });
    std::optional<std::string> cache;
    if (first->text) cache = first->text->text;
    return DateAutomatic{*typed->field_type, std::move(cache)};
  }
  return DateFixed{dml::paragraphs_plain_text(body.paragraphs)};
}

}  // namespace

Result<HeaderFooterState> read_header_footer_state(const Presentation& p, uint64_t slide) {
  if (slide >= p.slides->size()) {
    return std::unexpected(header_footer_settings_slide_refused("read header and footer", "slide index out of range"));
  }
  const SlideEntry& entry = (*p.slides)[slide];
  auto tree = entry.slide.get().common.shape_tree.tree();
  if (!tree) return std::unexpected(malformed_part_error_from_parse(entry.part_name, std::move(tree.error())));
  HeaderFooterState state;
  state.date = read_date(first_placeholder(**tree, "dt"));
  if (const pml::SpShape* footer = first_placeholder(**tree, "ftr")) {
    // A footer placeholder without a text body gives an empty string, which differs from the unset
    // value that means the slide has no footer placeholder.
    state.footer = footer->text_body ? dml::paragraphs_plain_text((*footer->text_body)->paragraphs)
                                     : std::string();
  }
  state.slide_number = first_placeholder(**tree, "sldNum") != nullptr;
  return state;
}

Result<void> validate_footer_settings(const HeaderFooterSettings& settings) {
  if (auto ok = check_text(settings.footer); !ok) return ok;
  if (const auto* fixed = std::get_if<DateFixed>(&settings.date)) {
    return check_text(fixed->text);
  }
  // An off date matches neither variant test and passes with nothing to check.
  if (const auto* automatic = std::get_if<DateAutomatic>(&settings.date)) {
    if (auto ok = check_text(automatic->cache); !ok) return ok;
    if (!accepted_date_format(automatic->format)) {
      return std::unexpected(header_footer_settings_slide_refused(kHeaderFooterSettingsSetOperation, "use datetime1 to datetime13"));
    }
  }
  return {};
}

Result<HeaderFooterPolicy> read_header_footer_policy(const Presentation& p, uint64_t slide) {
  if (slide >= p.slides->size()) {
    return std::unexpected(header_footer_settings_slide_refused(kPolicyOperation, "slide index out of range"));
  }
  auto layout = slide_layout_index(p, slide);
  if (!layout) {
    return std::unexpected(header_footer_settings_slide_refused(kPolicyOperation, "slide layout is not reached from a master"));
  }
  const pml::SlidePart& layout_model = p.layouts[*layout].layout.get();
  // The layout's flags are taken as a whole and not merged with the master's, so a flag the layout
  // leaves out is not looked up there.
  if (layout_model.header_footer) return HeaderFooterPolicy{PolicySource::kLayout, layout_model.header_footer};
  auto master = layout_and_master(p, *layout);
  if (!master) return std::unexpected(std::move(master.error()));
  auto model = master_model(p.masters[*master]);
  if (!model) return std::unexpected(std::move(model.error()));
  // The source says master even when the master has no flags either; `flags` is then empty, and
  // callers must test it.
  return HeaderFooterPolicy{PolicySource::kMaster, (*model)->header_footer};
}

}  // namespace quarn::core
