/*
 * Reads and changes the slide size, the first slide's number and the sections. set_slide_size
 * writes straight into the part it is given, while the other two setters change a copy and hand it
 * to commit_staged_edit, so a failure before that leaves the caller's document as it was. Sections
 * take two steps: plan_sections turns names and slide positions into ids without changing
 * anything, and replace_presentation_sections stores those plans.
 */
#include "core/deck_settings.hh"

#include <map>
#include <set>

#include "core/build.hh"
#include "core/package_relations.hh"
#include "pml/comment_prefixes.hh"
#include "pml/embedded_font_list_edits.hh"
#include "xml/conformance.hh"

namespace quarn::core {
namespace {

constexpr uint64_t kFnvPrime = 0x100000001b3ULL;

// FNV-1a: the byte is mixed in before the multiplication, which wraps modulo 2^64. The cast to
// unsigned char keeps bytes above 0x7f from being sign-extended, so the hash is the same whether
// char is signed or not.
uint64_t fnv1a(uint64_t hash, std::string_view bytes) {
  for (char c : bytes) {
    hash ^= static_cast<unsigned char>(c);
    hash *= kFnvPrime;
  }
  return hash;
}

// Writes exactly `digits` upper-case digits, highest first: 0x2f with 4 digits gives "002F".
// Higher bits that do not fit are dropped.
void append_hex(std::string& out, uint64_t value, int digits) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (int i = digits - 1; i >= 0; --i) out += kHex[(value >> (4 * i)) & 0xf];
}

PresentationError slide_size_error(std::string_view attribute, std::string_view rule) {
  return PresentationError::mutation(
      PresentationErrorCode::kInvalidPresentationMutation, "set slide size",
      xml::to_string(xml::invalid_value_error("sldSz @" + std::string(attribute) + " " +
                                              std::string(rule))));
}

// Both limits are allowed values: 914400 passes and 914399 is refused. Zero and negative values
// get their own message.
Result<void> check_slide_side(std::string_view attribute, int64_t value) {
  if (value <= 0) return std::unexpected(slide_size_error(attribute, "must be a positive EMU value"));
  if (value < kMinSlideSide || value > kMaxSlideSide) {
    return std::unexpected(slide_size_error(
        attribute, "must be from " + std::to_string(kMinSlideSide) + " to " +
                       std::to_string(kMaxSlideSide) + " EMU"));
  }
  return {};
}

PresentationError slide_number_error(std::string message) {
  return PresentationError::mutation(PresentationErrorCode::kInvalidSlideMutation,
                                     "set slide number start", std::move(message));
}

}  // namespace

Result<void> set_slide_size(pml::PresentationPart& part, int64_t width, int64_t height) {
  // Both positivity checks come before either range check, so 0 or a
  // negative side always reports its own message first.
  if (width <= 0) return check_slide_side("cx", width);
  if (height <= 0) return check_slide_side("cy", height);
  if (auto ok = check_slide_side("cx", width); !ok) return ok;
  if (auto ok = check_slide_side("cy", height); !ok) return ok;
  if (!part.slide_size) part.slide_size.emplace();
  part.slide_size->cx = width;
  part.slide_size->cy = height;
  return {};
}

Result<std::optional<uint32_t>> read_first_slide_number(const Presentation& p) {
  auto number = pml::first_slide_number(p.presentation_part.get().root_attributes);
  if (!number) return std::unexpected(malformed_part_error_from_xml(p.main_part_name, number.error()));
  return *number;
}

Result<void> set_first_slide_number(Presentation& staged, std::optional<uint32_t> start) {
  uint64_t count = staged.slides.size();
  // This bound also keeps the sum below from wrapping: the first number is under 2^32 and the
  // count at most 2^32, which fits 64 bits.
  if (count > (uint64_t{1} << 32)) return std::unexpected(slide_number_error("too many slides"));
  uint64_t first = start.value_or(1);
  // Three slides starting at 4294967293 end at 4294967295 and pass; starting one higher they are
  // refused. A deck without slides has no last number to check.
  if (count >= 1 && first + count - 1 > UINT32_MAX) {
    return std::unexpected(slide_number_error("displayed slide number overflow"));
  }
  // A stored number that does not read is replaced like any other.
  auto current = read_first_slide_number(staged);
  // An absent attribute is not equal to a stored 1, so asking for 1 explicitly still writes it.
  if (current && *current == start) return {};
  Presentation copy = staged;
  auto& attributes = copy.presentation_part.edit().root_attributes;
  // Every attribute of this name goes before the new one is appended, so the element cannot end up
  // with two.
  std::erase_if(attributes, [](const auto& pair) { return pair.first == "firstSlideNum"; });
  if (start) attributes.emplace_back("firstSlideNum", std::to_string(*start));
  return commit_staged_edit(staged, std::move(copy));
}

// The same name, position and attempt give the same id. It has the 8-4-4-4-12 form of a GUID, with
// a fixed 4 as the version digit and a fixed 8 as the variant digit; the other digits come from
// two hashes of the same bytes with different starting values.
std::string new_section_id(std::string_view name, uint64_t position, uint32_t attempt) {
  std::string bytes(name);
  // Taking the bytes by shifts, lowest first, makes the id independent of the machine's byte
  // order.
  for (int i = 0; i < 8; ++i) bytes += static_cast<char>((position >> (8 * i)) & 0xff);
  for (int i = 0; i < 4; ++i) bytes += static_cast<char>((attempt >> (8 * i)) & 0xff);
  uint64_t h1 = fnv1a(0xcbf29ce484222325ULL, bytes);
  uint64_t h2 = fnv1a(0x6c62272e07bb0142ULL, bytes);
  std::string id = "{";
  append_hex(id, h1 >> 32, 8);
  id += '-';
  append_hex(id, (h1 >> 16) & 0xffff, 4);
  id += "-4";
  append_hex(id, h1 & 0xfff, 3);
  id += "-8";
  append_hex(id, (h2 >> 48) & 0xfff, 3);
  id += '-';
  append_hex(id, h2 & 0xffffffffffffULL, 12);
  id += '}';
  return id;
}

xml::Result<std::vector<SectionPlan>> plan_sections(const Presentation& p,
                                                    const std::vector<SectionRequest>& requests) {
  std::vector<std::pair<std::string, std::string>> candidates;
  for (const auto& section : p.presentation_part.get().sections) {
    if (section.name && section.id) candidates.emplace_back(*section.name, *section.id);
  }
  std::set<std::string> taken;
  std::vector<SectionPlan> plans;
  for (uint64_t position = 0; position < requests.size(); ++position) {
    const SectionRequest& request = requests[position];
    std::optional<std::string> id;
    for (auto it = candidates.begin(); it != candidates.end(); ++it) {
      if (it->first != request.name) continue;
      if (!taken.contains(it->second)) id = it->second;
      // A matched section is used up. With two current sections named "A" that have different ids,
      // the first request for "A" keeps the first id and the second request keeps the second.
      candidates.erase(it);
      break;
    }
    if (!id) {
      // Attempt 0 normally settles it; a higher attempt is needed only when an earlier plan
      // already holds the id.
      for (uint32_t attempt = 0;; ++attempt) {
        std::string trial = new_section_id(request.name, position, attempt);
        if (!taken.contains(trial)) {
          id = std::move(trial);
          break;
        }
      }
    }
    SectionPlan plan{request.name, std::move(*id), {}};
    for (uint64_t index : request.slide_indices) {
      if (index >= p.slides.size()) {
        return std::unexpected(
            xml::invalid_value_error("section slide index " + std::to_string(index) +
                                     " is out of range"));
      }
      plan.slide_ids.push_back(p.slides[index].slide_id);
    }
    // A kept id comes from the stored document and may have another form, so it is checked like a
    // new one. One bad id, name or index fails the whole plan.
    if (!pml::is_braced_guid(plan.id)) {
      return std::unexpected(
          xml::invalid_value_error("section id is not a braced GUID: " + plan.id));
    }
    if (auto ok = xml::check_xml_chars("section name", plan.name); !ok) {
      return std::unexpected(std::move(ok.error()));
    }
    taken.insert(plan.id);
    plans.push_back(std::move(plan));
  }
  return plans;
}

// The plans form the complete new list in their order: a current section whose id no plan has is
// dropped.
Result<void> replace_presentation_sections(Presentation& p,
                                           const std::vector<SectionPlan>& sections) {
  Presentation staged = p;
  // This refers into `staged`, so what is kept must be copied into `entries` before the list is
  // replaced below.
  const auto& current = staged.presentation_part.get().sections;
  std::vector<pml::SectionEntry> entries;
  for (const SectionPlan& plan : sections) {
    pml::SectionEntry entry;
    // A section that keeps its id keeps what we do not model of it too.
    for (const auto& old : current) {
      if (old.id && *old.id == plan.id) {
        entry = old;
        break;
      }
    }
    entry.id = plan.id;
    entry.name = plan.name;
    entry.slide_ids = plan.slide_ids;
    entries.push_back(std::move(entry));
  }
  if (auto edited = pml::edit_sections(staged.presentation_part.edit(), std::move(entries));
      !edited) {
    return std::unexpected(PresentationError::mutation(
        PresentationErrorCode::kInvalidPresentationMutation, "set sections",
        xml::to_string(edited.error())));
  }
  return commit_staged_edit(p, std::move(staged));
}

}  // namespace quarn::core
