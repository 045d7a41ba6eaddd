#pragma once
// Reading shapes on from the reader that walks their tree, so each shape's
// bytes are tokenised once by the tree walk instead of being captured first
// and read again. Only the children a reader keeps or hands to a reader of
// its own that takes bytes (txBody, style ...) are still captured.
//
// A reader that fails part way leaves the rest of the element unread; the
// caller drains it (`finish_element`) so a malformed byte later in the
// element is reported before the reader's own fault, as it is where the
// element is captured whole before it is read.

#include <array>
#include <cstdint>

#include "pml/shape_reading.hh"
#include "pml/written_shape_spans.hh"
#include "xml/thread_switch.hh"

namespace quarn::pml {

// The bindings in force at a scope as a list (the form the DrawingML readers
// and the kept attributes take), made once per scope frame: the shapes of a
// tree and most of their children share one frame. A list handed out stays
// valid until lists of four other frames have been asked for.
class BindingsMemo {
 public:
  [[nodiscard]] const NamespaceBindings& bindings(const NamespaceScope& scope);
  [[nodiscard]] const dml::BindingList& text_bindings(const NamespaceScope& scope);

 private:
  struct Entry {
    NamespaceScope scope;  // keeps the frame alive, so its identity stays unique
    NamespaceBindings bindings;
    std::optional<dml::BindingList> text;
    bool used = false;
  };
  Entry& entry(const NamespaceScope& scope);
  std::array<Entry, 4> entries_;
  std::size_t next_ = 0;
};

// The children of an element whose start tag `reader` just returned, read
// from that reader: each child element captured whole (an empty one written
// again), as FragmentWalker hands them over.
using OpenChild = bool (*)(const ChildNode&);

// The next node under an element whose children are in scope `parent`: an
// end tag, another node, or a child element, captured whole unless `open`
// asks for it to be left open on the reader.
[[nodiscard]] Result<ChildNode> read_child_node(xml::Reader& reader, const NamespaceScope& parent,
                                                std::string_view closing, OpenChild open);

// Positions in the faults it reports count from `origin`, the reader offset
// where the element's own bytes start: as they count in a capture of the
// element read alone.
class ChildWalker {
 public:
  ChildWalker(xml::Reader& reader, NamespaceScope root_scope, std::uint64_t origin)
      : reader_(reader), root_scope_(std::move(root_scope)), origin_(origin) {}
  const NamespaceScope& root_scope() const { return root_scope_; }
  // `fault` with a reader position counted from the origin.
  [[nodiscard]] Error rebased(Error fault) const;
  // The next child; End at the element's end tag. End of input first fails
  // with MissingElement `closing`. A child `open` picks is left open, its
  // bytes unread (an empty one is not written again): the caller reads it
  // on from `reader()`.
  [[nodiscard]] Result<ChildNode> next(std::string_view closing, OpenChild open = nullptr);
  xml::Reader& reader() { return reader_; }

 private:
  xml::Reader& reader_;
  NamespaceScope root_scope_;
  std::uint64_t origin_;
};

// The first start or empty tag of a fragment (earlier events skipped), with
// its scope derived from `parent`; none at the end of input. As
// FragmentWalker::root reads it.
struct RootElement {
  xml::Event event;
  NamespaceScope scope;
  std::string_view local;
  std::optional<std::string_view> ns;
  bool is(std::string_view uri, std::string_view name) const {
    return ns && *ns == uri && local == name;
  }
};
[[nodiscard]] Result<std::optional<RootElement>> read_root_element(xml::Reader& reader,
                                                                   const NamespaceScope& parent);

// Reads on to the end of the element that is open at `depth` (the reader's
// depth just after its start tag); the first tokenizer fault on the way
// wins over `fault`, else `fault` is returned.
[[nodiscard]] Error finish_element(xml::Reader& reader, std::size_t depth, Error fault);

// A shape element (start tag `start`, just returned by `reader`) read through
// its end tag by `content`, the reader drained past it on a fault.
template <class Content>
auto read_element_in(xml::Reader& reader, const xml::Event& start, const NamespaceScope& scope,
                     BindingsMemo& memo, Content content) {
  const std::size_t depth = reader.depth();
  ChildWalker walk(reader, scope, start.offset);
  auto read = content(walk, start, nullptr, memo);
  if (!read) return decltype(read)(std::unexpect, finish_element(reader, depth, std::move(read.error())));
  return read;
}

// `p:sp` (start tag `start`, just returned by `reader`, in force `scope`,
// its own declarations included), read through its end tag; its kept
// attributes declare from the bindings in force at it. While a text record
// memo is in use, a shape read before from the same bytes in the same
// bindings and reader context is shared rather than read again.
[[nodiscard]] Result<Boxed<SpShape>> read_sp_in(xml::Reader& reader, const xml::Event& start,
                                                const NamespaceScope& scope, BindingsMemo& memo);

// p:pic and p:cxnSp, the same way.
[[nodiscard]] Result<PictureShape> read_pic_in(xml::Reader& reader, const xml::Event& start,
                                               const NamespaceScope& scope, BindingsMemo& memo);
[[nodiscard]] Result<ConnectorShape> read_connector_in(xml::Reader& reader,
                                                       const xml::Event& start,
                                                       const NamespaceScope& scope,
                                                       BindingsMemo& memo);

// Whether a shape-tree child is a kind read on from the tree's reader (a
// non-empty p:sp, p:pic or p:cxnSp); other kinds the caller captures and
// reads from the captured bytes. Reading one fails as reading the captured child would.
[[nodiscard]] bool reads_in_place(std::string_view local, std::optional<std::string_view> ns,
                                  const xml::Event& start);
[[nodiscard]] Result<ShapeElement> read_shape_tree_child_in(xml::Reader& reader,
                                                            const xml::Event& start,
                                                            std::string_view local,
                                                            const NamespaceScope& scope,
                                                            BindingsMemo& memo);

// A p:spTree (start tag `start`, just returned by `reader`; `parent` the
// scope around it) read through its end tag, as read_slide_shape_tree reads
// its bytes. It must hold no alternate content, whose records keep the
// tree's bytes. Fails as reading the tree's bytes alone would, a malformed
// byte anywhere in it first. `spans`, when given, gets where the root's
// children lie, counted from `start`.
[[nodiscard]] Result<GroupShape> read_slide_shape_tree_in(xml::Reader& reader,
                                                          const xml::Event& start,
                                                          const NamespaceScope& parent,
                                                          ReadShapeSpans* spans = nullptr);

// Whether shapes are read on from the reader that walks them (false while
// a CaptureShapesWhileAlive lives on this thread).
[[nodiscard]] bool reading_shapes_in_place();

// While one lives, shape trees on this thread capture every shape and read
// the capture again instead of reading on: the way shapes were read before,
// kept so tests can hold both ways to the same records and faults.
class CaptureShapesWhileAlive : xml::ThreadSwitch {
 public:
  CaptureShapesWhileAlive();
};

// While one lives, a p:sp's text body on this thread is captured whole and
// its bytes read again instead of being read on from the shape's reader:
// the way bodies were read before, kept so tests can hold both ways to the
// same records and faults.
class CaptureTextBodiesWhileAlive : xml::ThreadSwitch {
 public:
  CaptureTextBodiesWhileAlive();
};

// While one lives, a graphic frame's a:graphic, a:graphicData and table on
// this thread are each captured whole and read again, and the table's bytes
// scanned again on their own for the inherited bindings they use, instead of
// being read on from the frame's reader with what the frame's scan noted of
// the table: the way frames were read before, kept so tests can hold both
// ways to the same records and faults.
class ReadFrameGraphicsAsBeforeWhileAlive : xml::ThreadSwitch {
 public:
  ReadFrameGraphicsAsBeforeWhileAlive();
};

}  // namespace quarn::pml
