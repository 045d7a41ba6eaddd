#include "scene/text_style.hh"

#include <algorithm>
#include <cctype>
#include <charconv>

#include "dml/text_reading.hh"
#include "dml/text_scope.hh"
#include "scene/units.hh"
#include "text/line_layout.hh"

namespace quarn::scene {
namespace {

template <class T>
void take(T& into, const T& from) {
  if (from) into = from;
}

// The value of attribute `name` in a start tag's text, or nothing.
std::optional<std::string_view> tab_attribute(std::string_view tag, std::string_view name) {
  for (size_t at = tag.find(name); at != std::string_view::npos; at = tag.find(name, at + 1)) {
    const size_t eq = at + name.size();
    if (at == 0 || !std::isspace(static_cast<unsigned char>(tag[at - 1])) || eq + 1 >= tag.size() ||
        tag[eq] != '=' || (tag[eq + 1] != '"' && tag[eq + 1] != '\''))
      continue;
    const size_t close = tag.find(tag[eq + 1], eq + 2);
    if (close == std::string_view::npos) return std::nullopt;
    return tag.substr(eq + 2, close - eq - 2);
  }
  return std::nullopt;
}

// The stops of an a:tabLst element's text; a stop without a position that
// parses is left out.
std::vector<ParagraphTab> read_tab_list(std::string_view xml) {
  std::vector<ParagraphTab> tabs;
  for (size_t at = xml.find('<', 1); at != std::string_view::npos; at = xml.find('<', at + 1)) {
    const size_t end = xml.find('>', at);
    if (end == std::string_view::npos) break;
    const std::string_view tag = xml.substr(at + 1, end - at - 1);
    const std::string_view name = tag.substr(0, std::min(tag.find_first_of(" \t\r\n/"), tag.size()));
    if (dml::qname_local(name) != "tab") continue;
    const auto pos = tab_attribute(tag, "pos");
    std::int64_t emu = 0;
    if (!pos || std::from_chars(pos->data(), pos->data() + pos->size(), emu).ptr != pos->data() + pos->size())
      continue;
    ParagraphTab tab{emu / kEmuPerPoint, text::kTabLeft};
    if (const auto algn = tab_attribute(tag, "algn")) {
      if (*algn == "ctr") tab.alignment = text::kTabCenter;
      if (*algn == "r") tab.alignment = text::kTabRight;
      if (*algn == "dec") tab.alignment = text::kTabDecimal;
    }
    tabs.push_back(tab);
  }
  std::ranges::stable_sort(tabs, {}, &ParagraphTab::position);
  return tabs;
}

// The typeface with its attributes (panose, pitchFamily, charset), never the
// source snapshot kept for writing back.
void take_font(dml::OptionalBox<dml::TextFont>& into,
               const dml::OptionalBox<dml::TextFont>& from) {
  if (from) into = dml::TextFont{from->typeface, from->attributes};
}

}  // namespace

ResolvedTextStyle empty_text_style() { return {}; }

void apply_list_style_level(ResolvedParagraphStyle& block, const dml::TextListStyle& list,
                            std::size_t level) {
  if (list.default_properties) apply_paragraph_properties(block, *list.default_properties);
  if (level < list.levels.size() && list.levels[level])
    apply_paragraph_properties(block, *list.levels[level]);
}

void apply_list_style(ResolvedTextStyle& style, const dml::TextListStyle& list) {
  for (std::size_t n = 0; n < kTextStyleLevels; ++n)
    apply_list_style_level(style.levels[n], list, n);
}

void apply_paragraph_properties(ResolvedParagraphStyle& block,
                                const dml::TextParagraphProperties& source) {
  dml::TextParagraphProperties& p = block.paragraph;
  take(p.marL, source.marL);
  take(p.marR, source.marR);
  take(p.lvl, source.lvl);
  take(p.indent, source.indent);
  take(p.algn, source.algn);
  take(p.rtl, source.rtl);
  take(p.lnSpc, source.lnSpc);
  take(p.spcBef, source.spcBef);
  take(p.spcAft, source.spcAft);
  for (const auto& attribute : source.attributes) {
    if (attribute.name != "defTabSz") continue;
    std::int32_t emu = 0;
    const char* end = attribute.value.data() + attribute.value.size();
    if (auto [at, ec] = std::from_chars(attribute.value.data(), end, emu); ec == std::errc{} && at == end && emu > 0)
      block.default_tab = emu;
  }
  for (const auto& child : source.children) {
    if (dml::token_local_name_is(child.xml, "tabLst")) block.tabs = read_tab_list(child.xml);
  }
  if (source.bullets) {
    const auto& from = *source.bullets;
    if (from.color || from.size || from.typeface || from.bullet) {
      if (!p.bullets) p.bullets.emplace();
      take(p.bullets->color, from.color);
      take(p.bullets->size, from.size);
      take(p.bullets->typeface, from.typeface);
      take(p.bullets->bullet, from.bullet);
    }
  }
  if (source.defRPr) apply_run_properties(block, *source.defRPr);
}

void apply_run_properties(ResolvedParagraphStyle& block,
                          const dml::TextCharacterProperties& source) {
  for (const auto& attribute : source.attributes) {
    if (attribute.name == "lang") {
      block.language = attribute.value;
      break;
    }
  }
  dml::TextCharacterProperties& r = block.run_defaults;
  take(r.sz, source.sz);
  take(r.b, source.b);
  take(r.i, source.i);
  // cap is one value held as two flags: a source that sets it replaces both,
  // and small caps wins when a source claims both.
  if (source.all_caps || source.small_caps) {
    const bool small = source.small_caps.value_or(false);
    const bool all = source.all_caps.value_or(false) && !small;
    r.small_caps = small;
    r.all_caps = all;
  }
  take(r.highlight, source.highlight);
  take(r.u, source.u);
  take(r.strike, source.strike);
  take(r.spc, source.spc);
  take(r.baseline, source.baseline);
  take(r.fill, source.fill);
  take_font(r.latin, source.latin);
  take_font(r.ea, source.ea);
  take_font(r.cs, source.cs);
  take_font(r.sym, source.sym);
}

ResolvedParagraphStyle copy_level_style(const ResolvedTextStyle& style, std::size_t level) {
  if (level >= kTextStyleLevels) return {};
  return style.levels[level];
}

std::string resolve_theme_typeface(const dml::ThemeData& theme, std::string_view typeface) {
  if (typeface.size() != 6) return std::string(typeface);
  const dml::FontScheme& fonts = theme.elements.font_scheme;
  struct Token {
    std::string_view text;
    const dml::ThemeTextFont* font;
  };
  const Token tokens[] = {
      {"+mj-lt", &fonts.major.latin}, {"+mn-lt", &fonts.minor.latin},
      {"+mj-ea", &fonts.major.ea},    {"+mn-ea", &fonts.minor.ea},
      {"+mj-cs", &fonts.major.cs},    {"+mn-cs", &fonts.minor.cs},
  };
  for (const Token& t : tokens)
    if (t.text == typeface) return t.font->typeface;
  return std::string(typeface);
}

}  // namespace quarn::scene
