/*
 * Lists the embedded typefaces of a presentation and finds out, from the bytes, what each face's
 * part really contains. inventory_embedded_fonts follows every face from its relationship Id to a
 * part, and classify_font_part tells a bare font from a container and gives the range of usable
 * font data. A face that cannot be followed or used stays in the list with the fields found so
 * far; only too much decoded data fails the whole call. The remaining functions convert kinds and
 * formats to text and wrap errors for the embedding code.
 */
#include "core/embedded_font_inventory.hh"

#include <unordered_map>
#include <variant>

#include "core/eot_container.hh"
#include "core/font_face_check.hh"
#include "core/limits.hh"
#include "core/package_relations.hh"
#include "opc/content_types.hh"
#include "opc/part_name.hh"
#include "pml/embedded_font_list_edits.hh"

namespace quarn::core {
namespace {

// Indexed by the numeric value of FontFaceKind in both directions, so the order here must match
// the enumerators.
constexpr std::string_view kKindTexts[] = {"regular", "bold", "italic", "bold_italic"};

// What one part classified to, kept for every later face that reaches it.
struct ClassifiedPart {
  EmbeddedFaceFormat format = EmbeddedFaceFormat::kUnknown;
  // Set only when the part yields a usable face; otherwise the format alone is known.
  std::optional<SharedFontBytes> data;
};

}  // namespace

std::string_view embedded_face_format_text(EmbeddedFaceFormat format) {
  switch (format) {
    case EmbeddedFaceFormat::kEot: return "eot";
    case EmbeddedFaceFormat::kCompressedEot: return "compressed_eot";
    case EmbeddedFaceFormat::kSfnt: return "sfnt";
    case EmbeddedFaceFormat::kUnknown: break;
  }
  return "unknown";
}

std::string_view embedded_face_kind_text(pml::FontFaceKind kind) {
  return kKindTexts[static_cast<size_t>(kind)];
}

// The match is exact: "bold" gives a kind, "Bold" gives none.
std::optional<pml::FontFaceKind> parse_embedded_face_kind(std::string_view text) {
  for (size_t i = 0; i < std::size(kKindTexts); ++i) {
    if (kKindTexts[i] == text) return static_cast<pml::FontFaceKind>(i);
  }
  return std::nullopt;
}

// The face in the result is an offset and a length within bytes. A bare font of 5000 bytes gives
// offset 0 and length 5000; unreadable input gives the default result.
FontPartClass classify_font_part(std::string_view bytes) {
  if (validate_font_face_bytes(bytes)) {
    return {EmbeddedFaceFormat::kSfnt, std::pair<size_t, size_t>(0, bytes.size())};
  }
  if (bytes.size() < kMinEotContainerBytes) return {};
  auto container = read_eot_container(bytes);
  if (!container) return {};
  // Compressed data gets a format but no range, since the bytes are not a font as stored.
  if (container->flags & kEotCompressedFlag) return {EmbeddedFaceFormat::kCompressedEot, {}};
  FontPartClass result{EmbeddedFaceFormat::kEot, {}};
  // Subset or obfuscated data is not a face anyone can use as it stands.
  if (container->flags == 0 && validate_font_face_bytes(container->font_data)) {
    // The subtraction relies on font_data being a view into bytes, not a copy.
    const auto offset = static_cast<size_t>(container->font_data.data() - bytes.data());
    result.face = std::pair<size_t, size_t>(offset, container->font_data.size());
  }
  return result;
}

Result<std::vector<EmbeddedTypefaceRecord>> inventory_embedded_fonts(
    const opc::OpcPackage& package, std::string_view presentation_part_name,
    const pml::PresentationPart& part) {
  std::vector<EmbeddedTypefaceRecord> records;
  if (!part.embedded_fonts) return records;
  const opc::RelationshipSet* relationships =
      opc::part_relationships(package, presentation_part_name);
  // Two faces that reach the same part share one classification, so its size also counts once
  // towards the limit.
  std::unordered_map<std::string, ClassifiedPart> classified;  // by folded part name
  uint64_t decoded = 0;
  for (const auto& item : part.embedded_fonts->items) {
    const auto* entry = std::get_if<pml::EmbeddedFontEntry>(&item);
    if (!entry) continue;
    EmbeddedTypefaceRecord record{entry->typeface, {}, entry->panose, entry->pitch_family,
                                  entry->charset};
    for (size_t slot = 0; slot < entry->faces.size(); ++slot) {
      if (!entry->faces[slot]) continue;
      EmbeddedFaceRecord& face = record.faces.emplace_back();
      face.relationship_id = *entry->faces[slot];
      face.kind = static_cast<pml::FontFaceKind>(slot);
      const opc::Relationship* relationship =
          relationships ? opc::find_relationship_by_id(relationships->relationships,
                                                       face.relationship_id)
                        : nullptr;
      if (!relationship || relationship->rel_type != rel_type::kFont ||
          opc::relationship_is_external(*relationship)) {
        // The face keeps its Id and kind but has no part name, which shows where the lookup
        // stopped.
        continue;
      }
      face.part_name = opc::resolve_relationship_target(presentation_part_name,
                                                        relationship->target);
      opc::SharedBytes buffer = opc::part_buffer(package, *face.part_name);
      if (!buffer) continue;
      // Recorded before the content type check, so a part of the wrong type still reports its
      // size.
      face.stored_length = buffer->size();
      if (opc::content_type_of(package.content_types, *face.part_name) != kFontDataContentType) {
        continue;
      }
      auto [cached, fresh] = classified.try_emplace(opc::folded_part_name(*face.part_name));
      if (fresh) {
        FontPartClass found = classify_font_part(*buffer);
        cached->second.format = found.format;
        if (found.face) {
          // Adds usable font data only, once for each distinct part. Three parts of 100 MiB reach
          // 300 and fail, while three faces sharing one such part count 100.
          decoded += found.face->second;
          if (decoded > kMaxDecodedFontBytes) {
            return std::unexpected(invalid_font_embedding("decoded fonts exceed 256 MiB"));
          }
          // Refers to the part's buffer with a range, so later faces can take the same data from
          // the cache.
          cached->second.data = SharedFontBytes{buffer, found.face->first, found.face->second};
        }
      }
      face.format = cached->second.format;
      face.data = cached->second.data;
    }
    records.push_back(std::move(record));
  }
  return records;
}

PresentationError invalid_font_embedding(std::string message) {
  return PresentationError(error_fields::InvalidFontEmbedding{std::move(message)});
}

PresentationError font_embedding_error_from_parse(const xml::OxmlError& error) {
  return invalid_font_embedding(xml::to_string(error));
}

Result<std::optional<bool>> read_embed_true_type_fonts(const pml::AttributePairs& root_attributes) {
  auto value = pml::bool_attribute_in_pairs(root_attributes, "embedTrueTypeFonts");
  if (!value) return std::unexpected(font_embedding_error_from_parse(value.error()));
  return *value;
}

}  // namespace quarn::core
