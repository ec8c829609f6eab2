#pragma once

#include <Vesk/Core/Export.h>
#include <Vesk/Types/Color.h>
#include <Vesk/Types/Dimension2D.h>

#include <boost/shared_ptr.hpp>

#include <cstdint>

namespace Vesk {
namespace Core {

class PluginContainer;

// A framebuffer whose colour attachment is a texture. Made, used and destroyed on the thread
// whose GL context is current. Not copyable: the buffer owns its GL objects.
class VESK_CORE_API OffscreenBuffer {
public:
    // Creates and clears the framebuffer and leaves it bound; throws std::range_error when
    // width or height is 0 (nothing is created then).
    OffscreenBuffer(int width, int height, Types::Color const& clearColor, bool withDepth);
    // Binds framebuffer 0 and deletes the GL objects.
    ~OffscreenBuffer();
    OffscreenBuffer(OffscreenBuffer const&) = delete;
    OffscreenBuffer& operator=(OffscreenBuffer const&) = delete;

    // The next draws go into the texture.
    void activate() const;
    unsigned int getTextureID() const;
    Types::Dimension2D getDimension();

private:
    uint32_t m_texture;
    uint32_t m_depthRenderbuffer;
    uint32_t m_framebuffer;
    int32_t m_width;
    int32_t m_height;
    bool m_hasDepth;
};

// One stage of a frame: its root container and, for every stage but the last, the buffer it
// is drawn into.
class VESK_CORE_API RenderingStage {
public:
    RenderingStage();
    RenderingStage(RenderingStage const& other);
    RenderingStage& operator=(RenderingStage const& other);
    virtual ~RenderingStage();

    // Throws std::logic_error "OffscreenBuffer not defined" without a buffer.
    virtual void activate();
    virtual unsigned int getTextureID();
    // Replaces the buffer by a new one without depth; a failure leaves the stage without one.
    virtual void initOffscreenBuffer(unsigned int width, unsigned int height, Types::Color const& clearColor);
    virtual boost::shared_ptr<OffscreenBuffer> getOffscreenBuffer();
    virtual void setOffscreenBuffer(boost::shared_ptr<OffscreenBuffer> buffer);
    virtual bool isOffscreenDefined();
    virtual void releaseOffscreenBuffer();
    virtual boost::shared_ptr<PluginContainer> getRootContainer();

private:
    boost::shared_ptr<OffscreenBuffer> m_offscreenBuffer;
    boost::shared_ptr<PluginContainer> m_rootContainer;
};

} // namespace Core
} // namespace Vesk
