// The natural fill's shuffle draws its swap partners with a block-wise Mersenne twister and its own
// bounded draw; both must give exactly the numbers of std::mt19937 and std::uniform_int_distribution.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

#include "generator/shuffle_partners.h"

namespace {

TEST(BlockMt19937, BlocksAreTheEngineOutput) {
  for (const std::uint32_t seed : {0u, 1u, 5489u, 0xFFFFFFFFu}) {
    BlockMt19937 blocks(seed);
    std::mt19937 engine(seed);
    for (int block = 0; block < 3; ++block) {
      const std::uint32_t* words = blocks.nextBlock();
      for (int k = 0; k < BlockMt19937::kWords; ++k) {
        ASSERT_EQ(words[k], engine()) << "seed " << seed << " block " << block << " word " << k;
      }
    }
  }
}

struct PartnerRun {
  const char* name;
  std::uint32_t seed;
  std::size_t first;
  std::size_t count;
  // The run is drawn in two calls split here, which must continue the sequence.
  std::size_t split;
};

void PrintTo(const PartnerRun& run, std::ostream* os) { *os << run.name; }

class ShufflePartnersTest : public ::testing::TestWithParam<PartnerRun> {};

TEST_P(ShufflePartnersTest, SameDrawsAsTheStandardDistribution) {
  const PartnerRun& run = GetParam();
  ShufflePartners partners(run.seed);
  std::vector<std::uint32_t> drawn(run.count);
  partners.draw(drawn.data(), run.first, run.first + run.split);
  partners.draw(drawn.data() + run.split, run.first + run.split, run.first + run.count);

  std::mt19937 engine(run.seed);
  std::uniform_int_distribution<std::size_t> pick;
  using Range = std::uniform_int_distribution<std::size_t>::param_type;
  for (std::size_t k = 0; k < run.count; ++k) {
    const std::size_t i = run.first + k;
    ASSERT_EQ(drawn[k], pick(engine, Range(0, i))) << "element " << i;
  }
}

// Small ranges as at the start of every shuffle; ranges around 2^31, where just above it about half the
// words are redrawn, and near 2^32, where nearly every draw works out its rejection bound.
INSTANTIATE_TEST_SUITE_P(Runs, ShufflePartnersTest,
                         ::testing::Values(PartnerRun{"FromOne", 11u, 1, 70000, 4097},
                                           PartnerRun{"FromOneOtherSeed", 987654321u, 1, 5000, 1},
                                           PartnerRun{"NearHalfRange", 3u, (std::size_t{1} << 31) - 3000,
                                                      6000, 2999},
                                           PartnerRun{"NearFullRange", 4u, 0xFFFFFFFEu - 4000, 4000, 1500}),
                         [](const ::testing::TestParamInfo<PartnerRun>& info) { return info.param.name; });

}  // namespace
