/*
 * Reads the list of comment authors into a model and writes the whole list back from it. Reading
 * checks the root, hands each author element to read_author with the root's namespace scope, and
 * keeps everything else as opaque text. Once the authors are read, their ids are recorded in read
 * order, and writing compares them with the current ids to put the kept text back in place.
 * Failures travel up as errors, so a caller gets either a complete result or none.
 */
#include "pml/comment_authors.hh"

#include "pml/comment_prefixes.hh"
#include "pml/namespaces.hh"

namespace quarn::pml {
namespace {

// Runs last, on an author whose raw attributes and children are already filled in. Attributes are
// checked in the order id, name, userId, providerId, so the first one missing decides the error. A
// name that is present but empty is accepted.
Result<ModernCommentAuthor> finish_author(ModernCommentAuthor author,
                                          const AttributePairs& attrs) {
  const std::string* id = find_attribute(attrs, "id");
  if (id == nullptr) return std::unexpected(xml::missing_element_error("author @id"));
  if (!is_braced_guid(*id)) {
    return std::unexpected(
        xml::invalid_value_error("comment author id is not a braced GUID: " + *id));
  }
  const std::string* name = find_attribute(attrs, "name");
  if (name == nullptr) return std::unexpected(xml::missing_element_error("author @name"));
  const std::string* user = find_attribute(attrs, "userId");
  if (user == nullptr) return std::unexpected(xml::missing_element_error("author @userId"));
  const std::string* provider = find_attribute(attrs, "providerId");
  if (provider == nullptr) {
    return std::unexpected(xml::missing_element_error("author @providerId"));
  }
  author.id = *id;
  author.name = *name;
  author.user_id = *user;
  author.provider_id = *provider;
  // Absent initials stay unset and are not written later, while an empty attribute is kept as an
  // empty string and written back.
  if (const std::string* initials = find_attribute(attrs, "initials")) {
    author.initials = *initials;
  }
  return author;
}

// The text is one author element cut out of the part, so declarations made on the list element
// reach it only through the parent scope.
Result<ModernCommentAuthor> read_author(std::string_view text, const NamespaceScope& parent) {
  EventReader reader(text);
  auto first = first_comment_element(reader, "p188:author");
  if (!first) return std::unexpected(first.error());
  const Event& root = *first;
  auto scope = child_namespace_scope(parent, root.tag);
  if (!scope) return std::unexpected(scope.error());
  if (root.kind == EventKind::Start) {
    if (auto ok = check_comment_element_name(root.tag, *scope, "author"); !ok) {
      return std::unexpected(ok.error());
    }
  }
  // Modelled values keep TAB, LF and CR written as references, so a
  // rewrite gives them back.
  auto attrs = collect_attributes_exact(root.tag);
  if (!attrs) return std::unexpected(attrs.error());
  ModernCommentAuthor author;
  // The five names listed are written from the model fields; keeping them in the raw text too
  // would give the written tag duplicate attributes.
  auto raw = collect_unmodelled_comment_attributes(
      root.tag, {"id", "name", "initials", "userId", "providerId"}, text);
  if (!raw) return std::unexpected(raw.error());
  author.raw_attributes = std::move(*raw);
  // Must follow the assignment above: the raw text collected so far is passed in so that a prefix
  // it already declares is not declared twice.
  author.raw_attributes +=
      inherited_fixed_namespace_declarations(root.tag, *scope, text, author.raw_attributes);
  // An empty tag has no end event to wait for, so the author is complete here.
  if (root.kind == EventKind::Empty) return finish_author(std::move(author), *attrs);
  for (;;) {
    auto event = reader.next();
    if (!event) return std::unexpected(event.error());
    switch (event->kind) {
      case EventKind::Eof:
        return std::unexpected(xml::missing_element_error("closing author"));
      case EventKind::End:
        if (local_name(event->name) == "author") {
          return finish_author(std::move(author), *attrs);
        }
        break;
      case EventKind::Start:
      case EventKind::Empty: {
        // Children are kept whole, unread (their scopes are not checked).
        auto captured = reader.capture(*event);
        if (!captured) return std::unexpected(captured.error());
        // No child of an author is modelled, so there is nothing to count positions by; the order
        // of the tokens alone keeps them in sequence.
        xml::push_opaque_token(author.preserved_children, 0, std::string(*captured));
        break;
      }
      default:
        if (is_preserved_comment_event(event->kind)) {
          xml::push_opaque_token(author.preserved_children, 0, std::string(event->raw));
        }
        break;
    }
  }
}

}  // namespace

Result<ModernCommentAuthorList> read_authors_part(std::string_view part) {
  EventReader reader(part);
  auto root = open_comment_part(reader, part, "p188:authorLst", "authorLst");
  if (!root) return std::unexpected(root.error());
  ModernCommentAuthorList list;
  list.raw_attributes = std::move(root->raw_attributes);
  if (root->event.kind == EventKind::Start) {
    const NamespaceScope& scope = root->scope;
    auto read = read_comment_list_children(
        reader, scope, "authorLst", "author", list.preserved_children,
        [&](std::string_view bytes) -> Result<void> {
          auto author = read_author(bytes, scope);
          if (!author) return std::unexpected(author.error());
          list.authors.push_back(std::move(*author));
          return {};
        });
    if (!read) return std::unexpected(read.error());
  }
  for (const auto& author : list.authors) list.source_author_ids.push_back(author.id);
  return list;
}

Result<std::string> write_authors_part(const ModernCommentAuthorList& list) {
  // If the kept root attributes bind p188 to some other namespace, this yields p188m, and the root
  // and its authors are named with that instead.
  auto root_prefix = choose_comment_model_prefix(list.raw_attributes, "p188");
  if (!root_prefix) return std::unexpected(root_prefix.error());
  std::string out;
  RawStartTag root(*root_prefix + ":authorLst");
  root.declare_comment_model_namespace(*root_prefix);
  // Kept text may already bind this prefix, and a second declaration on the same tag would be
  // malformed XML.
  if (!raw_text_declares_prefix(list.raw_attributes, "a")) root.attr("xmlns:a", kDrawingMlNs);
  write_raw_start_tag(out, root, list.raw_attributes, false);

  std::vector<std::string_view> current_ids;
  for (const auto& author : list.authors) current_ids.push_back(author.id);
  const auto places =
      place_preserved_tokens(list.preserved_children, list.source_author_ids, current_ids);
  // Scans the tokens in read order for each index, so several tokens that share a place keep their
  // relative order.
  auto tokens_at = [&](std::size_t index) {
    for (std::size_t t = 0; t < places.size(); ++t) {
      if (places[t] == index) out += list.preserved_children[t].xml;
    }
  };
  for (std::size_t j = 0; j < list.authors.size(); ++j) {
    const ModernCommentAuthor& author = list.authors[j];
    tokens_at(j);
    // Checked again on writing because the model can have changed since it was read.
    if (!is_braced_guid(author.id)) {
      return std::unexpected(
          xml::invalid_value_error("comment author id is not a braced GUID: " + author.id));
    }
    // An author's own raw text can rebind the root's prefix. With p188 on the root and rebound
    // here, the tag becomes p188m:author and has to declare p188m itself.
    auto prefix = choose_comment_model_prefix(author.raw_attributes, *root_prefix);
    if (!prefix) return std::unexpected(prefix.error());
    RawStartTag tag(*prefix + ":author");
    if (*prefix != *root_prefix) tag.declare_comment_model_namespace(*prefix);
    tag.attr("id", author.id);
    tag.attr("name", author.name);
    if (author.initials) tag.attr("initials", *author.initials);
    tag.attr("userId", author.user_id);
    tag.attr("providerId", author.provider_id);
    const bool empty = author.preserved_children.empty();
    write_raw_start_tag(out, tag, author.raw_attributes, empty);
    if (!empty) {
      for (const auto& token : author.preserved_children) out += token.xml;
      out += "</" + *prefix + ":author>";
    }
  }
  // The loop stops before this index, which is where tokens with no later surviving author go.
  // With no authors at all, every token is written here.
  tokens_at(list.authors.size());
  out += "</" + *root_prefix + ":authorLst>";
  return out;
}

}  // namespace quarn::pml
