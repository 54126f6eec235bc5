#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <opencv2/core.hpp>

// The largest picture that opens, 50 megapixels: a 48-MP phone photo fits. Its design state and
// working copies take about 35 bytes per pixel.
constexpr qint64 kMaxPicturePixels = 50'000'000;

// False when the bytes are a JPEG or an uncompressed BMP that ends before its picture data does.
// The toolkit decodes such files without an error and fills the missing part with grey or black,
// so a cut-off download would otherwise open as if it were whole. Other formats report truncation
// themselves and always pass here.
bool pictureLooksComplete(const QByteArray& bytes);

// Reads a PNG, JPEG or BMP file as an independent 8-bit three-channel BGR matrix, turned as its
// orientation tag says, so a photograph comes upright as viewers show it; a picture with an alpha
// channel is laid over white first, so transparency reads as empty paper. Empty when the file
// cannot be read, is not a picture, is cut off, has more than kMaxPicturePixels pixels, or cannot
// be allocated.
cv::Mat readPictureBgr(const QString& path);
