#include "dml/text_list_style.hh"

#include <algorithm>

#include "dml/recent_results.hh"
#include "dml/text_attributes.hh"
#include "dml/text_canonical.hh"
#include "dml/text_container_tag.hh"
#include "dml/text_reader_support.hh"
#include "dml/text_read_back.hh"
#include "dml/text_reading.hh"
#include "dml/text_record_memo.hh"
#include "xml/opaque.hh"
#include "xml/thread_cache.hh"

namespace quarn::dml {

namespace {

TextResult<void> write_fresh_list_style(const TextListStyle& style, std::string& out,
                                        std::string_view container, const BindingList& scope);
// write_list_style without the memo of empty styles.
TextResult<void> write_list_style_anew(const TextListStyle& style, std::string& out,
                                       std::string_view container, const BindingList& scope);

constexpr std::string_view kContainers[] = {"lstStyle",  "defaultTextStyle", "titleStyle",
                                            "bodyStyle", "otherStyle",       "notesStyle"};

// The container's own namespace check: a:lstStyle must not declare its
// prefix as anything but DrawingML; the PresentationML styles may declare it
// as PresentationML.
TextResult<void> check_container_namespace(const xml::StartTag& tag, std::string_view container) {
  if (container != "lstStyle") {
    auto own = scope_with_element_bindings(tag, {});
    if (!own) return std::unexpected(own.error());
    auto uri = binding_uri(*own, qname_prefix(tag.name()));
    if (uri && *uri == kPresentationMlMainUri) return {};
  }
  return check_drawingml_element_namespace(tag);
}

// 1..9 for "lvlNpPr"; 0 when the name is no level name at all; nullopt for
// an all-digit form that is no level (lvl0pPr, lvl10pPr).
std::optional<int> level_of(std::string_view local) {
  if (!local.starts_with("lvl") || !local.ends_with("pPr") || local.size() < 7) return 0;
  std::string_view digits = local.substr(3, local.size() - 6);
  if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return 0;
  }
  if (digits.size() == 1 && digits[0] >= '1' && digits[0] <= '9') return digits[0] - '0';
  return std::nullopt;
}

// The whole element `start` opens: a view of the input (or, were it an
// empty-element tag, its text made in `storage`).
TextResult<std::string_view> look_ahead(const xml::Reader& reader, const xml::Event& start,
                                        std::string& storage) {
  std::string_view input = reader.input();
  std::uint64_t at = start.offset - reader.base_offset();
  xml::Reader ahead(input.substr(at));
  auto ev = ahead.next();
  if (!ev) return std::unexpected(text_xml_error(ev.error()));
  if (ev->kind == xml::EventKind::kStart) {
    auto sub = xml::capture_subtree(ahead, *ev);
    if (!sub) return std::unexpected(text_xml_error(sub.error()));
    return sub->xml;
  }
  auto captured = capture_element(ahead, *ev);
  if (!captured) return std::unexpected(text_xml_error(captured.error()));
  storage = std::move(*captured);
  return std::string_view(storage);
}

// The style as the model rules write it, ignoring the source text; always
// under one name in the style's own bindings, so that it can be compared.
TextResult<std::string> fresh_list_style(const TextListStyle& style) {
  std::string out;
  if (auto ok = write_fresh_list_style(style, out, "a:lstStyle", style.root_bindings); !ok) {
    return std::unexpected(ok.error());
  }
  return out;
}

TextResult<TextListStyle> with_source(TextListStyle style, std::string_view source,
                                      const TextElementScope& scope) {
  style.read_scope = scope;
  style.source_xml = KeptBytes::keep(source);
  return style;
}

// Which of the default and the nine levels the style has, one bit each.
unsigned levels_present(const TextListStyle& style) {
  unsigned present = style.default_properties ? 1U : 0U;
  for (std::size_t n = 0; n < style.levels.size(); ++n) {
    if (style.levels[n]) present |= 2U << n;
  }
  return present;
}

// Whether the writer makes the same of the style as of the element as read;
// `now` takes the style as fresh_list_style writes it when that was needed
// to tell.
TextResult<bool> text_list_style_unchanged_since_read(const TextListStyle& style,
                                                      std::optional<std::string>& now) {
  // One style is carried into text body after text body: a few are kept.
  auto read = read_back<TextListStyle, 4>(*style.source_xml, style.read_scope, read_list_style);
  if (!read) return std::unexpected(read.error());
  ReadBack<TextListStyle>& back = **read;
  // Equal styles are written alike; only a changed one needs both writes.
  if (style == back.read) return true;
  // An empty style is written as one empty tag, any other with content;
  // and each level present is written as an element of its own.
  if (style.empty() != back.read.empty() || levels_present(style) != levels_present(back.read)) return false;
  auto then = written_form(back, fresh_list_style);
  if (!then) return std::unexpected(then.error());
  auto written = fresh_list_style(style);
  if (!written) return std::unexpected(written.error());
  now = std::move(*written);
  return *now == **then;
}

// The last empty styles written on this thread, with where they were
// written and what was written: a write depends on these alone, and nearly
// every text body of a part holds the same empty style, which would
// otherwise be read again and rebuilt for each.
struct WrittenListStyle {
  TextListStyle style;
  std::string container;
  BindingList scope;
  std::string text;
};
constexpr std::size_t kWrittenListStyles = 8;

}  // namespace

bool TextListStyle::empty() const {
  return !default_properties &&
         std::none_of(levels.begin(), levels.end(), [](const auto& l) { return l.has_value(); }) &&
         preserved.empty();
}

TextResult<TextListStyle> read_list_style(std::string_view xml, const TextElementScope& scope) {
  xml::Reader reader(xml);
  auto root = read_root_element(reader, "DrawingML list style");
  if (!root) return std::unexpected(root.error());
  xml::StartTag tag = root->tag();
  std::string local = xml::lossy_utf8(qname_local(tag.name()));
  if (std::find(std::begin(kContainers), std::end(kContainers), local) == std::end(kContainers)) {
    return std::unexpected(unexpected_text_element_error(xml::lossy_utf8(tag.name())));
  }
  if (auto ok = check_container_namespace(tag, local); !ok) return std::unexpected(ok.error());
  TextListStyle style;
  auto attributes = read_element_attributes(tag, {});
  if (!attributes) return std::unexpected(attributes.error());
  style.root_attributes = std::move(*attributes);
  if (auto ok = xml::check_utf8(tag.name()); !ok) return std::unexpected(text_xml_error(ok.error()));
  style.root_name = std::string(tag.name());
  auto container = text_element_scope(tag, scope);
  if (!container) return std::unexpected(container.error());
  style.root_bindings = container->source_bindings;
  std::string storage;
  std::string_view whole;
  if (root->kind == xml::EventKind::kEmpty) {
    storage = "<" + std::string(tag.content()) + "/>";
    whole = storage;
  } else {
    auto captured = look_ahead(reader, *root, storage);
    if (!captured) return std::unexpected(captured.error());
    whole = *captured;
  }
  // The root's tokens as written, then a declaration of each binding in
  // force that the content uses and the root does not declare itself (the
  // container's scope is the one the tokens are worked out in).
  auto own_tokens = source_attribute_tokens(tag);
  if (!own_tokens) return std::unexpected(own_tokens.error());
  auto needed = needed_namespace_declarations(whole, container->source_bindings);
  if (!needed) return std::unexpected(needed.error());
  for (const auto& t : *own_tokens) style.root_tokens.push_back(t.text);
  for (const auto& b : *needed) {
    std::string name = declaration_name(b.prefix);
    if (std::none_of(own_tokens->begin(), own_tokens->end(),
                     [&](const SourceAttributeToken& t) { return t.name() == name; })) {
      style.root_tokens.push_back(declaration_token(b.prefix, b.uri));
      style.root_added_declarations.push_back(b);
    }
  }
  if (root->kind == xml::EventKind::kEmpty) {
    return with_source(std::move(style), whole, scope);
  }
  // `whole` views the reader's input and has passed the scan above (or lies
  // in bytes that did): levels are read on from this reader, not copied.
  const bool in_place = text_reading::reading_properties_in_place();
  std::optional<text_reading::ScannedBytes> scanned;
  if (in_place) scanned.emplace(whole);

  std::uint32_t next = 0;
  for (;;) {
    auto ev = reader.next();
    if (!ev) return std::unexpected(text_xml_error(ev.error()));
    switch (ev->kind) {
      case xml::EventKind::kStart:
      case xml::EventKind::kEmpty: {
        xml::StartTag child = ev->tag();
        auto name = drawingml_child_name(child, *container);
        if (!name) return std::unexpected(name.error());
        std::optional<int> level = *name == "defPPr" ? std::optional<int>(-1) : level_of(*name);
        if (!level) return std::unexpected(unexpected_text_element_error(*name));
        if (*level != 0) {
          if (auto ok = check_container_namespace(child, local); !ok) {
            return std::unexpected(ok.error());
          }
        }
        if (in_place && *level != 0) {
          auto& slot = *level < 0 ? style.default_properties : style.levels[*level - 1];
          if (slot) return std::unexpected(duplicate_element_error(*name));
          auto props = text_reading::read_record_once<TextParagraphProperties>(
              reader, *ev, *container, text_reading::RecordRoad::kListLevel,
              [&] { return text_reading::read_paragraph_properties_in(reader, *ev, *container); });
          if (!props) return std::unexpected(props.error());
          slot = std::move(*props);
          next = std::max<std::uint32_t>(next, *level < 0 ? 1 : *level + 1);
          break;
        }
        auto text = capture_element(reader, *ev);
        if (!text) return std::unexpected(text_xml_error(text.error()));
        if (*level == 0) {
          std::uint32_t position = *name == "extLst" ? std::max<std::uint32_t>(next, 10) : next;
          style.preserved.push_back({std::move(*text), position});
          next = position;
          break;
        }
        auto& slot = *level < 0 ? style.default_properties : style.levels[*level - 1];
        if (slot) return std::unexpected(duplicate_element_error(*name));
        auto props = read_paragraph_properties(*text, *container);
        if (!props) return std::unexpected(props.error());
        slot = std::move(*props);
        next = std::max<std::uint32_t>(next, *level < 0 ? 1 : *level + 1);
        break;
      }
      case xml::EventKind::kEnd:
        if (qname_local(ev->name()) == local) {
    return with_source(std::move(style), whole, scope);
  }
        break;
      case xml::EventKind::kText:
      case xml::EventKind::kCData:
      case xml::EventKind::kComment:
      case xml::EventKind::kPi:
      case xml::EventKind::kReference:  // character data written as a reference
        style.preserved.push_back({event_to_bytes(*ev), next});
        break;
      case xml::EventKind::kEof: return std::unexpected(missing_closing_error(local));
      default: break;
    }
  }
}

TextResult<TextListStyle> read_list_style_from_source(std::string_view xml,
                                                      const BindingList& bindings) {
  return read_list_style(xml, scope_from_bindings(bindings));
}

TextResult<std::string> canonical_list_style(const TextListStyle& style) {
  if (!style.source_xml) return std::string();
  auto read = read_list_style(*style.source_xml, style.read_scope);
  if (!read) return std::unexpected(read.error());
  return fresh_list_style(*read);
}

TextResult<void> write_list_style(const TextListStyle& style, std::string& out,
                                  std::string_view container, const BindingList& scope) {
  if (!style.source_xml || !style.empty()) return write_list_style_anew(style, out, container, scope);
  thread_local xml::ThreadCache<RecentResults<WrittenListStyle, kWrittenListStyles>> written_cache;
  RecentResults<WrittenListStyle, kWrittenListStyles>& written = written_cache.get();
  if (const WrittenListStyle* w = written.find([&](const WrittenListStyle& e) {
        return e.container == container && e.scope == scope && e.style == style;
      })) {
    out += w->text;
    return {};
  }
  WrittenListStyle entry{style, std::string(container), scope, {}};
  if (auto ok = write_list_style_anew(style, entry.text, container, scope); !ok) return ok;
  out += entry.text;
  // A copy of the source alone, so that the entry does not hold its part.
  entry.style.source_xml = KeptBytes(std::string(*style.source_xml));
  written.keep(std::move(entry));
  return {};
}

namespace {

TextResult<void> write_list_style_anew(const TextListStyle& style, std::string& out,
                                       std::string_view container, const BindingList& scope) {
  std::optional<std::string> now;
  if (style.source_xml) {
    auto unchanged = text_list_style_unchanged_since_read(style, now);
    if (!unchanged) return std::unexpected(unchanged.error());
    if (*unchanged) {
      // A PresentationML style that declares its own prefix cannot be put
      // back as a DrawingML element; it is rebuilt like a changed one.
      auto same = reemit_source_element(*style.source_xml, style.root_bindings, container, &scope);
      if (same) {
        auto ensured = ensure_fixed_a_declaration(std::move(*same), scope);
        if (!ensured) return std::unexpected(ensured.error());
        out += *ensured;
        return {};
      }
    }
  }
  // The comparison wrote the style as wanted here already.
  if (now && container == "a:lstStyle" && scope == style.root_bindings) {
    out += *now;
    return {};
  }
  return write_fresh_list_style(style, out, container, scope);
}

TextResult<void> write_fresh_list_style(const TextListStyle& style, std::string& out,
                                        std::string_view container, const BindingList& scope) {
  std::vector<std::string> tokens = style.root_tokens;
  std::size_t added = std::min(style.root_added_declarations.size(), tokens.size());
  tokens.resize(tokens.size() - added);
  for (std::size_t i = 0; i < added; ++i) {
    const auto& b = style.root_added_declarations[i];
    if (!contains_binding(scope, b.prefix, b.uri)) tokens.push_back(declaration_token(b.prefix, b.uri));
  }
  auto start = text_body_start_tag(container, style.root_name, tokens);
  if (!start) return std::unexpected(start.error());
  if (auto ok = xml::check_utf8(start->name); !ok) {
    return std::unexpected(text_xml_error(ok.error()));
  }
  TagBuilder tag(start->content);
  if (tokens.empty() && style.root_tokens.empty()) {
    for (const auto& a : style.root_attributes) tag.attr(a.name, a.value);
  }
  bool empty = style.empty();
  auto opened = ensure_fixed_a_declaration(empty ? tag.empty_tag() : tag.start_tag(), scope);
  if (!opened) return std::unexpected(opened.error());
  if (empty) {
    out += *opened;
    return {};
  }
  auto inside = bindings_inside_written_tag(*opened, scope);
  if (!inside) return std::unexpected(inside.error());
  std::string body = std::move(*opened);
  const auto tokens_at = [&](std::uint32_t position) {
    for (const auto& t : style.preserved) {
      if (t.position == position) body += t.xml;
    }
  };
  const auto level = [&](const OptionalBox<TextParagraphProperties>& p,
                         std::string_view name) -> TextResult<void> {
    if (!p) return {};
    std::string buffer;
    xml::Writer w(buffer);
    if (auto ok = write_paragraph_properties(*p, w, name, *inside); !ok) return ok;
    auto ensured = ensure_fixed_a_declaration(std::move(buffer), *inside);
    if (!ensured) return std::unexpected(ensured.error());
    body += *ensured;
    return {};
  };
  tokens_at(0);
  if (auto ok = level(style.default_properties, "a:defPPr"); !ok) return ok;
  for (int n = 1; n <= 9; ++n) {
    tokens_at(static_cast<std::uint32_t>(n));
    std::string name = "a:lvl" + std::to_string(n) + "pPr";
    if (auto ok = level(style.levels[n - 1], name); !ok) return ok;
  }
  tokens_at(10);
  body += "</" + start->name + ">";
  out += body;
  return {};
}

}  // namespace

}  // namespace quarn::dml
