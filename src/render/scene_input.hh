// A resolved page scene handed to the walker: nodes, background and
// picture fills in the walker's terms. Text bodies and tables move over
// unchanged (the walker reads the scene's own records).
#pragma once

#include "render/element.hh"
#include "render/picture_fill.hh"
#include "render/slide_walker.hh"
#include "scene/fill_paint.hh"
#include "scene/page_scene.hh"
#include "scene/scene_node.hh"

namespace quarn::render {

PictureFill picture_fill_of(const scene::ImageFill& fill);
ElementNode element_of(scene::SceneNode&& node);
// Takes the scene's nodes and diagnostics; its directions go to `directions`.
PageInput page_input_of(scene::PageScene&& page, PageDirections& directions);

}  // namespace quarn::render
