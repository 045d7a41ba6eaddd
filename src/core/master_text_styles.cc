/*
 * Reads and rewrites one level of a master's title, body or other text style.
 * select_master_text_level checks the arguments and reads the parsed model; edit_master_text_style
 * calls it first, then builds a staged copy, writes the level as XML, splices it into the master's
 * text and parses the result back before committing. The splices use byte offsets found by
 * find_properties_owner, and an offset is valid just for the string that was scanned. The caller's
 * presentation is touched by the final commit, so an earlier failure leaves it as it was.
 */
#include "core/master_text_styles.hh"

#include <string>

#include "core/build.hh"
#include "core/compat_copy.hh"
#include "core/master_lookup.hh"
#include "core/package_relations.hh"
#include "core/properties_owner.hh"
#include "dml/text_eq.hh"
#include "dml/text_error.hh"
#include "pml/slide_reader.hh"
#include "xml/attributes.hh"
#include "xml/tokenizer.hh"
#include "xml/writer.hh"

namespace quarn::core {
namespace {

constexpr const char* kMasterTextStylesOperation = "master text style";
constexpr std::string_view kMasterTextStylesPml = "http://schemas.openxmlformats.org/presentationml/2006/main";
constexpr std::string_view kDml = "http://schemas.openxmlformats.org/drawingml/2006/main";

PresentationError master_text_styles_refused(std::string reason) {
  return PresentationError::shape_mutation(kMasterTextStylesOperation, std::move(reason));
}

// Matching goes by namespace URI and not by prefix, so a master that binds a different prefix to
// the same namespace is still recognised. A child without a namespace does not match.
bool master_text_styles_in_namespace(const OwnerChild& child, std::string_view uri, std::string_view local) {
  return child.namespace_uri && *child.namespace_uri == uri && child.local_name == local;
}

// The level number of a local name "lvl" + digits + "pPr" (one leading
// "+" allowed), or nothing.
std::optional<uint64_t> level_number(std::string_view local) {
  // The fixed letters take six characters, so lvlpPr holds no number and is turned away, while
  // lvl3pPr has seven and leaves the single digit 3.
  if (!local.starts_with("lvl") || !local.ends_with("pPr") || local.size() <= 6) return std::nullopt;
  std::string_view digits = local.substr(3, local.size() - 6);
  if (digits.starts_with('+')) digits.remove_prefix(1);
  // Eighteen digits stay below 10 to the 18th, which fits in 64 bits, so the multiplication below
  // cannot overflow. A longer number counts as no level.
  if (digits.empty() || digits.size() > 18) return std::nullopt;
  uint64_t n = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + uint64_t(c - '0');
  }
  return n;
}

// The written level, carrying its own declaration of the prefix "a".
Result<std::string> self_contained_level(std::string level, const std::string& master) {
  size_t close = level.find('>');
  if (close == std::string::npos) return std::unexpected(malformed_part_error_from_str(master, "level source has no start token"));
  // In a self-closing tag the declaration has to go before the slash; otherwise it goes right
  // before the closing angle bracket.
  const size_t insertion = close > 0 && level[close - 1] == '/' ? close - 1 : close;
  auto tag = xml::parse_start_tag(level);
  if (!tag) return std::unexpected(malformed_part_error_from_str(master, "level source is not an element"));
  auto declared = xml::find_attribute_value(*tag, "xmlns:a");
  if (!declared) return std::unexpected(PresentationError::package(opc::OpcError::xml(declared.error())));
  if (*declared) {
    // An existing declaration is kept, because a second one would repeat the attribute and make
    // the XML ill-formed. If it binds the prefix to another namespace, the level would mean
    // something else, so it is refused.
    if (**declared != kDml) return std::unexpected(malformed_part_error_from_str(master, "level canonical prefix is rebound"));
    return level;
  }
  // The surrounding master may use another prefix for this namespace or none, so the spliced
  // element has to bring its own binding.
  level.insert(insertion, " xmlns:a=\"" + std::string(kDml) + "\"");
  return level;
}

// The style element copied out of p:txStyles with the level put in place.
Result<std::string> edited_style(std::string_view master_xml, const OwnerChild& tx_styles,
                                 std::string_view style_local, uint32_t level,
                                 const std::string& level_xml, const std::string& master) {
  // Two nested copies are made, first of txStyles and then of the one style inside it, and both
  // are scanned anew: style offsets count from the start of tx_copy, level offsets from the start
  // of style_copy.
  auto tx_copy = apply_compatibility_policy(master_xml, tx_styles.start, tx_styles.end);
  if (!tx_copy) return std::unexpected(std::move(tx_copy.error()));
  auto tx_owner = find_properties_owner(*tx_copy, kMasterTextStylesPml, "txStyles");
  if (!tx_owner) return std::unexpected(std::move(tx_owner.error()));
  const OwnerChild* style = nullptr;
  for (const OwnerChild& child : tx_owner->children) {
    if (!master_text_styles_in_namespace(child, kMasterTextStylesPml, style_local)) continue;
    if (style) return std::unexpected(malformed_part_error_from_str(master, "selected master style is absent or ambiguous"));
    style = &child;
  }
  if (!style) return std::unexpected(malformed_part_error_from_str(master, "selected master style is absent or ambiguous"));
  auto style_copy = apply_compatibility_policy(*tx_copy, style->start, style->end);
  if (!style_copy) return std::unexpected(std::move(style_copy.error()));
  auto style_owner = find_properties_owner(*style_copy, kMasterTextStylesPml, style_local);
  if (!style_owner) return std::unexpected(std::move(style_owner.error()));
  const std::string level_local = "lvl" + std::to_string(level) + "pPr";
  const OwnerChild* same = nullptr;
  std::optional<uint64_t> before;
  std::optional<uint64_t> extension;
  for (const OwnerChild& child : style_owner->children) {
    if (!child.namespace_uri || *child.namespace_uri != kDml) continue;
    if (child.local_name == level_local) {
      if (same) return std::unexpected(malformed_part_error_from_str(master, "selected master level is ambiguous"));
      same = &child;
      continue;
    }
    auto number = level_number(child.local_name);
    // With levels 1, 2 and 5 present, adding 3 records the start of 5 and inserts there. Adding 7
    // finds no higher level, so it goes before the extension list or, without one, before the
    // closing tag.
    if (number && *number > level && !before) before = child.start;
    if (child.local_name == "extLst" && !extension) extension = child.start;
  }
  std::string edited = *style_copy;
  if (same) {
    // The old element is replaced whole, so attributes and children that the new properties do not
    // carry disappear with it.
    edited.replace(same->start, same->end - same->start, level_xml);
  } else {
    // Levels go before any higher level, and before the trailing extension
    // list, which the schema puts last.
    const uint64_t at = before ? *before : extension ? *extension : style_owner->closing_tag_start;
    edited.insert(at, level_xml);
  }
  std::string tx_edited = *tx_copy;
  // The style was edited in a separate string, so tx_copy is unchanged and the style's offsets
  // still fit it, even when the edited style has a different length.
  tx_edited.replace(style->start, style->end - style->start, edited);
  return tx_edited;
}

}  // namespace

PresentationError master_style_owner_absent_error() { return master_text_styles_refused("master owner is absent"); }

// The returned pointer leads into the master's parsed model, so it must not be kept across an edit
// that replaces that model. Null is a success that means the level is not set.
Result<const dml::TextParagraphProperties*> select_master_text_level(const Presentation& p,
                                                                      uint64_t master,
                                                                      std::string_view style,
                                                                      uint32_t level) {
  if (level < 1 || level > 9) return std::unexpected(master_text_styles_refused("level must be from 1 through 9"));
  // A failed master has to be ruled out before the std::get below, which expects the alternative
  // that holds a model.
  if (master >= p.masters.size() || p.masters[master].failed()) {
    return std::unexpected(master_text_styles_refused("master owner is absent or malformed"));
  }
  if (style != "title" && style != "body" && style != "other") {
    return std::unexpected(master_text_styles_refused("style must be title, body or other"));
  }
  const pml::MasterPart& model = std::get<0>(p.masters[master].master).get();
  if (!model.text_styles) return nullptr;
  const dml::TextListStyle& list = style == "title" ? model.text_styles->title_style
                                   : style == "body" ? model.text_styles->body_style
                                                     : model.text_styles->other_style;
  // Levels are numbered from 1 but stored from 0, so level 3 is levels[2]. The range check above
  // keeps level 0 from wrapping around in the subtraction.
  const auto& found = list.levels[level - 1];
  return found ? &*found : nullptr;
}

Result<void> edit_master_text_style(Presentation& p, uint64_t master, std::string_view style,
                                    uint32_t level, const dml::TextParagraphProperties& properties) {
  auto current = select_master_text_level(p, master, style, level);
  if (!current) return std::unexpected(std::move(current.error()));
  // A level that is not set compares as default properties, so setting defaults on it counts as
  // equal and no empty element is written.
  const dml::TextParagraphProperties old = *current ? **current : dml::TextParagraphProperties{};
  if (dml::paragraph_properties_eq(old, properties)) return {};

  // The splice works on part bytes, so the package is built from the presentation first and the
  // master's text is then read from that staged result, not from p.package.
  auto built = build_package(p, true);
  if (!built) return std::unexpected(std::move(built.error()));
  Presentation staged = p;
  staged.package = std::move(*built);
  auto name = master_part_name(staged, master);
  if (!name) return std::unexpected(std::move(name.error()));
  if (!*name) return std::unexpected(master_style_owner_absent_error());
  const std::string part = **name;
  auto stored = part_bytes_or_missing(staged.package, part);
  if (!stored) return std::unexpected(std::move(stored.error()));
  const std::string xml(*stored);
  auto root = find_properties_owner(xml, kMasterTextStylesPml, "sldMaster");
  if (!root) return std::unexpected(std::move(root.error()));
  const OwnerChild* tx_styles = nullptr;
  const OwnerChild* extension = nullptr;
  for (const OwnerChild& child : root->children) {
    if (master_text_styles_in_namespace(child, kMasterTextStylesPml, "txStyles")) {
      if (tx_styles) return std::unexpected(malformed_part_error_from_str(part, "master has ambiguous text styles"));
      tx_styles = &child;
    }
    if (master_text_styles_in_namespace(child, kMasterTextStylesPml, "extLst") && !extension) extension = &child;
  }

  std::string written;
  xml::Writer writer(written);
  const std::string element = "a:lvl" + std::to_string(level) + "pPr";
  if (auto done = dml::write_paragraph_properties(properties, writer, element, {}); !done) {
    return std::unexpected(malformed_part_error_from_str(part, dml::to_string(done.error())));
  }
  auto level_xml = self_contained_level(std::move(written), part);
  if (!level_xml) return std::unexpected(std::move(level_xml.error()));

  const std::string style_local = std::string(style) + "Style";
  // The edits go into a second string because the offsets in root and tx_styles describe xml,
  // which stays untouched.
  std::string edited = xml;
  if (tx_styles) {
    auto tx = edited_style(xml, *tx_styles, style_local, level, *level_xml, part);
    if (!tx) return std::unexpected(std::move(tx.error()));
    edited.replace(tx_styles->start, tx_styles->end - tx_styles->start, *tx);
  } else {
    // A master without txStyles gets a complete one: for style body, the title and other elements
    // are written empty and the level lands in the middle one. Both prefixes are declared on it,
    // so it does not depend on the master's own bindings.
    std::string made = "<p:txStyles xmlns:p=\"" + std::string(kMasterTextStylesPml) + "\" xmlns:a=\"" + std::string(kDml) + "\">";
    for (std::string_view name_of : {"title", "body", "other"}) {
      made += "<p:" + std::string(name_of) + "Style>";
      if (name_of == style) made += *level_xml;
      made += "</p:" + std::string(name_of) + "Style>";
    }
    made += "</p:txStyles>";
    // The schema puts the extension list last in the master, so the new element goes in front of
    // it when there is one.
    edited.insert(extension ? extension->start : root->closing_tag_start, made);
  }
  opc::SharedBytes bytes = opc::make_shared_bytes(std::move(edited));
  // Parsing the spliced text before it is stored means that a result the reader rejects ends here,
  // with p unchanged.
  auto parsed = pml::parse_master_part(pml::SharedBytes(bytes, 0, bytes->size()));
  if (!parsed) return std::unexpected(malformed_part_error_from_parse(part, std::move(parsed.error())));
  opc::set_part_bytes(staged.package, part, bytes);
  // The package part, the slot's source and the model now stem from the same bytes, so the entry
  // is marked unmodified. Changing one of them without the others would let them disagree.
  MasterEntry& entry = staged.masters[master];
  ModelSlot<pml::MasterPart> slot;
  slot.model = std::make_shared<pml::MasterPart>(std::move(*parsed));
  slot.source = bytes;
  entry.master = std::move(slot);
  entry.modified = false;
  return commit_staged_edit(p, std::move(staged));
}

}  // namespace quarn::core
