// The host's pbuffer for tests that look at what a view presents: each presentation is read
// back and kept as the last picture (rows from the top), and presentations are counted.
#ifndef QUOR_ADAPTER_TEST_READBACKPBUFFER_H
#define QUOR_ADAPTER_TEST_READBACKPBUFFER_H

#include <GLES2/gl2.h>

#include <cstdint>
#include <mutex>
#include <utility>
#include <vector>

#include "HostPbufferContext.h"
#include "PdfPictures.h"

namespace quor_adapter_test {

class ReadBackPbuffer : public folimor_test::HostPbufferContext {
public:
    ReadBackPbuffer(int width, int height) : HostPbufferContext(width, height), m_width(width), m_height(height) {}

    // The base declares this const, which is why the picture, the count and the mutex are mutable.
    bool display() const override
    {
        std::vector<uint8_t> rgba(size_t(m_width) * m_height * 4);
        // Selects the default framebuffer for the read; the binding is left there, not restored.
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        // Read before the base class presents. RGBA bytes make each row a multiple of four long,
        // so the default pack alignment adds no padding.
        glReadPixels(0, 0, m_width, m_height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        folimor_test::Picture picture;
        picture.width = m_width;
        picture.height = m_height;
        picture.rgb.resize(size_t(m_width) * m_height * 3);
        // GL hands over the bottom row first, so rows are flipped: with a height of 4, row 0 comes
        // from row 3. Alpha is dropped.
        for (int y = 0; y < m_height; ++y)
            for (int x = 0; x < m_width; ++x)
                for (int c = 0; c < 3; ++c)
                    picture.rgb[(size_t(y) * m_width + x) * 3 + c] =
                        rgba[(size_t(m_height - 1 - y) * m_width + x) * 4 + c];
        {
            // Picture and count change under one lock, so whoever sees a new count gets that
            // picture or a newer one.
            std::lock_guard<std::mutex> hold(m_mutex);
            m_last = std::move(picture);
            ++m_frames;
        }
        return HostPbufferContext::display();
    }
    folimor_test::Picture last() const
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        return m_last;
    }
    int frames() const
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        return m_frames;
    }

private:
    int const m_width;
    int const m_height;
    mutable std::mutex m_mutex;
    mutable folimor_test::Picture m_last;
    mutable int m_frames = 0;
};

}  // namespace quor_adapter_test

#endif
