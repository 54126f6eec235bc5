#pragma once

#include <QImage>

#include "canvas/layer_cache.h"
#include "canvas/render_widget.h"
#include "canvas/stone_sprites.h"

// What painting keeps between repaints. Each piece is keyed by what it shows, so no setter has to
// remember to invalidate it.
struct RenderWidget::PaintCache {
  LayerCache picture;  // dark background, clip and picture (or its outline)
  LayerCache overlay;  // mask overlay alone, on transparency
  StoneSprites sprites;
  QImage frame;  // reused frame buffer
  bool lastCached = false;
};
