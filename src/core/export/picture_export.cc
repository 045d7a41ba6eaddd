#include "core/export/picture_export.hh"

#include <optional>

#include "core/picture_image.hh"
#include "core/export/text_export.hh"
#include "core/shape_readouts.hh"
#include "media/media_type.hh"
#include "media/picture_decode_probe.hh"
#include "opc/base64.hh"
#include "opc/crypto.hh"
#include "pml/shape_id.hh"

namespace quarn::core {
namespace {

// The picture kinds the export carries, as browsers show them, with their
// asset extensions. EMF and WMF browsers do not show; SVG is a document
// that may run script (script elements, event attributes, foreignObject),
// which whoever publishes the export would serve from their own site.
std::optional<std::string_view> carried_extension(media::ImageFormat format) {
  switch (format) {
    case media::ImageFormat::kPng: return "png";
    case media::ImageFormat::kJpeg: return "jpg";
    case media::ImageFormat::kGif: return "gif";
    case media::ImageFormat::kBmp: return "bmp";
    case media::ImageFormat::kTiff: return "tiff";
    case media::ImageFormat::kWebp: return "webp";
    default: return std::nullopt;
  }
}

// Whether the bounded decode can vouch for the kind; WebP it cannot read
// at all.
bool probed(media::ImageFormat format) { return format != media::ImageFormat::kWebp; }

std::string replace_all(std::string text, std::string_view from, std::string_view to) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (from.size() == 1 && c == from[0]) {
      out.append(to);
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

std::string lowercase_hex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
  }
  return out;
}

Result<void> export_picture(SemanticExporter& exporter, uint64_t slide, const pml::ShapeElement& picture,
                            std::string_view path) {
  const std::string where(path);
  const std::optional<uint32_t> id = pml::parse_shape_id_attribute(picture);
  if (!id) return std::unexpected(html_error(where, "picture has no owned id"));
  const pml::PictureShape* pic = picture.pic();
  if (pic && (!pic->blip_fill || !pic->blip_fill->blip || !pic->blip_fill->blip->embed)) {
    // A linked picture has nothing the export could carry.
    exporter.diagnose(path, "picture " + std::to_string(*id) + " has no embedded image");
    return {};
  }
  // The element in hand is read, not the shape its id finds: copied shapes
  // often share an id, and the id would then name none of them.
  const PartOwnerKind owner{PartOwnerType::kSlide, slide};
  auto image = pic ? read_element_image(*exporter.presentation, owner, *pic, *id)
                   : read_picture_image(*exporter.presentation, owner, *id);
  if (!image) {
    // An image relationship that names no part, a part that is not there,
    // or another kind of part, leaves nothing to show; the rest of the deck
    // still exports.
    const PresentationError& error = image.error();
    if (error.get<error_fields::MissingPart>() || error.get<error_fields::MissingRelationship>() ||
        error.get<error_fields::WrongRelationshipType>() || error.get<error_fields::ExternalRelationship>()) {
      exporter.diagnose(path, "picture image omitted: " + error.message());
      return {};
    }
    return std::unexpected(std::move(image.error()));
  }
  // The picture of a movie or sound only stands for its media; its lines
  // say so.
  const bool poster = pic && (pic->media.reference || pic->media.file_link ||
                              !pic->media.extension_relationship_ids.empty());
  const std::string what = poster ? "media poster image" : "picture image";
  // The bytes say what the picture is, whatever its part's content type
  // claims: a browser shows them by what they are.
  const std::optional<media::ImageFormat> format = media::sniff_image_type(image->bytes);
  if (!format) {
    exporter.diagnose(path, what + " omitted: invalid picture bytes in " + image->part_name);
    return {};
  }
  const std::optional<std::string_view> extension = carried_extension(*format);
  if (!extension) {
    exporter.diagnose(path, what + " omitted: unsupported picture media type in " + image->part_name);
    return {};
  }
  if (probed(*format)) {
    auto verdict = exporter.picture_verdicts.find(image->part_name);
    if (verdict == exporter.picture_verdicts.end()) {
      verdict =
          exporter.picture_verdicts.emplace(image->part_name, media::probe_picture(image->bytes, *format)).first;
    }
    // A picture the bounded decode does not vouch for (damaged, cut short,
    // or too large to check) is still carried as the deck holds it, as
    // readers take it; one picture never stops the export.
    if (verdict->second) {
      exporter.diagnose(path, what + " " + image->part_name + " written as it is: " + std::string(*verdict->second));
    }
  }
  const std::string_view content_type = media::image_content_type(*format);
  // The source is made of characters HTML never escapes (a picture media
  // type, Base64 or lowercase hex digits), so it is written as it is.
  std::string_view source;
  std::string named;
  if (exporter.options.inline_images) {
    auto cached = exporter.inline_sources.find(image->part_name);
    if (cached == exporter.inline_sources.end()) {
      cached = exporter.inline_sources
                   .emplace(image->part_name,
                            "data:" + std::string(content_type) + ";base64," + opc::encode_base64(image->bytes))
                   .first;
    }
    source = cached->second;
  } else {
    const opc::Sha256Digest digest = opc::sha256(image->bytes);
    named = "image-" + lowercase_hex(opc::digest_bytes(digest)) + "." + std::string(*extension);
    if (!exporter.asset_index.contains(named)) {
      exporter.asset_index.emplace(named, exporter.assets.size());
      exporter.assets.push_back({named, std::string(image->bytes)});
    }
    source = named;
  }
  const std::string alt = read_shape_alt_text(picture).value_or("");
  const std::string title = read_shape_alt_title(picture).value_or("");
  std::string& out = exporter.output;
  if (exporter.html()) {
    out.append("<img src=\"").append(source);
    out.append("\" alt=\"").append(escape_html_text(alt));
    out.append("\" title=\"").append(escape_html_text(title)).append("\" />\n");
  } else {
    std::string alt_text = replace_all(escape_markdown_run_text(alt), "\n", "&#10;");
    std::string title_text = escape_html_text(title);
    title_text = replace_all(std::move(title_text), "\n", "&#10;");
    title_text = replace_all(std::move(title_text), "\r", "&#13;");
    title_text = replace_all(std::move(title_text), "\\", "\\\\");
    out.append("![").append(alt_text).append("](<").append(source).append("> \"");
    out.append(title_text).append("\")\n\n");
  }
  return {};
}

}  // namespace quarn::core
