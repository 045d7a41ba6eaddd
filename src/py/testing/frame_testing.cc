// The handle frame as the Python tests drive it: FrameDocument, a document
// state built from the template with slides whose shape trees the test
// writes, and FrameHandle, a plain handle on it. Edits replace, add, drop
// or reorder slides of the clone and publish with a named proof builder.
#include "py/testing/frame_testing.hh"

#include <chrono>
#include <limits>
#include <thread>

#include "core/open.hh"
#include "core/template.hh"
#include "opc/content_types.hh"
#include "opc/package.hh"
#include "opc/package_reader.hh"
#include "opc/relationships.hh"
#include "py/bind.hh"
#include "py/core_error.hh"
#include "py/document.hh"
#include "py/liveness.hh"
#include "py/proofs.hh"
#include "py/resolve.hh"

namespace quarn::py {
namespace {

using FrameDocument = Object<DocumentState>;
using FrameHandle = Object<HandlePayload>;

// These declarations come first because of a circle: functions below create instances of both
// classes, the member tables name those functions, and the definitions near the end of this
// namespace point at the tables.
extern ClassDef kFrameDocumentClass;
extern ClassDef kFrameHandleClass;

PyError type_error(const char* message) { return PyError::builtin(PyExc_TypeError, message); }

// ------------------------------------------------------------ conversions

PyResult<Ref> path_to_python(const OwnerPath& path) {
  // Throughout, Ref::steal takes over a new reference from the C API, and Ref::borrow wraps an
  // object this code does not own, such as Py_None. Mixing them up would leak an object or release
  // it too early.
  Ref list = Ref::steal(PyList_New(0));
  if (!list) return fetch_error();
  for (const PathSegment& segment : path.segments()) {
    // Each segment becomes a (kind, value) pair, the same shape path_from reads, so a path can go
    // to Python and come back. The casts are needed because "K" takes an unsigned long long
    // through a variadic call, where nothing converts the argument.
    Ref item = Ref::steal(Py_BuildValue("(KK)", (unsigned long long)segment.kind,
                                        (unsigned long long)segment.value));
    // PyList_Append takes its own reference, so the one held by item is rightly dropped at the end
    // of the loop body.
    if (!item || PyList_Append(list.get(), item.get()) < 0) return fetch_error();
  }
  return list;
}

// The size is taken along with the data, so text with a NUL character inside arrives whole. An
// object that is not a str leaves a TypeError set, which fetch_error passes on. The bytes belong
// to the object, hence the copy into a std::string.
PyResult<std::string> string_from(PyObject* object) {
  Py_ssize_t size = 0;
  const char* data = PyUnicode_AsUTF8AndSize(object, &size);
  if (data == nullptr) return fetch_error();
  return std::string(data, size_t(size));
}

PyResult<uint64_t> u64_from(PyObject* object) {
  unsigned long long value = PyLong_AsUnsignedLongLong(object);
  // The all-ones value is both the error mark and a valid result, so only a pending exception
  // tells them apart: 18446744073709551615 passes, while -1 ends in an OverflowError.
  if (value == (unsigned long long)-1 && PyErr_Occurred() != nullptr) return fetch_error();
  return uint64_t(value);
}

// The returned pointer is borrowed from the container, so it is good only as long as the caller's
// spec or plan entry is alive. An index past the end comes back as the pending IndexError.
PyResult<PyObject*> item(PyObject* tuple, Py_ssize_t i) {
  PyObject* value = PySequence_GetItem(tuple, i);  // new reference
  if (value == nullptr) return fetch_error();
  Py_DECREF(value);  // the tuple keeps it alive
  return value;
}

// These words are what the third column of registry_rows shows, so the Python tests depend on
// their spelling. The switch has no default, which lets a compiler warn when a new tag is not
// listed.
const char* tag_name(OwnerKind::Tag tag) {
  switch (tag) {
    case OwnerKind::Tag::kMaster: return "master";
    case OwnerKind::Tag::kSlide: return "slide";
    case OwnerKind::Tag::kShape: return "shape";
    case OwnerKind::Tag::kCell: return "cell";
    case OwnerKind::Tag::kLayout: return "layout";
    case OwnerKind::Tag::kTextBody: return "text_body";
    case OwnerKind::Tag::kParagraph: return "paragraph";
    case OwnerKind::Tag::kRun: return "run";
  }
  // Reached only for a value that matches no case above; without it such a value would run off the
  // end of a function that must return a pointer.
  return "?";
}

// A null scope is an ordinary state here and becomes None, so Python can tell "no scope" from a
// scope whose id is 0.
PyResult<Ref> scope_id_or_none(const ScopeRef& scope) {
  if (!scope) return Ref::borrow(Py_None);
  Ref id = Ref::steal(PyLong_FromUnsignedLongLong(scope->id()));
  if (!id) return fetch_error();
  return id;
}

PyResult<Ref> optional_u64(std::optional<uint64_t> value) {
  if (!value) return Ref::borrow(Py_None);
  Ref number = Ref::steal(PyLong_FromUnsignedLongLong(*value));
  if (!number) return fetch_error();
  return number;
}

// ------------------------------------------------------------ the deck

// `declarations` go on the root beside the usual four.
std::string slide_xml(std::string_view content, std::string_view declarations) {
  std::string out =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
      "<p:sld xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
      "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
      "xmlns:p=\"http://schemas.openxmlformats.org/presentationml/2006/main\" "
      "xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\" ";
  // The text goes in unescaped, inside the root's start tag. The literal above ends in a space, so
  // a declaration needs no leading space, and an empty string still gives well-formed XML.
  out += declarations;
  out += "><p:cSld>";
  out += tree_xml(content);
  out += "</p:cSld><p:clrMapOvr><a:masterClrMapping/></p:clrMapOvr></p:sld>";
  return out;
}

// Each string in slides is the inner XML of one shape tree. The package is put together part by
// part in memory and then read by the same inventory step that produces the model, so the tests
// work on a model that came from XML.
PyResult<core::Presentation> deck(const std::vector<std::string>& slides,
                                  std::string_view declarations) {
  auto package = opc::read_package_from_bytes(core::builtin_template_bytes());
  if (!package) return std::unexpected(PyError::builtin(PyExc_RuntimeError, "template"));
  opc::OpcPackage built = std::move(*package);
  auto& rels = *opc::part_relationships_mut(built, "/ppt/presentation.xml");
  constexpr std::string_view kRel =
      "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
  std::string list = "<p:sldIdLst>";
  // Counting from 1 gives the part names slide1.xml, slide2.xml and so on; the tree for slide i is
  // therefore slides[i - 1].
  for (size_t i = 1; i <= slides.size(); ++i) {
    std::string name = "/ppt/slides/slide" + decimal(uint64_t(i)) + ".xml";
    opc::set_part_bytes(built, name, slide_xml(slides[i - 1], declarations));
    // The override is needed because the part name alone says only "xml"; the content type is what
    // marks the part as a slide.
    opc::set_override_content_type(
        built.content_types, name,
        "application/vnd.openxmlformats-officedocument.presentationml.slide+xml");
    // A slide has to point at a layout. The target is relative to the slide's folder, so from
    // /ppt/slides it leads to /ppt/slideLayouts/slideLayout2.xml. The slides all share that one
    // layout.
    opc::RelationshipSet slide_rels;
    opc::add_relationship(slide_rels, std::string(kRel) + "slideLayout",
                          "../slideLayouts/slideLayout2.xml");
    opc::set_part_relationships(built, name, slide_rels);
    // This target is relative to /ppt, where presentation.xml lies. The returned relationship id
    // goes into the slide list below and is the only link between a list entry and its part.
    std::string id = opc::add_relationship(rels, std::string(kRel) + "slide",
                                           "slides/slide" + decimal(uint64_t(i)) + ".xml");
    // Slide ids start at 256, the lowest value PresentationML allows: the first slide gets 255 + 1
    // = 256, the second 257.
    list += "<p:sldId id=\"" + decimal(uint64_t(255 + i)) + "\" r:id=\"" + id + "\"/>";
  }
  list += "</p:sldIdLst>";
  // The part is copied into a string of its own, because the list has to be inserted into the text
  // before the result replaces the stored bytes.
  std::string presentation(*opc::part_bytes(built, "/ppt/presentation.xml"));
  // The schema wants sldIdLst ahead of sldSz, so the list goes in right before that element. With
  // no slides the presentation text stays as it was, without an empty list.
  if (!slides.empty()) presentation.insert(presentation.find("<p:sldSz"), list);
  opc::set_part_bytes(built, "/ppt/presentation.xml", std::move(presentation));
  auto model = core::inventory_opened_package(std::move(built));
  // A failure to read the assembled package, for instance over a tree the test wrote, reaches
  // Python through map_core_error, not as the plain RuntimeError used above for the template.
  if (!model) return std::unexpected(map_core_error(std::move(model.error())));
  return std::move(*model);
}

// Takes any iterable of str. A str is itself iterable, so passing "ab" by mistake gives the two
// entries "a" and "b".
PyResult<std::vector<std::string>> strings_from(PyObject* sequence) {
  std::vector<std::string> out;
  Ref iterator = Ref::steal(PyObject_GetIter(sequence));
  if (!iterator) return fetch_error();
  while (Ref entry = Ref::steal(PyIter_Next(iterator.get()))) {
    auto text = string_from(entry.get());
    if (!text) return std::unexpected(std::move(text.error()));
    out.push_back(std::move(*text));
  }
  // PyIter_Next returns null both at the end and on failure. Only this check separates the two;
  // without it, an iterator that raises halfway would look like a shorter list, with its exception
  // still pending. The other iterator loops here end in the same check.
  if (PyErr_Occurred() != nullptr) return fetch_error();
  return out;
}

// Runs the whole road from Python strings to a new FrameDocument: the trees are read, deck builds
// the model, make_document_state wraps it, and the instance takes the state over. Each step hands
// its own error straight back.
PyResult<Ref> build(Arg slides, std::optional<std::string> declarations) {
  auto trees = strings_from(slides.object);
  if (!trees) return std::unexpected(std::move(trees.error()));
  auto model = deck(*trees, declarations.value_or(""));
  if (!model) return std::unexpected(std::move(model.error()));
  auto state = make_document_state(std::move(*model));
  if (!state) return std::unexpected(std::move(state.error()));
  return make_instance(kFrameDocumentClass, std::move(*state));
}

// Replaces the slide list of `edited` as `plan` says: an int keeps that
// slide, (int, str) keeps it with a new tree, a str adds a slide with that
// tree (a copy of slide 0's entry under a new id).
PyResult<void> apply_plan(core::Presentation& edited, PyObject* plan) {
  std::vector<core::SlideEntry> slides;
  uint32_t next_id = 256;
  // Starts above the highest id in use, so added slides cannot clash with kept ones: ids 256 and
  // 300 make the first new id 301. An empty list leaves 256.
  for (const core::SlideEntry& slide : edited.slides) next_id = std::max(next_id, slide.slide_id + 1);
  Ref iterator = Ref::steal(PyObject_GetIter(plan));
  if (!iterator) return fetch_error();
  // Only the shape tree of the entry is replaced; the remaining fields of the copied slide stay as
  // they are. The content is wrapped by tree_xml, so the plan gives just the shapes.
  auto set_tree = [](core::SlideEntry& slide, const std::string& content) {
    pml::SlidePart& part = slide.slide.edit();
    part.common.shape_tree.set_xml(tree_xml(content));
  };
  while (Ref entry = Ref::steal(PyIter_Next(iterator.get()))) {
    if (PyLong_Check(entry.get())) {
      auto index = u64_from(entry.get());
      if (!index) return std::unexpected(std::move(index.error()));
      if (*index >= edited.slides.size()) return std::unexpected(type_error("slide out of range"));
      // The entry is copied, not moved, because a later item of the plan may name the same slide
      // again. [0, 0] yields two entries that share one slide id.
      slides.push_back(edited.slides[*index]);
    } else if (PyUnicode_Check(entry.get())) {
      // A new slide is made from slide 0, so there has to be one; the check also guards the access
      // by index below.
      if (edited.slides.empty()) return std::unexpected(type_error("no slide to copy"));
      auto text = string_from(entry.get());
      if (!text) return std::unexpected(std::move(text.error()));
      core::SlideEntry slide = edited.slides[0];
      slide.slide_id = next_id++;
      set_tree(slide, *text);
      slides.push_back(std::move(slide));
    } else {
      // Whatever is neither an int nor a str is read as an (index, tree) pair. The slide keeps its
      // id, which sets this apart from a plain str.
      auto index_object = item(entry.get(), 0);
      if (!index_object) return std::unexpected(std::move(index_object.error()));
      auto tree_object = item(entry.get(), 1);
      if (!tree_object) return std::unexpected(std::move(tree_object.error()));
      auto index = u64_from(*index_object);
      if (!index) return std::unexpected(std::move(index.error()));
      auto text = string_from(*tree_object);
      if (!text) return std::unexpected(std::move(text.error()));
      if (*index >= edited.slides.size()) return std::unexpected(type_error("slide out of range"));
      core::SlideEntry slide = edited.slides[*index];
      set_tree(slide, *text);
      slides.push_back(std::move(slide));
    }
  }
  if (PyErr_Occurred() != nullptr) return fetch_error();
  // The list is replaced only once the whole plan has been read. An error on the way leaves
  // edited.slides untouched, which matters to edit_in_place, where edited is the live model and
  // not a clone.
  edited.slides = std::move(slides);
  return {};
}

// Compares the exact type, so an instance of a subclass is refused too. The test has to come
// before object_cast, which is only valid for an object of this layout. The returned pointer lives
// as long as the handle object.
const HandlePayload* handle_payload(PyObject* object) {
  auto type = type_object(kFrameHandleClass);
  if (!type || Py_TYPE(object) != reinterpret_cast<PyTypeObject*>(*type)) return nullptr;
  return &object_cast<HandlePayload>(object)->value;
}

// The proof list a spec tuple names (see the module's tests).
PyResult<ProofList> proofs_from(const Mutation& m, PyObject* spec) {
  const DocumentLedger& ledger = m.ledger();
  // None means the same as ("unchanged",): the proofs collected from the ledger as it stands.
  if (spec == Py_None) return collect_owner_proofs(ledger);
  auto name_object = item(spec, 0);
  if (!name_object) return std::unexpected(std::move(name_object.error()));
  auto name = string_from(*name_object);
  if (!name) return std::unexpected(std::move(name.error()));
  // These small readers combine fetching an item with converting it, so each builder below can
  // name its arguments by position alone. They capture spec by reference and are used only within
  // this call.
  auto arg = [&](Py_ssize_t i) { return item(spec, i); };
  auto u64 = [&](Py_ssize_t i) -> PyResult<uint64_t> {
    auto value = arg(i);
    if (!value) return std::unexpected(std::move(value.error()));
    return u64_from(*value);
  };
  auto path = [&](Py_ssize_t i) -> PyResult<OwnerPath> {
    auto value = arg(i);
    if (!value) return std::unexpected(std::move(value.error()));
    return path_from(*value);
  };
  auto handle = [&](Py_ssize_t i) -> PyResult<const HandleIdentity*> {
    auto value = arg(i);
    if (!value) return std::unexpected(std::move(value.error()));
    const HandlePayload* payload = handle_payload(*value);
    if (payload == nullptr) return std::unexpected(type_error("expected a FrameHandle"));
    return &payload->identity;
  };
// Declares var in the surrounding scope and returns its error if it holds one. It expands to two
// statements and cannot be wrapped in a block, since var has to outlive it; so it must not be the
// unbraced body of an if. Afterwards var is the result object and the value is *var.
#define QUARN_TRY(var, expr)                                        \
  auto var = (expr);                                                \
  if (!var) return std::unexpected(std::move(var.error()));

  if (*name == "unchanged") return collect_owner_proofs(ledger);
  if (*name == "none") return ProofList{};
  if (*name == "move" || *name == "remove" || *name == "ungroup" || *name == "group") {
    QUARN_TRY(parent, path(1));
    QUARN_TRY(a, u64(2));
    // Handled before the next argument is read, because a removal has just three items; the other
    // three operations need a fourth.
    if (*name == "remove") return shape_removal_proofs(ledger, *parent, *a);
    QUARN_TRY(b, u64(3));
    if (*name == "move") return shape_move_proofs(ledger, *parent, *a, *b);
    if (*name == "ungroup") return ungroup_proofs(ledger, *parent, *a, *b);
    return group_proofs(ledger, *parent, *a, *b);
  }
  if (*name == "slides") {
    QUARN_TRY(kind_object, arg(1));
    QUARN_TRY(kind, string_from(*kind_object));
    QUARN_TRY(index, u64(2));
    // The index is common to all changes. Only insert_many reads a fourth item as its count, and
    // only the last branch reads one as the destination; for insert and remove, those fields keep
    // their defaults.
    SlideListChange change;
    change.index = *index;
    if (*kind == "insert") {
      change.kind = SlideListChange::Kind::kInsert;
    } else if (*kind == "remove") {
      change.kind = SlideListChange::Kind::kRemove;
    } else if (*kind == "insert_many") {
      change.kind = SlideListChange::Kind::kInsertMany;
      QUARN_TRY(count, u64(3));
      change.count = *count;
    } else {
      // Any word other than the three above is taken as a move, so it needs a fourth item with the
      // destination.
      change.kind = SlideListChange::Kind::kMove;
      QUARN_TRY(to, u64(3));
      change.to = *to;
    }
    return slide_inventory_proofs(ledger, change);
  }
  if (*name == "layout_remove") {
    QUARN_TRY(index, u64(1));
    return layout_removal_proofs(ledger, *index);
  }
  if (*name == "grid") {
    QUARN_TRY(h, handle(1));
    return grid_change_proofs(m.current(), ledger, **h);
  }
  if (*name == "merge") {
    QUARN_TRY(cell, path(1));
    QUARN_TRY(r0, u64(2));
    QUARN_TRY(r1, u64(3));
    QUARN_TRY(c0, u64(4));
    QUARN_TRY(c1, u64(5));
    // The bounds come as both rows first and then both columns: (..., 0, 1, 2, 3) means r0 = 0, r1
    // = 1, c0 = 2, c1 = 3.
    return cell_merge_proofs(ledger, *cell, MergeRange{*r0, *r1, *c0, *c1});
  }
  if (*name == "text") {
    QUARN_TRY(h, handle(1));
    return text_replacement_proofs(m.current(), ledger, **h);
  }
  if (*name == "append") {
    QUARN_TRY(h, handle(1));
    return text_append_proofs(ledger, **h);
  }
  if (*name == "changed_text") {
    // This builder takes the current model and the edited one together, so the edits have to be in
    // place before the proofs are built. The cast is there because m arrives as const while
    // edited() is a non-const method.
    return changed_text_proofs(m.current(), ledger, const_cast<Mutation&>(m).edited());
  }
  if (*name == "header_footer") {
    return header_footer_proofs(m.current(), ledger, const_cast<Mutation&>(m).edited());
  }
  if (*name == "element") {
    QUARN_TRY(h, handle(1));
    QUARN_TRY(kind_object, arg(2));
    QUARN_TRY(kind, string_from(*kind_object));
    // Pairs the words a test may write with the view kinds. A word missing from this table ends in
    // the "element kind" error after the loop.
    static constexpr std::pair<std::string_view, ElementViewKind> kKinds[] = {
        {"part", ElementViewKind::kPart},           {"shape", ElementViewKind::kShape},
        {"table", ElementViewKind::kTable},         {"cell", ElementViewKind::kCell},
        {"text_frame", ElementViewKind::kTextFrame}, {"paragraph", ElementViewKind::kParagraph},
        {"run", ElementViewKind::kRun},
    };
    for (auto [word, value] : kKinds) {
      if (word == *kind) {
        // Begins with the full set of unchanged proofs and hands it over to be adjusted, as
        // "drop_under" does as well, so owners away from the handle keep the proofs they had.
        QUARN_TRY(unchanged, collect_owner_proofs(ledger));
        return element_replacement_proofs(std::move(*unchanged), ledger, **h, value);
      }
    }
    return std::unexpected(type_error("element kind"));
  }
  if (*name == "drop_under") {
    QUARN_TRY(under, path(1));
    QUARN_TRY(unchanged, collect_owner_proofs(ledger));
    return drop_proofs_under_path(std::move(*unchanged), *under);
  }
  // The test spells out each proof as (path, index or None, owner scope id), optionally followed
  // by the flags for text, XML child and grid. An entry (p, None, 7, True) gives owner_scope_id 7,
  // no destination index, renew_text true and the other two flags false.
  if (*name == "explicit") {
    QUARN_TRY(list, arg(1));
    ProofList proofs;
    Ref iterator = Ref::steal(PyObject_GetIter(*list));
    if (!iterator) return fetch_error();
    while (Ref entry = Ref::steal(PyIter_Next(iterator.get()))) {
      // Both pointers are borrowed from the entry tuple and are used before entry is released at
      // the end of this pass.
      PyObject* segments = nullptr;
      PyObject* index = nullptr;
      unsigned long long id = 0;
      int text = 0, xml = 0, grid = 0;
      if (!PyArg_ParseTuple(entry.get(), "OOK|ppp", &segments, &index, &id, &text, &xml, &grid)) {
        return fetch_error();
      }
      SurvivalProof proof;
      QUARN_TRY(destination, path_from(segments));
      proof.destination_path = std::move(*destination);
      if (index != Py_None) {
        QUARN_TRY(value, u64_from(index));
        proof.destination_index = *value;
      }
      proof.owner_scope_id = id;
      proof.renew_text = text != 0;
      proof.renew_xml_child = xml != 0;
      proof.renew_grid = grid != 0;
      proofs.push_back(std::move(proof));
    }
    if (PyErr_Occurred() != nullptr) return fetch_error();
    return proofs;
  }
#undef QUARN_TRY
  return std::unexpected(type_error("unknown proof builder"));
}

// The arguments common to both edit methods, with defaults filled in. The object pointers are
// borrowed from the call's arguments and hold Py_None where one was left out, so the struct must
// not outlive the call.
struct EditRequest {
  std::string operation;
  PyObject* slides;
  PyObject* layouts;
  std::optional<uint64_t> failed_master;
  PyObject* proofs;
  InventoryRenewal renewal;
  // When set, run_edit returns None without publishing if the package comes out unchanged.
  bool compare_packages;
  PyObject* capture;
};

// Operation names are held by reference by the scopes they retire: keep
// each distinct text for the life of the process.
const char* interned(const std::string& operation) {
  // The vector holds pointers and not the strings themselves. When it grows, only the pointers
  // move, so every c_str() handed out earlier stays valid; short strings stored directly would
  // move along with their characters.
  static std::vector<std::unique_ptr<std::string>> kept;
  for (const auto& text : kept) {
    if (*text == operation) return text->c_str();
  }
  kept.push_back(std::make_unique<std::string>(operation));
  return kept.back()->c_str();
}

// Takes the result of Mutation::begin unopened, so both callers share one error check. The order
// matters: edits to the clone come first, then the package comparison and the proofs, which look
// at those edits, then prepare, the optional capture, and publish last. Any error before publish
// returns without a publication.
PyResult<Ref> run_edit(PyResult<Mutation> begun, const EditRequest& request) {
  if (!begun) return std::unexpected(std::move(begun.error()));
  Mutation& m = *begun;
  // With None, the clone is still asked for and left as it is, so edited() has been called on both
  // roads before anything below relies on it.
  if (request.slides != Py_None) {
    if (auto done = apply_plan(m.edited(), request.slides); !done) {
      return std::unexpected(std::move(done.error()));
    }
  } else {
    (void)m.edited();
  }
  if (request.failed_master) {
    // A master whose part did not read keeps only its entry.
    auto& masters = m.edited().masters;
    // The check comes before the access by index, and an index equal to the size is already out of
    // range.
    if (*request.failed_master >= masters.size()) return std::unexpected(type_error("master out of range"));
    masters[*request.failed_master].master = std::string("unreadable");
  }
  if (request.layouts != Py_None) {
    // Keeps the listed layouts, in the order given.
    std::vector<core::LayoutEntry> kept;
    Ref iterator = Ref::steal(PyObject_GetIter(request.layouts));
    if (!iterator) return fetch_error();
    while (Ref entry = Ref::steal(PyIter_Next(iterator.get()))) {
      auto index = u64_from(entry.get());
      if (!index) return std::unexpected(std::move(index.error()));
      if (*index >= m.edited().layouts.size()) return std::unexpected(type_error("layout out of range"));
      // Copied from the clone's list, which has to stay whole until the loop ends because later
      // indexes still refer to it. [1] keeps only the second layout, and [1, 0] swaps the first
      // two.
      kept.push_back(m.edited().layouts[*index]);
    }
    if (PyErr_Occurred() != nullptr) return fetch_error();
    m.edited().layouts = std::move(kept);
  }
  if (request.compare_packages) {
    auto changed = m.package_changed();
    if (!changed) return std::unexpected(std::move(changed.error()));
    // Returns before any proofs are built, so nothing is prepared and the caller sees None.
    if (!*changed) return Ref::borrow(Py_None);
  }
  auto proofs = proofs_from(m, request.proofs);
  if (!proofs) return std::unexpected(std::move(proofs.error()));
  auto prepared = m.prepare(*proofs, request.renewal);
  if (!prepared) return std::unexpected(std::move(prepared.error()));
  Ref captured = Ref::borrow(Py_None);
  if (request.capture != Py_None) {
    // A new handle made from the registry the publication installs.
    auto selector = path_from(request.capture);
    if (!selector) return std::unexpected(std::move(selector.error()));
    // The handle is taken from the prepared transaction, with its slide scope and its committed
    // revision, and not from the ledger, which still describes the state before the edit.
    CaptureSource source = capture_source(*prepared);
    auto identity = capture_handle_identity(source, prepared->slide_inventory_scope,
                                            prepared->committed_revision(), *selector);
    if (!identity) return std::unexpected(std::move(identity.error()));
    // Made before publish, so a failure to create the handle leaves the document unpublished. Made
    // afterwards, the same failure would report an error for an edit that had already taken
    // effect.
    auto made = make_instance(kFrameHandleClass,
                              HandlePayload{std::move(*identity), Ref::borrow(m.presentation())});
    if (!made) return std::unexpected(std::move(made.error()));
    captured = std::move(*made);
  }
  // publish takes over the prepared transaction, so nothing below may use it; the handle captured
  // above already holds all it needs.
  if (auto published = m.publish(std::move(*prepared)); !published) {
    return std::unexpected(std::move(published.error()));
  }
  return captured;
}

EditRequest edit_request(std::string operation, std::optional<Arg> slides,
                         std::optional<Arg> layouts, std::optional<uint64_t> failed_master,
                         std::optional<Arg> proofs, std::optional<bool> renew_slides,
                         std::optional<bool> renew_layouts, std::optional<bool> compare_packages,
                         std::optional<Arg> capture) {
  // Missing flags count as false. The third renewal flag is fixed at false, so no argument of the
  // edit methods can set it.
  return EditRequest{operation,
                     slides ? slides->object : Py_None,
                     layouts ? layouts->object : Py_None,
                     failed_master,
                     proofs ? proofs->object : Py_None,
                     InventoryRenewal{renew_slides.value_or(false), renew_layouts.value_or(false), false},
                     compare_packages.value_or(false),
                     capture ? capture->object : Py_None};
}

PyResult<Ref> document_edit(FrameDocument& self, std::string operation, std::optional<Arg> slides,
                            std::optional<Arg> layouts, std::optional<uint64_t> failed_master,
                            std::optional<Arg> proofs, std::optional<bool> renew_slides,
                            std::optional<bool> renew_layouts, std::optional<bool> compare_packages,
                            std::optional<Arg> capture) {
  const EditRequest request = edit_request(operation, slides, layouts, failed_master, proofs,
                                           renew_slides, renew_layouts, compare_packages, capture);
  // The operation goes through interned because the std::string belongs to this call, while scopes
  // retired by the edit may keep the pointer far longer.
  return run_edit(Mutation::begin(self, interned(operation)), request);
}

PyResult<Ref> handle_edit(FrameHandle& self, std::string operation, std::optional<Arg> slides,
                          std::optional<Arg> layouts, std::optional<uint64_t> failed_master,
                          std::optional<Arg> proofs, std::optional<bool> renew_slides,
                          std::optional<bool> renew_layouts, std::optional<bool> compare_packages,
                          std::optional<Arg> capture) {
  const EditRequest request = edit_request(operation, slides, layouts, failed_master, proofs,
                                           renew_slides, renew_layouts, compare_packages, capture);
  // Differs from document_edit only in how the mutation begins: it starts from the handle, with a
  // handle kind and the message for an absent owner. The edits, proofs and publication then take
  // the same road through run_edit.
  return run_edit(Mutation::begin(self, HandleKind{"shape", ""}, interned(operation),
                                  AbsentOwner{nullptr, "shape index out of range"}),
                  request);
}

// ------------------------------------------------------------ documents

uint64_t revision(FrameDocument& self) { return self.value.ledger.revision; }
// The borrow counter: 0 free, n shared borrows, -1 held exclusively.
int64_t borrow_count(FrameDocument& self) { return self.borrow.load(); }
uint64_t scope_counter(FrameDocument& self) { return self.value.ledger.scope_counter; }

}  // namespace

// Sits outside the unnamed namespace, which closes above and reopens below, so that it has
// external linkage. The method registry below calls it with the ledger of its own document.
PyResult<Ref> registry_rows(const DocumentLedger& ledger) {
  Ref list = Ref::steal(PyList_New(0));
  if (!list) return fetch_error();
  for (const OwnerRecord& record : ledger.owner_registry) {
    const InventoryEntry& entry = record.entry;
    auto path = path_to_python(entry.path);
    if (!path) return path;
    auto index = optional_u64(entry.index);
    if (!index) return index;
    // The grid scope may be null and becomes None. The owner, text and XML child scopes are
    // dereferenced below without a test, so each record has to carry all three.
    auto grid = scope_id_or_none(record.grid_scope);
    if (!grid) return grid;
    // Widens the optional shape id to 64 bits while keeping "absent" apart from a value, so that
    // optional_u64 can turn it into an int or None.
    auto shape_id = optional_u64(entry.kind.shape_id ? std::optional<uint64_t>(*entry.kind.shape_id)
                                                     : std::nullopt);
    if (!shape_id) return shape_id;
    // The columns are path, index, tag word, owner scope id, text scope id, XML child scope id,
    // grid scope id, shape id and element kind. "O" adds a reference of its own, so the temporary
    // Refs can go at the end of the pass. A change of order breaks the tests that unpack the rows
    // by position.
    Ref row = Ref::steal(Py_BuildValue(
        "(OOsKKKOOi)", path->get(), index->get(), tag_name(entry.kind.tag),
        (unsigned long long)record.owner_scope->id(), (unsigned long long)record.text_scope->id(),
        (unsigned long long)record.xml_child_scope->id(), grid->get(), shape_id->get(),
        int(entry.kind.element_kind)));
    if (!row || PyList_Append(list.get(), row.get()) < 0) return fetch_error();
  }
  return list;
}

namespace {

PyResult<Ref> registry(FrameDocument& self) { return registry_rows(self.value.ledger); }

PyResult<Ref> inventory_scopes(FrameDocument& self) {
  const DocumentLedger& ledger = self.value.ledger;
  // The tuple order is generation, slides, layouts, masters. The four scopes are dereferenced
  // directly, so the ledger must have all of them set.
  Ref ids = Ref::steal(Py_BuildValue(
      "(KKKK)", (unsigned long long)ledger.generation_scope->id(),
      (unsigned long long)ledger.slide_inventory_scope->id(),
      (unsigned long long)ledger.layout_inventory_scope->id(),
      (unsigned long long)ledger.master_inventory_scope->id()));
  if (!ids) return fetch_error();
  return ids;
}

// Takes a result and not a bare identity, so a failed capture passes straight through as its
// error. The payload holds a reference to the document, which the handle's own methods later use
// to find their state.
PyResult<Ref> wrap(FrameDocument& self, PyResult<HandleIdentity> identity) {
  if (!identity) return std::unexpected(std::move(identity.error()));
  return make_instance(kFrameHandleClass,
                       HandlePayload{std::move(*identity), Ref::borrow(as_pyobject(&self))});
}

PyResult<Ref> capture(FrameDocument& self, Arg selector, std::optional<bool> require_text_body,
                      std::optional<std::string> extra, std::optional<bool> bind_xml_child,
                      std::optional<std::string> collection) {
  auto path = path_from(selector.object);
  if (!path) return std::unexpected(std::move(path.error()));
  CaptureOptions options;
  options.require_text_body = require_text_body.value_or(false);
  options.bind_xml_child = bind_xml_child.value_or(false);
  // An optional without a value compares unequal to both words, so leaving extra out, or passing
  // another word, keeps the default of the options.
  if (extra == "grid") options.extra_scope = CaptureOptions::Extra::kGrid;
  if (extra == "text") options.extra_scope = CaptureOptions::Extra::kText;
  const DocumentLedger& ledger = self.value.ledger;
  // Picks the inventory scope the handle is bound to. Anything but "layouts" or "masters",
  // including no argument, means the slide inventory. This binds a reference to the ledger's own
  // scope and makes no copy.
  const ScopeRef& scope = collection == "layouts"   ? ledger.layout_inventory_scope
                          : collection == "masters" ? ledger.master_inventory_scope
                                                    : ledger.slide_inventory_scope;
  return wrap(self, capture_handle_identity(capture_source(ledger), scope, ledger.revision, *path,
                                            options));
}

// Builds an identity from just a path and the current revision. It has no binding, so no scopes
// are tied to it and the scopes property of such a handle is an empty list. The path is not looked
// up in the model here.
PyResult<Ref> numeric(FrameDocument& self, Arg selector) {
  auto path = path_from(selector.object);
  if (!path) return std::unexpected(std::move(path.error()));
  HandleIdentity identity;
  identity.path = std::move(*path);
  identity.revision = self.value.ledger.revision;
  return wrap(self, std::move(identity));
}

PyResult<Ref> layout(FrameDocument& self, uint64_t index) {
  return wrap(self, layout_handle_identity(capture_source(self.value.ledger), index));
}

// Prepares two transactions at the same revision and publishes both; the
// second must be refused. Returns the revision after the first.
PyResult<uint64_t> double_publish(FrameDocument& self, std::string operation) {
  auto borrow = Borrow::exclusive(self);
  if (!borrow) return std::unexpected(std::move(borrow.error()));
  DocumentState& state = self.value;
  const char* name = interned(operation);
  auto proofs = collect_owner_proofs(state.ledger);
  if (!proofs) return std::unexpected(std::move(proofs.error()));
  // Each transaction needs a model of its own, since publishing moves it away. Both are prepared
  // before either is published, which is what makes the second one out of date.
  core::Presentation first = state.model;
  core::Presentation second = state.model;
  auto a = prepare_owner_transaction(state.ledger, first, name, *proofs, {});
  if (!a) return std::unexpected(std::move(a.error()));
  auto b = prepare_owner_transaction(state.ledger, second, name, *proofs, {});
  if (!b) return std::unexpected(std::move(b.error()));
  if (auto done = publish_owner_transaction(state.model, state.ledger, std::move(first), std::move(*a));
      !done) {
    return std::unexpected(std::move(done.error()));
  }
  auto refused = publish_owner_transaction(state.model, state.ledger, std::move(second), std::move(*b));
  if (refused) return std::unexpected(PyError::internal("second publication was accepted"));
  return std::unexpected(std::move(refused.error()));
}

// Looks the path up by the read road or, with mut, by the editing road, so a test can compare the
// two. A path that leads nowhere gives None; a shape that is found but fails validation on the
// editing road is an internal error.
PyResult<std::optional<int64_t>> resolve(FrameDocument& self, Arg selector, std::optional<bool> mut) {
  auto path = path_from(selector.object);
  if (!path) return std::unexpected(std::move(path.error()));
  if (mut.value_or(false)) {
    // The editing road works on a copy, so the document stays as it was. The kind is read out
    // before the copy and its session go away at the end of this block.
    core::Presentation edited = self.value.model;
    core::ShapeTreeSession trees(edited);
    auto found = resolve_owner_path_mut(trees, *path);
    if (!found) return std::optional<int64_t>();
    auto shape = core::validated_shape(*found);
    if (!shape) return std::unexpected(PyError::internal(shape.error().what));
    return std::optional<int64_t>(int64_t((*shape)->kind()));
  }
  auto found = resolve_owner_path(self.value.model, *path);
  if (!found) return std::optional<int64_t>();
  return std::optional<int64_t>(int64_t((*found)->kind()));
}

// Answers only whether the path leads to a table cell. It too works on a copy, because the lookup
// wants an editing session, and the copy is thrown away.
PyResult<bool> resolve_cell(FrameDocument& self, Arg selector) {
  auto path = path_from(selector.object);
  if (!path) return std::unexpected(std::move(path.error()));
  core::Presentation edited = self.value.model;
  core::ShapeTreeSession trees(edited);
  return resolve_table_cell_mut(trees, *path).has_value();
}

// This and the next two functions work on the path alone and need no document, which is why they
// are added to the module as functions. The result is a pair of root type and index.
PyResult<Ref> path_root(Arg selector) {
  auto path = path_from(selector.object);
  if (!path) return std::unexpected(std::move(path.error()));
  auto root = owner_path_root(*path);
  if (!root) return std::unexpected(std::move(root.error()));
  Ref pair = Ref::steal(Py_BuildValue("(iK)", int(root->type), (unsigned long long)root->index));
  if (!pair) return fetch_error();
  return pair;
}

PyResult<uint64_t> path_slide(Arg selector) {
  auto path = path_from(selector.object);
  if (!path) return std::unexpected(std::move(path.error()));
  return owner_path_slide_index(*path);
}

PyResult<std::vector<uint64_t>> path_shapes(Arg selector) {
  auto path = path_from(selector.object);
  if (!path) return std::unexpected(std::move(path.error()));
  return path_shape_indices(*path);
}

// Holds a shared (or the exclusive) borrow for `seconds` with the
// interpreter lock released, so that another thread can try its own call.
PyResult<void> hold(FrameDocument& self, double seconds, std::optional<bool> exclusive) {
  // A refused borrow returns its error at once, without sleeping. Otherwise the borrow lasts until
  // the function returns, so borrow_count read from another thread during the sleep shows it.
  auto borrow = exclusive.value_or(false) ? Borrow::exclusive(self) : Borrow::shared(self);
  if (!borrow) return std::unexpected(std::move(borrow.error()));
  // The body runs without the interpreter lock, so it must not touch a Python object; it only
  // sleeps.
  without_interpreter_lock(*borrow, [&] {
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  });
  return {};
}

PyResult<uint64_t> replace_text(FrameDocument& self, std::string placeholder,
                                std::string replacement, std::optional<uint64_t> expected) {
  // A string literal lives as long as the program, so this name needs no interning, unlike the one
  // document_edit gets from Python.
  auto m = Mutation::begin(self, "Presentation.replace_text");
  if (!m) return std::unexpected(std::move(m.error()));
  return replace_text_transaction(*m, placeholder, replacement, expected);
}

// Changes the model under the exclusive borrow without a publication, as
// the in-place roads of the Presentation class do.
PyResult<void> edit_in_place(FrameDocument& self, Arg slides) {
  auto borrow = Borrow::exclusive(self);
  if (!borrow) return std::unexpected(std::move(borrow.error()));
  // Works on the live model, so no scope is retired and the ledger's revision stays where it was.
  // A plan that fails partway changes nothing, because apply_plan replaces the list only at its
  // end.
  return apply_plan(self.value.model, slides.object);
}

// The signature texts give the Python names and defaults. Their parameters have to follow the
// order of the C++ ones after self, and those with a default match std::optional parameters. The
// Python name may differ from the C++ one: document_edit is exposed as edit.
constexpr Member kFrameDocumentMembers[] = {
    method<&edit_in_place, "edit_in_place(slides)">(),
    method<&replace_text, "replace_text(placeholder, replacement, expected=None)">(),
    static_method<&build, "build(slides, declarations=None)">(),
    prop<&revision>("revision"),
    prop<&borrow_count>("borrow_count"),
    prop<&scope_counter>("scope_counter"),
    method<&registry, "registry()">(),
    method<&inventory_scopes, "inventory_scopes()">(),
    method<&capture,
           "capture(selector, *, require_text_body=False, extra=None, bind_xml_child=False, "
           "collection=None)">(),
    method<&numeric, "numeric(selector)">(),
    method<&layout, "layout(index)">(),
    method<&document_edit,
           "edit(operation, *, slides=None, layouts=None, failed_master=None, proofs=None, renew_slides=False, "
           "renew_layouts=False, compare_packages=False, capture=None)">(),
    method<&double_publish, "double_publish(operation)">(),
    method<&resolve, "resolve(selector, *, mut=False)">(),
    method<&resolve_cell, "resolve_cell(selector)">(),
    method<&hold, "hold(seconds, *, exclusive=False)">(),
};

// ------------------------------------------------------------ handles

PyResult<Ref> handle_path(FrameHandle& self) { return path_to_python(self.value.identity.path); }
uint64_t handle_revision(FrameHandle& self) { return self.value.identity.revision; }

PyResult<Ref> handle_scopes(FrameHandle& self) {
  Ref list = Ref::steal(PyList_New(0));
  if (!list) return fetch_error();
  // A handle without a binding, such as one made by numeric, has no scopes to list; this check
  // also guards the access below.
  if (!self.value.identity.binding) return list;
  for (const ScopeRef& scope : self.value.identity.binding->scopes) {
    // A null cause means the scope has not been retired. Its row ends in None, None; a retired one
    // ends in the serial and the name of the operation that retired it, so a test can see which
    // edit ended the handle's scope.
    const InvalidationCause* cause = scope->retirement();
    Ref row;
    if (cause == nullptr) {
      row = Ref::steal(Py_BuildValue("(iKOO)", int(scope->kind()), (unsigned long long)scope->id(),
                                     Py_None, Py_None));
    } else {
      // A cause may come without an operation name. It is shown as an empty string, since building
      // a std::string from a null pointer is undefined.
      std::string operation(cause->operation != nullptr ? cause->operation : "");
      row = Ref::steal(Py_BuildValue("(iKKs)", int(scope->kind()), (unsigned long long)scope->id(),
                                     (unsigned long long)cause->serial, operation.c_str()));
    }
    if (!row || PyList_Append(list.get(), row.get()) < 0) return fetch_error();
  }
  return list;
}

// Runs the access of a getter: liveness, then rebasing. The rebased path,
// or None when the owner is gone.
PyResult<Ref> check(FrameHandle& self, std::string kind, std::string suffix) {
  auto access = Access::begin(self, HandleKind{kind, suffix});
  if (!access) return std::unexpected(std::move(access.error()));
  if (access->owner() == nullptr) return Ref::borrow(Py_None);
  return path_to_python(access->owner()->path);
}

// The check of this handle used with another document's operation.
PyResult<void> check_with(FrameHandle& self, Arg document, std::string kind) {
  auto type = type_object(kFrameDocumentClass);
  if (!type) return std::unexpected(std::move(type.error()));
  // document_of casts the object, so its type has to be settled first. The exact type is required,
  // and a subclass instance is refused.
  if (Py_TYPE(document.object) != reinterpret_cast<PyTypeObject*>(*type)) {
    return std::unexpected(type_error("expected a FrameDocument"));
  }
  const DocumentState& state = document_of(document.object);
  // Judges the handle against the ledger of the document passed in and not against the one the
  // handle was made from. An empty result means there is no error, and Python gets None.
  if (auto error = handle_error_for(document.object, state.ledger, self.value, kind, "")) {
    return std::unexpected(std::move(*error));
  }
  return {};
}

PyResult<uint32_t> shape_id(FrameHandle& self) {
  const DocumentState& state = document_of(self.value);
  return qualified_shape_id(state.model, state.ledger, self.value.identity);
}

// Gives [row, column], or None when the handle does not resolve to a table cell.
PyResult<std::optional<std::vector<uint64_t>>> cell(FrameHandle& self) {
  const DocumentState& state = document_of(self.value);
  auto found = resolve_table_cell(state.model, state.ledger, self.value.identity);
  if (!found) return std::optional<std::vector<uint64_t>>();
  return std::optional<std::vector<uint64_t>>(std::vector<uint64_t>{found->row, found->column});
}

PyResult<Ref> conflicting_edit(FrameHandle& self) {
  // An edit through a handle while a read of its document is running.
  auto access = Access::begin(self, HandleKind{"shape", ""});
  if (!access) return std::unexpected(std::move(access.error()));
  auto edit = Mutation::begin(self, HandleKind{"shape", ""}, "Shape.left");
  if (edit) return std::unexpected(PyError::internal("conflicting edit was allowed"));
  return std::unexpected(std::move(edit.error()));
}

// Gives the ledger gradient entries for this handle's owner (fill slots 0
// and 1) and for owner 1, drops those of `slot`, and lists what stays.
PyResult<Ref> drop_gradients(FrameHandle& self, uint8_t slot) {
  DocumentLedger& ledger = document_of(self.value).ledger;
  // A handle without an innermost owner scope falls back to owner id 0.
  uint64_t owner = innermost_owner_scope_id(self.value.identity).value_or(0);
  // The stop ids 1 to 4 serve as labels, so the returned rows show which entries stayed. Entry 2
  // has the same slot but belongs to owner 1, and entries 1 and 3 cover both slots of this
  // handle's owner. This replaces whatever the ledger held.
  ledger.gradient_ownership = {{{1}, owner, 0}, {{2}, 1, slot}, {{3}, owner, 1}, {{4}, owner, slot}};
  drop_fill_owner_entries(ledger.gradient_ownership, self.value.identity, slot);
  Ref list = Ref::steal(PyList_New(0));
  if (!list) return fetch_error();
  for (const GradientOwnership& entry : ledger.gradient_ownership) {
    Ref row = Ref::steal(Py_BuildValue("(Ki)", (unsigned long long)entry.stop_ids[0], int(entry.fill_slot)));
    if (!row || PyList_Append(list.get(), row.get()) < 0) return fetch_error();
  }
  // The entries exist for this test only; left in place, they would be seen by later operations on
  // the same document.
  ledger.gradient_ownership.clear();
  return list;
}

constexpr Member kFrameHandleMembers[] = {
    method<&drop_gradients, "drop_gradients(slot)">(),
    prop<&handle_path>("path"),
    prop<&handle_revision>("revision"),
    prop<&handle_scopes>("scopes"),
    method<&check, "check(kind, suffix)">(),
    method<&check_with, "check_with(document, kind)">(),
    method<&shape_id, "qualified_shape_id()">(),
    method<&cell, "cell()">(),
    method<&conflicting_edit, "conflicting_edit()">(),
    method<&handle_edit,
           "edit(operation, *, slides=None, layouts=None, failed_master=None, proofs=None, renew_slides=False, "
           "renew_layouts=False, compare_packages=False, capture=None)">(),
};

// constinit makes the compiler reject a definition that would need code to run at startup, so both
// classes are ready whatever the order in which other static objects are initialised.
constinit ClassDef kFrameDocumentClass =
    class_def<DocumentState>("FrameDocument", "A document state for the frame's tests.",
                             kFrameDocumentMembers);
// Handles get their own equality through handle_compare, while the document class above is defined
// without one.
constinit ClassDef kFrameHandleClass = class_def<HandlePayload>(
    "FrameHandle", "A handle on a FrameDocument.", kFrameHandleMembers, Equality::kOwn,
    &handle_compare);

// The refusals of new_prepared_transaction and publish_owner_transaction on
// a small ledger, by case name; raises what they report.
PyResult<void> transaction_refusal(std::string name) {
  DocumentLedger ledger;
  ledger.document = DocumentToken::try_make();
  ledger.generation_scope = make_scope(ledger.document, 0, ScopeKind::kDocument);
  ledger.scope_counter = 5;
  ScopeRef scope = make_scope(ledger.document, 5, ScopeKind::kOwner);
  std::vector<ScopeRef> retire{scope};
  if (name == "revision") ledger.revision = std::numeric_limits<uint64_t>::max();
  // The transaction needs three new ids. Counting up from the maximum less 2, the third would pass
  // the end of uint64_t, which is what this case is for.
  if (name == "counter") ledger.scope_counter = std::numeric_limits<uint64_t>::max() - 2;
  // Same id and kind as the original scope but under another document token, so only the document
  // tells them apart.
  if (name == "foreign") retire = {make_scope(DocumentToken::try_make(), 5, ScopeKind::kOwner)};
  if (name == "retired") (void)scope->retire({1, "Shape.left", ScopeKind::kOwner});
  if (name == "repeated") retire = {scope, scope};
  if (name == "generation") retire = {ledger.generation_scope};
  std::vector<ScopeKind> births{ScopeKind::kOwner};
  auto prepared = new_prepared_transaction(ledger, "Shape.left", retire, births);
  if (!prepared) return std::unexpected(transaction_error(prepared.error()));
  // With the counter at 5, successors holds two scopes, of which the one at index 1 gets id 7, and
  // the newborn scope gets 8, which is also the new counter. The successor at index 0 is left to
  // the check after publication, where the generation scope must have id 6.
  if (prepared->new_scope_counter != ledger.scope_counter + 3 ||
      prepared->successors.size() != 2 || prepared->successors[1]->id() != ledger.scope_counter + 2 ||
      prepared->births[0]->id() != ledger.scope_counter + 3) {
    return std::unexpected(PyError::internal("scope ids of the prepared transaction"));
  }
  core::Presentation model;
  if (name == "publish_foreign") prepared->document = DocumentToken::try_make();
  // Moves the ledger on after the preparation, so the prepared ids no longer follow from its
  // counter. It has to come after the id check above, which compares against the old value.
  if (name == "publish_counter") ledger.scope_counter += 1;
  if (name == "publish_generation") {
    // The replacement has the same document, id and kind as the ledger's generation scope but is a
    // different object.
    prepared->retiring.front() = make_scope(ledger.document, 0, ScopeKind::kDocument);
  }
  if (name == "publish_retired") (void)scope->retire({1, "Shape.left", ScopeKind::kOwner});
  auto published = publish_owner_transaction(model, ledger, core::Presentation{}, std::move(*prepared));
  if (!published) return published;
  // The order of the tests matters: retirement() is dereferenced only once live() has said false,
  // so a scope that is still live ends the expression before the pointer is used. The serial
  // expected in the cause equals the new revision, 1.
  if (ledger.revision != 1 || scope->live() || scope->retirement()->serial != 1 ||
      ledger.generation_scope->id() != 6) {
    return std::unexpected(PyError::internal("publication"));
  }
  return {};
}

// These have no self, so the same static_method form serves for a module function as for a static
// method of a class.
constexpr Member kFunctions[] = {
    static_method<&transaction_refusal, "transaction_refusal(name)">(),
    static_method<&path_root, "owner_path_root(segments)">(),
    static_method<&path_slide, "owner_path_slide_index(segments)">(),
    static_method<&path_shapes, "path_shape_indices(segments)">(),
};

}  // namespace

// The content goes in as it is, without escaping, after the two elements a shape tree must start
// with. Id 1 is taken by the tree itself, so shapes in the content need other ids to be unique.
std::string tree_xml(std::string_view content) {
  std::string out =
      "<p:spTree><p:nvGrpSpPr><p:cNvPr id=\"1\" name=\"\"/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr>"
      "<p:grpSpPr/>";
  out += content;
  out += "</p:spTree>";
  return out;
}

// Reads any iterable of (kind, value) tuples; an empty one gives an empty path. "K" does not check
// for overflow, so unlike u64_from a number outside 64 bits is cut down and raises nothing.
// Whether the path leads anywhere is left to the code that uses it.
PyResult<OwnerPath> path_from(PyObject* segments) {
  Ref iterator = Ref::steal(PyObject_GetIter(segments));
  if (!iterator) return fetch_error();
  OwnerPath path;
  while (Ref item = Ref::steal(PyIter_Next(iterator.get()))) {
    unsigned long long kind = 0;
    unsigned long long value = 0;
    if (!PyArg_ParseTuple(item.get(), "KK", &kind, &value)) return fetch_error();
    // A refused push is reported as a MemoryError, and the partly built path is dropped.
    if (!path.try_push(PathSegment{kind, value})) {
      return std::unexpected(PyError::builtin(PyExc_MemoryError, "path"));
    }
  }
  if (PyErr_Occurred() != nullptr) return fetch_error();
  return path;
}

// Stops at the first failure and hands back its error; what was added before that stays in the
// module, so the caller should treat the import as failed.
PyResult<void> add_frame_testing(PyObject* module) {
  if (auto added = add_class(module, kFrameDocumentClass); !added) return added;
  if (auto added = add_class(module, kFrameHandleClass); !added) return added;
  auto functions = module_functions(kFunctions);
  if (!functions) return std::unexpected(std::move(functions.error()));
  // The function objects keep pointing at this method table, so it has to live as long as the
  // module does.
  if (PyModule_AddFunctions(module, *functions) < 0) return fetch_error();
  return {};
}

}  // namespace quarn::py
