#pragma once

#include <Vesk/Core/Export.h>

#include <string>

namespace Vesk {
namespace Feature {

class ImageContainer;

// Hands plug-ins decoded images by name.
class VESK_CORE_API ImageProvider {
public:
    virtual ~ImageProvider();
    // A new image the caller owns (release it with releaseImage), or null.
    virtual ImageContainer* getImage(std::string const& name, int hint) = 0;
    virtual void releaseImage(ImageContainer* image) = 0;
};

// Reads images from files: the name is a file path.
class VESK_CORE_API ImageProviderImpl : public ImageProvider {
public:
    ImageProviderImpl();
    ImageProviderImpl(ImageProviderImpl const& other);
    ImageProviderImpl& operator=(ImageProviderImpl const& other);
    ~ImageProviderImpl() override;

    ImageContainer* getImage(std::string const& name, int hint) override;
    void releaseImage(ImageContainer* image) override;
};

} // namespace Feature
} // namespace Vesk
