// What a back-end met while drawing a page and could not draw, or give
// the text of, as the page's display list asks, noted by page so that the job names it in its
// diagnostics with the page's own name, beside the lines the render gave
// before anything was drawn. The back-ends only note; the core words the
// lines (it knows the parts and the pages' names).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quarn::scene {

enum class PageNoteKind : uint8_t {
  kPictureLeftOut,  // `subject` views the picture's bytes, `detail` says why
  // `subject` views the family of a face whose font program has no glyph
  // ids left to copy `count` of the page's glyphs to read as they must
  kGlyphIdsTaken,
};

struct PageNote {
  PageNoteKind kind = PageNoteKind::kPictureLeftOut;
  uint64_t page = 0;         // index into the document's pages
  std::string_view subject;  // views bytes the document's items or faces hold
  std::string detail;
  uint64_t count = 0;
};

using PageNotes = std::vector<PageNote>;

// Where a back-end puts what it notes on one page; one made without a list
// drops them (a drawing whose losses nobody reports, such as a shadow's
// silhouette).
class PageNoteSink {
 public:
  PageNoteSink() = default;
  PageNoteSink(PageNotes& notes, uint64_t page) : notes_(&notes), page_(page) {}

  void picture_left_out(std::string_view picture, std::string reason) const {
    if (notes_ != nullptr) notes_->push_back({PageNoteKind::kPictureLeftOut, page_, picture, std::move(reason)});
  }

 private:
  PageNotes* notes_ = nullptr;
  uint64_t page_ = 0;
};

}  // namespace quarn::scene
