/*
 * Writes the included stones as an SVG document. One pass over the stones finds their bounding
 * box; the viewBox is that box in pixels, widened by one stone diameter on each side, and the
 * width and height are the same span in millimetres. Stones become filled circles: a red large
 * group and a black small group in BySize mode, otherwise one black group. Vacuum holes are red
 * outlined circles at every included stone's centre. All numbers go through TextBuffer with two
 * decimals in the C locale.
 */
#include <QIODevice>
#include <QSaveFile>
#include <algorithm>
#include <cmath>

#include "export/exporters.h"
#include "export/writer_support.h"

using namespace export_detail;

namespace {

void writeCircle(TextBuffer& out, float cx, float cy, float r) {
  out.appendFixedFields({{"    <circle cx=\"", cx}, {"\" cy=\"", cy}, {"\" r=\"", r}}, 2);
  out << "\" />\n";
}

// Writes the circles of the included stones whose size class is `wanted` (both classes when `any`).
void writeStoneCircles(TextBuffer& out, const ExportSettings& settings, WriteMode mode, bool any,
                       bool wanted) {
  forEachIncluded(settings, mode, [&](const Stone& s, bool large) {
    if (any || large == wanted) writeCircle(out, s.x, s.y, s.visual_radius);
  });
}

}  // namespace

bool export_detail::writeSvgContent(const ExportSettings& settings, QSaveFile& file, WriteMode mode) {
  std::size_t included = 0;
  float minX = 0.0f, maxX = 0.0f, minY = 0.0f, maxY = 0.0f;
  // The first included stone seeds all four bounds, so a picture away from the origin is not
  // stretched to include 0.
  forEachIncluded(settings, mode, [&](const Stone& s, bool) {
    if (included == 0) {
      minX = maxX = s.x;
      minY = maxY = s.y;
    } else {
      minX = std::min(minX, s.x);
      maxX = std::max(maxX, s.x);
      minY = std::min(minY, s.y);
      maxY = std::max(maxY, s.y);
    }
    ++included;
  });
  // Nothing to draw: fail before the file is opened, so that no temporary file is made.
  if (included == 0) return false;
  if (!file.open(QIODevice::WriteOnly | QIODevice::Text)) return false;

  const float m = settings.stoneDiameterPx;
  const float p = settings.pixelsPerMm;
  // A margin of m on each side: stones at x 10 and 110 with m 20 give vw 140 and x0 -10.
  const float vw = (maxX - minX) + (m + m);
  const float vh = (maxY - minY) + (m + m);
  const float w = vw / p;
  const float h = vh / p;
  const float x0 = minX - m;
  const float y0 = minY - m;

  TextBuffer out(file);
  out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  out.appendFixedFields({{"<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"", w},
                         {"mm\" height=\"", h},
                         {"mm\" viewBox=\"", x0},
                         {" ", y0},
                         {" ", vw},
                         {" ", vh}},
                        2);
  out << "\">\n";

  if (mode == WriteMode::BySize) {
    out << "  <g id=\"LARGE_STONES\" fill=\"red\" stroke=\"none\">\n";
    writeStoneCircles(out, settings, mode, false, true);
    out << "  </g>\n";
    out << "  <g id=\"SMALL_STONES\" fill=\"black\" stroke=\"none\">\n";
    writeStoneCircles(out, settings, mode, false, false);
    out << "  </g>\n";
  } else {
    out << "  <g id=\"STONES\" fill=\"black\" stroke=\"none\">\n";
    // With `any` set, every included stone is written and `wanted` is ignored.
    writeStoneCircles(out, settings, mode, true, false);
    out << "  </g>\n";
  }

  if (settings.addVacuumHoles) {
    // A size whose radius overflows counts as 0 too, like a size that is no number.
    const float given = settings.vacuumHoleSize;
    // A non-positive or NaN size fails `given > 0.0f` and falls back to 0.5 mm; with p 10 and size
    // 2 the hole radius is 10 px.
    const float size = given > 0.0f && std::isfinite(p * given * 0.5f) ? given : 0.5f;
    const float holeRadius = p * size * 0.5f;
    out << "  <g id=\"VACUUM_HOLES\" fill=\"none\" stroke=\"red\" stroke-width=\"1\">\n";
    forEachIncluded(settings, mode, [&](const Stone& s, bool) { writeCircle(out, s.x, s.y, holeRadius); });
    out << "  </g>\n";
  }

  out << "</svg>\n";
  // The tail below the buffer's chunk size reaches the file only here, before isComplete checks
  // it.
  out.flush();
  return true;
}

bool writeSVG(const ExportSettings& settings, const QString& path, WriteMode mode) {
  return writeAndCommit(settings, path, mode, writeSvgContent);
}
