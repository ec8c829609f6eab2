/*
 * Keeps a key and a value string, moved in from by-value constructor arguments to avoid a second
 * copy.
 */
#include "NoteFragmentProperty.h"

#include <utility>

namespace quorsdk {

IFragmentProperty::~IFragmentProperty() {}

NoteFragmentProperty::NoteFragmentProperty(std::string key, std::string value)
    : m_key(std::move(key)), m_value(std::move(value))
{
}

NoteFragmentProperty::~NoteFragmentProperty() {}

}  // namespace quorsdk
