#pragma once

#include <QImage>
#include <QRect>
#include <QTransform>

// The painter's smooth scaling of a whole picture drawn by a translation and a scale, computed straight
// into the pixels of a layer, with the painter's own fixed-point sampling and rounding, and many times
// faster than the painter's general path for these pictures.
//
// Fills the pixels inside area and deviceClip that the picture's rectangle covers wholly on the device,
// as drawing the picture there (premultiplied, over transparency or opaque) would, and returns them;
// the antialiased rim and everything else are left to the painter. Handles RGB888 pictures on RGB32
// layers and ARGB32 pictures on transparent premultiplied ARGB32 layers; for anything else it fills
// nothing and returns an empty rectangle.
QRect smoothScaleInto(QImage& layer, const QRect& area, const QImage& picture,
                      const QTransform& pictureToDevice, const QRect& deviceClip);

// Off, smoothScaleInto fills nothing and the painter does all the scaling, as it did before; for
// comparisons.
void setDirectScaling(bool on);
