// Text of manifest values for log and error lines.
#ifndef QUORADAPTER_MANIFESTTEXT_H
#define QUORADAPTER_MANIFESTTEXT_H

#include <string>

namespace Vesk {
namespace Plugin {
namespace Manifests {

// The text with every byte outside 0x20-0x7E shown as '?', so that manifest data cannot
// break or forge a line.
inline std::string printable(std::string text)
{
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E) c = '?';
    return text;
}

}  // namespace Manifests
}  // namespace Plugin
}  // namespace Vesk

#endif
