// The page scene: what a slide draws once it has inherited from its layout,
// master and theme. The entry points a renderer needs:
//
//   auto deck = DeckPages::open(package);            // per deck
//   auto source = deck->page(i);                       // parts parsed once per deck
//   LayoutContext context = deck->context(*source);    // per page
//   auto scene = build_page_scene(context, deck->width(), deck->height(), {});
//
// A scene is a value: background, nodes in drawing order, diagnostics.
#pragma once

#include "scene/deck_pages.hh"
#include "scene/page_scene.hh"
#include "scene/scene_node.hh"
