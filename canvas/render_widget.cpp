#include "canvas/render_widget.h"

#include <QPainter>

RenderWidget::RenderWidget(QWidget* parent) : QWidget(parent) {}
RenderWidget::~RenderWidget() = default;
void RenderWidget::setBackgroundImage(const cv::Mat&) {}
void RenderWidget::setSourceImage(const cv::Mat&) {}
void RenderWidget::setMask(const cv::Mat&) {}
void RenderWidget::setStones(const std::vector<float>&) {}
void RenderWidget::setStoneDiameter(float) {}
void RenderWidget::setPixelsPerMm(float) {}
void RenderWidget::setMaskMode(bool) {}
void RenderWidget::setMaskValue(int) {}
void RenderWidget::setBrushSize(int) {}
void RenderWidget::setShowBackground(bool) {}
void RenderWidget::setSmallColor(const QColor&) {}
void RenderWidget::setLargeColor(const QColor&) {}
void RenderWidget::setTexture(const QImage&) {}
void RenderWidget::clearTexture() {}
void RenderWidget::clearStones() {}
void RenderWidget::rebuildMaskOverlay() {}
QRectF RenderWidget::stoneBounds() const { return {}; }
QPointF RenderWidget::widgetToPicture(const QPointF& p) const { return p; }
QPointF RenderWidget::pictureToWidget(const QPointF& p) const { return p; }
void RenderWidget::mousePressEvent(QMouseEvent*) {}
void RenderWidget::mouseReleaseEvent(QMouseEvent*) {}
void RenderWidget::mouseMoveEvent(QMouseEvent*) {}
void RenderWidget::wheelEvent(QWheelEvent*) {}
void RenderWidget::keyPressEvent(QKeyEvent*) {}
void RenderWidget::keyReleaseEvent(QKeyEvent*) {}
void RenderWidget::leaveEvent(QEvent*) {}
void RenderWidget::paintEvent(QPaintEvent*) {}
void RenderWidget::paintMaskStroke(const QPointF&, const QPointF&, bool) {}
void RenderWidget::sprayStones(const QPointF&) {}
int RenderWidget::hitTest(const QPointF&) const { return -1; }
void RenderWidget::drawRulers(QPainter&) {}
void RenderWidget::startStroke(const QPointF&, bool) {}
void RenderWidget::floodFillAt(const QPointF&) {}
void RenderWidget::smartFillAt(const QPointF&) {}
void RenderWidget::addStoneAt(const QPointF&) {}
void RenderWidget::applyCursorRule() {}
