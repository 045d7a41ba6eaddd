// Reading a:bodyPr and its autofit child.
#include <array>

#include "dml/body_properties.hh"
#include "dml/text_attributes.hh"
#include "dml/text_scope.hh"
#include "xml/attributes.hh"
#include "xml/opaque.hh"
#include "xml/tokenizer.hh"

namespace quarn::dml {

namespace {

// The first four names are read by index, side by side with the insets array in
// read_body_property_attributes, so they must keep that array's order: left, top, right, bottom.
constexpr std::string_view kTypedAttributes[] = {"lIns", "tIns",   "rIns", "bIns",
                                                 "anchor", "wrap", "vert", "spcFirstLastPara"};

DrawingTextError body_properties_reader_reader_error(const xml::ReaderError& e) { return text_xml_error(e); }

// The raw value of the first attribute named exactly `name`; malformed
// attributes end the search and a value that is not UTF-8 counts as absent.
std::optional<std::string_view> body_attribute_text(const xml::StartTag& tag,
                                                    std::string_view name) {
  for (xml::Attributes it(tag, false);;) {
    auto a = it.next();
    if (!a || !*a) return std::nullopt;
    if ((*a)->name != name) continue;
    if (!xml::check_utf8((*a)->raw_value)) return std::nullopt;
    // The text is returned undecoded, so the parsers see the attribute as the source spells it.
    return (*a)->raw_value;
  }
}

// There are three outcomes: an absent attribute gives an empty optional, a readable one gives its
// inset, and anything else is an error that names the attribute.
TextResult<std::optional<BodyInset>> parse_body_inset(const xml::StartTag& tag,
                                                      std::string_view name) {
  auto raw = body_attribute_text(tag, name);
  if (!raw) return std::optional<BodyInset>();
  // The integer is tried first: 91440 becomes a BodyInsetEmu. 0.1in fails here and is kept below
  // as a BodyInsetMeasure with its own text, so nothing is converted or rounded.
  if (auto n = xml::parse_integer<std::int32_t>(*raw)) {
    return std::optional<BodyInset>(BodyInsetEmu{*n});
  }
  if (is_universal_measure_text(*raw)) {
    return std::optional<BodyInset>(BodyInsetMeasure{std::string(*raw)});
  }
  return std::unexpected(invalid_text_attribute_error("bodyPr", name, *raw));
}

// Shared by the enum attributes and the flag. parse maps the text to an optional; an empty one
// means an unknown token, which fails the read and is not treated as an absent attribute.
template <class T, class Parse>
TextResult<std::optional<T>> parse_token_attribute(const xml::StartTag& tag,
                                                   std::string_view name, Parse parse) {
  auto raw = body_attribute_text(tag, name);
  if (!raw) return std::optional<T>();
  auto v = parse(*raw);
  if (!v) return std::unexpected(invalid_text_attribute_error("bodyPr", name, *raw));
  return std::optional<T>(*v);
}

TextResult<TextBodyProperties> read_body_property_attributes(const xml::StartTag& tag) {
  if (auto ok = check_drawingml_prefix_binding(tag); !ok) {
    return std::unexpected(text_xml_error(ok.error()));
  }
  TextBodyProperties p;
  OptionalBox<BodyInset>* insets[] = {&p.left_inset, &p.top_inset, &p.right_inset,
                                      &p.bottom_inset};
  for (size_t i = 0; i < 4; ++i) {
    auto v = parse_body_inset(tag, kTypedAttributes[i]);
    if (!v) return std::unexpected(v.error());
    *insets[i] = std::move(*v);
  }
  auto anchor = parse_token_attribute<TextAnchor>(tag, "anchor", anchor_from_token);
  if (!anchor) return std::unexpected(anchor.error());
  p.anchor = *anchor;
  auto wrap = parse_token_attribute<TextWrap>(tag, "wrap", wrap_from_token);
  if (!wrap) return std::unexpected(wrap.error());
  p.wrap = *wrap;
  auto vert = parse_token_attribute<TextVertical>(tag, "vert", vertical_from_token);
  if (!vert) return std::unexpected(vert.error());
  p.vertical = *vert;
  auto flag = parse_token_attribute<bool>(
      tag, "spcFirstLastPara", [](std::string_view s) -> std::optional<bool> {
        // Only these four spellings count, and in this case; TRUE is an error.
        if (s == "1" || s == "true") return true;
        if (s == "0" || s == "false") return false;
        return std::nullopt;
      });
  if (!flag) return std::unexpected(flag.error());
  p.space_first_last_paragraph = *flag;
  // The list must name each attribute typed above. One left out would be held twice, in its own
  // field and in preserved_attributes.
  auto rest = read_element_attributes(tag, {"lIns", "tIns", "rIns", "bIns", "anchor", "wrap",
                                            "vert", "spcFirstLastPara"});
  if (!rest) return std::unexpected(rest.error());
  for (auto& a : *rest) p.preserved_attributes.emplace_back(std::move(a.name), std::move(a.value));
  return p;
}

bool is_autofit_element_name(std::string_view local) {
  return local == "noAutofit" || local == "normAutofit" || local == "spAutoFit";
}

// Slot of a child that may occur once (-1 for none) and its schema rank.
int body_child_slot(std::string_view local) {
  if (local == "prstTxWarp") return 0;
  // The three autofit elements share a slot, as do sp3d and flatTx below: they are alternatives,
  // so a body may hold one of each group.
  if (is_autofit_element_name(local)) return 1;
  if (local == "scene3d") return 2;
  if (local == "sp3d" || local == "flatTx") return 3;
  if (local == "extLst") return 4;
  return -1;
}

// Slot plus one, which leaves 0 for names without a slot: prstTxWarp is 1, an autofit 2, scene3d
// 3, sp3d 4 and extLst 5.
uint64_t body_child_schema_rank(std::string_view local) {
  int slot = body_child_slot(local);
  return slot < 0 ? 0 : static_cast<uint64_t>(slot) + 1;
}

// The autofit element's bytes are worth keeping when its tag carries an
// attribute the model does not type, or when it holds a comment.
TextResult<bool> autofit_needs_source(std::string_view bytes) {
  // read_autofit has already accepted these bytes when this runs, so the first tag is the autofit
  // element and it has no child elements.
  xml::Reader r(bytes);
  bool foreign_attribute = false;
  bool seen_tag = false;
  for (;;) {
    auto ev = r.next();
    if (!ev) return std::unexpected(body_properties_reader_reader_error(ev.error()));
    if (ev->kind == xml::EventKind::kEof) return foreign_attribute;
    if (!seen_tag && (ev->kind == xml::EventKind::kStart || ev->kind == xml::EventKind::kEmpty)) {
      seen_tag = true;
      xml::StartTag tag = ev->tag();
      for (xml::Attributes it(tag, false);;) {
        auto a = it.next();
        if (!a || !*a) break;  // a malformed attribute ends the look
        if ((*a)->name != "fontScale" && (*a)->name != "lnSpcReduction") {
          // Noted and not returned at once, so that the rest of the bytes is still parsed and an
          // error in them is reported.
          foreign_attribute = true;
          break;
        }
      }
      continue;
    }
    if (ev->kind == xml::EventKind::kComment) return true;
  }
}

// Carried across the children of one bodyPr: rank is the highest schema rank met so far, and seen
// marks the slots already used.
struct ChildState {
  uint64_t rank = 0;
  std::array<bool, 5> seen{};
};

// Files one child of bodyPr: an autofit goes to the typed field, any other child to
// preserved_children with its position. The caller must pass the children in document order and
// with the same state.
TextResult<void> read_body_property_child(TextBodyProperties& p, std::string_view local,
                                          std::string bytes, ChildState& state) {
  int slot = body_child_slot(local);
  if (slot >= 0) {
    // A normAutofit after a noAutofit fails here, since both use slot 1. Names without a slot may
    // repeat.
    if (state.seen[static_cast<size_t>(slot)]) {
      return std::unexpected(duplicate_element_error(xml::lossy_utf8(local)));
    }
    state.seen[static_cast<size_t>(slot)] = true;
  }
  uint64_t rank = body_child_schema_rank(local);
  if (!is_autofit_element_name(local)) {
    // A known child gets the place just below its rank, or state.rank if that is higher; an
    // unknown one gets state.rank. For prstTxWarp, normAutofit, x:foo, extLst the kept positions
    // are 0, 2 and 4. A scene3d gets 2 even with no autofit before it, which leaves room for one.
    // As state.rank never falls, positions never fall either.
    uint64_t position = rank == 0 ? state.rank : std::max(state.rank, rank - 1);
    xml::push_opaque_token(p.preserved_children, position, std::move(bytes));
    state.rank = std::max(state.rank, rank);
    return {};
  }
  auto autofit = read_autofit(bytes);
  if (!autofit) return std::unexpected(autofit.error());
  p.autofit = std::move(*autofit);
  auto keep = autofit_needs_source(bytes);
  if (!keep) return std::unexpected(keep.error());
  // Moved only now, because both calls above read bytes and the move gives its content away.
  if (*keep) p.autofit_source = std::move(bytes);
  // 2 is the rank of an autofit element, so children kept from here on get position 2 or more,
  // which places them after it.
  state.rank = std::max<uint64_t>(state.rank, 2);
  return {};
}

}  // namespace

// Picks the type from the element's local name, then reads on to make sure that the element holds
// nothing but white space and comments and is closed.
TextResult<TextAutofit> read_autofit(std::string_view bytes) {
  xml::Reader r(bytes);
  auto root = first_element_event(r);
  if (!root) return std::unexpected(root.error());
  if (!*root) return std::unexpected(unexpected_text_element_error("EOF"));
  xml::StartTag tag = (*root)->tag();
  std::string_view local = qname_local(tag.name());
  TextAutofit result;
  if (local == "normAutofit") {
    NormalAutofit n;
    if (auto v = body_attribute_text(tag, "fontScale")) {
      // The value is checked here but stored as text, so 62.5% and 62500 keep their own spelling.
      if (auto ok = validate_autofit_value("fontScale", *v, AutofitValueKind::kFontScale); !ok) {
        return std::unexpected(ok.error());
      }
      n.font_scale = std::string(*v);
    }
    if (auto v = body_attribute_text(tag, "lnSpcReduction")) {
      if (auto ok = validate_autofit_value("lnSpcReduction", *v,
                                           AutofitValueKind::kLineSpacingReduction);
          !ok) {
        return std::unexpected(ok.error());
      }
      n.line_spacing_reduction = std::string(*v);
    }
    result = std::move(n);
  } else if (local == "noAutofit") {
    result = NoAutofit{};
  } else if (local == "spAutoFit") {
    result = ShapeAutofit{};
  } else {
    return std::unexpected(unexpected_text_element_error(xml::lossy_utf8(tag.name())));
  }
  // An empty tag has no content and no end tag to wait for.
  if (tag.empty) return result;
  const std::string own_local = xml::lossy_utf8(local);
  for (;;) {
    auto ev = r.next();
    if (!ev) return std::unexpected(body_properties_reader_reader_error(ev.error()));
    switch (ev->kind) {
      case xml::EventKind::kEof: return std::unexpected(missing_closing_error(own_local));
      // Comments pass here; autofit_needs_source finds them later and has the element's bytes
      // kept.
      case xml::EventKind::kComment: continue;
      case xml::EventKind::kText:
        if (is_blank_text(ev->raw)) continue;
        return std::unexpected(unexpected_text_element_error(own_local));
      case xml::EventKind::kStart:
      case xml::EventKind::kEmpty:
        return std::unexpected(unexpected_text_element_error(xml::lossy_utf8(ev->name())));
      case xml::EventKind::kEnd:
        // The full name must match, prefix included.
        if (ev->name() == tag.name()) return result;
        return std::unexpected(unexpected_text_element_error(own_local));
      default: return std::unexpected(unexpected_text_element_error(own_local));
    }
  }
}

// Reads the tag first and then files each child through read_body_property_child. An error in any
// of them fails the whole read, so no partly filled properties are returned.
TextResult<TextBodyProperties> read_body_properties(std::string_view bytes) {
  xml::Reader r(bytes);
  auto root = first_element_event(r);
  if (!root) return std::unexpected(root.error());
  if (!*root) return std::unexpected(missing_text_element_error("DrawingML body properties"));
  const xml::Event start = **root;
  xml::StartTag tag = start.tag();
  if (qname_local(tag.name()) != "bodyPr") {
    return std::unexpected(unexpected_text_element_error(xml::lossy_utf8(tag.name())));
  }
  auto props = read_body_property_attributes(tag);
  if (!props) return std::unexpected(props.error());
  if (tag.empty) return props;
  ChildState state;
  for (;;) {
    auto ev = r.next();
    if (!ev) return std::unexpected(body_properties_reader_reader_error(ev.error()));
    switch (ev->kind) {
      // Input that stops before the end tag is an error, so a cut-off bodyPr is not taken for a
      // whole one.
      case xml::EventKind::kEof: return std::unexpected(missing_closing_error("bodyPr"));
      case xml::EventKind::kStart:
      case xml::EventKind::kEmpty: {
        std::string child;
        // An empty child has no subtree, so its bytes are made from the tag. Otherwise
        // capture_subtree takes the whole child, and its descendants do not turn up as events in
        // this loop.
        if (ev->kind == xml::EventKind::kEmpty) {
          child = xml::serialize_empty_tag(ev->tag());
        } else {
          auto sub = xml::capture_subtree(r, *ev);
          if (!sub) return std::unexpected(text_xml_error(sub.error()));
          child = std::string(sub->xml);
        }
        auto ok = read_body_property_child(*props, qname_local(ev->name()), std::move(child),
                                           state);
        if (!ok) return std::unexpected(ok.error());
        continue;
      }
      case xml::EventKind::kEnd:
        // Depth 0 means that the end tag just read closed bodyPr itself; what follows it is not
        // read.
        if (r.depth() == 0) return props;
        continue;
      default: continue;  // text, comments and the like are not kept here
    }
  }
}

}  // namespace quarn::dml
