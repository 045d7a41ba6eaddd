// Reading text-body containers and paragraphs.
#include "dml/text_reader.hh"

#include "dml/body_properties.hh"
#include "dml/text_reader_support.hh"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "dml/namespaces.hh"
#include "dml/recent_results.hh"
#include "dml/text_reading.hh"
#include "dml/text_record_memo.hh"
#include "xml/opaque.hh"
#include "xml/thread_cache.hh"

namespace quarn::dml {

namespace text_reading {

TextResult<std::string_view> classify_child(const xml::StartTag& child,
                                            const TextElementScope& scope) {
  auto name = drawingml_child_local(child, scope);
  if (!name) return std::unexpected(name.error());
  if (!name->empty()) {
    if (auto ok = check_drawingml_prefix_binding(child); !ok) {
      return std::unexpected(text_xml_error(ok.error()));
    }
  }
  return name;
}

TextResult<std::string> take_element(xml::Reader& reader, const xml::Event& ev) {
  std::string storage;
  auto view = view_element(reader, ev, storage);
  if (!view) return std::unexpected(view.error());
  if (ev.kind == xml::EventKind::kEmpty) return storage;
  return std::string(*view);
}

TextResult<std::string_view> view_element(xml::Reader& reader, const xml::Event& ev,
                                          std::string& storage) {
  if (ev.kind == xml::EventKind::kEmpty) {
    storage = xml::serialize_empty_tag(ev.tag());
    return std::string_view(storage);
  }
  auto sub = xml::capture_subtree(reader, ev);
  if (!sub) return std::unexpected(text_xml_error(sub.error()));
  return sub->xml;
}

namespace {

// The tag's texts as found, then its name checked in UTF-8: a fault in the
// texts comes first.
TextResult<std::vector<std::string>> with_name_checked(TextResult<std::vector<std::string>> texts,
                                                       const xml::StartTag& tag) {
  if (!texts) return texts;
  if (auto ok = xml::check_utf8(tag.name()); !ok) {
    return std::unexpected(text_xml_error(ok.error()));
  }
  return texts;
}

}  // namespace

TextResult<std::vector<std::string>> element_tag_texts(const xml::StartTag& tag,
                                                       const TextElementScope& parent,
                                                       std::string_view element_xml) {
  return with_name_checked(start_tag_tokens_with_declarations(tag, parent, element_xml), tag);
}

TextResult<std::vector<std::string>> element_tag_texts_of_read(const xml::StartTag& tag,
                                                               const TextElementScope& parent,
                                                               std::string_view element_xml) {
  return with_name_checked(start_tag_tokens_of_read_element(tag, parent, element_xml), tag);
}

TextResult<std::vector<std::string>> element_tag_texts_of_read_in(const xml::StartTag& tag,
                                                                  const TextElementScope& scope,
                                                                  std::string_view element_xml) {
  return with_name_checked(start_tag_tokens_of_read_element_in(tag, scope, element_xml), tag);
}

TextResult<std::vector<std::string>> element_tag_texts_of_read_in(
    const xml::StartTag& tag, std::vector<SourceAttributeToken> tokens,
    const TextElementScope& scope, std::string_view element_xml) {
  return with_name_checked(start_tag_tokens_of_read_element_in(std::move(tokens), scope, element_xml),
                           tag);
}

TextResult<CheckedElementTag> check_element_tag_keeping(const xml::StartTag& tag,
                                                        const TextElementScope& parent) {
  auto tokens = source_attribute_tokens(tag);
  if (!tokens) return std::unexpected(tokens.error());
  auto scope = text_element_scope(tag, parent);
  if (!scope) return std::unexpected(scope.error());
  if (auto ok = xml::check_utf8(tag.name()); !ok) {
    return std::unexpected(text_xml_error(ok.error()));
  }
  return CheckedElementTag{std::move(*tokens), std::move(*scope)};
}

TextResult<void> check_element_tag(const xml::StartTag& tag, const TextElementScope& parent) {
  auto checked = check_element_tag_keeping(tag, parent);
  if (!checked) return std::unexpected(checked.error());
  return {};
}

bool starts_inside_scanned_bytes(const xml::Event& start) {
  return inside_scanned_bytes(start.raw);
}

namespace {
thread_local bool copy_text_properties = false;
}  // namespace

bool reading_properties_in_place() { return !copy_text_properties; }

CopyTextPropertiesWhileAlive::CopyTextPropertiesWhileAlive() : ThreadSwitch(copy_text_properties) {}

bool is_kept_content(xml::EventKind kind) {
  return kind == xml::EventKind::kText || kind == xml::EventKind::kCData ||
         kind == xml::EventKind::kComment || kind == xml::EventKind::kPi ||
         kind == xml::EventKind::kReference;
}

}  // namespace text_reading

using namespace text_reading;

namespace {

// List styles repeat: the layouts of a master mostly carry the same few. The
// last ones read on this thread are kept by their bytes and the scope they
// were read in (all a read depends on) and handed out shared, so a repeat is
// neither read nor held again. Only reads that succeed are kept.
struct KeptListStyle {
  std::string bytes;
  TextElementScope scope;
  std::shared_ptr<const TextListStyle> style;
};
constexpr std::size_t kKeptListStyles = 16;

TextResult<SharedBox<TextListStyle>> read_list_style_once(std::string_view bytes,
                                                          const TextElementScope& scope) {
  thread_local xml::ThreadCache<RecentResults<KeptListStyle, kKeptListStyles>> kept_cache;
  RecentResults<KeptListStyle, kKeptListStyles>& kept = kept_cache.get();
  if (const KeptListStyle* k = kept.find(
          [&](const KeptListStyle& e) { return e.bytes == bytes && e.scope == scope; })) {
    return SharedBox<TextListStyle>::shared(k->style);
  }
  auto style = read_list_style(bytes, scope);
  if (!style) return std::unexpected(style.error());
  auto made = std::make_shared<const TextListStyle>(std::move(*style));
  kept.keep(KeptListStyle{std::string(bytes), scope, made});
  return SharedBox<TextListStyle>::shared(std::move(made));
}

TextResult<TextParagraph> read_paragraph_content(xml::Reader& r, const xml::Event& root,
                                                 const TextElementScope& outer,
                                                 std::optional<std::vector<std::string>> texts);
TextResult<void> check_paragraph_root(const xml::StartTag& tag);

constexpr std::string_view kPowerPoint2018MainSuffix = "powerpoint/2018/8/main";
constexpr std::string_view kTextReaderChartUri = "http://schemas.openxmlformats.org/drawingml/2006/chart";

bool accepted_container_namespace(std::string_view uri, std::string_view expected) {
  if (uri == kDrawingMlMainUri || uri == kPresentationMlMainUri) return true;
  if (expected == "txBody" && uri.ends_with(kPowerPoint2018MainSuffix)) return true;
  // A chart's text properties, and the rich text of its titles and labels.
  if ((expected == "txPr" || expected == "rich") && uri == kTextReaderChartUri) return true;
  if (expected == "t" && uri == kDiagramMlUri) return true;
  return false;
}

// The element as it stands in the input, from its start tag on; trailing
// content after it is refused later by the end-of-content check.
std::string_view element_text(std::string_view input, const xml::Event& root) {
  return input.substr(static_cast<size_t>(root.offset));
}

// The children of a body whose start tag `root` `r` has just read, through
// the end tag that brings the reader back to `end_depth`, into `body`.
TextResult<void> read_container_children(xml::Reader& r, const xml::Event& root,
                                         std::string_view expected,
                                         const TextElementScope& scope, std::size_t end_depth,
                                         TextBody& body) {
  xml::StartTag tag = root.tag();
  body.element_name = std::string(tag.name());
  bool have_body_properties = false;
  uint64_t position = 0;
  for (;;) {
    auto ev = r.next();
    if (!ev) return std::unexpected(text_xml_error(ev.error()));
    switch (ev->kind) {
      case xml::EventKind::kEof: return std::unexpected(missing_closing_error(expected));
      case xml::EventKind::kEnd:
        if (r.depth() == end_depth) {
          if (!have_body_properties) return std::unexpected(missing_body_properties_error());
          // Kept for the document's life: no room left over from growing.
          body.paragraphs.shrink_to_fit();
          return {};
        }
        continue;
      case xml::EventKind::kStart:
      case xml::EventKind::kEmpty: {
        auto classified = classify_child(ev->tag(), scope);
        if (!classified) return std::unexpected(classified.error());
        const std::string_view name = *classified;
        if (name == "p" && ev->kind == xml::EventKind::kStart) {
          // Read from this reader: the body's scan covered its bytes.
          if (auto ok = check_paragraph_root(ev->tag()); !ok) return std::unexpected(ok.error());
          auto p = read_paragraph_content(r, *ev, scope, std::nullopt);
          if (!p) return std::unexpected(p.error());
          body.paragraphs.push_back(std::move(*p));
          position = std::max<uint64_t>(position, body.paragraphs.size() + 2);
          continue;
        }
        std::string storage;
        auto child = view_element(r, *ev, storage);
        if (!child) return std::unexpected(child.error());
        if (name == "bodyPr") {
          if (have_body_properties) return std::unexpected(duplicate_element_error("bodyPr"));
          auto props = read_body_properties(*child);
          if (!props) return std::unexpected(props.error());
          body.body_properties_source =
              BodyPropertiesSource{std::string(*child), scope.source_bindings};
          body.body_properties = std::move(*props);
          have_body_properties = true;
          position = std::max<uint64_t>(position, 1);
        } else if (name == "lstStyle") {
          if (body.list_style) return std::unexpected(duplicate_element_error("lstStyle"));
          auto style = read_list_style_once(*child, scope);
          if (!style) return std::unexpected(style.error());
          body.list_style = std::move(*style);
          position = std::max<uint64_t>(position, 2);
        } else if (name == "p") {
          auto p = read_paragraph(*child, scope);
          if (!p) return std::unexpected(p.error());
          body.paragraphs.push_back(std::move(*p));
          position = std::max<uint64_t>(position, body.paragraphs.size() + 2);
        } else {
          xml::push_opaque_token(body.preserved_children, position, std::string(*child));
        }
        continue;
      }
      default:
        if (is_kept_content(ev->kind)) {
          xml::push_opaque_token(body.preserved_children, position, std::string(ev->raw));
        }
        continue;
    }
  }
}

// The checks a body's start tag must pass, in their order, and the scope
// its children are read in; `outer` is the scope of `bindings`.
TextResult<TextElementScope> body_scope(const xml::StartTag& tag, std::string_view expected_local,
                                        const BindingList& bindings, const TextElementScope& outer) {
  if (auto ok = xml::check_utf8(tag.name()); !ok) return std::unexpected(text_xml_error(ok.error()));
  const bool expected_name = qname_local(tag.name()) == expected_local;
  if (tag.empty && expected_name) return std::unexpected(missing_body_properties_error());
  if (!expected_name) {
    return std::unexpected(unexpected_text_element_error(xml::lossy_utf8(tag.name())));
  }
  auto in_force = scope_with_element_bindings(tag, bindings);
  if (!in_force) return std::unexpected(in_force.error());
  if (auto uri = binding_uri(*in_force, qname_prefix(tag.name()))) {
    if (!accepted_container_namespace(*uri, expected_local)) {
      return std::unexpected(unexpected_text_element_error("foreign text body namespace"));
    }
  }
  return text_element_scope(tag, outer);
}

}  // namespace

TextResult<TextBody> read_text_body(std::string_view xml, std::string_view expected_local,
                                    const BindingList& bindings) {
  // A shape's body is read on from its reader and its prefixes found once
  // its bytes are known, as a shape reads it in place: where that road
  // vouches for the body and nothing but comments and white space follows
  // it, it is the record this reader gives. Anywhere else the body is read
  // again below, its bytes scanned first, so its first fault is the one it
  // always was.
  if (expected_local == "txBody" && !scanning_read_elements_fully()) {
    xml::Reader ahead(xml);
    auto root = read_root_element(ahead, "DrawingML text body");
    if (root && root->kind == xml::EventKind::kStart) {
      auto body = read_text_body_on(ahead, *root, expected_local, bindings);
      if (body && expect_end_of_content(ahead)) return std::move(*body);
    }
  }
  xml::Reader r(xml);
  auto root = read_root_element(r, "DrawingML text body");
  if (!root) return std::unexpected(root.error());
  xml::StartTag tag = root->tag();
  const TextElementScope outer = scope_from_bindings(bindings);
  auto scope = body_scope(tag, expected_local, bindings, outer);
  if (!scope) return std::unexpected(scope.error());
  TextBody body;
  auto texts = element_tag_texts(tag, outer, element_text(xml, *root));
  if (!texts) return std::unexpected(texts.error());
  body.attribute_texts = std::move(*texts);
  {
    // That scan covered every element of the body.
    ScannedBytes scanned(element_text(xml, *root));
    if (auto ok = read_container_children(r, *root, expected_local, *scope, 0, body); !ok)
      return std::unexpected(ok.error());
  }
  if (auto ok = expect_end_of_content(r); !ok) return std::unexpected(ok.error());
  return body;
}

std::optional<TextBody> read_text_body_on(xml::Reader& r, const xml::Event& root,
                                          std::string_view expected_local,
                                          const BindingList& bindings) {
  if (root.kind != xml::EventKind::kStart) return std::nullopt;
  xml::StartTag tag = root.tag();
  const TextElementScope outer = scope_from_bindings(bindings);
  auto scope = body_scope(tag, expected_local, bindings, outer);
  if (!scope) return std::nullopt;
  TextBody body;
  {
    // The body's end is not known yet: everything from its start tag on is
    // taken as scanned, so its children are read on as they are inside a
    // scanned body. Bytes that scan would refuse are caught below, and any
    // fault meanwhile gives up this road.
    const std::string_view input = r.input();
    ScannedBytes scanned(input.substr(static_cast<std::size_t>(root.offset - r.base_offset())));
    if (!read_container_children(r, root, expected_local, *scope, r.depth() - 1, body))
      return std::nullopt;
  }
  // The scan read_text_body makes first, over the body's bytes now known:
  // where it fails, that fault comes first there.
  auto texts = element_tag_texts_of_read(tag, outer, xml::consumed_element(r, root));
  if (!texts) return std::nullopt;
  body.attribute_texts = std::move(*texts);
  return body;
}

std::optional<OptionalBox<TextBody>> read_text_body_on_once(xml::Reader& r, const xml::Event& root,
                                                            std::string_view expected_local,
                                                            const BindingList& bindings) {
  if (!record_memo_in_use() || root.kind != xml::EventKind::kStart || expected_local != "txBody") {
    auto body = read_text_body_on(r, root, expected_local, bindings);
    if (!body) return std::nullopt;
    return OptionalBox<TextBody>(std::move(*body));
  }
  const TextElementScope outer = scope_from_bindings(bindings);
  const std::uint64_t context = record_context(r, RecordRoad::kInPlace);
  // A kept body's bytes read before, so consuming them cannot fail; were it
  // to, the caller reads on and meets the reader's fault.
  auto kept = take_kept_record<TextBody>(r, root, outer, context);
  if (!kept) return std::nullopt;
  if (*kept) return std::move(*kept);
  auto body = read_text_body_on(r, root, expected_local, bindings);
  if (!body) return std::nullopt;
  return keep_read_record<TextBody>(r, root, outer, context, std::move(*body));
}

namespace {

// The paragraph whose start tag `root` (kStart) `r` has just read, through
// its end tag. `texts` are the paragraph's attribute texts where the caller
// made them over its fragment; without them (inside scanned bytes, where
// that scan cannot fail) they are made from the element's bytes once read.
TextResult<TextParagraph> read_paragraph_content(xml::Reader& r, const xml::Event& root,
                                                 const TextElementScope& outer,
                                                 std::optional<std::vector<std::string>> texts) {
  xml::StartTag tag = root.tag();
  TextParagraph p;
  auto scope = text_element_scope(tag, outer);
  if (!scope) return std::unexpected(scope.error());
  // Without texts, the tag's tokens are kept for them from its check.
  std::vector<SourceAttributeToken> tokens;
  if (texts) {
    p.attribute_texts = std::move(*texts);
  } else {
    auto checked = check_element_tag_keeping(tag, outer);
    if (!checked) return std::unexpected(checked.error());
    tokens = std::move(checked->tokens);
  }
  p.element_name = std::string(tag.name());
  const size_t end_depth = r.depth() - 1;
  // Runs are read from this reader where the bytes passed the body's scan.
  const bool stream_runs = starts_inside_scanned_bytes(root);
  uint64_t position = 0;
  for (bool done = false; !done;) {
    auto ev = r.next();
    if (!ev) return std::unexpected(text_xml_error(ev.error()));
    switch (ev->kind) {
      case xml::EventKind::kEof: return std::unexpected(missing_closing_error("p"));
      case xml::EventKind::kEnd:
        done = r.depth() == end_depth;
        continue;
      case xml::EventKind::kStart:
      case xml::EventKind::kEmpty: {
        auto classified = classify_child(ev->tag(), *scope);
        if (!classified) return std::unexpected(classified.error());
        const std::string_view name = *classified;
        const bool empty = ev->kind == xml::EventKind::kEmpty;
        if (name == "pPr" && !p.properties) {
          const bool in_place = !empty && stream_runs && reading_properties_in_place();
          auto props = read_record_once<TextParagraphProperties>(
              r, *ev, *scope, in_place || empty ? RecordRoad::kInPlace : RecordRoad::kCopy,
              [&]() -> TextResult<TextParagraphProperties> {
                if (empty) return read_empty_paragraph_properties(ev->tag(), *scope);
                if (in_place) return read_paragraph_properties_in(r, *ev, *scope);
                std::string storage;
                auto child = view_element(r, *ev, storage);
                if (!child) return std::unexpected(child.error());
                return read_paragraph_properties(*child, *scope);
              });
          if (!props) return std::unexpected(props.error());
          p.properties = std::move(*props);
          position = std::max<uint64_t>(position, 1);
        } else if (name == "endParaRPr") {
          if (p.end_paragraph_properties) {
            return std::unexpected(duplicate_element_error("endParaRPr"));
          }
          auto props = read_character_properties_once(r, *ev, *scope);
          if (!props) return std::unexpected(props.error());
          p.end_paragraph_properties = std::move(*props);
          position = std::max<uint64_t>(position, p.run_elements.size() + 2);
        } else if (name == "r" || name == "br" || name == "fld") {
          auto element = [&]() -> TextResult<TextRunElement> {
            if (stream_runs && !empty) return read_run_element_in(r, *ev, name, *scope);
            std::string storage;
            auto child = view_element(r, *ev, storage);
            if (!child) return std::unexpected(child.error());
            return read_run_element(*child, name, *scope);
          }();
          if (!element) return std::unexpected(element.error());
          p.run_elements.push_back(std::move(*element));
          position = std::max<uint64_t>(position, p.run_elements.size() + 1);
        } else {
          auto child = take_element(r, *ev);
          if (!child) return std::unexpected(child.error());
          xml::push_opaque_token(p.preserved_children, position, std::move(*child));
        }
        continue;
      }
      default:
        if (is_kept_content(ev->kind)) {
          xml::push_opaque_token(p.preserved_children, position, std::string(ev->raw));
        }
        continue;
    }
  }
  if (!texts) {
    auto made = element_tag_texts_of_read_in(tag, std::move(tokens), *scope,
                                             xml::consumed_element(r, root));
    if (!made) return std::unexpected(made.error());
    p.attribute_texts = std::move(*made);
  }
  // Kept for the document's life: no room left over from growing.
  p.run_elements.shrink_to_fit();
  return p;
}

// The checks of a paragraph's root, as read_paragraph makes them.
TextResult<void> check_paragraph_root(const xml::StartTag& tag) {
  if (qname_local(tag.name()) != "p") {
    return std::unexpected(unexpected_text_element_error(xml::lossy_utf8(tag.name())));
  }
  return check_drawingml_element_namespace(tag);
}

}  // namespace

TextResult<TextParagraph> read_paragraph(std::string_view xml, const TextElementScope& outer) {
  xml::Reader r(xml);
  auto root = read_root_element(r, "p");
  if (!root) return std::unexpected(root.error());
  xml::StartTag tag = root->tag();
  if (auto ok = check_paragraph_root(tag); !ok) return std::unexpected(ok.error());
  if (tag.empty) {
    TextParagraph p;
    auto texts = element_tag_texts(tag, outer, xml::serialize_empty_tag(tag));
    if (!texts) return std::unexpected(texts.error());
    p.attribute_texts = std::move(*texts);
    p.element_name = std::string(tag.name());
    if (auto ok = expect_end_of_content(r); !ok) return std::unexpected(ok.error());
    return p;
  }
  auto scope = text_element_scope(tag, outer);
  if (!scope) return std::unexpected(scope.error());
  auto texts = element_tag_texts(tag, outer, element_text(xml, *root));
  if (!texts) return std::unexpected(texts.error());
  auto p = read_paragraph_content(r, *root, outer, std::move(*texts));
  if (!p) return p;
  if (auto ok = expect_end_of_content(r); !ok) return std::unexpected(ok.error());
  return p;
}

}  // namespace quarn::dml
