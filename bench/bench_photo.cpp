/*
 * Reads the process's memory figures from /proc/self/status and makes synthetic JPEG photographs
 * for the benchmarks. statusMb finds the line that starts with the key and turns its kB figure
 * into MiB. resetPeakRss writes 5 to /proc/self/clear_refs, which on Linux restarts VmHWM from the
 * current resident size, so calling it before a measured step makes peakRssMb that step's peak.
 * photoPath draws each size once into a temporary directory that lives until the process exits.
 */
#include "bench/bench_photo.h"

#include <QImage>
#include <QTemporaryDir>
#include <cmath>
#include <cstring>
#include <fstream>
#include <map>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <string>

double statusMb(const char* key) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    // rfind at 0 is a prefix test, and stod skips the spaces and stops at " kB": "VmRSS:   204800
    // kB" gives 200.0.
    if (line.rfind(key, 0) == 0) return std::stod(line.substr(std::strlen(key))) / 1024.0;
  }
  // The key was not found.
  return 0.0;
}

double peakRssMb() { return statusMb("VmHWM:"); }
double currentRssMb() { return statusMb("VmRSS:"); }

void resetPeakRss() {
  std::ofstream clear("/proc/self/clear_refs");
  clear << "5";
}

const QString& photoPath(int width, int height) {
  static QTemporaryDir dir;
  static std::map<std::pair<int, int>, QString> paths;
  // operator[] inserts an empty path for a new size, so an empty path means the file is not yet
  // drawn.
  QString& path = paths[{width, height}];
  if (!path.isEmpty()) return path;
  // Scale against a 4000-pixel width: at 8000 wide s is 2, and the circle at (1300, 1500) lands at
  // (2600, 3000).
  const double s = width / 4000.0;
  auto at = [s](int x, int y) { return cv::Point(static_cast<int>(x * s), static_cast<int>(y * s)); };
  auto len = [s](int v) { return static_cast<int>(v * s); };
  cv::Mat photo(height, width, CV_8UC3);
  for (int y = 0; y < height; ++y) {
    auto* row = photo.ptr<cv::Vec3b>(y);
    for (int x = 0; x < width; ++x) {
      const double shade = 200.0 + 40.0 * std::sin(x / s * 0.0015) * std::cos(y / s * 0.002);
      row[x] = cv::Vec3b(static_cast<uchar>(shade), static_cast<uchar>(shade * 0.95),
                         static_cast<uchar>(shade * 0.9));
    }
  }
  cv::circle(photo, at(1300, 1500), len(900), cv::Scalar(40, 50, 70), cv::FILLED, cv::LINE_AA);
  cv::circle(photo, at(1300, 1500), len(450), cv::Scalar(150, 150, 160), cv::FILLED, cv::LINE_AA);
  cv::rectangle(photo, at(2500, 500), at(3600, 2600), cv::Scalar(90, 80, 60), cv::FILLED, cv::LINE_AA);
  cv::ellipse(photo, at(3050, 1550), {len(400), len(800)}, 30, 0, 360, cv::Scalar(20, 20, 20), len(40),
              cv::LINE_AA);
  cv::Mat noise(photo.size(), CV_8UC3);
  cv::randn(noise, cv::Scalar::all(0), cv::Scalar::all(8));
  photo += noise;
  cv::GaussianBlur(photo, photo, {3, 3}, 0);

  cv::Mat rgb;
  cv::cvtColor(photo, rgb, cv::COLOR_BGR2RGB);
  // QImage wraps rgb's memory without copying it, so rgb must outlive the save.
  const QImage image(rgb.data, rgb.cols, rgb.rows, static_cast<qsizetype>(rgb.step), QImage::Format_RGB888);
  // path is the cached entry, so this assignment fills the cache.
  path = dir.filePath(QString("photo%1x%2.jpg").arg(width).arg(height));
  image.save(path, "JPEG", 90);
  return path;
}
