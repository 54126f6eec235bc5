#pragma once

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>
#include <string>
#include <vector>

#include "canvas/render_widget.h"

// Records the canvas's signals in the order they arrive, with the stone count seen at that moment
// (so a test can tell whether a signal came before or after the edit).
struct SignalLog {
  struct Entry {
    std::string name;
    size_t stoneFloats;
  };
  std::vector<Entry> entries;

  explicit SignalLog(RenderWidget& w) {
    auto record = [this, &w](const char* name) { entries.push_back({name, w.stones.size()}); };
    QObject::connect(&w, &RenderWidget::maskEdited, [record] { record("maskEdited"); });
    QObject::connect(&w, &RenderWidget::particlesEdited, [record] { record("particlesEdited"); });
    QObject::connect(&w, &RenderWidget::editStarted, [record] { record("editStarted"); });
  }

  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const Entry& e : entries) out.push_back(e.name);
    return out;
  }
  void clear() { entries.clear(); }
};

using Names = std::vector<std::string>;

// Mouse and wheel events are sent directly so that the buttons held and the modifiers of every
// event (moves included) are under the test's control.
inline void sendMouse(RenderWidget& w, QEvent::Type type, const QPointF& widgetPos, Qt::MouseButton button,
                      Qt::MouseButtons buttons, Qt::KeyboardModifiers mods) {
  QMouseEvent ev(type, widgetPos, w.mapToGlobal(widgetPos), button, buttons, mods);
  QApplication::sendEvent(&w, &ev);
}

// The helpers below take picture points and map them through the canvas's current view.
inline void pressAt(RenderWidget& w, const QPointF& pic, Qt::MouseButton button,
                    Qt::KeyboardModifiers mods = Qt::NoModifier) {
  sendMouse(w, QEvent::MouseButtonPress, w.pictureToWidget(pic), button, button, mods);
}

inline void moveTo(RenderWidget& w, const QPointF& pic, Qt::MouseButtons buttons,
                   Qt::KeyboardModifiers mods = Qt::NoModifier) {
  sendMouse(w, QEvent::MouseMove, w.pictureToWidget(pic), Qt::NoButton, buttons, mods);
}

inline void releaseAt(RenderWidget& w, const QPointF& pic, Qt::MouseButton button,
                      Qt::KeyboardModifiers mods = Qt::NoModifier) {
  sendMouse(w, QEvent::MouseButtonRelease, w.pictureToWidget(pic), button, Qt::NoButton, mods);
}

inline void clickAt(RenderWidget& w, const QPointF& pic, Qt::MouseButton button,
                    Qt::KeyboardModifiers mods = Qt::NoModifier) {
  pressAt(w, pic, button, mods);
  releaseAt(w, pic, button, mods);
}

inline void wheelAt(RenderWidget& w, const QPointF& widgetPos, QPoint angleDelta,
                    Qt::KeyboardModifiers mods = Qt::NoModifier) {
  QWheelEvent ev(widgetPos, w.mapToGlobal(widgetPos), QPoint(), angleDelta, Qt::NoButton, mods,
                 Qt::NoScrollPhase, false);
  QApplication::sendEvent(&w, &ev);
}

// Returns whether the canvas kept the key (accepted) rather than passing it on.
inline bool sendKey(RenderWidget& w, QEvent::Type type, int key,
                    Qt::KeyboardModifiers mods = Qt::NoModifier) {
  QKeyEvent ev(type, key, mods);
  QApplication::sendEvent(&w, &ev);
  return ev.isAccepted();
}

inline QImage renderCanvas(RenderWidget& w) {
  QImage image(w.size(), QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::black);
  w.render(&image);
  return image;
}

inline QColor pixelAt(const QImage& image, int x, int y) { return QColor(image.pixel(x, y)); }

inline std::vector<float> stone(float x, float y, float visualRadius) {
  return {x, y, visualRadius * 1.15f, visualRadius};
}

inline std::vector<float> stoneList(std::initializer_list<std::vector<float>> parts) {
  std::vector<float> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}
