// The 32 built-in faces that every font database starts from: stand-ins
// for common Office families and for scripts the caller's fonts lack.
#pragma once

#include <array>
#include <string_view>

#include "text/face_index.hh"

namespace quarn::text {

inline constexpr size_t kBuiltinFaceCount = 32;

// The faces in table order, parsed once per process; every database
// starts from a clone (the font bytes are static and never copied).
const FaceIndex& builtin_face_index();

// The 30 families the script fallback tries first; the first four are
// built in, the others only found when the caller or the package has them.
extern const std::array<std::string_view, 30> kFallbackFamilies;

}  // namespace quarn::text
