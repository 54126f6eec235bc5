#include "generator/shuffle_partners.h"

#include <cstring>

namespace {

using Words = std::uint32_t __attribute__((vector_size(16)));

Words load(const std::uint32_t* p) {
  Words v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

void store(std::uint32_t* p, const Words& v) { std::memcpy(p, &v, sizeof v); }

// The new value of a state word from its own upper bit, the next word's lower bits and the word `far`.
template <typename W>
W mix(W upper, W lower, W far) {
  const W y = (upper & 0x80000000u) | (lower & 0x7fffffffu);
  return far ^ (y >> 1) ^ (-(y & 1u) & 0x9908b0dfu);
}

}  // namespace

BlockMt19937::BlockMt19937(std::uint32_t seed) {
  state_[0] = seed;
  for (int i = 1; i < kWords; ++i) {
    state_[i] = 1812433253u * (state_[i - 1] ^ (state_[i - 1] >> 30)) + static_cast<std::uint32_t>(i);
  }
}

const std::uint32_t* BlockMt19937::nextBlock() {
  twist();
  for (int k = 0; k < kWords; k += 4) {
    Words z = load(state_ + k);
    z ^= z >> 11;
    z ^= (z << 7) & 0x9d2c5680u;
    z ^= (z << 15) & 0xefc60000u;
    z ^= z >> 18;
    store(out_ + k, z);
  }
  return out_;
}

// Word k takes the word 397 places on (wrapping round), which the first 227 words read before it changes
// and the rest after; four consecutive words at a time where none of the four reads one of the others.
void BlockMt19937::twist() {
  constexpr int kShift = 397;
  constexpr int kFirst = kWords - kShift;
  constexpr int kFirstVectors = kFirst / 4 * 4;
  static_assert((kWords - 1 - kFirst) % 4 == 0, "the second run is whole vectors");
  for (int k = 0; k < kFirstVectors; k += 4) {
    store(state_ + k, mix(load(state_ + k), load(state_ + k + 1), load(state_ + k + kShift)));
  }
  for (int k = kFirstVectors; k < kFirst; ++k) state_[k] = mix(state_[k], state_[k + 1], state_[k + kShift]);
  for (int k = kFirst; k < kWords - 1; k += 4) {
    store(state_ + k, mix(load(state_ + k), load(state_ + k + 1), load(state_ + k - kFirst)));
  }
  state_[kWords - 1] = mix(state_[kWords - 1], state_[0], state_[kShift - 1]);
}

void ShufflePartners::draw(std::uint32_t* out, std::size_t first, std::size_t last) {
  for (std::size_t i = first; i < last; ++i) {
    const auto range = static_cast<std::uint32_t>(i + 1);
    std::uint64_t product = std::uint64_t{word()} * range;
    auto low = static_cast<std::uint32_t>(product);
    if (low < range) {
      const std::uint32_t threshold = (0u - range) % range;
      while (low < threshold) {
        product = std::uint64_t{word()} * range;
        low = static_cast<std::uint32_t>(product);
      }
    }
    *out++ = static_cast<std::uint32_t>(product >> 32);
  }
}
