#pragma once

// The brightness step's vector paths, each in its own file compiled for its instruction set, behind the portable
// one in brightness.cpp, which chooses among them by what the processor has. Inside imaging only.

#include <array>
#include <cstddef>
#include <cstdint>

#if defined(__x86_64__) && defined(__GNUC__)
#define TESSALY_BRIGHTNESS_AVX2 1
#endif

namespace tessaly::imaging::detail {

// One pixel at a time in double, every intermediate rounded to float as the definition rounds it; also the tail
// of the vector loops.
void adjustPixelsScalar(const std::uint32_t* source, std::uint32_t* destination, std::size_t count, int step);

#ifdef TESSALY_BRIGHTNESS_AVX2
// The new value per largest channel and step, which the vector loops read instead of dividing (each a float).
struct BrightnessTables {
    std::array<std::array<float, 256>, 2> value{};  // [0] darker, [1] brighter
};

[[nodiscard]] const BrightnessTables& brightnessTables();

// Eight pixels at a time (brightness_avx2.cpp) and sixteen (brightness_avx512.cpp), with the bytes of
// adjustPixelsScalar. Called only where the processor has the instructions.
void adjustPixelsAvx2(const std::uint32_t* source, std::uint32_t* destination, std::size_t count, int step);
void adjustPixelsAvx512(const std::uint32_t* source, std::uint32_t* destination, std::size_t count, int step);
#endif

}  // namespace tessaly::imaging::detail
