#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace tessaly::imaging {

// The TIFF structure of an Exif block (what follows "Exif\0\0"); offsets in it count from its first byte. Every
// read is checked against its end, so a wrong offset gives no value rather than a read outside the block.
class TiffBytes {
   public:
    TiffBytes(std::span<const std::uint8_t> bytes, bool bigEndian) : mBytes(bytes), mBigEndian(bigEndian) {}

    [[nodiscard]] std::size_t size() const { return mBytes.size(); }

    [[nodiscard]] std::optional<std::uint16_t> u16(std::size_t offset) const {
        const std::optional<std::uint32_t> value = read(offset, 2);
        return value ? std::optional<std::uint16_t>(static_cast<std::uint16_t>(*value)) : std::nullopt;
    }

    [[nodiscard]] std::optional<std::uint32_t> u32(std::size_t offset) const { return read(offset, 4); }

    [[nodiscard]] std::optional<std::uint8_t> u8(std::size_t offset) const {
        return offset < mBytes.size() ? std::optional<std::uint8_t>(mBytes[offset]) : std::nullopt;
    }

   private:
    [[nodiscard]] std::optional<std::uint32_t> read(std::size_t offset, std::size_t length) const {
        if (offset > mBytes.size() || mBytes.size() - offset < length) {
            return std::nullopt;
        }
        std::uint32_t value = 0;
        for (std::size_t i = 0; i < length; ++i) {
            const std::uint32_t byte = mBytes[offset + (mBigEndian ? i : length - 1 - i)];
            value = (value << 8) | byte;
        }
        return value;
    }

    std::span<const std::uint8_t> mBytes;
    bool mBigEndian;
};

}  // namespace tessaly::imaging
