// The media summary of a picture: which relationship names its movie or
// sound, the poster and the trim times, derived from its p:nvPicPr.
#include <string>

#include "pml/namespaces.hh"
#include "pml/shape_readers.hh"
#include "pml/shape_reading.hh"
#include "xml/attributes.hh"
#include "xml/decode.hh"

namespace quarn::pml {

namespace {

constexpr std::string_view kMediaExtensionUri = "{DAA4B4D4-6D71-4841-9C94-3DE7FCFB9230}";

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
    return std::optional<std::string>(std::string(*v));
  }
}

struct MediaExtension {
  std::optional<std::uint64_t> trim_start, trim_end;
  std::optional<MediaReference> reference;
  std::vector<std::string> ids;
};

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
    if (*link) {
      ext.reference = MediaReference{MediaLinkKind::Link, **link, std::nullopt, MediaKind::Video};
    } else if (*embed) {
      ext.reference = MediaReference{MediaLinkKind::Embed, **embed, std::nullopt, MediaKind::Video};
    }
    if (*embed) ext.ids.push_back(**embed);
    if (*link && (!*embed || **link != **embed)) ext.ids.push_back(**link);
    if (node->event.kind == xml::EventKind::kStart) {
      FragmentWalker media(node->xml);
      auto mroot = media.root(walk.root_scope());
      if (!mroot) return std::unexpected(mroot.error());
      for (;;) {
        auto child = media.next("closing p14:media");
        if (!child) return std::unexpected(child.error());
        if (child->kind == ChildNode::Kind::End) break;
        if (!child->is(kPowerPoint2010Ns, "trim")) continue;
        auto st = xml::root_attribute_value(child->xml, "st");
        auto end = xml::root_attribute_value(child->xml, "end");
        if (st) {
          auto v = xml::parse_integer<std::uint64_t>(*st);
          if (!v) return std::unexpected(xml::invalid_value_error("invalid p14:trim@st " + *st));
          ext.trim_start = *v;
        }
        if (end) {
          auto v = xml::parse_integer<std::uint64_t>(*end);
          if (!v) return std::unexpected(xml::invalid_value_error("invalid p14:trim@end " + *end));
          ext.trim_end = *v;
        }
        break;
      }
    }
    return std::optional<MediaExtension>(std::move(ext));
  }
}

}  // namespace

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
      if (kind)
        return std::unexpected(
            xml::invalid_value_error("picture has more than one audio or video attachment"));
      kind = video ? MediaKind::Video : MediaKind::Audio;
      auto link = read_relationship_attribute(node->event.tag(), node->scope, "link");
      if (!link) return std::unexpected(link.error());
      out.file_link = std::move(*link);
      continue;
    }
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
        if (!*uri || **uri != kMediaExtensionUri) continue;
        auto media = read_media_extension(ext->xml, list.root_scope());
        if (!media) return std::unexpected(media.error());
        extension = media->value_or(MediaExtension{});
        break;
      }
    }
  }
  if (!kind) return MediaAttachment{};
  if (extension && extension->reference) {
    out.reference = extension->reference;
  } else if (out.file_link) {
    out.reference = MediaReference{MediaLinkKind::Link, *out.file_link, std::nullopt, *kind};
  }
  if (out.reference) out.reference->kind = *kind;
  if (extension) {
    out.trim_start_ms = extension->trim_start;
    out.trim_end_ms = extension->trim_end;
    out.extension_relationship_ids = extension->ids;
  }
  return out;
}

}  // namespace quarn::pml
