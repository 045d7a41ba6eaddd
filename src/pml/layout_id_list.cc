/*
 * Finds, checks and edits the list of layout ids in a slide master's XML. Edits are byte splices:
 * a scan records offsets into the stored bytes, the text between them is cut or inserted, and the
 * result is parsed again to replace the model, so the rest of the source keeps its exact form.
 * Adding and removing first check the model's entries, then that the stored bytes still match the
 * model, and only then take offsets from those bytes. A separate, more lenient reader reports the
 * list's range, or the place where a list would go if there is none.
 */
#include "pml/layout_id_list.hh"

#include <optional>

#include "pml/namespaces.hh"
#include "pml/part_eq.hh"
#include "pml/slide_reader.hh"
#include "pml/slide_reader_support.hh"
#include "pml/slide_writer.hh"
#include "xml/conformance.hh"
#include "xml/raw_tag.hh"
#include "xml/writer.hh"

namespace quarn::pml {
namespace {

// Matches by namespace and local name, so the prefix the document chose doesn't matter. The scope
// must already include the tag's own declarations.
bool layout_id_list_is_pml(const NamespaceScope& scope, const Tag& tag, std::string_view local) {
  return local_name(tag.qname) == local &&
         element_in_namespace(scope, tag.qname, kPresentationMlNs);
}

// The relationship id of a tag: an attribute named `id` whose prefix is
// bound to the relationships namespace; a later one replaces an earlier.
Result<std::optional<std::string>> relationship_attribute(const Tag& tag,
                                                          const NamespaceScope& scope) {
  auto attributes = collect_attributes(tag);
  if (!attributes) return std::unexpected(attributes.error());
  std::optional<std::string> found;
  for (auto& [name, value] : *attributes) {
    // An entry carries two ids: the plain `id` is its number, and only a prefixed one can be the
    // relationship. Without the colon test the two could be confused.
    if (local_name(name) != "id" || name.find(':') == std::string::npos) continue;
    auto ns = resolve_attribute_namespace(scope, name);
    if (ns && *ns == kRelationshipsNs) found = std::move(value);
  }
  return found;
}

// What a scan of the master's XML finds about the list.
struct ListScan {
  bool found = false;
  std::string qname;  // as written
  bool empty = false;
  std::size_t insert_at = 0;  // after the start tag, then after each entry
  // The range of the list's tag, needed when that tag is self-closing and has to be opened to take
  // an entry.
  std::size_t empty_tag_begin = 0;
  std::size_t empty_tag_end = 0;
  NamespaceScope list_scope;  // in force inside the list, where entries go
  struct Entry {
    std::size_t begin = 0, end = 0;
    // Empty both when the attribute is absent and when it isn't a number; id_valid tells the two
    // apart. An absent id is allowed, an unreadable one is rejected by checked_entries.
    std::optional<std::uint32_t> id;
    std::optional<std::string> relationship_id;
    bool id_valid = true;
  };
  std::vector<Entry> entries;
};

// Walks the document once and records the list and its entries as byte offsets into xml, which are
// meaningful only for that same text. Finding no list isn't an error: found stays false. The list
// counts only as a direct child of the root, and entries only as direct children of the list.
Result<ListScan> scan_layout_list(std::string_view xml) {
  EventReader reader(xml);
  // The bottom scope stands for the document and is never popped, so the stack holds one more
  // scope than there are open elements.
  std::vector<NamespaceScope> stack{NamespaceScope{}};
  ListScan scan;
  bool inside = false;
  for (;;) {
    auto event = reader.next();
    if (!event) return std::unexpected(event.error());
    if (event->kind == EventKind::Eof) return scan;
    if (event->kind == EventKind::End) {
      if (stack.size() > 1) stack.pop_back();
      // Two scopes left after the pop are the document's and the root's, so the element just
      // closed was a child of the root.
      if (stack.size() == 2) inside = false;  // back among the root's children
      continue;
    }
    if (event->kind != EventKind::Start && event->kind != EventKind::Empty) continue;
    const std::size_t depth = stack.size() - 1;  // open elements before this one
    auto scope = child_namespace_scope(stack.back(), event->tag);
    if (!scope) return std::unexpected(scope.error());
    if (depth == 1 && layout_id_list_is_pml(*scope, event->tag, "sldLayoutIdLst")) {
      // With two lists, it would be unclear which one an edit belongs to.
      if (scan.found) return std::unexpected(duplicate_error("sldLayoutIdLst"));
      scan.found = true;
      scan.qname = std::string(event->tag.qname);
      scan.empty = event->kind == EventKind::Empty;
      scan.insert_at = event->end;
      scan.empty_tag_begin = event->begin;
      scan.empty_tag_end = event->end;
      // Copied here, because the scope itself is moved onto the stack further down.
      scan.list_scope = *scope;
      inside = event->kind == EventKind::Start;
    } else if (depth == 2 && inside && layout_id_list_is_pml(*scope, event->tag, "sldLayoutId")) {
      ListScan::Entry entry;
      entry.begin = event->begin;
      auto attributes = collect_attributes(event->tag);
      if (!attributes) return std::unexpected(attributes.error());
      for (const auto& [name, value] : *attributes) {
        if (name != "id") continue;
        auto id = xml::parse_integer<std::uint32_t>(value);
        entry.id_valid = id.has_value();
        entry.id = id ? std::optional<std::uint32_t>(*id) : std::nullopt;
      }
      auto relationship = relationship_attribute(event->tag, *scope);
      if (!relationship) return std::unexpected(relationship.error());
      entry.relationship_id = std::move(*relationship);
      if (event->kind == EventKind::Start) {
        // Capturing reads on to the matching end tag, so the loop never sees that end event. Its
        // length gives the end offset: an entry beginning at 100 and 40 bytes long ends at 140.
        auto whole = reader.capture(*event);
        if (!whole) return std::unexpected(whole.error());
        entry.end = event->begin + whole->size();
      } else {
        entry.end = event->end;
      }
      // The insertion point moves past each entry, so a new one is appended after the last.
      scan.insert_at = entry.end;
      scan.entries.push_back(std::move(entry));
      continue;  // captured whole: nothing pushed
    }
    if (event->kind == EventKind::Start) stack.push_back(std::move(*scope));
  }
}

// Turns scanned entries into model entries and rejects the list if one is unusable or two collide.
// Each entry is compared with those before it; two entries without a numeric id don't collide on
// that account, but their relationship ids must still differ.
Result<std::vector<LayoutIdEntry>> checked_entries(const ListScan& scan) {
  std::vector<LayoutIdEntry> out;
  for (const auto& entry : scan.entries) {
    if (!entry.id_valid) return std::unexpected(xml::invalid_value_error("invalid master layout ID"));
    if (!entry.relationship_id) {
      return std::unexpected(
          xml::invalid_value_error("master layout entry lacks qualified relationship ID"));
    }
    for (const auto& earlier : out) {
      if ((entry.id && earlier.id == entry.id) || earlier.relationship_id == *entry.relationship_id) {
        return std::unexpected(
            xml::invalid_value_error("duplicate master layout ID or relationship"));
      }
    }
    out.push_back({entry.id, *entry.relationship_id});
  }
  return out;
}

// The stored bytes must read back as the model, or a splice would lose
// edits the model holds.
Result<void> check_ownership(const MasterPart& master, const SharedBytes& stored) {
  auto read = parse_master_part(stored);
  if (!read) return std::unexpected(read.error());
  if (!(*read == master)) {
    return std::unexpected(xml::invalid_value_error("master source does not match current owned model"));
  }
  return {};
}

// Parses the new bytes before touching the model, so if they can't be read, master keeps its old
// state. On success the model reflects the returned bytes, which the caller must then keep as the
// stored source for the next edit.
Result<std::string> commit(MasterPart& master, std::string bytes) {
  const SharedBytes shared(bytes);
  auto read = parse_master_part(shared);
  if (!read) return std::unexpected(read.error());
  master = std::move(*read);
  return bytes;
}

// Declares both prefixes on the entry itself, so that it is valid wherever it is placed, whatever
// prefixes the master uses.
std::string new_entry_xml(std::uint32_t id, std::string_view relationship_id) {
  std::string out;
  xml::Writer writer(out);
  writer.start("p:sldLayoutId");
  writer.attr("xmlns:p", kPresentationMlNs);
  writer.attr("xmlns:r", kRelationshipsNs);
  writer.attr("id", std::to_string(id));
  writer.attr("r:id", relationship_id);
  writer.end("p:sldLayoutId");
  return out;
}

}  // namespace

// Returns the list's byte range and its entries. It is more lenient than scan_layout_list: it
// takes the first list, ignores later ones and leaves out incomplete entries instead of failing.
// Without a list, the range is empty and marks the position just after the colour map; if that is
// missing too, there is no position to give and the call fails.
Result<MasterLayoutIdList> read_master_layout_id_list(std::string_view xml) {
  EventReader reader(xml);
  std::vector<NamespaceScope> stack{NamespaceScope{}};
  MasterLayoutIdList out;
  bool found = false, colour_map = false, inside = false;
  std::size_t colour_map_end = 0;
  for (;;) {
    auto event = reader.next();
    if (!event) return std::unexpected(event.error());
    if (event->kind == EventKind::Eof) break;
    if (event->kind == EventKind::End) {
      // On a closing tag the element's own scope is still on the stack, but on a start tag it
      // isn't yet. That is why one is subtracted here and not below: the root counts as depth 1
      // both ways.
      const std::size_t depth = stack.size() - 1;  // the closing element's depth
      if (depth == 2) {
        // While the list is open, the only element that can close at depth 2 is the list itself,
        // so its name needn't be checked.
        if (inside) {
          inside = false;
          found = true;
          out.list_end = event->end;
        } else if (local_name(event->name) == "clrMap" &&
                   element_in_namespace(stack.back(), event->name, kPresentationMlNs)) {
          colour_map = true;
          colour_map_end = event->end;
        }
      }
      if (stack.size() > 1) stack.pop_back();
      continue;
    }
    if (event->kind != EventKind::Start && event->kind != EventKind::Empty) continue;
    const std::size_t depth = stack.size();  // this element's depth; the root is 1
    auto scope = child_namespace_scope(stack.back(), event->tag);
    if (!scope) return std::unexpected(scope.error());
    const bool empty = event->kind == EventKind::Empty;
    if (depth == 2 && !found && !inside && layout_id_list_is_pml(*scope, event->tag, "sldLayoutIdLst")) {
      out.list_start = event->begin;
      if (empty) {
        found = true;
        out.list_end = event->end;
      } else {
        inside = true;
      }
    } else if (depth == 2 && empty && layout_id_list_is_pml(*scope, event->tag, "clrMap")) {
      // A self-closing colour map brings no end event, so its position is taken here; the form
      // with a separate end tag is handled above.
      colour_map = true;
      colour_map_end = event->end;
    } else if (depth == 3 && inside && layout_id_list_is_pml(*scope, event->tag, "sldLayoutId")) {
      auto attributes = collect_attributes(event->tag);
      if (!attributes) return std::unexpected(attributes.error());
      std::optional<std::uint32_t> id;
      for (const auto& [name, value] : *attributes) {
        if (name != "id") continue;
        auto parsed = xml::parse_integer<std::uint32_t>(value);
        id = parsed ? std::optional<std::uint32_t>(*parsed) : std::nullopt;
      }
      auto relationship = relationship_attribute(event->tag, *scope);
      if (!relationship) return std::unexpected(relationship.error());
      // Both ids are needed for an entry in this result; one lacking either is left out without an
      // error.
      if (id && *relationship) out.entries.push_back({*id, std::move(**relationship)});
    }
    if (!empty) stack.push_back(std::move(*scope));
  }
  if (!found) {
    if (!colour_map) return std::unexpected(xml::missing_element_error("p:clrMap"));
    out.entries.clear();
    // Equal offsets mean an empty range: with the colour map ending at 500, both are 500, and
    // stripping the list removes nothing.
    out.list_start = out.list_end = colour_map_end;
  }
  return out;
}

// Joins the text before and after the list's range. A master without a list comes back unchanged,
// but one that also lacks a colour map gives an error.
Result<std::string> strip_master_layout_id_list(std::string_view xml) {
  auto list = read_master_layout_id_list(xml);
  if (!list) return std::unexpected(list.error());
  std::string out(xml.substr(0, list->list_start));
  out += xml.substr(list->list_end);
  return out;
}

// Reads the entries from the model as it would be written now, not from the stored bytes, so edits
// not yet stored are included.
Result<std::vector<LayoutIdEntry>> master_layout_entries(const MasterPart& master) {
  auto written = write_master_part(master);
  if (!written) return std::unexpected(written.error());
  auto scan = scan_layout_list(*written);
  if (!scan) return std::unexpected(scan.error());
  return checked_entries(*scan);
}

// Appends one entry to the list. All checks run before the model is changed, and only commit
// changes it, so a failed call leaves master as it was. The list must already exist, since none is
// created here.
Result<std::string> add_master_layout_entry(MasterPart& master, const SharedBytes& stored,
                                            std::uint32_t id, std::string_view relationship_id) {
  // Accepted ids start at 2147483648, which is 2 to the power 31, and so fill the upper half of
  // the 32-bit range.
  if (id < 2147483648u || relationship_id.empty()) {
    return std::unexpected(xml::invalid_value_error("invalid newly allocated master layout ID"));
  }
  if (auto chars = xml::check_xml_chars("layout relationship ID", relationship_id); !chars) {
    return std::unexpected(chars.error());
  }
  auto entries = master_layout_entries(master);
  if (!entries) return std::unexpected(entries.error());
  for (const auto& entry : *entries) {
    // An entry without a numeric id never equals the new id, but its relationship id is still
    // compared.
    if (entry.id == id || entry.relationship_id == relationship_id) {
      return std::unexpected(xml::invalid_value_error("duplicate master layout ID or relationship"));
    }
  }
  // Must come before the scan, because the offsets used below refer to the stored bytes while the
  // duplicate check above looked at the model.
  if (auto owned = check_ownership(master, stored); !owned) return std::unexpected(owned.error());
  auto scan = scan_layout_list(stored.view());
  if (!scan) return std::unexpected(scan.error());
  if (!scan->found) return std::unexpected(xml::invalid_value_error("qualified master layout list is absent"));
  for (const auto& entry : scan->entries) {
    if (!entry.relationship_id) {
      return std::unexpected(xml::invalid_value_error("layout entry lacks qualified relationship"));
    }
  }
  const std::string_view source = stored.view();
  std::string entry = new_entry_xml(id, relationship_id);
  // The entry declares p and r for itself; the master mostly binds them alike.
  if (auto ok = xml::drop_declarations_in_force(entry, scan->list_scope); !ok) return std::unexpected(ok.error());
  std::string bytes;
  if (scan->empty) {
    // "<p:sldLayoutIdLst .../>" becomes a start tag, the entry, an end tag.
    bytes = std::string(source.substr(0, scan->empty_tag_end - 2));
    // The two bytes left out are the closing "/>": for a tag ending at offset 230, the copy stops
    // at 228 and this bracket closes the start tag.
    bytes += ">";
    bytes += entry;
    // The end tag repeats the name as the document wrote it, since its prefix must match that of
    // the start tag.
    bytes += "</" + scan->qname + ">";
    bytes += source.substr(scan->empty_tag_end);
  } else {
    // The position is after the last entry, or right after the start tag if the list is open but
    // has none.
    bytes = std::string(source.substr(0, scan->insert_at));
    bytes += entry;
    bytes += source.substr(scan->insert_at);
  }
  return commit(master, std::move(bytes));
}

// Cuts out the entry with the given relationship id. As when adding, the model is asked first,
// then compared with the stored bytes, and is replaced only once the new bytes have been parsed.
Result<std::string> remove_master_layout_entry(MasterPart& master, const SharedBytes& stored,
                                               std::string_view relationship_id) {
  auto entries = master_layout_entries(master);
  if (!entries) return std::unexpected(entries.error());
  bool listed = false;
  for (const auto& entry : *entries) listed = listed || entry.relationship_id == relationship_id;
  if (!listed) return std::unexpected(xml::invalid_value_error("master layout relationship is absent"));
  if (auto owned = check_ownership(master, stored); !owned) return std::unexpected(owned.error());
  auto scan = scan_layout_list(stored.view());
  if (!scan) return std::unexpected(scan.error());
  if (!scan->found) return std::unexpected(xml::invalid_value_error("qualified master layout list is absent"));
  if (scan->empty) return std::unexpected(xml::invalid_value_error("empty master layout list"));
  for (const auto& entry : scan->entries) {
    if (!entry.relationship_id) {
      return std::unexpected(xml::invalid_value_error("layout entry lacks qualified relationship"));
    }
  }
  for (const auto& entry : scan->entries) {
    if (*entry.relationship_id != relationship_id) continue;
    const std::string_view source = stored.view();
    // Only the entry's own bytes go; white space around it stays, and the list element remains
    // even when its last entry is removed.
    std::string bytes(source.substr(0, entry.begin));
    bytes += source.substr(entry.end);
    // Returning at the first match removes a single entry; the check of the model's entries has
    // already refused repeated relationship ids.
    return commit(master, std::move(bytes));
  }
  return std::unexpected(xml::invalid_value_error("selected master layout entry is absent"));
}

}  // namespace quarn::pml
