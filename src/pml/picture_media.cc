// The media summary of a picture: which relationship names its movie or
// sound, the poster and the trim times, derived from its p:nvPicPr.
#include <charconv>
#include <cmath>
#include <limits>
#include <string>

#include "opc/ascii_case.hh"
#include "pml/namespaces.hh"
#include "pml/shape_readers.hh"
#include "pml/shape_reading.hh"
#include "xml/attributes.hh"
#include "xml/decode.hh"

namespace quarn::pml {

namespace {

// Compared byte for byte with the uri of a p:ext, so the same identifier in lower case does not
// match.
constexpr std::string_view kPictureMediaMediaExtensionUri = "{DAA4B4D4-6D71-4841-9C94-3DE7FCFB9230}";

// Finds an attribute by local name and namespace, so the prefix need not be r. An absent attribute
// is an empty optional, not an error.
Result<std::optional<std::string>> read_relationship_attribute(const xml::StartTag& tag,
                                                               const NamespaceScope& scope,
                                                               std::string_view local) {
  for (xml::Attributes it(tag);;) {
    auto a = it.next();
    if (!a) return std::unexpected(Error(a.error()));
    if (!*a) return std::optional<std::string>();
    if (local_name((*a)->name) != local) continue;
    auto uri = xml::resolve_attribute_namespace(scope, (*a)->name);
    if (!uri || *uri != kRelationshipsNs) continue;
    std::string scratch;
    auto v = xml::decode_attribute((*a)->raw_value, scratch);
    if (!v) return std::unexpected(Error(v.error()));
    // Copied into an owned string because the decoded view may point into scratch, which dies with
    // this iteration.
    return std::optional<std::string>(std::string(*v));
  }
}

// What one p14:media supplies. The ids list holds its relationship ids without repeats, the
// embedded one first; the kind inside reference is provisional until the caller sets it.
struct MediaExtension {
  std::optional<std::uint64_t> trim_start, trim_end;
  std::optional<MediaReference> reference;
  std::vector<std::string> ids;
};

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// A trim time: a decimal number of milliseconds as writers of floating-point
// text produce it ("1500", "1.5e3", "2.5"), rounded half away from zero.
// Words for infinity and not-a-number parse, then fail the range check, as
// do negative values and values above 2^64; 2^64 itself is held as the
// largest 64-bit value.
Result<std::uint64_t> parse_trim_ms(std::string_view name, std::string_view value) {
  const auto invalid_text = [&] {
    return xml::invalid_value_error("invalid p14:trim " + std::string(name) + " value " + std::string(value));
  };
  const auto out_of_range = [&] {
    return xml::invalid_value_error("p14:trim " + std::string(name) + " value is out of range");
  };
  std::string_view body = value;
  bool negative = false;
  if (!body.empty() && (body[0] == '+' || body[0] == '-')) {
    negative = body[0] == '-';
    body.remove_prefix(1);
  }
  // Tested before the digit scan, which would find no digits in these words and report invalid
  // text instead of a range error.
  if (opc::ascii_iequal(body, "inf") || opc::ascii_iequal(body, "infinity") || opc::ascii_iequal(body, "nan"))
    return std::unexpected(out_of_range());
  // digits [. digits] or . digits, then an optional exponent.
  std::size_t i = 0, digits = 0;
  // The value is 0.d times ten to this power, with d starting at the first non-zero digit: "1500"
  // gives 4, "2.5" gives 1 and "0.002" gives -2. It is needed only when the conversion leaves the
  // range of a double.
  std::int64_t magnitude = 0;  // decimal exponent of the leading non-zero digit, before the exponent part
  bool seen_nonzero = false;
  while (i < body.size() && is_digit(body[i])) {
    if (seen_nonzero || body[i] != '0') {
      seen_nonzero = true;
      ++magnitude;
    }
    ++i, ++digits;
  }
  if (i < body.size() && body[i] == '.') {
    ++i;
    while (i < body.size() && is_digit(body[i])) {
      if (!seen_nonzero) {
        if (body[i] != '0') seen_nonzero = true;
        else --magnitude;
      }
      ++i, ++digits;
    }
  }
  // Refuses an empty value, a lone sign and a lone point.
  if (digits == 0) return std::unexpected(invalid_text());
  std::int64_t exponent = 0;
  if (i < body.size() && (body[i] == 'e' || body[i] == 'E')) {
    ++i;
    bool exponent_negative = false;
    if (i < body.size() && (body[i] == '+' || body[i] == '-')) exponent_negative = body[i++] == '-';
    std::size_t start = i;
    while (i < body.size() && is_digit(body[i])) {
      // Growth stops once the value reaches 100000, so it never passes 999999 and cannot overflow.
      // Further digits are still consumed, so the check for trailing text stays correct.
      if (exponent < 100000) exponent = exponent * 10 + (body[i] - '0');  // saturates far past any double
      ++i;
    }
    // An exponent mark without digits, as in "1e" or "1e+", is invalid text.
    if (i == start) return std::unexpected(invalid_text());
    if (exponent_negative) exponent = -exponent;
  }
  if (i != body.size()) return std::unexpected(invalid_text());
  // Must come before the sign check, so that "-0.0" gives zero and is not refused as negative.
  if (!seen_nonzero) return std::uint64_t{0};  // zero, negative zero included
  if (negative) return std::unexpected(out_of_range());
  double number = 0;
  // Parses the text after the sign, since from_chars does not accept a leading plus.
  auto [end, ec] = std::from_chars(body.data(), body.data() + body.size(), number);
  if (end != body.data() + body.size()) return std::unexpected(invalid_text());
  if (ec == std::errc::result_out_of_range) {
    // Past the range of a double: huge is out of range, tiny rounds to zero.
    if (magnitude + exponent > 0) return std::unexpected(out_of_range());
    return std::uint64_t{0};
  }
  constexpr double kTwoTo64 = 18446744073709551616.0;
  if (!std::isfinite(number) || number > kTwoTo64) return std::unexpected(out_of_range());
  double rounded = std::round(number);
  // Converting 2^64 to a 64-bit integer would be undefined, so it is caught before the cast.
  if (rounded >= kTwoTo64) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(rounded);
}

// The unprefixed st and end of a p14:trim; other attributes are ignored.
Result<void> read_trim(const xml::StartTag& tag, MediaExtension& ext) {
  for (xml::Attributes it(tag);;) {
    auto a = it.next();
    if (!a) return std::unexpected(Error(a.error()));
    if (!*a) return {};
    std::string_view name = (*a)->name;
    // The whole name is compared, so a prefixed attribute such as x:st is passed over.
    if (name != "st" && name != "end") continue;
    std::string scratch;
    auto v = xml::decode_attribute((*a)->raw_value, scratch);
    if (!v) return std::unexpected(Error(v.error()));
    auto ms = parse_trim_ms(name, *v);
    if (!ms) return std::unexpected(ms.error());
    (name == "st" ? ext.trim_start : ext.trim_end) = *ms;
  }
}

// Reads the first p14:media child of one p:ext. An empty optional means there was none; a
// p14:media without relationship ids still yields an extension, which may carry trim times.
Result<std::optional<MediaExtension>> read_media_extension(std::string_view xml,
                                                           const NamespaceScope& scope) {
  FragmentWalker walk(xml);
  auto root = walk.root(scope);
  if (!root) return std::unexpected(root.error());
  if (!*root || (*root)->kind == xml::EventKind::kEmpty) return std::optional<MediaExtension>();
  for (;;) {
    auto node = walk.next("closing p:ext");
    if (!node) return std::unexpected(node.error());
    if (node->kind == ChildNode::Kind::End) return std::optional<MediaExtension>();
    if (!node->is(kPowerPoint2010Ns, "media")) continue;
    MediaExtension ext;
    auto embed = read_relationship_attribute(node->event.tag(), node->scope, "embed");
    if (!embed) return std::unexpected(embed.error());
    auto link = read_relationship_attribute(node->event.tag(), node->scope, "link");
    if (!link) return std::unexpected(link.error());
    // A link outranks an embed when both are present. Video is a stand-by value that
    // read_media_attachment overwrites with the kind it found.
    if (*link) {
      ext.reference = MediaReference{MediaLinkKind::Link, **link, std::nullopt, MediaKind::Video};
    } else if (*embed) {
      ext.reference = MediaReference{MediaLinkKind::Embed, **embed, std::nullopt, MediaKind::Video};
    }
    if (*embed) ext.ids.push_back(**embed);
    // Embed rId3 with link rId4 lists both, in that order; embed and link both rId3 list it once.
    if (*link && (!*embed || **link != **embed)) ext.ids.push_back(**link);
    if (node->event.kind == xml::EventKind::kStart) {
      FragmentWalker media(node->xml);
      // The element is walked again from its own tag, so it starts from the scope of the enclosing
      // p:ext, and prefixes declared further out still resolve.
      auto mroot = media.root(walk.root_scope());
      if (!mroot) return std::unexpected(mroot.error());
      bool have_trim = false;
      for (;;) {
        auto child = media.next("closing p14:media");
        if (!child) return std::unexpected(child.error());
        if (child->kind == ChildNode::Kind::End) break;
        if (!child->is(kPowerPoint2010Ns, "trim")) continue;
        if (have_trim) return std::unexpected(xml::invalid_value_error("p14:media has more than one p14:trim child"));
        have_trim = true;
        if (auto r = read_trim(child->event.tag(), ext); !r) return std::unexpected(r.error());
      }
    }
    return std::optional<MediaExtension>(std::move(ext));
  }
}

}  // namespace

// Walks p:nvPicPr to its first p:nvPr, then collects the audio or video element and the media
// extension in one pass, in whichever order they come. The two are combined after the loop. A
// picture without media gives an empty attachment.
Result<MediaAttachment> read_media_attachment(std::string_view xml, const NamespaceScope& scope) {
  MediaAttachment out;
  FragmentWalker walk(xml);
  auto root = walk.root(scope);
  if (!root) return std::unexpected(root.error());
  if (!*root || (*root)->kind == xml::EventKind::kEmpty) return out;
  std::optional<ChildNode> nvpr;
  for (;;) {
    auto node = walk.next("closing p:nvPicPr");
    if (!node) return std::unexpected(node.error());
    if (node->kind == ChildNode::Kind::End) break;
    if (node->is(kPresentationMlNs, "nvPr")) {
      nvpr = std::move(*node);
      break;
    }
  }
  if (!nvpr || nvpr->event.kind == xml::EventKind::kEmpty) return out;
  FragmentWalker inner(nvpr->xml);
  auto iroot = inner.root(walk.root_scope());
  if (!iroot) return std::unexpected(iroot.error());
  std::optional<MediaKind> kind;
  std::optional<MediaExtension> extension;
  for (;;) {
    auto node = inner.next("closing p:nvPr");
    if (!node) {
      // The pass ends at the end of the input as well.
      if (node.error().kind() == Error::Kind::MissingElement) break;
      return std::unexpected(node.error());
    }
    if (node->kind == ChildNode::Kind::End) break;
    if (node->kind != ChildNode::Kind::Element) continue;
    bool video = node->is(kDrawingMlNs, "videoFile");
    bool audio = node->is(kDrawingMlNs, "audioFile");
    if (video || audio) {
      // One audio and one video element also count as two attachments and are refused.
      if (kind)
        return std::unexpected(
            xml::invalid_value_error("picture has more than one audio or video attachment"));
      kind = video ? MediaKind::Video : MediaKind::Audio;
      auto link = read_relationship_attribute(node->event.tag(), node->scope, "link");
      if (!link) return std::unexpected(link.error());
      out.file_link = std::move(*link);
      continue;
    }
    // Once an extension has been read, later lists are skipped.
    if (node->is(kPresentationMlNs, "extLst") && !extension &&
        node->event.kind == xml::EventKind::kStart) {
      FragmentWalker list(node->xml);
      auto lroot = list.root(inner.root_scope());
      if (!lroot) return std::unexpected(lroot.error());
      for (;;) {
        auto ext = list.next("closing p:extLst");
        if (!ext) return std::unexpected(ext.error());
        if (ext->kind == ChildNode::Kind::End) break;
        if (!ext->is(kPresentationMlNs, "ext") || ext->event.kind != xml::EventKind::kStart)
          continue;
        auto uri = xml::find_attribute_value(ext->event.tag(), "uri");
        if (!uri) return std::unexpected(uri.error());
        if (!*uri || **uri != kPictureMediaMediaExtensionUri) continue;
        auto media = read_media_extension(ext->xml, list.root_scope());
        if (!media) return std::unexpected(media.error());
        // A matching p:ext without p14:media ends this list's scan but
        // leaves a later p:extLst free to supply the extension.
        extension = std::move(*media);
        break;
      }
    }
  }
  // Without an audio or video element the extension is dropped as well, although errors found
  // while reading it have already been returned.
  if (!kind) return MediaAttachment{};
  // The extension decides the main reference. With a file link rId2 and an embed rId3, the
  // reference is the embed rId3 while file_link keeps rId2.
  if (extension && extension->reference) {
    out.reference = extension->reference;
  } else if (out.file_link) {
    out.reference = MediaReference{MediaLinkKind::Link, *out.file_link, std::nullopt, *kind};
  }
  if (out.reference) out.reference->kind = *kind;
  // Trim times and ids are taken over even if the extension named no relationship and the file
  // link supplied the reference.
  if (extension) {
    out.trim_start_ms = extension->trim_start;
    out.trim_end_ms = extension->trim_end;
    out.extension_relationship_ids = extension->ids;
  }
  return out;
}

}  // namespace quarn::pml
