#include "app/picture_file.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <algorithm>
#include <cstdint>
#include <new>
#include <opencv2/imgproc.hpp>

namespace {

std::uint32_t byteAt(const QByteArray& bytes, qsizetype at) { return static_cast<std::uint8_t>(bytes[at]); }

std::uint32_t littleEndian32(const QByteArray& bytes, qsizetype at) {
  return byteAt(bytes, at) | byteAt(bytes, at + 1) << 8 | byteAt(bytes, at + 2) << 16 |
         byteAt(bytes, at + 3) << 24;
}

// A JPEG is whole when an end-of-image marker follows the start of its first scan. Markers before
// the scan are walked by their lengths, so an end marker inside an embedded thumbnail does not count.
bool jpegLooksComplete(const QByteArray& bytes) {
  const qsizetype size = bytes.size();
  qsizetype pos = 2;
  while (true) {
    if (pos >= size || byteAt(bytes, pos) != 0xFF) return false;
    while (pos < size && byteAt(bytes, pos) == 0xFF) ++pos;
    if (pos >= size) return false;
    const std::uint32_t marker = byteAt(bytes, pos);
    ++pos;
    if (marker == 0xD9) return true;  // no scan at all: the decoder judges such a file itself
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) continue;  // markers without length
    if (pos + 2 > size) return false;
    const qsizetype length = static_cast<qsizetype>(byteAt(bytes, pos) << 8 | byteAt(bytes, pos + 1));
    if (length < 2) return false;
    if (marker == 0xDA) break;
    pos += length;
  }
  for (qsizetype i = pos; i + 1 < size; ++i) {
    if (byteAt(bytes, i) == 0xFF && byteAt(bytes, i + 1) == 0xD9) return true;
  }
  return false;
}

// An uncompressed BMP is whole when its rows fit in the file after the pixel-data offset.
bool bmpLooksComplete(const QByteArray& bytes) {
  if (bytes.size() < 30) return false;
  const std::uint32_t dataOffset = littleEndian32(bytes, 10);
  const std::uint32_t headerSize = littleEndian32(bytes, 14);
  std::int64_t width = 0;
  std::int64_t height = 0;
  std::uint32_t bitsPerPixel = 0;
  std::uint32_t compression = 0;
  if (headerSize == 12) {  // OS/2 core header
    width = byteAt(bytes, 18) | byteAt(bytes, 19) << 8;
    height = byteAt(bytes, 20) | byteAt(bytes, 21) << 8;
    bitsPerPixel = byteAt(bytes, 24) | byteAt(bytes, 25) << 8;
  } else {
    if (bytes.size() < 34) return false;
    width = static_cast<std::int32_t>(littleEndian32(bytes, 18));
    height = static_cast<std::int32_t>(littleEndian32(bytes, 22));
    bitsPerPixel = byteAt(bytes, 28) | byteAt(bytes, 29) << 8;
    compression = littleEndian32(bytes, 30);
  }
  // Run-length and embedded encodings carry no fixed size; the decoder judges those.
  if (compression != 0 && compression != 3) return true;
  if (width <= 0 || height == 0 || bitsPerPixel == 0) return true;
  if (height < 0) height = -height;
  // The header's fields are unchecked: the row size fits in 64 bits, but its product with the
  // height may not, so the room after the offset is divided by the height instead.
  const std::int64_t rowBytes = (width * bitsPerPixel + 31) / 32 * 4;
  const std::int64_t room = static_cast<std::int64_t>(bytes.size()) - static_cast<std::int64_t>(dataOffset);
  return room >= 0 && rowBytes <= room / height;
}

// Lays a picture with an alpha channel over white paper: without it the conversion to RGB keeps the
// colour under each transparent pixel, which is black in most logos. Opaque pixels keep their colour.
QImage overWhitePaper(const QImage& image) {
  QImage flat = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  if (flat.isNull()) return flat;
  for (int y = 0; y < flat.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(flat.scanLine(y));
    for (int x = 0; x < flat.width(); ++x) {
      // Premultiplied over white: c + 255 * (1 - alpha), never above 255.
      const int paper = 255 - qAlpha(line[x]);
      line[x] = qRgb(qRed(line[x]) + paper, qGreen(line[x]) + paper, qBlue(line[x]) + paper);
    }
  }
  return flat;
}

// Raises the toolkit's allocation limit, which is process-wide, for the one read it guards and puts
// the earlier value back afterwards. A lower limit would refuse pictures well below the largest
// ones accepted (its default of 128 MB stops at 6000 x 5000); a limit of 0 (none) stays.
class AllocationLimitScope {
 public:
  explicit AllocationLimitScope(int megabytes) : previous(QImageReader::allocationLimit()) {
    if (previous != 0 && previous < megabytes) QImageReader::setAllocationLimit(megabytes);
  }
  ~AllocationLimitScope() { QImageReader::setAllocationLimit(previous); }
  AllocationLimitScope(const AllocationLimitScope&) = delete;
  AllocationLimitScope& operator=(const AllocationLimitScope&) = delete;

 private:
  const int previous;
};

bool tooManyPixels(const QSize& size) {
  return static_cast<qint64>(size.width()) * size.height() > kMaxPicturePixels;
}

// Megabytes the toolkit must allow to decode the largest accepted picture in the given format; it
// counts at least 32 bits per pixel, whatever the format.
int allocationMegabytes(QImage::Format format) {
  const int bits = std::max<int>(32, QImage::toPixelFormat(format).bitsPerPixel());
  const qint64 bytes = kMaxPicturePixels * (bits / 8);
  return static_cast<int>((bytes + (1 << 20) - 1) >> 20) + 1;
}

}  // namespace

bool pictureLooksComplete(const QByteArray& bytes) {
  if (bytes.size() >= 3 && byteAt(bytes, 0) == 0xFF && byteAt(bytes, 1) == 0xD8 && byteAt(bytes, 2) == 0xFF) {
    return jpegLooksComplete(bytes);
  }
  if (bytes.size() >= 2 && bytes[0] == 'B' && bytes[1] == 'M') return bmpLooksComplete(bytes);
  return true;
}

cv::Mat readPictureBgr(const QString& path) {
  try {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return cv::Mat();
    const QByteArray bytes = file.readAll();
    file.close();
    if (bytes.isEmpty() || !pictureLooksComplete(bytes)) return cv::Mat();

    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // Photographs held upright are mostly stored on their side with an orientation tag.
    reader.setAutoTransform(true);
    // Refused from the header alone when it tells the size, before anything is decoded.
    if (tooManyPixels(reader.size())) return cv::Mat();
    QImage image;
    {
      const AllocationLimitScope limit(allocationMegabytes(reader.imageFormat()));
      image = reader.read();
    }
    if (image.isNull() || tooManyPixels(image.size())) return cv::Mat();
    if (image.hasAlphaChannel()) image = overWhitePaper(image);
    // The conversions allocate anew and give a null image when that fails. The decoded picture is
    // let go before the last conversion, so no more than two decoded copies are held at a time.
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    image = QImage();
    if (rgb.isNull() || rgb.width() <= 0 || rgb.height() <= 0) return cv::Mat();
    const cv::Mat wrapped(rgb.height(), rgb.width(), CV_8UC3, const_cast<uchar*>(rgb.constBits()),
                          static_cast<size_t>(rgb.bytesPerLine()));
    // A fresh destination, so the result never shares memory with the QImage.
    cv::Mat bgr;
    cv::cvtColor(wrapped, bgr, cv::COLOR_RGB2BGR);
    return bgr;
  } catch (const cv::Exception&) {
    return cv::Mat();
  } catch (const std::bad_alloc&) {
    return cv::Mat();
  }
}
