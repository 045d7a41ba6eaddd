#include "core/media_source.hh"

#include "media/media_type.hh"

namespace quarn::core {
namespace {

PresentationError configure_error(std::string message) {
  return PresentationError::mutation(PresentationErrorCode::kInvalidMediaMutation,
                                     "configure media", std::move(message));
}

bool is_ascii_alnum(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

}  // namespace

Result<std::string> safe_media_extension(std::string_view file_name) {
  const auto dot = file_name.rfind('.');
  const std::string_view extension =
      dot == std::string_view::npos ? std::string_view() : file_name.substr(dot + 1);
  bool safe = !extension.empty() && extension.size() <= 16;
  for (char c : extension) safe = safe && is_ascii_alnum(c);
  if (!safe) {
    return std::unexpected(
        configure_error(std::string(file_name) + " requires a safe filename extension"));
  }
  std::string lower(extension);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

Result<void> validate_media_source(const MediaSource& source) {
  const std::string& content_type = std::visit(
      [](const auto& s) -> const std::string& { return s.content_type; }, source);
  if (!media::is_explicit_mime_value(content_type)) {
    return std::unexpected(configure_error("content type must be an explicit MIME value"));
  }
  if (const auto* embedded = std::get_if<EmbeddedMedia>(&source)) {
    if (auto extension = safe_media_extension(embedded->file_name); !extension) {
      return std::unexpected(std::move(extension.error()));
    }
    if (media::check_media_signature(embedded->bytes, content_type) ==
        media::MediaSignatureCheck::kMismatch) {
      return std::unexpected(configure_error(embedded->file_name + " bytes do not match " +
                                             content_type));
    }
    return {};
  }
  const std::string& target = std::get<LinkedMedia>(source).target;
  bool clean = !target.empty();
  for (char c : target) {
    const auto byte = static_cast<unsigned char>(c);
    clean = clean && byte >= 32 && byte != 127;
  }
  if (!clean) {
    return std::unexpected(
        configure_error("linked target must be non-empty and contain no control characters"));
  }
  return {};
}

}  // namespace quarn::core
