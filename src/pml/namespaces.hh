/*
 * Names the XML namespaces as compile-time string views. Readers compare them whole with the URI
 * bound to a prefix, so one changed character would make the elements of that namespace go
 * unrecognised.
 */
#pragma once
// Namespace URIs the transition, timing and comment readers compare with.

#include <string_view>

namespace quarn::pml {

inline constexpr std::string_view kPresentationMlNs =
    "http://schemas.openxmlformats.org/presentationml/2006/main";
inline constexpr std::string_view kPowerPoint2010Ns =
    "http://schemas.microsoft.com/office/powerpoint/2010/main";
inline constexpr std::string_view kPowerPoint2015Ns =
    "http://schemas.microsoft.com/office/powerpoint/2015/09/main";
inline constexpr std::string_view kMarkupCompatibilityNs =
    "http://schemas.openxmlformats.org/markup-compatibility/2006";
inline constexpr std::string_view kDrawingMlNs =
    "http://schemas.openxmlformats.org/drawingml/2006/main";
inline constexpr std::string_view kCommentModelNs =
    "http://schemas.microsoft.com/office/powerpoint/2018/8/main";
// is_comment_anchor accepts sldMkLst in this namespace, and txMkLst and deMkLst in
// kDrawing2013CommandNs.
inline constexpr std::string_view kPowerPoint2013CommandNs =
    "http://schemas.microsoft.com/office/powerpoint/2013/main/command";
inline constexpr std::string_view kDrawing2013CommandNs =
    "http://schemas.microsoft.com/office/drawing/2013/main/command";

}  // namespace quarn::pml
