// The theme views of a master: Theme, ThemeFonts, ThemeFontSet and
// ThemeColors. They hold nothing of the theme: every access finds the
// master again, parses its theme part and reads what it needs, so an edit
// made by any route shows at once. Edits splice the theme part's XML.
#include <array>
#include <optional>
#include <string>

#include "core/master_lookup.hh"
#include "core/package_relations.hh"
#include "core/theme_part_edit.hh"
#include "dml/color_resolve.hh"
#include "dml/theme.hh"
#include "opc/part_name.hh"
#include "opc/relationships.hh"
#include "py/classes/presentation_support.hh"
#include "py/classes/slide_support.hh"
#include "py/convert.hh"
#include "py/core_error.hh"

namespace quarn::py {
namespace {

// Derives from HandlePayload so the shared snapshot and edit helpers accept it unchanged; `major`
// alone tells the two font collections of one theme apart.
struct ThemeFontSetPayload : HandlePayload {
  bool major = false;
};
using ThemeFontSetObject = Object<ThemeFontSetPayload>;

// The theme, font and colour views all check liveness under this one kind, so a stale colour view
// is reported just like a stale theme.
constexpr HandleKind kThemeHandle{"slide master", ".theme"};

// `resolved` keeps a slot without a usable colour apart from real black, since both hold 0, 0, 0.
struct ThemeColorEntry {
  bool resolved = false;
  uint8_t red = 0, green = 0, blue = 0;
};

// Owns copies of what the getters need, so it stays valid after the borrow and the parsed theme
// behind it are gone. `colors` follows the slot order of core::kThemeColorSlots; `major` and
// `minor` are indexed by core::ThemeFontScript.
struct ThemeSnapshot {
  std::array<ThemeColorEntry, 12> colors;
  std::array<std::string, 3> major, minor;
  std::optional<std::string> name;
};

PyError absent_master() { return PyError::builtin(PyExc_IndexError, "slide master owner is absent"); }

// The master a theme view belongs to, from its rebased identity.
PyResult<uint64_t> view_master_index(const HandleIdentity* owner) {
  // The path's first segment carries the master's index, so an empty path is treated like a lost
  // owner and raises IndexError.
  if (owner == nullptr || owner->path.empty()) return std::unexpected(absent_master());
  return owner->path.segments()[0].value;
}

// The master's first theme relationship, in stored order, resolved.
core::Result<std::string> view_theme_part(const core::Presentation& model, const std::string& master) {
  const opc::RelationshipSet* set = opc::part_relationships(model.package, master);
  // A master without a relationship set gives null here too, so both cases end in the same
  // malformed-part error, which names the master.
  const opc::Relationship* theme =
      set ? opc::find_relationship_by_type(set->relationships, core::rel_type::kTheme) : nullptr;
  if (theme == nullptr) {
    return std::unexpected(core::malformed_part_error_from_str(master, "slide master has no theme relationship"));
  }
  // This must come before the target is resolved: an external target names no part inside the
  // package.
  if (auto internal = core::require_internal_relationship(master, *theme); !internal) {
    return std::unexpected(std::move(internal.error()));
  }
  return opc::resolve_relationship_target(master, theme->target);
}

// The road of the read members that need theme content. The shared borrow lasts only for this
// call, and a failure at any step becomes a Python error, so callers get a complete snapshot or
// none.
PyResult<ThemeSnapshot> load_theme_snapshot(PyObject* object, const HandlePayload& handle) {
  auto access = Access::begin(object, handle, kThemeHandle);
  if (!access) return std::unexpected(std::move(access.error()));
  auto index = view_master_index(access->owner());
  if (!index) return std::unexpected(std::move(index.error()));
  const core::Presentation& model = access->model();
  auto master = core::master_part_name(model, *index);
  // Two outcomes are kept apart: a failed lookup is mapped from the core error, while a lookup
  // that finds no master raises the IndexError for an absent one.
  if (!master) return std::unexpected(map_core_error(std::move(master.error())));
  if (!*master) return std::unexpected(absent_master());
  auto theme_part = view_theme_part(model, **master);
  if (!theme_part) return std::unexpected(map_core_error(std::move(theme_part.error())));
  auto bytes = core::part_bytes_or_missing(model.package, *theme_part);
  if (!bytes) return std::unexpected(map_core_error(std::move(bytes.error())));
  auto parsed = dml::parse_theme(*bytes);
  if (!parsed) {
    // The parse error is wrapped with the theme part's name, so the message points at the theme
    // and not at the master.
    return std::unexpected(map_core_error(
        core::malformed_part_error_from_theme(*theme_part, std::move(parsed.error()))));
  }
  ThemeSnapshot snapshot;
  const auto& slots = parsed->elements.color_scheme.slots;
  for (size_t i = 0; i < slots.size(); ++i) {
    // Scheme colours are resolved through the standard colour map, not one taken from the master.
    // A slot that fails to resolve is no error: its entry keeps `resolved` false and reads as None
    // later.
    auto rgb = dml::resolve_scheme_colour(slots[i].color, dml::kStandardColorMap, {});
    if (rgb) snapshot.colors[i] = ThemeColorEntry{true, rgb->r, rgb->g, rgb->b};
  }
  snapshot.major = core::copy_font_collection_typefaces(parsed->elements.font_scheme.major);
  snapshot.minor = core::copy_font_collection_typefaces(parsed->elements.font_scheme.minor);
  snapshot.name = parsed->name;
  return snapshot;
}

// A template because font sets carry a larger payload than the other views; the handle part of
// either is enough to load the theme.
template <class T>
PyResult<ThemeSnapshot> theme_snapshot_of(Object<T>& self) {
  return load_theme_snapshot(as_pyobject(&self), self.value);
}

// A copy of the view's identity and Presentation for a view made from it.
PyResult<HandlePayload> copy_view(const HandlePayload& handle) {
  // Cloning the identity can fail, so it is done before the Presentation reference is taken. The
  // new view then stands on its own and does not need the view it came from.
  auto identity = handle.identity.try_clone();
  if (!identity) {
    return std::unexpected(PyError::builtin(PyExc_MemoryError, "captured owner scopes allocation failed"));
  }
  return HandlePayload{std::move(*identity), handle.presentation.clone()};
}

// Runs a theme edit of the view's master and publishes it under `operation`.
template <class T, class Edit>
PyResult<void> edit_theme(Object<T>& self, const char* operation, bool only_when_changed,
                          Edit&& edit) {
  // The master is taken from the owner the mutation rebased, not from the handle's stored path,
  // which may predate other edits. `edit` works on the edited copy, and its core error is mapped
  // here, so setters return core results directly.
  return run_mutation(
      Mutation::begin(self, kThemeHandle, operation, AbsentOwner{nullptr, "slide master owner is absent"}),
      [&](Mutation& m) -> PyResult<void> {
        auto index = view_master_index(&m.owner());
        if (!index) return std::unexpected(std::move(index.error()));
        auto done = edit(m.edited(), *index);
        if (!done) return std::unexpected(map_core_error(std::move(done.error())));
        return {};
      },
      MutationOptions{.compare_packages = only_when_changed});
}

// ---- Theme ------------------------------------------------------------------

PyResult<std::optional<std::string>> theme_name(HandleObject& self) {
  auto snapshot = theme_snapshot_of(self);
  if (!snapshot) return std::unexpected(std::move(snapshot.error()));
  return std::move(snapshot->name);
}

PyResult<void> set_theme_name(HandleObject& self, std::string value) {
  return edit_theme(self, "Theme.name", true, [&](core::Presentation& model, uint64_t master) {
    return core::set_theme_name(model, master, value);
  });
}

PyResult<Ref> theme_view(HandleObject& self, ClassDef& def) {
  // The snapshot is loaded only for its errors: a lost master or unreadable theme raises at
  // `.fonts` or `.colors`, not first at a later member. Its borrow has ended before the view is
  // made.
  if (auto snapshot = theme_snapshot_of(self); !snapshot) return std::unexpected(std::move(snapshot.error()));
  auto payload = copy_view(self.value);
  if (!payload) return std::unexpected(std::move(payload.error()));
  return make_instance(def, std::move(*payload));
}
PyResult<Ref> theme_fonts(HandleObject& self) { return theme_view(self, kThemeFontsClass); }
PyResult<Ref> theme_colors(HandleObject& self) { return theme_view(self, kThemeColorsClass); }

constexpr Member kThemeMembers[] = {
    prop<&theme_name, &set_theme_name>("name"),
    prop<&theme_fonts>("fonts"),
    prop<&theme_colors>("colors"),
};

// ---- ThemeFonts and ThemeFontSet ---------------------------------------------

PyResult<Ref> font_set(HandleObject& self, bool major) {
  auto payload = copy_view(self.value);
  if (!payload) return std::unexpected(std::move(payload.error()));
  return make_instance(kThemeFontSetClass, ThemeFontSetPayload{std::move(*payload), major});
}
PyResult<Ref> fonts_major(HandleObject& self) { return font_set(self, true); }
PyResult<Ref> fonts_minor(HandleObject& self) { return font_set(self, false); }

constexpr Member kThemeFontsMembers[] = {
    prop<&fonts_major>("major"),
    prop<&fonts_minor>("minor"),
};

template <core::ThemeFontScript Script>
PyResult<std::string> typeface(ThemeFontSetObject& self) {
  auto snapshot = theme_snapshot_of(self);
  if (!snapshot) return std::unexpected(std::move(snapshot.error()));
  // The script's numeric value is the array index, so the enumerators must stay within 0 to 2 and
  // in the order copy_font_collection_typefaces fills.
  return (self.value.major ? snapshot->major : snapshot->minor)[size_t(Script)];
}

// Publishes on every success, also for a typeface already set: the
// revision tells a caller the setter ran.
template <core::ThemeFontScript Script>
PyResult<void> set_typeface(ThemeFontSetObject& self, std::string value) {
  const bool major = self.value.major;
  return edit_theme(self, "Theme.fonts", false, [&](core::Presentation& model, uint64_t master) {
    return core::set_theme_typeface(model, master, major, Script, value);
  });
}

using enum core::ThemeFontScript;
constexpr Member kThemeFontSetMembers[] = {
    prop<&typeface<kLatin>, &set_typeface<kLatin>>("latin"),
    prop<&typeface<kEastAsian>, &set_typeface<kEastAsian>>("east_asian"),
    prop<&typeface<kComplexScript>, &set_typeface<kComplexScript>>("complex_script"),
};

// ---- ThemeColors --------------------------------------------------------------

PyResult<Ref> color_keys(HandleObject& self) {
  // The names come from a fixed list, not from the theme, but the theme is still read so that a
  // dead view or a malformed part raises.
  if (auto snapshot = theme_snapshot_of(self); !snapshot) return std::unexpected(std::move(snapshot.error()));
  std::vector<Ref> names;
  for (std::string_view slot : core::kThemeColorSlots) {
    auto name = to_python(slot);
    if (!name) return std::unexpected(std::move(name.error()));
    names.push_back(std::move(*name));
  }
  return tuple_of(std::move(names));
}

PyResult<Ref> color_iter(HandleObject& self) {
  auto keys = color_keys(self);
  if (!keys) return keys;
  // The iterator holds its own reference to the tuple, so `keys` may be released on return, and
  // edits made while iterating do not disturb it.
  Ref iterator = Ref::steal(PyObject_GetIter(keys->get()));
  if (!iterator) return fetch_error();
  return iterator;
}

// Counts slots, not resolved colours: a slot that reads as None is included, which keeps the
// length in step with the keys.
PyResult<uint64_t> color_count(HandleObject& self) {
  auto snapshot = theme_snapshot_of(self);
  if (!snapshot) return std::unexpected(std::move(snapshot.error()));
  return snapshot->colors.size();
}

// quarn.dml.color.RGBColor(r, g, b), looked up on every call.
PyResult<Ref> rgb_color(const ThemeColorEntry& entry) {
  // A null from any of these three calls means Python has already set an exception, which
  // fetch_error passes on.
  Ref module = Ref::steal(PyImport_ImportModule("quarn.dml.color"));
  if (!module) return fetch_error();
  Ref cls = Ref::steal(PyObject_GetAttrString(module.get(), "RGBColor"));
  if (!cls) return fetch_error();
  Ref color = Ref::steal(PyObject_CallFunction(cls.get(), "iii", int(entry.red), int(entry.green),
                                               int(entry.blue)));
  if (!color) return fetch_error();
  return color;
}

PyResult<Ref> color_item(HandleObject& self, std::string key) {
  auto snapshot = theme_snapshot_of(self);
  if (!snapshot) return std::unexpected(std::move(snapshot.error()));
  for (size_t i = 0; i < core::kThemeColorSlots.size(); ++i) {
    // The match is exact and case-sensitive. A known slot without a resolved colour gives None,
    // while an unknown name falls out of the loop and raises KeyError.
    if (core::kThemeColorSlots[i] != key) continue;
    const ThemeColorEntry& entry = snapshot->colors[i];
    if (!entry.resolved) return Ref::borrow(Py_None);
    return rgb_color(entry);
  }
  return std::unexpected(PyError::builtin(PyExc_KeyError, key));
}

PyResult<void> color_assign(HandleObject& self, Arg key, Arg value) {
  // Python uses the same slot for `del colors[key]`, which arrives without a value. Both arguments
  // are converted before the mutation begins, so a bad one leaves the model untouched.
  if (!value.given()) {
    return std::unexpected(PyError::builtin(PyExc_NotImplementedError, "can't delete item"));
  }
  auto text = FromPython<std::string>::convert(key.object);
  if (!text) {
    text.error().note_argument("key");
    return std::unexpected(std::move(text.error()));
  }
  auto rgb = parse_color_argument(value.object, "Theme.colors");
  if (!rgb) return std::unexpected(std::move(rgb.error()));
  // Packs as 0xRRGGBB: red 0x12, green 0x34 and blue 0x56 give 0x123456. The casts widen the bytes
  // before shifting.
  const uint32_t packed = uint32_t(rgb->red) << 16 | uint32_t(rgb->green) << 8 | rgb->blue;
  // Passing false means that assigning the colour a slot already has is published as well, as with
  // typefaces.
  return edit_theme(self, "Theme.colors", false, [&](core::Presentation& model, uint64_t master) {
    return core::set_theme_color(model, master, *text, packed);
  });
}

constexpr Member kThemeColorsMembers[] = {
    method<&color_keys, "ThemeColors.keys()">(),
    len_slot<&color_count>(),
    iter_slot<&color_iter>(),
    subscript_slot<&color_item>(),
    assign_subscript_slot<&color_assign>(),
};

}  // namespace

constinit ClassDef kThemeClass = handle_class(
    "Theme", "A live view that resolves its original master part on every access.", kThemeMembers);
constinit ClassDef kThemeColorsClass = handle_class(
    "ThemeColors", "Live access to the twelve concrete color-scheme slots of the owning theme.",
    kThemeColorsMembers);
constinit ClassDef kThemeFontsClass = handle_class(
    "ThemeFonts", "The owning theme's heading and body font collections.", kThemeFontsMembers);
// Built with class_def and its own payload type because instances must also store the `major`
// flag, which a plain handle class has no room for.
constinit ClassDef kThemeFontSetClass = class_def<ThemeFontSetPayload>(
    "ThemeFontSet", "Live typefaces in one theme collection, empty when the source names none.",
    kThemeFontSetMembers);

}  // namespace quarn::py
