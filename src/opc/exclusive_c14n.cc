/*
 * Writes one element and its subtree in canonical form by a recursive walk that appends to a
 * single output string. Each element declares just the namespaces it visibly uses and no output
 * ancestor has already bound to the same URI, then writes its sorted attributes, its children in
 * order and an explicit end tag. The shared RenderedContext carries those declarations downwards,
 * and each call must leave it as it found it.
 */
#include "opc/exclusive_c14n.hh"

#include <algorithm>
#include <map>
#include <vector>

#include "opc/relationship_transform.hh"

namespace quarn::opc {
namespace {

// The declarations that output ancestors wrote, as a stack per prefix, so
// an element sees exactly those of its ancestors and undoes its own after
// its children.
using RenderedContext = std::map<std::string, std::vector<std::string_view>, std::less<>>;

// Whether an output ancestor declared the prefix with this URI. An
// undeclared default namespace counts as the empty one.
bool rendered_as(const RenderedContext& context, std::string_view prefix, std::string_view uri) {
  auto it = context.find(prefix);
  // An emptied stack counts as no declaration, since popping leaves the map entry behind. An
  // element in no namespace thus gets xmlns="" only beneath an ancestor that wrote a nonempty
  // default.
  if (it == context.end() || it->second.empty()) return prefix.empty() && uri.empty();
  return it->second.back() == uri;
}

// A carriage return is written as a reference because a parser would turn a raw one into a
// newline.
void escape_text(std::string_view text, std::string& out) {
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '\r': out += "&#xD;"; break;
      default: out += c;
    }
  }
}

// Bounded by the reader's depth limit.
void write_exclusive_c14n(const SignatureElement& element, RenderedContext& context,
                          std::string& out) {
  out += '<';
  out += element.qualified_name;

  // Visibly used prefixes, the element's own (empty for none) first.
  std::vector<std::string_view> used{element.prefix};
  for (const SignatureAttribute& attribute : element.attributes) {
    // An unprefixed attribute is in no namespace, so it does not use the default one; xml is bound
    // by definition and needs no declaration.
    if (!attribute.prefix.empty() && attribute.prefix != "xml") used.push_back(attribute.prefix);
  }
  // unique drops only adjacent repeats, so sorting must come first: p, a, p becomes a, p. The
  // empty prefix sorts to the front, which puts xmlns before any xmlns:a.
  std::ranges::sort(used);
  used.erase(std::ranges::unique(used).begin(), used.end());

  std::vector<std::string_view> written;
  for (std::string_view prefix : used) {
    std::string_view uri = prefix.empty() ? std::string_view(element.namespace_uri)
                                          : element.namespaces.lookup(prefix).value_or("");
    if (rendered_as(context, prefix, uri)) continue;
    out += prefix.empty() ? " xmlns" : " xmlns:";
    out += prefix;
    out += "=\"";
    c14n_escape_into(uri, out);
    out += '"';
    auto slot = context.find(prefix);
    if (slot == context.end()) slot = context.emplace(std::string(prefix), std::vector<std::string_view>()).first;
    // The stack holds views of URIs, so the tree must stay alive and unchanged during the walk.
    slot->second.push_back(uri);
    written.push_back(prefix);
  }

  std::vector<const SignatureAttribute*> attributes;
  attributes.reserve(element.attributes.size());
  for (const SignatureAttribute& attribute : element.attributes) attributes.push_back(&attribute);
  // Order follows the namespace URI, not the prefix: b:x in urn:1 precedes a:x in urn:2.
  std::ranges::sort(attributes, [](const SignatureAttribute* a, const SignatureAttribute* b) {
    if (a->namespace_uri != b->namespace_uri) return a->namespace_uri < b->namespace_uri;
    return a->local_name < b->local_name;
  });
  for (const SignatureAttribute* attribute : attributes) {
    out += ' ';
    out += attribute->qualified_name;
    out += "=\"";
    c14n_escape_into(attribute->value, out);
    out += '"';
  }
  out += '>';

  for (const SignatureNode& child : element.children) {
    if (const SignatureElement* inner = child.element()) {
      write_exclusive_c14n(*inner, context, out);
    } else if (const auto* text = std::get_if<SignatureText>(&child.value)) {
      escape_text(text->text, out);
    } else {
      const auto& pi = std::get<SignatureProcessingInstruction>(child.value);
      out += "<?";
      out += pi.target;
      std::string_view data = pi.data;
      // Leading white space shrinks to the single space written below; data of only white space
      // leaves just the target.
      while (!data.empty() && (data[0] == ' ' || data[0] == '\t' || data[0] == '\r' || data[0] == '\n')) {
        data.remove_prefix(1);
      }
      if (!data.empty()) {
        out += ' ';
        out += data;
      }
      out += "?>";
    }
  }
  out += "</";
  out += element.qualified_name;
  out += '>';

  // Siblings must not see these declarations, so each prefix written here is popped exactly once.
  for (std::string_view prefix : written) context.find(prefix)->second.pop_back();
}

}  // namespace

// Starting with an empty context makes the subtree redeclare namespaces it uses from outer
// elements.
std::string canonicalize_element(const SignatureElement& element) {
  RenderedContext context;
  std::string out;
  write_exclusive_c14n(element, context, out);
  return out;
}

}  // namespace quarn::opc
