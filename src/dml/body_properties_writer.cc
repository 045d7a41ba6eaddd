// Writing a:bodyPr and its autofit child.
#include <algorithm>

#include "dml/body_properties.hh"
#include "dml/text_scope.hh"
#include "xml/opaque.hh"
#include "xml/tokenizer.hh"

namespace quarn::dml {

namespace {

// The third form, ShapeAutofit, is the fall-through, so a new alternative in TextAutofit would be
// named spAutoFit here until it gets its own test. The name has no prefix, because
// rewrite_autofit_source puts back the one the kept element used.
std::string_view autofit_local_name(const TextAutofit& a) {
  if (std::holds_alternative<NoAutofit>(a)) return "noAutofit";
  if (std::holds_alternative<NormalAutofit>(a)) return "normAutofit";
  return "spAutoFit";
}

// Two values of different forms differ at once. With equal indexes std::get on b cannot throw, and
// NormalAutofit is the one form whose contents are compared; the other two are equal by form
// alone.
bool same_autofit(const TextAutofit& a, const TextAutofit& b) {
  if (a.index() != b.index()) return false;
  if (auto* na = std::get_if<NormalAutofit>(&a)) {
    return normal_autofit_equal(*na, std::get<NormalAutofit>(b));
  }
  return true;
}

// One edit of the kept text: bytes from start up to but not including end give way to text. Equal
// start and end make an insertion, and an empty text makes a deletion.
struct Replacement {
  size_t start;
  size_t end;
  std::string text;
};

// Rewrites a kept autofit element for a changed value: the name follows the
// new form, fontScale and lnSpcReduction follow the new texts, and every
// other attribute, comment and stretch of white space stays as it was.
TextResult<std::string> rewrite_autofit_source(std::string_view kept, const TextAutofit& now) {
  {
    // The probe runs write_autofit for its checks alone and throws the output away. The new values
    // are later spliced in as plain text, with no writer to check them, so a bad fontScale has to
    // fail here.
    std::string scratch;
    xml::Writer probe(scratch);
    if (auto ok = write_autofit(now, probe); !ok) return std::unexpected(ok.error());
  }
  xml::Reader r(kept);
  auto ev = r.next();
  if (!ev) return std::unexpected(text_xml_error(ev.error()));
  // The kept text must open with the element itself; any other first event is an error.
  if (ev->kind != xml::EventKind::kStart && ev->kind != xml::EventKind::kEmpty) {
    return std::unexpected(unexpected_text_element_error("autofit source"));
  }
  xml::StartTag tag = ev->tag();
  // Offsets count from the start of kept: tag_start is the opening bracket, q the length of the
  // qualified name and e the position just past the closing bracket. For <a:normAutofit
  // fontScale="90000"/> they are 0, 13 and 34.
  const size_t tag_start = static_cast<size_t>(tag.offset);
  const size_t q = tag.name_len;
  const size_t e = tag_start + tag.text.size();
  std::string_view old_name = tag.name();
  // The prefix is carried over with its colon, so a kept x:normAutofit becomes x:noAutofit; an
  // unprefixed name stays unprefixed.
  size_t colon = old_name.rfind(':');
  std::string new_name =
      colon == std::string_view::npos ? std::string() : std::string(old_name.substr(0, colon + 1));
  new_name += autofit_local_name(now);

  const NormalAutofit* normal = std::get_if<NormalAutofit>(&now);
  // Null means the new form has no such attribute at all, while a pointer to an empty optional
  // means normal autofit with the attribute unset. Both lead to removal below. Any name but
  // fontScale yields the spacing value, so callers pass just the two names.
  const auto current = [&](std::string_view name) -> const std::optional<std::string>* {
    if (!normal) return nullptr;
    return name == "fontScale" ? &normal->font_scale : &normal->line_spacing_reduction;
  };

  std::vector<Replacement> edits;
  edits.push_back({tag_start + 1, tag_start + 1 + q, new_name});
  bool seen_font = false;
  bool seen_spacing = false;
  for (xml::Attributes it(tag);;) {
    auto a = it.next();
    if (!a) return std::unexpected(text_xml_error(xml::OxmlError(a.error())));
    if (!*a) break;
    std::string_view name = (*a)->name;
    if (name != "fontScale" && name != "lnSpcReduction") continue;
    (name == "fontScale" ? seen_font : seen_spacing) = true;
    size_t name_pos = tag_start + static_cast<size_t>((*a)->name_pos);
    size_t value_pos = tag_start + static_cast<size_t>((*a)->value_pos);
    size_t value_end = value_pos + (*a)->raw_value.size();
    // The byte after the value is its closing quote, which a removal also takes, so value_end + 1
    // must still lie within the tag.
    if (name_pos >= e || value_end + 1 > e) {
      return std::unexpected(unexpected_text_element_error(
          name_pos >= e ? "autofit attribute source" : "autofit value source"));
    }
    const std::optional<std::string>* value = current(name);
    // A set value replaces just the text between the quotes. Otherwise the attribute goes from its
    // name through the closing quote, and the white space before it stays: changing <a:normAutofit
    // fontScale="90000"/> to NoAutofit cuts bytes 15 to 31 and gives <a:noAutofit />.
    if (value && *value) {
      edits.push_back({value_pos, value_end, **value});
    } else {
      edits.push_back({name_pos, value_end + 1, std::string()});
    }
  }
  // Values the tag had no attribute for are gathered into one string, fontScale first, so they
  // need a single edit and their order does not hang on the sort.
  std::string inserted;
  for (std::string_view name : {std::string_view("fontScale"), std::string_view("lnSpcReduction")}) {
    bool seen = name == "fontScale" ? seen_font : seen_spacing;
    const std::optional<std::string>* value = current(name);
    if (seen || !value || !*value) continue;
    inserted += ' ';
    inserted += name;
    inserted += "=\"";
    inserted += **value;
    inserted += '"';
  }
  if (!inserted.empty()) {
    // New attributes go directly before the end of the tag, which is two characters in the
    // self-closing form and one otherwise.
    size_t at = tag.empty ? e - 2 : e - 1;
    edits.push_back({at, at, inserted});
  }
  if (!tag.empty) {
    // The last "</" is taken as the element's own closing tag, so closing tags of children before
    // it are left alone. Its name has the same length q as the opening one, and both must be
    // renamed together for the element to stay well formed.
    size_t k = kept.rfind("</");
    if (k == std::string_view::npos || k < e) {
      return std::unexpected(missing_closing_error("autofit"));
    }
    edits.push_back({k + 2, k + 2 + q, new_name});
  }
  // Edits run from the back of the text to the front. Each may change the length, and every offset
  // was measured in the unedited text, so going forwards would shift the positions of the edits
  // still to come.
  std::stable_sort(edits.begin(), edits.end(),
                   [](const Replacement& x, const Replacement& y) { return x.start > y.start; });
  std::string out(kept);
  for (const auto& edit : edits) out.replace(edit.start, edit.end - edit.start, edit.text);
  return out;
}

}  // namespace

// An EMU value is printed as a plain integer; a measure keeps its text exactly as given once it
// passes the check. The error says "inset" whichever of the four sides failed, as the side is not
// known here.
TextResult<std::string> format_body_inset(const BodyInset& inset) {
  if (auto* emu = std::get_if<BodyInsetEmu>(&inset)) return std::to_string(emu->value);
  const auto& text = std::get<BodyInsetMeasure>(inset).text;
  if (!is_universal_measure_text(text)) {
    return std::unexpected(invalid_text_attribute_error("bodyPr", "inset", text));
  }
  return text;
}

// Both values of the normal form are checked before the first write, so a failure leaves out as it
// was. rewrite_autofit_source relies on these checks as well.
TextResult<void> write_autofit(const TextAutofit& autofit, xml::Writer& out) {
  if (std::holds_alternative<NoAutofit>(autofit)) {
    out.empty("a:noAutofit");
    return {};
  }
  if (std::holds_alternative<ShapeAutofit>(autofit)) {
    out.empty("a:spAutoFit");
    return {};
  }
  const auto& n = std::get<NormalAutofit>(autofit);
  if (n.font_scale) {
    auto ok = validate_autofit_value("fontScale", *n.font_scale, AutofitValueKind::kFontScale);
    if (!ok) return ok;
  }
  if (n.line_spacing_reduction) {
    auto ok = validate_autofit_value("lnSpcReduction", *n.line_spacing_reduction,
                                     AutofitValueKind::kLineSpacingReduction);
    if (!ok) return ok;
  }
  out.start("a:normAutofit");
  if (n.font_scale) out.attr("fontScale", *n.font_scale);
  if (n.line_spacing_reduction) out.attr("lnSpcReduction", *n.line_spacing_reduction);
  out.end("a:normAutofit");
  return {};
}

TextResult<void> write_body_properties(const TextBodyProperties& p, xml::Writer& out) {
  const OptionalBox<BodyInset>* insets[] = {&p.left_inset, &p.top_inset, &p.right_inset,
                                            &p.bottom_inset};
  constexpr std::string_view kInsetNames[] = {"lIns", "tIns", "rIns", "bIns"};
  std::optional<std::string> inset_texts[4];
  // The arrays run in parallel, so index i must mean the same side in all of them. An unset inset
  // leaves its text empty and its attribute is then omitted, not written with a default.
  for (size_t i = 0; i < 4; ++i) {
    if (!*insets[i]) continue;
    auto t = format_body_inset(**insets[i]);
    if (!t) return std::unexpected(t.error());
    inset_texts[i] = std::move(*t);
  }
  // The element goes to a scratch buffer first, so a failure leaves the
  // caller's output untouched.
  std::string buffer;
  xml::Writer w(buffer);
  w.start("a:bodyPr");
  for (size_t i = 0; i < 4; ++i) {
    if (inset_texts[i]) w.attr(kInsetNames[i], *inset_texts[i]);
  }
  if (p.anchor) w.attr("anchor", anchor_token(*p.anchor));
  if (p.wrap) w.attr("wrap", wrap_token(*p.wrap));
  if (p.vertical) w.attr("vert", vertical_token(*p.vertical));
  // Unset and false are different: false is written as "0", while unset writes no attribute.
  if (p.space_first_last_paragraph) {
    w.attr("spcFirstLastPara", *p.space_first_last_paragraph ? "1" : "0");
  }
  for (const auto& [name, value] : p.preserved_attributes) w.attr(name, value);
  // Positions 0 and 1 come before the autofit child and 2 to 5 after it. The schema fixes the
  // order of children in bodyPr, so the autofit block has to stay between these calls.
  xml::write_opaque_tokens_at(w, p.preserved_children, 0);
  xml::write_opaque_tokens_at(w, p.preserved_children, 1);
  if (p.autofit) {
    bool copied = false;
    if (p.autofit_source) {
      // The kept source is read again and compared with the present value. If they agree it is
      // copied byte for byte, which preserves its prefix, spacing and extra attributes; if not, it
      // is rewritten in place. A source that no longer reads fails the whole write. With autofit
      // unset the source is not looked at.
      auto kept = read_autofit(*p.autofit_source);
      if (!kept) return std::unexpected(kept.error());
      if (same_autofit(*kept, *p.autofit)) {
        w.raw_span(*p.autofit_source);
      } else {
        auto rewritten = rewrite_autofit_source(*p.autofit_source, *p.autofit);
        if (!rewritten) return std::unexpected(rewritten.error());
        w.raw_span(*rewritten);
      }
      copied = true;
    }
    if (!copied) {
      if (auto ok = write_autofit(*p.autofit, w); !ok) return ok;
    }
  }
  for (uint64_t pos = 2; pos <= 5; ++pos) xml::write_opaque_tokens_at(w, p.preserved_children, pos);
  w.end("a:bodyPr");
  out.raw_span(buffer);
  return {};
}

}  // namespace quarn::dml
