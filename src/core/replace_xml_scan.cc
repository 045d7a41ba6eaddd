/*
 * Turns a piece of XML into plain lists that can be compared or checked: one of relationship
 * references, one of canonical tokens. Both come from a single walker, which feeds tokenizer
 * events to a visitor together with the namespace scope in force. The visitor may end the walk
 * early, which the token list uses for "this text has no signature", a result kept apart from an
 * error. Equality is strict: anything outside the allowed elements, attributes and namespaces
 * makes the answer false, so false means "not shown to be equal" and not "different".
 */
#include "core/replace_xml_scan.hh"

#include <algorithm>
#include <array>

#include "dml/namespaces.hh"
#include "pml/namespaces.hh"
#include "xml/attributes.hh"
#include "xml/decode.hh"
#include "xml/namespace_scope.hh"
#include "xml/tokenizer.hh"

namespace quarn::core {
namespace {

PresentationError scan_error(std::string text) {
  return PresentationError::shape_mutation("replace XML", std::move(text));
}

// Splits at the first colon: "a:tc" gives "a" and "tc", while "tc" gives an empty prefix and "tc".
// Both views point into the argument.
std::pair<std::string_view, std::string_view> split_qname(std::string_view qname) {
  const size_t colon = qname.find(':');
  if (colon == std::string_view::npos) return {{}, qname};
  return {qname.substr(0, colon), qname.substr(colon + 1)};
}

// The attribute's namespace; "xml" is bound by the XML recommendation
// itself and needs no declaration.
std::optional<std::string_view> attribute_namespace(const xml::NamespaceScope& scope,
                                                    std::string_view prefix) {
  if (prefix == "xml") return dml::kXmlNamespace;
  return scope.lookup(prefix);
}

// Folds "no namespace" and "prefix not bound" into the empty string, and copies the name so that
// the result can outlive the scope.
std::string element_namespace_of(const xml::NamespaceScope& scope, std::string_view qname) {
  auto ns = xml::resolve_element_namespace(scope, qname);
  return ns ? std::string(*ns) : std::string();
}

// Walks the text's element tags with their scopes; `visit(event, scope)`
// may stop the walk by returning false. Reader and scope errors fail.
template <class Visit>
Result<bool> walk_elements(std::string_view text, Visit&& visit) {
  // The result is true when the walk reached the end of the text and false when the visitor
  // stopped it. Callers that never stop need only look at the error.
  xml::Reader reader(text);
  xml::NamespaceStack scopes;
  while (true) {
    auto event = reader.next();
    if (!event) return std::unexpected(scan_error(xml::to_string(event.error())));
    if (event->kind == xml::EventKind::kEof) return true;
    if (event->is_element()) {
      // The flag marks an empty element. Its scope is handed to the visitor like any other, but
      // only an end tag pops the stack below.
      auto scope = scopes.enter(event->tag(), event->kind == xml::EventKind::kEmpty);
      if (!scope) return std::unexpected(scan_error(xml::to_string(scope.error())));
      auto go = visit(*event, *scope);
      if (!go) return std::unexpected(std::move(go.error()));
      if (!*go) return false;
      continue;
    }
    auto go = visit(*event, scopes.top());
    if (!go) return std::unexpected(std::move(go.error()));
    if (!*go) return false;
    // Popping comes after the visit because an end tag may use a prefix its own element declared:
    // for <a:p xmlns:a="..."></a:p> an earlier pop would leave "a" unbound in the visitor.
    if (event->kind == xml::EventKind::kEnd) scopes.pop();
  }
}

// ------------------------------------------------------------ signature

constexpr std::array<std::string_view, 22> kSignatureElements = {
    "p",      "r",      "t",       "ea",      "cs",       "tc",         "tr",         "pPr",
    "rPr",    "sym",    "tbl",     "tcPr",    "latin",    "tblPr",      "bodyPr",     "txBody",
    "gridCol", "tblGrid", "lstStyle", "hlinkClick", "endParaRPr", "hlinkMouseOver",
};

// One row gives a group of elements the same permitted unprefixed attributes. Shorter rows leave
// their last slots as empty views; the rPr row fills all nine, so a tenth name needs a larger
// array.
struct AllowedAttributes {
  std::string_view elements[4];
  std::string_view attributes[9];
};
// Signature elements without a row, such as tcPr, bodyPr or tblPr, may carry no unprefixed
// attribute: a tcPr with marL leaves the whole text without a signature.
constexpr AllowedAttributes kAllowed[] = {
    {{"latin", "ea", "cs", "sym"}, {"typeface", "panose", "pitchFamily", "charset"}},
    {{"pPr"}, {"lvl", "rtl", "algn", "marL", "marR", "indent"}},
    {{"rPr", "endParaRPr"},
     {"b", "i", "sz", "kern", "lang", "dirty", "altLang", "smtClean", "baseline"}},
    {{"hlinkClick", "hlinkMouseOver"},
     {"action", "endSnd", "history", "tooltip", "tgtFrame", "invalidUrl", "highlightClick"}},
    {{"tc"}, {"hMerge", "vMerge", "rowSpan", "gridSpan"}},
    {{"tr"}, {"h"}},
    {{"gridCol"}, {"w"}},
};

// The first row naming the element decides, so an element must stay in one row; names in a second
// row would never be consulted.
bool unprefixed_allowed(std::string_view element, std::string_view attribute) {
  for (const auto& row : kAllowed) {
    if (std::ranges::find(row.elements, element) == std::end(row.elements)) continue;
    return std::ranges::find(row.attributes, attribute) != std::end(row.attributes);
  }
  return false;
}

bool text_namespace(std::string_view ns) {
  return ns == pml::kDrawingMlNs || ns == pml::kPresentationMlNs;
}

// Applies to every xmlns declaration on a signature element, used or not: declaring one further
// namespace is enough to give up the signature.
bool declared_namespace_allowed(std::string_view uri) {
  return text_namespace(uri) || uri == dml::kRelationshipsNamespace;
}

// The entries of one element tag, or none when the tag has no signature.
Result<std::optional<std::vector<std::string>>> tag_entries(const xml::StartTag& tag,
                                                            const xml::NamespaceScope& scope) {
  using Entries = std::optional<std::vector<std::string>>;
  auto ns = xml::resolve_element_namespace(scope, tag.name());
  const std::string_view local = split_qname(tag.name()).second;
  if (!ns || !text_namespace(*ns) || std::ranges::find(kSignatureElements, local) == kSignatureElements.end()) {
    return Entries();
  }
  std::vector<std::string> entries;
  // Tokens carry the namespace URI in place of the prefix, so a:p and x:p bound to the same URI
  // give the same token.
  entries.push_back("start:" + std::string(*ns) + ":" + std::string(local));
  std::vector<std::string> attributes;
  xml::Attributes walk(tag);
  std::string scratch;
  while (true) {
    auto next = walk.next();
    if (!next) return std::unexpected(scan_error(xml::to_string(xml::OxmlError(next.error()))));
    if (!*next) break;
    const xml::Attribute& attribute = **next;
    auto value = xml::decode_attribute(attribute.raw_value, scratch);
    if (!value) return std::unexpected(scan_error(xml::to_string(value.error())));
    const auto [prefix, name] = split_qname(attribute.name);
    // A permitted declaration adds no token, so moving it to a parent or repeating it on a child
    // does not alter the signature.
    if (attribute.name == "xmlns" || prefix == "xmlns") {
      if (!declared_namespace_allowed(*value)) return Entries();
      continue;
    }
    std::string_view attribute_ns;
    if (!prefix.empty()) {
      auto bound = attribute_namespace(scope, prefix);
      if (!bound) return Entries();
      // Just two prefixed attributes are accepted: xml:space on t, and the relationship id on the
      // two link elements. Another one ends in no signature, even if both texts carry it.
      const bool space_on_t = *bound == dml::kXmlNamespace && name == "space" && local == "t";
      const bool link_id = *bound == dml::kRelationshipsNamespace && name == "id" &&
                           (local == "hlinkClick" || local == "hlinkMouseOver");
      if (!space_on_t && !link_id) return Entries();
      attribute_ns = *bound;
    } else if (!unprefixed_allowed(local, name)) {
      return Entries();
    }
    // The entry is namespace, name and value parted by zero bytes, so text cannot slide from one
    // field into the next. An unprefixed attribute has an empty first field.
    std::string entry(attribute_ns);
    entry += '\0';
    entry += name;
    entry += '\0';
    entry += *value;
    attributes.push_back(std::move(entry));
  }
  // Attribute order has no meaning in XML, so b="1" i="1" and i="1" b="1" must give the same list.
  // Values are compared as decoded text: "1" and "true" stay different.
  std::ranges::sort(attributes);
  for (auto& entry : attributes) entries.push_back(std::move(entry));
  // Closes the attribute run, so that its entries cannot run on into the tokens that follow the
  // tag.
  entries.emplace_back("attributes-end");
  // An empty tag writes its own end token, which makes <a:rPr/> and <a:rPr></a:rPr> both read as
  // start, attributes-end, end.
  if (tag.empty) entries.push_back("end:" + std::string(*ns) + ":" + std::string(local));
  return Entries(std::move(entries));
}

}  // namespace

Result<std::vector<RelationshipReference>> collect_relationship_references(std::string_view text) {
  std::vector<RelationshipReference> found;
  auto walked = walk_elements(text, [&](const xml::Event& event,
                                        const xml::NamespaceScope& scope) -> Result<bool> {
    if (!event.is_element()) return true;
    const xml::StartTag tag = event.tag();
    std::string scratch;
    std::optional<std::string> action;
    {
      // A pass of its own, because `action` may stand after the relationship attribute in the tag
      // and yet belongs in each reference of that element. An error merely ends this search; the
      // main walk below is the one that reports errors.
      xml::Attributes walk(tag, false);
      while (true) {
        auto next = walk.next();
        if (!next || !*next) break;
        if ((*next)->name != "action") continue;
        auto value = xml::decode_attribute((*next)->raw_value, scratch);
        if (value) action = std::string(*value);
        break;
      }
    }
    const std::string element_ns = element_namespace_of(scope, tag.name());
    const std::string_view element_local = split_qname(tag.name()).second;
    xml::Attributes walk(tag);
    while (true) {
      auto next = walk.next();
      if (!next) return std::unexpected(scan_error(xml::to_string(xml::OxmlError(next.error()))));
      if (!*next) break;
      const auto [prefix, name] = split_qname((*next)->name);
      if (prefix.empty() || prefix == "xmlns") continue;
      auto bound = scope.lookup(prefix);
      // The namespace alone selects a reference, whatever the attribute's local name, so embed,
      // link and id are all collected. One element can yield several references.
      if (!bound || *bound != dml::kRelationshipsNamespace) continue;
      auto value = xml::decode_attribute((*next)->raw_value, scratch);
      if (!value) return std::unexpected(scan_error(xml::to_string(value.error())));
      found.push_back(RelationshipReference{element_ns, std::string(element_local),
                                            std::string(name), std::string(*value), action});
    }
    return true;
  });
  if (!walked) return std::unexpected(std::move(walked.error()));
  return found;
}

// Tokens are appended in document order, so nesting is kept by the start and end entries alone.
// The first tag or event that does not qualify discards all that was gathered.
Result<std::optional<std::vector<std::string>>> text_markup_signature(std::string_view text) {
  using Signature = std::optional<std::vector<std::string>>;
  std::vector<std::string> entries;
  auto walked = walk_elements(text, [&](const xml::Event& event,
                                        const xml::NamespaceScope& scope) -> Result<bool> {
    switch (event.kind) {
      case xml::EventKind::kStart:
      case xml::EventKind::kEmpty: {
        auto tag = tag_entries(event.tag(), scope);
        if (!tag) return std::unexpected(std::move(tag.error()));
        if (!*tag) return false;
        for (auto& entry : **tag) entries.push_back(std::move(entry));
        return true;
      }
      case xml::EventKind::kEnd: {
        auto ns = xml::resolve_element_namespace(scope, event.name());
        if (!ns) return false;
        entries.push_back("end:" + std::string(*ns) + ":" +
                          std::string(split_qname(event.name()).second));
        return true;
      }
      // Text goes in untrimmed, so indentation reported as text between elements makes two
      // otherwise equal texts differ.
      case xml::EventKind::kText:
        entries.push_back("text:" + xml::lossy_utf8(event.content));
        return true;
      // Any other kind of event means the text holds more than elements and text, and the
      // signature is given up.
      default:
        return false;
    }
  });
  if (!walked) return std::unexpected(std::move(walked.error()));
  if (!*walked) return Signature();
  return Signature(std::move(entries));
}

Result<bool> owner_xml_canonically_equal(std::string_view current, std::string_view replacement) {
  auto a = text_markup_signature(current);
  if (!a) return std::unexpected(std::move(a.error()));
  // Leaves before the replacement is read, so an error in the replacement goes unreported here
  // when the current XML has no signature.
  if (!*a) return false;
  auto b = text_markup_signature(replacement);
  if (!b) return std::unexpected(std::move(b.error()));
  if (!*b) return false;
  return **a == **b;
}

}  // namespace quarn::core
