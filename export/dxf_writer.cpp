#include <QIODevice>
#include <QSaveFile>

#include "export/exporters.h"
#include "export/writer_support.h"

using namespace export_detail;

namespace {

// One CIRCLE entity; the layer and colour lines come in already formatted.
void writeCircle(TextBuffer& out, const char* layerAndColour, float x, float y, float r) {
  out << "0\nCIRCLE\n8\n" << layerAndColour;
  out.appendFixedFields({{"10\n", x}, {"\n20\n", y}, {"\n40\n", r}}, 3);
  out << "\n";
}

}  // namespace

bool export_detail::writeDxfContent(const ExportSettings& settings, QSaveFile& file, WriteMode mode) {
  if (!file.open(QIODevice::WriteOnly | QIODevice::Text)) return false;

  TextBuffer out(file);
  out << "0\nSECTION\n2\nENTITIES\n";

  const float p = settings.pixelsPerMm;
  // Already millimetres: the hole size is not divided by the scale, and no replacement for sizes <= 0.
  const float holeRadius = settings.vacuumHoleSize * 0.5f;
  forEachIncluded(settings, mode, [&](const Stone& s, bool large) {
    const char* layer = "STONES\n62\n7\n";
    if (mode == WriteMode::BySize) layer = large ? "LARGE_STONES\n62\n1\n" : "SMALL_STONES\n62\n7\n";
    const float x = s.x / p;
    const float y = (-s.y) / p;
    writeCircle(out, layer, x, y, s.visual_radius / p);
    if (settings.addVacuumHoles) writeCircle(out, "VACUUM_HOLES\n62\n1\n", x, y, holeRadius);
  });

  out << "0\nENDSEC\n0\nEOF\n";
  out.flush();
  return true;
}

bool writeDXF(const ExportSettings& settings, const QString& path, WriteMode mode) {
  return writeAndCommit(settings, path, mode, writeDxfContent);
}
