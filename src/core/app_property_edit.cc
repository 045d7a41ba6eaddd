/*
 * Changes a presentation's typed application properties in one all-or-nothing step. The requested
 * record is checked and compared with the current one, then spliced into the stored part element
 * by element or, when the package has no such part, written whole. Spliced text is read back and
 * must equal the request before it is accepted. The work is done on a copy and the caller's object
 * is touched only by the final commit, so an earlier error return leaves it as it was.
 */
#include "core/app_property_edit.hh"

#include <optional>

#include "core/build.hh"
#include "core/package_relations.hh"
#include "core/properties_owner.hh"
#include "core/property_edit.hh"
#include "core/property_xml.hh"
#include "xml/splice.hh"

namespace quarn::core {
namespace {

constexpr std::string_view kAppPropertyEditOperation = "application properties";

PresentationError app_error(std::string message) {
  return PresentationError::shape_mutation(std::string(kAppPropertyEditOperation), std::move(message));
}

// Gives the text form in which old and new values are compared and written: 12 becomes "12", true
// becomes "true". An unset value yields nullopt, not "", so clearing a property and emptying it
// are different edits.
std::optional<std::string> field_text(const AppPropertiesData& data, AppPropertyField field) {
  const auto& value = data.get(field);
  if (!value) return std::nullopt;
  if (auto* text = std::get_if<std::string>(&*value)) return *text;
  if (auto* number = std::get_if<int32_t>(&*value)) return format_i32(*number);
  return std::string(std::get<bool>(*value) ? "true" : "false");
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Two digits, a full stop, four digits: "16.0000".
bool is_app_version(std::string_view text) {
  if (text.size() != 7 || text[2] != '.') return false;
  for (size_t i = 0; i < text.size(); ++i) {
    if (i != 2 && !is_digit(text[i])) return false;
  }
  return true;
}

}  // namespace

Result<std::string> update_app_properties_xml(std::string_view stored,
                                              const AppPropertiesData& current,
                                              const AppPropertiesData& requested) {
  auto root = open_properties_root(stored, kExtendedPropertiesNamespace, "Properties");
  if (!root) return std::unexpected(std::move(root.error()));
  // Child offsets count into this text, not into `stored`, so slices and replacements must use it.
  const std::string& bytes = root->bytes;
  const PropertiesOwner* owner = &root->owner;
  xml::ReplacementList edits;
  std::string inserted;
  for (size_t i = 0; i < kAppPropertyFieldCount; ++i) {
    auto field = AppPropertyField(i);
    auto old_text = field_text(current, field);
    auto new_text = field_text(requested, field);
    if (old_text == new_text) continue;
    if (new_text) {
      if (auto ok = check_property_chars(kAppPropertyEditOperation, "application property", *new_text); !ok) {
        return std::unexpected(std::move(ok.error()));
      }
    }
    std::string_view element = app_property_element(field);
    const OwnerChild* match = nullptr;
    for (const OwnerChild& child : owner->children) {
      if (child.local_name != element) continue;
      // A second element of this name, or one from another namespace, stops the edit because it
      // would be unclear which holds the value. Unchanged fields were skipped above and are not
      // checked here.
      if (child.namespace_uri != kExtendedPropertiesNamespace || match) {
        return std::unexpected(app_error("ambiguous or foreign property spelling"));
      }
      match = &child;
    }
    if (match && new_text) {
      auto replaced = replace_property_text(
          std::string_view(bytes).substr(match->start, match->end - match->start),
          std::string_view(*new_text));
      if (!replaced) return std::unexpected(std::move(replaced.error()));
      edits.push_back({std::move(*replaced), match->start, match->end});
    } else if (match) {
      edits.push_back({std::string(), match->start, match->end});
    } else if (new_text) {
      // Each new element declares its own prefix rather than trusting the
      // root's default namespace.
      inserted += "<ap:";
      inserted += element;
      inserted += " xmlns:ap=\"";
      inserted += kExtendedPropertiesNamespace;
      inserted += "\">";
      inserted += escape_property_value(*new_text);
      inserted += "</ap:";
      inserted += element;
      inserted += '>';
    }
  }
  if (!inserted.empty()) {
    // An empty range at the closing tag inserts without removing. New elements share this one
    // replacement, which keeps them in enum order.
    edits.push_back({std::move(inserted), owner->closing_tag_start, owner->closing_tag_start});
  }
  xml::sort_replacements(edits);
  auto spliced = xml::apply_replacements(bytes, edits, "property replacement ranges overlap");
  if (!spliced) return std::unexpected(app_error(xml::to_string(spliced.error())));
  auto reread = read_app_properties(*spliced);
  if (!reread) return std::unexpected(app_error(xml::to_string(reread.error())));
  // The comparison also covers preserved children and namespace declarations, while the edits come
  // from typed values alone. A request that differs from the stored part in those others is
  // refused here.
  if (!app_properties_eq(*reread, requested)) {
    return std::unexpected(app_error("retained source prevents exact typed update"));
  }
  return std::move(*spliced);
}

Result<void> set_app_property(Presentation& p, const AppPropertiesData& requested) {
  if (auto read = require_property_part_read(p.app_properties_unread); !read) return read;
  if (const auto& version = requested.get(AppPropertyField::kAppVersion)) {
    const auto* text = std::get_if<std::string>(&*version);
    // An unset version passes; a set one must be text such as "16.0000". "16.0" fails on its
    // length of 4.
    if (!text || !is_app_version(*text)) {
      return std::unexpected(app_error("application_version must be XX.YYYY"));
    }
  }
  // Writing the whole record first rejects one that cannot be serialized, even if an existing part
  // is spliced later. The text itself is used only when the part must be created.
  auto written = write_app_properties(requested);
  if (!written) return std::unexpected(app_error(xml::to_string(written.error())));
  if (p.app_properties && app_properties_eq(*p.app_properties, requested)) return {};

  Presentation staged = p;
  auto part = property_part_of_type(staged.package, kExtendedPropertiesRelationshipType,
                                    kExtendedPropertiesContentType);
  if (!part) return std::unexpected(std::move(part.error()));
  std::string bytes;
  if (*part) {
    auto stored = opc::part_bytes(staged.package, **part);
    if (!stored) return std::unexpected(PresentationError::missing_part(**part));
    if (!staged.app_properties) return std::unexpected(app_error("missing parsed property owner"));
    auto updated = update_app_properties_xml(*stored, *staged.app_properties, requested);
    if (!updated) return std::unexpected(std::move(updated.error()));
    bytes = std::move(*updated);
  } else {
    // The splice path checks characters in update_app_properties_xml; a new part does not pass
    // through it, so text values are checked here.
    for (size_t i = 0; i < kAppPropertyFieldCount; ++i) {
      const auto& value = requested.values[i];
      if (!value) continue;
      if (const auto* text = std::get_if<std::string>(&*value)) {
        if (auto ok = check_property_chars(kAppPropertyEditOperation, "application property", *text); !ok) {
          return ok;
        }
      }
    }
    bytes = std::move(*written);
  }
  if (auto stored = ensure_property_part(staged.package, kExtendedPropertiesRelationshipType,
                                         kExtendedPropertiesContentType, "/docProps/app.xml",
                                         std::move(bytes));
      !stored) {
    return stored;
  }
  // The record must change together with the part, because the next edit compares its request with
  // this record to find the changed elements.
  staged.app_properties = std::make_shared<const AppPropertiesData>(requested);
  return commit_staged_edit(p, std::move(staged));
}

}  // namespace quarn::core
