// The property store over a jsoncpp tree. A store from createProperties owns its tree; a
// store handed out by getProperties or getPropertiesList is a view on a value inside it
// and keeps the whole tree alive, so a view never outlives its tree. A view becomes
// invalid when its key is removed from the parent (replacing a value by a value of
// another kind through the parent, then looking up that key as missing).
#ifndef TOMEUTILS_PROPERTIES_H
#define TOMEUTILS_PROPERTIES_H

#include <functional>
#include <memory>
#include <thread>

#include <json/value.h>

#include "IProperties.h"

namespace tomeutils {

class Properties : public IProperties {
public:
    Properties();
    Properties(const std::shared_ptr<Json::Value> &aOwner, Json::Value *aRoot);
    ~Properties() override;

    int getString(const std::string &aKey, std::string &aValue) override;
    int setString(const std::string &aKey, const std::string &aValue) override;
    int getBool(const std::string &aKey, bool &aValue) override;
    int setBool(const std::string &aKey, bool aValue) override;
    int getInt(const std::string &aKey, int &aValue) override;
    int setInt(const std::string &aKey, int aValue) override;
    int getProperties(const std::string &aKey, boost::shared_ptr<IProperties> &aValue) override;
    int setProperties(const std::string &aKey, const boost::shared_ptr<IProperties> &aValue) override;
    int setPropertiesList(const std::string &aKey,
                          const std::vector<boost::shared_ptr<IProperties>> &aValues) override;
    int getPropertiesList(const std::string &aKey, std::vector<boost::shared_ptr<IProperties>> &aValues) override;
    int saveToFile(const std::string &aPath) override;
    int saveToFileInBackground(const std::string &aPath) override;
    int waitForSave() override;
    int prepareFile(const std::string &aPath) override;
    int commitFile() override;
    void discardFile() override;
    int loadFromFile(const std::string &aPath) override;

    const Json::Value &root() const { return *fRoot; }

private:
    int lookup(const std::string &aKey, const std::function<bool(const Json::Value &)> &aIsKind,
               Json::Value *&aFound);
    // Replaces the file with the text, unless this store last wrote the same text to it.
    int write(const std::string &aPath, const std::string &aText);
    // The text in a new file beside aPath, on the disk: its name in aTemp.
    int writeBeside(const std::string &aPath, const std::string &aText, std::string &aTemp);
    // Renames aTemp over aPath and syncs the folder.
    int replaceWith(const std::string &aTemp, const std::string &aPath, const std::string &aText);

    std::shared_ptr<Json::Value> fOwner;
    Json::Value *fRoot;
    // The file this store last wrote, with its text and identity then: saving the same text
    // to it again while it is unchanged writes nothing.
    struct Written {
        std::string path;
        std::string text;
        unsigned long long device = 0, inode = 0, size = 0;
        long long modifiedSeconds = 0, modifiedNanos = 0;
    } fWritten;
    // The background write, the only user of fWritten and fPrepared while it runs, and its result.
    std::thread fWriter;
    int fWriterResult = 0;
    // The file prepareFile writes, its text and the file it is to replace.
    struct Prepared {
        std::string path, text, temp;
    } fPrepared;
};

}  // namespace tomeutils

#endif
