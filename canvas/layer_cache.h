#pragma once

#include <QImage>
#include <QSize>
#include <functional>

class QPainter;

// What a cached canvas layer shows: the view, and the cache key of the image it draws with a flag of
// its own (whether the picture is shown).
struct LayerView {
  QSize size;  // widget size
  int dpr = 1;
  float zoom = 1.0f;
  float panX = 0.0f;
  float panY = 0.0f;
  qint64 content = 0;
  bool flag = false;

  bool operator==(const LayerView&) const = default;
};

// One layer of the canvas held in device pixels. The layer is drawn by the same painter calls as on the
// widget, through a painter whose device transform differs only by a whole-pixel translation, so each
// cached pixel is the pixel the widget would get. A pan by whole pixels scrolls the pixels already drawn
// inside the panned area (the part of the layer that follows the pan) and draws only the uncovered strips.
class LayerCache {
 public:
  using Paint = std::function<void(QPainter&)>;

  // Brings image() up to date for view; paint draws the layer in widget coordinates on a painter
  // opened on a cleared image of the given format (filled with fill). Outside panned (widget
  // coordinates) the layer must not depend on the pan.
  void update(const LayerView& view, const QRect& panned, QImage::Format format, QRgb fill,
              const Paint& paint);
  const QImage& image() const { return image_; }
  void clear();

 private:
  void paintArea(const QRect& deviceArea, QRgb fill, const Paint& paint);

  QImage image_;
  LayerView view_;
  bool valid_ = false;
};
