// Reading and writing `[Content_Types].xml`.
#include <algorithm>
#include <array>
#include <vector>

#include "opc/content_types.hh"
#include "opc/writer_form.hh"
#include "opc/element_scope.hh"
#include "opc/xml_errors.hh"
#include "xml/attribute_text.hh"
#include "xml/attributes.hh"
#include "xml/decode.hh"
#include "xml/namespace_scope.hh"
#include "xml/tokenizer.hh"
#include "xml/writer.hh"

namespace quarn::opc {

namespace {

constexpr std::string_view kContentTypesXmlDeclaration =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)";

// One Default or Override element. Attributes are matched by their exact
// raw name; prefixed ones and declarations are someone else's.
std::expected<void, OpcError> read_content_type_entry(const xml::StartTag& tag,
                                                      xml::XmlVersion version,
                                                      ContentTypes& types,
                                                      std::string& scratch) {
  const std::string_view local = xml::local_name(tag.name());
  const bool is_default = local == "Default";
  if (!is_default && local != "Override") return {};
  const std::string_view key_name = is_default ? "Extension" : "PartName";
  std::optional<std::string> key, content_type;
  xml::Attributes attrs(tag);
  for (;;) {
    auto next = attrs.next();
    if (!next) return std::unexpected(xml_attr_error(next.error()));
    if (!*next) break;
    const xml::Attribute& a = **next;
    std::optional<std::string>* slot = a.name == key_name        ? &key
                                       : a.name == "ContentType" ? &content_type
                                                                 : nullptr;
    if (!slot) continue;
    auto value = xml::decode_attribute(a.raw_value, scratch, version, a.value_offset);
    if (!value) return std::unexpected(xml_error(value.error()));
    *slot = std::string(*value);
  }
  const char* kind = is_default ? "Default" : "Override";
  if (!key || !content_type) {
    return std::unexpected(OpcError::invalid_content_types(
        std::string(is_default ? "a " : "an ") + kind + " without " + std::string(key ? "ContentType" : key_name) +
        (key ? " for " + *key : std::string())));
  }
  // Two entries whose keys differ only in ASCII case make the document
  // ambiguous.
  auto& map = is_default ? types.defaults : types.overrides;
  if (auto [first, last] = map.matches(*key); first != last) {
    return std::unexpected(OpcError::invalid_content_types(std::string("more than one ") + kind + " for " +
                                                           (is_default ? "the extension " : "") + *key));
  }
  map.emplace(std::move(*key), std::move(*content_type));
  return {};
}

std::vector<const ContentTypeMap::value_type*> sorted_entries(const ContentTypeMap& map) {
  std::vector<const ContentTypeMap::value_type*> entries;
  entries.reserve(map.size());
  for (const auto& entry : map) entries.push_back(&entry);
  std::ranges::sort(entries, {}, [](const auto* e) { return std::string_view(e->first); });
  return entries;
}

// The writer's document around its entry lines, and its line of one
// Default and one Override as the pieces around their key and value:
// learnt from what it writes for probe entries, so that the check below
// follows the writer wherever it goes.
struct WriterLines {
  std::string head, tail;
  std::array<std::array<std::string, 3>, 2> pieces;  // [Default, Override]
  std::array<size_t, 2> lead{};  // bytes of a line before its tag
  bool ok = false;
};

WriterLines learn_writer_lines() {
  static constexpr std::string_view kKey = "kkkk";
  static constexpr std::string_view kValue = "vvvv";
  WriterLines form;
  ContentTypes probe;
  probe.defaults.emplace(std::string(kKey), std::string(kValue));
  probe.overrides.emplace(std::string(kKey), std::string(kValue));
  auto written = write_content_types(probe, nullptr);
  if (!written) return form;
  const std::string_view doc = *written;
  std::vector<size_t> feeds;
  for (size_t at = doc.find('\n'); at != std::string_view::npos; at = doc.find('\n', at + 1)) {
    feeds.push_back(at);
  }
  if (feeds.size() != 4) return form;
  form.head = doc.substr(0, feeds[1]);
  form.tail = doc.substr(feeds[3]);
  for (size_t kind = 0; kind < 2; ++kind) {
    const std::string_view line = doc.substr(feeds[kind + 1], feeds[kind + 2] - feeds[kind + 1]);
    const size_t key = line.find(kKey);
    const size_t value = key == std::string_view::npos ? key : line.find(kValue, key + kKey.size());
    const size_t lead = line.find('<');
    if (value == std::string_view::npos || lead == std::string_view::npos || lead > key) return form;
    auto& pieces = form.pieces[kind];
    pieces[0] = line.substr(0, key);
    pieces[1] = line.substr(key + kKey.size(), value - key - kKey.size());
    pieces[2] = line.substr(value + kValue.size());
    form.lead[kind] = lead;
    // A key or value is read up to the quote that closes it.
    if (!pieces[1].starts_with('"') || !pieces[2].starts_with('"')) return form;
  }
  form.ok = true;
  return form;
}

const WriterLines& writer_lines() {
  static const WriterLines form = learn_writer_lines();
  return form;
}

// Whether the document being parsed is the writer's fresh one of the maps
// it gives: its head, then one writer's line per entry with nothing in
// between, each map's keys rising strictly (the writer's order), every key
// and value plain, then its tail. The maps hold exactly the entries met, so
// their lines are all the writer writes.
class WriterFormCheck {
 public:
  explicit WriterFormCheck(std::string_view input) : input_(input), form_(writer_lines()) {
    ok_ = form_.ok && input.starts_with(form_.head);
    at_ = form_.head.size();
  }

  // An entry the parse read from the tag of `tag_size` bytes at `tag_at`.
  void entry(bool is_default, uint64_t tag_at, size_t tag_size) {
    if (!ok_) return;
    const size_t kind = is_default ? 0 : 1;
    if (kind < kind_) {
      ok_ = false;
      return;
    }
    if (kind != kind_) {
      kind_ = kind;
      previous_ = std::nullopt;
    }
    const auto& pieces = form_.pieces[kind];
    std::string_view rest = input_.substr(at_);
    auto take = [&](std::string_view piece) {
      if (!rest.starts_with(piece)) return false;
      rest.remove_prefix(piece.size());
      return true;
    };
    auto quoted = [&]() {
      const std::string_view value = rest.substr(0, rest.find('"'));
      rest.remove_prefix(value.size());
      return value;
    };
    if (!take(pieces[0])) return fail();
    const std::string_view key = quoted();
    if (!take(pieces[1])) return fail();
    const std::string_view value = quoted();
    if (!take(pieces[2])) return fail();
    const size_t line_end = input_.size() - rest.size();
    if (tag_at != at_ + form_.lead[kind] || tag_at + tag_size != line_end) return fail();
    if (!xml::plain_in_attribute(key) || !xml::plain_in_attribute(value)) return fail();
    if (previous_ && !(*previous_ < key)) return fail();
    previous_ = key;
    at_ = line_end;
  }

  [[nodiscard]] bool holds() const { return ok_ && input_.substr(at_) == form_.tail; }

 private:
  void fail() { ok_ = false; }

  std::string_view input_;
  const WriterLines& form_;
  bool ok_ = false;
  size_t at_ = 0;  // where the next line must begin
  size_t kind_ = 0;
  std::optional<std::string_view> previous_;  // the last key of this kind
};

std::expected<ContentTypes, OpcError> parse_entries(std::string_view input, WriterFormCheck* check) {
  xml::Reader reader(input);
  xml::NamespaceStack ns;
  ContentTypes types;
  std::string scratch;
  for (;;) {
    auto ev = reader.next();
    if (!ev) return std::unexpected(xml_error(ev.error()));
    if (ev->kind == xml::EventKind::kEof) break;
    if (ev->kind == xml::EventKind::kEnd) {
      ns.pop();
      continue;
    }
    if (ev->kind != xml::EventKind::kStart && ev->kind != xml::EventKind::kEmpty)
      continue;
    const xml::StartTag tag = ev->tag();
    auto scope = enter_element(ns, *ev, reader.version());
    if (!scope) return std::unexpected(scope.error());
    auto uri = xml::resolve_element_namespace(*scope, tag.name());
    const std::string_view local = xml::local_name(tag.name());
    const bool entry = uri && *uri == kContentTypesNamespace &&
                       (local == "Default" || local == "Override");
    if (!entry) continue;
    if (auto read = read_content_type_entry(tag, reader.version(), types, scratch);
        !read)
      return std::unexpected(read.error());
    if (check != nullptr) check->entry(local == "Default", ev->offset, ev->raw.size());
    if (ev->kind == xml::EventKind::kStart) {
      // An entry's content means nothing; read past it, end tag included.
      ns.pop();
      xml::SubReader content(reader, *ev);
      if (auto skipped = content.skip(); !skipped)
        return std::unexpected(xml_error(skipped.error()));
      if (!content.closed()) {
        return std::unexpected(OpcError::invalid_content_types(std::string("the document ends inside ") +
                                                               (local == "Default" ? "a " : "an ") + std::string(local)));
      }
    }
  }
  // A document cut short would silently lose the entries after the cut.
  if (ns.open_elements() != 0) {
    return std::unexpected(OpcError::invalid_content_types("the document ends before its elements close"));
  }
  // Shared from here on: a package's copies and edits copy only what they change.
  types.defaults.settle();
  types.overrides.settle();
  return types;
}

}  // namespace

std::expected<ContentTypes, OpcError> parse_content_types_part(std::string_view input) {
  return parse_entries(input, nullptr);
}

std::expected<ContentTypes, OpcError> parse_content_types_part(std::string_view input,
                                                               bool& writer_form) {
  WriterFormCheck check(input);
  auto types = parse_entries(input, &check);
  writer_form = types && check.holds();
  return types;
}

std::expected<ContentTypesSource, OpcError> read_content_types_source(
    std::shared_ptr<const std::string> xml) {
  auto types = parse_content_types_part(xml ? std::string_view(*xml) : std::string_view());
  if (!types) return std::unexpected(types.error());
  return ContentTypesSource{std::move(xml),
                            std::make_shared<const ContentTypes>(std::move(*types))};
}

std::expected<std::string, OpcError> write_content_types(
    const ContentTypes& types, const std::optional<ContentTypesSource>& source) {
  return write_content_types(types, source ? &*source : nullptr);
}

std::expected<std::string, OpcError> write_content_types(
    const ContentTypes& types, const ContentTypesSource* source) {
  if (types.defaults.has_case_variants() || types.overrides.has_case_variants())
    return std::unexpected(OpcError::invalid_content_types());
  if (const ContentTypes* kept = source ? source->types.get() : nullptr;
      kept != nullptr && (&types == kept || types == *kept))
    return source->xml ? *source->xml : std::string();

  std::string out(kContentTypesXmlDeclaration);
  out += '\n';
  xml::Writer w(out);
  w.start("Types");
  w.attr("xmlns", kContentTypesNamespace);
  for (const auto* entry : sorted_entries(types.defaults)) {
    w.text("\n  ");
    w.start("Default");
    w.attr("Extension", entry->first);
    w.attr("ContentType", entry->second);
    w.end("Default");
  }
  for (const auto* entry : sorted_entries(types.overrides)) {
    w.text("\n  ");
    w.start("Override");
    w.attr("PartName", entry->first);
    w.attr("ContentType", entry->second);
    w.end("Override");
  }
  w.text("\n");
  w.end("Types");
  return out;
}

}  // namespace quarn::opc
