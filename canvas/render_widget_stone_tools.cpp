/*
 * Turns mouse, wheel and key input into stone edits, panning and zooming, and hands presses to the
 * mask tools in mask mode. Stones sit in a flat float list, four values per stone with x and y
 * first, and selectedStones holds indices into it. A press sets one gesture flag (painting,
 * spraying, dragging or panning), moves act on it, and the release clears it and emits maskEdited
 * or particlesEdited. Holding Alt arms a spray tool that scatters stones inside a disc; any event
 * showing Alt released, or focus loss, disarms it and ends a spray stroke.
 */
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "canvas/render_widget.h"
#include "core/stone.h"

namespace {

float newStoneRadius(float stoneDiameterPx, int largeMode) {
  // Large stones are 1.45 times the diameter: diameter 20 gives radius 14.5, or 10 otherwise.
  return (largeMode == 1 ? stoneDiameterPx * 1.45f : stoneDiameterPx) * 0.5f;
}

void armSpray(RenderWidget& w) {
  w.sprayMode = true;
  w.setCursor(Qt::BlankCursor);
  w.update();
}

// What the release of Alt or AltGr does. A spray stroke under way ends here and is reported as its
// mouse release would, so that its stones reach the design.
void disarmSpray(RenderWidget& w) {
  // Read before it is cleared, so the edit is reported only if a stroke was under way.
  const bool strokeEnds = w.spraying;
  w.sprayMode = false;
  w.spraying = false;
  // Mask mode keeps the system cursor hidden because the brush outline is drawn instead.
  w.setCursor(w.maskMode ? Qt::BlankCursor : Qt::ArrowCursor);
  w.update();
  if (strokeEnds) emit w.particlesEdited();
}

// The release of Alt never reaches the canvas when it goes to a menu that Alt+letter opened or to
// another window; a mouse or wheel event that no longer reports Alt (AltGr reports the group switch)
// then disarms the spray tool, as focus loss does.
void disarmSprayUnlessAltHeld(RenderWidget& w, Qt::KeyboardModifiers mods) {
  if (w.sprayMode && !(mods & (Qt::AltModifier | Qt::GroupSwitchModifier))) disarmSpray(w);
}

}  // namespace

int RenderWidget::hitTest(const QPointF& p) const {
  const int count = static_cast<int>(stoneCount(stones));
  for (int k = 0; k < count; ++k) {
    const Stone s = stoneAt(stones, static_cast<std::size_t>(k));
    if (!isPresent(s.x)) continue;
    const float dx = static_cast<float>(static_cast<double>(s.x) - p.x());
    const float dy = static_cast<float>(static_cast<double>(s.y) - p.y());
    // Two units of slack in picture coordinates; the first stone in list order within reach wins,
    // not the nearest.
    const float reach = s.visual_radius + 2.0f;
    if (reach * reach > dx * dx + dy * dy) return k;
  }
  return -1;
}

void RenderWidget::addStoneAt(const QPointF& p) {
  selectedStones.clear();
  const float r = newStoneRadius(stoneDiameterPx, largeMode);
  appendStone(stones, {static_cast<float>(p.x()), static_cast<float>(p.y()), 1.15f * r, r});
  update();
  emit particlesEdited();
}

void RenderWidget::sprayStones(const QPointF& center) {
  const float r = newStoneRadius(stoneDiameterPx, largeMode);
  // No new centre may come within 2.2 r of any present stone: r = 10 keeps 22 units clear.
  const float keepOut = 2.2f * r;
  const float keepOutSq = keepOut * keepOut;
  const float R = sprayRadius;
  // A 32-bit value times this lies in [0, 1), so the offsets below fall in [-R, R).
  constexpr float kUnit = 1.0f / 4294967296.0f;  // 2^-32

  // Sixteen tries per call; stones added by earlier tries are in the list the crowding check
  // scans.
  for (int attempt = 0; attempt < 16; ++attempt) {
    const std::uint32_t u1 = rng();
    const std::uint32_t u2 = rng();
    const float ox = static_cast<float>(u1) * kUnit * (2.0f * R) - R;
    const float oy = static_cast<float>(u2) * kUnit * (2.0f * R) - R;
    // Points outside the disc are thrown away, which keeps the kept ones uniform over the disc.
    if (ox * ox + oy * oy > R * R) continue;

    const double cx = center.x() + ox;
    const double cy = center.y() + oy;
    bool crowded = false;
    for (std::size_t i = 0; i < stoneCount(stones); ++i) {
      const Stone s = stoneAt(stones, i);
      if (!isPresent(s.x)) continue;
      const float dx = static_cast<float>(s.x - cx);
      const float dy = static_cast<float>(s.y - cy);
      if (dx * dx + dy * dy < keepOutSq) {
        crowded = true;
        break;
      }
    }
    if (crowded) continue;
    appendStone(stones, {static_cast<float>(cx), static_cast<float>(cy), 1.15f * r, r});
  }
  // No edit is reported per call; the release or disarmSpray reports the whole stroke.
  update();
}

void RenderWidget::mousePressEvent(QMouseEvent* event) {
  // The Alt press may have gone to another widget (a button just clicked keeps the focus); a press
  // that reports Alt held arms the tool all the same.
  if (!sprayMode && (event->modifiers() & Qt::AltModifier)) armSpray(*this);
  disarmSprayUnlessAltHeld(*this, event->modifiers());
  const Qt::MouseButton button = event->button();
  // Reported before the change is made, and even when the press ends up changing nothing.
  if (button == Qt::LeftButton || button == Qt::RightButton) emit editStarted();
  const QPointF p = widgetToPicture(event->position());

  if (button == Qt::MiddleButton) {
    panning = true;
    lastPanPos = event->position();
    setCursor(Qt::ClosedHandCursor);
    return;
  }
  if (maskMode) {
    maskPress(event, p);
  } else {
    stonePress(event, p);
  }
}

void RenderWidget::stonePress(QMouseEvent* event, const QPointF& p) {
  const Qt::KeyboardModifiers mods = event->modifiers();
  const Qt::MouseButton button = event->button();
  if (button == Qt::LeftButton) {
    if (mods & Qt::ShiftModifier) {
      const int hit = hitTest(p);
      if (hit < 0) return;
      // erase returns 0 for an unselected stone, so a Shift click toggles it.
      if (!selectedStones.erase(hit)) selectedStones.insert(hit);
      update();
    } else if (sprayMode) {
      spraying = true;
      sprayStones(p);
    } else if (mods & Qt::ControlModifier) {
      const int hit = hitTest(p);
      if (hit < 0) return;
      dragIndex = hit;
      dragging = true;
    } else if (hitTest(p) < 0) {
      addStoneAt(p);
    }
  } else if (button == Qt::RightButton) {
    const int hit = hitTest(p);
    if (hit < 0) return;
    selectedStones.clear();
    // Removes the stone's four floats.
    stones.erase(stones.begin() + 4 * hit, stones.begin() + 4 * hit + 4);
    update();
    emit particlesEdited();
  }
}

void RenderWidget::mouseMoveEvent(QMouseEvent* event) {
  disarmSprayUnlessAltHeld(*this, event->modifiers());
  mouseInside = true;
  const QPointF q = widgetToPicture(event->position());
  if (painting && maskMode) {
    continueStroke(event, q);
  } else if (spraying && sprayMode) {
    sprayStones(q);
  } else if (dragging && dragIndex != -1) {
    // The list may have been replaced since the drag began; a stale index is ignored.
    if (dragIndex >= 0 && 4 * static_cast<size_t>(dragIndex) + 3 < stones.size()) {
      stones[4 * dragIndex] = static_cast<float>(q.x());
      stones[4 * dragIndex + 1] = static_cast<float>(q.y());
      update();
    }
  } else if (panning) {
    const QPointF pos = event->position();
    // The pan follows the mouse's move in widget pixels since the last event.
    setViewTransform(viewTransform().pannedBy(pos - lastPanPos));
    lastPanPos = pos;
    update();
  }
  applyCursorRule();
  updateAfterMove();
}

void RenderWidget::mouseReleaseEvent(QMouseEvent* event) {
  disarmSprayUnlessAltHeld(*this, event->modifiers());
  // The release ends every gesture under way, whatever button was let go.
  if (painting) {
    painting = false;
    emit maskEdited();
  }
  if (dragging) {
    dragging = false;
    dragIndex = -1;
    emit particlesEdited();
  }
  if (spraying) {
    spraying = false;
    emit particlesEdited();
  }
  if (panning) panning = false;
  applyCursorRule();
  update();
}

void RenderWidget::wheelEvent(QWheelEvent* event) {
  disarmSprayUnlessAltHeld(*this, event->modifiers());
  const QPoint angle = event->angleDelta();
  if (sprayMode && !maskMode) {
    // A horizontal wheel is used when there is no vertical turn.
    const int delta = angle.y() != 0 ? angle.y() : angle.x();
    if (delta == 0) return;
    // Steps of 10 within 12 to 400.
    sprayRadius = std::clamp(sprayRadius + (delta > 0 ? 10.0f : -10.0f), 12.0f, 400.0f);
    update();
    return;
  }
  // 0.9090909 is 1/1.1, so one notch in and one out return to about the same zoom; a zero vertical
  // delta counts as zooming in.
  const float factor = angle.y() >= 0 ? 1.1f : 0.9090909f;
  const float newZoom = std::clamp(zoom * factor, 0.1f, 50.0f);
  setViewTransform(viewTransform().zoomedAbout(event->position(), newZoom));
  update();
}

void RenderWidget::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_F:
      largeMode = 1;
      update();
      return;
    case Qt::Key_N:
      largeMode = 0;
      update();
      return;
    case Qt::Key_Delete:
    case Qt::Key_Backspace: {
      if (selectedStones.empty()) {
        // Delete without a selection belongs to the window, which applies the delete mask.
        if (event->key() == Qt::Key_Delete) QWidget::keyPressEvent(event);
        return;
      }
      emit editStarted();
      // Removing the highest index first, when the selection is in ascending order, keeps the
      // indices still to be removed on the same stones.
      for (auto it = selectedStones.rbegin(); it != selectedStones.rend(); ++it) {
        const size_t begin = 4 * static_cast<size_t>(*it);
        // Indices that no longer fit the list are skipped.
        if (*it < 0 || begin + 4 > stones.size()) continue;
        stones.erase(stones.begin() + static_cast<std::ptrdiff_t>(begin),
                     stones.begin() + static_cast<std::ptrdiff_t>(begin + 4));
      }
      selectedStones.clear();
      update();
      emit particlesEdited();
      return;
    }
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
      armSpray(*this);
      return;
    default:
      QWidget::keyPressEvent(event);
  }
}

void RenderWidget::keyReleaseEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Alt || event->key() == Qt::Key_AltGr) {
    disarmSpray(*this);
    return;
  }
  QWidget::keyReleaseEvent(event);
}

void RenderWidget::focusOutEvent(QFocusEvent* event) {
  // The Alt release may never arrive once focus is gone.
  if (sprayMode) disarmSpray(*this);
  QWidget::focusOutEvent(event);
}
