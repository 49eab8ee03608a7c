// Row text: the same digits a default-formatted stream writes, and the shortest round trip.
#include "results/number_format.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cstdint>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace quorvane {
namespace {

// formatDouble returns the end of what it wrote, so the string is built from that range and no
// terminating null is needed. The longest text asked for in these tests, twelve digits with sign,
// point and exponent, fits well inside 32 characters.
std::string format(double value, int digits) {
  char text[32];
  return std::string(text, formatDouble(text, value, Precision{digits}));
}

// Kept at six entries because the tie test picks one with random() % 6; a changed count needs that
// modulus changed too.
constexpr double kStepPrices[] = {
    1.0, 1.4142135623730951, 2.8284271247461903, 4.000000000000001, 1599.9999999999998, 2262.7416997969517};

// A fresh stream has precision 6 and no format flags set, so nothing left from an earlier value
// can alter the text.
std::string streamed(double value) {
  std::ostringstream out;
  out << value;
  return out.str();
}

TEST(FormatDouble, KnownValues) {
  const struct {
    double value;
    const char* text;
  } cases[] = {{1599.9999999999998, "1600"},
               {2.8284271247461903, "2.82843"},
               {0.0, "0"},
               {-1.0, "-1"},
               {2262.7416997969517, "2262.74"},
               {1e6, "1e+06"},
               {7.0710678118654755, "7.07107"},
               {123456.5, "123456"},
               {999999.5, "1e+06"}};
  for (const auto& c : cases) EXPECT_EQ(format(c.value, 6), c.text);
}

TEST(FormatDouble, MatchesTheStreamDefaultOnRandomCosts) {
  std::mt19937_64 random(7);
  std::uniform_real_distribution<double> magnitude(-3.0, 9.0);
  for (int i = 0; i < 20000; ++i) {
    // Drawing the exponent evenly gives small costs as much weight as large ones; drawing the
    // value itself would put nearly all of them close to 1e9.
    const double value = std::pow(10.0, magnitude(random));
    ASSERT_EQ(format(value, 6), streamed(value)) << std::hexfloat << value;
  }
}

std::string reference(double value, int digits) {
  char text[64];
  return std::string(text, std::to_chars(text, text + sizeof text, value, std::chars_format::general, digits).ptr);
}

TEST(FormatDouble, SameTextAsToCharsAcrossMagnitudesAndDigits) {
  std::mt19937_64 random(11);
  std::uniform_real_distribution<double> magnitude(-7.0, 20.0);
  std::uniform_int_distribution<int> digits(1, 12);
  for (int i = 0; i < 300000; ++i) {
    // The range crosses both switches to exponent form: below 1e-4, and where the exponent reaches
    // the digit count. One value in five is negative.
    const double value = std::pow(10.0, magnitude(random)) * (i % 5 == 0 ? -1.0 : 1.0);
    const int d = digits(random);
    ASSERT_EQ(format(value, d), reference(value, d)) << std::hexfloat << value << " digits " << d;
  }
}

TEST(FormatDouble, SameTextAsToCharsAtRoundingTiesAndBoundaries) {
  // Exact binary ties (x.5 at the last digit), values a hair either side of
  // them, powers of ten and their neighbours, and sums of step prices.
  std::vector<double> values = {0.5,
                                2.5,
                                1234565.0,
                                1234575.0,
                                0.000125,
                                1e-4,
                                9.9999949999999e-5,
                                999999.5,
                                9999995.0,
                                99999.95,
                                0.1,
                                0.09999999999,
                                1e15,
                                1e17,
                                1e18,
                                123456789012.0,
                                1.0000005,
                                4.000000000000001,
                                2262.7416997969517};
  for (int e = -5; e <= 19; ++e) {
    const double p = std::pow(10.0, e);
    values.push_back(p);
    // The neighbour below a power of ten must carry into a new digit: just under 1e6 rounds up to
    // 1e+06 at six digits.
    values.push_back(std::nextafter(p, 0.0));
    values.push_back(std::nextafter(p, INFINITY));
  }
  for (int k = 1; k < 2000; ++k) {
    // With k = 12 the value is 12500, halfway at two digits: it goes to the even 1.2e+04, while
    // its upper neighbour must give 1.3e+04.
    const double tie = (k + 0.5) * 1000.0;  // 7 digits ending in 5
    values.push_back(tie);
    values.push_back(std::nextafter(tie, 0.0));
    values.push_back(std::nextafter(tie, INFINITY));
  }
  std::mt19937 random(5);
  for (int i = 0; i < 20000; ++i) {
    double sum = 0.0;
    // Between 0 and 59 steps are added one by one, so the sums carry accumulated rounding error;
    // no steps leaves 0.
    for (int steps = static_cast<int>(random() % 60); steps > 0; --steps) sum += kStepPrices[random() % 6];
    values.push_back(sum);
  }
  for (const double value : values) {
    for (const int d : {1, 2, 5, 6, 7, 9}) {
      ASSERT_EQ(format(value, d), reference(value, d)) << std::hexfloat << value << " digits " << d;
    }
  }
}

TEST(FormatDouble, ShortestReadsBackAsTheSameDouble) {
  for (const double value : {2.414213562373095, 1599.9999999999998, 0.1, 4.000000000000001}) {
    const std::string text = format(value, kShortestDigits);
    double back = 0.0;
    std::from_chars(text.data(), text.data() + text.size(), back);
    // Comparing the bits demands the identical double, with no tolerance for a last-bit
    // difference.
    EXPECT_EQ(std::bit_cast<std::uint64_t>(back), std::bit_cast<std::uint64_t>(value)) << text;
  }
  EXPECT_EQ(format(2.414213562373095, kShortestDigits), "2.414213562373095");
}

}  // namespace
}  // namespace quorvane
