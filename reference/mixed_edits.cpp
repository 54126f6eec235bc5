/*
 * Drives each kind of edit the way input reaches the window: synthetic mouse events sent straight
 * to the canvas, and slots invoked by name. The canvas maps picture points to widget points.
 * Stones are read from the window's flat list of four floats each, and free spots are found with
 * the canvas's hit test. residentMb reads the resident page count from the process's statm file.
 */
#include "reference/mixed_edits.h"

#include <unistd.h>

#include <QApplication>
#include <QMouseEvent>
#include <algorithm>
#include <array>
#include <fstream>

#include "app/main_window.h"
#include "canvas/render_widget.h"
#include "core/mask_value.h"

namespace {

void sendMouse(RenderWidget& canvas, QEvent::Type type, QPointF picturePoint, Qt::MouseButton button,
               Qt::MouseButtons held) {
  // sendEvent delivers synchronously, so the canvas has handled the event before this returns.
  const QPointF at = canvas.pictureToWidget(picturePoint);
  QMouseEvent event(type, at, canvas.mapToGlobal(at), button, held, Qt::NoModifier);
  QApplication::sendEvent(&canvas, &event);
}

void click(RenderWidget& canvas, QPointF p, Qt::MouseButton button) {
  // The press lists its button as held and the release lists none, as Qt reports a real click.
  sendMouse(canvas, QEvent::MouseButtonPress, p, button, button);
  sendMouse(canvas, QEvent::MouseButtonRelease, p, button, Qt::NoButton);
}

// A mask stroke from `from` to `to` in a few moves, with the left button (or the right one to erase).
void stroke(MainWindow& window, MaskValue value, QPointF from, QPointF to, bool erase = false) {
  RenderWidget& canvas = *window.renderWidget;
  canvas.setMaskMode(true);
  canvas.setMaskValue(static_cast<int>(value));
  // The brush is a sixtieth of the mask's width, at least 4: a 1200-wide mask gives 20, a 120-wide
  // one gives 4.
  canvas.setBrushSize(std::max(4, canvas.mask.cols / 60));
  const Qt::MouseButton button = erase ? Qt::RightButton : Qt::LeftButton;
  sendMouse(canvas, QEvent::MouseButtonPress, from, button, button);
  constexpr int kMoves = 6;
  // Moves go at t = 1/6 to 6/6, the last landing on `to`. Each carries no button of its own but
  // holds the pressed one, as Qt reports drags.
  for (int i = 1; i <= kMoves; ++i) {
    const double t = static_cast<double>(i) / kMoves;
    sendMouse(canvas, QEvent::MouseMove, from + (to - from) * t, Qt::NoButton, button);
  }
  sendMouse(canvas, QEvent::MouseButtonRelease, to, button, Qt::NoButton);
  canvas.setMaskMode(false);
}

// Entry `index` of the design's live stones, counted cyclically; the picture's centre without any.
QPointF liveStone(const MainWindow& window, size_t index) {
  std::vector<size_t> live;
  // i + 3 < size leaves out a trailing incomplete group; a stone whose x is above -50 counts as
  // live.
  for (size_t i = 0; i + 3 < window.stones.size(); i += 4) {
    if (window.stones[i] > -50.0f) live.push_back(i);
  }
  if (live.empty()) return QPointF(window.maskImage.cols / 2.0, window.maskImage.rows / 2.0);
  // The index wraps, so any value picks a stone: with 5 live stones, index 12 picks the third.
  const size_t at = live[index % live.size()];
  return QPointF(window.stones[at], window.stones[at + 1]);
}

// A point where a left click adds a stone: the first one along a row that hits no stone.
QPointF freePoint(const MainWindow& window, double fy) {
  const RenderWidget& canvas = *window.renderWidget;
  const double y = fy * window.maskImage.rows;
  // Scans every third column from 1; if every point is hit, x = 0.5 is returned anyway.
  for (int x = 1; x < window.maskImage.cols; x += 3) {
    if (canvas.hitTest(QPointF(x, y)) < 0) return QPointF(x, y);
  }
  return QPointF(0.5, y);
}

}  // namespace

std::string mixedEditName(int step) {
  static const std::array<const char*, kMixedEditKinds> names = {
      "stone click", "Freeze stroke", "right-click delete", "Active stroke", "Delete stroke",
      "delete mask", "Clear Masks",   "smart trim",         "Freeze stroke", "erasing stroke"};
  return names[static_cast<size_t>(step % kMixedEditKinds)];
}

void runMixedEdit(MainWindow& window, int step) {
  RenderWidget& canvas = *window.renderWidget;
  // Every edit sees the same view whatever an earlier one left, so a picture point maps to the
  // same widget point each time.
  canvas.zoom = 1.0f;
  canvas.panX = 0.0f;
  canvas.panY = 0.0f;
  const double w = window.maskImage.cols;
  const double h = window.maskImage.rows;
  // Each round of the cycle lands a little lower on the picture.
  const double shift = 0.07 * (step / kMixedEditKinds);
  // Fractions of the picture: for step 13 (kind 3, shift 0.07), at(0.6, 0.1) is (0.6 w, 0.17 h).
  auto at = [&](double fx, double fy) { return QPointF(fx * w, (fy + shift) * h); };
  switch (step % kMixedEditKinds) {
    case 0:
      click(canvas, freePoint(window, 0.1 + shift), Qt::LeftButton);
      break;
    case 1:
      stroke(window, MaskValue::Freeze, at(0.1, 0.2), at(0.4, 0.3));
      break;
    case 2:
      // stones.size() / 8 is half the stone count, moved on by the step so that successive rounds
      // pick other stones.
      click(canvas, liveStone(window, window.stones.size() / 8 + step), Qt::RightButton);
      break;
    case 3:
      stroke(window, MaskValue::Active, at(0.6, 0.1), at(0.8, 0.5));
      break;
    case 4:
      // From one stone to another, so that the delete mask has stones to take.
      stroke(window, MaskValue::Delete, liveStone(window, 3 + step), liveStone(window, 40 + step));
      break;
    case 5:
      // Applies the delete-mask strokes, such as the one kind 4 draws just before in the cycle.
      window.applyDeleteMask();
      break;
    case 6:
      // A direct connection runs the slot synchronously, so its edit is done when this call
      // returns.
      QMetaObject::invokeMethod(&window, "onClearMasks", Qt::DirectConnection);
      break;
    case 7:
      QMetaObject::invokeMethod(&window, "onSmartTrim", Qt::DirectConnection);
      break;
    case 8:
      stroke(window, MaskValue::Freeze, at(0.2, 0.6), at(0.7, 0.7));
      break;
    default:
      stroke(window, MaskValue::None, at(0.3, 0.6), at(0.5, 0.7), true);
      break;
  }
}

double residentMb() {
  std::ifstream statm("/proc/self/statm");
  long size = 0;
  long resident = 0;
  statm >> size >> resident;
  // Both statm fields count pages; resident pages times the page size, divided by 1048576, give
  // MiB. An unreadable file leaves resident at 0.
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / 1048576.0;
}
