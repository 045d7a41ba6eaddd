/*
 * Reads the four flags of a header/footer element into optionals and writes them back, carrying
 * the remaining attributes and the child content along unchanged in meaning. Both directions walk
 * the same pair of parallel tables by index, so a flag is added or reordered in both tables
 * together.
 */
#include "pml/header_footer.hh"

#include "pml/namespaces.hh"
#include "pml/slide_reader_support.hh"

namespace quarn::pml {
namespace {

// Entry i names the attribute held by field i of kFlagFields, for example "hdr" at 1 with the
// header member. The order is also the order in which flags are written.
constexpr std::string_view kFlagNames[] = {"sldNum", "hdr", "ftr", "dt"};

std::optional<bool> HeaderFooterFlags::*const kFlagFields[] = {
    &HeaderFooterFlags::slide_number, &HeaderFooterFlags::header, &HeaderFooterFlags::footer,
    &HeaderFooterFlags::date_time};

}  // namespace

Result<HeaderFooterFlags> read_header_footer_flags(std::string_view element,
                                                   const NamespaceScope& scope) {
  EventReader reader(element);
  auto first = first_part_element(reader);
  if (!first) return std::unexpected(first.error());
  if (!*first) return std::unexpected(xml::missing_element_error("p:hf"));
  const Event& start = **first;
  if (start.kind == EventKind::Start) {
    auto own = child_namespace_scope(scope, start.tag);
    if (!own) return std::unexpected(own.error());
    if (local_name(start.tag.qname) != "hf" ||
        !element_in_namespace(*own, start.tag.qname, kPresentationMlNs)) {
      return std::unexpected(xml::unexpected_element_error(start.tag.qname));
    }
  }
  auto attributes = collect_opaque_attributes(start.tag);
  if (!attributes) return std::unexpected(attributes.error());
  HeaderFooterFlags out;
  for (std::size_t i = 0; i < std::size(kFlagNames); ++i) {
    auto flag = read_bool_attribute(*attributes, kFlagNames[i]);
    if (!flag) return std::unexpected(flag.error());
    out.*kFlagFields[i] = *flag;
  }
  // The flags now live in their own fields; left here as well, the writer would emit each of them
  // twice.
  for (auto name : kFlagNames) remove_attribute(*attributes, name);
  out.attributes = std::move(*attributes);
  // A self-closing element has no content to read, so its children stay empty.
  if (start.kind == EventKind::Start) {
    auto children = read_element_children_verbatim(reader, "hf");
    if (!children) return std::unexpected(children.error());
    out.children = std::move(*children);
  }
  return out;
}

void write_header_footer(xml::Writer& out, const HeaderFooterFlags& flags) {
  out.start("p:hf");
  for (std::size_t i = 0; i < std::size(kFlagNames); ++i) {
    const auto& flag = flags.*kFlagFields[i];
    // An empty optional writes nothing, while a flag holding false is written as "0".
    if (flag) out.attr(kFlagNames[i], *flag ? "1" : "0");
  }
  for (const auto& [name, value] : flags.attributes) out.attr(name, value);
  for (const auto& token : flags.children) out.raw_span(token.xml);
  out.end("p:hf");
}

}  // namespace quarn::pml
