/*
 * Works on the kept XML fragments of a blip and parses them anew at each call. find_duotone gives
 * an index into blip.opaque, read_duotone turns a fragment's text into two colours, and
 * write_duotone makes fresh text from them.
 */
#include "dml/blip_duotone.hh"

#include <vector>

namespace quarn::dml {

std::optional<std::size_t> find_duotone(const Blip& blip) {
  for (std::size_t i = 0; i < blip.opaque.size(); ++i) {
    xml::Reader reader(blip.opaque[i].xml);
    auto first = first_fragment_element(reader);
    // Only the first element of a fragment is looked at, and by local name, so its prefix does not
    // matter.
    if (first && local_name(first->name()) == "duotone") return i;
  }
  return std::nullopt;
}

std::optional<Duotone> read_duotone(std::string_view fragment) {
  xml::Reader reader(fragment);
  auto start = first_fragment_element(reader);
  if (!start) return std::nullopt;
  if (local_name(start->name()) != "duotone") return std::nullopt;
  std::vector<Color> colours;
  auto read = walk_child_elements<OxmlError>(
      reader, *start,
      [&](const xml::Event& ev) -> xml::Result<void> {
        if (is_modelled_color_tag(ev.name())) {
          auto c = read_color_element(reader, ev);
          if (!c) return std::unexpected(xml::invalid_value_error("duotone colour"));
          colours.push_back(std::move(*c));
          return {};
        }
        // A colour outside the modelled tags is captured whole and then parsed from those bytes.
        auto bytes = capture_element(reader, ev);
        if (!bytes) return std::unexpected(std::move(bytes.error()));
        auto kept = read_kept_color(*bytes);
        // A colour this drawing cannot read.
        if (!kept) return std::unexpected(xml::invalid_value_error("duotone colour"));
        colours.push_back(std::move(*kept));
        return {};
      },
      [] { return xml::missing_element_error("closing duotone"); });
  // A failed walk and a wrong number of colours, such as one or three, both end as nullopt; the
  // error detail is dropped.
  if (!read || colours.size() != 2) return std::nullopt;
  return Duotone{std::move(colours[0]), std::move(colours[1])};
}

std::string write_duotone(const Duotone& duotone) {
  std::string out;
  xml::Writer w(out);
  w.start("a:duotone");
  write_color(w, duotone.dark);
  write_color(w, duotone.light);
  w.end("a:duotone");
  return out;
}

}  // namespace quarn::dml
