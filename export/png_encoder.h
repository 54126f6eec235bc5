#pragma once

#include <zlib.h>

#include <QByteArray>
#include <QIODevice>
#include <QRgb>
#include <vector>

namespace export_detail {

// Writes an 8-bit RGBA PNG row by row, so that the picture never has to be held whole. Every row is
// stored with the Up filter and run-length deflate: fast for the mostly transparent stone pictures,
// and the decoded pixels are exactly the rows given.
class PngRowEncoder {
 public:
  // dotsPerMetre 0 writes no physical size.
  PngRowEncoder(QIODevice& out, int width, int height, int dotsPerMetre);
  ~PngRowEncoder();
  PngRowEncoder(const PngRowEncoder&) = delete;
  PngRowEncoder& operator=(const PngRowEncoder&) = delete;

  // The signature and header chunks; false when they cannot be written.
  bool begin();
  // One row of `width` pixels in QImage::Format_ARGB32.
  bool addRow(const QRgb* row);
  // The last data and the end chunk; false when anything failed on the way.
  bool finish();

 private:
  bool writeChunk(const char* type, const QByteArray& data);
  bool deflateInto(int flush);
  void upFilter(const QRgb* row, const QRgb* above, unsigned char* out) const;

  QIODevice& out_;
  int width_;
  int height_;
  int dotsPerMetre_;
  z_stream zs_{};
  bool zsReady_ = false;
  bool ok_ = true;
  std::vector<QRgb> previous_;  // the row above, as given
  std::vector<unsigned char> filtered_;
  bool filteredZero_ = false;  // filtered_ holds the zeros of a row equal to the one above
  QByteArray pending_;         // compressed data not yet in an IDAT chunk
};

}  // namespace export_detail
