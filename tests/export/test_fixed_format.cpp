// The writers format numbers with their own integer routine; it must give exactly the bytes of the
// C locale's QLocale::toString and of QString::asprintf.
#include <gtest/gtest.h>

#include <QLocale>
#include <QString>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "export/writer_support.h"

namespace {

QByteArray fast(float v, int precision) {
  QByteArray out;
  export_detail::appendFixed(out, v, precision);
  return out;
}

// Each value is checked at 2 and 3 decimals. asprintf is held to the same expected bytes, so the
// test also fails if the two Qt routines ever disagree. ASSERT_EQ returns only from this helper,
// so the caller's loop goes on to the next value.
void expectSameAsQt(float v) {
  const QLocale c = QLocale::c();
  for (int precision : {2, 3}) {
    // Widening a float to double is exact, so the reference formats the float's own binary value.
    const QByteArray expected = c.toString(double(v), 'f', precision).toLatin1();
    ASSERT_EQ(fast(v, precision), expected) << "value " << double(v) << " precision " << precision;
    ASSERT_EQ(QString::asprintf("%.*f", precision, double(v)).toLatin1(), expected)
        << "value " << double(v) << " precision " << precision;
  }
}

TEST(FixedFormat, HalvesZerosAndEdgesMatchQt) {
  std::vector<float> values = {0.0f,
                               -0.0f,
                               0.125f,
                               -0.125f,
                               0.375f,
                               2.5f,
                               0.0625f,
                               0.0005f,
                               -0.0005f,
                               0.00049999f,
                               -0.0001f,
                               0.005f,
                               0.015f,
                               1.0f,
                               -1.0f,
                               9.995f,
                               99.995f,
                               999999.94f,
                               8388608.0f,
                               16777217.0f,
                               1e8f,
                               9.9999994e8f,
                               1e9f,
                               -1e9f,
                               3.4e38f,
                               -3.4e38f,
                               std::numeric_limits<float>::denorm_min(),
                               std::numeric_limits<float>::min(),
                               std::numeric_limits<float>::infinity(),
                               -std::numeric_limits<float>::infinity(),
                               std::numeric_limits<float>::quiet_NaN()};
  // Exact halves at the third and fourth decimal and at the binary fractions a float can hold.
  for (int k = -4000; k <= 4000; ++k) {
    // k / 8 steps by 0.125, so every odd k is an exact tie at the third decimal (0.125 at
    // precision 2). k / 16 gives ties at the fourth decimal, such as 0.0625 at precision 3.
    values.push_back(float(k) / 8.0f);
    values.push_back(float(k) / 16.0f);
    // k / 2048 covers finer binary fractions, while k * 0.0005f lands near decimal ties that a
    // float cannot hold exactly.
    values.push_back(float(k) / 2048.0f);
    values.push_back(float(k) * 0.0005f);
  }
  for (float v : values) expectSameAsQt(v);
}

TEST(FixedFormat, RandomValuesAcrossMagnitudesMatchQt) {
  // A fixed seed keeps the sequence, and any failing value, the same on every run.
  std::mt19937 rng(2024);
  std::uniform_real_distribution<float> mantissa(-1.0f, 1.0f);
  // Scaling a mantissa in (-1, 1) by 2^-30 to 2^33 spreads magnitudes from below 1e-9 up to about
  // 8.6e9.
  std::uniform_int_distribution<int> exponent(-30, 33);
  std::uniform_int_distribution<std::uint32_t> bits;
  for (int i = 0; i < 100000; ++i) {
    expectSameAsQt(std::ldexp(mantissa(rng), exponent(rng)));
    // Arbitrary bit patterns: denormals, huge values and infinities.
    const std::uint32_t b = bits(rng);
    float v;
    std::memcpy(&v, &b, sizeof v);
    // NaN bit patterns are skipped here, and the first test covers quiet NaN.
    if (!std::isnan(v)) expectSameAsQt(v);
  }
  // Typical design coordinates: pixels divided by a scale.
  std::uniform_real_distribution<float> pixel(0.0f, 8000.0f);
  // Quotients of pixels in 0 to 8000 by scales in 0.5 to 40 reach up to 16000, with many digits
  // after the point.
  std::uniform_real_distribution<float> scale(0.5f, 40.0f);
  for (int i = 0; i < 100000; ++i) expectSameAsQt(pixel(rng) / scale(rng));
}

}  // namespace
