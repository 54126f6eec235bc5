#pragma once

#include <cstddef>
#include <cstdint>

// std::mt19937's output, 624 words at a time: the twist and the tempering run over vectors of four words,
// which the engine's one-word calls cannot.
class BlockMt19937 {
 public:
  static constexpr int kWords = 624;

  explicit BlockMt19937(std::uint32_t seed);

  // The next 624 outputs, valid until the next call.
  const std::uint32_t* nextBlock();

 private:
  void twist();

  std::uint32_t state_[kWords];
  std::uint32_t out_[kWords];
};

// The swap partners of std::shuffle's long-list branch in libstdc++ with a std::mt19937 seeded with `seed`:
// for element i (from 1 on), a std::uniform_int_distribution draw from [0, i], which off a 32-bit engine
// is Lemire's multiply and reject (one engine word nearly always).
class ShufflePartners {
 public:
  explicit ShufflePartners(std::uint32_t seed) : engine_(seed) {}

  // Draws the partners of elements first to last - 1 in turn into out[0], out[1], ...; each index must
  // fit 32 bits. A run of calls continues the sequence.
  void draw(std::uint32_t* out, std::size_t first, std::size_t last);

 private:
  std::uint32_t word() {
    if (next_ == BlockMt19937::kWords) {
      block_ = engine_.nextBlock();
      next_ = 0;
    }
    return block_[next_++];
  }

  BlockMt19937 engine_;
  const std::uint32_t* block_ = nullptr;
  int next_ = BlockMt19937::kWords;
};
