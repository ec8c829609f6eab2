/*
 * Keeps typed settings in a JSON tree and loads and saves that tree as a file. A Properties object
 * is either the root of a tree or a view of a node inside it; views share ownership of the tree,
 * so changes through one show in the other. A save turns the tree into text, writes it to a
 * temporary file beside the target and renames that over the target. This runs on the caller's
 * thread, on a background thread, or in two steps through prepareFile and commitFile. New saves
 * and the destructor first go through discardFile, which joins the writer thread, so at most one
 * writer per object is running.
 */
#include "Properties.h"

#include <cerrno>
#include <cstdio>
#include <memory>
#include <new>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <boost/filesystem/path.hpp>
#include <json/reader.h>
#include <json/writer.h>

#include "AppResult.h"
#include "PathUtil.h"

namespace tomeutils {

namespace {

// Called after something has failed, so it must not return kAppSuccess: an errno of 0 becomes
// kAppNotWritable.
int fileError(int systemError)
{
    const int mapped = pathutil::mapSystemError(systemError);
    return mapped == kAppSuccess ? kAppNotWritable : mapped;
}

// write may take fewer bytes than asked, so the loop goes on from where it stopped. EINTR means a
// signal came before anything was written, and the call is repeated. A result of 0 counts as
// failure, or the loop might not end.
bool writeAll(int fd, const std::string &text)
{
    const char *p = text.data();
    size_t left = text.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        left -= static_cast<size_t>(n);
    }
    return true;
}

// Object members come out in key order, so equal trees give equal text. write and commitFile
// depend on this when they compare texts to see whether anything changed.
std::string styled(const Json::Value &root)
{
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    Json::StyledWriter writer;
    return writer.write(root) + "\n";
#pragma GCC diagnostic pop
}

}  // namespace

int createProperties(boost::shared_ptr<IProperties> &aProperties)
{
    aProperties.reset(new Properties);
    return kAppSuccess;
}

// fRoot is initialised from fOwner, so fOwner has to be declared before fRoot in the class.
Properties::Properties() : fOwner(std::make_shared<Json::Value>()), fRoot(fOwner.get()) {}

// Makes a view. The shared owner keeps the tree alive after the parent object is gone, but aRoot
// must remain a node of that tree for as long as the view is used.
Properties::Properties(const std::shared_ptr<Json::Value> &aOwner, Json::Value *aRoot) : fOwner(aOwner), fRoot(aRoot)
{
}

// Destroying a std::thread that is still joinable ends the process, and the writer uses this
// object's members, so it is joined first. A prepared file that was not committed is deleted.
Properties::~Properties() { discardFile(); }

// The common path of the typed getters. Null, {} and [] count as missing, whatever type was asked
// for: with {"a": []}, getString("a") gives kAppKeyNotFound, not kAppWrongType.
int Properties::lookup(const std::string &aKey, const std::function<bool(const Json::Value &)> &aIsKind,
                       Json::Value *&aFound)
{
    if (!fRoot->isNull() && !fRoot->isObject()) return kAppWrongType;
    Json::Value &value = (*fRoot)[aKey];
    const bool empty = value.isNull() || ((value.isArray() || value.isObject()) && value.empty());
    if (!empty) {
        if (!aIsKind(value)) return kAppWrongType;
        aFound = &value;
        return kAppSuccess;
    }
    // operator[] inserts a null member for an unknown key, and this takes it out again. Stored
    // null or empty values are removed as well, so a getter can change the tree, and a null root
    // ends up as an empty object.
    fRoot->removeMember(aKey);
    return kAppKeyNotFound;
}

int Properties::getString(const std::string &aKey, std::string &aValue)
{
    Json::Value *v = nullptr;
    const int rc = lookup(aKey, [](const Json::Value &x) { return x.isString(); }, v);
    if (rc == kAppSuccess) aValue = v->asString();
    return rc;
}

int Properties::getBool(const std::string &aKey, bool &aValue)
{
    Json::Value *v = nullptr;
    const int rc = lookup(aKey, [](const Json::Value &x) { return x.isBool(); }, v);
    if (rc == kAppSuccess) aValue = v->asBool();
    return rc;
}

int Properties::getInt(const std::string &aKey, int &aValue)
{
    Json::Value *v = nullptr;
    // isInt alone would also accept a real such as 3.0, hence the type test. 3000000000 has an
    // integer type but does not fit an int, so it gives kAppWrongType.
    const int rc = lookup(
        aKey, [](const Json::Value &x) { return (x.type() == Json::intValue || x.type() == Json::uintValue) && x.isInt(); },
        v);
    if (rc == kAppSuccess) aValue = v->asInt();
    return rc;
}

int Properties::getProperties(const std::string &aKey, boost::shared_ptr<IProperties> &aValue)
{
    Json::Value *v = nullptr;
    const int rc = lookup(aKey, [](const Json::Value &x) { return x.isObject(); }, v);
    // The result is a view, not a copy: setting a value in it changes this tree.
    if (rc == kAppSuccess) aValue.reset(new Properties(fOwner, v));
    return rc;
}

int Properties::getPropertiesList(const std::string &aKey, std::vector<boost::shared_ptr<IProperties>> &aValues)
{
    Json::Value *v = nullptr;
    const int rc = lookup(
        aKey,
        [](const Json::Value &x) {
            if (!x.isArray()) return false;
            // All elements are checked before any view is made, so a list with one wrong element
            // adds nothing to aValues. A null element is accepted and becomes an object that the
            // setters can fill.
            for (const Json::Value &e : x)
                if (!e.isObject() && !e.isNull()) return false;
            return true;
        },
        v);
    if (rc != kAppSuccess) return rc;
    // Views are appended to aValues; what the caller already had in it stays.
    for (Json::ArrayIndex i = 0; i < v->size(); ++i) aValues.push_back(boost::shared_ptr<IProperties>(new Properties(fOwner, &(*v)[i])));
    return kAppSuccess;
}

// A null root turns into an object with the first value set. A root of any other kind is refused,
// since JsonCpp allows member access by name on objects and null alone.
int Properties::setString(const std::string &aKey, const std::string &aValue)
{
    if (!fRoot->isNull() && !fRoot->isObject()) return kAppWrongType;
    (*fRoot)[aKey] = Json::Value(aValue);
    return kAppSuccess;
}

int Properties::setBool(const std::string &aKey, bool aValue)
{
    if (!fRoot->isNull() && !fRoot->isObject()) return kAppWrongType;
    (*fRoot)[aKey] = Json::Value(aValue);
    return kAppSuccess;
}

int Properties::setInt(const std::string &aKey, int aValue)
{
    if (!fRoot->isNull() && !fRoot->isObject()) return kAppWrongType;
    (*fRoot)[aKey] = Json::Value(aValue);
    return kAppSuccess;
}

int Properties::setProperties(const std::string &aKey, const boost::shared_ptr<IProperties> &aValue)
{
    // The cast also gives null for an empty pointer, so both that and a foreign implementation of
    // IProperties end in kAppInvalidArgument.
    const Properties *other = dynamic_cast<const Properties *>(aValue.get());
    if (!other) return kAppInvalidArgument;
    if (!fRoot->isNull() && !fRoot->isObject()) return kAppWrongType;
    const Json::Value copy = other->root();  // copied first: the source may be a view into this tree
    (*fRoot)[aKey] = copy;
    return kAppSuccess;
}

int Properties::setPropertiesList(const std::string &aKey, const std::vector<boost::shared_ptr<IProperties>> &aValues)
{
    if (!fRoot->isNull() && !fRoot->isObject()) return kAppWrongType;
    // The list is built aside and stored at the end, so an invalid element leaves the tree
    // unchanged.
    Json::Value list(Json::arrayValue);
    for (const auto &p : aValues) {
        const Properties *other = dynamic_cast<const Properties *>(p.get());
        if (!other) return kAppInvalidArgument;
        list.append(other->root());
    }
    (*fRoot)[aKey] = list;
    return kAppSuccess;
}

namespace {

// Picks the values by which write recognises the file it wrote last: a replaced file has another
// inode, and one edited in place normally has another size or modification time.
void identify(const struct stat &aStatus, unsigned long long &aDevice, unsigned long long &aInode,
              unsigned long long &aSize, long long &aSeconds, long long &aNanos)
{
    aDevice = static_cast<unsigned long long>(aStatus.st_dev);
    aInode = static_cast<unsigned long long>(aStatus.st_ino);
    aSize = static_cast<unsigned long long>(aStatus.st_size);
    aSeconds = static_cast<long long>(aStatus.st_mtim.tv_sec);
    aNanos = static_cast<long long>(aStatus.st_mtim.tv_nsec);
}

}  // namespace

int Properties::saveToFile(const std::string &aPath)
{
    // Joins the writer first, because both threads would otherwise use fWritten. The result of an
    // unfinished background save is lost here, so a caller who needs it calls waitForSave before
    // saving again.
    discardFile();
    if (fRoot->isNull()) return kAppInvalidArgument;
    if (aPath.empty()) return kAppInvalidArgument;
    std::string text;
    try {
        text = styled(*fRoot);
    } catch (const std::exception &) {
        return kAppNotWritable;
    }
    return write(aPath, text);
}

int Properties::saveToFileInBackground(const std::string &aPath)
{
    discardFile();
    if (fRoot->isNull()) return kAppInvalidArgument;
    if (aPath.empty()) return kAppInvalidArgument;
    try {
        // The tree stays with the caller's thread: the writer gets its text.
        std::string text = styled(*fRoot);
        // The thread works on this object's members, so other members that touch fWritten or
        // fWriterResult must join it first.
        fWriter = std::thread([this, aPath, text = std::move(text)] { fWriterResult = write(aPath, text); });
    } catch (const std::exception &) {
        // If no thread can be started, the save runs right here and its result is returned
        // directly. The text may already have been moved away, so saveToFile renders it again.
        return saveToFile(aPath);
    }
    return kAppSuccess;
}

// The join makes the writer's result visible to this thread. The result is handed out once and
// then reset, so a second call, or one without a background save, gives kAppSuccess.
int Properties::waitForSave()
{
    if (fWriter.joinable()) fWriter.join();
    const int result = fWriterResult;
    fWriterResult = kAppSuccess;
    return result;
}

int Properties::write(const std::string &aPath, const std::string &aText)
{
    try {
        struct stat current;
        // Nothing is written when the text equals the last one saved and the file is still the one
        // this object wrote. If another program has changed or deleted it, the comparison or the
        // stat fails and the file is written again.
        if (aPath == fWritten.path && aText == fWritten.text && ::stat(aPath.c_str(), &current) == 0) {
            Written now;
            identify(current, now.device, now.inode, now.size, now.modifiedSeconds, now.modifiedNanos);
            if (now.device == fWritten.device && now.inode == fWritten.inode && now.size == fWritten.size &&
                now.modifiedSeconds == fWritten.modifiedSeconds && now.modifiedNanos == fWritten.modifiedNanos)
                return kAppSuccess;
        }
    } catch (const std::exception &) {
        return kAppNotWritable;
    }
    std::string temp;
    const int rc = writeBeside(aPath, aText, temp);
    return rc != kAppSuccess ? rc : replaceWith(temp, aPath, aText);
}

int Properties::writeBeside(const std::string &aPath, const std::string &aText, std::string &aTemp)
{
    aTemp.clear();
    try {
        // Forgotten before writing starts, so that after a failure the next save cannot take the
        // shortcut in write.
        fWritten = Written();
        // Written beside the target and renamed over it: the old file stays whole until
        // the new one is complete.
        std::string unique;
        if (pathutil::generateUniqueName(unique) != kAppSuccess) return kAppNotWritable;
        const std::string temp = aPath + ".tmp-" + unique;
        const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) return fileError(errno);
        struct stat st;
        // The rename puts a new file in the old one's place, so the old permission bits are
        // carried over; otherwise a file with mode 0600 would come back with the default mode.
        if (::stat(aPath.c_str(), &st) == 0 && S_ISREG(st.st_mode)) ::fchmod(fd, st.st_mode & 07777);
        // Its bytes and size are on the disk before it takes the name; its times need not be.
        const bool written = writeAll(fd, aText) && ::fdatasync(fd) == 0;
        // A separate statement, so the descriptor is closed even when writing failed.
        const bool closed = ::close(fd) == 0;
        if (!written || !closed) {
            ::unlink(temp.c_str());
            return kAppNotWritable;
        }
        // Set once the file is complete: an empty aTemp tells commitFile that there is nothing to
        // rename.
        aTemp = temp;
    } catch (const std::exception &) {
        if (!aTemp.empty()) ::unlink(aTemp.c_str());
        aTemp.clear();
        return kAppNotWritable;
    }
    return kAppSuccess;
}

int Properties::replaceWith(const std::string &aTemp, const std::string &aPath, const std::string &aText)
{
    try {
        if (::rename(aTemp.c_str(), aPath.c_str()) != 0) {
            // Saved at once, since the unlink can overwrite errno.
            const int err = errno;
            ::unlink(aTemp.c_str());
            return fileError(err);
        }
        // The new name is on the disk with its folder's entries.
        const std::string folder = boost::filesystem::path(aPath).parent_path().string();
        // On failure the target already has the new contents, but fWritten stays empty, so the
        // next save writes and syncs again.
        if (pathutil::syncFolder(folder.empty() ? "." : folder) != kAppSuccess) return kAppNotWritable;
        struct stat replaced;
        if (::stat(aPath.c_str(), &replaced) == 0) {
            identify(replaced, fWritten.device, fWritten.inode, fWritten.size, fWritten.modifiedSeconds,
                     fWritten.modifiedNanos);
            fWritten.path = aPath;
            fWritten.text = aText;
        }
    } catch (const std::exception &) {
        return kAppNotWritable;
    }
    return kAppSuccess;
}

// Does the slow part of a save ahead of time: the text is written and synced on a thread, and the
// target stays untouched until commitFile.
int Properties::prepareFile(const std::string &aPath)
{
    discardFile();
    if (fRoot->isNull()) return kAppInvalidArgument;
    if (aPath.empty()) return kAppInvalidArgument;
    try {
        fPrepared.path = aPath;
        fPrepared.text = styled(*fRoot);
        // The thread reads and fills fPrepared in place, so nothing else may touch that member
        // before waitForSave has joined it.
        fWriter = std::thread([this] { fWriterResult = writeBeside(fPrepared.path, fPrepared.text, fPrepared.temp); });
    } catch (const std::exception &) {
        fPrepared = Prepared();
        return kAppNotWritable;
    }
    return kAppSuccess;
}

// Finishes what prepareFile began. If the tree still gives the same text, just the rename and the
// folder sync remain. If "a" was 1 at prepareFile and is 2 now, the texts differ, the temporary
// file is removed and the tree is saved anew.
int Properties::commitFile()
{
    const int written = waitForSave();
    Prepared prepared;
    // Leaves fPrepared empty, so a second commit without a new prepareFile gives
    // kAppInvalidArgument.
    std::swap(prepared, fPrepared);
    if (prepared.path.empty()) return kAppInvalidArgument;
    std::string text;
    try {
        text = styled(*fRoot);
    } catch (const std::exception &) {
        // An empty text cannot equal the prepared one, so this leads to the full save below.
        text.clear();
    }
    // A store changed since, or a write that failed: written again whole.
    if (written != kAppSuccess || prepared.temp.empty() || text != prepared.text) {
        if (!prepared.temp.empty()) ::unlink(prepared.temp.c_str());
        return saveToFile(prepared.path);
    }
    return replaceWith(prepared.temp, prepared.path, prepared.text);
}

void Properties::discardFile()
{
    // The join must come first: the writer could otherwise still create the file after the check
    // for it.
    waitForSave();
    if (!fPrepared.temp.empty()) ::unlink(fPrepared.temp.c_str());
    fPrepared = Prepared();
}

int Properties::loadFromFile(const std::string &aPath)
{
    if (!pathutil::isRegularFile(aPath)) return kAppNotRegularFile;
    try {
        errno = 0;
        std::unique_ptr<FILE, int (*)(FILE *)> file(std::fopen(aPath.c_str(), "rb"), &std::fclose);
        if (!file) return fileError(errno);
        uint64_t size = 0;
        if (pathutil::getFileSize(aPath, size) != kAppSuccess) return kAppNotReadable;
        std::string text;
        try {
            text.resize(static_cast<size_t>(size));
        } catch (const std::bad_alloc &) {
            return kAppOutOfMemory;
        } catch (const std::length_error &) {
            return kAppOutOfMemory;
        }
        if (size > 0 && std::fread(&text[0], 1, text.size(), file.get()) != text.size()) return kAppNotReadable;

        Json::CharReaderBuilder builder;
        // Comments in the file are not kept, so a later save writes the settings without them.
        builder["collectComments"] = false;
        std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
        Json::Value parsed;
        std::string errors;
        if (!reader->parse(text.data(), text.data() + text.size(), &parsed, &errors)) return kAppBadFormat;
        // The top level must be an object or null; a file that holds [1] is refused.
        if (!parsed.isNull() && !parsed.isObject()) return kAppBadFormat;
        // The swap comes last, so a failed load leaves the current tree as it was. Views of the
        // old contents point to nodes that are destroyed with parsed, so they have to be fetched
        // again after a load.
        fRoot->swap(parsed);
    } catch (const std::exception &) {
        return kAppNotReadable;
    }
    return kAppSuccess;
}

}  // namespace tomeutils
