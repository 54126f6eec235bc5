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
  QRect toolCursorDrawn;  // where the last repaint drew the mask brush's outline (widget coordinates)

  // Overlay pixels rewritten since the overlay layer was last brought up to date: the overlay went from
  // the cache key `from` to `to` by changes inside `area` (picture pixels). A change that does not start
  // from `to` starts a new record, so any edit made behind the canvas's back redraws the whole layer.
  struct OverlayEdit {
    qint64 from = 0;
    qint64 to = 0;
    QRect area;
  } overlayEdit;
  void noteOverlayEdit(qint64 before, qint64 after, const QRect& area) {
    if (overlayEdit.area.isEmpty() || overlayEdit.to != before) {
      overlayEdit.from = before;
      overlayEdit.area = area;
    } else {
      overlayEdit.area |= area;
    }
    overlayEdit.to = after;
  }
};
