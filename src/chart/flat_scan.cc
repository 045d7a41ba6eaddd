/*
 * Answers questions about a flat list of element records in document order, where each record
 * knows its parent's index and its byte range. Children are found either by scanning forward from
 * the parent until its range ends, or through an index built once from the same list. Scalar
 * lookups combine the two sources: the index finds the child record, and its byte range is then
 * parsed again to get the val attribute. Lookups that may be repeated for many series draw on a
 * work budget owned by the caller.
 */
#include "chart/flat_scan.hh"

#include "xml/attributes.hh"
#include "xml/tokenizer.hh"

namespace quarn::chart {

namespace {

// True for direct ChartML children only; a deeper descendant has another parent index and is
// refused.
bool owned_by(const FlatXmlEvent& e, uint64_t parent) {
  return e.parent && *e.parent == parent && e.in_chart_namespace;
}

// Whether the record at `i` (after `parent`) lies inside the parent's
// element; records are in document order, so the first outside ends the
// parent's descendants.
bool within(const std::vector<FlatXmlEvent>& events, uint64_t i, uint64_t parent) {
  return parent < events.size() && events[i].start < events[parent].end;
}

// Checks raw text, so whitespace written as a character reference does not count as blank.
bool is_blank(std::string_view s) {
  for (char c : s)
    if (c != ' ' && c != '\t' && c != '\n' && c != '\f' && c != '\r') return false;
  return true;
}

}  // namespace

namespace {

// The one ChartML record named `local` among the indices `candidates` gives
// (until nullopt); none or several fail.
template <class Candidates>
Result<uint64_t> single_owned(const std::vector<FlatXmlEvent>& events, std::string_view local,
                              Candidates&& candidates) {
  // The search goes on after a first match to notice a second. A second match clears the result,
  // so none and several share one error.
  std::optional<uint64_t> found;
  while (const std::optional<uint64_t> i = candidates()) {
    const FlatXmlEvent& e = events[*i];
    if (!e.in_chart_namespace || e.local_name != local) continue;
    if (found) {
      found.reset();
      break;
    }
    found = *i;
  }
  if (!found)
    return std::unexpected(
        chart_authoring_error_from_string("chart data requires one owned " + std::string(local)));
  return *found;
}

}  // namespace

Result<uint64_t> find_single_owned_element(const std::vector<FlatXmlEvent>& events,
                                           uint64_t parent, std::string_view local) {
  // Descendants follow their parent contiguously, so the scan starts past
  // it and ends where they end.
  uint64_t i = parent + 1;
  // The candidate source returns the next direct child and steps past it, leaving i ready for the
  // next call. Deeper descendants are walked over but not offered.
  return single_owned(events, local, [&]() -> std::optional<uint64_t> {
    for (; i < events.size() && within(events, i, parent); ++i)
      if (events[i].parent && *events[i].parent == parent) return i++;
    return std::nullopt;
  });
}

// Gives the same answer as the overload above but visits only the parent's direct children, which
// matters when they have many descendants.
Result<uint64_t> find_single_owned_element(const std::vector<FlatXmlEvent>& events,
                                           const ChildrenIndex& children, uint64_t parent,
                                           std::string_view local) {
  const std::span<const uint64_t> list = children[parent];
  size_t k = 0;
  return single_owned(events, local, [&]() -> std::optional<uint64_t> {
    if (k == list.size()) return std::nullopt;
    return list[k++];
  });
}

// The cursor resumes just past the last match: a family found at record 7 leaves it at 8. Once
// nothing is left it moves to the end of the list, so further calls keep returning nullopt, and a
// search under another parent needs a fresh cursor.
std::optional<uint64_t> find_next_plot_family_start(const std::vector<FlatXmlEvent>& events,
                                                    FlatCursor& cursor, uint64_t parent) {
  for (uint64_t i = cursor.position; i < events.size() && within(events, i, parent); ++i) {
    const FlatXmlEvent& e = events[i];
    if (owned_by(e, parent) && e.local_name.size() >= 5 && e.local_name.ends_with("Chart")) {
      cursor.position = i + 1;
      return i;
    }
  }
  cursor.position = events.size();
  return std::nullopt;
}

// Follows the same cursor rules as the family search, with the plot family as parent.
std::optional<uint64_t> find_next_series_start(const std::vector<FlatXmlEvent>& events,
                                               FlatCursor& cursor, uint64_t parent) {
  for (uint64_t i = cursor.position; i < events.size() && within(events, i, parent); ++i) {
    const FlatXmlEvent& e = events[i];
    if (owned_by(e, parent) && e.local_name == "ser") {
      cursor.position = i + 1;
      return i;
    }
  }
  cursor.position = events.size();
  return std::nullopt;
}

// Packs all child lists into one array. Children are counted one place after their parent, and
// running sums turn the counts into start offsets. With records 1 and 2 under 0 and record 3 under
// 1, the counts 0,2,1,0,0 become the offsets 0,2,3,3,3 and the children are 1,2,3.
ChildrenIndex build_children_index(const std::vector<FlatXmlEvent>& events) {
  ChildrenIndex index;
  index.offsets_.assign(events.size() + 1, 0);
  for (const FlatXmlEvent& e : events)
    if (e.parent) ++index.offsets_[*e.parent + 1];
  for (size_t i = 1; i < index.offsets_.size(); ++i) index.offsets_[i] += index.offsets_[i - 1];
  index.children_.resize(index.offsets_.back());
  // Next free place for each parent, kept as a copy because the offsets themselves must stay
  // unchanged. Filling in record order keeps each child list in document order.
  std::vector<uint64_t> next(index.offsets_.begin(), index.offsets_.end() - 1);
  for (uint64_t i = 0; i < events.size(); ++i)
    if (events[i].parent) index.children_[next[*events[i].parent]++] = i;
  return index;
}

Result<std::optional<uint64_t>> find_unique_child_bounded(const std::vector<FlatXmlEvent>& events,
                                                          const ChildrenIndex& children,
                                                          uint64_t parent, std::string_view local,
                                                          uint64_t& budget) {
  std::optional<uint64_t> found;
  for (uint64_t child : children[parent]) {
    // Tested before the decrement, as the unsigned budget would wrap at zero. Children with other
    // names cost a unit too, and running out is an error, never reported as an absent child.
    if (budget == 0) return std::unexpected(chart_authoring_error("chart metadata work limit"));
    --budget;
    const FlatXmlEvent& e = events[child];
    if (!e.in_chart_namespace || e.local_name != local) continue;
    if (found) return std::unexpected(duplicate_element("c:" + std::string(local)));
    found = child;
  }
  return found;
}

// The range is half open and must begin at the element's tag. The val attribute is read first but
// returned only once the rest of the slice has passed: blank text, comments and processing
// instructions are allowed, while a nested element or other text fails.
Result<std::string> read_chart_type_scalar(std::string_view bytes, uint64_t start, uint64_t end) {
  xml::Reader reader(bytes.substr(start, end - start));
  auto first = reader.next();
  if (!first) return std::unexpected(reader_error(first.error()));
  if (!first->is_element()) return std::unexpected(chart_authoring_error("chart type scalar root"));
  auto val = xml::find_attribute_value(first->tag(), "val");
  if (!val) return std::unexpected(ooxml_error(val.error()));
  if (!*val) return std::unexpected(chart_authoring_error("chart type scalar requires val"));
  while (true) {
    auto ev = reader.next();
    if (!ev) return std::unexpected(reader_error(ev.error()));
    switch (ev->kind) {
      case xml::EventKind::kEof:
        return std::move(**val);
      case xml::EventKind::kText:
        if (!is_blank(ev->raw))
          return std::unexpected(chart_authoring_error("chart type scalar has non-scalar content"));
        break;
      case xml::EventKind::kEnd:
      case xml::EventKind::kComment:
      case xml::EventKind::kPi:
        break;
      default:
        return std::unexpected(chart_authoring_error("chart type scalar has non-scalar content"));
    }
  }
}

// Keeps absent and malformed apart: no such child gives an empty optional, whereas a child without
// val, or a second child of that name, is an error.
Result<std::optional<std::string>> read_child_scalar_value(std::string_view bytes,
                                                           const std::vector<FlatXmlEvent>& events,
                                                           const ChildrenIndex& children,
                                                           uint64_t parent, std::string_view local,
                                                           uint64_t& budget) {
  auto child = find_unique_child_bounded(events, children, parent, local, budget);
  if (!child) return std::unexpected(child.error());
  if (!*child) return std::optional<std::string>();
  auto v = read_chart_type_scalar(bytes, events[**child].start, events[**child].end);
  if (!v) return std::unexpected(v.error());
  return std::optional<std::string>(std::move(*v));
}

}  // namespace quarn::chart
