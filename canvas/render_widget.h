#pragma once

#include <QColor>
#include <QImage>
#include <QPixmap>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QWidget>
#include <memory>
#include <opencv2/core.hpp>
#include <random>
#include <set>
#include <vector>

#include "canvas/paint_workers.h"
#include "canvas/view_transform.h"

class QPainter;
class StoneSprites;

// The design canvas: picture, mask overlay, stones and millimetre rulers, with the mask and stone tools.
// It edits only its own copies and reports edits by signal; the main window reads the state back.
class RenderWidget : public QWidget {
  Q_OBJECT

 public:
  explicit RenderWidget(QWidget* parent = nullptr);
  ~RenderWidget() override;

  void setBackgroundImage(const cv::Mat& bgr);
  void setSourceImage(const cv::Mat& bgr);
  void setMask(const cv::Mat& mask);
  void setStones(const std::vector<float>& stones);
  void setStoneDiameter(float px);
  void setPixelsPerMm(float ppm);
  void setMaskMode(bool on);
  void setMaskValue(int value);
  void setBrushSize(int px);
  void setShowBackground(bool show);
  void setSmallColor(const QColor& color);
  void setLargeColor(const QColor& color);
  void setTexture(const QImage& image);
  void clearTexture();
  void clearStones();

  void rebuildMaskOverlay();
  QRectF stoneBounds() const;

  // The mapping of the current zoom and pan, for a device of the given pixel ratio.
  ViewTransform viewTransform(int devicePixelRatio = 1) const { return {zoom, panX, panY, devicePixelRatio}; }
  // Widget position <-> picture point (the ruler margin included).
  QPointF widgetToPicture(const QPointF& widgetPos) const;
  QPointF pictureToWidget(const QPointF& picturePoint) const;

  // State, in declaration order. Public so that the main window and tests can read it directly.
  QImage backgroundImage;
  cv::Mat mask;
  cv::Mat sourceImage;
  QImage maskOverlay;
  std::vector<float> stones;
  std::set<int> selectedStones;
  float zoom = 1.0f;
  float panX = 0.0f;
  float panY = 0.0f;
  QPointF lastPanPos;
  QPointF strokeStart;
  QPointF strokeLast;
  bool panning = false;
  bool maskMode = false;
  int maskValue = 1;
  int brushSize = 20;
  bool painting = false;
  bool mouseInside = false;
  bool sprayMode = false;
  bool spraying = false;
  float sprayRadius = 40.0f;
  int largeMode = 0;
  int dragIndex = -1;
  bool dragging = false;
  float stoneDiameterPx = 10.0f;
  bool showBackground = true;
  float pixelsPerMm = 1.0f;
  float rulerOriginX = 0.0f;
  float rulerOriginY = 0.0f;
  QColor smallColor{0, 255, 255, 255};
  QColor largeColor{230, 126, 34, 255};
  QImage texture;
  QPixmap texturePixmap;
  bool hasTexture = false;
  std::mt19937 rng;

 signals:
  void maskEdited();
  void particlesEdited();
  void editStarted();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 public:
  // Tool operations (public for tests).
  void paintMaskStroke(const QPointF& from, const QPointF& to, bool erase);
  void sprayStones(const QPointF& center);
  int hitTest(const QPointF& p) const;
  void drawRulers(QPainter& painter) const;

  // Paints the whole canvas straight with the painter, without the caches: the way for any paint device,
  // and the reference that the cached painting matches.
  void paintPlain(QPainter& painter) const;
  // Whether the last repaint came from the caches (a raster image seen through whole device pixels).
  bool lastPaintCached() const;

  // Ruler tick step in millimetres: 10 mm times a power of two, so that ticks land 50 to 150 screen px apart.
  static double rulerTickStep(double zoom, double pixelsPerMm);
  // Ruler label: the value truncated toward zero, as decimal text.
  static QString rulerLabel(double valueMm);

 private:
  void startStroke(const QPointF& p, bool erase);
  void floodFillAt(const QPointF& p);
  void smartFillAt(const QPointF& p);
  void addStoneAt(const QPointF& p);
  void applyCursorRule();
  void setViewTransform(const ViewTransform& view);
  void maskPress(QMouseEvent* event, const QPointF& p);
  void continueStroke(QMouseEvent* event, QPointF q);
  void stonePress(QMouseEvent* event, const QPointF& p);
  bool paintCached(QPainter& painter, const QRect& area) const;
  QRect canvasClipRect() const;
  void setCanvasView(QPainter& painter) const;
  void drawPicture(QPainter& painter) const;
  void drawMaskOverlay(QPainter& painter) const;
  template <typename Visit>
  void visitVisibleStones(const QRect& area, Visit&& visit) const;
  void drawStones(QPainter& painter) const;
  // Makes the pixels of area in the cached frame: runs the layers' pending drawing together with the new
  // stone sprites, then copies the picture layer and blends the stones and the overlay layer over it.
  void composeFrame(const ViewTransform& view, bool withOverlay, paint_workers::Batch& layers,
                    const QRect& area) const;
  void drawToolCursor(QPainter& painter) const;

  struct PaintCache;
  // Painting only reads the state; what it keeps to be fast lives here.
  mutable std::unique_ptr<PaintCache> paintCache;
  // The overlay rebuilt inside area (picture pixels) only; the overlay layer then redraws only what it
  // reaches.
  void rebuildMaskOverlayArea(const cv::Rect& area);
  // mask becomes next, and the overlay follows where the two differ.
  void replaceMask(const cv::Mat& next);
  QRect pictureAreaOnWidget(const QRect& pictureArea) const;
  // Where the mask brush's outline drawn around the widget point at lies; the repaint after a mouse move.
  QRect toolCursorArea(const QPoint& at) const;
  void updateAfterMove();
};
