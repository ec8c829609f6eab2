// A fragment property holding its own copies of key and value.
#ifndef QUORSDK_NOTEFRAGMENTPROPERTY_H
#define QUORSDK_NOTEFRAGMENTPROPERTY_H

#include <string>

#include "IFragmentProperty.h"

namespace quorsdk {

class QUORSDK_API NoteFragmentProperty : public IFragmentProperty {
public:
    NoteFragmentProperty(std::string key, std::string value);
    ~NoteFragmentProperty() override;

    const std::string &getKey() const override { return m_key; }
    const std::string &getValue() const override { return m_value; }
    // Both texts anew, in the room of the ones before.
    void assign(const char *key, const char *value, std::size_t length)
    {
        m_key.assign(key);
        m_value.assign(value, length);
    }

private:
    std::string m_key;
    std::string m_value;
};

}  // namespace quorsdk

#endif
