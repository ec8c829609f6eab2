// One GL texture name with its size and pixel format. Always held by boost::shared_ptr;
// the last holder must release it on a thread whose current context shares the name, since
// the destructor deletes the name in the current context.
#pragma once

#include "GLWorks/Export.h"
#include "GLWorks/NotCopyable.h"

namespace GLWorks {

class GLWORKS_API GLTexture : public NotCopyable {
public:
    GLTexture(unsigned int name, int width, int height, unsigned int pixelFormat);
    virtual ~GLTexture();

    virtual unsigned int getName() const;
    virtual int getWidth() const;
    virtual int getHeight() const;
    // The GL format enum the pixels were uploaded with.
    virtual unsigned int getPixelFormat() const;

private:
    unsigned int m_name;
    int m_width;
    int m_height;
    unsigned int m_pixelFormat;
};

} // namespace GLWorks
