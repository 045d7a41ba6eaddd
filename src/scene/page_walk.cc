/*
 * Flattens the shape trees of master, layout and page into one list in drawing order, each entry
 * with the transform and approximation flags gathered from the groups around it. The walk keeps
 * its own stack and opens groups and fallbacks on the way, so neither appears in the list as such.
 * Hidden elements go first, then placeholders outside the page, then empty or repeated date,
 * number and footer placeholders. Diagnostics are shared by the three trees, so a text noted for
 * one is not repeated for another.
 */
#include <algorithm>

#include "pml/compatibility_choice.hh"
#include "pml/shape_element.hh"
#include "scene/page_scene.hh"
#include "xml/raw_tag.hh"

namespace quarn::scene {
namespace {

// These are the two spellings of true in an XML Schema boolean. The comparison is exact, so "TRUE"
// or an absent value means visible.
bool says_hidden(const std::optional<std::string>& value) {
  return value && (*value == "1" || *value == "true");
}

// The properties are kept as raw elements, with an index telling which of them is the cNvPr.
// Without an index, or with one past the end, the element counts as visible.
bool raw_non_visual_hidden(const pml::RawNonVisualProperties& nv) {
  if (!nv.cnvpr_index || *nv.cnvpr_index >= nv.children.size()) return false;
  return says_hidden(xml::root_attribute_value(nv.children[*nv.cnvpr_index], "hidden"));
}

// Unicode White_Space.
bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
         c == 0x205F || c == 0x3000;
}

// Whether UTF-8 text holds only white space; a malformed byte counts as text.
bool only_white_space(std::string_view text) {
  // Each lead byte gives the length of its sequence and the top bits of the character. C2 A0 gives
  // 2 from the first byte, then 2 * 64 + 0x20 = 0xA0, the no-break space, which is white space.
  // Empty text passes as white.
  std::size_t i = 0;
  while (i < text.size()) {
    const auto b = static_cast<unsigned char>(text[i]);
    char32_t c = 0;
    std::size_t n = 0;
    if (b < 0x80) {
      c = b;
      n = 1;
    } else if ((b & 0xE0) == 0xC0) {
      c = b & 0x1F;
      n = 2;
    } else if ((b & 0xF0) == 0xE0) {
      c = b & 0x0F;
      n = 3;
    } else if ((b & 0xF8) == 0xF0) {
      c = b & 0x07;
      n = 4;
    } else {
      return false;
    }
    // A sequence cut off by the end of the text counts as text; the test must come before the next
    // loop, which would otherwise read past the end.
    if (i + n > text.size()) return false;
    for (std::size_t k = 1; k < n; ++k) c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    if (!is_white_space(c)) return false;
    i += n;
  }
  return true;
}

// A field counts as content whatever its text, since its value may be filled in later. Runs count
// only if they hold more than white space, and other run elements do not count.
bool shape_is_empty(const pml::SpShape& sp) {
  if (!sp.text_body) return true;
  for (const auto& paragraph : (*sp.text_body)->paragraphs) {
    for (const auto& element : paragraph.run_elements) {
      if (std::holds_alternative<dml::BoxedField>(element)) return false;
      if (const auto* run = std::get_if<dml::TextRun>(&element))
        if (!only_white_space(run->text.text)) return false;
    }
  }
  return true;
}

bool is_footer_kind(pml::PlaceholderKind kind) {
  return kind == pml::PlaceholderKind::DateTime || kind == pml::PlaceholderKind::SlideNumber ||
         kind == pml::PlaceholderKind::Footer;
}

// The a14 markup (an equation) that shapes taken from a choice leave out.
void note_omitted_markup(const pml::AlternateContentShape& ac, std::vector<std::string>& diagnostics) {
  for (const std::string& name : ac.omitted) {
    std::string text = pml::omitted_choice_markup_text(name);
    if (std::find(diagnostics.begin(), diagnostics.end(), text) == diagnostics.end())
      diagnostics.push_back(std::move(text));
  }
}

// An element still to be visited, with the map and flags of the groups around it; its own
// transform is not part of the map.
struct Pending {
  const pml::ShapeElement* element;
  Affine map;
  std::uint8_t flags;
};

// Decides by level what is listed: the page's own shapes are taken whatever `show` says, while
// those of master and layout need it. Placeholders of master and layout are not listed at all.
void walk_page_shape_tree(const std::vector<pml::ShapeElement>& tree, bool show, std::uint8_t level,
                          std::vector<PageWalkEntry>& walk, std::vector<std::string>& diagnostics) {
  std::vector<Pending> stack;
  std::vector<pml::PlaceholderKind> seen;
  auto push_children = [&](const std::vector<pml::ShapeElement>& children, const Affine& map,
                           std::uint8_t flags) {
    // Children go on the stack last to first, so that the first comes off first. With A, B and C,
    // A is popped first, and if it is a group its children land above B, which gives depth-first
    // document order.
    for (auto it = children.rbegin(); it != children.rend(); ++it) stack.push_back({&*it, map, flags});
  };
  push_children(tree, Affine{}, 0);
  while (!stack.empty()) {
    const Pending p = stack.back();
    stack.pop_back();
    const pml::ShapeElement& element = *p.element;
    // A hidden group is dropped before its children are pushed, so its whole subtree goes with it,
    // and a hidden footer cannot take the place of a visible one.
    if (element_is_hidden(element)) continue;
    if (const auto* group = element.group()) {
      Affine g;
      std::uint8_t flags = p.flags;
      // A group without a usable transform adds nothing of its own, and its children keep the
      // surrounding map. Flags are only ever added, so a shape carries those of each group it lies
      // in.
      if (group->group_properties.xfrm) {
        if (auto child = group_child_transform(*group->group_properties.xfrm)) {
          g = child->map;
          flags |= child->flags;
        }
      }
      push_children(group->children, compose(p.map, g), flags);
      continue;
    }
    if (const auto* ac = element.alternate()) {
      // With no choice taken, the fallback's shapes stand in the same place with the same map, and
      // the omitted markup is noted only where this level's shapes show. Content with a chosen
      // frame goes on below as an element in its own right.
      if (!ac->choice) {
        if (ac->fallback) push_children(*ac->fallback, p.map, p.flags);
        if (level == kOwnerSlide || show) note_omitted_markup(*ac, diagnostics);
        continue;
      }
    }
    const pml::PlaceholderRef* ph = pml::shape_placeholder(element);
    if (ph == nullptr) {
      if (level == kOwnerSlide || show) push_walk_entry(walk, level, &element, p.map, p.flags);
      continue;
    }
    if (level != kOwnerSlide) continue;
    const pml::PlaceholderKind kind = pml::placeholder_type_of(*ph).kind;
    if (is_footer_kind(kind)) {
      // The first filled placeholder of a kind wins. An empty one is passed over without being
      // remembered: of an empty, a filled and another filled slide number, only the second is
      // listed.
      if (std::find(seen.begin(), seen.end(), kind) != seen.end()) continue;
      const bool empty = element.sp() ? shape_is_empty(*element.sp()) : !element.pic()->blip_fill;
      if (empty) continue;
      seen.push_back(kind);
    }
    push_walk_entry(walk, level, &element, p.map, p.flags);
  }
}

}  // namespace

// The kinds store their non-visual properties differently, hence one way of reading for each.
// Alternate content without a choice is not hidden itself; its fallback shapes are tested one by
// one as the walk reaches them.
bool element_is_hidden(const pml::ShapeElement& element) {
  switch (element.kind()) {
    case pml::ShapeElement::Kind::Sp:
      return says_hidden(xml::root_attribute_value(element.sp()->non_visual.cnvpr.view(), "hidden"));
    case pml::ShapeElement::Kind::Pic:
      return says_hidden(xml::root_attribute_value(element.pic()->non_visual.cnvpr.view(), "hidden"));
    case pml::ShapeElement::Kind::GraphicFrame: return raw_non_visual_hidden(element.frame()->non_visual);
    case pml::ShapeElement::Kind::Group: return raw_non_visual_hidden(element.group()->non_visual);
    case pml::ShapeElement::Kind::CxnSp:
      for (const auto& a : element.cxn()->non_visual.c_nv_pr.attributes)
        if (a.name == "hidden") return a.value == "1" || a.value == "true";
      return false;
    case pml::ShapeElement::Kind::AlternateContent: {
      const auto* ac = element.alternate();
      return ac->choice && raw_non_visual_hidden((*ac->choice)->non_visual);
    }
  }
  return false;
}

PageWalk collect_page_walk(const LayoutContext& context) {
  PageWalk walk;
  walk.background = page_background_source(context);
  // An absent flag means shown. Master shapes need the consent of both page and layout, layout
  // shapes only that of the page: if the layout alone says no, its own shapes still appear while
  // the master's do not.
  const bool page_shows = context.page->show_master_shapes.value_or(true);
  const bool layout_shows = context.layout->show_master_shapes.value_or(true);
  walk_page_shape_tree(context.master_shapes(), page_shows && layout_shows, kOwnerMaster, walk.shapes,
                       walk.diagnostics);
  walk_page_shape_tree(context.layout_shapes(), page_shows, kOwnerLayout, walk.shapes, walk.diagnostics);
  walk_page_shape_tree(context.page_shapes(), true, kOwnerSlide, walk.shapes, walk.diagnostics);
  return walk;
}

void record_group_approximations(std::uint8_t flags, std::vector<std::string>& diagnostics) {
  static constexpr std::pair<std::uint8_t, std::string_view> kTexts[] = {
      {kZeroChildWidth, "zero horizontal group child extent used finite unit scale"},
      {kZeroChildHeight, "zero vertical group child extent used finite unit scale"},
      {kShearedOrSingular, "unsupported sheared or singular group transform retained as affine fallback"},
  };
  // Every shape in a group brings the group's flags along, so without the search a group of ten
  // shapes would give the same text ten times.
  for (const auto& [bit, text] : kTexts) {
    if (!(flags & bit)) continue;
    if (std::find(diagnostics.begin(), diagnostics.end(), text) == diagnostics.end())
      diagnostics.emplace_back(text);
  }
}

}  // namespace quarn::scene
