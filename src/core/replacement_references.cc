/*
 * Decides whether each relationship reference in replacement XML may stand, by following it from
 * the attribute to the owner's relationship and on to the target part's bytes. The element and
 * attribute give a reference either a typed role, which demands one relationship type, or an
 * opaque one, which passes only if the current XML made the identical reference. Internal targets
 * are then read with the slide, image, chart or media checks of their type. The current references
 * and the stored package serve as the record of what the owner already had, which lets inherited
 * oddities through while additions meet the full checks. The first refusal ends the run.
 */
#include "core/replacement_references.hh"

#include <algorithm>
#include <optional>
#include <set>
#include <string>

#include "chart/chart_space.hh"
#include "chart/error.hh"
#include "chart/namespaces.hh"
#include "core/content_types.hh"
#include "core/package_relations.hh"
#include "core/replacement_structure.hh"
#include "media/media_type.hh"
#include "media/picture_decode_probe.hh"
#include "opc/ascii_case.hh"
#include "pml/namespaces.hh"
#include "pml/slide_reader.hh"

namespace quarn::core {
namespace {

constexpr std::string_view kRelBase = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
// These strings must live as long as the program: expected_type hands out views into them.
const std::string kReplacementReferencesHyperlinkType = std::string(kRelBase) + "hyperlink";
const std::string kReplacementReferencesSlideType = std::string(kRelBase) + "slide";
const std::string kReplacementReferencesImageType = std::string(kRelBase) + "image";
const std::string kChartType = std::string(kRelBase) + "chart";
const std::string kAudioType = std::string(kRelBase) + "audio";
const std::string kVideoType = std::string(kRelBase) + "video";

constexpr std::string_view kChartContentType =
    "application/vnd.openxmlformats-officedocument.drawingml.chart+xml";

PresentationError replacement_references_refuse(std::string reason) {
  return PresentationError::shape_mutation("replace XML", std::move(reason));
}

// Serves only the exemption for empty link ids. The typed link roles are listed separately in
// expected_type, where hlinkHover does not appear.
bool is_link_element(const RelationshipReference& r) {
  return r.element_namespace == pml::kDrawingMlNs &&
         (r.element_local == "hlinkClick" || r.element_local == "hlinkHover" ||
          r.element_local == "hlinkMouseOver");
}

// The relationship type a typed role requires, or none for an opaque role.
std::optional<std::string_view> expected_type(const RelationshipReference& r) {
  // No result does not refuse the reference; it moves the decision to check_reference, which then
  // looks for an identical one in the current XML. An element the table lacks can thus be kept but
  // not newly added.
  const std::string_view a = r.attribute_local;
  if (r.element_namespace == chart::kChartNs) {
    if (r.element_local == "chart" && a == "id") return kChartType;
    return std::nullopt;
  }
  if (r.element_namespace != pml::kDrawingMlNs) return std::nullopt;
  const std::string_view e = r.element_local;
  if ((e == "hlinkClick" || e == "hlinkMouseOver") && a == "id") {
    // Only this exact action asks for a slide. An absent action, or any other one, asks for a
    // hyperlink, so the same id can be right or wrong depending on the action beside it.
    return r.action == "ppaction://hlinksldjump" ? std::string_view(kReplacementReferencesSlideType)
                                                  : std::string_view(kReplacementReferencesHyperlinkType);
  }
  if (e == "blip" && (a == "embed" || a == "link")) return kReplacementReferencesImageType;
  if ((e == "audioFile" || e == "wavAudioFile") && (a == "link" || a == "embed")) return kAudioType;
  if (e == "videoFile" && a == "link") return kVideoType;
  return std::nullopt;
}

// Compares all five fields, so a known id moved to another element, or given another action,
// counts as new.
bool among(const std::vector<RelationshipReference>& list, const RelationshipReference& r) {
  return std::ranges::find(list, r) != list.end();
}

// The content types an image format may be stored under: its own, and the
// aliases other writers use for the same format.
bool image_content_type_fits(media::ImageFormat format, std::string_view content_type) {
  // Content types are matched without regard to letter case, so "Image/PNG" fits a PNG.
  auto is = [&](std::string_view t) { return opc::ascii_iequal(content_type, t); };
  if (is(media::image_content_type(format))) return true;
  switch (format) {
    case media::ImageFormat::kEmf: return is("image/x-emf");
    case media::ImageFormat::kWmf: return is("image/x-wmf");
    case media::ImageFormat::kJpeg: return is("image/jpg");
    case media::ImageFormat::kBmp: return is("image/x-bmp");
    default: return false;
  }
}

// The formats handed on to the picture probe. EMF and WMF are recognized and have fitting content
// types, yet are absent here, so a newly added one is refused.
bool checkable(media::ImageFormat format) {
  using F = media::ImageFormat;
  return format == F::kPng || format == F::kJpeg || format == F::kGif || format == F::kBmp ||
         format == F::kTiff;
}

// Holds references and views only, so it must not outlive the call that fills it. `held` supplies
// raw part bytes, `built` produces a package on demand for parts written from models, and `stored`
// is what unchanged media is compared with.
struct Context {
  const std::vector<RelationshipReference>& current;
  const opc::OpcPackage& held;
  const BuiltPackage& built;
  std::string_view owner_part;
  const opc::RelationshipSet& relationships;
  const opc::OpcPackage& stored;
};

// Whether an image is the owner's unchanged media: the same relationship,
// target part, bytes and content type as stored, referenced the same way
// before.
bool unchanged_owned_media(const Context& c, const RelationshipReference& r,
                           const opc::Relationship& rel, std::string_view target,
                           std::string_view bytes, std::optional<std::string_view> content_type) {
  if (!among(c.current, r)) return false;
  const opc::RelationshipSet* stored_set = opc::part_relationships(c.stored, c.owner_part);
  if (stored_set == nullptr) return false;
  auto same = std::ranges::find_if(stored_set->relationships,
                                   [&](const opc::Relationship& s) { return s.id == rel.id; });
  if (same == stored_set->relationships.end()) return false;
  // Finding the id is not enough: the relationship may have been pointed at another part under the
  // same id, and then the image has to be checked as new.
  if (same->rel_type != rel.rel_type || same->target != rel.target || same->target_mode != rel.target_mode) {
    return false;
  }
  // Compares the content as well as the name, since a part can keep its name while its bytes are
  // replaced.
  auto stored_bytes = opc::part_bytes(c.stored, target);
  if (!stored_bytes || *stored_bytes != bytes) return false;
  // Both sides may lack a content type, and that counts as equal: a picture stored without one can
  // stay.
  return opc::content_type_of(c.stored.content_types, target) == content_type;
}

Result<void> check_internal_target(const Context& c, const RelationshipReference& r,
                                   const opc::Relationship& rel, bool typed) {
  // Parts written from models (slides, charts) are read as a build would
  // write them; every other part's bytes are the held ones.
  const opc::OpcPackage* package = &c.held;
  // The build is asked for only here, so references to images and other media do not pay for it or
  // fail on its errors.
  if (rel.rel_type == kReplacementReferencesSlideType || rel.rel_type == kChartType) {
    auto built = c.built();
    if (!built) return std::unexpected(std::move(built.error()));
    package = *built;
  }
  std::string target;
  // A typed role goes through related_part_name with the relationship's type. An opaque role has
  // no required type, so its target is only resolved against the owner part's name.
  if (typed) {
    auto related = related_part_name(*package, c.owner_part, rel.id, rel.rel_type);
    if (!related) return std::unexpected(std::move(related.error()));
    target = std::move(*related);
  } else {
    target = opc::resolve_relationship_target(c.owner_part, rel.target);
  }
  auto buffer = opc::part_buffer(*package, target);
  if (!buffer) return std::unexpected(PresentationError::missing_part(target));
  // This is a view into `buffer`, which has to stay alive until the last check below is done.
  const std::string_view bytes = *buffer;
  const auto content_type = opc::content_type_of(package->content_types, target);

  if (rel.rel_type == kReplacementReferencesSlideType) {
    // A part without a content type is refused here too, because an empty optional never equals
    // the constant.
    if (content_type != kSlideContentType) {
      return std::unexpected(replacement_references_refuse("slide relationship requires actual slide content type"));
    }
    // The root is checked before the slide reader runs: it must be sld in the PresentationML
    // namespace, whatever the content type claims.
    if (auto shape = parse_replacement_xml(bytes, pml::kPresentationMlNs, "sld"); !shape) return shape;
    if (auto slide = pml::parse_slide_part(pml::SharedBytes(buffer, 0, buffer->size())); !slide) {
      return std::unexpected(replacement_references_refuse(xml::to_string(slide.error())));
    }
    return {};
  }
  if (rel.rel_type == kReplacementReferencesImageType) {
    // A picture the owner already holds, left as it is, is the file's own:
    // mislabelled (other writers label EMF as WMF), in a format no check
    // knows, or a photo beyond the decode bound, it must not make every
    // later replacement of its slide fail, nor be decoded again at each
    // one. Only a reference the replacement adds or moves is checked.
    if (unchanged_owned_media(c, r, rel, target, bytes, content_type)) return {};
    // The format comes from the bytes, and the declared type must agree with it: JPEG bytes pass
    // as image/jpeg or image/jpg and are refused as image/png.
    auto format = media::sniff_image_type(bytes);
    if (!format) return std::unexpected(replacement_references_refuse("image target format is not recognized"));
    if (!content_type || !image_content_type_fits(*format, *content_type)) {
      return std::unexpected(replacement_references_refuse("image target content type does not match its actual format"));
    }
    if (!checkable(*format)) {
      return std::unexpected(replacement_references_refuse(
          "new unsupported image format cannot be checked, only an exact original owned media "
          "fact may be preserved"));
    }
    // The probe returns a reason when it refuses the picture and nothing when it accepts, so a
    // filled result is the failure.
    if (auto refused = media::probe_picture(bytes, *format)) return std::unexpected(replacement_references_refuse(std::string(*refused)));
    return {};
  }
  if (rel.rel_type == kChartType) {
    if (content_type != kChartContentType) {
      return std::unexpected(replacement_references_refuse("chart relationship requires actual chart content type"));
    }
    // Same order as for slides: first the chartSpace root, then the full chart reader, whose error
    // text becomes the reason.
    if (auto shape = parse_replacement_xml(bytes, chart::kChartNs, "chartSpace"); !shape) return shape;
    if (auto space = chart::read_chart_space(bytes); !space) {
      return std::unexpected(replacement_references_refuse(chart::to_string(space.error())));
    }
    return {};
  }
  if (rel.rel_type == kAudioType || rel.rel_type == kVideoType) {
    if (!content_type) return std::unexpected(replacement_references_refuse("media target has no content type"));
    // Both family names are six characters long, which is where the length test and the prefix
    // below get their 6. "audio/mpeg" fits an audio relationship and fails a video one, before the
    // bytes are classified.
    const std::string_view family = rel.rel_type == kAudioType ? "audio/" : "video/";
    const bool fits = content_type->size() >= 6 &&
                      opc::ascii_iequal(content_type->substr(0, 6), family) &&
                      media::classify_media_mime_type(bytes, *content_type) ==
                          media::MediaMimeVerdict::kSupportedMatch;
    if (!fits) return std::unexpected(replacement_references_refuse("media relationship requires supported actual content and mode"));
    return {};
  }
  // Other relationship types get here only through an opaque role found in the current XML, so it
  // is enough that the target part exists.
  return {};
}

Result<void> check_reference(const Context& c, const RelationshipReference& r) {
  // PowerPoint writes empty link ids on media pictures and macro actions;
  // kept as they were, they carry nothing to check.
  if (is_link_element(r) && r.attribute_local == "id" && r.id.empty() && among(c.current, r)) return {};

  // Ids are compared exactly. An empty id that missed the exemption above is looked up like any
  // other and normally ends as absent.
  auto found = std::ranges::find_if(c.relationships.relationships,
                                    [&](const opc::Relationship& rel) { return rel.id == r.id; });
  if (found == c.relationships.relationships.end()) {
    return std::unexpected(replacement_references_refuse("relationship " + r.id + " is absent from owner part " +
                                  std::string(c.owner_part)));
  }
  const opc::Relationship& rel = *found;
  const auto expected = expected_type(r);
  // A typed role needs the right type even if the reference was there before, while an opaque role
  // needs only to have been there. A blip whose embed names a hyperlink relationship is refused.
  if (expected ? rel.rel_type != *expected : !among(c.current, r)) {
    return std::unexpected(replacement_references_refuse("relationship type or opaque source role is unsupported"));
  }
  const bool external = opc::relationship_is_external(rel);
  if (rel.rel_type == kReplacementReferencesHyperlinkType) {
    // A link into the document itself (a bookmark such as "#_ftn1", stored
    // without a target mode) that the owner already used this way is the
    // file's own: it must not make every later replacement of it fail.
    if ((!external || rel.target.empty()) && !among(c.current, r)) {
      return std::unexpected(replacement_references_refuse("hyperlink relationship requires a nonempty external target"));
    }
    return {};
  }
  // An external target has no part to read, so a linked picture, sound or video passes on its type
  // alone. An embed attribute, a slide or a chart needs content inside the package and is refused.
  if (external) {
    if (r.attribute_local == "embed" || rel.rel_type == kReplacementReferencesSlideType || rel.rel_type == kChartType) {
      return std::unexpected(replacement_references_refuse("embedded media, slide and chart relationships require internal targets"));
    }
    return {};
  }
  return check_internal_target(c, r, rel, expected.has_value());
}

}  // namespace

// Only the replacement's references are walked; those it drops are not examined. `current` is
// consulted for what was there before, so passing an empty list makes every reference count as
// new.
Result<void> check_replacement_references(const std::vector<RelationshipReference>& current,
                                          const std::vector<RelationshipReference>& replacement,
                                          const opc::OpcPackage& held, const BuiltPackage& built,
                                          std::string_view owner_part,
                                          const opc::RelationshipSet* owner_relationships,
                                          const opc::OpcPackage& stored) {
  // Stands in for an owner without relationships, so that every lookup finds nothing. It is static
  // because the context keeps a reference to it.
  static const opc::RelationshipSet kNone;
  const Context context{current, held, built, owner_part,
                        owner_relationships != nullptr ? *owner_relationships : kNone, stored};
  // A target reached by several references is checked once.
  std::set<std::string> checked;
  for (const RelationshipReference& r : replacement) {
    // The key covers the whole reference and not just its target, so one part used in two roles is
    // checked for each. The '\1' is written only when an action exists, which keeps an empty
    // action apart from a missing one; leaving it out would let one skip the other's check.
    std::string key = r.element_namespace + '\0' + r.element_local + '\0' + r.attribute_local +
                      '\0' + r.id + (r.action ? '\1' + *r.action : std::string());
    if (!checked.insert(std::move(key)).second) continue;
    if (auto done = check_reference(context, r); !done) return done;
  }
  return {};
}

}  // namespace quarn::core
