#include "export/exporters.h"

#include <QSaveFile>

#include "export/writer_support.h"

using namespace export_detail;

namespace {

// Shared by the four formats: one file, or the "_1st" (large) and "_2nd" (small) pair.
bool dispatch(const QString& path, const ExportSettings& settings, ContentWriter write) {
  if (settings.stones.empty()) return false;
  if (settings.multiSizeMode != static_cast<int>(MultiSizeMode::SplitByFile)) {
    const WriteMode mode = settings.multiSizeMode == static_cast<int>(MultiSizeMode::SplitByLayer)
                               ? WriteMode::BySize
                               : WriteMode::AllStones;
    return writeAndCommit(settings, path, mode, write);
  }
  // The last full stop anywhere in the path, even in a folder name.
  const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
  const QString base = dot < 0 ? path : path.left(dot);
  const QString extension = dot < 0 ? QString() : path.mid(dot);
  // The pair is replaced together or not at all: a half-written pair next to an old other half would
  // not match. So the second file is only worth writing when the first was written.
  QSaveFile first(base + "_1st" + extension);
  QSaveFile second(base + "_2nd" + extension);
  if (!write(settings, first, WriteMode::LargeOnly) || !isComplete(first)) return false;
  if (!write(settings, second, WriteMode::SmallOnly) || !isComplete(second)) return false;
  return first.commit() && second.commit();
}

}  // namespace

bool exportSVG(const QString& path, const ExportSettings& settings) {
  return dispatch(path, settings, writeSvgContent);
}
bool exportDXF(const QString& path, const ExportSettings& settings) {
  return dispatch(path, settings, writeDxfContent);
}
bool exportPNG(const QString& path, const ExportSettings& settings) {
  return dispatch(path, settings, writePngContent);
}
bool exportCSV(const QString& path, const ExportSettings& settings) {
  return dispatch(path, settings, writeCsvContent);
}
