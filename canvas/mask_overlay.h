#pragma once

#include <QImage>
#include <opencv2/core.hpp>

// The overlay colours of the mask labels, written into overlay (ARGB32, the mask's size) inside area.
void renderMaskOverlay(const cv::Mat& mask, QImage& overlay, const cv::Rect& area);

// The smallest rectangle that holds every pixel where overlay (ARGB32, the mask's size) does not show
// the colour of the mask's label; empty when it shows the whole mask.
cv::Rect staleArea(const cv::Mat& mask, const QImage& overlay);
