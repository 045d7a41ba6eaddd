/*
 * Serializes the text body model by recursive descent: body, paragraphs, then runs, breaks and
 * fields, then run text, with the append functions adding to one string. For typed elements
 * open_element settles the written name and the bindings in force inside, and those bindings are
 * handed down as `here` to the children. Preserved children are woven in by numbered slots between
 * the typed ones. The public functions either return the finished string or build it in a buffer
 * and pass it to the caller's writer once it has succeeded.
 */
#include "dml/text_writer.hh"

#include <algorithm>

#include "dml/body_properties.hh"
#include "dml/text_list_style.hh"
#include "dml/text_paragraph_properties.hh"
#include "dml/text_run.hh"
#include "dml/text_run_properties.hh"
#include "xml/opaque.hh"

namespace quarn::dml {

namespace {

constexpr std::string_view kTextWriterChartUri = "http://schemas.openxmlformats.org/drawingml/2006/chart";

// The namespaces of the canonical prefixes a container or typed element is
// written under; "c" only for the chart text container c:txPr.
std::string_view text_writer_namespace_of_prefix(std::string_view prefix) {
  // Any other prefix yields an empty view, which open_element takes as a name it must not place,
  // so no declaration is added for it.
  if (prefix == "a") return kDrawingMlMainUri;
  if (prefix == "p") return kPresentationMlMainUri;
  if (prefix == "dgm") return kDiagramMlUri;
  if (prefix == "c") return kTextWriterChartUri;
  return {};
}

// Nothing is put between the pieces, so each text has to bring its own leading space, as in "
// xmlns:b=...".
std::string joined(std::string_view name, const std::vector<std::string>& texts) {
  std::string content(name);
  for (const auto& t : texts) content += t;
  return content;
}

// `base` with the declarations among the attribute texts applied.
TextResult<BindingList> with_declarations(std::string_view name,
                                          const std::vector<std::string>& texts,
                                          const BindingList& base) {
  // The texts are turned back into a tag so that the parser finds the declarations: "a:r" with a
  // text declaring b becomes one start tag whose bindings are laid over `base`.
  std::string synthetic = "<" + joined(name, texts) + ">";
  auto tag = xml::parse_start_tag(synthetic);
  if (!tag) {
    return std::unexpected(invalid_text_attribute_error("text source", "token", "missing quote"));
  }
  return scope_with_element_bindings(*tag, base);
}

// Whether a text has the form a reader gives the declarations it adds.
bool is_declaration_text(std::string_view t) { return t.starts_with(" xmlns"); }

// The attribute texts to write. Declarations at the end of the list, where a
// reader adds those the content needs, are left out when `in_force` already
// holds them, so an element goes back where it came from byte for byte.
std::vector<std::string> kept_texts(const std::vector<std::string>& texts,
                                    const BindingList& in_force) {
  // Only the unbroken run of declarations at the end may be dropped. With the texts [xmlns:x, b,
  // xmlns:a] the scan stops at tail = 2, so the first two are kept untested and only xmlns:a is
  // compared with `in_force`.
  size_t tail = texts.size();
  while (tail > 0 && is_declaration_text(texts[tail - 1])) --tail;
  std::vector<std::string> kept(texts.begin(), texts.begin() + static_cast<std::ptrdiff_t>(tail));
  for (size_t i = tail; i < texts.size(); ++i) {
    const std::string& t = texts[i];
    // The whole text is compared, so a declaration that says the same in another spelling, such as
    // other quotes, stays.
    bool redundant = std::any_of(in_force.begin(), in_force.end(), [&](const NamespaceBinding& b) {
      return t == declaration_token(b.prefix, b.uri);
    });
    if (!redundant) kept.push_back(t);
  }
  return kept;
}

// The shared naming rule, and an element read without a prefix in a scope
// whose default namespace is the canonical one keeps its bare name.
std::string written_name(std::string_view canonical, std::string_view read_name,
                         const BindingList& bindings) {
  // Without a read name there is no prefix to keep.
  if (read_name.empty()) return std::string(canonical);
  // For canonical "a:p" read as "p", the result is "p" if the default namespace in `bindings` is
  // the DrawingML one. Otherwise the shared rule decides.
  if (read_name.find(':') == std::string_view::npos) {
    auto split = split_prefixed_name(canonical);
    auto uri = split ? text_writer_namespace_of_prefix(split->first) : std::string_view{};
    auto bound = binding_uri(bindings, "");
    if (!uri.empty() && bound && *bound == uri) return std::string(split->second);
  }
  return writer_element_name(canonical, read_name, bindings);
}

// The result of open_element. The same name must go into the end tag, and the children must be
// written against `inner` rather than the outer bindings, or they would miss what this element
// declares.
struct OpenedElement {
  std::string name;     // qualified name written
  std::string content;  // name and attributes, without "<" and ">"
  BindingList inner;    // bindings in force inside the element
};

// Chooses the written name of a typed element and its start-tag content.
// The read prefix is kept while it still means the canonical namespace. A
// name whose prefix is unbound where it lands gets its declaration; one
// bound elsewhere is declared afresh on the element (shadowing), or, for a
// container, moved to the first free numbered prefix ("a1", "a2" ...).
TextResult<OpenedElement> open_element(std::string_view canonical, std::string_view read_name,
                                       const std::vector<std::string>& texts,
                                       const BindingList& in_force, bool container) {
  // Bindings are worked out twice. The first pass uses all texts as read, so that the read prefix
  // is judged with every declaration it came with; the second uses the chosen name and only the
  // texts that will be written, which gives the true scope for the children.
  auto full = with_declarations(canonical, texts, in_force);
  if (!full) return std::unexpected(full.error());
  OpenedElement e;
  e.name = written_name(canonical, read_name, *full);
  const std::vector<std::string> kept = kept_texts(texts, in_force);
  e.content = joined(e.name, kept);
  auto inner = with_declarations(e.name, kept, in_force);
  if (!inner) return std::unexpected(inner.error());
  e.inner = std::move(*inner);
  auto split = split_prefixed_name(e.name);
  std::string_view uri = split ? text_writer_namespace_of_prefix(qname_prefix(canonical)) : std::string_view{};
  // For canonical "a:p", a name kept as "x:p" stops here, because "x" is not "a". What goes on is
  // a name under the canonical prefix, which may still be unbound or bound to something else.
  if (uri.empty() || e.name.substr(0, e.name.find(':')) != qname_prefix(canonical)) {
    return e;  // a read prefix bound to the namespace, or a name we do not place
  }
  std::string prefix(split->first);
  auto bound = binding_uri(e.inner, prefix);
  if (bound && *bound == uri) return e;
  // Example: "p:txBody" lands where p means another namespace. The loop sees p bound and tries p1,
  // then p2 if p1 is bound too, and so on until a free one is found. The content is then joined
  // again because it begins with the name. An element that is not a container keeps its prefix and
  // redeclares it on itself.
  if (bound && container) {
    for (int k = 1; binding_uri(e.inner, prefix); ++k) {
      prefix = std::string(split->first) + std::to_string(k);
    }
    e.name = prefix + ":" + std::string(split->second);
    e.content = joined(e.name, kept);
  }
  e.content += declaration_token(prefix, uri);
  // Recorded so that children see the new declaration as in force and need not repeat it.
  set_binding(e.inner, prefix, uri);
  return e;
}

// Whether an element kept as text still means what it meant where it was
// read: every prefix it uses without declaring it is bound here, and to the
// same namespace as there.
bool verbatim_fits(std::string_view source, const BindingList& read_bindings,
                   const BindingList& here) {
  // The xml prefix is bound by the XML standard itself and needs no entry in either list. Any
  // other prefix has to be bound in both lists, so one that is unknown on either side does not
  // fit.
  const auto same_here = [&](std::string_view prefix) {
    if (prefix == "xml") return true;
    auto then = binding_uri(read_bindings, prefix);
    auto now = binding_uri(here, prefix);
    return now && then && *now == *then;
  };
  xml::Reader r(source);
  // A stack of the bindings declared inside the source, one entry per open element. It starts from
  // an empty list rather than `here`, so that a prefix found in it is known to be declared by the
  // source itself; everything else goes through same_here. The bottom entry is never popped.
  std::vector<BindingList> declared{BindingList{}};
  bool seen_root = false;
  for (;;) {
    auto ev = r.next();
    // A source that cannot be read to its end does not fit, which sends the caller down its
    // rewriting path instead of failing the write.
    if (!ev) return false;
    if (ev->kind == xml::EventKind::kEof) return seen_root;
    if (ev->kind == xml::EventKind::kEnd) {
      if (declared.size() > 1) declared.pop_back();
      continue;
    }
    if (ev->kind != xml::EventKind::kStart && ev->kind != xml::EventKind::kEmpty) continue;
    seen_root = true;
    xml::StartTag tag = ev->tag();
    // The element's own declarations count for its own name and attributes, so the scope is built
    // before either is checked.
    auto scope = scope_with_element_bindings(tag, declared.back());
    if (!scope) return false;
    const auto fits = [&](std::string_view prefix) {
      return binding_uri(*scope, prefix).has_value() || same_here(prefix);
    };
    if (!fits(qname_prefix(tag.name()))) return false;
    for (xml::Attributes it(tag);;) {
      auto a = it.next();
      if (!a) return false;
      if (!*a) break;
      // An attribute without a prefix is in no namespace and cannot change meaning, and xmlns:...
      // attributes are declarations rather than uses.
      auto split = split_prefixed_name((*a)->name);
      if (split && split->first != "xmlns" && !fits(split->first)) return false;
    }
    // An empty tag brings no end event, so pushing its scope would leave the stack one entry too
    // deep.
    if (ev->kind == xml::EventKind::kStart) declared.push_back(std::move(*scope));
  }
}

void text_writer_tokens_at(std::string& out, const OpaqueTokens& tokens, uint64_t position) {
  xml::write_opaque_tokens_at(out, tokens, position);
}

// The last slot of an element also takes tokens past it.
void tokens_from(std::string& out, const OpaqueTokens& tokens, uint64_t position) {
  xml::write_opaque_tokens_from(out, tokens, position);
}

// Absent properties write nothing and count as success, so callers need no test of their own. The
// writer is set up over `out` itself, so the element lands right after what is already there.
TextResult<void> append_character_properties(std::string& out,
                                             const OptionalBox<TextCharacterProperties>& props,
                                             std::string_view name, const BindingList& here) {
  if (!props) return {};
  xml::Writer w(out);
  return write_character_properties(*props, w, name, here);
}

TextResult<void> append_paragraph_properties(std::string& out,
                                             const OptionalBox<TextParagraphProperties>& props,
                                             const BindingList& here) {
  if (!props) return {};
  xml::Writer w(out);
  return write_paragraph_properties(*props, w, "a:pPr", here);
}

// Declared ahead because runs and fields, defined before it, write their text through it.
TextResult<void> append_run_text(std::string& out, const RunText& t, const BindingList& here);

// Slots of preserved children: 0 before a:rPr, 1 between it and the text, 2 and above after the
// text. The numbers hold even when a:rPr is absent. A run has no short form, since its text
// element is written even when the text is empty.
TextResult<void> append_run(std::string& out, const TextRun& run, const BindingList& here) {
  auto e = open_element("a:r", run.element_name, run.attribute_texts, here, false);
  if (!e) return std::unexpected(e.error());
  out += '<' + e->content + '>';
  text_writer_tokens_at(out, run.preserved_children, 0);
  if (auto ok = append_character_properties(out, run.properties, "a:rPr", e->inner); !ok) return ok;
  text_writer_tokens_at(out, run.preserved_children, 1);
  if (auto ok = append_run_text(out, run.text, e->inner); !ok) return ok;
  tokens_from(out, run.preserved_children, 2);
  out += "</" + e->name + '>';
  return {};
}

TextResult<void> append_line_break(std::string& out, const TextLineBreak& br,
                                   const BindingList& here) {
  auto e = open_element("a:br", br.element_name, br.attribute_texts, here, false);
  if (!e) return std::unexpected(e.error());
  // Preserved children must be tested as well as properties, or a break holding only those would
  // lose them in the short form.
  if (!br.properties && br.preserved_children.empty()) {
    out += '<' + e->content + "/>";
    return {};
  }
  out += '<' + e->content + '>';
  text_writer_tokens_at(out, br.preserved_children, 0);
  if (auto ok = append_character_properties(out, br.properties, "a:rPr", e->inner); !ok) return ok;
  tokens_from(out, br.preserved_children, 1);
  out += "</" + e->name + '>';
  return {};
}

// Slots: 0 before a:rPr, 1 between a:rPr and a:pPr, 2 between a:pPr and the text, 3 and above at
// the end. A bad id is refused before anything is added to `out`.
TextResult<void> append_field(std::string& out, const TextField& f, const BindingList& here) {
  if (!is_field_id(f.id)) return std::unexpected(invalid_text_attribute_error("fld", "id", f.id));
  auto e = open_element("a:fld", f.element_name, f.attribute_texts, here, false);
  if (!e) return std::unexpected(e.error());
  TagBuilder tag(e->content);
  // The id and type come from their own model fields, so an edit to either shows in the output
  // without touching attribute_texts.
  tag.attr("id", f.id);
  if (f.field_type) tag.attr("type", *f.field_type);
  if (!f.text && !f.paragraph_properties && !f.properties && f.preserved_children.empty()) {
    out += tag.empty_tag();
    return {};
  }
  out += tag.start_tag();
  text_writer_tokens_at(out, f.preserved_children, 0);
  if (auto ok = append_character_properties(out, f.properties, "a:rPr", e->inner); !ok) return ok;
  text_writer_tokens_at(out, f.preserved_children, 1);
  if (auto ok = append_paragraph_properties(out, f.paragraph_properties, e->inner); !ok) return ok;
  text_writer_tokens_at(out, f.preserved_children, 2);
  if (f.text) {
    if (auto ok = append_run_text(out, *f.text, e->inner); !ok) return ok;
  }
  tokens_from(out, f.preserved_children, 3);
  out += "</" + e->name + '>';
  return {};
}

// A fresh a:t from the model: xml:space first when the edges need it, then
// the attributes as read, then the declarations its names need here.
TextResult<std::string> rebuild_run_text(const RunText& t, const BindingList& here) {
  // Text such as " a" gets xml:space even if the flag is off, because the space at its edge could
  // otherwise be dropped by a reader.
  const bool preserve = t.preserve_space || has_edge_white_space(t.text);
  std::string name = written_name("a:t", t.element_name, t.bindings);
  TagBuilder tag(name);
  if (preserve) tag.attr("xml:space", "preserve");
  if (!t.raw_attributes.empty()) {
    for (const auto& [attr_name, text] : t.raw_attributes) {
      // Skipped here because it was written above when needed; an attribute given twice on one tag
      // is not well-formed XML.
      if (attr_name != "xml:space") tag.raw(text);
    }
  } else {
    for (const auto& [attr_name, value] : t.preserved_attributes) tag.attr(attr_name, value);
  }
  // The names already on the tag are collected first, so that the loop below does not add a
  // declaration that the attributes as read already carry.
  auto names = tag_attribute_names(tag.empty_tag());
  if (!names) return std::unexpected(names.error());
  // Which prefixes need declaring is judged from the source element if there is one, else from the
  // tag just built, and their namespaces are looked up in the bindings of the place it was read.
  auto needed = needed_namespace_declarations(t.source_xml ? *t.source_xml : tag.empty_tag(),
                                              t.bindings);
  if (!needed) return std::unexpected(needed.error());
  for (const auto& b : *needed) {
    // Both prefix and namespace must match. A prefix that means something else here still gets its
    // declaration.
    if (contains_binding(here, b.prefix, b.uri)) continue;
    if (std::find(names->begin(), names->end(), declaration_name(b.prefix)) != names->end()) {
      continue;
    }
    tag.raw(declaration_token(b.prefix, b.uri));
  }
  std::string out;
  if (t.text.empty()) {
    out = tag.empty_tag();
  } else {
    out = tag.start_tag();
    xml::append_escaped_text(out, t.text);
    out += "</" + name + '>';
  }
  return ensure_fixed_a_declaration(std::move(out), here);
}

// There are three routes. Text that is unchanged and whose prefixes mean the same here is copied
// byte for byte. Text that is unchanged but lands among other bindings is emitted again from its
// source with the bindings it was read under. Anything else is rebuilt from the model: source text
// "Hi" now set to "Ho" fails the first comparison and takes that route, as does an element that
// never had a source.
TextResult<void> append_run_text(std::string& out, const RunText& t, const BindingList& here) {
  const bool unchanged = t.source_xml && t.text == t.source_text &&
                         t.preserve_space == t.source_preserve_space &&
                         contains_binding(t.bindings, qname_prefix(t.element_name),
                                          kDrawingMlMainUri);
  if (unchanged && verbatim_fits(*t.source_xml, t.bindings, here)) {
    out += *t.source_xml;
    return {};
  }
  TextResult<std::string> element = std::string();
  if (unchanged) {
    element = reemit_source_element(*t.source_xml, t.bindings, "a:t");
    if (element) element = ensure_fixed_a_declaration(std::move(*element), here);
  } else {
    element = rebuild_run_text(t, here);
  }
  if (!element) return std::unexpected(element.error());
  out += *element;
  return {};
}

// Slot 0 comes before a:pPr, 1 after it, 2 + i after run element i, and the last slot after
// a:endParaRPr. With two run elements, slots 2 and 3 follow them, 3 still standing before
// a:endParaRPr, and 4 and above close the paragraph. With none, slot 2 is already the closing one.
TextResult<void> append_paragraph(std::string& out, const TextParagraph& p,
                                  const BindingList& here) {
  auto e = open_element("a:p", p.element_name, p.attribute_texts, here, false);
  if (!e) return std::unexpected(e.error());
  if (!p.properties && p.run_elements.empty() && !p.end_paragraph_properties &&
      p.preserved_children.empty()) {
    out += '<' + e->content + "/>";
    return {};
  }
  out += '<' + e->content + '>';
  text_writer_tokens_at(out, p.preserved_children, 0);
  if (auto ok = append_paragraph_properties(out, p.properties, e->inner); !ok) return ok;
  text_writer_tokens_at(out, p.preserved_children, 1);
  for (size_t i = 0; i < p.run_elements.size(); ++i) {
    const auto& element = p.run_elements[i];
    TextResult<void> ok;
    if (const auto* run = std::get_if<TextRun>(&element)) {
      ok = append_run(out, *run, e->inner);
    } else if (const auto* br = std::get_if<TextLineBreak>(&element)) {
      ok = append_line_break(out, *br, e->inner);
    } else {
      // A field is held in a box, unlike runs and breaks, hence the extra dereference.
      ok = append_field(out, *std::get<BoxedField>(element), e->inner);
    }
    if (!ok) return ok;
    // Written inside the loop, so that a preserved child stays behind the same run element index.
    // Inserting or removing run elements therefore shifts what these positions refer to.
    text_writer_tokens_at(out, p.preserved_children, 2 + i);
  }
  if (auto ok = append_character_properties(out, p.end_paragraph_properties, "a:endParaRPr",
                                            e->inner);
      !ok) {
    return ok;
  }
  tokens_from(out, p.preserved_children, p.run_elements.size() + 2);
  out += "</" + e->name + '>';
  return {};
}

// Slot 0 comes before a:bodyPr, 1 between it and a:lstStyle, 2 before the first paragraph and 3 +
// i after paragraph i. The container flag passed to open_element allows a numbered prefix on a
// clash, where a paragraph or run would redeclare its own.
TextResult<void> append_text_body(std::string& out, const TextBody& body,
                                  std::string_view container_name, const BindingList& here) {
  auto e = open_element(container_name, body.element_name, body.attribute_texts, here, true);
  if (!e) return std::unexpected(e.error());
  // The name can stem from the caller or from the element as read, so its bytes are checked before
  // they go into the output.
  if (auto ok = xml::check_utf8(e->name); !ok) return std::unexpected(text_xml_error(ok.error()));
  out += '<' + e->content + '>';
  text_writer_tokens_at(out, body.preserved_children, 0);
  const auto& source = body.body_properties_source;
  // The source is read again rather than held read: bodies are many, and
  // only those of a changed tree are ever written.
  const auto as_read = [&] {
    auto read = read_body_properties(source->source_xml);
    return read && body_properties_eq(*read, body.body_properties);
  };
  // The order matters: the lambda dereferences `source`, so the null test has to come first, and
  // reading the properties again is the costly step, so it runs only when the bindings already
  // fit.
  if (source && verbatim_fits(source->source_xml, source->bindings, e->inner) && as_read()) {
    out += source->source_xml;
  } else {
    // Built apart from `out` because the declaration repair works on the complete element, not on
    // the tail of a longer string.
    std::string buffer;
    xml::Writer w(buffer);
    if (auto ok = write_body_properties(body.body_properties, w); !ok) return ok;
    auto repaired = ensure_fixed_a_declaration(std::move(buffer), e->inner);
    if (!repaired) return std::unexpected(repaired.error());
    out += *repaired;
  }
  text_writer_tokens_at(out, body.preserved_children, 1);
  if (body.list_style) {
    if (auto ok = write_list_style(*body.list_style, out, "a:lstStyle", e->inner); !ok) return ok;
  }
  const size_t paragraphs = body.paragraphs.size();
  // The final slot also takes later positions. Without paragraphs that is slot 2, so a token at
  // position 5 is still written; with two paragraphs it is slot 4, after the second one. Using the
  // exact form there would drop tokens left over when paragraphs were removed.
  if (paragraphs == 0) {
    tokens_from(out, body.preserved_children, 2);
  } else {
    text_writer_tokens_at(out, body.preserved_children, 2);
  }
  for (size_t i = 0; i < paragraphs; ++i) {
    if (auto ok = append_paragraph(out, body.paragraphs[i], e->inner); !ok) return ok;
    if (i + 1 == paragraphs) {
      tokens_from(out, body.preserved_children, 3 + i);
    } else {
      text_writer_tokens_at(out, body.preserved_children, 3 + i);
    }
  }
  out += "</" + e->name + '>';
  return {};
}

// Runs an append function on a private string and hands the result to the writer in one piece. If
// the append fails, the writer has received nothing from this call. The buffer already holds
// finished markup, with its text escaped, so it goes in as a raw span.
template <class F>
TextResult<void> through_buffer(xml::Writer& w, F write) {
  std::string buffer;
  if (auto ok = write(buffer); !ok) return ok;
  w.raw_span(buffer);
  return {};
}

}  // namespace

// A failure returns only the error, and the partly filled string is dropped with it.
TextResult<std::string> write_text_body(const TextBody& body, std::string_view container_name,
                                        const BindingList& in_force) {
  std::string out;
  if (auto ok = append_text_body(out, body, container_name, in_force); !ok) {
    return std::unexpected(ok.error());
  }
  return out;
}

TextResult<void> write_named_text_body(const TextBody& body, xml::Writer& out,
                                       std::string_view container_name,
                                       const BindingList& in_force) {
  return through_buffer(out, [&](std::string& b) {
    return append_text_body(b, body, container_name, in_force);
  });
}

TextResult<void> write_paragraph(const TextParagraph& p, xml::Writer& out,
                                 const BindingList& in_force) {
  return through_buffer(out, [&](std::string& b) { return append_paragraph(b, p, in_force); });
}

TextResult<void> write_run(const TextRun& run, xml::Writer& out, const BindingList& in_force) {
  return through_buffer(out, [&](std::string& b) { return append_run(b, run, in_force); });
}

TextResult<void> write_line_break(const TextLineBreak& br, xml::Writer& out,
                                  const BindingList& in_force) {
  return through_buffer(out, [&](std::string& b) { return append_line_break(b, br, in_force); });
}

// As the buffer is handed over last, a field with a bad id leaves the writer untouched.
TextResult<void> write_field(const TextField& field, xml::Writer& out,
                             const BindingList& in_force) {
  return through_buffer(out, [&](std::string& b) { return append_field(b, field, in_force); });
}

// The caller's writer may receive the source bytes unchanged here, when the text was not edited
// and its prefixes fit.
TextResult<void> write_run_text(const RunText& text, xml::Writer& out,
                                const BindingList& in_force) {
  return through_buffer(out, [&](std::string& b) { return append_run_text(b, text, in_force); });
}

TextResult<std::string> write_paragraph_fragment(const TextParagraph& p,
                                                 const BindingList& in_force) {
  std::string out;
  if (auto ok = append_paragraph(out, p, in_force); !ok) return std::unexpected(ok.error());
  return out;
}

TextResult<std::string> write_run_fragment(const TextRun& run, const BindingList& in_force) {
  std::string out;
  if (auto ok = append_run(out, run, in_force); !ok) return std::unexpected(ok.error());
  return out;
}

// The element name is fixed to a:lstStyle, the same one a text body uses for its list style, and
// `in_force` is passed on as given.
TextResult<std::string> list_style_to_xml(const TextListStyle& style,
                                          const BindingList& in_force) {
  std::string out;
  if (auto ok = write_list_style(style, out, "a:lstStyle", in_force); !ok) {
    return std::unexpected(ok.error());
  }
  return out;
}

}  // namespace quarn::dml
