#include "core/picture_diagnostics.hh"

#include <optional>
#include <set>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "pdf/image.hh"

namespace quarn::core {
namespace {

// Pictures are views of their part's buffer; the view's start tells one
// picture from another without comparing bytes.
struct PictureRef {
  const char* data = nullptr;
  size_t size = 0;
  bool operator==(const PictureRef&) const = default;
};
struct PictureRefHash {
  size_t operator()(const PictureRef& r) const {
    return std::hash<const void*>()(r.data) ^ (std::hash<size_t>()(r.size) << 1);
  }
};

// The distinct pictures of one page, in display order.
std::vector<PictureRef> page_pictures(const std::vector<scene::DisplayItem>& items) {
  std::vector<PictureRef> out;
  std::unordered_set<PictureRef, PictureRefHash> seen;
  scene::walk_display_items(items, {}, [&](const scene::DisplayItem& item, const scene::ItemTransform&) {
    const auto* image = std::get_if<scene::ImageItem>(&item);
    if (image == nullptr) return;
    // A picture whose part is empty is one too, which no back-end draws; only
    // a view of no buffer at all is none.
    const std::string_view bytes = image->bytes.view();
    if (bytes.data() != nullptr && seen.insert({bytes.data(), bytes.size()}).second) {
      out.push_back({bytes.data(), bytes.size()});
    }
  });
  return out;
}

// The part whose buffer a picture views; pictures a page draws are the
// package's own media, so one pass over the parts finds them all.
std::string picture_part_name(const opc::OpcPackage& package, PictureRef picture) {
  for (const auto& [name, buffer] : package.parts) {
    if (!buffer) continue;
    const char* start = buffer->data();
    if (picture.data >= start && picture.data + picture.size <= start + buffer->size()) return name;
  }
  return "of " + std::to_string(picture.size) + " bytes";
}

std::string left_out_line(const std::string& page, const std::string& part, const std::string& reason) {
  return page + ": picture " + part + " is left out: " + reason;
}

}  // namespace

void append_picture_diagnostics(const opc::OpcPackage& package, scene::RenderDocument& document,
                                const std::function<std::string(size_t)>& page_label) {
  document.page_names.resize(document.pages.size());
  for (size_t i = 0; i < document.pages.size(); ++i) document.page_names[i] = page_label(i);
  std::unordered_map<PictureRef, std::optional<std::string>, PictureRefHash> verdicts;
  std::unordered_map<PictureRef, std::string, PictureRefHash> names;
  for (size_t i = 0; i < document.pages.size(); ++i) {
    if (!document.pages[i]) continue;
    for (const PictureRef& picture : page_pictures(document.pages[i]->items)) {
      auto verdict = verdicts.find(picture);
      if (verdict == verdicts.end()) {
        verdict = verdicts.emplace(picture, pdf::picture_refusal(std::string_view(picture.data, picture.size)))
                      .first;
      }
      if (!verdict->second) continue;
      auto name = names.find(picture);
      if (name == names.end()) name = names.emplace(picture, picture_part_name(package, picture)).first;
      document.diagnostics.push_back(left_out_line(document.page_names[i], name->second, *verdict->second));
    }
  }
}

void append_page_notes(const opc::OpcPackage& package, const scene::PageNotes& notes,
                       scene::RenderDocument& document) {
  // The render's line names every picture the bytes refuse, on each page
  // that draws it; a back-end that then meets the same picture adds none.
  std::unordered_map<PictureRef, bool, PictureRefHash> foreseen;
  std::unordered_map<PictureRef, std::string, PictureRefHash> names;
  std::set<std::tuple<uint64_t, uintptr_t, size_t>> said;
  auto page_name = [&](uint64_t page) {
    return page < document.page_names.size() ? document.page_names[page] : "page " + std::to_string(page + 1);
  };
  for (const scene::PageNote& note : notes) {
    if (note.kind == scene::PageNoteKind::kGlyphIdsTaken) {
      document.diagnostics.push_back(page_name(note.page) + ": font '" + std::string(note.subject) +
                                     "' has no glyph ids left for copies: " + std::to_string(note.count) +
                                     (note.count == 1 ? " glyph reads as the text it draws elsewhere"
                                                      : " glyphs read as the text they draw elsewhere"));
      continue;
    }
    if (note.kind != scene::PageNoteKind::kPictureLeftOut) continue;
    const PictureRef picture{note.subject.data(), note.subject.size()};
    auto verdict = foreseen.find(picture);
    if (verdict == foreseen.end()) {
      verdict = foreseen.emplace(picture, pdf::picture_refusal(note.subject).has_value()).first;
    }
    if (verdict->second || !said.emplace(note.page, uintptr_t(picture.data), picture.size).second) continue;
    auto name = names.find(picture);
    if (name == names.end()) name = names.emplace(picture, picture_part_name(package, picture)).first;
    document.diagnostics.push_back(left_out_line(page_name(note.page), name->second, note.detail));
  }
}

}  // namespace quarn::core
