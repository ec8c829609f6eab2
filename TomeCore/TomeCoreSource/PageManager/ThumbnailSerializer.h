// Keeps thumbnails as PNG files in the open project's cache folder (".temp" below the
// current folder while no valid project is open), one file per key named after the key's
// section. The folder is looked up on every call, so it follows the project to the folder
// of a save-as. A file gets its final name only by a rename under the lock, and a reader
// checks and loads under the same lock, so no reader sees a file half written.
#ifndef TOMECORE_THUMBNAILSERIALIZER_H
#define TOMECORE_THUMBNAILSERIALIZER_H

#include <mutex>
#include <string>

#include <boost/shared_ptr.hpp>

#include "IResourceManager.h"

namespace tomecore {

class AppContext;

class ThumbnailSerializer : public ISerializer<int, IImageData> {
public:
    explicit ThumbnailSerializer(const boost::shared_ptr<AppContext> &aAppContext);
    ~ThumbnailSerializer() override;

    // The image must be a QtImageData; an empty picture writes nothing. Failures are not
    // reported: the page is rendered again when it is next asked for.
    void serialize(const int &aKey, const boost::shared_ptr<IImageData> &aImage) override;
    // Empty when the key has no file; a file that cannot be loaded gives an empty picture.
    boost::shared_ptr<IImageData> deserialize(const int &aKey) override;

    // The name of the key's section when that is one plain file name, else the key in
    // decimal: a name from the book never reaches outside the folder.
    std::string getSectionName(int aKey) const;
    std::string getThumbnailFolder() const;
    // The folder, the name and ".PNG".
    std::string getThumbnailFile(int aKey) const;

private:
    boost::shared_ptr<AppContext> fAppContext;
    std::mutex fLock;
};

} // namespace tomecore

#endif
