// Destructors of the book interfaces (their vtables live here).
#include "IBookContent.h"
#include "IDigitalBook.h"

namespace quorsdk {

IDigitalBook::~IDigitalBook() {}

IBookContent::~IBookContent() {}

}  // namespace quorsdk
