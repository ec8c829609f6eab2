// Test stand-ins for decoded images and PDF pages.
#ifndef QUOR_SERVICES_TESTING_FAKEIMAGES_H
#define QUOR_SERVICES_TESTING_FAKEIMAGES_H

#include <gmock/gmock.h>

#include <cstdint>
#include <memory>

#include "graphics/AbstractGraphics.h"
#include "services/PdfDocument.h"

namespace quor {
namespace testing {

// A decoded image of a size, holding no memory; its pixel size is the size truncated.
class SizedImage : public __AbstractImage {
public:
    SizedImage(float width = 10, float height = 10) : m_width(width), m_height(height) {}
    float getWidth() const override { return m_width; }
    float getHeight() const override { return m_height; }
    int32_t getPixelWidth() const override { return static_cast<int32_t>(m_width); }
    int32_t getPixelHeight() const override { return static_cast<int32_t>(m_height); }
    int64_t getMemoryUsage() const override { return 0; }
    int64_t getGPUMemoryUsage() const override { return 0; }
    int64_t releaseMemory() override { return 0; }

private:
    float m_width;
    float m_height;
};

class FakePdfPage : public PdfPage {
public:
    MOCK_METHOD(std::shared_ptr<__AbstractImage>, render, (int32_t, int32_t, float, const Rectangle &), (override));
};

}  // namespace testing
}  // namespace quor

#endif
