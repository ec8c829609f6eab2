/*
 * Stores a colour as four float channels, nominally 0 to 1, and converts them to and from bytes.
 * The byte getters share one clamping conversion, and the packed 32-bit forms are built from those
 * getters.
 */
#include <Vesk/Types/Color.h>

#include <cmath>

namespace Vesk {
namespace Types {

namespace {
// Channels closer than the float epsilon (2^-23) count as equal.
float const kChannelEpsilon = 1.1920928955078125e-07f;

unsigned char channelByte(float channel)
{
    float const scaled = std::floor(channel * 256.0f);
    // NaN and values below 0 give 0 (a negative float has no unsigned char value).
    if (!(scaled >= 0.0f))
        return 0;
    return static_cast<unsigned char>(scaled < 255.0f ? scaled : 255.0f);
}
} // namespace

Color const Color::s_black(0.0f, 0.0f, 0.0f, 1.0f);
Color const Color::s_white(1.0f, 1.0f, 1.0f, 1.0f);
Color const Color::s_red(1.0f, 0.0f, 0.0f, 1.0f);
Color const Color::s_green(0.0f, 1.0f, 0.0f, 1.0f);
Color const Color::s_blue(0.0f, 0.0f, 1.0f, 1.0f);

Color::Color(unsigned char red, unsigned char green, unsigned char blue, unsigned char alpha)
    : m_red(red / 255.0f), m_green(green / 255.0f), m_blue(blue / 255.0f), m_alpha(alpha / 255.0f)
{
}

Color::Color(float red, float green, float blue, float alpha)
    : m_red(red), m_green(green), m_blue(blue), m_alpha(alpha)
{
}

Color::~Color() {}

Color& Color::operator=(Color const& other)
{
    m_red = other.m_red;
    m_green = other.m_green;
    m_blue = other.m_blue;
    m_alpha = other.m_alpha;
    return *this;
}

// The comparison is strict, so a NaN channel makes a colour unequal even to itself.
bool Color::operator==(Color const& other) const
{
    return std::fabs(m_red - other.m_red) < kChannelEpsilon
        && std::fabs(m_green - other.m_green) < kChannelEpsilon
        && std::fabs(m_blue - other.m_blue) < kChannelEpsilon
        && std::fabs(m_alpha - other.m_alpha) < kChannelEpsilon;
}

bool Color::operator!=(Color const& other) const { return !(*this == other); }

unsigned char Color::getRedAsUInt8() const { return channelByte(m_red); }
unsigned char Color::getGreenAsUInt8() const { return channelByte(m_green); }
unsigned char Color::getBlueAsUInt8() const { return channelByte(m_blue); }
unsigned char Color::getAlphaAsUInt8() const { return channelByte(m_alpha); }

// The order names the bytes from the most significant down. Opaque red is 0xFF0000FF as RGBA and
// 0xFFFF0000 as ARGB.
uint32_t Color::get32BitRepresentation(ByteOrder order) const
{
    // Widened to unsigned 32 bits first, because a channel of 128 or more shifted left by 24 would
    // not fit a signed int.
    uint32_t const r = getRedAsUInt8();
    uint32_t const g = getGreenAsUInt8();
    uint32_t const b = getBlueAsUInt8();
    uint32_t const a = getAlphaAsUInt8();
    switch (order) {
    case RGBA:
        return r << 24 | g << 16 | b << 8 | a;
    case BGRA:
        return b << 24 | g << 16 | r << 8 | a;
    case ARGB:
        return a << 24 | r << 16 | g << 8 | b;
    case ABGR:
        return a << 24 | b << 16 | g << 8 | r;
    }
    return 0;
}

} // namespace Types
} // namespace Vesk
