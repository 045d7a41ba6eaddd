/*
 * Converts one spacing element between XML and a variant that holds either percentage text or a
 * point count. The reader takes the root, loops over events until the root's end tag while
 * collecting a single choice child, and then requires the end of the content. The writer emits the
 * wrapper and the one child the variant selects, applying the same limits and percent check as the
 * reader.
 */
#include "dml/text_spacing.hh"

#include <optional>

#include "dml/text_attributes.hh"
#include "dml/text_reading.hh"
#include "dml/text_scope.hh"

namespace quarn::dml {

namespace {

// The range applies to the integer form: "150000" must parse within 0..13200000, while "150%" is
// tested as decimal text on "150".
TextResult<void> check_percent_text(std::string_view text) {
  if (text.ends_with('%') && is_decimal_text(text.substr(0, text.size() - 1))) return {};
  auto n = parse_integer_attribute("spcPct", "val", text, 0, kMaxSpacingPercent);
  if (!n) return std::unexpected(n.error());
  return {};
}

}  // namespace

TextResult<TextSpacing> read_text_spacing(std::string_view xml, std::string_view local) {
  xml::Reader reader(xml);
  auto root = read_root_element(reader, local);
  if (!root) return std::unexpected(root.error());
  if (qname_local(root->name()) != local) {
    return std::unexpected(unexpected_text_element_error(xml::lossy_utf8(root->name())));
  }
  if (auto ok = check_drawingml_element_namespace(root->tag()); !ok) {
    return std::unexpected(ok.error());
  }
  if (root->kind == xml::EventKind::kEmpty) {
    return std::unexpected(unexpected_text_element_error(local));
  }
  std::optional<TextSpacing> value;
  for (;;) {
    auto ev = reader.next();
    if (!ev) return std::unexpected(text_xml_error(ev.error()));
    if (ev->kind == xml::EventKind::kEof) return std::unexpected(missing_closing_error(local));
    if (ev->kind == xml::EventKind::kEnd) {
      if (qname_local(ev->name()) != local) continue;
      // A root that closes without a choice is as wrong as the empty form rejected above.
      if (!value) return std::unexpected(unexpected_text_element_error(local));
      break;
    }
    if (ev->kind != xml::EventKind::kStart && ev->kind != xml::EventKind::kEmpty) continue;
    xml::StartTag child = ev->tag();
    std::string_view child_local = qname_local(child.name());
    if (child_local != "spcPct" && child_local != "spcPts") {
      return std::unexpected(unexpected_text_element_error(xml::lossy_utf8(child.name())));
    }
    if (auto ok = check_drawingml_element_namespace(child); !ok) {
      return std::unexpected(ok.error());
    }
    // One flag covers both kinds, so a:spcPct followed by a:spcPts also fails.
    if (value) return std::unexpected(duplicate_element_error("text spacing choice"));
    auto text = required_attribute_value(child, "val");
    if (!text) return std::unexpected(text.error());
    if (child_local == "spcPct") {
      if (auto ok = check_percent_text(*text); !ok) return std::unexpected(ok.error());
      value = TextSpacingPercent{std::move(*text)};
    } else {
      auto n = parse_integer_attribute(child_local, "val", *text, 0, kMaxSpacingPoints);
      if (!n) return std::unexpected(n.error());
      value = TextSpacingPoints{*n};
    }
    // An empty tag has no end event. For a start tag the end is consumed here, so the loop does
    // not meet it.
    if (ev->kind == xml::EventKind::kStart) {
      if (auto ok = expect_element_end(reader, child_local); !ok) {
        return std::unexpected(ok.error());
      }
    }
  }
  if (auto ok = expect_end_of_content(reader); !ok) return std::unexpected(ok.error());
  // The loop is left only after value was found set.
  return std::move(*value);
}

TextResult<void> write_text_spacing(const TextSpacing& spacing, xml::Writer& w,
                                    std::string_view qname) {
  w.start(qname);
  if (const auto* pts = std::get_if<TextSpacingPoints>(&spacing)) {
    // The model may have been edited since it was read, so the range is tested again.
    if (pts->value < 0 || pts->value > kMaxSpacingPoints) {
      return std::unexpected(
          invalid_text_attribute_error("spcPts", "val", std::to_string(pts->value)));
    }
    w.start("a:spcPts");
    w.attr("val", std::to_string(pts->value));
    w.end("a:spcPts");
  } else {
    const auto& pct = std::get<TextSpacingPercent>(spacing);
    if (auto ok = check_percent_text(pct.text); !ok) return ok;
    w.start("a:spcPct");
    w.attr("val", pct.text);
    w.end("a:spcPct");
  }
  w.end(qname);
  return {};
}

}  // namespace quarn::dml
