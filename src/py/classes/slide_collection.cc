// The slide list of a presentation, its iterator, and the getters of
// Presentation that lead to the slide, layout and master lists.
#include "py/classes/deck_members.hh"
#include "py/classes/slide_support.hh"

namespace quarn::py {
namespace {

uint64_t slide_count(const core::Presentation& model) { return model.slides.size(); }
constexpr CollectionKind kSlides{{"slide collection", ".slides"}, &slide_count, "slide",
                                 &new_slide_handle};

PyResult<Ref> collection_iter(HandleObject& self) {
  return new_iterator(kPySlideIteratorClass, self, kSlides);
}

// The slide id list is the collection's own business.
PyResult<Ref> slide_id_list(HandleObject& self) {
  auto count = live_count(as_pyobject(&self), self.value, kSlides);
  if (!count) return std::unexpected(std::move(count.error()));
  return std::unexpected(PyError::builtin(
      PyExc_NotImplementedError,
      "use prs.slides.remove(slide) to delete a slide and prs.slides.move(old_index, new_index) "
      "to reorder"));
}

constexpr Member kSlideCollectionMembers[] = {
    len_slot<&collection_length<kSlides>>(),
    subscript_slot<&collection_subscript<kSlides>>(),
    iter_slot<&collection_iter>(),
    prop<&slide_id_list>("_sldIdLst"),
};

constexpr Member kSlideIteratorMembers[] = {
    next_slot<&collection_next<kSlides>>(),
};

}  // namespace

PyResult<Ref> presentation_slides(Object<DocumentState>& self) {
  return collection_handle(kSlideCollectionClass, as_pyobject(&self),
                           &DocumentLedger::slide_inventory_scope);
}

PyResult<Ref> presentation_slide_layouts(Object<DocumentState>& self) {
  return collection_handle(kSlideLayoutCollectionClass, as_pyobject(&self),
                           &DocumentLedger::layout_inventory_scope);
}

PyResult<Ref> presentation_slide_masters(Object<DocumentState>& self) {
  return collection_handle(kSlideMasterCollectionClass, as_pyobject(&self),
                           &DocumentLedger::master_inventory_scope);
}

PyResult<Ref> presentation_slide_master(Object<DocumentState>& self) {
  return new_slide_master_handle(as_pyobject(&self), 0);
}

constinit ClassDef kSlideCollectionClass =
    handle_class("SlideCollection", nullptr, kSlideCollectionMembers);
constinit ClassDef kPySlideIteratorClass =
    iterator_class<IteratorPayload>("PySlideIterator", kSlideIteratorMembers);

}  // namespace quarn::py
