#pragma once

#include <QImage>
#include <QRect>
#include <QSize>
#include <functional>

#include "canvas/paint_workers.h"
#include "canvas/view_transform.h"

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

  // The key of a layer drawn through view on a widget of the given size.
  static LayerView of(const ViewTransform& view, const QSize& size, qint64 content, bool flag = false) {
    return {size, view.devicePixelRatio(), view.zoom(), view.panX(), view.panY(), content, flag};
  }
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
  // Fills part of the layer straight into its pixels, inside area (device pixels of layer, an image
  // over the layer's pixels): returns the rectangle it filled, which the painter then leaves alone.
  using Direct = std::function<QRect(QImage& layer, const QRect& area)>;

  // Brings image() up to date for view; paint draws the layer in widget coordinates on a painter
  // opened on a cleared image of the given format (filled with fill), after direct, when given, has
  // filled what it can. Outside panned (widget coordinates) the layer must not depend on the pan. paint
  // and direct may run on several threads at once. With a batch, the drawing is added to it as tasks,
  // and image() is up to date once the batch has run.
  void update(const LayerView& view, const QRect& panned, QImage::Format format, QRgb fill,
              const Paint& paint, const LayerChange* change = nullptr, paint_workers::Batch* batch = nullptr,
              const Direct& direct = nullptr);
  const QImage& image() const { return image_; }
  void clear();

 private:
  struct Painting {
    QRgb fill;
    Paint paint;
    Direct direct;
  };
  void paintArea(uchar* bits, const QRect& deviceArea, const Painting& painting) const;
  void addPaint(paint_workers::Batch& batch, const QRect& deviceArea, const Painting& painting);
  void addRows(paint_workers::Batch& batch, int top, int bottom, const Painting& painting);

  QImage image_;
  LayerView view_;
  bool valid_ = false;
};
