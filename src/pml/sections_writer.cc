// Writing sections back: a prefix no kept text shadows, kept attribute
// text after the modelled attributes, tokens next to the slide ids they
// stood next to.

#include <array>
#include <unordered_map>

#include "pml/comment_prefixes.hh"
#include "pml/namespaces.hh"
#include "pml/sections.hh"
#include "xml/writer.hh"

namespace quarn::pml {
namespace {

// Turns section entries into section list markup, and tests whether an existing list element holds
// anything besides its sections. write_new_section_list writes the list's own tags and passes each
// entry to write_section_entry, which appends recorded bytes or rebuilds the element into the same
// string. In a rebuild, each nested level asks choose_section_prefix for a prefix, preferring the
// one of the level around it, while RemappedTokens returns kept tokens to their places among the
// slide ids. A prefix failure stops the work and is handed up as the error.
constexpr std::array<std::string_view, 3> kSectionsWriterCandidatePrefixes = {"p14", "p14m", "p14model"};

void declare_section_namespace(RawStartTag& tag, std::string_view prefix) {
  tag.attr("xmlns:" + std::string(prefix), kPowerPoint2010Ns);
}

}  // namespace

bool text_declares_prefix(std::string_view text, std::string_view prefix) {
  return raw_text_declares_prefix(text, prefix);
}

// Tries the preferred prefix, then the candidates in order. If the kept text declares p14 and p14
// is preferred, the result is p14m. It fails only when the preferred prefix and all three
// candidates are declared there.
Result<std::string> choose_section_prefix(std::string_view kept_attributes,
                                          std::string_view preferred) {
  if (!text_declares_prefix(kept_attributes, preferred)) return std::string(preferred);
  for (auto candidate : kSectionsWriterCandidatePrefixes) {
    if (!text_declares_prefix(kept_attributes, candidate)) return std::string(candidate);
  }
  return std::unexpected(
      xml::invalid_value_error("no unshadowed section model prefix is available"));
}

// Keeps pointers to the tokens' text, not copies, so the tokens must outlive this object; the map
// is needed only during construction. There is one slot before each current id and one more, at
// end, after the last.
RemappedTokens::RemappedTokens(const xml::OpaqueTokens& tokens, const AnchorMap& map,
                               std::size_t end)
    : before_(end + 1) {
  // next[k]: the current index of the first surviving source item at or
  // after k.
  std::vector<std::size_t> next(map.size() + 1, end);
  // Filled from the back so that a removed item takes the answer of the item after it. With map
  // {0, none, 1} and end 2, next becomes {0, 1, 1, 2}: a token before the removed item moves to
  // the next survivor.
  for (std::size_t k = map.size(); k-- > 0;) next[k] = map[k] ? *map[k] : next[k + 1];
  for (const auto& token : tokens) {
    std::size_t at = token.position < map.size() ? next[token.position] : end;
    if (at <= end) before_[at].push_back(&token.xml);
  }
}

void RemappedTokens::write(std::string& out, std::size_t current) const {
  // An index without a slot writes nothing. Tokens that fell into the same slot come out in their
  // source order.
  if (current >= before_.size()) return;
  for (const std::string* xml : before_[current]) out += *xml;
}

Result<void> write_section_entry(std::string& out, const SectionEntry& section) {
  // A section the writer wrote as these bytes, unchanged since: the same
  // bytes, whatever the size of its slide list.
  if (const SectionTextRecord* known = section_text_of(section); known != nullptr && known->written) {
    out += known->bytes;
    return {};
  }
  // Reused bytes return before this call, so only rebuilt entries are counted.
  count_section_entry_work();
  auto section_prefix = choose_section_prefix(section.section_attributes, "p14");
  if (!section_prefix) return std::unexpected(section_prefix.error());
  const std::string section_name = *section_prefix + ":section";
  RawStartTag head(section_name);
  // Declared on every rebuilt section, so the element does not depend on a binding made by the
  // list around it.
  declare_section_namespace(head, *section_prefix);
  if (section.name) head.attr("name", *section.name);
  if (section.id) head.attr("id", *section.id);
  write_raw_start_tag(out, head, section.section_attributes, false);
  // Position 0 means before the slide list; every later position is written after the list is
  // closed.
  for (const auto& token : section.section_tokens) {
    if (token.position == 0) out += token.xml;
  }
  // The list's own kept attributes may rebind the section's prefix, which would move the element
  // into another namespace. If they declare p14, the list becomes p14m:sldIdLst and declares p14m
  // itself; otherwise it inherits the section's declaration.
  auto list_prefix = choose_section_prefix(section.slide_list_attributes, *section_prefix);
  if (!list_prefix) return std::unexpected(list_prefix.error());
  const std::string list_name = *list_prefix + ":sldIdLst";
  RawStartTag list(list_name);
  if (*list_prefix != *section_prefix) declare_section_namespace(list, *list_prefix);
  write_raw_start_tag(out, list, section.slide_list_attributes, false);
  const std::size_t end = section.slide_ids.size();
  const RemappedTokens tokens(section.slide_list_tokens,
                              map_source_positions(section.source_slide_ids, section.slide_ids),
                              end);
  // The first kept element of each id.
  std::unordered_map<std::uint32_t, const KeptSlideIdElement*> kept_by_id;
  kept_by_id.reserve(section.kept_slide_ids.size());
  // try_emplace ignores later elements with an id already present. The pointers refer into the
  // section, which is not changed here.
  for (const auto& element : section.kept_slide_ids) kept_by_id.try_emplace(element.id, &element);
  for (std::size_t i = 0; i < end; ++i) {
    tokens.write(out, i);
    const std::uint32_t id = section.slide_ids[i];
    // A lookup does not use the element up: an id listed twice is written twice with the same kept
    // attributes and content.
    auto found = kept_by_id.find(id);
    const KeptSlideIdElement* kept = found == kept_by_id.end() ? nullptr : found->second;
    const std::string decimal = std::to_string(id);
    if (!kept) {
      // Without kept attributes nothing can shadow the list's prefix, so no new choice is needed.
      RawStartTag tag(*list_prefix + ":sldId");
      tag.attr("id", decimal);
      write_raw_start_tag(out, tag, {}, true);
      continue;
    }
    auto id_prefix = choose_section_prefix(kept->attributes, *list_prefix);
    if (!id_prefix) return std::unexpected(id_prefix.error());
    const std::string id_name = *id_prefix + ":sldId";
    RawStartTag tag(id_name);
    if (*id_prefix != *list_prefix) declare_section_namespace(tag, *id_prefix);
    tag.attr("id", decimal);
    write_raw_start_tag(out, tag, kept->attributes, kept->content.empty());
    // An element without content was already closed by its start tag, so an end tag is due only
    // here.
    if (!kept->content.empty()) {
      out += kept->content;
      out += "</" + id_name + ">";
    }
  }
  // Writes the slot after the last id. For an empty slide list this is the only slot, and all
  // stored tokens come out here.
  tokens.write(out, end);
  out += "</" + list_name + ">";
  for (const auto& token : section.section_tokens) {
    if (token.position >= 1) out += token.xml;
  }
  out += "</" + section_name + ">";
  return {};
}

// The list tag has no kept attributes, so p14 is used without a check. No sections gives an open
// and close pair with nothing between; a failing section discards the text built so far.
Result<std::string> write_new_section_list(const std::vector<SectionEntry>& sections) {
  std::string out;
  RawStartTag head("p14:sectionLst");
  declare_section_namespace(head, "p14");
  write_raw_start_tag(out, head, {}, false);
  for (const auto& section : sections) {
    if (auto written = write_section_entry(out, section); !written) {
      return std::unexpected(written.error());
    }
  }
  out += "</p14:sectionLst>";
  return out;
}

}  // namespace quarn::pml

namespace quarn::pml {

// Returns true at the first thing that is neither a section nor the plain list tag, so a caller
// learns that there is more than sections to keep. Malformed input gives an error, not an answer.
Result<bool> section_list_has_direct_payload(std::string_view element,
                                             const NamespaceBindings& bindings) {
  EventReader reader(element);
  const NamespaceScope base = new_namespace_scope(bindings);
  std::optional<NamespaceScope> own;
  for (;;) {
    auto event = reader.next();
    if (!event) return std::unexpected(event.error());
    switch (event->kind) {
      case EventKind::Eof:
        return false;
      case EventKind::End:
        if (local_name(event->name) == "sectionLst") return false;
        break;
      case EventKind::Start:
      case EventKind::Empty: {
        // An empty own marks the first tag, which is taken as the list itself; its scope then
        // serves every child.
        if (!own) {
          auto scope = child_namespace_scope(base, event->tag);
          if (!scope) return std::unexpected(scope.error());
          own = std::move(*scope);
          auto attributes = collect_attributes(event->tag);
          if (!attributes) return std::unexpected(attributes.error());
          for (const auto& [name, value] : *attributes) {
            const bool declaration = name == "xmlns" || name.starts_with("xmlns:");
            // Only declarations of the section namespace are ignored. An ordinary attribute, or a
            // declaration of any other namespace, counts as payload.
            if (!declaration || value != kPowerPoint2010Ns) return true;
          }
          if (event->kind == EventKind::Empty) return false;
          break;
        }
        auto scope = child_namespace_scope(*own, event->tag);
        if (!scope) return std::unexpected(scope.error());
        // The namespace is resolved in the child's own scope, so the prefix spelling does not
        // matter and a section of another namespace is payload.
        if (local_name(event->tag.qname) != "section" ||
            !element_in_namespace(*scope, event->tag.qname, kPowerPoint2010Ns)) {
          return true;
        }
        if (event->kind == EventKind::Start) {
          // Steps over the section's contents, so that only direct children of the list are
          // judged.
          if (auto skipped = reader.capture(*event); !skipped) {
            return std::unexpected(skipped.error());
          }
        }
        break;
      }
      case EventKind::Text:
        if (event->raw.find_first_not_of(" \t\n\f\r") != std::string_view::npos) return true;
        break;
      case EventKind::Declaration:
      case EventKind::Reference:
        break;
      default:
        return true;
    }
  }
}

}  // namespace quarn::pml
