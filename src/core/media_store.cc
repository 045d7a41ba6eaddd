/*
 * Stores image bytes once: a hash picks candidate records in the media index, a full comparison
 * confirms one, and only a miss writes a new part, its content type and an index record for later
 * calls.
 */
#include "core/media_store.hh"

#include "opc/ascii_case.hh"
#include "opc/content_types.hh"

namespace quarn::core {
namespace {

// Gives "bin" when there is no dot, nothing after it, or when the last dot sits in a directory
// name: "Photo.PNG" gives png, "v1.0/scan" gives bin.
std::string lower_extension(std::string_view file_name) {
  size_t dot = file_name.rfind('.');
  std::string extension(dot == std::string_view::npos ? "bin" : file_name.substr(dot + 1));
  if (extension.empty() || extension.find('/') != std::string::npos) extension = "bin";
  for (char& c : extension) {
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  }
  return extension;
}

}  // namespace

std::string intern_media_part(Presentation& p, const opc::SharedBytes& bytes,
                              std::string_view file_name, std::string_view content_type) {
  const std::string extension = lower_extension(file_name);
  const uint64_t hash = fnv1a_64(opc::view_of(bytes));
  if (const auto* found = p.media->by_content.find(hash)) {
    for (const MediaRecord& record : *found) {
      auto stored = opc::part_bytes(p.package, record.part_name);
      auto stored_type = opc::content_type_of(p.package.content_types, record.part_name);
      // Equal hashes can still come from different bytes, so the stored part itself is compared,
      // along with its extension and type.
      if (stored && *stored == opc::view_of(bytes) && opc::ascii_iequal(record.extension, extension) &&
          stored_type && *stored_type == content_type) {
        return record.part_name;
      }
    }
  }
  MediaIndex& index = p.media.mut();
  std::string name = next_free_numbered_name(index.images, extension);
  opc::set_part_bytes(p.package, name, bytes);
  opc::add_default_content_type(p.package.content_types, extension, content_type);
  // The extension may already have a Default of another type; this part then needs an Override of
  // its own.
  if (opc::content_type_of(p.package.content_types, name) != std::optional<std::string_view>(content_type)) {
    opc::set_override_content_type(p.package.content_types, name, content_type);
  }
  MediaRecord record;
  record.part_name = name;
  record.bytes = bytes;
  record.extension = extension;
  record.content_type = std::string(content_type);
  record.added = true;
  index.by_content[hash].push_back(std::move(record));
  return name;
}

}  // namespace quarn::core
