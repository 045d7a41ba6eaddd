#include "pml/slide_part_shape_tree.hh"

#include <algorithm>
#include <atomic>
#include <unordered_map>
#include <utility>

#include "dml/kept_bytes.hh"
#include "pml/shape_id.hh"
#include "pml/shape_reading.hh"
#include "pml/shape_tree.hh"
#include "xml/attributes.hh"
#include "xml/tokenizer.hh"

namespace quarn::pml {

namespace {

// Read-only records let the next edit's copy share them, and let its
// write copy the bytes of every child it did not touch, in groups too. A
// record shared already keeps what it holds.
void share_record_deep(ShapeElement& child) {
  if (child.shared_record() != nullptr) return;
  if (GroupShape* group = child.group()) {
    for (ShapeElement& member : group->children) share_record_deep(member);
  }
  // A copy of the record made to edit it then keeps the text body, and
  // the write of an edit that leaves the text alone may copy its bytes.
  if (SpShape* sp = child.sp(); sp != nullptr && sp->text_body) sp->text_body->share();
  child.share_record();
}

void share_records(std::vector<ShapeElement>& children) {
  for (ShapeElement& child : children) share_record_deep(child);
}

// The bytes `write` gives for `tree` once its depth is checked; `expected`
// is about how many it will give.
template <class Write>
Result<std::string> checked_shape_tree_bytes(const GroupShape& tree, Write&& write, std::size_t expected = 0) {
  if (auto depth = check_shape_tree_depth(tree.children); !depth) {
    return std::unexpected(depth.error());
  }
  std::string bytes;
  bytes.reserve(expected);
  xml::Writer out(bytes);
  if (auto written = write(out); !written) return std::unexpected(std::move(written.error()));
  if (!out.ok()) return std::unexpected(xml::invalid_value_error("malformed written shape tree"));
  return bytes;
}

Result<std::string> shape_tree_written_bytes(const GroupShape& tree) {
  return checked_shape_tree_bytes(
      tree, [&](xml::Writer& out) { return write_group_shape(out, GroupRootKind::SpTree, tree, true); });
}

// `tree` written whole, copying from `last` (when given, and written under
// the same root attributes) the bytes of the records they share; `spans`
// gets where the children went. The caller holds `last` while this writes,
// so that no record it lists can be freed and its address taken by another.
Result<std::string> shape_tree_bytes_reusing(const GroupShape& tree, const ShapeTreeSource::LastWrite* last,
                                             WrittenShapeSpans& spans) {
  const bool reusable = last != nullptr && last->tree->attributes == tree.attributes;
  // Mostly about the size of the last write: room for it and a new shape,
  // rather than copies of a large slide's bytes at every doubling.
  const std::size_t expected = reusable ? last->xml.view().size() + 4096 : 0;
  return checked_shape_tree_bytes(
      tree,
      [&](xml::Writer& out) {
        return write_shape_tree_reusing(out, tree, reusable ? last->xml.view() : std::string_view(),
                                        reusable ? last->spans.get() : nullptr, spans);
      },
      expected);
}

bool name_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '-' || c == '.' || static_cast<unsigned char>(c) >= 0x80;
}

// Whether `text` may name `prefix`: "prefix:" anywhere not inside a longer
// name. It may also be text, which only costs a copy.
bool may_name_prefix(std::string_view text, std::string_view prefix) {
  for (std::size_t at = text.find(prefix); at != text.npos; at = text.find(prefix, at + 1)) {
    const std::size_t after = at + prefix.size();
    if (after < text.size() && text[after] == ':' && (at == 0 || !name_char(text[at - 1]))) return true;
  }
  return false;
}

// Whether `text`, one child as read where `prefixes` were unbound, names
// one of them in an element or attribute name outside its own declaration
// of it. PowerPoint declares mc on the alternate content inside an OLE
// frame, which then reads alike under a root that binds mc too. Text that
// does not read counts as naming one.
bool names_unbound_prefix(std::string_view text, const std::vector<std::string_view>& prefixes) {
  // The candidate prefixes each open element declares.
  std::vector<std::vector<std::string_view>> bound_by;
  auto bound = [&](std::string_view prefix) {
    return std::ranges::any_of(bound_by, [&](const auto& own) { return std::ranges::find(own, prefix) != own.end(); });
  };
  auto candidate = [&](std::string_view prefix) { return std::ranges::find(prefixes, prefix) != prefixes.end(); };
  xml::Reader reader(text);
  for (;;) {
    auto ev = reader.next();
    if (!ev) return true;
    if (ev->kind == xml::EventKind::kEof) return reader.depth() != 0;
    if (ev->kind == xml::EventKind::kEnd) {
      if (!bound_by.empty()) bound_by.pop_back();
      continue;
    }
    if (!ev->is_element()) continue;
    const xml::StartTag tag = ev->tag();
    std::vector<std::string_view> own;
    std::vector<std::string_view> named{xml::name_prefix(tag.name())};
    for (xml::Attributes it(tag);;) {
      auto a = it.next();
      if (!a) return true;
      if (!*a) break;
      const std::string_view name = (*a)->name;
      if (name.starts_with("xmlns:")) {
        if (candidate(name.substr(6))) own.push_back(name.substr(6));
      } else if (name != "xmlns") {
        named.push_back(xml::name_prefix(name));
      }
    }
    bound_by.push_back(std::move(own));
    for (std::string_view prefix : named) {
      if (!prefix.empty() && candidate(prefix) && !bound(prefix)) return true;
    }
    if (ev->kind == xml::EventKind::kEmpty) bound_by.pop_back();
  }
}

// How many members the groups among `children` hold, at any depth.
std::size_t group_members(const std::vector<ShapeElement>& children) {
  std::size_t n = 0;
  for (const ShapeElement& child : children) {
    if (const GroupShape* group = child.group()) n += group->children.size() + group_members(group->children);
  }
  return n;
}

// The children of `tree`, read from `bytes` where `read` says, listed by
// their records for a write to copy, each record shared so that an edit's
// copy of the tree holds the very same one. The writer binds its fixed
// prefixes on the root it writes; a child that names one the read found
// unbound, outside its own declaration, would read otherwise there, so it
// is left out (and written).
std::shared_ptr<const WrittenShapeSpans> spans_as_read(GroupShape& tree, const ReadShapeSpans& read,
                                                       std::string_view bytes) {
  if (read.children.size() != tree.children.size()) return nullptr;
  auto spans = std::make_shared<WrittenShapeSpans>();
  spans->children.reserve(tree.children.size() + read.members.size());
  // Whether `text`, where the read found it, reads otherwise under the
  // written root; such a child is listed without its record.
  auto reads_otherwise = [&](std::string_view text) {
    return std::ranges::any_of(read.unbound_fixed,
                               [&](std::string_view prefix) { return may_name_prefix(text, prefix); }) &&
           names_unbound_prefix(text, read.unbound_fixed);
  };
  // Members are listed as a write lists them, before their group, so that
  // the first write of a changed group copies those it left alone.
  const bool with_members = read.members.size() == group_members(std::as_const(tree).children);
  std::size_t member = 0;
  auto list_members = [&](auto& self, const GroupShape& group) -> bool {
    for (const ShapeElement& child : group.children) {
      if (const GroupShape* inner = child.group(); inner && !self(self, *inner)) return false;
      const ReadShapeSpans::Child& at = read.members[member++];
      if (at.begin > bytes.size() || at.size > bytes.size() - at.begin) return false;
      const bool otherwise = reads_otherwise(bytes.substr(at.begin, at.size));
      spans->children.push_back({otherwise ? nullptr : child.shared_record(), at.begin, at.size});
    }
    return true;
  };
  // Neighbouring shapes mostly carry the same declarations: one list for them.
  std::shared_ptr<const dml::BindingList> in_force;
  const ShapeAttributes* in_force_of = nullptr;
  for (std::size_t i = 0; i < tree.children.size(); ++i) {
    ShapeElement& child = tree.children[i];
    share_record_deep(child);
    const ReadShapeSpans::Child& at = read.children[i];
    if (at.begin > bytes.size() || at.size > bytes.size() - at.begin) return nullptr;
    if (const GroupShape* group = std::as_const(child).group(); group && with_members) {
      if (!list_members(list_members, *group)) return nullptr;
    }
    const std::string_view text = bytes.substr(at.begin, at.size);
    const bool unbound = reads_otherwise(text);
    spans->children.push_back({unbound ? nullptr : child.shared_record(), at.begin, at.size});
    // The first edit of a shape that leaves its text alone then copies the
    // body as read, as a later edit copies the body it wrote.
    const SpShape* sp = std::as_const(child).sp();
    if (unbound || sp == nullptr || !sp->text_body) continue;
    if (in_force_of == nullptr || *in_force_of != sp->attributes) {
      in_force = std::make_shared<const dml::BindingList>(bindings_inside_shape(sp->attributes));
      in_force_of = &sp->attributes;
    }
    spans->text_bodies.push_back({&**sp->text_body, at.begin, at.size, in_force, true});
  }
  return spans;
}

}  // namespace

ShapeTreeSource::ShapeTreeSource(SharedBytes xml, NamespaceBindings bindings, GroupShape parsed,
                                 const ReadShapeSpans& spans)
    : xml_(std::move(xml)), bindings_(dml::share_namespace_bindings(std::move(bindings))) {
  read_spans_ = spans_as_read(parsed, spans, xml_.view());
  auto made = std::make_shared<GroupShape>(std::move(parsed));
  writable_ = made.get();
  parsed_ = std::move(made);
}

Result<std::shared_ptr<const GroupShape>> ShapeTreeSource::tree() const {
  // Held across the parse so that concurrent first readers parse once.
  std::lock_guard lock(mutex_);
  if (parsed_) return parsed_;
  // The shapes' kept sources view these bytes rather than copy them.
  const dml::KeptBytesOwner kept_owner(xml_.buffer(), xml_.view());
  ReadShapeSpans spans;
  auto parsed = read_slide_shape_tree(xml_.view(), bindings_, &spans);
  if (!parsed) return std::unexpected(std::move(parsed.error()));
  read_spans_ = spans_as_read(*parsed, spans, xml_.view());
  auto made = std::make_shared<GroupShape>(std::move(*parsed));
  writable_ = made.get();
  parsed_ = std::move(made);
  return parsed_;
}

Result<void> ShapeTreeSource::settle() const {
  std::lock_guard lock(mutex_);
  if (!stale_ || !parsed_) return {};
  // The children an in-place edit left alone keep the bytes they had.
  auto spans = std::make_shared<WrittenShapeSpans>();
  auto bytes = shape_tree_bytes_reusing(*parsed_, in_place_base_ ? &*in_place_base_ : nullptr, *spans);
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  counts_.written += spans->written;
  counts_.copied += spans->copied;
  counts_.text_bodies_copied += spans->text_bodies_copied;
  xml_ = SharedBytes(std::move(*bytes));
  // With a base, the next write may copy from this one as this one copied
  // from the base; a write with none keeps nothing to copy from.
  spans_ = in_place_base_ ? std::move(spans) : nullptr;
  read_spans_.reset();
  in_place_base_.reset();
  stale_ = false;
  return {};
}

Result<GroupShape*> ShapeTreeSource::edit_tree() {
  {
    // Parsed first; the reference it returns is dropped before counting.
    auto held = tree();
    if (!held) return std::unexpected(std::move(held.error()));
  }
  std::lock_guard lock(mutex_);
  // Bytes that still are the tree's keep, with the tree and their spans,
  // what settle may copy; the tree is then changed in a copy.
  if (!stale_) {
    const std::shared_ptr<const WrittenShapeSpans>& spans = spans_ ? spans_ : read_spans_;
    in_place_base_.reset();
    if (spans) in_place_base_ = LastWrite{xml_, parsed_, spans};
  }
  // A record changed in place is copied first, and the one read may then
  // go and its address serve another: the spans as read list it no more.
  read_spans_.reset();
  // Another model (a clone, a committed state) may read this tree: it
  // keeps the one it has.
  if (parsed_.use_count() != 1 || parsed_.get() != writable_) {
    auto made = std::make_shared<GroupShape>(*parsed_);
    writable_ = made.get();
    parsed_ = std::move(made);
  }
  stale_ = true;
  return writable_;
}

Result<std::shared_ptr<const GroupShape>> shared_shape_tree(const CommonSlideData& common) {
  return common.shape_tree.tree();
}

namespace {
std::atomic<std::uint64_t> tree_copies{0};
}  // namespace

std::uint64_t shape_tree_copies_made() { return tree_copies.load(std::memory_order_relaxed); }

Result<GroupShape> read_shape_tree(const CommonSlideData& common) {
  auto tree = common.shape_tree.tree();
  if (!tree) return std::unexpected(std::move(tree.error()));
  tree_copies.fetch_add(1, std::memory_order_relaxed);
  return GroupShape(**tree);
}

Result<void> store_shape_tree(CommonSlideData& common, const GroupShape& tree) {
  auto bytes = shape_tree_written_bytes(tree);
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  common.shape_tree.set_xml(std::move(*bytes));
  common.shape_tree.count_write(tree.children.size(), 0);
  return {};
}

namespace {

// `tree` written whole, copying what the last stored tree of `common` (or
// its draft) wrote of the records it shares; `spans` gets where the
// children went.
Result<std::string> shape_tree_written_reusing(const CommonSlideData& common, const GroupShape& tree,
                                               WrittenShapeSpans& spans) {
  auto last = common.shape_tree.reusable_write();
  auto bytes = shape_tree_bytes_reusing(tree, last ? &*last : nullptr, spans);
  if (bytes) common.shape_tree.count_write(spans.written, spans.copied, spans.text_bodies_copied);
  return bytes;
}

}  // namespace

Result<void> store_edited_shape_tree(CommonSlideData& common, GroupShape tree) {
  share_records(tree.children);
  auto spans = std::make_shared<WrittenShapeSpans>();
  auto bytes = shape_tree_written_reusing(common, tree, *spans);
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  common.shape_tree.set_written(std::move(*bytes), std::make_shared<GroupShape>(std::move(tree)),
                                std::move(spans));
  return {};
}

namespace {

Result<std::string> shape_tree_text(const CommonSlideData& common, GroupShape& tree,
                                    std::shared_ptr<const WrittenShapeSpans>& spans_out) {
  const bool first_write = !common.shape_tree.last_write();
  // Shared as the store will share them, so that this write's spans list
  // them and the store copies what the edit leaves alone.
  share_records(tree.children);
  auto spans = std::make_shared<WrittenShapeSpans>();
  auto bytes = shape_tree_written_reusing(common, tree, *spans);
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  spans_out = spans;
  // A part not yet written since it was read has nothing else to copy.
  if (first_write) {
    common.shape_tree.keep_draft(
        {SharedBytes(*bytes), std::make_shared<const GroupShape>(tree), std::move(spans)});
  }
  return std::move(*bytes);
}

// The ids of `tree` from `text`, written from it with `spans`: the text
// outside the root's children is read whole, and each child's own text only
// when the ids last collected for the part do not hold its record. Adding a
// shape to a slide of thousands then reads the new shape alone. Nothing when
// the spans do not list every child in order or a piece does not read.
std::optional<UsedShapeIds> ids_by_child(const CommonSlideData& common, const GroupShape& tree,
                                         std::string_view text, const WrittenShapeSpans& spans) {
  // The spans list a group's members just before it, inside its span.
  std::vector<WrittenShapeSpans::Child> children;
  children.reserve(tree.children.size());
  for (const auto& span : spans.children) {
    while (!children.empty() && children.back().begin >= span.begin &&
           children.back().begin + children.back().size <= span.begin + span.size) {
      children.pop_back();
    }
    children.push_back(span);
  }
  if (children.empty() || children.size() != tree.children.size()) return std::nullopt;
  std::string outside;
  std::size_t at = 0;
  for (std::size_t k = 0; k < children.size(); ++k) {
    const auto& child = children[k];
    if (child.record == nullptr || child.record != tree.children[k].shared_record() || child.begin < at ||
        child.begin > text.size() || child.size > text.size() - child.begin) {
      return std::nullopt;
    }
    outside.append(text.substr(at, child.begin - at));
    at = child.begin + child.size;
  }
  outside.append(text.substr(at));
  const std::string_view prefix = text.substr(0, children.front().begin);
  auto outer = shape_ids_in_text(outside, NamespaceScope{});
  auto scope = scope_after(prefix);
  if (!outer || !scope) return std::nullopt;

  std::unordered_map<const void*, const std::vector<std::uint32_t>*> known;
  const std::shared_ptr<const ChildShapeIds> last = common.shape_tree.child_shape_ids();
  if (last && last->prefix == prefix) {
    known.reserve(last->children.size());
    for (const auto& [record, ids] : last->children) known.emplace(record, &ids);
  }
  auto kept = std::make_shared<ChildShapeIds>();
  kept->tree = std::make_shared<const GroupShape>(tree);
  kept->prefix = prefix;
  kept->children.reserve(children.size());
  UsedShapeIds used = shape_ids_in_records(tree);
  used.ids.insert(outer->begin(), outer->end());
  for (const auto& child : children) {
    std::vector<std::uint32_t> ids;
    if (auto it = known.find(child.record); it != known.end()) {
      ids = *it->second;
    } else {
      auto read = shape_ids_in_text(text.substr(child.begin, child.size), *scope);
      if (!read) return std::nullopt;
      ids = std::move(*read);
    }
    used.ids.insert(ids.begin(), ids.end());
    kept->children.emplace_back(child.record, std::move(ids));
  }
  common.shape_tree.keep_child_shape_ids(std::move(kept));
  return used;
}

}  // namespace

Result<std::string> shape_tree_text(const CommonSlideData& common, GroupShape& tree) {
  std::shared_ptr<const WrittenShapeSpans> spans;
  return shape_tree_text(common, tree, spans);
}

UsedShapeIds collect_used_shape_ids(const CommonSlideData& common, GroupShape& tree) {
  std::shared_ptr<const WrittenShapeSpans> spans;
  auto text = shape_tree_text(common, tree, spans);
  if (!text) return collect_used_shape_ids(tree);
  try {
    if (auto used = ids_by_child(common, tree, *text, *spans)) return std::move(*used);
  } catch (const std::bad_alloc&) {
    // The whole scan below needs less.
  }
  return collect_used_shape_ids(tree, *text);
}

}  // namespace quarn::pml
