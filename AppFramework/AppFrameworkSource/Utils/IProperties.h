// A small typed key/value store that nests, lists, and is saved to and loaded from a
// JSON file. Nested stores and list elements handed out by a store are views into the
// same tree: changes through them change the store. A store is used by one thread at a
// time. Results are AppResult codes: 0, 4 key not found (a key holding null, an empty
// object or an empty array counts as missing and is removed by the lookup), 13 key
// holding another kind of value, and the file codes of saveToFile and loadFromFile.
#ifndef TOMEUTILS_IPROPERTIES_H
#define TOMEUTILS_IPROPERTIES_H

#include <string>
#include <vector>

#include <boost/shared_ptr.hpp>

namespace tomeutils {

class IProperties {
public:
    virtual int getString(const std::string &aKey, std::string &aValue) = 0;
    virtual int setString(const std::string &aKey, const std::string &aValue) = 0;
    virtual int getBool(const std::string &aKey, bool &aValue) = 0;
    virtual int setBool(const std::string &aKey, bool aValue) = 0;
    // A JSON integer that fits an int; anything else (text of digits too) is 13.
    virtual int getInt(const std::string &aKey, int &aValue) = 0;
    virtual int setInt(const std::string &aKey, int aValue) = 0;
    virtual int getProperties(const std::string &aKey, boost::shared_ptr<IProperties> &aValue) = 0;
    // Stores a copy of the other store's tree; 2 for a null store or one of another kind.
    virtual int setProperties(const std::string &aKey, const boost::shared_ptr<IProperties> &aValue) = 0;
    virtual int setPropertiesList(const std::string &aKey,
                                  const std::vector<boost::shared_ptr<IProperties>> &aValues) = 0;
    // Appends one view per element; 13 when the key holds anything but a list of objects.
    virtual int getPropertiesList(const std::string &aKey, std::vector<boost::shared_ptr<IProperties>> &aValues) = 0;
    // Styled JSON text. The file is replaced whole or not at all: 2 when nothing was ever
    // stored, 10 (or the mapped system error) when it cannot be written. The same text saved
    // again to the file this store last wrote, while nobody changed that file, writes
    // nothing.
    virtual int saveToFile(const std::string &aPath) = 0;
    // As saveToFile, but the file is written on a thread of its own: the text is taken now and
    // the call returns at once (2 as saveToFile answers it). The next save of this store and
    // its end wait for that write first.
    virtual int saveToFileInBackground(const std::string &aPath) = 0;
    // Waits for the write saveToFileInBackground started: its result, 0 when there was none.
    virtual int waitForSave() = 0;
    // saveToFile in two halves, for a caller with other work to do between them: prepareFile
    // takes the text now and writes it beside the file, on the disk, on a thread of its own;
    // commitFile waits for that and renames it over the file, the folder synced. A store
    // changed in between, or a failed write, is written again whole by commitFile (2 without
    // a prepared file). discardFile, any other save and the store's end remove a prepared file.
    virtual int prepareFile(const std::string &aPath) = 0;
    virtual int commitFile() = 0;
    virtual void discardFile() = 0;
    // 17 not a regular file, 10 (or the mapped system error) cannot be opened, 3 no memory,
    // 11 short read, 12 not a JSON object; the store is unchanged on failure.
    virtual int loadFromFile(const std::string &aPath) = 0;
    virtual ~IProperties() {}
};

// A new, empty store (its tree is null until the first value is stored); returns 0.
int createProperties(boost::shared_ptr<IProperties> &aProperties);

}  // namespace tomeutils

#endif
