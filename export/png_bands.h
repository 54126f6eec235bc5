#pragma once

// Planning and drawing of the PNG picture in bands of rows, so that the fourfold picture never has
// to be held whole.
#include <QBrush>
#include <QImage>
#include <cstdint>
#include <vector>

#include "export/writer_support.h"

namespace export_detail {

inline constexpr int kPngScale = 4;

// What one picture draws: the included stones in list order, with their size class.
struct Drawing {
  std::vector<std::uint32_t> stones;
  std::vector<bool> large;
  bool useTexture = false;
  bool holes = false;
  float holeRadius = 0.0f;
  QBrush largeBrush;
  QBrush smallBrush;
};

Drawing planDrawing(const ExportSettings& settings, WriteMode mode);

// The image rows a stone's disc or hole ring can touch, first and last, clamped to one row beyond
// the picture on either side. A `big` one is drawn in one call per band, and bands grow so as not to
// be cut through it; the others are drawn in row pieces of kPngBandRows rows.
struct Shape {
  int first = 0;
  int last = -1;
  bool big = false;
};

// Image rows [top, top + rows) of the picture, drawn and encoded at once. Its picture starts at image
// row `start`, at or above every shape drawn in it, so that they all lie at non-negative coordinates
// as on the whole picture: the painter rounds negative coordinates the other way, and the pixels
// would differ.
struct Band {
  int top = 0;
  int rows = 0;
  int start = 0;
  std::vector<std::uint32_t> discs;  // indices into Drawing::stones, in list order
  std::vector<std::uint32_t> rings;
};

struct BandPlan {
  std::vector<Shape> discs;  // one per Drawing::stones entry
  std::vector<Shape> rings;
  std::vector<Band> bands;
  int pictureRows = 0;  // rows of the band picture: the tallest band with the rows above it
  int margin = 0;       // rows above a band or row piece at which its picture starts
};

// Plans the bands of a picture of `height` image rows, each `bandRows` rows or more (a multiple of
// kPngBandRows, or `height` for one band of all its rows); false when a shape must be drawn on the
// whole picture as the plain drawing does.
bool planBands(const ExportSettings& settings, const Drawing& d, int width, int height, int bandRows,
               BandPlan& plan);

// The whole picture as one band, each stone drawn in one call, as the plain drawing does.
BandPlan wholePicturePlan(const Drawing& d, int height);

// Draws one band of the plan into `picture`, whose first row is image row b.start. Only the band's
// own rows are painted. Small hole rings are stroked in pieces of a few rows with `ringsInPieces`,
// else once per band; the pixels are the same.
void paintBand(QImage& picture, const ExportSettings& settings, const Drawing& d, const BandPlan& plan,
               const Band& b, bool ringsInPieces);

// Four image pixels per picture pixel: the file tells its true resolution, so it prints at the design's
// size. 0 when the scale gives no usable value.
int dotsPerMetre(const ExportSettings& settings);

}  // namespace export_detail
