/*
 * Builds renderer errors and turns them into text: each factory sets the code and just the fields
 * that display reads for that code, leaving the others at their defaults. Two errors from the same
 * factory with equal arguments therefore compare equal.
 */
#include "render/error.hh"

#include <string>
#include <utility>

namespace quarn::render {

std::string_view owner_kind_word(OwnerKind kind) {
  switch (kind) {
    case OwnerKind::Slide: return "slide";
    case OwnerKind::Layout: return "layout";
    case OwnerKind::Master: return "master";
  }
  // Reached only by a value outside the enum, since the switch names every owner.
  return "slide";
}

RenderError RenderError::missing_relationship(std::string id, OwnerKind owner) {
  RenderError e;
  e.code = RenderErrorCode::MissingRelationship;
  e.id = std::move(id);
  e.owner = owner;
  return e;
}
RenderError RenderError::missing_media_target(std::string id, std::string target,
                                              OwnerKind owner) {
  RenderError e;
  e.code = RenderErrorCode::MissingMediaTarget;
  e.id = std::move(id);
  e.target = std::move(target);
  e.owner = owner;
  return e;
}
// The index goes to first and the count to second, so 7 and 5 read "slide index 7 is out of bounds
// for 5 slides".
RenderError RenderError::slide_index_out_of_bounds(uint64_t index, uint64_t count) {
  RenderError e;
  e.code = RenderErrorCode::SlideIndexOutOfBounds;
  e.first = index;
  e.second = count;
  return e;
}
RenderError RenderError::missing_picture_media(uint64_t key) {
  RenderError e;
  e.code = RenderErrorCode::MissingPictureMedia;
  e.key = key;
  return e;
}
RenderError RenderError::invalid_picture_media(uint64_t key, std::string reason) {
  RenderError e;
  e.code = RenderErrorCode::InvalidPictureMedia;
  e.key = key;
  e.message = std::move(reason);
  return e;
}
RenderError RenderError::text_layout(std::string message) {
  RenderError e;
  e.code = RenderErrorCode::TextLayout;
  e.message = std::move(message);
  return e;
}

// Works on an rvalue only, as it moves the error out. The prefix added last stands first: "a: "
// and then "b: " on "x" give "b: a: x".
RenderError RenderError::prefixed(std::string_view prefix) && {
  if (code == RenderErrorCode::TextLayout) message.insert(0, prefix);
  return std::move(*this);
}

// The lead-in for a layout failure is added here and not stored, so position prefixes appear after
// it, as in "text layout failed: b: a: x".
std::string RenderError::display() const {
  switch (code) {
    case RenderErrorCode::MissingRelationship:
      return "missing " + std::string(owner_kind_word(owner)) + " relationship " + id;
    case RenderErrorCode::MissingMediaTarget:
      return "missing media target " + target + " for " + std::string(owner_kind_word(owner)) +
             " relationship " + id;
    case RenderErrorCode::SlideIndexOutOfBounds:
      return "slide index " + std::to_string(first) + " is out of bounds for " +
             std::to_string(second) + " slides";
    case RenderErrorCode::MissingPictureMedia:
      return "missing picture media " + std::to_string(key);
    case RenderErrorCode::InvalidPictureMedia:
      return "invalid picture media " + std::to_string(key) + ": " + message;
    case RenderErrorCode::TextLayout:
      return "text layout failed: " + message;
  }
  return message;
}

}  // namespace quarn::render
