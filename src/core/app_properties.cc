/*
 * Reads the application properties part of a document into typed values and writes it back without
 * losing what it does not understand. Known elements are parsed by the type a table gives them,
 * while other children are kept as raw bytes, and a child list records the order of both. The
 * writer replays that list and then adds fields that were set but have no entry in it. Prefix
 * declarations of the root are carried along because the raw bytes may use them.
 */
#include "core/app_properties.hh"

#include "core/property_xml.hh"
#include "xml/attributes.hh"
#include "xml/decode.hh"
#include "xml/tokenizer.hh"
#include "xml/writer.hh"

namespace quarn::core {
namespace {

using xml::EventKind;

struct FieldInfo {
  std::string_view element;
  AppValueType type;
};

// Rows are found by casting the field to an index, and field_by_element casts the index back, so
// the row order has to match the enumerators of AppPropertyField. It is also the order in which
// the writer adds fields that have no child entry.
constexpr FieldInfo kFields[kAppPropertyFieldCount] = {
    {"Template", AppValueType::kText},
    {"Manager", AppValueType::kText},
    {"Company", AppValueType::kText},
    {"Pages", AppValueType::kInteger},
    {"Words", AppValueType::kInteger},
    {"Characters", AppValueType::kInteger},
    {"PresentationFormat", AppValueType::kText},
    {"Lines", AppValueType::kInteger},
    {"Paragraphs", AppValueType::kInteger},
    {"Slides", AppValueType::kInteger},
    {"Notes", AppValueType::kInteger},
    {"TotalTime", AppValueType::kInteger},
    {"HiddenSlides", AppValueType::kInteger},
    {"MMClips", AppValueType::kInteger},
    {"ScaleCrop", AppValueType::kBoolean},
    {"LinksUpToDate", AppValueType::kBoolean},
    {"CharactersWithSpaces", AppValueType::kInteger},
    {"SharedDoc", AppValueType::kBoolean},
    {"HyperlinksChanged", AppValueType::kBoolean},
    {"Application", AppValueType::kText},
    {"AppVersion", AppValueType::kText},
};

std::optional<AppPropertyField> field_by_element(std::string_view local) {
  for (size_t i = 0; i < kAppPropertyFieldCount; ++i) {
    if (kFields[i].element == local) return AppPropertyField(i);
  }
  return std::nullopt;
}

// Text is stored untouched, spaces included, whereas numbers and flags are trimmed before parsing.
// The error message quotes the untrimmed text.
xml::Result<AppValue> typed_value(AppPropertyField field, std::string text) {
  std::string_view element = kFields[size_t(field)].element;
  switch (kFields[size_t(field)].type) {
    case AppValueType::kText: return AppValue(std::move(text));
    case AppValueType::kInteger: {
      auto v = parse_i32(trim_unicode_space(text));
      if (!v) {
        return std::unexpected(xml::invalid_value_error(std::string(element) +
                                                        " must be an integer, got " + text));
      }
      return AppValue(*v);
    }
    case AppValueType::kBoolean: {
      auto v = parse_xsd_bool(trim_unicode_space(text));
      if (!v) {
        return std::unexpected(xml::invalid_value_error(std::string(element) +
                                                        " must be a Boolean, got " + text));
      }
      return AppValue(*v);
    }
  }
  return AppValue(std::move(text));
}

xml::Result<void> read_root_declarations(const xml::StartTag& tag, xml::XmlVersion version,
                                         AppPropertiesData& data) {
  xml::Attributes attributes(tag);
  std::string scratch;
  for (;;) {
    auto attribute = attributes.next();
    if (!attribute) return std::unexpected(xml::OxmlError(attribute.error()));
    if (!*attribute) return {};
    std::string_view name = (*attribute)->name;
    // The writer emits the default namespace and xmlns:vt itself, so keeping vt here would write
    // the attribute twice. A plain xmlns has no colon and fails the prefix test, so it is not kept
    // either.
    if (!name.starts_with("xmlns:") || name == "xmlns:vt") continue;
    if (auto utf8 = xml::check_utf8(name); !utf8) return std::unexpected(xml::OxmlError(utf8.error()));
    auto value = xml::decode_attribute((*attribute)->raw_value, scratch, version,
                                       (*attribute)->value_offset);
    if (!value) return std::unexpected(xml::OxmlError(value.error()));
    data.namespace_declarations.emplace_back(std::string(name), std::string(*value));
  }
}

// Produces the text that typed_value reads back. Flags come out as true or false, whatever
// spelling was read.
std::string app_properties_value_text(const AppValue& value) {
  if (const auto* text = std::get_if<std::string>(&value)) return *text;
  if (const auto* number = std::get_if<int32_t>(&value)) return format_i32(*number);
  return std::get<bool>(value) ? "true" : "false";
}

}  // namespace

AppValueType app_property_type(AppPropertyField field) { return kFields[size_t(field)].type; }
std::string_view app_property_element(AppPropertyField field) {
  return kFields[size_t(field)].element;
}

// The child list is not compared, so two records with equal content are equal even if their typed
// elements stood in a different order.
bool app_properties_eq(const AppPropertiesData& a, const AppPropertiesData& b) {
  return a.values == b.values && a.preserved == b.preserved &&
         a.namespace_declarations == b.namespace_declarations;
}

xml::Result<AppPropertiesData> read_app_properties(std::string_view bytes) {
  // The root must appear exactly once: a start moves from kBefore to kInside, and its end at depth
  // 0 moves on to kAfter. A second root, nested or following, is refused because the state is no
  // longer kBefore.
  enum class State { kBefore, kInside, kAfter } state = State::kBefore;
  AppPropertiesData data;
  xml::Reader reader(bytes);
  for (;;) {
    auto event = reader.next();
    if (!event) return std::unexpected(xml::OxmlError(event.error()));
    if (event->kind == EventKind::kEof) break;
    // Names are compared without their prefix, so a root or field written with a namespace prefix
    // is recognised as well.
    std::string_view local = xml::local_name(event->name());
    if (event->kind == EventKind::kEnd) {
      if (local == "Properties") {
        if (state != State::kInside) return std::unexpected(xml::UnexpectedElement{"Properties"});
        if (reader.depth() == 0) state = State::kAfter;
      }
      continue;
    }
    if (event->kind != EventKind::kStart && event->kind != EventKind::kEmpty) continue;
    if (local == "Properties") {
      if (state != State::kBefore) return std::unexpected(xml::UnexpectedElement{"Properties"});
      // An empty root goes straight to kAfter, as no end event is awaited for it. Its declarations
      // are not read, and there are no children that could need them.
      if (event->kind == EventKind::kEmpty) {
        state = State::kAfter;
        continue;
      }
      auto declared = read_root_declarations(event->tag(), reader.version(), data);
      if (!declared) return std::unexpected(std::move(declared.error()));
      state = State::kInside;
      continue;
    }
    // Catches elements before the root as well as after it.
    if (state != State::kInside) {
      return std::unexpected(xml::UnexpectedElement{xml::owned_utf8_from_bytes(local)});
    }
    if (auto field = field_by_element(local)) {
      // A field has one slot, so a repeated element is refused rather than letting the later value
      // replace the earlier one.
      if (data.get(*field)) {
        return std::unexpected(xml::invalid_value_error("duplicate application property " +
                                                        std::string(local)));
      }
      auto text = collect_element_text(reader, *event);
      if (!text) return std::unexpected(std::move(text.error()));
      auto value = typed_value(*field, std::move(*text));
      if (!value) return std::unexpected(std::move(value.error()));
      data.get(*field) = std::move(*value);
      data.children.push_back(AppChild{true, *field, 0});
      continue;
    }
    // An unknown child is copied byte for byte, from the offset of its event to the end that
    // skip_element reports, so its markup survives a round trip unchanged.
    uint64_t begin = event->offset;
    auto end = skip_element(reader, *event);
    if (!end) return std::unexpected(std::move(end.error()));
    // The size before the append is the index the new span is about to get, so this line has to
    // stay ahead of the emplace_back.
    data.children.push_back(AppChild{false, {}, data.preserved.size()});
    data.preserved.emplace_back(bytes.substr(begin, *end - begin));
  }
  if (state != State::kAfter) return std::unexpected(xml::MissingElement{"Properties root"});
  return data;
}

xml::Result<std::string> write_app_properties(const AppPropertiesData& data) {
  std::string out;
  xml::Writer writer(out);
  writer.raw_span(kXmlDeclaration);
  writer.start("Properties");
  writer.attr("xmlns", kExtendedPropertiesNamespace);
  writer.attr("xmlns:vt", "http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes");
  for (const auto& [name, value] : data.namespace_declarations) {
    write_escaped_property_attr(writer, name, value);
  }
  // Marks the fields already written, which lets the child list and the final loop both offer a
  // field while it appears once. A field whose value was cleared after reading is skipped, even
  // though its child entry remains.
  std::array<bool, kAppPropertyFieldCount> written{};
  auto write_field = [&](AppPropertyField field) {
    const auto& value = data.get(field);
    if (!value || written[size_t(field)]) return;
    written[size_t(field)] = true;
    write_text_element(writer, app_property_element(field), app_properties_value_text(*value));
  };
  for (const AppChild& child : data.children) {
    if (child.typed) {
      // The bounds test lets an entry whose index has no span be passed over instead of reading
      // past the end.
      write_field(child.field);
    } else if (child.preserved < data.preserved.size()) {
      writer.raw_span(data.preserved[child.preserved]);
    }
  }
  // Picks up fields set without a child entry. If a part listed Slides and then Company and Words
  // was set later, the output order is Slides, Company, Words.
  for (size_t i = 0; i < kAppPropertyFieldCount; ++i) write_field(AppPropertyField(i));
  writer.raw_span("");
  writer.end("Properties");
  // Writer failures are checked once here, after the closing tag, so no partial text is returned
  // as a success.
  if (!writer.ok()) return std::unexpected(xml::invalid_value_error("application properties writer"));
  return out;
}

}  // namespace quarn::core
