#pragma once

// How a picture becomes the black and white of the title icon.

namespace lanvor {

inline constexpr int DefaultPictureThreshold = 128;

struct PictureOptions
{
    int threshold = DefaultPictureThreshold; // 0-255: a luminance below it is black
    bool dither = false;                     // Floyd-Steinberg error diffusion
    bool invert = false;                     // light and dark of the picture swapped

    bool operator==(const PictureOptions &) const = default;
};

} // namespace lanvor
