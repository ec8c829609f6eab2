/*
 * Stores thumbnails as files and reads them back. Both directions build the path from the same two
 * lookups, the folder of the workspace and the name of the section, so they meet at one file.
 * Writing goes through a temporary file that is then renamed, and fLock covers that rename and the
 * whole of a read, but not the slow encoding.
 */
#include "ThumbnailSerializer.h"

#include "AppContext.h"
#include "IWorkspace.h"
#include "PathUtil.h"
#include "QtImageData.h"
#include "SilqWorkspaceBook.h"

namespace tomecore {

namespace {

const char *const kTempFolder = ".temp";
const char *const kExtension = ".PNG";
// Leaves room for the extension within the usual 255-byte limit of a file name.
const std::size_t kMaxNameLength = 200;

bool isPlainFileName(const std::string &aName)
{
    if (aName.empty() || aName.size() > kMaxNameLength || aName == "." || aName == "..")
        return false;
    if (pathutil::containsInvalidFileNameChars(aName))
        return false;
    // The loop variable is unsigned so that UTF-8 bytes from 0x80 up stay large; as signed chars
    // they would be negative, fall below 0x20 and rule out accented names.
    for (unsigned char c : aName)
        if (c < 0x20 || c == 0x7f)
            return false;
    return true;
}

std::string inFolder(const std::string &aFolder, const std::string &aName)
{
    return aFolder + '/' + aName + kExtension;
}

} // namespace

ThumbnailSerializer::ThumbnailSerializer(const boost::shared_ptr<AppContext> &aAppContext) : fAppContext(aAppContext)
{
}

ThumbnailSerializer::~ThumbnailSerializer() {}

std::string ThumbnailSerializer::getThumbnailFolder() const
{
    std::string folder = kTempFolder;
    boost::shared_ptr<IWorkspace> workspace = fAppContext ? fAppContext->getWorkspace() : boost::shared_ptr<IWorkspace>();
    std::string cache;
    if (workspace && workspace->isValid() && workspace->getCacheFolder(cache) && !cache.empty())
        folder = cache;
    return folder;
}

std::string ThumbnailSerializer::getSectionName(int aKey) const
{
    boost::shared_ptr<IWorkspace> workspace = fAppContext ? fAppContext->getWorkspace() : boost::shared_ptr<IWorkspace>();
    quorsdk::SharedPtr<silq::ISilqDigitalBook> book = getDigitalBook(workspace);
    std::string name;
    if (book && book->getSymbolName(aKey, name) == silq::kError_Success && isPlainFileName(name))
        return name;
    return std::to_string(aKey);
}

std::string ThumbnailSerializer::getThumbnailFile(int aKey) const
{
    return inFolder(getThumbnailFolder(), getSectionName(aKey));
}

void ThumbnailSerializer::serialize(const int &aKey, const boost::shared_ptr<IImageData> &aImage)
{
    boost::shared_ptr<tomeqt::QtImageData> image = boost::dynamic_pointer_cast<tomeqt::QtImageData>(aImage);
    if (!image)
        return;
    const QPixmap picture = image->getPixmap();
    if (picture.isNull())
        return;
    const std::string folder = getThumbnailFolder();
    if (!pathutil::isDirectory(folder) && pathutil::createDirectories(folder) != 0)
        return;
    std::string uuid;
    if (pathutil::generateUniqueName(uuid) != 0)
        return;
    // The temporary file lies in the target folder, so the rename does not have to cross file
    // systems, and its unique name keeps two threads writing the same key apart.
    const std::string temporary = inFolder(folder, uuid);
    if (!picture.save(QString::fromUtf8(temporary.c_str()), "PNG")) {
        // A save that fails half way can leave a partial file, which is removed here.
        pathutil::removeAll(temporary);
        return;
    }
    const std::string file = inFolder(folder, getSectionName(aKey));
    int renamed;
    {
        std::lock_guard<std::mutex> guard(fLock);
        renamed = pathutil::renamePath(temporary, file);
    }
    if (renamed != 0)
        pathutil::removeAll(temporary);
}

boost::shared_ptr<IImageData> ThumbnailSerializer::deserialize(const int &aKey)
{
    const std::string file = getThumbnailFile(aKey);
    // The lock spans the test and the load, so a rename by serialize comes before both or after
    // both.
    std::lock_guard<std::mutex> guard(fLock);
    if (!pathutil::exists(file))
        return boost::shared_ptr<IImageData>();
    return boost::shared_ptr<IImageData>(new tomeqt::QtImageData(file));
}

} // namespace tomecore
