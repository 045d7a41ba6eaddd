// The comment extension a slide gains with its first modern comment, put
// into the slide's bytes so everything else in them stays as written.

#include "pml/namespaces.hh"
#include "pml/slide_part_comment_relationship.hh"
#include "xml/writer.hh"

namespace quarn::pml {
namespace {

// Builds the p:ext element with the comment relationship inside it. The p188 prefix is declared on
// the inner element itself, so the slide's root need not bind it.
std::string extension_text(std::string_view relationship_id) {
  std::string out;
  xml::Writer w(out);
  w.start("p:ext");
  w.attr("uri", kCommentExtensionUri);
  w.start("p188:commentRel");
  w.attr("xmlns:p188", kCommentModelNs);
  w.attr("r:id", relationship_id);
  w.end("p188:commentRel");
  w.end("p:ext");
  return out;
}

// Replaces the bytes from at up to cut_end with text. When the two are equal nothing is cut and
// the text is purely inserted.
std::string spliced(std::string_view xml, std::size_t at, std::size_t cut_end,
                    std::string_view text) {
  std::string out;
  out.reserve(xml.size() + text.size());
  out.append(xml.substr(0, at));
  out.append(text);
  out.append(xml.substr(cut_end));
  return out;
}

}  // namespace

// A slide that already names this relationship comes back unchanged, so repeating the call is
// harmless; one that names another is an error. Otherwise the text goes into an existing
// root-level extLst, or into a new one.
Result<std::string> insert_slide_comment_extension(std::string_view slide_xml,
                                                   std::string_view relationship_id) {
  auto existing = slide_comment_relationship_id(slide_xml);
  if (!existing) return std::unexpected(existing.error());
  if (*existing) {
    if (**existing == relationship_id) return std::string(slide_xml);
    return std::unexpected(xml::invalid_value_error("slide modern-comment extension references " +
                                                    **existing + ", not " +
                                                    std::string(relationship_id)));
  }
  const std::string text = extension_text(relationship_id);
  // Holds one scope more than there are open elements, so the back is the parent's scope for the
  // next tag.
  std::vector<NamespaceScope> scopes{NamespaceScope{}};
  std::size_t depth = 0;
  EventReader reader(slide_xml);
  for (;;) {
    auto event = reader.next();
    if (!event) return std::unexpected(event.error());
    if (event->kind == EventKind::Eof) break;
    if (event->kind == EventKind::End) {
      if (depth == 0) {
        return std::unexpected(xml::invalid_value_error("slide XML has an unmatched closing tag"));
      }
      --depth;
      scopes.pop_back();
      continue;
    }
    if (event->kind != EventKind::Start && event->kind != EventKind::Empty) continue;
    if (scopes.empty()) {
      return std::unexpected(xml::invalid_value_error("missing extension namespace scope"));
    }
    const Tag& tag = event->tag;
    auto scope = child_namespace_scope(scopes.back(), tag);
    if (!scope) return std::unexpected(scope.error());
    // Depth 1 is a direct child of the root; an extLst nested deeper belongs to some other element
    // and is passed over.
    if (depth == 1 && local_name(tag.qname) == "extLst" &&
        element_in_namespace(*scope, tag.qname, kPresentationMlNs)) {
      if (tag.empty) {
        if (tag.raw.size() < 2 || !tag.raw.ends_with("/>")) {
          return std::unexpected(malformed_empty_extension_list_error());
        }
        // Only the slash and bracket are cut, so attributes on the tag survive. The closing tag
        // repeats the tag's own qname, keeping its prefix.
        const std::size_t slash = tag.end - 2;
        return spliced(slide_xml, slash, tag.end,
                       ">" + text + "</" + std::string(tag.qname) + ">");
      }
      auto bytes = reader.capture(*event);
      if (!bytes) return std::unexpected(bytes.error());
      // The last '<' of the captured element starts its own closing tag, so the new extension
      // lands after those already there.
      const std::size_t end_tag = bytes->rfind('<');
      if (end_tag == std::string_view::npos || end_tag == 0 ||
          !bytes->substr(end_tag).starts_with("</")) {
        return std::unexpected(xml::missing_element_error("closing p:extLst"));
      }
      return spliced(slide_xml, tag.begin + end_tag, tag.begin + end_tag, text);
    }
    if (!tag.empty) {
      ++depth;
      scopes.push_back(std::move(*scope));
    }
  }
  // The schema puts extLst last in a slide, so a new one goes right before the end tag.
  auto end = find_slide_end_tag(slide_xml);
  if (!end) return std::unexpected(missing_slide_end_tag_error());
  return spliced(slide_xml, *end, *end, "<p:extLst>" + text + "</p:extLst>");
}

}  // namespace quarn::pml
