#include "image/texture_level.h"

#include <cmath>
#include <cstring>

namespace {

constexpr int Channels = 4;

// GLU's rounding of a side to a power of two: the highest set bit, or the
// next power up when the two highest bits are set (3 x 2^k).
int NearestPower(int value)
{
    int power = 1;
    for (unsigned v = static_cast<unsigned>(value);; v >>= 1, power *= 2) {
        if (v == 1)
            return power;
        if (v == 3)
            return power * 4;
    }
}

// A picture of exactly twice the size each way: each texel the rounded mean
// of its four.
void HalvePicture(int width, int height, const uint8_t* in, uint8_t* out)
{
    const size_t row = static_cast<size_t>(width) * Channels;
    for (int y = 0; y < height / 2; ++y) {
        const uint8_t* t = in + 2 * y * row;
        for (int x = 0; x < width / 2; ++x, t += 2 * Channels)
            for (int k = 0; k < Channels; ++k)
                *out++ = static_cast<uint8_t>((t[k] + t[k + Channels] + t[k + row] + t[k + row + Channels] + 2) / 4);
    }
}

// GLU's box filter: each output texel averages the input area it covers,
// partly covered texels weighted by the share covered. Every step is single
// precision as GLU computes it; the box's edges advance by adding the
// fractional step, so they drift as GLU's do. Texels are found as GLU finds
// them, by their offset from the picture's start: a column past a row's end
// is the next row's texel there (GLU clamps the box's far row to the picture
// but not its far column), and nothing is read past the picture's last byte
// (GLU reads beyond its buffer there, always with a weight of 0 or of
// rounding size: the last column's far edge lies on the row's end).
void BoxScalePicture(int widthIn, int heightIn, const uint8_t* in, int widthOut, int heightOut, uint8_t* out)
{
    const size_t rowBytes = static_cast<size_t>(widthIn) * Channels;
    const size_t inBytes = rowBytes * static_cast<size_t>(heightIn);
    auto texel = [&](int row, int column, int k) -> float {
        const size_t at = static_cast<size_t>(row) * rowBytes + static_cast<size_t>(column) * Channels + k;
        return at < inBytes ? static_cast<float>(in[at]) : 0.0f;
    };

    const float convy = static_cast<float>(heightIn) / static_cast<float>(heightOut);
    const float convx = static_cast<float>(widthIn) / static_cast<float>(widthOut);
    const int convyInt = static_cast<int>(std::floor(convy));
    const float convyFloat = convy - static_cast<float>(convyInt);
    const int convxInt = static_cast<int>(std::floor(convx));
    const float convxFloat = convx - static_cast<float>(convxInt);
    const float area = convx * convy;

    int lowyInt = 0;
    float lowyFloat = 0;
    int highyInt = convyInt;
    float highyFloat = convyFloat;
    for (int i = 0; i < heightOut; ++i) {
        if (highyInt >= heightIn)
            highyInt = heightIn - 1;
        int lowxInt = 0;
        float lowxFloat = 0;
        int highxInt = convxInt;
        float highxFloat = convxFloat;
        for (int j = 0; j < widthOut; ++j) {
            float totals[Channels] = {0, 0, 0, 0};
            auto add = [&](int row, int column, float weight) {
                for (int k = 0; k < Channels; ++k)
                    totals[k] += texel(row, column, k) * weight;
            };
            // A row of the box: its first texel, those between, its last.
            auto addRow = [&](int row, float rowWeight) {
                add(row, lowxInt, rowWeight * (1 - lowxFloat));
                for (int l = lowxInt + 1; l < highxInt; ++l)
                    add(row, l, rowWeight);
                add(row, highxInt, rowWeight * highxFloat);
            };
            if (highyInt > lowyInt && highxInt > lowxInt) {
                addRow(lowyInt, 1 - lowyFloat);
                addRow(highyInt, highyFloat);
                // The first and last columns of the rows between. GLU's
                // pointers to them move on by a texel's bytes in every row
                // besides the row's length, so in the d-th row between they
                // stand d texels further right; the light follows them.
                for (int m = lowyInt + 1, d = 0; m < highyInt; ++m, ++d)
                    for (int k = 0; k < Channels; ++k)
                        totals[k] += texel(m, lowxInt + d, k) * (1 - lowxFloat) +
                                     texel(m, highxInt + d, k) * highxFloat;
            } else if (highyInt > lowyInt) {
                // One column, several rows.
                const float xPercent = highxFloat - lowxFloat;
                add(lowyInt, lowxInt, (1 - lowyFloat) * xPercent);
                for (int m = lowyInt + 1; m < highyInt; ++m)
                    add(m, lowxInt, xPercent);
                add(highyInt, lowxInt, xPercent * highyFloat);
            } else if (highxInt > lowxInt) {
                addRow(lowyInt, highyFloat - lowyFloat);
            } else {
                // Inside one texel.
                add(lowyInt, lowxInt, (highyFloat - lowyFloat) * (highxFloat - lowxFloat));
            }
            // The texels wholly inside (times 1, which is exact).
            for (int m = lowyInt + 1; m < highyInt; ++m)
                for (int l = lowxInt + 1; l < highxInt; ++l)
                    add(m, l, 1);

            uint8_t* texelOut = out + (static_cast<size_t>(i) * widthOut + j) * Channels;
            for (int k = 0; k < Channels; ++k) {
                // The C conversion GLU makes: truncation (the mean never
                // reaches 256).
                texelOut[k] = static_cast<uint8_t>(static_cast<int>(totals[k] / area));
            }
            lowxInt = highxInt;
            lowxFloat = highxFloat;
            highxInt += convxInt;
            highxFloat += convxFloat;
            if (highxFloat > 1) {
                highxFloat -= 1.0f;
                ++highxInt;
            }
        }
        lowyInt = highyInt;
        lowyFloat = highyFloat;
        highyInt += convyInt;
        highyFloat += convyFloat;
        if (highyFloat > 1) {
            highyFloat -= 1.0f;
            ++highyInt;
        }
    }
}

}  // namespace

TLevelSize UploadedLevelSize(int width, int height, int maxSide)
{
    TLevelSize size{NearestPower(width), NearestPower(height)};
    // GLU asks the GL whether the size fits and halves both sides until
    // it does; here a side fits when it is at most the GL's largest.
    while (size.Width > maxSide || size.Height > maxSide) {
        size.Width = size.Width > 1 ? size.Width / 2 : 1;
        size.Height = size.Height > 1 ? size.Height / 2 : 1;
    }
    return size;
}

bool UploadKeepsPicture(int width, int height, int maxSide)
{
    const TLevelSize size = UploadedLevelSize(width, height, maxSide);
    return size.Width == width && size.Height == height;
}

void UploadedLevel(int width, int height, const uint8_t* rgba, std::vector<uint8_t>& level, TLevelSize& size,
                   int maxSide)
{
    size = UploadedLevelSize(width, height, maxSide);
    level.resize(static_cast<size_t>(size.Width) * size.Height * Channels);
    if (size.Width == width && size.Height == height)
        std::memcpy(level.data(), rgba, level.size());
    else if (width == 2 * size.Width && height == 2 * size.Height)
        HalvePicture(width, height, rgba, level.data());
    else
        BoxScalePicture(width, height, rgba, size.Width, size.Height, level.data());
}
