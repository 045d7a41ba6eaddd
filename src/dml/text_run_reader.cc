// Reading runs, line breaks, fields and run text.
#include <algorithm>

#include "dml/text_attributes.hh"
#include "dml/text_reader.hh"
#include "dml/text_reader_support.hh"
#include "dml/text_reading.hh"
#include "dml/text_record_memo.hh"
#include "dml/text_run.hh"
#include "dml/text_body_model.hh"
#include "xml/attribute_facts.hh"
#include "xml/attributes.hh"
#include "xml/decode.hh"
#include "xml/opaque.hh"

namespace quarn::dml {

using namespace text_reading;

namespace {

TextResult<xml::Event> fragment_root(xml::Reader& r, std::string_view local) {
  auto root = read_root_element(r, local);
  if (!root) return root;
  xml::StartTag tag = root->tag();
  if (qname_local(tag.name()) != local) {
    return std::unexpected(unexpected_text_element_error(xml::lossy_utf8(tag.name())));
  }
  if (auto ok = check_drawingml_element_namespace(tag); !ok) return std::unexpected(ok.error());
  return root;
}

std::string_view rest_from(std::string_view input, const xml::Event& ev) {
  return input.substr(static_cast<size_t>(ev.offset));
}

// Line ends as XML reads them: CR LF and a lone CR become LF.
// The bytes between CRs go in whole.
void append_normalised(std::string& out, std::string_view text) {
  for (;;) {
    const size_t cr = text.find('\r');
    if (cr == std::string_view::npos) {
      out.append(text);
      return;
    }
    out.append(text.substr(0, cr));
    out += '\n';
    text.remove_prefix(cr + 1);
    if (!text.empty() && text.front() == '\n') text.remove_prefix(1);
  }
}

// Reads the children of a run, line break or field: each typed child the
// element knows goes to `on_typed`, which returns whether it took the child;
// the rest is kept at the running position.
template <class OnTyped>
TextResult<void> read_children(xml::Reader& r, const TextElementScope& scope,
                               std::string_view local, OpaqueTokens& tokens,
                               uint64_t& position, OnTyped on_typed) {
  const size_t end_depth = r.depth() - 1;
  for (;;) {
    auto ev = r.next();
    if (!ev) return std::unexpected(text_xml_error(ev.error()));
    switch (ev->kind) {
      case xml::EventKind::kEof: return std::unexpected(missing_closing_error(local));
      case xml::EventKind::kEnd:
        if (r.depth() == end_depth) return {};
        continue;
      case xml::EventKind::kStart:
      case xml::EventKind::kEmpty: {
        auto name = classify_child(ev->tag(), scope);
        if (!name) return std::unexpected(name.error());
        auto took = on_typed(std::string_view(*name), *ev);
        if (!took) return std::unexpected(took.error());
        if (*took) continue;
        auto child = take_element(r, *ev);
        if (!child) return std::unexpected(child.error());
        xml::push_opaque_token(tokens, position, std::move(*child));
        continue;
      }
      default:
        if (is_kept_content(ev->kind)) xml::push_opaque_token(tokens, position, std::string(ev->raw));
        continue;
    }
  }
}

TextResult<OptionalBox<TextCharacterProperties>> read_rpr(
    xml::Reader& r, const xml::Event& ev, const TextElementScope& scope,
    const OptionalBox<TextCharacterProperties>& before) {
  if (before) return std::unexpected(duplicate_element_error("rPr"));
  return read_character_properties_once(r, ev, scope);
}

TextResult<RunText> read_t(xml::Reader& r, const xml::Event& ev, const TextElementScope& scope,
                           bool seen) {
  if (seen) return std::unexpected(duplicate_element_error("t"));
  return ev.kind == xml::EventKind::kEmpty ? read_empty_run_text_element(ev.tag(), scope)
                                           : read_run_text_element(r, ev, scope);
}

// Every attribute but id and type as written, then a declaration of every
// binding in force at the field that the tag does not declare itself.
TextResult<std::vector<std::string>> field_attribute_texts(const xml::StartTag& tag,
                                                const TextElementScope& parent) {
  auto tokens = source_attribute_tokens(tag);
  if (!tokens) return std::unexpected(tokens.error());
  auto scope = text_element_scope(tag, parent);
  if (!scope) return std::unexpected(scope.error());
  std::vector<std::string> out;
  for (const auto& t : *tokens) {
    if (t.name() == "id" || t.name() == "type") continue;
    out.push_back(t.text);
  }
  for (const auto& b : scope->source_bindings) {
    if (b.prefix == "id" || b.prefix == "type") continue;
    bool declared = std::any_of(tokens->begin(), tokens->end(), [&](const SourceAttributeToken& t) {
      return names_declaration_of(t.name(), b.prefix);
    });
    if (!declared) out.push_back(declaration_token(b.prefix, b.uri));
  }
  return out;
}

TextResult<TextField> read_field_attributes(const xml::StartTag& tag) {
  TextField f;
  auto id = required_attribute_value(tag, "id");
  if (!id) return std::unexpected(id.error());
  if (!is_field_id(*id)) return std::unexpected(invalid_text_attribute_error("fld", "id", *id));
  f.id = std::move(*id);
  auto type = text_attribute_value(tag, "type");
  if (!type) return std::unexpected(type.error());
  f.field_type = std::move(*type);
  if (auto ok = xml::check_utf8(tag.name()); !ok) return std::unexpected(text_xml_error(ok.error()));
  return f;
}

// The bindings the tag declares itself, as its scope under no parent holds
// them, with the same faults: a clean tag that declares nothing has none,
// and the one check of that scope left to make is its name's.
TextResult<SharedBindings> own_source_bindings(const xml::StartTag& tag) {
  if (walking_attributes_once()) {
    if (const auto facts = xml::attribute_facts(tag); facts.clean && !facts.declares) {
      if (auto ok = xml::check_utf8(tag.name()); !ok) {
        return std::unexpected(text_xml_error(ok.error()));
      }
      return SharedBindings();
    }
  }
  auto own = text_element_scope(tag, TextElementScope{});
  if (!own) return std::unexpected(own.error());
  return std::move(own->source_bindings);
}

// The record of an a:t start tag; `empty_form`: its source is the tag
// written empty, which a reader of the whole element replaces with the
// element's bytes, and so need not make.
TextResult<RunText> run_text_of_start_tag(const xml::StartTag& tag, bool empty_form) {
  if (qname_local(tag.name()) != "t") {
    return std::unexpected(unexpected_text_element_error(xml::lossy_utf8(tag.name())));
  }
  // Most a:t tags are their name alone: each walk below would find nothing
  // and could fail only on the name, so a name in UTF-8 answers them all.
  if (walking_attributes_once() && tag.content().size() == tag.name_len &&
      xml::check_utf8(tag.name())) {
    RunText t;
    if (empty_form) t.source_xml = xml::serialize_empty_tag(tag);
    t.element_name = std::string(tag.name());
    return t;
  }
  auto space = text_attribute_value(tag, "xml:space");
  if (!space) return std::unexpected(space.error());
  bool preserve = false;
  if (*space) {
    if (**space == "preserve") {
      preserve = true;
    } else if (**space != "default") {
      return std::unexpected(invalid_text_attribute_error("t", "xml:space", **space));
    }
  }
  RunText t;
  auto pairs = read_element_attributes(tag, {"xml:space"});
  if (!pairs) return std::unexpected(pairs.error());
  for (auto& a : *pairs) t.preserved_attributes.emplace_back(std::move(a.name), std::move(a.value));
  if (empty_form) t.source_xml = xml::serialize_empty_tag(tag);
  auto own = own_source_bindings(tag);
  if (!own) return std::unexpected(own.error());
  t.bindings = std::move(*own);
  auto raw = source_attribute_tokens(tag);
  if (!raw) return std::unexpected(raw.error());
  for (auto& a : *raw) t.raw_attributes.emplace_back(std::string(a.name()), std::move(a.text));
  if (auto ok = xml::check_utf8(tag.name()); !ok) return std::unexpected(text_xml_error(ok.error()));
  t.element_name = std::string(tag.name());
  t.preserve_space = t.source_preserve_space = preserve;
  return t;
}

}  // namespace

TextResult<RunText> read_run_text_start_tag(const xml::StartTag& tag) {
  return run_text_of_start_tag(tag, true);
}

TextResult<RunText> read_empty_run_text_element(const xml::StartTag& tag,
                                                 const TextElementScope& scope) {
  auto t = read_run_text_start_tag(tag);
  if (!t) return t;
  auto derived = text_element_scope(tag, scope);
  if (!derived) return std::unexpected(derived.error());
  t->bindings = std::move(derived->source_bindings);
  return t;
}

namespace {

// The text of an a:t whose start tag `r` has just read, through its end tag.
TextResult<void> read_run_text_content(xml::Reader& r, RunText& t) {
  const size_t end_depth = r.depth() - 1;
  for (bool done = false; !done;) {
    auto ev = r.next();
    if (!ev) return std::unexpected(text_xml_error(ev.error()));
    switch (ev->kind) {
      case xml::EventKind::kEof: return std::unexpected(missing_closing_error("t"));
      case xml::EventKind::kText:
        // Character data that is not UTF-8 is passed over.
        if (xml::check_utf8(ev->raw)) append_normalised(t.text, ev->raw);
        continue;
      case xml::EventKind::kCData:
        if (auto ok = xml::check_utf8(ev->content); !ok) {
          return std::unexpected(text_xml_error(ok.error()));
        }
        append_normalised(t.text, ev->content);
        continue;
      case xml::EventKind::kReference: {
        std::string_view name = ev->name();
        if (!xml::check_utf8(name)) continue;
        std::string resolved;
        if (xml::append_reference(name, resolved)) {
          t.text += resolved;
        } else {
          t.text += ev->raw;  // an entity XML does not predefine stays as written
        }
        continue;
      }
      case xml::EventKind::kStart:
      case xml::EventKind::kEmpty:
        return std::unexpected(unexpected_text_element_error(xml::lossy_utf8(ev->name())));
      case xml::EventKind::kEnd:
        done = r.depth() == end_depth;
        continue;
      default: continue;  // comments, processing instructions, declarations
    }
  }
  return {};
}

// The record's source and scope, once its text is read.
TextResult<RunText> finish_run_text(RunText t, const xml::Event& start,
                                    const TextElementScope& scope, std::string source) {
  if (!t.preserve_space && has_edge_white_space(t.text)) t.preserve_space = true;
  auto derived = text_element_scope(start.tag(), scope);
  if (!derived) return std::unexpected(derived.error());
  t.bindings = std::move(derived->source_bindings);
  t.source_text = t.text;
  t.source_preserve_space = t.preserve_space;
  // Kept also when edge white space was not declared: XML keeps it anyway,
  // so the element goes back as it was while the text is unchanged, and a
  // changed text gets a fresh a:t that declares it.
  t.source_xml = std::move(source);
  return t;
}

}  // namespace

TextResult<RunText> read_run_text_element(xml::Reader& reader, const xml::Event& start,
                                          const TextElementScope& scope) {
  if (starts_inside_scanned_bytes(start)) {
    // Bytes a body's scan covered: read on from this reader.
    xml::StartTag tag = start.tag();
    if (qname_local(tag.name()) != "t") {
      return std::unexpected(unexpected_text_element_error(xml::lossy_utf8(tag.name())));
    }
    if (auto ok = check_drawingml_element_namespace(tag); !ok) return std::unexpected(ok.error());
    auto t = run_text_of_start_tag(tag, false);
    if (!t) return t;
    if (auto ok = read_run_text_content(reader, *t); !ok) return std::unexpected(ok.error());
    return finish_run_text(std::move(*t), start, scope,
                           std::string(xml::consumed_element(reader, start)));
  }
  auto captured = xml::capture_subtree(reader, start);
  if (!captured) return std::unexpected(text_xml_error(captured.error()));
  std::string copy(captured->xml);
  xml::Reader r(copy);
  auto root = fragment_root(r, "t");
  if (!root) return std::unexpected(root.error());
  xml::StartTag tag = root->tag();
  auto t = run_text_of_start_tag(tag, false);
  if (!t) return t;
  if (!tag.empty) {
    if (auto ok = read_run_text_content(r, *t); !ok) return std::unexpected(ok.error());
  }
  if (auto ok = expect_end_of_content(r); !ok) return std::unexpected(ok.error());
  return finish_run_text(std::move(*t), start, scope, std::move(copy));
}

namespace {

// The attribute texts made over the fragment, or (none) the checks they make
// of the tag: the texts follow once the element is read.
TextResult<void> take_or_check_texts(std::optional<std::vector<std::string>>& texts,
                                     std::vector<std::string>& into, const xml::StartTag& tag,
                                     const TextElementScope& outer) {
  if (texts) {
    into = std::move(*texts);
    return {};
  }
  return check_element_tag(tag, outer);
}

// The run whose start tag `root` (kStart) `r` has just read, through its end
// tag; `texts` as for the paragraph reader.
TextResult<TextRun> read_run_content(xml::Reader& r, const xml::Event& root,
                                     const TextElementScope& outer,
                                     std::optional<std::vector<std::string>> texts) {
  xml::StartTag tag = root.tag();
  const bool deferred = !texts;
  TextRun run;
  // Without texts, the tag's check makes its tokens and the run's scope,
  // both kept: the texts made at the end and the children need them.
  std::vector<SourceAttributeToken> tokens;
  std::optional<TextElementScope> scope;
  if (deferred) {
    auto checked = check_element_tag_keeping(tag, outer);
    if (!checked) return std::unexpected(checked.error());
    tokens = std::move(checked->tokens);
    scope = std::move(checked->scope);
  } else {
    run.attribute_texts = std::move(*texts);
    auto made = text_element_scope(tag, outer);
    if (!made) return std::unexpected(made.error());
    scope = std::move(*made);
  }
  run.element_name = std::string(tag.name());
  bool have_text = false;
  uint64_t position = 0;
  auto ok = read_children(
      r, *scope, "r", run.preserved_children, position,
      [&](std::string_view name, const xml::Event& ev) -> TextResult<bool> {
        if (name == "rPr") {
          auto props = read_rpr(r, ev, *scope, run.properties);
          if (!props) return std::unexpected(props.error());
          run.properties = std::move(*props);
          position = std::max<uint64_t>(position, 1);
          return true;
        }
        if (name == "t") {
          auto text = read_t(r, ev, *scope, have_text);
          if (!text) return std::unexpected(text.error());
          run.text = std::move(*text);
          have_text = true;
          position = 2;
          return true;
        }
        return false;
      });
  if (!ok) return std::unexpected(ok.error());
  if (!have_text) return std::unexpected(missing_text_element_error("DrawingML run text"));
  if (deferred) {
    auto made = element_tag_texts_of_read_in(tag, std::move(tokens), *scope,
                                             xml::consumed_element(r, root));
    if (!made) return std::unexpected(made.error());
    run.attribute_texts = std::move(*made);
  }
  return run;
}

}  // namespace

TextResult<TextRun> read_run(std::string_view xml, const TextElementScope& outer) {
  xml::Reader r(xml);
  auto root = fragment_root(r, "r");
  if (!root) return std::unexpected(root.error());
  xml::StartTag tag = root->tag();
  if (tag.empty) return std::unexpected(unexpected_text_element_error("r"));
  auto texts = element_tag_texts(tag, outer, rest_from(xml, *root));
  if (!texts) return std::unexpected(texts.error());
  auto run = read_run_content(r, *root, outer, std::move(*texts));
  if (!run) return run;
  if (auto end = expect_end_of_content(r); !end) return std::unexpected(end.error());
  return run;
}

namespace {

// The line break whose start tag `root` `r` has just read, through its end
// tag; `texts` as for the paragraph reader.
TextResult<TextLineBreak> read_line_break_content(xml::Reader& r, const xml::Event& root,
                                                  const TextElementScope& outer,
                                                  std::optional<std::vector<std::string>> texts) {
  xml::StartTag tag = root.tag();
  const bool deferred = !texts;
  TextLineBreak br;
  if (auto ok = take_or_check_texts(texts, br.attribute_texts, tag, outer); !ok) {
    return std::unexpected(ok.error());
  }
  br.element_name = std::string(tag.name());
  if (!tag.empty) {
    auto scope = text_element_scope(tag, outer);
    if (!scope) return std::unexpected(scope.error());
    uint64_t position = 0;
    auto ok = read_children(
        r, *scope, "br", br.preserved_children, position,
        [&](std::string_view name, const xml::Event& ev) -> TextResult<bool> {
          if (name != "rPr") return false;
          auto props = read_rpr(r, ev, *scope, br.properties);
          if (!props) return std::unexpected(props.error());
          br.properties = std::move(*props);
          position = 1;
          return true;
        });
    if (!ok) return std::unexpected(ok.error());
  }
  if (deferred) {
    // The break's own scope lives only while its children are read: its
    // texts are made from its parent's.
    auto made = element_tag_texts_of_read(tag, outer, xml::consumed_element(r, root));
    if (!made) return std::unexpected(made.error());
    br.attribute_texts = std::move(*made);
  }
  return br;
}

// The field whose start tag `root` `r` has just read, through its end tag.
TextResult<TextField> read_field_content(xml::Reader& r, const xml::Event& root,
                                         const TextElementScope& outer) {
  xml::StartTag tag = root.tag();
  auto field = read_field_attributes(tag);
  if (!field) return field;
  auto texts = field_attribute_texts(tag, outer);
  if (!texts) return std::unexpected(texts.error());
  field->attribute_texts = std::move(*texts);
  field->element_name = std::string(tag.name());
  if (!tag.empty) {
    auto scope = text_element_scope(tag, outer);
    if (!scope) return std::unexpected(scope.error());
    uint64_t position = 0;
    auto ok = read_children(
        r, *scope, "fld", field->preserved_children, position,
        [&](std::string_view name, const xml::Event& ev) -> TextResult<bool> {
          if (name == "rPr") {
            auto props = read_rpr(r, ev, *scope, field->properties);
            if (!props) return std::unexpected(props.error());
            field->properties = std::move(*props);
            position = std::max<uint64_t>(position, 1);
            return true;
          }
          if (name == "pPr") {
            if (field->paragraph_properties) {
              return std::unexpected(duplicate_element_error("pPr"));
            }
            auto props = [&]() -> TextResult<TextParagraphProperties> {
              if (ev.kind == xml::EventKind::kEmpty) {
                return read_empty_paragraph_properties(ev.tag(), *scope);
              }
              std::string storage;
              auto child = view_element(r, ev, storage);
              if (!child) return std::unexpected(child.error());
              return read_paragraph_properties(*child, *scope);
            }();
            if (!props) return std::unexpected(props.error());
            field->paragraph_properties = std::move(*props);
            position = std::max<uint64_t>(position, 2);
            return true;
          }
          if (name == "t") {
            auto text = read_t(r, ev, *scope, field->text.has_value());
            if (!text) return std::unexpected(text.error());
            field->text = std::move(*text);
            position = 3;
            return true;
          }
          return false;
        });
    if (!ok) return std::unexpected(ok.error());
  }
  return field;
}

}  // namespace

TextResult<TextLineBreak> read_line_break(std::string_view xml, const TextElementScope& outer) {
  xml::Reader r(xml);
  auto root = fragment_root(r, "br");
  if (!root) return std::unexpected(root.error());
  xml::StartTag tag = root->tag();
  const std::string empty_form = tag.empty ? xml::serialize_empty_tag(tag) : std::string();
  auto texts =
      element_tag_texts(tag, outer, tag.empty ? std::string_view(empty_form) : rest_from(xml, *root));
  if (!texts) return std::unexpected(texts.error());
  auto br = read_line_break_content(r, *root, outer, std::move(*texts));
  if (!br) return br;
  if (auto end = expect_end_of_content(r); !end) return std::unexpected(end.error());
  return br;
}

TextResult<TextField> read_field(std::string_view xml, const TextElementScope& outer) {
  xml::Reader r(xml);
  auto root = fragment_root(r, "fld");
  if (!root) return std::unexpected(root.error());
  auto field = read_field_content(r, *root, outer);
  if (!field) return field;
  if (auto end = expect_end_of_content(r); !end) return std::unexpected(end.error());
  return field;
}

TextResult<TextRunElement> read_run_element(std::string_view xml, std::string_view local,
                                            const TextElementScope& scope) {
  if (local == "r") {
    auto run = read_run(xml, scope);
    if (!run) return std::unexpected(run.error());
    return TextRunElement(std::move(*run));
  }
  if (local == "br") {
    auto br = read_line_break(xml, scope);
    if (!br) return std::unexpected(br.error());
    return TextRunElement(std::move(*br));
  }
  if (local == "fld") {
    auto field = read_field(xml, scope);
    if (!field) return std::unexpected(field.error());
    return TextRunElement(BoxedField(std::move(*field)));
  }
  return std::unexpected(unexpected_text_element_error(xml::lossy_utf8(local)));
}

namespace text_reading {

TextResult<TextRunElement> read_run_element_in(xml::Reader& reader, const xml::Event& start,
                                               std::string_view local,
                                               const TextElementScope& scope) {
  // The root checks read_run_element's readers make of their fragment.
  xml::StartTag tag = start.tag();
  if (qname_local(tag.name()) != local) {
    return std::unexpected(unexpected_text_element_error(xml::lossy_utf8(tag.name())));
  }
  if (auto ok = check_drawingml_element_namespace(tag); !ok) return std::unexpected(ok.error());
  if (local == "r") {
    auto run = read_run_content(reader, start, scope, std::nullopt);
    if (!run) return std::unexpected(run.error());
    return TextRunElement(std::move(*run));
  }
  if (local == "br") {
    auto br = read_line_break_content(reader, start, scope, std::nullopt);
    if (!br) return std::unexpected(br.error());
    return TextRunElement(std::move(*br));
  }
  if (local == "fld") {
    auto field = read_field_content(reader, start, scope);
    if (!field) return std::unexpected(field.error());
    return TextRunElement(BoxedField(std::move(*field)));
  }
  return std::unexpected(unexpected_text_element_error(xml::lossy_utf8(local)));
}

}  // namespace text_reading

}  // namespace quarn::dml
