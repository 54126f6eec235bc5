#pragma once

// The PNG picture drawn the plain way, on the whole fourfold picture at once: the reference that the
// banded writer must match pixel for pixel, and the old export that the benchmark compares it with.
#include <QImage>

#include "export/writer_support.h"

class QPainter;

// Red, one picture pixel wide, no fill.
void setReferenceRingPen(QPainter& painter);

QImage referencePngDrawing(const ExportSettings& settings, WriteMode mode);
