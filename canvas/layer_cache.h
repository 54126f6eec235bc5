#pragma once

#include <QImage>
#include <QRect>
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

// The layer's image changed from the content key `from` to the view's key only inside `area` (widget
// coordinates, all that any changed source pixel reaches).
struct LayerChange {
  qint64 from = 0;
  QRect area;
};

// One layer of the canvas held in device pixels. Every part of the layer is drawn by the same painter
// calls as on the widget, on a painter with the same device transform whose drawing is confined to that
// part, so each cached pixel is the pixel the widget would get. A pan by whole pixels scrolls the pixels
// already drawn inside the panned area (the part of the layer that follows the pan) and draws only the
// uncovered strips; a change of content inside an area draws only the rows of that area; a new layer is
// drawn in bands of rows on the paint workers.
class LayerCache {
 public:
  using Paint = std::function<void(QPainter&)>;

  // Brings image() up to date for view; paint draws the layer in widget coordinates on a painter
  // opened on a cleared image of the given format (filled with fill). Outside panned (widget
  // coordinates) the layer must not depend on the pan. paint may run on several threads at once.
  void update(const LayerView& view, const QRect& panned, QImage::Format format, QRgb fill,
              const Paint& paint, const LayerChange* change = nullptr);
  const QImage& image() const { return image_; }
  void clear();

 private:
  void paintArea(const QRect& deviceArea, QRgb fill, const Paint& paint);
  void paintArea(uchar* bits, const QRect& deviceArea, QRgb fill, const Paint& paint) const;
  void paintRows(int top, int bottom, QRgb fill, const Paint& paint);

  QImage image_;
  LayerView view_;
  bool valid_ = false;
};
