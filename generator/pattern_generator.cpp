#include "generator/pattern_generator.h"

std::vector<float> PatternGenerator::generate(const cv::Mat&, const cv::Mat&, const PatternParams&,
                                              const std::vector<float>&) {
  return {};
}
