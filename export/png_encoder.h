#pragma once

#include <zlib.h>

#include <QByteArray>
#include <QIODevice>
#include <QRgb>
#include <functional>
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

// Compressed image data of consecutive rows: a piece of raw deflate data ending on a byte boundary, with
// the checksum and length of the filtered bytes it holds.
struct PngPiece {
  QByteArray data;
  uLong adler = 1;
  qint64 length = 0;
};

// The rows of one piece: `count` rows of ARGB32 pixels, `stride` bytes apart.
struct PngPieceRows {
  const uchar* first = nullptr;
  qsizetype stride = 0;
  int count = 0;
};

// Filters and deflates the rows of one piece after another. A piece is a deflate block of its own that
// refers to nothing before it, and its first row is filtered on its own (filter None), so pieces
// compressed apart, on any thread, join in order into the picture's one stream. The other rows are
// filtered as PngRowEncoder filters them. The block codes only repeats of the byte or the pixel before,
// with codes made for the filtered stone pictures, mostly zeros: several times quicker than zlib's
// search, for a file about a tenth larger.
class PngPieceCompressor {
 public:
  explicit PngPieceCompressor(int width);

  // Compresses the rows into `piece`, ending on a byte boundary, and ending the stream when `last`.
  bool compress(const PngPieceRows& rows, bool last, PngPiece& piece);

 private:
  int width_;
  std::vector<QRgb> zeros_;
  std::vector<unsigned char> filtered_;
  std::vector<unsigned char> out_;
};

// Writes an 8-bit RGBA PNG whose image data comes as pieces, in the order of their rows.
class PngPieceWriter {
 public:
  // dotsPerMetre 0 writes no physical size.
  PngPieceWriter(QIODevice& out, int width, int height, int dotsPerMetre);

  // The signature and header chunks; false when they cannot be written.
  bool begin();
  bool add(const PngPiece& piece);
  // The checksum, the last data and the end chunk; false when anything failed on the way.
  bool finish();

 private:
  bool flushData(qsizetype atLeast);

  QIODevice& out_;
  int width_;
  int height_;
  int dotsPerMetre_;
  bool ok_ = true;
  uLong adler_ = 1;
  QByteArray pending_;  // compressed data not yet in an IDAT chunk
};

// Gives the rows of piece `piece`, drawn by worker `worker` into memory of its own that stays valid
// until the worker's next call; false when they cannot be drawn. Called on the worker threads.
using PngPieceSource = std::function<bool(int piece, int worker, PngPieceRows& rows)>;

// Writes a PNG of `pieces` pieces of rows. Worker threads, `threads` of them at most, draw and compress
// the pieces, at most four per thread ahead of the file; the calling thread writes them in order. The
// file's bytes do not depend on the number of threads. False when a piece cannot be drawn or written.
bool writePngPieces(QIODevice& out, int width, int height, int dotsPerMetre, int pieces, int threads,
                    const PngPieceSource& source);

}  // namespace export_detail
