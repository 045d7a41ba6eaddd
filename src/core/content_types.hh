// Content types of the PresentationML parts the editing code registers and
// looks up: one spelling for every module.
#pragma once

#include <string_view>

namespace quarn::core {

// Compile-time texts for content type declarations, which have to match a package's own spelling
// letter for letter to be of use in a lookup. As inline constexpr constants they can be included
// by many sources and still be one definition. The theme entry has no presentationml segment
// because Office document formats share that part type.
inline constexpr std::string_view kSlideContentType =
    "application/vnd.openxmlformats-officedocument.presentationml.slide+xml";
inline constexpr std::string_view kSlideLayoutContentType =
    "application/vnd.openxmlformats-officedocument.presentationml.slideLayout+xml";
inline constexpr std::string_view kSlideMasterContentType =
    "application/vnd.openxmlformats-officedocument.presentationml.slideMaster+xml";
inline constexpr std::string_view kNotesSlideContentType =
    "application/vnd.openxmlformats-officedocument.presentationml.notesSlide+xml";
inline constexpr std::string_view kNotesMasterContentType =
    "application/vnd.openxmlformats-officedocument.presentationml.notesMaster+xml";
inline constexpr std::string_view kHandoutMasterContentType =
    "application/vnd.openxmlformats-officedocument.presentationml.handoutMaster+xml";
inline constexpr std::string_view kThemeContentType = "application/vnd.openxmlformats-officedocument.theme+xml";

}  // namespace quarn::core
