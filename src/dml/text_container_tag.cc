/*
 * Rebuilds a container's start tag by gluing its preserved tokens to a name, parsing the result to
 * learn which prefixes they bind, and settling the name from those bindings.
 */
#include "dml/text_container_tag.hh"

#include "dml/text_scope.hh"

namespace quarn::dml {

namespace {

std::string_view text_container_tag_namespace_of_prefix(std::string_view prefix) {
  if (prefix == "a") return kDrawingMlMainUri;
  if (prefix == "p") return kPresentationMlMainUri;
  if (prefix == "dgm") return kDiagramMlUri;
  return {};
}

// Nothing is put between the pieces, so a token has to bring its own leading white space.
std::string join(std::string_view name, const std::vector<std::string>& tokens) {
  std::string content(name);
  for (const auto& t : tokens) content += t;
  return content;
}

}  // namespace

TextResult<ContainerStartTag> text_body_start_tag(std::string_view default_name,
                                                  std::string_view read_name,
                                                  const std::vector<std::string>& tokens) {
  std::string synthetic = "<" + join(default_name, tokens) + ">";
  auto tag = xml::parse_start_tag(synthetic);
  if (!tag) {
    return std::unexpected(invalid_text_attribute_error("text source", "token", "missing quote"));
  }
  auto bindings = scope_with_element_bindings(*tag, {});
  if (!bindings) return std::unexpected(bindings.error());
  std::string name = writer_element_name(default_name, read_name, *bindings);
  auto split = split_prefixed_name(default_name);
  std::string_view ns = split ? text_container_tag_namespace_of_prefix(split->first) : std::string_view{};
  // A non-empty ns implies that split holds a value, which the dereferences in this branch rely
  // on.
  if (!read_name.empty() && name == default_name && !ns.empty() &&
      binding_uri(*bindings, qname_prefix(read_name)) &&
      !contains_binding(*bindings, split->first, ns)) {
    // The tokens bind the read prefix to something of their own: declare the
    // container's namespace under a prefix they leave free.
    std::string prefix(split->first);
    // With a and a1 both bound, the loop passes over them and stops at a2: a:lstStyle is then
    // written as a2:lstStyle, and the declaration of a2 follows the preserved tokens.
    for (int k = 1; binding_uri(*bindings, prefix); ++k) {
      prefix = std::string(split->first) + std::to_string(k);
    }
    name = prefix + ":" + std::string(split->second);
    return ContainerStartTag{name, join(name, tokens) + declaration_token(prefix, ns)};
  }
  return ContainerStartTag{name, join(name, tokens)};
}

}  // namespace quarn::dml
