#include "export/exporters.h"

namespace {

using Writer = bool (*)(const ExportSettings&, const QString&, WriteMode);

// Shared by the four formats: one file, or the "_1st" (large) and "_2nd" (small) pair.
bool dispatch(const QString& path, const ExportSettings& settings, Writer write) {
  if (settings.stones.empty()) return false;
  if (settings.multiSizeMode != static_cast<int>(MultiSizeMode::SplitByFile)) {
    const WriteMode mode = settings.multiSizeMode == static_cast<int>(MultiSizeMode::SplitByLayer)
                               ? WriteMode::BySize
                               : WriteMode::AllStones;
    return write(settings, path, mode);
  }
  // The last full stop anywhere in the path, even in a folder name.
  const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
  const QString base = dot < 0 ? path : path.left(dot);
  const QString extension = dot < 0 ? QString() : path.mid(dot);
  // Both files are attempted whatever the first one returned.
  const bool first = write(settings, base + "_1st" + extension, WriteMode::LargeOnly);
  const bool second = write(settings, base + "_2nd" + extension, WriteMode::SmallOnly);
  return first && second;
}

}  // namespace

bool exportSVG(const QString& path, const ExportSettings& settings) {
  return dispatch(path, settings, writeSVG);
}
bool exportDXF(const QString& path, const ExportSettings& settings) {
  return dispatch(path, settings, writeDXF);
}
bool exportPNG(const QString& path, const ExportSettings& settings) {
  return dispatch(path, settings, writePNG);
}
bool exportCSV(const QString& path, const ExportSettings& settings) {
  return dispatch(path, settings, writeCSV);
}
