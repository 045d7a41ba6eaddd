/*
 * Decides whether two part models are equal and, building on that, whether stored bytes still read
 * back as a given model. The byte checks parse with the reader for that kind of part and pass the
 * result to the equality operators, which use the helpers here for optional, shared and list-style
 * fields. No state is kept between calls.
 */
#include "pml/part_eq.hh"

#include "pml/slide_reader.hh"

namespace quarn::pml {
namespace {

// An optional value or an optional box of one.
template <class Optional, class Eq>
bool optional_eq(const Optional& a, const Optional& b, Eq eq) {
  // Two absent values are equal and one absent value is a difference, so eq runs only when both
  // sides hold something to dereference.
  if (a.has_value() != b.has_value()) return false;
  return !a || eq(*a, *b);
}

// Compares what the pointers lead to, not the addresses, so styles parsed separately into
// different objects can still be equal. Two null pointers are equal.
template <class T, class Eq>
bool pointee_eq(const std::shared_ptr<const T>& a, const std::shared_ptr<const T>& b, Eq eq) {
  if ((a == nullptr) != (b == nullptr)) return false;
  return !a || eq(*a, *b);
}

// Keeps the remaining attributes in their order, which still counts in the comparison. The colon
// in the prefix test matters: a name that merely begins with xmlns is kept.
dml::AttributePairs part_eq_without_declarations(const dml::AttributePairs& attributes) {
  dml::AttributePairs out;
  for (const auto& pair : attributes) {
    if (pair.name != "xmlns" && !pair.name.starts_with("xmlns:")) out.push_back(pair);
  }
  return out;
}

// Bytes that fail to parse count as no match; the error itself is dropped, and the caller sees
// just false.
template <class Model, class Parse>
bool bytes_match(const SharedBytes& stored, const Model& model, Parse parse) {
  auto read = parse(stored);
  return read && *read == model;
}

}  // namespace

// The bindings a style was read under, less p, a and r: every written root
// declares those three (a part binding them otherwise is refused), so a
// part whose root left one undeclared gains it when written.
dml::BindingList without_fixed_prefixes(const dml::BindingList& bindings) {
  // For example, bindings p, a, r and x reduce to x, and so equal a list that recorded x alone.
  dml::BindingList out;
  for (const auto& binding : bindings) {
    if (binding.prefix != "p" && binding.prefix != "a" && binding.prefix != "r") {
      out.push_back(binding);
    }
  }
  return out;
}

// Both filters apply to the container's root attributes and bindings alone. The start-tag tokens,
// the root name and the preserved content must match exactly.
bool list_style_eq(const dml::TextListStyle& a, const dml::TextListStyle& b) {
  return a.default_properties == b.default_properties && a.levels == b.levels &&
         part_eq_without_declarations(a.root_attributes) == part_eq_without_declarations(b.root_attributes) &&
         a.root_tokens == b.root_tokens && a.root_name == b.root_name &&
         without_fixed_prefixes(a.root_bindings) == without_fixed_prefixes(b.root_bindings) &&
         a.preserved == b.preserved;
}

// The attributes of the set itself are compared whole, namespace declarations included, unlike
// those of the three styles inside it.
bool text_styles_eq(const MasterTextStyleSet& a, const MasterTextStyleSet& b) {
  return list_style_eq(a.title_style, b.title_style) &&
         list_style_eq(a.body_style, b.body_style) &&
         list_style_eq(a.other_style, b.other_style) && a.attributes == b.attributes &&
         a.opaque == b.opaque;
}

bool timing_eq(const Timing& a, const Timing& b) { return a.source == b.source; }

// A field added to a part model must be added to its operator too. Otherwise two models differing
// only there compare equal, and the byte check would approve stored bytes that lack the change.
bool operator==(const SlidePart& a, const SlidePart& b) {
  return a.common == b.common && a.color_map_override == b.color_map_override &&
         optional_eq(a.transition, b.transition, transition_eq) &&
         optional_eq(a.timing, b.timing, timing_eq) && a.header_footer == b.header_footer &&
         a.show == b.show && a.show_master_shapes == b.show_master_shapes &&
         a.root_attributes == b.root_attributes && a.opaque == b.opaque;
}

// The text styles sit behind a shared pointer, so they go through pointee_eq; a plain comparison
// would test addresses.
bool operator==(const MasterPart& a, const MasterPart& b) {
  return a.common == b.common && a.color_map == b.color_map &&
         pointee_eq(a.text_styles, b.text_styles, text_styles_eq) &&
         optional_eq(a.transition, b.transition, transition_eq) &&
         optional_eq(a.timing, b.timing, timing_eq) && a.header_footer == b.header_footer &&
         a.root_attributes == b.root_attributes && a.opaque == b.opaque;
}

bool operator==(const NotesSlidePart& a, const NotesSlidePart& b) {
  return a.common == b.common && a.color_map_override == b.color_map_override &&
         a.root_attributes == b.root_attributes && a.opaque == b.opaque;
}

bool operator==(const NotesMasterPart& a, const NotesMasterPart& b) {
  return a.common == b.common && a.color_map == b.color_map &&
         a.header_footer == b.header_footer && pointee_eq(a.notes_style, b.notes_style, list_style_eq) &&
         a.root_attributes == b.root_attributes && a.opaque == b.opaque;
}

bool operator==(const HandoutMasterPart& a, const HandoutMasterPart& b) {
  return a.common == b.common && a.color_map == b.color_map &&
         a.header_footer == b.header_footer && a.root_attributes == b.root_attributes &&
         a.opaque == b.opaque;
}

bool slide_bytes_match(const SharedBytes& stored, const SlidePart& model) {
  return bytes_match(stored, model, parse_slide_part);
}
// Layouts share the SlidePart model with slides but need their own parser, so the two checks are
// not interchangeable.
bool layout_bytes_match(const SharedBytes& stored, const SlidePart& model) {
  return bytes_match(stored, model, parse_layout_part);
}
bool master_bytes_match(const SharedBytes& stored, const MasterPart& model) {
  return bytes_match(stored, model, parse_master_part);
}
bool notes_slide_bytes_match(const SharedBytes& stored, const NotesSlidePart& model) {
  return bytes_match(stored, model, parse_notes_slide);
}
bool notes_master_bytes_match(const SharedBytes& stored, const NotesMasterPart& model) {
  return bytes_match(stored, model, parse_notes_master);
}
bool handout_master_bytes_match(const SharedBytes& stored, const HandoutMasterPart& model) {
  return bytes_match(stored, model, parse_handout_master);
}

}  // namespace quarn::pml
