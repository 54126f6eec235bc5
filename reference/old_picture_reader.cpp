/*
 * Reads a picture file into a BGR matrix through Qt's decoder, and replays File > Open around that
 * reader. Any failed step of the read gives an empty matrix.
 */
#include "reference/old_picture_reader.h"

#include <QFile>
#include <QImage>
#include <QMetaObject>
#include <opencv2/imgproc.hpp>

#include "app/density_map.h"
#include "app/main_window.h"
#include "app/picture_file.h"
#include "canvas/render_widget.h"

cv::Mat readPictureBgrOld(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return cv::Mat();
  const QByteArray bytes = file.readAll();
  file.close();
  if (bytes.isEmpty() || !pictureLooksComplete(bytes)) return cv::Mat();
  const QImage image = QImage::fromData(bytes);
  if (image.isNull()) return cv::Mat();
  const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
  if (rgb.isNull()) return cv::Mat();
  // The matrix wraps the converted image's pixels without copying, with bytesPerLine as its row
  // step since Qt rows may be padded. cvtColor writes a new matrix, so the result does not point
  // into `rgb`.
  const cv::Mat wrapped(rgb.height(), rgb.width(), CV_8UC3, const_cast<uchar*>(rgb.constBits()),
                        static_cast<size_t>(rgb.bytesPerLine()));
  cv::Mat bgr;
  cv::cvtColor(wrapped, bgr, cv::COLOR_RGB2BGR);
  return bgr;
}

void openWithOldReader(MainWindow& window, const QString& path) {
  // History is cleared before the read, so even a failed open leaves both stacks empty with the
  // current picture in place.
  window.undoStack.clear();
  window.redoStack.clear();
  cv::Mat picture = readPictureBgrOld(path);
  if (picture.empty()) return;
  window.sourceImage = picture;
  window.densityMap = buildDensityMap(window.sourceImage, window.blurKernel);
  window.maskImage = cv::Mat::zeros(window.densityMap.size(), CV_8UC1);
  window.activeMode = false;
  QMetaObject::invokeMethod(&window, "updateScale", Qt::DirectConnection);
  window.renderWidget->setBackgroundImage(window.sourceImage);
  window.renderWidget->setSourceImage(window.sourceImage);
  window.renderWidget->setMask(window.maskImage);
  QMetaObject::invokeMethod(&window, "generateInitialParticles", Qt::DirectConnection);
  window.physics.upload(window.currentStones(), window.densityMap, window.maskImage);
  QMetaObject::invokeMethod(&window, "recalculateParams", Qt::DirectConnection);
  window.renderWidget->update();
}
