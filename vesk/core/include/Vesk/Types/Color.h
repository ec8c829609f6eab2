#pragma once

#include <Vesk/Core/Export.h>

#include <cstdint>

namespace Vesk {
namespace Types {

// An RGBA colour, each channel a float nominally in 0..1.
class VESK_CORE_API Color {
public:
    // Channel order of a packed colour, the first-named channel in the most significant byte.
    enum ByteOrder { RGBA = 0, BGRA = 1, ARGB = 2, ABGR = 3 };

    static Color const s_black;
    static Color const s_white;
    static Color const s_red;
    static Color const s_green;
    static Color const s_blue;

    // Each byte divided by 255.
    Color(unsigned char red, unsigned char green, unsigned char blue, unsigned char alpha);
    // Stored as given, without clamping.
    Color(float red, float green, float blue, float alpha);
    Color(Color const& other) = default;
    ~Color();
    Color& operator=(Color const& other);

    // Equal when every channel differs by less than the float epsilon.
    bool operator==(Color const& other) const;
    bool operator!=(Color const& other) const;

    float getRed() const { return m_red; }
    float getGreen() const { return m_green; }
    float getBlue() const { return m_blue; }
    float getAlpha() const { return m_alpha; }

    // floor(channel * 256), capped at 255; a channel below 0 gives 0.
    unsigned char getRedAsUInt8() const;
    unsigned char getGreenAsUInt8() const;
    unsigned char getBlueAsUInt8() const;
    unsigned char getAlphaAsUInt8() const;

    // The four channel bytes packed in the given order; 0 for an order outside ByteOrder.
    uint32_t get32BitRepresentation(ByteOrder order) const;

private:
    float m_red;
    float m_green;
    float m_blue;
    float m_alpha;
};

} // namespace Types
} // namespace Vesk
