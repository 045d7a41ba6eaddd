#include "chart/preflight.hh"

#include <algorithm>

#include "chart/limits.hh"
#include "chart/namespaces.hh"
#include "xml/conformance.hh"
#include "xml/namespace_scope.hh"

namespace quarn::chart {

namespace {

bool is_outside_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

// The preflight over a stream of events, whichever reader yields them.
class Preflight {
 public:
  // Records the elements at most `depth` levels below a top-level one;
  // deeper ones are checked and counted alike, only not recorded.
  Preflight(std::string_view bytes, uint64_t depth)
      : depth_(depth), bom_(bytes.starts_with("\xEF\xBB\xBF")) {
    // No element takes fewer than four bytes ("<a/>"): room for them all,
    // within the limit, spares the copies of a growing list. Pages the
    // list never reaches are never touched. A list of the upper levels
    // alone stays short.
    if (depth == kEveryLevel) list_.reserve(std::min<uint64_t>(bytes.size() / 4 + 1, kMaxChartElements));
  }

  // Takes the next event; a failure ends the preflight (later events are
  // not looked at). At the end of input the list is complete.
  Result<void> step(const xml::Event& ev);
  std::vector<FlatXmlEvent> take() { return std::move(list_); }
  uint64_t elements() const { return elements_; }

  static constexpr uint64_t kEveryLevel = UINT64_MAX;

 private:
  std::vector<FlatXmlEvent> list_;
  std::vector<uint64_t> open_;     // open recorded elements
  uint64_t open_unrecorded_ = 0;   // open elements below them
  uint64_t elements_ = 0;
  uint64_t depth_;
  // Scopes of the declaring elements on the open path; every open element
  // names the one in force for its content, so a tag that declares nothing
  // costs neither an attribute walk nor a copy of its parent's scope.
  std::vector<xml::NamespaceScope> scopes_{xml::NamespaceScope()};
  std::vector<uint32_t> open_scope_;
  // Whether a prefix is ChartML under the innermost scope: tags nearly all
  // carry one prefix, so the last answer is kept until the scopes change.
  std::string_view cached_prefix_;
  bool cached_in_chart_ = false, cached_ = false;
  bool bom_;
};

Result<void> Preflight::step(const xml::Event& ev) {
  switch (ev.kind) {
    case xml::EventKind::kStart:
    case xml::EventKind::kEmpty: {
      const xml::StartTag tag = ev.tag();
      const std::string_view qname = tag.name();
      if (open_.size() > depth_) {
        // Below the recorded levels only the count and the scopes matter:
        // a declaration still has to be read for its failures.
        if (elements_ >= kMaxChartElements)
          return std::unexpected(chart_authoring_error("chart XML node limit"));
        if (tag.content().find("xmlns") != std::string_view::npos) {
          auto derived = xml::child_namespace_scope(scopes_.back(), tag);
          if (!derived) return std::unexpected(ooxml_error(derived.error()));
          if (ev.kind == xml::EventKind::kStart) {
            scopes_.push_back(std::move(*derived));
            cached_ = false;
          }
        }
        ++elements_;
        if (ev.kind == xml::EventKind::kStart) {
          ++open_unrecorded_;
          open_scope_.push_back(static_cast<uint32_t>(scopes_.size() - 1));
        }
        return {};
      }
      const size_t colon = qname.find(':');
      // The prefix with its colon, so that ":x" and "x" differ.
      const std::string_view prefix =
          colon == std::string_view::npos ? std::string_view() : qname.substr(0, colon + 1);
      bool in_chart = false;
      if (tag.content().find("xmlns") != std::string_view::npos) {
        auto derived = xml::child_namespace_scope(scopes_.back(), tag);
        if (!derived) return std::unexpected(ooxml_error(derived.error()));
        // The URI is a view into the scope's frame: compare while it lives.
        const auto uri = xml::resolve_element_namespace(*derived, qname);
        in_chart = uri && *uri == kChartNs;
        if (ev.kind == xml::EventKind::kStart) {
          scopes_.push_back(std::move(*derived));
          cached_ = false;
        }
      } else {
        if (!cached_ || prefix != cached_prefix_) {
          const auto uri = xml::resolve_element_namespace(scopes_.back(), qname);
          cached_in_chart_ = uri && *uri == kChartNs;
          cached_prefix_ = prefix;
          cached_ = true;
        }
        in_chart = cached_in_chart_;
      }
      if (elements_ >= kMaxChartElements)
        return std::unexpected(chart_authoring_error("chart XML node limit"));
      ++elements_;
      FlatXmlEvent& rec = list_.emplace_back();
      if (!open_.empty()) rec.parent = open_.back();
      rec.local_name.assign(xml::local_name(qname));
      rec.start = ev.offset;
      rec.end = ev.span().end;
      rec.in_chart_namespace = in_chart;
      if (ev.kind == xml::EventKind::kStart) {
        open_.push_back(list_.size() - 1);
        open_scope_.push_back(static_cast<uint32_t>(scopes_.size() - 1));
      }
      return {};
    }
    case xml::EventKind::kEnd:
      if (open_unrecorded_ > 0) {
        --open_unrecorded_;
      } else {
        if (open_.empty()) return std::unexpected(chart_authoring_error("unbalanced chart source"));
        list_[open_.back()].end = ev.span().end;
        open_.pop_back();
      }
      // The scope an element declared ends with it.
      open_scope_.pop_back();
      if (scopes_.size() > 1 &&
          (open_scope_.empty() ? 0u : open_scope_.back()) < scopes_.size() - 1) {
        scopes_.pop_back();
        cached_ = false;
      }
      return {};
    case xml::EventKind::kText:
      if (open_.empty()) {
        for (char c : ev.raw)
          if (!is_outside_space(c))
            return std::unexpected(chart_authoring_error("text outside chart XML root"));
      }
      return {};
    case xml::EventKind::kCData:
    case xml::EventKind::kReference:
      if (open_.empty())
        return std::unexpected(chart_authoring_error("content outside chart XML root"));
      return {};
    case xml::EventKind::kDecl:
      if (ev.offset != (bom_ ? 3u : 0u))
        return std::unexpected(chart_authoring_error("misplaced chart XML declaration"));
      return {};
    case xml::EventKind::kDocType:
      return std::unexpected(chart_authoring_error("DOCTYPE is unsupported in chart source"));
    case xml::EventKind::kComment:
    case xml::EventKind::kPi:
      return {};
    case xml::EventKind::kEof:
      if (!open_.empty()) return std::unexpected(chart_authoring_error("truncated chart source"));
      return {};
  }
  return {};
}

}  // namespace

Result<std::vector<FlatXmlEvent>> preflight_chart_xml(std::string_view bytes) {
  Preflight preflight(bytes, Preflight::kEveryLevel);
  xml::Reader reader(bytes);
  while (true) {
    auto ev = reader.next();
    if (!ev) return std::unexpected(reader_error(ev.error()));
    if (auto r = preflight.step(*ev); !r) return std::unexpected(r.error());
    if (ev->kind == xml::EventKind::kEof) return preflight.take();
  }
}

namespace {

Result<Preflight> checked_preflight(std::string_view bytes, uint64_t depth) {
  // The check reads every event the preflight needs and refuses whatever
  // the preflight's own reader would: one pass serves both. A breach of
  // conformance anywhere comes first, then the preflight's first failure.
  struct Feed : xml::ConformanceObserver {
    Feed(std::string_view b, uint64_t depth) : preflight(b, depth) {}
    void on_event(const xml::Event& ev) override {
      if (!failed) {
        if (auto r = preflight.step(ev); !r) failed = std::move(r.error());
      }
    }
    Preflight preflight;
    std::optional<ChartError> failed;
  } feed(bytes, depth);
  if (auto c = xml::check_xml_conformance(bytes, feed); !c)
    return std::unexpected(
        chart_authoring_error_from_string("invalid chart XML: " + xml::debug_string(c.error())));
  if (feed.failed) return std::unexpected(std::move(*feed.failed));
  return std::move(feed.preflight);
}

}  // namespace

Result<std::vector<FlatXmlEvent>> checked_preflight_chart_xml(std::string_view bytes) {
  auto preflight = checked_preflight(bytes, Preflight::kEveryLevel);
  if (!preflight) return std::unexpected(std::move(preflight.error()));
  return preflight->take();
}

Result<UpperChartLevels> checked_preflight_chart_levels(std::string_view bytes, uint64_t depth) {
  auto preflight = checked_preflight(bytes, depth);
  if (!preflight) return std::unexpected(std::move(preflight.error()));
  const uint64_t elements = preflight->elements();
  return UpperChartLevels{preflight->take(), elements};
}

Result<void> check_chart_element_count(std::string_view bytes, uint64_t limit) {
  xml::Reader reader(bytes);
  uint64_t count = 0;
  while (true) {
    auto ev = reader.next();
    if (!ev || ev->kind == xml::EventKind::kEof) return {};
    if (ev->is_element() && ++count > limit)
      return std::unexpected(chart_authoring_error("chart XML node limit"));
  }
}

}  // namespace quarn::chart
