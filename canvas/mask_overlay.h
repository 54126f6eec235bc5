#pragma once

#include <QImage>
#include <opencv2/core.hpp>

// The overlay colours of the mask labels, written into overlay (ARGB32, the mask's size) inside area.
void renderMaskOverlay(const cv::Mat& mask, QImage& overlay, const cv::Rect& area);

// The smallest rectangle that holds every pixel where two single-byte masks of one size differ; empty
// when they are equal.
cv::Rect changedArea(const cv::Mat& before, const cv::Mat& after);
