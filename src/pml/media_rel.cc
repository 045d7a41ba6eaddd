/*
 * Points a picture's audio or video at new relationships by editing its serialized XML, and builds
 * new media pictures by writing XML and reading it. An edit first walks the text to the linked
 * file element and then, if the picture has extension ids, walks the result again to p14:media.
 * Each walk stops at its first match and splices that one tag. The second walk must start afresh,
 * because byte offsets hold only for the text they were read from. Both routes finish in
 * read_pic_element, and an existing picture is replaced only once that succeeds.
 */
#include "pml/media_rel.hh"

#include <algorithm>
#include <vector>

#include "pml/namespaces.hh"
#include "pml/shape_new.hh"
#include "pml/shape_reading.hh"
#include "pml/shape_tree.hh"
#include "xml/attributes.hh"
#include "xml/writer.hh"

namespace quarn::pml {

namespace {

// Compared byte for byte when the extension is looked up and written as it is into new pictures,
// so a picture built here is found again by a later edit.
constexpr std::string_view kMediaRelMediaExtensionUri = "{DAA4B4D4-6D71-4841-9C94-3DE7FCFB9230}";

// One open ancestor in the walk. `scope` already includes the element's own declarations, so its
// children start from it. `media_extension` is set by the second pass on a p:ext with the media
// uri and tested when a child of that element is visited.
struct MediaRelOpenElement {
  NamespaceScope scope;
  std::optional<std::string_view> ns;
  std::string_view local;
  bool media_extension = false;
};

// True only when the open elements are exactly these presentation names from the root down, so the
// same names at another depth do not match. Three names need four frames, counting the document
// frame.
bool path_is(const std::vector<MediaRelOpenElement>& open, std::initializer_list<std::string_view> locals) {
  // open[0] is the document frame.
  if (open.size() != locals.size() + 1) return false;
  std::size_t i = 1;
  for (std::string_view l : locals) {
    const auto& e = open[i++];
    if (!e.ns || *e.ns != kPresentationMlNs || e.local != l) return false;
  }
  return true;
}

// Replaces only the value of the link attribute. Attribute positions are relative to the tag and
// are shifted by the tag's offset: a tag at 200 whose value is at 20 with length 4 gives bytes 220
// up to 224.
Result<std::string> rewrite_media_file_link(std::string_view text, const xml::Event& ev,
                                            const NamespaceScope& scope, std::string_view id) {
  xml::StartTag tag = ev.tag();
  for (xml::Attributes it(tag);;) {
    auto a = it.next();
    if (!a) return std::unexpected(Error(a.error()));
    if (!*a) return std::unexpected(xml::missing_element_error("standard media relationship attribute"));
    if (local_name((*a)->name) != "link") continue;
    // Matching by namespace accepts a prefix other than r and passes over an unrelated attribute
    // that is also called link.
    auto uri = xml::resolve_attribute_namespace(scope, (*a)->name);
    if (!uri || *uri != kRelationshipsNs) continue;
    std::uint64_t pos = (*a)->value_pos, len = (*a)->raw_value.size();
    if (pos + len > tag.text.size()) return std::unexpected(xml::invalid_value_error("media relationship value is outside its tag"));
    std::uint64_t start = 0, end = 0;
    if (__builtin_add_overflow(ev.offset, pos, &start) || __builtin_add_overflow(start, len, &end))
      return std::unexpected(xml::invalid_value_error("media relationship range overflowed"));
    // Comparing the bytes in the computed range with the value the parser saw proves that the
    // offsets belong to this text before anything is cut.
    if (end > ev.offset + tag.text.size() || end > text.size() || text.substr(start, len) != (*a)->raw_value)
      return std::unexpected(xml::invalid_value_error("media relationship range did not match its tag"));
    std::string out(text.substr(0, start));
    xml::append_escaped_entities(out, id);
    out += text.substr(end);
    return out;
  }
}

// Drops the embed and link attributes of the relationships namespace and writes a single one back,
// because a change of kind changes the attribute's name as well as its value. With a Link source
// of rId7, a tag holding r:embed="rId3" ends up with r:link="rId7" alone.
Result<std::string> rewrite_media_extension_source(std::string_view text, const xml::Event& ev,
                                                   const NamespaceScope& scope, const MediaSource& source) {
  xml::StartTag tag = ev.tag();
  struct Range {
    std::size_t from, to;  // within the tag
  };
  std::vector<Range> ranges;
  std::optional<std::string> prefix;
  for (xml::Attributes it(tag);;) {
    auto a = it.next();
    if (!a) return std::unexpected(Error(a.error()));
    if (!*a) break;
    std::string_view l = local_name((*a)->name);
    if (l != "embed" && l != "link") continue;
    auto uri = xml::resolve_attribute_namespace(scope, (*a)->name);
    if (!uri || *uri != kRelationshipsNs) continue;
    // Reusing the prefix of the first old attribute keeps the new one in the relationships
    // namespace without another declaration.
    if (!prefix) prefix = std::string(xml::name_prefix((*a)->name));
    // The white space in front goes with the attribute, since the replacement brings its own
    // leading space.
    std::size_t from = (*a)->name_pos;
    while (from > 0 && (tag.text[from - 1] == ' ' || tag.text[from - 1] == '\t' ||
                        tag.text[from - 1] == '\n' || tag.text[from - 1] == '\r'))
      --from;
    std::size_t vpos = (*a)->value_pos;
    std::size_t vend = vpos + (*a)->raw_value.size();
    if (vpos == 0 || vend >= tag.text.size()) return std::unexpected(xml::invalid_value_error("media attribute range overflowed"));
    char q = tag.text[vpos - 1];
    if (q != '"' && q != '\'') return std::unexpected(xml::invalid_value_error("unquoted media attribute"));
    if (tag.text[vend] != q) return std::unexpected(xml::invalid_value_error("unterminated media attribute"));
    ranges.push_back({from, vend + 1});
  }
  if (ranges.empty()) return std::unexpected(xml::missing_element_error("p14:media relationship source attribute"));
  // The copy below only moves forward through the tag, so the ranges must ascend; an overlap then
  // shows as a start before `at`.
  std::sort(ranges.begin(), ranges.end(), [](const Range& a, const Range& b) { return a.from < b.from; });
  if (ev.offset + tag.text.size() > text.size()) return std::unexpected(xml::invalid_value_error("media start tag is out of range"));
  std::string copied;
  std::size_t at = 0;
  for (const auto& r : ranges) {
    if (r.from < at || r.to > tag.text.size()) return std::unexpected(xml::invalid_value_error("media attribute ranges overlap"));
    copied += tag.text.substr(at, r.from - at);
    at = r.to;
  }
  copied += tag.text.substr(at);
  // Searched from the back, because an attribute value may contain the same character unescaped
  // and the last one ends the tag.
  std::size_t gt = copied.rfind('>');
  if (gt == std::string::npos) return std::unexpected(xml::invalid_value_error("media start tag has no terminator"));
  // In a self-closing tag the attribute has to go in front of the slash.
  std::size_t insert = (gt > 0 && copied[gt - 1] == '/') ? gt - 1 : gt;
  std::string attr = " " + *prefix + ":" + (source.kind == MediaLinkKind::Link ? "link" : "embed") + "=\"";
  xml::append_escaped_entities(attr, source.relationship_id);
  attr += '"';
  copied.insert(insert, attr);
  std::string out(text.substr(0, ev.offset));
  out += copied;
  out += text.substr(ev.offset + tag.text.size());
  return out;
}

// Walks `text` keeping each open element's scope, namespace and local name,
// and hands every start or empty tag to `visit(ev, scope, ns, local, open,
// mark)`. A text `visit` returns ends the walk as the result; `mark` flags
// the element when it is pushed. Nothing when the walk reaches the end.
template <class Visit>
Result<std::optional<std::string>> rewrite_first_match(std::string_view text, Visit visit) {
  xml::Reader reader(text);
  // The document frame gives the root element an empty scope to inherit from, so the prefixes must
  // be declared within the text itself.
  std::vector<MediaRelOpenElement> open{{NamespaceScope{}, std::nullopt, {}, false}};
  for (;;) {
    auto ev = reader.next();
    if (!ev) return std::unexpected(Error(ev.error()));
    switch (ev->kind) {
      case xml::EventKind::kEof: return std::nullopt;
      case xml::EventKind::kEnd: open.pop_back(); break;
      case xml::EventKind::kStart:
      case xml::EventKind::kEmpty: {
        auto s = xml::child_namespace_scope(open.back().scope, ev->tag());
        if (!s) return std::unexpected(s.error());
        auto ns = xml::resolve_element_namespace(*s, ev->name());
        std::string_view local = local_name(ev->name());
        bool mark = false;
        // The visitor runs before the element is pushed, so `open` holds ancestors only and its
        // last entry is the parent.
        auto found = visit(*ev, *s, ns, local, open, mark);
        if (!found) return std::unexpected(found.error());
        if (*found) return found;
        // An empty element has no end event to pop it, so a frame pushed for it would stay and
        // spoil later path checks.
        if (ev->kind == xml::EventKind::kStart) open.push_back({std::move(*s), ns, local, mark});
        break;
      }
      default: break;
    }
  }
}

// Fits a rewriter's result to what a visitor returns: finished text ends the walk, and an error
// fails it.
Result<std::optional<std::string>> found(Result<std::string> text) {
  if (!text) return std::unexpected(text.error());
  return std::optional<std::string>(std::move(*text));
}

}  // namespace

Result<void> rewrite_picture_media_relationships(ShapeElement& element, std::string_view standard_id,
                                                 MediaSource extension) {
  PictureShape* pic = element.pic();
  if (!pic || !pic->media.reference) return std::unexpected(xml::missing_element_error("picture media"));
  if (!pic->media.file_link) return std::unexpected(xml::missing_element_error("standard media relationship"));
  auto text = picture_to_xml(*pic);
  if (!text) return std::unexpected(text.error());

  // Pass 1: the a:videoFile or a:audioFile directly in p:pic/p:nvPicPr/p:nvPr.
  auto first = rewrite_first_match(
      *text, [&](const xml::Event& ev, const NamespaceScope& scope, const auto& ns,
                 std::string_view local, const std::vector<MediaRelOpenElement>& open,
                 bool&) -> Result<std::optional<std::string>> {
        if (ns && *ns == kDrawingMlNs && (local == "videoFile" || local == "audioFile") &&
            path_is(open, {"pic", "nvPicPr", "nvPr"})) {
          return found(rewrite_media_file_link(*text, ev, scope, standard_id));
        }
        return std::nullopt;
      });
  if (!first) return std::unexpected(first.error());
  if (!*first) return std::unexpected(xml::missing_element_error("standard audio or video relationship"));

  // Pass 2: the p14:media in the media extension of p:nvPr.
  std::string final_text = **first;
  // Without extension ids there is no second pass, and `extension` goes unused.
  if (!pic->media.extension_relationship_ids.empty()) {
    auto second = rewrite_first_match(
        final_text, [&](const xml::Event& ev, const NamespaceScope& scope, const auto& ns,
                        std::string_view local, const std::vector<MediaRelOpenElement>& open,
                        bool& mark) -> Result<std::optional<std::string>> {
          if (open.back().media_extension && ns && *ns == kPowerPoint2010Ns && local == "media") {
            return found(rewrite_media_extension_source(final_text, ev, scope, extension));
          }
          // Only a p:ext with content is tested, as an empty one has no children to visit.
          if (ev.kind == xml::EventKind::kStart && ns && *ns == kPresentationMlNs && local == "ext" &&
              path_is(open, {"pic", "nvPicPr", "nvPr", "extLst"})) {
            auto uri = xml::find_attribute_value(ev.tag(), "uri");
            if (!uri) return std::unexpected(uri.error());
            mark = *uri && **uri == kMediaRelMediaExtensionUri;
          }
          return std::nullopt;
        });
    if (!second) return std::unexpected(second.error());
    if (!*second) return std::unexpected(xml::missing_element_error("p14:media"));
    final_text = std::move(**second);
  }
  auto reread = read_pic_element(final_text, {});
  if (!reread) return std::unexpected(reread.error());
  *pic = std::move(*reread);
  return {};
}

// `standard.kind` does not affect the file element, which takes r:link either way. It decides
// whether `extension_id` is written as r:embed or r:link on p14:media.
Result<PictureShape> build_media_picture_xml(std::uint32_t id, std::string_view name, bool video,
                                             const MediaSource& standard, std::string_view extension_id,
                                             std::string_view poster_id, std::optional<std::uint64_t> trim_start,
                                             std::optional<std::uint64_t> trim_end,
                                             const dml::Transform2D& transform) {
  auto xfrm = dml::transform_to_xml(transform);
  if (!xfrm) return std::unexpected(xml::invalid_value_error(dml::fmt_transform_error(xfrm.error())));
  std::string text;
  xml::Writer w(text);
  w.start("p:pic");
  // The prefixes used below are declared on the root because the finished text is read with an
  // empty outer scope.
  w.attr("xmlns:p", kPresentationMlNs);
  w.attr("xmlns:a", kDrawingMlNs);
  w.attr("xmlns:r", kRelationshipsNs);
  w.attr("xmlns:p14", kPowerPoint2010Ns);
  // Leaves p:nvPicPr open so that p:nvPr can be written inside it; its end call follows further
  // down.
  start_new_picture_non_visual(w, id, name);
  w.start("p:nvPr");
  std::string_view file = video ? "a:videoFile" : "a:audioFile";
  w.start(file);
  w.attr("r:link", standard.relationship_id);
  w.end(file);
  w.start("p:extLst");
  w.start("p:ext");
  w.attr("uri", kMediaRelMediaExtensionUri);
  w.start("p14:media");
  w.attr(standard.kind == MediaLinkKind::Embed ? "r:embed" : "r:link", extension_id);
  // Either edge may be given alone: a start of 500 without an end writes only st="500". With
  // neither, p14:trim is left out.
  if (trim_start || trim_end) {
    w.start("p14:trim");
    if (trim_start) w.attr("st", std::to_string(*trim_start));
    if (trim_end) w.attr("end", std::to_string(*trim_end));
    w.end("p14:trim");
  }
  w.end("p14:media");
  w.end("p:ext");
  w.end("p:extLst");
  w.end("p:nvPr");
  w.end("p:nvPicPr");
  // The poster is the picture's ordinary image fill. The schema wants p:nvPicPr, p:blipFill and
  // p:spPr in this order.
  w.start("p:blipFill");
  w.start("a:blip");
  w.attr("r:embed", poster_id);
  w.end("a:blip");
  w.start("a:stretch");
  w.empty("a:fillRect");
  w.end("a:stretch");
  w.end("p:blipFill");
  w.start("p:spPr");
  // Already XML, so it goes in raw; escaping would turn its tags into text.
  w.raw_span(*xfrm);
  w.start("a:prstGeom");
  w.attr("prst", "rect");
  w.empty("a:avLst");
  w.end("a:prstGeom");
  w.end("p:spPr");
  w.end("p:pic");
  return read_pic_element(text, {});
}

}  // namespace quarn::pml
