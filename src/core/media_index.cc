#include "core/media_index.hh"

#include <algorithm>

#include "media/media_type.hh"
#include "opc/ascii_case.hh"
#include "opc/content_types.hh"

namespace quarn::core {
namespace {

bool starts_with_media_directory(std::string_view name) {
  constexpr std::string_view kDirectory = "/ppt/media/";
  return name.size() >= kDirectory.size() &&
         opc::ascii_iequal(name.substr(0, kDirectory.size()), kDirectory);
}

std::optional<std::string_view> extension_of(std::string_view name) {
  size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return std::nullopt;
  return name.substr(dot + 1);
}

}  // namespace

MediaIndex build_media_index(const opc::OpcPackage& package) {
  std::vector<const std::string*> names;
  names.reserve(package.parts.size());
  for (const auto& [name, bytes] : package.parts) names.push_back(&name);
  auto name_texts = [&] {
    std::vector<std::string_view> texts;
    texts.reserve(names.size());
    for (const std::string* n : names) texts.push_back(*n);
    return texts;
  }();
  MediaIndex index;
  index.images = collect_numbered_names("/ppt/media", "image", name_texts);
  index.media = collect_numbered_names("/ppt/media", "media", name_texts);

  std::vector<std::string_view> media;
  for (std::string_view name : name_texts) {
    if (starts_with_media_directory(name)) media.push_back(name);
  }
  std::sort(media.begin(), media.end());
  const opc::ContentTypeLookup types(package.content_types);
  for (std::string_view name : media) {
    const opc::SharedBytes& bytes = package.parts.find(std::string(name))->second;
    std::string_view data = opc::view_of(bytes);
    auto extension = extension_of(name);
    std::optional<media::ImageFormat> format = media::sniff_image_type(data);
    if (!format && extension) format = media::image_format_from_extension(*extension);
    media::ImageFormat chosen = format.value_or(media::ImageFormat::kPng);
    MediaRecord record;
    record.part_name = std::string(name);
    record.bytes = bytes;
    record.extension = extension ? std::string(*extension)
                                 : std::string(media::image_canonical_extension(chosen));
    auto type = types.content_type_of(name);
    record.content_type = type ? std::string(*type) : std::string(media::image_content_type(chosen));
    index.by_content[fnv1a_64(data)].push_back(std::move(record));
  }
  return index;
}

std::string picture_mime_type(std::optional<std::string_view> content_type, std::string_view bytes,
                              std::string_view name) {
  if (content_type) return std::string(*content_type);
  if (auto format = media::sniff_image_type(bytes)) return std::string(media::image_content_type(*format));
  if (auto extension = extension_of(name)) {
    if (auto format = media::image_format_from_extension(*extension)) {
      return std::string(media::image_content_type(*format));
    }
  }
  return "image/png";
}

}  // namespace quarn::core
