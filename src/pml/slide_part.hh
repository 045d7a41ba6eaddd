#pragma once
// Models of the six slide-type parts: slides, layouts and masters, notes
// slides, the notes master and the handout master, with the elements they
// share. What a model understands is typed; every other attribute and child
// is kept (attributes as pairs, children as tokens with the order position
// at which the writer puts them back), so a write reproduces the part.
//
// Order positions. A root's children, and those of p:cSld, p:clrMapOvr and
// p:txStyles, are numbered by their parent's schema order; a kept child
// carries the number in force when it was met, and the writer emits, for
// each number k, the kept children of k and then the typed child of k.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "dml/color_resolve.hh"
#include "dml/shared_namespace_bindings.hh"
#include "dml/table_box.hh"
#include "dml/text_list_style.hh"
#include "pml/background.hh"
#include "pml/shared_bytes.hh"
#include "pml/timing.hh"
#include "pml/transition.hh"
#include "pml/written_shape_spans.hh"
#include "pml/xml_support.hh"
#include "xml/opaque.hh"

namespace quarn::pml {

using OpaqueToken = xml::OpaqueToken;
using OpaqueTokens = xml::OpaqueTokens;

// SlideRootKind (slide, layout, master) comes with the transition reader.
enum class NotesRootKind : std::uint8_t { Notes = 0, NotesMaster = 1, HandoutMaster = 2 };

struct GroupShape;

// The shape ids each root child of a tree names, by the child's shared
// record: such a record never changes while held, so its ids hold for every
// later tree of the part that shares it (see collect_used_shape_ids).
struct ChildShapeIds {
  std::shared_ptr<const GroupShape> tree;  // holds every record listed
  std::string prefix;  // the tree's text before its first child: it binds the children's prefixes
  std::vector<std::pair<const void*, std::vector<std::uint32_t>>> children;
};

// The p:spTree element, held as the bytes read (a view of the part's own
// buffer, not a copy) or last stored, and written back unchanged, with the bindings in force at it so the shape-tree reader
// can read it alone. The reader refuses a tree the shape-tree reader
// refuses, so these bytes always read; an edit goes through the shape-tree
// model and stores the tree its writer produces, with the bytes of each
// root child it left alone copied from the bytes it came from: those read,
// or an earlier write (slide_part_shape_tree.hh).
// The bytes stay authoritative because the shape-tree model does not yet
// read back equal after a write for every real tree.
//
// Beside the bytes sits the tree they parse to, filled on first use and
// shared: by every reader of this model (from any thread), and by every
// copy of it, so a model a document and its clone share, or one an edit
// copied before touching another part, is parsed once. `set_xml` replaces
// the bytes and drops the parsed tree with them; `set_written` replaces
// them with bytes our writer made from a tree and keeps that tree, which
// they read back as. The tree lives exactly as long as the last model (or
// borrower) holding it.
//
// Edits made in place on a live document (text, line and effect formats)
// go the other way: `edit_tree` hands out the held tree itself (unshared
// first, so no other model sees the change) and marks the bytes stale; they
// are written from the tree once, when next asked for (`settle`, `xml`),
// not at every edit, and the tree is not parsed again.
class ShapeTreeSource {
 public:
  ShapeTreeSource() = default;
  // `parsed`, when given, must be what the bytes read to under `bindings`.
  ShapeTreeSource(std::string xml, NamespaceBindings bindings,
                  std::shared_ptr<const GroupShape> parsed = nullptr)
      : xml_(std::move(xml)),
        bindings_(dml::share_namespace_bindings(std::move(bindings))),
        parsed_(std::move(parsed)) {}
  ShapeTreeSource(SharedBytes xml, NamespaceBindings bindings,
                  std::shared_ptr<const GroupShape> parsed = nullptr)
      : xml_(std::move(xml)),
        bindings_(dml::share_namespace_bindings(std::move(bindings))),
        parsed_(std::move(parsed)) {}
  // `parsed` as read from the bytes under `bindings`, with `spans` the read
  // gave: a first write of an edited copy may copy the bytes of the
  // children it leaves alone from these (see reusable_write).
  ShapeTreeSource(SharedBytes xml, NamespaceBindings bindings, GroupShape parsed,
                  const ReadShapeSpans& spans);
  ShapeTreeSource(const ShapeTreeSource& o) : bindings_(o.bindings_) {
    std::lock_guard lock(o.mutex_);
    xml_ = o.xml_;
    parsed_ = o.parsed_;
    spans_ = o.spans_;
    read_spans_ = o.read_spans_;
    draft_ = o.draft_;
    in_place_base_ = o.in_place_base_;
    counts_ = o.counts_;
    child_ids_ = o.child_ids_;
    writable_ = o.writable_;
    stale_ = o.stale_;
  }
  ShapeTreeSource(ShapeTreeSource&& o) noexcept
      : xml_(std::move(o.xml_)), bindings_(std::move(o.bindings_)),
        parsed_(std::move(o.parsed_)), spans_(std::move(o.spans_)),
        read_spans_(std::move(o.read_spans_)), draft_(std::move(o.draft_)),
        in_place_base_(std::move(o.in_place_base_)), counts_(o.counts_),
        child_ids_(std::move(o.child_ids_)), writable_(o.writable_),
        stale_(o.stale_) {}
  ShapeTreeSource& operator=(const ShapeTreeSource& o) {
    if (this != &o) *this = ShapeTreeSource(o);
    return *this;
  }
  ShapeTreeSource& operator=(ShapeTreeSource&& o) noexcept {
    bindings_ = std::move(o.bindings_);
    std::lock_guard lock(mutex_);
    xml_ = std::move(o.xml_);
    parsed_ = std::move(o.parsed_);
    spans_ = std::move(o.spans_);
    read_spans_ = std::move(o.read_spans_);
    draft_ = std::move(o.draft_);
    in_place_base_ = std::move(o.in_place_base_);
    counts_ = o.counts_;
    child_ids_ = std::move(o.child_ids_);
    writable_ = o.writable_;
    stale_ = o.stale_;
    return *this;
  }

  // The bytes, written first from a tree changed in place. A tree the
  // writer refuses leaves the bytes as they were: writers of whole parts
  // call `settle` first and report that refusal.
  [[nodiscard]] std::string_view xml() const {
    (void)settle();
    return xml_.view();
  }
  // Writes a tree changed in place into the bytes; nothing to do otherwise.
  [[nodiscard]] Result<void> settle() const;
  // The held tree for an edit in place: parsed on first use, copied when
  // another model shares it, and the bytes marked stale.
  [[nodiscard]] Result<GroupShape*> edit_tree();
  [[nodiscard]] const NamespaceBindings& bindings() const { return bindings_.get(); }
  // Replaces the bytes (the bindings stay) and drops the parsed tree.
  void set_xml(std::string xml) {
    std::lock_guard lock(mutex_);
    xml_ = SharedBytes(std::move(xml));
    parsed_.reset();
    spans_.reset();
    read_spans_.reset();
    draft_.reset();
    in_place_base_.reset();
    writable_ = nullptr;
    stale_ = false;
  }
  // Replaces the bytes with those written from `tree`, which is held as
  // their parsed tree: reading them again would give it back. `spans` says
  // where the root's children lie in them.
  void set_written(std::string xml, std::shared_ptr<GroupShape> tree,
                   std::shared_ptr<const WrittenShapeSpans> spans) {
    std::lock_guard lock(mutex_);
    xml_ = SharedBytes(std::move(xml));
    writable_ = tree.get();
    parsed_ = std::move(tree);
    spans_ = std::move(spans);
    read_spans_.reset();
    draft_.reset();
    in_place_base_.reset();
    stale_ = false;
  }
  // The last tree written here with its bytes and spans, while the bytes
  // are still those written from it.
  struct LastWrite {
    SharedBytes xml;
    std::shared_ptr<const GroupShape> tree;
    std::shared_ptr<const WrittenShapeSpans> spans;
  };
  [[nodiscard]] std::optional<LastWrite> last_write() const {
    std::lock_guard lock(mutex_);
    if (!spans_ || !parsed_ || stale_) return std::nullopt;
    return LastWrite{xml_, parsed_, spans_};
  }
  // What a new write may copy children's bytes from: the last write, else
  // the last draft, else the bytes as they were before the tree was changed
  // in place, else, in a part not written since it was read, the bytes read.
  [[nodiscard]] std::optional<LastWrite> reusable_write() const {
    std::lock_guard lock(mutex_);
    if (spans_ && parsed_ && !stale_) return LastWrite{xml_, parsed_, spans_};
    if (draft_) return draft_;
    if (stale_ && in_place_base_) return in_place_base_;
    if (read_spans_ && parsed_ && !stale_) return LastWrite{xml_, parsed_, read_spans_};
    return std::nullopt;
  }
  // Keeps a write of a tree of this part that is not its bytes (the text an
  // edit read shape ids from, before it changed the tree), so that the
  // edit's store copies what it left alone instead of writing it again.
  // Only shared records are listed in its spans, and such a record never
  // changes while held, so the bytes stay right for it whatever the part
  // holds later.
  void keep_draft(LastWrite draft) const {
    std::lock_guard lock(mutex_);
    draft_ = std::move(draft);
  }
  // How many of the root's children the writes of this part's trees wrote
  // and how many they copied from an earlier write, over the part's life
  // (copies of the source carry them on): the work of edits, for tests.
  struct WriteCounts {
    std::uint64_t written = 0;
    std::uint64_t copied = 0;
    std::uint64_t text_bodies_copied = 0;  // of the shapes written
  };
  [[nodiscard]] WriteCounts write_counts() const {
    std::lock_guard lock(mutex_);
    return counts_;
  }
  void count_write(std::size_t written, std::size_t copied, std::size_t text_bodies_copied = 0) const {
    std::lock_guard lock(mutex_);
    counts_.written += written;
    counts_.copied += copied;
    counts_.text_bodies_copied += text_bodies_copied;
  }
  // The ids the children of the last tree whose ids were collected name.
  // They do not depend on the bytes held, so no change of them drops it.
  [[nodiscard]] std::shared_ptr<const ChildShapeIds> child_shape_ids() const {
    std::lock_guard lock(mutex_);
    return child_ids_;
  }
  void keep_child_shape_ids(std::shared_ptr<const ChildShapeIds> ids) const {
    std::lock_guard lock(mutex_);
    child_ids_ = std::move(ids);
  }
  // The parsed tree, read from the bytes on first use; concurrent first
  // users wait for one parse and all get its tree. A tree that does not
  // read is not kept: each call reports the reader's error again.
  [[nodiscard]] Result<std::shared_ptr<const GroupShape>> tree() const;
  // The parsed tree if one is held, without parsing.
  [[nodiscard]] std::shared_ptr<const GroupShape> held_tree() const {
    std::lock_guard lock(mutex_);
    return parsed_;
  }

  // Equal trees are equal bytes; the bindings only serve reading.
  bool operator==(const ShapeTreeSource& o) const { return xml() == o.xml(); }

 private:
  // The bytes change under exclusive access, or while settling under the
  // lock (readers of a shared model may settle it concurrently).
  mutable SharedBytes xml_;
  // The parts of a deck mostly hold equal bindings: one list between them.
  dml::SharedNamespaceBindings bindings_;
  mutable std::mutex mutex_;
  mutable std::shared_ptr<const GroupShape> parsed_;
  // Set with bytes an edit wrote from `parsed_` (see set_written).
  mutable std::shared_ptr<const WrittenShapeSpans> spans_;
  // Where the children of `parsed_` lie in `xml_`, which it was read from,
  // by their records (shared, so copies of the tree hold the same ones):
  // while both are as read and nothing changed `parsed_` in place.
  mutable std::shared_ptr<const WrittenShapeSpans> read_spans_;
  // A write of records of this part that the bytes are not (see keep_draft).
  mutable std::optional<LastWrite> draft_;
  // The bytes, tree and spans as they were when the tree was first changed
  // in place: settle copies from them the children left alone. Holding the
  // tree keeps its records, so no address the spans list serves another.
  mutable std::optional<LastWrite> in_place_base_;
  mutable WriteCounts counts_;
  mutable std::shared_ptr<const ChildShapeIds> child_ids_;
  // `parsed_` when this source made it as a writable object (parsed or
  // copied here), so that edit_tree may change it while no one shares it.
  mutable GroupShape* writable_ = nullptr;
  mutable bool stale_ = false;  // `parsed_` was changed after `xml_` was written
};

// The parts' rarer members are boxed: most slides and nearly every layout
// have no background, transition, timing or colour map override of their
// own, and a deck holds one such model per part for its whole life.
struct CommonSlideData {
  std::optional<std::string> name;
  dml::OptionalBox<SlideBackground> background;
  ShapeTreeSource shape_tree;
  AttributePairs attributes;
  OpaqueTokens opaque;  // positions 0..5
  bool operator==(const CommonSlideData&) const = default;
};

struct ColorMapElement {
  dml::ColorMap map;
  AttributePairs attributes;
  OpaqueTokens children;  // content in document order, all at position 0
  bool operator==(const ColorMapElement&) const = default;
};

struct MasterColorMapping {
  AttributePairs attributes;
  OpaqueTokens children;
  bool operator==(const MasterColorMapping&) const = default;
};

struct ColorMapOverride {
  AttributePairs attributes;
  // Exactly one of the two choices is set in a model a reader returns.
  std::optional<MasterColorMapping> master_mapping;  // a:masterClrMapping
  std::optional<ColorMapElement> override_mapping;   // a:overrideClrMapping
  OpaqueTokens opaque;  // 0 before the choice, 1 after it
  bool operator==(const ColorMapOverride&) const = default;
};

struct HeaderFooterFlags {
  std::optional<bool> slide_number;  // sldNum
  std::optional<bool> header;        // hdr
  std::optional<bool> footer;        // ftr
  std::optional<bool> date_time;     // dt
  AttributePairs attributes;
  OpaqueTokens children;
  bool operator==(const HeaderFooterFlags&) const = default;
};

struct MasterTextStyleSet {
  dml::TextListStyle title_style;
  dml::TextListStyle body_style;
  dml::TextListStyle other_style;
  AttributePairs attributes;
  OpaqueTokens opaque;  // 1 + highest style index read before, 0 before any
  bool operator==(const MasterTextStyleSet&) const = default;
};

// One slide or layout.
struct SlidePart {
  CommonSlideData common;
  dml::OptionalBox<ColorMapOverride> color_map_override;
  dml::OptionalBox<Transition> transition;
  dml::OptionalBox<Timing> timing;
  std::optional<HeaderFooterFlags> header_footer;  // layouts only
  std::optional<bool> show;                        // slides only
  std::optional<bool> show_master_shapes;
  AttributePairs root_attributes;
  OpaqueTokens opaque;
};

struct MasterPart {
  CommonSlideData common;
  ColorMapElement color_map;
  // Three nine-level lists: held on the heap so a master moves cheaply.
  std::shared_ptr<const MasterTextStyleSet> text_styles;
  dml::OptionalBox<Transition> transition;
  dml::OptionalBox<Timing> timing;
  std::optional<HeaderFooterFlags> header_footer;
  AttributePairs root_attributes;
  OpaqueTokens opaque;  // p:sldLayoutIdLst among them, at position 2
};

struct NotesSlidePart {
  CommonSlideData common;
  dml::OptionalBox<ColorMapOverride> color_map_override;
  AttributePairs root_attributes;  // showMasterSp among them, untyped
  OpaqueTokens opaque;  // text, comments and the like inside the root too
};

struct NotesMasterPart {
  CommonSlideData common;
  ColorMapElement color_map;
  std::optional<HeaderFooterFlags> header_footer;
  std::shared_ptr<const dml::TextListStyle> notes_style;
  AttributePairs root_attributes;
  OpaqueTokens opaque;
};

struct HandoutMasterPart {
  CommonSlideData common;
  ColorMapElement color_map;
  std::optional<HeaderFooterFlags> header_footer;
  AttributePairs root_attributes;
  OpaqueTokens opaque;
};

}  // namespace quarn::pml
