/*
 * Scans a table style list in one pass over the tokenizer's events, slicing its root's direct
 * children out of the input, and uses the result to merge one list's root into another. The reader
 * tracks depth with a namespace stack, so elements are recognised by namespace rather than by
 * prefix. The merge reads the destination, splices missing attributes into its root tag, then
 * reads the rewritten bytes again because the splice moves later offsets. Styles are collected by
 * the reader but not copied by the merge.
 */
#include "dml/table_style_list_outline.hh"

#include <set>

#include "dml/namespaces.hh"
#include "xml/attributes.hh"
#include "xml/decode.hh"
#include "xml/namespace_scope.hh"
#include "xml/tokenizer.hh"
#include "xml/writer.hh"
#include "opc/ascii_case.hh"

namespace quarn::dml {
namespace {

// The cheap local name test comes first; the namespace then decides, so a prefix other than "a"
// still matches when it is bound to DrawingML.
bool is_drawing(const xml::NamespaceScope& scope, std::string_view qname, std::string_view local) {
  if (xml::local_name(qname) != local) return false;
  auto ns = xml::resolve_element_namespace(scope, qname);
  return ns && *ns == kDrawingMlNamespace;
}

// Reads the root start tag's attributes into the outline.
xml::Result<void> read_root_attributes(const xml::StartTag& tag, const xml::NamespaceScope& scope,
                                       TableStyleListOutline& out) {
  // A decoded value may refer to this buffer, so each one is copied into its own string before the
  // next attribute reuses it.
  std::string scratch;
  for (xml::Attributes it(tag);;) {
    auto attribute = it.next();
    if (!attribute) return std::unexpected(xml::OxmlError(attribute.error()));
    if (!*attribute) return {};
    const auto& a = **attribute;
    if (auto utf8 = xml::check_utf8(a.name); !utf8) {
      return std::unexpected(xml::invalid_value_error(xml::to_string(utf8.error())));
    }
    auto value = xml::decode_attribute(a.raw_value, scratch, xml::XmlVersion::k10, a.value_offset);
    if (!value) return std::unexpected(xml::OxmlError(value.error()));
    if (a.name == "xmlns") {
      out.namespace_declarations.push_back({"", std::string(*value)});
    } else if (a.name == "def") {
      out.def = std::string(*value);
    } else if (a.name.starts_with("xmlns:")) {
      // Dropping the six characters of "xmlns:" leaves the prefix: "xmlns:r" is stored as "r",
      // while a plain "xmlns" is stored with an empty prefix.
      out.namespace_declarations.push_back({std::string(a.name.substr(6)), std::string(*value)});
    } else {
      ListRootAttribute root;
      const auto colon = a.name.find(':');
      root.local_name = std::string(colon == std::string_view::npos ? a.name : a.name.substr(colon + 1));
      // Unprefixed attributes keep an empty namespace even under a default xmlns, since XML does
      // not apply the default namespace to attributes.
      if (colon != std::string_view::npos) {
        if (auto ns = scope.lookup(a.name.substr(0, colon))) root.namespace_uri = std::string(*ns);
      }
      root.value = std::string(*value);
      // For x:a="bc" with name_pos 12, value_pos is 17, so end is 17 + 2 + 1 = 20 and the slice is
      // the 8 characters through the closing quote.
      const std::size_t end = a.value_pos + a.raw_value.size() + 1;  // closing quote
      root.source_text = std::string(tag.text.substr(a.name_pos, end - a.name_pos));
      out.root_attributes.push_back(std::move(root));
    }
  }
}

// Gives nullopt when no attribute is named exactly styleId; an empty styleId="" still counts as
// present. The scan stops at the first match.
xml::Result<std::optional<std::string>> style_id_of(const xml::StartTag& tag) {
  std::string scratch;
  for (xml::Attributes it(tag);;) {
    auto attribute = it.next();
    if (!attribute) return std::unexpected(xml::OxmlError(attribute.error()));
    if (!*attribute) return std::nullopt;
    if ((*attribute)->name != "styleId") continue;
    auto value = xml::decode_attribute((*attribute)->raw_value, scratch, xml::XmlVersion::k10,
                                       (*attribute)->value_offset);
    if (!value) return std::unexpected(xml::OxmlError(value.error()));
    return std::string(*value);
  }
}

}  // namespace

xml::Result<TableStyleListOutline> read_table_style_list_outline(std::string_view bytes) {
  // The reader starts after the byte-order mark, so its offsets are short by skip. Adding skip
  // back makes positions index the caller's bytes: reader offset 0 becomes 3 when a mark is
  // present.
  std::size_t skip = bytes.starts_with("\xEF\xBB\xBF") ? 3 : 0;
  xml::Reader reader(bytes.substr(skip));
  xml::NamespaceStack stack;
  TableStyleListOutline out;
  std::set<std::string> ids;
  bool root_seen = false, root_closed = false, extension_seen = false;
  // The depth-1 child being read: its start, and whether it is a style.
  std::size_t child_start = 0;
  bool child_is_style = false;
  std::string child_id;
  for (;;) {
    auto event = reader.next();
    if (!event) return std::unexpected(xml::OxmlError(event.error()));
    if (event->kind == xml::EventKind::kEof) break;
    const std::size_t begin = skip + event->offset;
    const std::size_t end = begin + event->raw.size();
    if (event->kind == xml::EventKind::kEnd) {
      // Read before the pop below, while the closing element is still counted; popping first would
      // shift both depth tests by one.
      const std::size_t depth = stack.open_elements();  // the closing element's depth, root 1
      if (depth == 1) {
        out.end_position = begin;
        root_closed = true;
      } else if (depth == 2) {
        // Deeper elements never touch child_start, so this slice runs from the child's own start
        // tag through its end tag, nested content included.
        std::string text(bytes.substr(child_start, end - child_start));
        if (child_is_style) {
          out.styles.push_back({std::move(child_id), std::move(text)});
        } else {
          out.other_children.push_back(std::move(text));
        }
      }
      stack.pop();
      continue;
    }
    // Text, comments and other events are passed over, so those lying directly under the root are
    // not recorded as children.
    if (event->kind != xml::EventKind::kStart && event->kind != xml::EventKind::kEmpty) continue;
    const bool empty = event->kind == xml::EventKind::kEmpty;
    const xml::StartTag tag = event->tag();
    const std::size_t depth = stack.open_elements();  // 0 for the root
    auto scope = stack.enter(tag, empty);
    if (!scope) return std::unexpected(scope.error());
    if (depth == 0) {
      // A second element at depth 0 is refused with the same error as a wrong root.
      if (root_seen || !is_drawing(*scope, tag.name(), "tblStyleLst")) {
        return std::unexpected(xml::missing_element_error("a:tblStyleLst"));
      }
      root_seen = true;
      if (auto attributes = read_root_attributes(tag, *scope, out); !attributes) {
        return std::unexpected(attributes.error());
      }
      out.root_name = std::string(tag.name());
      out.after_root_start = end;
      out.root_was_empty = empty;
      if (empty) {
        out.end_position = end;
        root_closed = true;
      }
    } else if (depth == 1) {
      child_start = begin;
      child_is_style = is_drawing(*scope, tag.name(), "tblStyle");
      if (child_is_style) {
        auto id = style_id_of(tag);
        if (!id) return std::unexpected(id.error());
        if (!*id) return std::unexpected(xml::missing_element_error("a:tblStyle/@styleId"));
        // Only the comparison key is upper-cased: {ab} and {AB} collide, but the stored id keeps
        // its spelling.
        if (!ids.insert(opc::ascii_uppercase(**id)).second) {
          return std::unexpected(xml::invalid_value_error("duplicate table style id"));
        }
        // Held until the element ends, because its text can only be cut out then.
        child_id = std::move(**id);
      } else if (!extension_seen && is_drawing(*scope, tag.name(), "extLst")) {
        // Only the first extLst sets the position. It is also stored among other_children, like
        // any child that is not a style.
        extension_seen = true;
        out.insertion_position = begin;
      }
      // An empty child is complete at its start tag, so it is stored here instead of in the
      // end-tag branch.
      if (empty) {
        std::string text(bytes.substr(begin, end - begin));
        if (child_is_style) {
          out.styles.push_back({std::move(child_id), std::move(text)});
        } else {
          out.other_children.push_back(std::move(text));
        }
      }
    }
  }
  if (!root_seen) return std::unexpected(xml::missing_element_error("a:tblStyleLst"));
  // Input can run out with the root still open. The error offset leaves out the byte-order mark,
  // matching the reader's own offsets.
  if (!root_closed) {
    return std::unexpected(xml::OxmlError(
        xml::ReaderError{xml::ReaderErrorKind::kUnclosedTag, bytes.size() - skip, xml::lossy_utf8(out.root_name)}));
  }
  if (!extension_seen) out.insertion_position = out.end_position;
  return out;
}

// The destination's def stays as it is, since def is kept apart from root_attributes and never
// compared.
xml::Result<std::string> merge_table_style_list_root(std::string_view destination,
                                                     const TableStyleListOutline& source) {
  auto target = read_table_style_list_outline(destination);
  if (!target) return std::unexpected(target.error());

  std::vector<std::string> declarations_to_add;
  std::vector<std::string_view> queued;
  bool namespaces_checked = false;
  for (const auto& attribute : source.root_attributes) {
    const ListRootAttribute* match = nullptr;
    for (const auto& existing : target->root_attributes) {
      // Attributes match on local name and namespace, so differing prefixes for one namespace
      // still meet. A match must have the same decoded value.
      if (existing.local_name == attribute.local_name &&
          existing.namespace_uri == attribute.namespace_uri) {
        match = &existing;
        break;
      }
    }
    if (match) {
      if (match->value != attribute.value) {
        return std::unexpected(xml::invalid_value_error("conflicting table style root metadata"));
      }
      continue;
    }
    // Runs once, and only when some attribute has to be copied. Copied attributes keep their
    // source prefixes, so a prefix bound on both roots must mean the same thing; every source
    // declaration is checked, not just those the attributes use.
    if (!namespaces_checked) {
      namespaces_checked = true;
      for (const auto& declaration : source.namespace_declarations) {
        const xml::NamespaceDeclaration* bound = nullptr;
        for (const auto& own : target->namespace_declarations) {
          if (own.prefix == declaration.prefix) bound = &own;
        }
        if (bound) {
          if (bound->uri != declaration.uri) {
            return std::unexpected(
                xml::invalid_value_error("conflicting table style root namespace context"));
          }
          continue;
        }
        std::string name = declaration.prefix.empty() ? "xmlns" : "xmlns:" + declaration.prefix;
        bool listed = false;
        // The "=" keeps xmlns:a from matching an already added xmlns:ab.
        for (const auto& added : declarations_to_add) listed = listed || added.starts_with(name + "=");
        if (listed) continue;
        std::string text = name + "=\"";
        // The URI was decoded on reading and must be escaped again, whereas queued attributes are
        // raw source text and go in unchanged.
        xml::append_escaped_entities(text, declaration.uri);
        text += '"';
        declarations_to_add.push_back(std::move(text));
      }
    }
    queued.push_back(attribute.source_text);
  }

  // The destination root start tag, rewritten in place.
  std::string rewritten;
  const std::size_t tag_end = target->after_root_start;
  // Length of the tag's closing "/>" or ">". For <a:t/> ending at 6, new attributes go in at 4,
  // before the slash.
  const std::size_t close = target->root_was_empty ? 2 : 1;
  if (declarations_to_add.empty() && queued.empty()) {
    rewritten = std::string(destination);
  } else {
    rewritten = std::string(destination.substr(0, tag_end - close));
    for (const auto& text : declarations_to_add) rewritten += " " + text;
    for (auto text : queued) {
      rewritten += ' ';
      rewritten += text;
    }
    rewritten += destination.substr(tag_end - close);
  }

  auto merged = read_table_style_list_outline(rewritten);
  if (!merged) return std::unexpected(merged.error());
  std::string buffer;
  for (const auto& child : source.other_children) {
    // A child cut from the source may rely on prefixes declared on its root, so those declarations
    // are supplied before it moves under another root.
    auto qualified = xml::qualify_fragment_namespaces(child, source.namespace_declarations);
    if (!qualified) return std::unexpected(qualified.error());
    bool present = false;
    // Compared byte for byte with the destination's children as written, so the same content
    // spelled differently is appended.
    for (const auto& own : merged->other_children) present = present || own == *qualified;
    if (!present) buffer += *qualified;
  }
  if (buffer.empty()) return rewritten;
  // An empty root has no end tag to insert before, so it is opened up: <r/> has its slash at 2 and
  // becomes <r>, the children, then </r>. Anything after the root is kept.
  if (merged->root_was_empty) {
    const std::size_t slash = merged->after_root_start - 2;
    std::string out = rewritten.substr(0, slash);
    out += '>';
    out += buffer;
    out += "</" + merged->root_name + ">";
    out += rewritten.substr(merged->after_root_start);
    return out;
  }
  // Inserting just before the root's end tag puts the added children after all existing ones.
  rewritten.insert(merged->end_position, buffer);
  return rewritten;
}

}  // namespace quarn::dml
