// Which links plain output writes as actions: a target that runs script,
// carries its own content or reaches local files is left unlinked, as the
// HTML export leaves it, and said so.
#include <set>
#include <utility>

#include "opc/link_scheme.hh"
#include "pdf/plan.hh"
#include "pdf/writer.hh"

namespace quarn::pdf {

bool writes_link(const scene::LinkAreaItem& link, PdfConformance conformance) {
  if (conformance != PdfConformance::Plain) return true;
  const std::optional<std::string> scheme = opc::browser_link_scheme(link.target);
  return !scheme || !opc::is_active_link_scheme(*scheme);
}

std::vector<std::string> unlinked_link_notes(const scene::RenderDocument& document, PdfConformance conformance) {
  std::vector<std::string> notes;
  for (size_t p = 0; p < document.pages.size(); ++p) {
    // A link broken over lines is one area per line: one note per scheme.
    std::set<std::string> schemes;
    uint64_t ordinal = 0;
    walk_page_items(document.pages[p]->items, {}, 1.0, ordinal,
                    [&](const scene::DisplayItem& item, const scene::ItemTransform&, double, uint64_t) {
                      const auto* link = std::get_if<scene::LinkAreaItem>(&item);
                      if (link == nullptr || writes_link(*link, conformance)) return;
                      std::string scheme = *opc::browser_link_scheme(link->target);
                      if (!schemes.insert(scheme).second) return;
                      notes.push_back("page " + std::to_string(p + 1) + ": unsafe hyperlink destination (" + scheme +
                                      ":) left unlinked");
                    });
  }
  return notes;
}

}  // namespace quarn::pdf
