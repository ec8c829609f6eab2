#include "NoteFragmentProperty.h"

namespace quorsdk {

IFragmentProperty::~IFragmentProperty() {}

NoteFragmentProperty::NoteFragmentProperty(const std::string &key, const std::string &value)
    : m_key(key), m_value(value)
{
}

NoteFragmentProperty::~NoteFragmentProperty() {}

}  // namespace quorsdk
