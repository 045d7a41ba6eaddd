// Test-only reads of every shape text body straight from the parsed shape
// trees, so the text API's results can be compared with the model itself.
#include "core/shape_path.hh"
#include "dml/text_ops.hh"
#include "py/bind.hh"
#include "py/document.hh"
#include "py/testing/frame_testing.hh"

namespace quarn::py {
namespace {

// The text bodies of `shapes` and, through groups, of their members: one
// (owner kind, owner index, shape path, plain text, run texts per paragraph)
// tuple each, in document order.
PyResult<void> collect(PyObject* out, const char* kind, uint64_t owner,
                       const std::vector<pml::ShapeElement>& shapes, std::vector<uint64_t>& path) {
  // Depth-first: the members of a group come out before the shape that follows the group.
  for (size_t i = 0; i < shapes.size(); ++i) {
    // `path` holds the index chain down to the current shape, one push per level. An early error
    // return skips the pop; text_bodies then gives up the whole walk, so the stale chain is never
    // read.
    path.push_back(i);
    const pml::ShapeElement& shape = shapes[i];
    // A group yields no tuple of its own. The first member of a group at index 2 is reported with
    // the chain [2, 0].
    if (const pml::GroupShape* group = shape.group()) {
      if (auto inner = collect(out, kind, owner, group->children, path); !inner) return inner;
    } else if (const pml::SpShape* sp = shape.sp(); sp != nullptr && sp->text_body) {
      const dml::TextBody& body = **sp->text_body;
      Ref runs = Ref::steal(PyList_New(0));
      if (!runs) return fetch_error();
      for (const dml::TextParagraph& paragraph : body.paragraphs) {
        // Appended even when it stays empty, so that position n in `runs` is paragraph n of the
        // body.
        Ref texts = Ref::steal(PyList_New(0));
        if (!texts) return fetch_error();
        for (const dml::TextRunElement& item : paragraph.run_elements) {
          // Other kinds of element are skipped: positions in `texts` count text runs, not run
          // elements.
          if (const auto* run = std::get_if<dml::TextRun>(&item)) {
            auto text = to_python(run->text.text);
            if (!text || PyList_Append(texts.get(), text->get()) < 0) return fetch_error();
          }
        }
        if (PyList_Append(runs.get(), texts.get()) < 0) return fetch_error();
      }
      auto chain = to_python(std::vector<uint64_t>(path));
      auto plain = to_python(dml::paragraphs_plain_text(body.paragraphs));
      if (!chain || !plain) return fetch_error();
      // "K" reads an unsigned long long, hence the cast. "O" takes a new reference, so the tuple
      // outlives the local Refs.
      Ref entry = Ref::steal(Py_BuildValue("(sKOOO)", kind, static_cast<unsigned long long>(owner),
                                           chain->get(), plain->get(), runs.get()));
      if (!entry || PyList_Append(out, entry.get()) < 0) return fetch_error();
    }
    path.pop_back();
  }
  return {};
}

PyResult<Ref> text_bodies(Arg presentation) {
  auto access = Access::begin(presentation.object);
  if (!access) return std::unexpected(std::move(access.error()));
  const core::Presentation& model = access->model();
  Ref out = Ref::steal(PyList_New(0));
  if (!out) return fetch_error();
  struct Owners {
    const char* kind;
    core::PartOwnerType type;
    size_t count;
  };
  // This order is the order of the result: slides, then layouts, then masters.
  const Owners owners[] = {{"slide", core::PartOwnerType::kSlide, model.slides.size()},
                           {"layout", core::PartOwnerType::kLayout, model.layouts.size()},
                           {"master", core::PartOwnerType::kMaster, model.masters.size()}};
  for (const Owners& o : owners) {
    for (uint64_t index = 0; index < o.count; ++index) {
      auto tree = core::read_owner_shape_tree(model, {o.type, index});
      // An owner without a readable tree is passed over, not reported as an error. The index still
      // counts it: if slide 1 is skipped, the entries go from owner 0 to owner 2.
      if (!tree || *tree == nullptr) continue;
      std::vector<uint64_t> path;
      if (auto done = collect(out.get(), o.kind, index, (*tree)->children, path); !done) {
        return std::unexpected(std::move(done.error()));
      }
    }
  }
  return out;
}

constexpr Member kTextTestingFunctions[] = {
    static_method<&text_bodies, "text_bodies(presentation)">(),
};

}  // namespace

PyResult<void> add_text_testing(PyObject* module) {
  auto functions = module_functions(kTextTestingFunctions);
  if (!functions) return std::unexpected(std::move(functions.error()));
  // The function objects point into this method table, so it has to live as long as they do.
  if (PyModule_AddFunctions(module, *functions) < 0) return fetch_error();
  return {};
}

}  // namespace quarn::py
