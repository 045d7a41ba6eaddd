#include "core/written_model.hh"

#include <optional>

#include "pml/slide_reader_support.hh"

namespace quarn::core {
namespace {

constexpr std::string_view kSpace = " \t\r\n";

bool only_space(std::string_view text) { return text.find_first_not_of(kSpace) == text.npos; }

// What may stand before the root without changing how the part reads:
// white space, after an XML 1.0 declaration or not. Anything else (a
// document type, a comment, another version) is left to a real read.
bool plain_prolog(std::string_view text) {
  if (text.starts_with("<?xml") && text.size() > 5 && kSpace.find(text[5]) != text.npos) {
    std::string_view declaration = text.substr(5);
    const size_t close = declaration.find("?>");
    if (close == declaration.npos) return false;
    std::string_view inside = declaration.substr(0, close);
    inside.remove_prefix(std::min(inside.find_first_not_of(kSpace), inside.size()));
    if (!inside.starts_with("version=\"1.0\"") && !inside.starts_with("version='1.0'")) {
      return false;
    }
    text = declaration.substr(close + 2);
  }
  return only_space(text);
}

struct Root {
  pml::PartRoot root;
  std::string_view body;  // everything after the root's start tag
};

std::optional<Root> open_root(std::string_view bytes, SlidePartRoot kind) {
  pml::EventReader reader(bytes);
  auto root = pml::open_slide_part_root(reader, kind == SlidePartRoot::kSlide ? "p:sld" : "p:notes");
  if (!root || root->event.kind != pml::EventKind::Start) return std::nullopt;
  const pml::Tag& tag = root->event.tag;
  if (tag.end > bytes.size() || !plain_prolog(bytes.substr(0, tag.begin))) return std::nullopt;
  return Root{std::move(*root), bytes.substr(tag.end)};
}

// A slide reads its show flags into fields whatever their place and
// spelling; the rest stay attributes, in order.
bool same_slide_attributes(pml::AttributePairs a, pml::AttributePairs b) {
  for (std::string_view flag : {"show", "showMasterSp"}) {
    auto x = pml::read_bool_attribute(a, flag);
    auto y = pml::read_bool_attribute(b, flag);
    if (!x || !y || *x != *y) return false;
    pml::remove_attribute(a, flag);
    pml::remove_attribute(b, flag);
  }
  return a == b;
}

// The written part ends with its root; the source may add white space.
bool same_body(std::string_view source, std::string_view written) {
  return source.starts_with(written) && only_space(source.substr(written.size()));
}

bool same_root(Root& from, Root& to, SlidePartRoot kind) {
  if (from.root.event.tag.qname != to.root.event.tag.qname ||
      pml::snapshot_namespace_scope(from.root.scope) != pml::snapshot_namespace_scope(to.root.scope)) {
    return false;
  }
  if (kind == SlidePartRoot::kSlide) {
    return same_slide_attributes(std::move(from.root.attributes), std::move(to.root.attributes));
  }
  return from.root.attributes == to.root.attributes;
}

}  // namespace

bool WrittenFormCheck::operator()(std::string_view source, std::string_view written,
                                  SlidePartRoot kind) {
  std::optional<Heads>& heads = alike_[kind == SlidePartRoot::kSlide ? 0 : 1];
  if (heads && source.starts_with(heads->source) && written.starts_with(heads->written)) {
    return same_body(source.substr(heads->source.size()), written.substr(heads->written.size()));
  }
  auto from = open_root(source, kind);
  auto to = open_root(written, kind);
  if (!from || !to || !same_body(from->body, to->body)) return false;
  const size_t source_head = source.size() - from->body.size();
  const size_t written_head = written.size() - to->body.size();
  if (!same_root(*from, *to, kind)) return false;
  heads = Heads{std::string(source.substr(0, source_head)), std::string(written.substr(0, written_head))};
  return true;
}

bool written_reads_as_source(std::string_view source, std::string_view written,
                             SlidePartRoot root) {
  return WrittenFormCheck()(source, written, root);
}

}  // namespace quarn::core
