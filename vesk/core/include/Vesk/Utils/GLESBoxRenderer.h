#pragma once

#include <Vesk/Core/Export.h>

#include <boost/shared_ptr.hpp>

namespace GLWorks {
class GLTexture;
}

namespace Vesk {
namespace Core {
class GLSLProgram;
}
namespace Feature {
class ImageContainer;
}

namespace Utils {

// Draws a texture over the whole current viewport with premultiplied-alpha blending, from a
// table of textures filled from decoded images or from a texture made elsewhere. Everything
// runs on the thread that has the GL context current: initGC once, then any number of loads
// and draws, then finalizeGC before the context goes. The viewport and scissor box are the
// caller's; no program, buffer or texture stays bound after an operation. Not copyable: the
// renderer owns its GL objects.
class VESK_CORE_API GLESBoxRenderer {
public:
    GLESBoxRenderer();
    ~GLESBoxRenderer();
    GLESBoxRenderer(GLESBoxRenderer const&) = delete;
    GLESBoxRenderer& operator=(GLESBoxRenderer const&) = delete;

    // Builds the program, the quad buffer and textureCount texture names. A program build
    // failure throws GLESException.
    virtual void initGC(unsigned int textureCount);
    // Releases the GL objects, the texture table and the program.
    virtual void finalizeGC();
    // Draws the GL texture the texture object names.
    virtual void draw(boost::shared_ptr<GLWorks::GLTexture> texture);
    // Draws texture slot index. Throws GLESException for an index at or above the count.
    virtual void draw(unsigned long long index);
    // Uploads 4-byte RGBA pixels, rows packed, top row first, into texture slot index. Throws
    // GLESException for a missing image, one of another pixel size, or an index at or above
    // the count.
    virtual void loadImageToGPU(Feature::ImageContainer* image, unsigned long long index);

private:
    static int const NUM_VERTICES = 4;
    static int const VERTEX_STRIDE = 5;
    static int const MODEL_SCALEX_IDX = 0;
    static int const MODEL_SCALEY_IDX = 5;
    static int const MODEL_SCALEZ_IDX = 10;
    static int const MODEL_MOVEX_IDX = 12;
    static int const MODEL_MOVEY_IDX = 13;
    static int const MODEL_HOMOG_IDX = 15;
    static float const kInitialVertices[NUM_VERTICES][VERTEX_STRIDE];

    void setupModelView();
    void setupVBOs();
    void activateVBOs();
    void deactivateVBOs();
    void drawInternal(int textureName);
    unsigned int textureAt(unsigned long long index) const;

    unsigned int m_textureCount;
    Core::GLSLProgram* m_program;
    float m_vertices[NUM_VERTICES][VERTEX_STRIDE];
    float m_modelMatrix[16];
    int m_modelViewLocation;
    unsigned int m_vertexBuffer;
    int m_vertexLocation;
    int m_texCoordLocation;
    int m_textureLocation;
    unsigned int* m_textures;
};

} // namespace Utils
} // namespace Vesk
