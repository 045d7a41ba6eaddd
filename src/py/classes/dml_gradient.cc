// GradientStops and GradientStop: the stops of one gradient fill, named by
// the stop tokens of the Presentation so that a stop keeps its handle while
// others are appended or deleted.
#include <cmath>

#include "py/classes.hh"
#include "py/classes/format_support.hh"
#include "py/classes/text_support.hh"
#include "py/convert.hh"

namespace quarn::py {
namespace {

PyResult<FillOwnerKind> stops_kind(HandleObject& self) {
  auto kind = fill_owner_kind_of(self);
  if (!kind) return std::unexpected(internal_kind_error());
  return *kind;
}

struct StopHandle {
  FillOwnerKind kind;
  uint64_t token;
};
PyResult<StopHandle> stop_of(HandleObject& self) {
  const auto& index = self.value.identity.index;
  if (!index || (*index & 0xff) > 7) return std::unexpected(internal_kind_error());
  return StopHandle{FillOwnerKind(*index & 0xff), *index >> 8};
}

dml::GradientFill& gradient_of(dml::Fill& fill) { return std::get<dml::GradientFill>(fill); }

// Kept content of the stop list stands before the stop it preceded.
void shift_stop_list_tokens(dml::GradientFill& gradient, size_t from, bool inserted) {
  for (auto& token : gradient.stop_list_opaque) {
    if (token.position > from) token.position = inserted ? token.position + 1 : token.position - 1;
  }
}

PyResult<int32_t> stop_position(PyObject* value, const char* name) {
  auto number = FromPython<double>::convert(value);
  if (!number) {
    number.error().note_argument(name);
    return std::unexpected(std::move(number.error()));
  }
  if (!std::isfinite(*number) || *number < 0.0 || *number > 1.0) {
    return std::unexpected(value_error("gradient stop position must be finite and from 0.0 to 1.0"));
  }
  // Truncated, not rounded: 0.29 is a little below 29000 hundred-thousandths.
  return int32_t(std::trunc(*number * 100000.0));
}

PyResult<Ref> new_stop_handle(HandleObject& self, FillOwnerKind kind, uint64_t token) {
  return derived_view(self, kGradientStopClass, stop_view_index(token, kind));
}

// ------------------------------------------------------------ GradientStops

// The stop list a GradientStops handle names: its owner kind and the stop
// tokens in stop order.
struct StopList {
  FillOwnerKind kind;
  std::vector<uint64_t> tokens;
};
PyResult<StopList> stop_list(HandleObject& self) {
  auto kind = stops_kind(self);
  if (!kind) return std::unexpected(std::move(kind.error()));
  auto tokens = gradient_stop_tokens(self, *kind);
  if (!tokens) return std::unexpected(std::move(tokens.error()));
  return StopList{*kind, std::move(*tokens)};
}

// The stop list and the place in it that `key` names (negative from the end).
struct StopAt {
  StopList list;
  size_t at;
};
PyResult<StopAt> stop_at(HandleObject& self, Arg key) {
  auto index = to_int64(key.object);
  if (!index) {
    index.error().note_argument("index");
    return std::unexpected(std::move(index.error()));
  }
  auto list = stop_list(self);
  if (!list) return std::unexpected(std::move(list.error()));
  auto at = normalize_index(*index, int64_t(list->tokens.size()), "gradient stop");
  if (!at) return std::unexpected(std::move(at.error()));
  return StopAt{std::move(*list), size_t(*at)};
}

PyResult<uint64_t> stops_length(HandleObject& self) {
  auto list = stop_list(self);
  if (!list) return std::unexpected(std::move(list.error()));
  return uint64_t(list->tokens.size());
}

PyResult<Ref> stops_item(HandleObject& self, Arg key) {
  auto found = stop_at(self, key);
  if (!found) return std::unexpected(std::move(found.error()));
  return new_stop_handle(self, found->list.kind, found->list.tokens[found->at]);
}

// A list of handles taken now: stops appended or deleted later do not
// change an iterator already made.
PyResult<Ref> stops_iter(HandleObject& self) {
  auto stops = stop_list(self);
  if (!stops) return std::unexpected(std::move(stops.error()));
  Ref list = Ref::steal(PyList_New(0));
  if (!list) return fetch_error();
  for (uint64_t token : stops->tokens) {
    auto stop = new_stop_handle(self, stops->kind, token);
    if (!stop) return std::unexpected(std::move(stop.error()));
    if (PyList_Append(list.get(), stop->get()) < 0) return fetch_error();
  }
  Ref iterator = Ref::steal(PyObject_GetIter(list.get()));
  if (!iterator) return fetch_error();
  return iterator;
}

PyResult<void> stops_assign(HandleObject& self, Arg key, Arg value) {
  if (value.given()) return std::unexpected(PyError::builtin(PyExc_NotImplementedError, "can't set item"));
  auto found = stop_at(self, key);
  if (!found) return std::unexpected(std::move(found.error()));
  const FillOwnerKind kind = found->list.kind;
  std::vector<uint64_t>& tokens = found->list.tokens;
  const size_t at = found->at;
  if (tokens.size() <= 2) return std::unexpected(value_error("a gradient keeps at least two stops"));
  auto fill = checked_current_fill(self, kind, fill_handle_kind(kind));
  if (!fill) return std::unexpected(std::move(fill.error()));
  if (!*fill || !std::holds_alternative<dml::GradientFill>(**fill)) return std::unexpected(not_gradient_error(*fill));
  dml::GradientFill& gradient = gradient_of(**fill);
  if (gradient.stops.size() != tokens.size()) {
    return std::unexpected(value_error("gradient stop ownership does not match source"));
  }
  gradient.stops.erase(gradient.stops.begin() + ptrdiff_t(at));
  shift_stop_list_tokens(gradient, at, false);
  if (auto stored = set_owner_fill(self, kind, fill_handle_kind(kind), std::move(**fill)); !stored) return stored;
  tokens.erase(tokens.begin() + ptrdiff_t(at));
  return store_stop_tokens(self, kind, std::move(tokens), std::nullopt);
}

PyResult<Ref> stops_append(HandleObject& self, Arg position) {
  auto p = stop_position(position.object, "position");
  if (!p) return std::unexpected(std::move(p.error()));
  auto stops = stop_list(self);
  if (!stops) return std::unexpected(std::move(stops.error()));
  const FillOwnerKind kind = stops->kind;
  std::vector<uint64_t>& tokens = stops->tokens;
  const uint64_t token = next_stop_token(self);
  if (token >= kStopTokenLimit) {
    return std::unexpected(PyError::builtin(PyExc_OverflowError, "gradient stop generation exhausted"));
  }
  auto stop = new_stop_handle(self, kind, token);
  if (!stop) return std::unexpected(std::move(stop.error()));
  auto fill = checked_current_fill(self, kind, fill_handle_kind(kind));
  if (!fill) return std::unexpected(std::move(fill.error()));
  if (!*fill || !std::holds_alternative<dml::GradientFill>(**fill)) return std::unexpected(not_gradient_error(*fill));
  dml::GradientFill& gradient = gradient_of(**fill);
  if (gradient.stops.size() < 2) {
    return std::unexpected(value_error("gradient source must contain at least two stops"));
  }
  // After every stop at the same position.
  size_t at = 0;
  while (at < gradient.stops.size() && gradient.stops[at].pos <= *p) ++at;
  const dml::GradientStopSpec& source = gradient.stops[at == 0 ? 0 : at - 1];
  dml::GradientStopSpec added{*p, source.color, source.opaque};
  gradient.stops.insert(gradient.stops.begin() + ptrdiff_t(at), std::move(added));
  shift_stop_list_tokens(gradient, at, true);
  if (auto stored = set_owner_fill(self, kind, fill_handle_kind(kind), std::move(**fill)); !stored) {
    return std::unexpected(std::move(stored.error()));
  }
  tokens.insert(tokens.begin() + ptrdiff_t(at), token);
  if (auto kept = store_stop_tokens(self, kind, std::move(tokens), token + 1); !kept) {
    return std::unexpected(std::move(kept.error()));
  }
  return std::move(*stop);
}

// ------------------------------------------------------------- GradientStop

PyResult<Ref> stop_color(HandleObject& self) {
  auto stop = stop_of(self);
  if (!stop) return std::unexpected(std::move(stop.error()));
  if (auto at = resolve_gradient_stop(self, stop->kind, stop->token); !at) {
    return std::unexpected(std::move(at.error()));
  }
  return derived_view(self, kColorFormatClass,
                      color_owner_index({ColorOwnerVariant::kGradientStop, stop->kind, stop->token}));
}

PyResult<double> stop_position_of(HandleObject& self) {
  auto stop = stop_of(self);
  if (!stop) return std::unexpected(std::move(stop.error()));
  auto at = resolve_gradient_stop(self, stop->kind, stop->token);
  if (!at) return std::unexpected(std::move(at.error()));
  return gradient_of(at->fill).stops[at->index].pos / 100000.0;
}

PyResult<void> set_stop_position(HandleObject& self, Arg value) {
  auto p = stop_position(value.object, "value");
  if (!p) return std::unexpected(std::move(p.error()));
  auto stop = stop_of(self);
  if (!stop) return std::unexpected(std::move(stop.error()));
  auto at = resolve_gradient_stop(self, stop->kind, stop->token);
  if (!at) return std::unexpected(std::move(at.error()));
  // The stop keeps its place in the list: stops are never reordered.
  gradient_of(at->fill).stops[at->index].pos = *p;
  return set_owner_fill(self, stop->kind, fill_handle_kind(stop->kind), std::move(at->fill));
}

constexpr Member kGradientStopsMembers[] = {
    method<&stops_append, "append(position)">(
        "Inserts a stop at `position` (0.0 to 1.0) after every stop at or before\n"
        "it, coloured like the stop before it, and returns it."),
    len_slot<&stops_length>(),
    subscript_slot<&stops_item>(),
    assign_subscript_slot<&stops_assign>(),
    iter_slot<&stops_iter>(),
};

constexpr Member kGradientStopMembers[] = {
    prop<&stop_color>("color", "The colour of this stop."),
    prop<&stop_position_of, &set_stop_position>(
        "position", "The position of this stop from 0.0 to 1.0; setting it keeps the stop's place."),
};

}  // namespace

constinit ClassDef kGradientStopsClass = handle_class("GradientStops", nullptr, kGradientStopsMembers);
constinit ClassDef kGradientStopClass = handle_class("GradientStop", nullptr, kGradientStopMembers);

}  // namespace quarn::py
