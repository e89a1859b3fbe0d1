#pragma once

#include "core/model/enum_names.h"

namespace qv {

// The sizes of generated images; the image request sends the value name.
enum class ImageSize { s1, s2, s3, s4, s5, s6, sz };

template <>
struct EnumNames<ImageSize> {
    static constexpr std::array<std::string_view, 7> names{"s1", "s2", "s3", "s4", "s5", "s6", "sz"};
};

struct ImageDimensions {
    int width;
    int height;
};

// Width and height in pixels.
constexpr ImageDimensions imageSizeDimensions(ImageSize size)
{
    constexpr ImageDimensions table[] = {{1024, 1024}, {512, 512}, {1280, 768}, {640, 384},
                                         {768, 1280},  {384, 640}, {1173, 640}};
    return table[static_cast<int>(size)];
}

} // namespace qv
