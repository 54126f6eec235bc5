#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QSaveFile>
#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>
#include <thread>
#include <vector>

#include "export/exporters.h"
#include "export/png_bands.h"
#include "export/png_encoder.h"
#include "export/writer_support.h"

using namespace export_detail;

namespace {

// Rows of the whole picture compressed as one piece, when it is drawn at once.
constexpr int kWholePictureRowsPerPiece = 64;
// Row pieces in a band. Small discs are drawn piece by piece either way, but a hole ring is stroked
// once in every band it reaches: in taller bands fewer of them are cut.
constexpr int kPiecesPerBand = 4;
// What the band pictures of all workers may take together.
constexpr qint64 kBandPictureBytes = qint64(256) << 20;

std::atomic<int> writerThreads{0};

}  // namespace

void export_detail::setPngWriterThreads(int threads) { writerThreads = std::max(0, threads); }

int export_detail::pngWriterThreads() {
  const int threads = writerThreads;
  if (threads > 0) return threads;
  return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

bool export_detail::writePngContent(const ExportSettings& settings, QSaveFile& file, WriteMode mode) {
  // The product is checked in 64 bits: a fourfold size beyond int would overflow before QImage sees it.
  const qint64 width64 = qint64(settings.imageWidth) * kPngScale;
  const qint64 height64 = qint64(settings.imageHeight) * kPngScale;
  if (width64 <= 0 || height64 <= 0 || width64 > INT_MAX || height64 > INT_MAX) return false;
  const int width = static_cast<int>(width64);
  const int height = static_cast<int>(height64);

  const Drawing d = planDrawing(settings, mode);
  // The format that the file name's suffix names, as QImage::save would choose it.
  const QByteArray format = QFileInfo(file.fileName()).suffix().toLower().toLatin1();
  const bool png = format == "png";
  const int dots = dotsPerMetre(settings);
  const int threads = pngWriterThreads();

  // Band by band, on worker threads: each band is drawn with the stones that reach into it, clipped
  // to its rows, and compressed at once. A texture is sampled through the band's offset and would not
  // give the same pixels, so textured designs are drawn on the whole picture, in strips of the same
  // rows; other formats take the whole picture on the calling thread.
  BandPlan plan;
  const int bandRows = png ? kPngBandRows * kPiecesPerBand : height;
  if (d.useTexture || !planBands(settings, d, width, height, bandRows, plan))
    plan = wholePicturePlan(d, height);
  if (png && plan.bands.size() > 1) {
    if (!file.open(QIODevice::WriteOnly)) return false;
    // A band picture per worker, used for one band after another; no more workers than kBandPictureBytes
    // of them hold, so that the bands grown over very tall stones stay within bounds.
    const qint64 pictureBytes = qint64(width) * 4 * plan.pictureRows;
    const int workers = static_cast<int>(std::clamp<qint64>(kBandPictureBytes / pictureBytes, 1, threads));
    std::vector<QImage> pictures(static_cast<std::size_t>(workers));
    auto drawBand = [&](int piece, int worker, PngPieceRows& rows) {
      QImage& picture = pictures[std::size_t(worker)];
      if (picture.isNull()) picture = QImage(width, plan.pictureRows, QImage::Format_ARGB32);
      if (picture.isNull()) return false;
      const Band& b = plan.bands[std::size_t(piece)];
      const int offset = b.top - b.start;
      // Only the band's own rows are drawn and written.
      std::memset(picture.scanLine(offset), 0, std::size_t(picture.bytesPerLine()) * std::size_t(b.rows));
      paintBand(picture, settings, d, plan, b, true);
      rows = {picture.constScanLine(offset), picture.bytesPerLine(), b.rows};
      return true;
    };
    return writePngPieces(file, width, height, dots, static_cast<int>(plan.bands.size()), workers, drawBand);
  }

  QImage image(width, height, QImage::Format_ARGB32);
  // Too large to allocate: nothing can be drawn or saved.
  if (image.isNull()) return false;
  image.fill(Qt::transparent);
  paintBand(image, settings, d, plan, plan.bands.front(), false);
  if (!file.open(QIODevice::WriteOnly)) return false;
  if (png) {
    // Drawn at once, compressed in pieces on the worker threads.
    const int pieces = (height + kWholePictureRowsPerPiece - 1) / kWholePictureRowsPerPiece;
    auto rowsOf = [&](int piece, int, PngPieceRows& rows) {
      const int top = piece * kWholePictureRowsPerPiece;
      rows = {image.constScanLine(top), image.bytesPerLine(),
              std::min(kWholePictureRowsPerPiece, height - top)};
      return true;
    };
    return writePngPieces(file, width, height, dots, pieces, threads, rowsOf);
  }
  if (dots > 0) {
    image.setDotsPerMeterX(dots);
    image.setDotsPerMeterY(dots);
  }
  QImageWriter writer(&file, format);
  return writer.write(image);
}

bool writePNG(const ExportSettings& settings, const QString& path, WriteMode mode) {
  return writeAndCommit(settings, path, mode, writePngContent);
}
