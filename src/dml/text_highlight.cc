/*
 * Reads, compares and rewrites a highlight element held as text. Its prefixes may be declared on
 * outer elements, so the readers first wrap it in a "scope" element carrying those declarations
 * and walk that fragment with a namespace stack. read_highlight locates the colour child, and
 * read_highlight_color walks the fragment again to decode it. write_highlight then copies the
 * source, splices a new colour into the recorded span or drops the element, refusing edits that
 * would lose content.
 */
#include "dml/text_highlight.hh"

#include <algorithm>

#include "dml/text_reading.hh"
#include "xml/namespace_scope.hh"
#include "xml/writer.hh"

namespace quarn::dml {

namespace {

// scrgbClr and hslClr are listed although no Color is decoded for them: they must still be found
// as the colour child, or read_highlight would report the colour as missing.
constexpr std::string_view kColorChildNames[] = {"scrgbClr", "srgbClr",   "hslClr",
                                                 "sysClr",   "schemeClr", "prstClr"};

// The bare "xmlns:" is 6 characters long and names no prefix, so it does not count; "xmlns:a",
// with 7, does.
bool is_declaration_name(std::string_view name) {
  return name == "xmlns" || (name.size() > 6 && name.starts_with("xmlns:"));
}

// The message fills the value slot of the invalid-attribute error, so the text prints as
// "DrawingML highlight has invalid @colour: missing qualified colour".
DrawingTextError refusal(std::string_view attribute, std::string_view message) {
  return invalid_text_attribute_error("highlight", attribute, message);
}

// A name whose namespace does not resolve gives false, not an error, so callers treat the element
// as foreign content.
bool resolves_to_drawingml(const xml::NamespaceScope& scope, std::string_view qname) {
  auto uri = xml::resolve_element_namespace(scope, qname);
  return uri && *uri == kDrawingMlMainUri;
}

// The binding decides, not the prefix: x:srgbClr is a colour while x is bound to DrawingML, and
// a:srgbClr is none while a is bound elsewhere.
bool is_colour_child(const xml::NamespaceScope& scope, std::string_view qname) {
  if (!resolves_to_drawingml(scope, qname)) return false;
  std::string_view local = qname_local(qname);
  return std::find(std::begin(kColorChildNames), std::end(kColorChildNames), local) !=
         std::end(kColorChildNames);
}

// These four are the whole of XML white space; std::isspace would also accept vertical tab and
// form feed.
bool is_xml_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool all_space(std::string_view s) { return std::all_of(s.begin(), s.end(), is_xml_space); }

DrawingTextError text_highlight_missing(std::string_view subject) { return missing_closing_error(subject); }

// The closing tag of "scope" meeting an element that never closed is the
// highlight's missing end tag, not a fault of the wrapper we built.
DrawingTextError fragment_error(const xml::ReaderError& e, std::string_view fragment) {
  constexpr std::string_view kClose = "</scope>";
  // The closing tag takes the last 8 bytes, so in a fragment of 100 bytes only a mismatch at
  // offset 92 means an unclosed highlight. A mismatch further in stays an XML error.
  if (e.kind == xml::ReaderErrorKind::kEndTagMismatch && fragment.ends_with(kClose) &&
      e.offset == fragment.size() - kClose.size()) {
    return missing_closing_error("highlight");
  }
  return text_xml_error(e);
}

// A namespace-resolving walk over a fragment; `depth` is the number of
// elements open before the current event.
struct FragmentWalk {
  // Callers keep ns in step with reader: push at a start tag, pop at an end tag. An empty element
  // only derives its scope, because no end tag will come to pop it.
  explicit FragmentWalk(std::string_view fragment) : reader(fragment) {}
  xml::Reader reader;
  xml::NamespaceStack ns;
};

}  // namespace

// Attributes go in first, so a prefix declared there hides the inherited binding of the same name.
// Ordinary attributes are copied too; build_highlight_fragment filters them out.
DeclarationList highlight_declarations(const AttributePairs& attributes,
                                       const BindingList& scope_bindings) {
  DeclarationList out;
  for (const auto& a : attributes) out.emplace_back(a.name, a.value);
  for (const auto& b : scope_bindings) {
    std::string name = declaration_name(b.prefix);
    // The search covers out as it grows, so of two bindings with the same prefix the first one
    // wins.
    bool present = std::any_of(out.begin(), out.end(), [&](const auto& p) { return p.first == name; });
    if (!present) out.emplace_back(std::move(name), b.uri);
  }
  return out;
}

std::pair<std::string, std::size_t> build_highlight_fragment(const DeclarationList& declarations,
                                                             std::string_view element) {
  TagBuilder scope("scope");
  bool has_a = std::any_of(declarations.begin(), declarations.end(),
                           [](const auto& p) { return p.first == "xmlns:a"; });
  // Added only when absent, as a repeated attribute would make the wrapper malformed. A
  // declaration that binds a to another namespace therefore stays in force.
  if (!has_a) scope.attr("xmlns:a", kDrawingMlMainUri);
  for (const auto& [name, value] : declarations) {
    if (is_declaration_name(name)) scope.attr(name, value);
  }
  std::string fragment = scope.start_tag();
  // The offset at which the element begins. If the start tag is 70 bytes long, something met at 85
  // in the fragment lies at 15 in the element.
  std::size_t base = fragment.size();
  fragment.append(element);
  fragment += "</scope>";
  return {std::move(fragment), base};
}

// The answer comes from the namespace of the first tag inside the wrapper. The local name is not
// looked at, and nothing after that tag is parsed.
TextResult<bool> is_drawingml_highlight(const DeclarationList& declarations,
                                        std::string_view element) {
  auto [fragment, base] = build_highlight_fragment(declarations, element);
  FragmentWalk walk(fragment);
  bool scope_seen = false;
  for (;;) {
    auto ev = walk.reader.next();
    if (!ev) return std::unexpected(fragment_error(ev.error(), fragment));
    if (ev->kind == xml::EventKind::kEof) return std::unexpected(text_highlight_missing("highlight"));
    // The first start tag is the wrapper. It is pushed, not judged, so that the next tag resolves
    // against its declarations.
    if (ev->kind == xml::EventKind::kStart && !scope_seen) {
      scope_seen = true;
      if (auto s = walk.ns.push(ev->tag()); !s) return std::unexpected(text_xml_error(s.error()));
      continue;
    }
    if (ev->kind == xml::EventKind::kStart || ev->kind == xml::EventKind::kEmpty) {
      auto s = walk.ns.derive(ev->tag());
      if (!s) return std::unexpected(text_xml_error(s.error()));
      return resolves_to_drawingml(*s, ev->name());
    }
  }
}

// Finds the single colour among the highlight's direct children and returns its span relative to
// the element. For <a:highlight><a:srgbClr val="FF0000"/></a:highlight> the opening tag takes 13
// bytes and the colour 25, giving color_start 13 and color_end 38.
TextResult<HighlightRead> read_highlight(std::string_view element,
                                         const DeclarationList& declarations) {
  auto [fragment, base] = build_highlight_fragment(declarations, element);
  FragmentWalk walk(fragment);
  int depth = 0;
  bool found = false;
  bool open = false;
  std::uint64_t s = 0;
  std::uint64_t e = 0;
  std::string_view colour_name;
  for (bool done = false; !done;) {
    auto ev = walk.reader.next();
    if (!ev) return std::unexpected(fragment_error(ev.error(), fragment));
    switch (ev->kind) {
      case xml::EventKind::kEof: return std::unexpected(text_highlight_missing("highlight"));
      case xml::EventKind::kStart: {
        auto scope = walk.ns.push(ev->tag());
        if (!scope) return std::unexpected(text_xml_error(scope.error()));
        // depth counts the elements open before this tag: 0 at the wrapper, 1 at the highlight, 2
        // at its children. Colours nested deeper belong to other content and are passed over.
        if (depth == 2 && is_colour_child(**scope, ev->name())) {
          if (found || open) return std::unexpected(duplicate_element_error("highlight colour"));
          open = true;
          s = ev->offset;
          colour_name = ev->name();
        }
        ++depth;
        break;
      }
      case xml::EventKind::kEmpty: {
        // An empty element leaves depth unchanged, and away from level 2 it cannot be the colour.
        if (depth != 2) break;
        auto scope = walk.ns.derive(ev->tag());
        if (!scope) return std::unexpected(text_xml_error(scope.error()));
        if (!is_colour_child(*scope, ev->name())) break;
        if (found || open) return std::unexpected(duplicate_element_error("highlight colour"));
        found = true;
        s = ev->offset;
        e = ev->offset + ev->raw.size();
        colour_name = ev->name();
        break;
      }
      case xml::EventKind::kEnd:
        walk.ns.pop();
        if (depth == 0) return std::unexpected(text_highlight_missing("highlight"));
        // depth has not been lowered yet, so the colour's own end tag is met at 3, one more than
        // at its start tag.
        if (depth == 3 && open) {
          e = ev->offset + ev->raw.size();
          found = true;
          open = false;
        }
        --depth;
        // The wrapper's end tag finishes the walk, so Eof is only reached when that tag was never
        // seen.
        if (depth == 0) done = true;
        break;
      default: break;
    }
  }
  // An empty highlight element ends here too: it is skipped at depth 1, and the wrapper's end tag
  // then stops the loop with nothing found.
  if (!found) return std::unexpected(refusal("colour", "missing qualified colour"));
  std::string_view local = qname_local(colour_name);
  // The span is filled in even for these two kinds, because replace_colour later splices over it.
  // Their attributes and children are not decoded.
  if (local == "scrgbClr" || local == "hslClr") {
    return HighlightRead{Color{}, s - base, e - base, true};
  }
  // s is passed without subtracting base, since the second walk runs over the fragment, not the
  // bare element.
  auto color = read_highlight_color(fragment, s);
  if (!color) return std::unexpected(color.error());
  return HighlightRead{std::move(*color), s - base, e - base, false};
}

// Works in two loops: the first walks to the tag at offset, building up the namespace stack on the
// way, and the second sorts the colour's children into transforms and opaque tokens. An offset at
// which no start or empty tag begins runs to the end and returns the missing-element error.
TextResult<Color> read_highlight_color(std::string_view fragment, std::uint64_t offset) {
  FragmentWalk walk(fragment);
  std::optional<xml::StartTag> colour;
  for (;;) {
    auto ev = walk.reader.next();
    if (!ev) return std::unexpected(fragment_error(ev.error(), fragment));
    if (ev->kind == xml::EventKind::kEof) return std::unexpected(text_highlight_missing("highlight colour"));
    if (ev->kind == xml::EventKind::kEnd) {
      walk.ns.pop();
      continue;
    }
    if (ev->kind != xml::EventKind::kStart && ev->kind != xml::EventKind::kEmpty) continue;
    if (ev->offset == offset) {
      if (ev->kind == xml::EventKind::kEmpty) {
        auto c = color_from_start_tag(ev->tag(), {}, {});
        if (!c) return std::unexpected(text_color_error(c.error()));
        return std::move(*c);
      }
      if (auto s = walk.ns.push(ev->tag()); !s) return std::unexpected(text_xml_error(s.error()));
      // The tag is kept until the colour's end tag, because the Color is built only once its
      // transforms and opaque children are known.
      colour = ev->tag();
      break;
    }
    if (ev->kind == xml::EventKind::kStart) {
      if (auto s = walk.ns.push(ev->tag()); !s) return std::unexpected(text_xml_error(s.error()));
    }
  }
  std::vector<ColorTransform> transforms;
  std::vector<OpaqueToken> opaque;
  // An opaque token remembers how many transforms came before it. A comment between two transforms
  // gets position 1, which keeps its place in the order.
  const auto position = [&] { return static_cast<std::uint32_t>(transforms.size()); };
  int inside = 0;  // elements open inside the colour
  std::uint64_t child_start = 0;
  std::uint64_t child_tag_end = 0;
  std::optional<ColorTransform> pending;
  for (;;) {
    auto ev = walk.reader.next();
    if (!ev) return std::unexpected(fragment_error(ev.error(), fragment));
    switch (ev->kind) {
      case xml::EventKind::kEof: return std::unexpected(text_highlight_missing("highlight colour"));
      case xml::EventKind::kStart: {
        auto scope = walk.ns.push(ev->tag());
        if (!scope) return std::unexpected(text_xml_error(scope.error()));
        // Only direct children of the colour are classified. Anything deeper stays inside the span
        // that begins at child_start and is kept or dropped with that child.
        if (inside == 0) {
          child_start = ev->offset;
          child_tag_end = ev->offset + ev->raw.size();
          pending.reset();
          if (resolves_to_drawingml(**scope, ev->name())) {
            auto t = parse_color_transform_name(ev->tag());
            if (!t) return std::unexpected(text_color_error(t.error()));
            pending = *t;
          }
        }
        ++inside;
        break;
      }
      case xml::EventKind::kEmpty: {
        // An empty element inside a child needs no handling of its own: the child's end tag sees
        // that its content is not blank.
        if (inside != 0) break;
        auto scope = walk.ns.derive(ev->tag());
        if (!scope) return std::unexpected(text_xml_error(scope.error()));
        std::optional<ColorTransform> t;
        if (resolves_to_drawingml(*scope, ev->name())) {
          auto parsed = parse_color_transform_name(ev->tag());
          if (!parsed) return std::unexpected(text_color_error(parsed.error()));
          t = *parsed;
        }
        if (t) {
          transforms.push_back(*t);
        } else {
          opaque.push_back({std::string(ev->raw), position()});
        }
        break;
      }
      case xml::EventKind::kEnd: {
        walk.ns.pop();
        // With no child open, this is the colour's own end tag and the normal way out.
        if (inside == 0) {
          auto c = color_from_start_tag(*colour, std::move(transforms), std::move(opaque));
          if (!c) return std::unexpected(text_color_error(c.error()));
          return std::move(*c);
        }
        --inside;
        if (inside != 0) break;
        std::uint64_t end = ev->offset + ev->raw.size();
        // A transform may have white space between its tags and still be modelled. With other
        // content, or when the child is no known DrawingML transform, the child's whole text is
        // stored as an opaque token, so no part of it is lost.
        if (pending && all_space(fragment.substr(child_tag_end, ev->offset - child_tag_end))) {
          transforms.push_back(*pending);
        } else {
          opaque.push_back({std::string(fragment.substr(child_start, end - child_start)), position()});
        }
        pending.reset();
        break;
      }
      default:
        // Text, comments and other events directly inside the colour are kept as they stand; there
        // is no filter for white space.
        if (inside == 0) opaque.push_back({std::string(ev->raw), position()});
        break;
    }
  }
}

// Only the fields that a kind uses are compared: rgb for sRGB, val for the others, and last_color
// just for system colours. A leftover value in an unused field does not make two colours differ.
// The order of transforms counts.
bool highlight_color_eq(const Color& a, const Color& b) {
  if (a.kind != b.kind) return false;
  if (a.kind == ColorKind::kSrgb ? a.rgb != b.rgb : a.val != b.val) return false;
  if (a.kind == ColorKind::kSystem && a.last_color != b.last_color) return false;
  if (a.transforms.size() != b.transforms.size()) return false;
  for (std::size_t i = 0; i < a.transforms.size(); ++i) {
    const auto& x = a.transforms[i];
    const auto& y = b.transforms[i];
    if (x.kind != y.kind) return false;
    if (color_transform_has_value(x.kind) && x.value != y.value) return false;
  }
  return a.opaque == b.opaque;
}

// Looks for a transform with an attribute other than val or a namespace declaration, which a
// rewritten colour would not carry. The readable source is wrapped and walked again, so the
// declarations must be the ones it was read under.
TextResult<bool> has_opaque_transform_attributes(std::string_view source,
                                                 const DeclarationList& declarations) {
  auto [fragment, base] = build_highlight_fragment(declarations, source);
  FragmentWalk walk(fragment);
  int depth = 0;
  bool marked = false;
  std::uint64_t marked_end = 0;  // end of a marked transform's start tag
  const auto is_marked = [](const xml::StartTag& tag) {
    for (xml::Attributes it(tag);;) {
      auto a = it.next();
      // An attribute that cannot be read counts as content to protect, so the edit is refused and
      // nothing is dropped unseen.
      if (!a) return true;
      if (!*a) return false;
      std::string_view n = (*a)->name;
      if (n != "val" && n != "xmlns" && !n.starts_with("xmlns:")) return true;
    }
  };
  for (;;) {
    auto ev = walk.reader.next();
    if (!ev) return std::unexpected(fragment_error(ev.error(), fragment));
    switch (ev->kind) {
      case xml::EventKind::kEof: return false;
      case xml::EventKind::kStart:
      case xml::EventKind::kEmpty: {
        bool start = ev->kind == xml::EventKind::kStart;
        xml::Result<xml::NamespaceScope> derived = walk.ns.derive(ev->tag());
        if (!derived) return std::unexpected(text_xml_error(derived.error()));
        // With wrapper, highlight and colour open, depth is 3 at a transform. The parent's name is
        // not checked, so a transform under any direct child of the highlight counts.
        if (depth == 3 && resolves_to_drawingml(*derived, ev->name())) {
          auto t = parse_color_transform_name(ev->tag());
          if (!t) return std::unexpected(text_color_error(t.error()));
          if (*t && is_marked(ev->tag())) {
            // An empty transform settles the answer at once. One with a start tag has to wait for
            // its end tag, since its content decides whether it was read as a transform at all.
            if (!start) return true;
            marked = true;
            marked_end = ev->offset + ev->raw.size();
          }
        }
        if (start) {
          if (auto s = walk.ns.push(ev->tag()); !s) return std::unexpected(text_xml_error(s.error()));
          ++depth;
        }
        break;
      }
      case xml::EventKind::kEnd:
        walk.ns.pop();
        if (depth == 0) return std::unexpected(text_highlight_missing("highlight"));
        if (depth == 4 && marked) {
          // Same blank test as in read_highlight_color. A transform with real content was stored
          // there as opaque text, attributes included, so it does not count here.
          if (all_space(fragment.substr(marked_end, ev->offset - marked_end))) return true;
          marked = false;
        }
        --depth;
        break;
      default: break;
    }
  }
}

// Names are compared as written, prefix included, so x:val counts as unmodelled. An unreadable
// attribute gives true, which leads the callers to refuse the edit.
bool has_unmodelled_colour_attributes(const xml::StartTag& tag) {
  for (xml::Attributes it(tag);;) {
    auto a = it.next();
    if (!a) return true;
    if (!*a) return false;
    std::string_view n = (*a)->name;
    if (n != "val" && n != "lastClr" && n != "xmlns" && !n.starts_with("xmlns:")) return true;
  }
}

// Stricter than the colour check: the highlight element has no modelled attributes, so anything
// but a declaration counts.
bool has_non_namespace_attributes(const xml::StartTag& tag) {
  for (xml::Attributes it(tag);;) {
    auto a = it.next();
    if (!a) return true;
    if (!*a) return false;
    std::string_view n = (*a)->name;
    if (n != "xmlns" && !n.starts_with("xmlns:")) return true;
  }
}

TextResult<DeclarationList> collect_namespace_declarations(const xml::StartTag& tag) {
  DeclarationList out;
  for (xml::Attributes it(tag, false);;) {
    auto a = it.next();
    if (!a) return out;
    if (!*a) return out;
    std::string_view n = (*a)->name;
    if (!is_declaration_name(n)) continue;
    auto v = decode_value((*a)->raw_value);
    if (!v) return std::unexpected(text_xml_error(v.error()));
    out.emplace_back(std::string(n), std::move(*v));
  }
}

// False when xmlns:a is absent as well as when it is bound to DrawingML; only a different URI is a
// rebinding.
bool rebinds_drawingml_prefix(const DeclarationList& declarations) {
  return std::any_of(declarations.begin(), declarations.end(), [](const auto& p) {
    return p.first == "xmlns:a" && p.second != kDrawingMlMainUri;
  });
}

// Writes the colour to a scratch string, then rebuilds its first tag with the declarations added.
// Prefixes declared on the old colour tag may be used by opaque children, which would no longer
// resolve without them.
TextResult<void> write_highlight_color(std::string& out, const Color& color,
                                       const DeclarationList& declarations) {
  std::string scratch;
  xml::Writer w(scratch);
  write_color(w, color);
  auto tag = xml::parse_start_tag(scratch);
  if (!tag) return std::unexpected(refusal("colour", "missing colour"));
  TagBuilder rebuilt{std::string(tag->content())};
  rebuilt.attr("xmlns:a", kDrawingMlMainUri);
  for (const auto& [name, value] : declarations) {
    // xmlns:a was added just above; a second one would be a duplicate attribute.
    if (name != "xmlns:a") rebuilt.attr(name, value);
  }
  out += tag->empty ? rebuilt.empty_tag() : rebuilt.start_tag();
  // What follows the first tag is the children and the end tag. For an empty tag nothing is left
  // and this appends nothing.
  out.append(std::string_view(scratch).substr(tag->text.size()));
  return {};
}

namespace {

// The tag that begins the colour span of a highlight as read.
TextResult<xml::StartTag> colour_tag(const HighlightSource& s) {
  // Rejects an empty or reversed span, such as the default 0 and 0, and one that runs past the
  // source, before substr is called with it.
  if (s.color_start >= s.color_end || s.color_end > s.source.size()) {
    return std::unexpected(text_highlight_missing("highlight colour"));
  }
  std::string_view span =
      std::string_view(s.source).substr(s.color_start, s.color_end - s.color_start);
  xml::Reader reader(span);
  auto ev = reader.next();
  if (!ev) return std::unexpected(text_xml_error(ev.error()));
  if (ev->kind != xml::EventKind::kStart && ev->kind != xml::EventKind::kEmpty) {
    return std::unexpected(text_highlight_missing("highlight colour"));
  }
  return ev->tag();
}

// Succeeds only if removing the element loses nothing but the modelled colour. It writes nothing:
// the removal consists of leaving out untouched.
TextResult<void> check_clear(const HighlightSource& s) {
  if (!s.color.opaque.empty()) {
    return std::unexpected(refusal("colour", "opaque colour children cannot be cleared"));
  }
  auto colour = colour_tag(s);
  if (!colour) return std::unexpected(colour.error());
  if (has_unmodelled_colour_attributes(*colour)) {
    return std::unexpected(refusal("colour", "opaque colour attributes cannot be cleared"));
  }
  xml::Reader reader(s.source);
  auto ev = reader.next();
  if (!ev) return std::unexpected(text_xml_error(ev.error()));
  if (ev->kind != xml::EventKind::kStart) {
    return std::unexpected(refusal("source", "not a wrapper"));
  }
  if (has_non_namespace_attributes(ev->tag())) {
    return std::unexpected(refusal("source", "opaque wrapper attributes cannot be cleared"));
  }
  std::string_view src = s.source;
  std::size_t bracket = src.find('<', s.color_end);
  if (bracket == std::string_view::npos) return std::unexpected(text_highlight_missing("highlight"));
  std::size_t wrapper_end = ev->raw.size();
  // The first comparison must come first, as the unsigned subtraction after it would wrap around
  // if the colour began inside the wrapper's tag.
  bool blank = s.color_start >= wrapper_end &&
               all_space(src.substr(wrapper_end, s.color_start - wrapper_end)) &&
               all_space(src.substr(s.color_end, bracket - s.color_end));
  // The next '<' after the colour has to open an end tag. In the 13 to 38 example, bracket is 38
  // and src[39] is '/', so clearing is allowed; a comment there has '!' and is refused.
  if (!blank || src.size() - bracket < 2 || src[bracket + 1] != '/') {
    return std::unexpected(refusal("source", "opaque wrapper children cannot be cleared"));
  }
  return {};
}

TextResult<void> replace_colour(const Color& color, const HighlightSource& s,
                                std::string& out) {
  // The new colour is written from its own opaque list, so the old opaque children survive only if
  // that list is identical.
  if (!s.color_unmodelled && !s.color.opaque.empty() && color.opaque != s.color.opaque) {
    return std::unexpected(refusal("colour", "opaque colour children cannot be replaced"));
  }
  auto colour = colour_tag(s);
  if (!colour) return std::unexpected(colour.error());
  // An unmodelled colour kind is replaced whole: its attributes and children
  // describe the old colour, not content kept around it.
  if (!s.color_unmodelled && has_unmodelled_colour_attributes(*colour)) {
    return std::unexpected(refusal("colour", "opaque colour attributes cannot be replaced"));
  }
  std::string_view src = s.source;
  out.append(src.substr(0, s.color_start));
  auto declarations = collect_namespace_declarations(*colour);
  if (!declarations) return std::unexpected(declarations.error());
  // The new tag binds a to DrawingML. If the old colour used a for another namespace, kept
  // children with that prefix would change meaning.
  if (rebinds_drawingml_prefix(*declarations)) {
    return std::unexpected(refusal("colour", "rebound canonical namespace cannot be replaced"));
  }
  if (auto ok = write_highlight_color(out, color, *declarations); !ok) return ok;
  // The result is the source up to color_start, the new colour, and the source from color_end on,
  // so everything around the colour keeps its bytes.
  out.append(src.substr(s.color_end));
  return {};
}

}  // namespace

TextResult<void> write_highlight(const std::optional<Color>& highlight,
                                 const std::optional<HighlightSource>& source,
                                 const DeclarationList& declarations, std::string& out) {
  return write_highlight(highlight, source ? &*source : nullptr, declarations, out);
}

// The order of the cases matters: no source, then a colour the model cannot hold, then an
// unchanged colour, and only then the checks that may refuse. The color and offsets in source must
// match its text.
TextResult<void> write_highlight(const std::optional<Color>& highlight,
                                 const HighlightSource* source,
                                 const DeclarationList& declarations, std::string& out) {
  if (!source) {
    if (!highlight) return {};
    xml::Writer w(out);
    w.start("a:highlight");
    // The element declares a itself, so it resolves wherever it is placed; declarations is not
    // consulted for a new highlight.
    w.attr("xmlns:a", kDrawingMlMainUri);
    write_color(w, *highlight);
    w.end("a:highlight");
    return {};
  }
  if (source->color_unmodelled) {
    // No highlight in the model is the colour we cannot represent, kept.
    if (!highlight) {
      out += source->source;
      return {};
    }
    // Skips the transform check below, because the old colour's children go together with it.
    return replace_colour(*highlight, *source, out);
  }
  // Tested before any refusal, so a highlight with unmodelled attributes can still be written as
  // long as its colour is unchanged.
  if (highlight && highlight_color_eq(*highlight, source->color)) {
    out += source->source;
    return {};
  }
  auto opaque_transforms = has_opaque_transform_attributes(source->source, declarations);
  if (!opaque_transforms) return std::unexpected(opaque_transforms.error());
  if (*opaque_transforms) {
    return std::unexpected(
        refusal("transform", "opaque transform attributes cannot be replaced or cleared"));
  }
  if (!highlight) return check_clear(*source);
  return replace_colour(*highlight, *source, out);
}

}  // namespace quarn::dml
