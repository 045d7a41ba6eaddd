/*
 * Builds the font database of a render from a presentation's embedded fonts and the caller's
 * inputs. The embedded faces are gathered into sources, one per part, and loaded first; the
 * caller's inputs are loaded after them. An embedded font that fails to load ends the call with an
 * error, while trouble with the caller's fonts only adds notices.
 */
#include "core/render_fonts.hh"

#include <algorithm>
#include <map>
#include <utility>

#include "core/embedded_font_inventory.hh"
#include "text/face_index.hh"

namespace quarn::core {

namespace {

// Only the bytes A to Z change. Other bytes, those of UTF-8 sequences included, pass through, so
// the result does not depend on the locale.
std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  }
  return out;
}

}  // namespace

std::vector<text::FontInput> own_font_input_pairs(
    std::span<const std::pair<std::string_view, std::string_view>> pairs) {
  std::vector<text::FontInput> inputs;
  inputs.reserve(pairs.size());
  for (const auto& [name, data] : pairs) {
    inputs.push_back({std::string(name), text::FontBytes::own(data)});
  }
  return inputs;
}

Result<std::vector<text::FontSource>> embedded_font_sources(const opc::OpcPackage& package,
                                                            std::string_view presentation_part_name,
                                                            const pml::PresentationPart& part) {
  std::vector<text::FontSource> sources;
  auto embed = read_embed_true_type_fonts(part.root_attributes);
  if (!embed) return std::unexpected(std::move(embed.error()));
  // An absent attribute counts as false. The inventory is not read in that case, so embedded fonts
  // that cannot be read do not fail a presentation that does not ask for them.
  if (!embed->value_or(false)) return sources;
  auto fonts = inventory_embedded_fonts(package, presentation_part_name, part);
  if (!fonts) return std::unexpected(std::move(fonts.error()));
  // Maps a lowercased part name to an index into sources. An index stays valid when push_back
  // moves the elements, which a pointer would not.
  std::map<std::string, size_t> by_part;
  for (const EmbeddedTypefaceRecord& font : *fonts) {
    for (const EmbeddedFaceRecord& face : font.faces) {
      if (!face.part_name || !face.data) continue;
      // The size before the push is the index the new source will get. Two faces naming
      // font1.fntdata and Font1.fntdata in the same folder meet in one entry, and the second adds
      // only its typeface name.
      auto [it, fresh] = by_part.try_emplace(ascii_lower(*face.part_name), sources.size());
      if (fresh) {
        const std::string_view view = face.data->view();
        sources.push_back({{},
                           text::FontBytes::share(
                               face.data->buffer,
                               {reinterpret_cast<const uint8_t*>(view.data()), view.size()})});
      }
      auto& names = sources[it->second].names;
      // A typeface whose regular and bold faces refer to the same part is named once.
      if (std::ranges::find(names, font.typeface) == names.end()) names.push_back(font.typeface);
    }
  }
  return sources;
}

Result<RenderFonts> resolve_fonts(const opc::OpcPackage& package,
                                  std::string_view presentation_part_name,
                                  const pml::PresentationPart& part,
                                  const std::vector<text::FontInput>& inputs) {
  auto sources = embedded_font_sources(package, presentation_part_name, part);
  if (!sources) return std::unexpected(std::move(sources.error()));
  RenderFonts fonts;
  // Text that no built-in, embedded or caller face covers is looked up in
  // the system's fonts before it is drawn as missing glyphs.
  fonts.database.system_fonts = text::fontconfig_system_fonts();
  if (!sources->empty()) {
    if (auto loaded = text::load_embedded_fonts(fonts.database, *sources, {}); !loaded) {
      return std::unexpected(PresentationError(
          error_fields::Render{"embedded fonts: " + loaded.error().display()}));
    }
  }
  if (!inputs.empty()) {
    // The font code passes over inputs without a usable face; each one
    // gets a notice so the caller learns why its font was not used.
    for (const text::FontInput& input : inputs) {
      // A new index for each input, so that the answer concerns this input alone.
      text::FaceIndex probe;
      if (probe.add_font_data(input.data).empty()) {
        fonts.notices.push_back(
            "caller fonts were not loaded: " +
            text::TextLayoutError::font_parse(input.name + " contains no supported faces")
                .display());
      }
    }
    // The sources already installed are passed in again beside the caller's inputs, so this load
    // is given both.
    auto again = text::collect_font_sources(fonts.database.installed_sources);
    if (auto loaded = text::load_embedded_fonts(fonts.database, again, inputs); !loaded) {
      // The render goes on with the faces it has; the notice says why.
      fonts.notices.push_back("caller fonts were not loaded: " + loaded.error().display());
    }
  }
  return fonts;
}

}  // namespace quarn::core
