// What the writer factories share once they have made their writer.
#ifndef QUORSDK_WRITERCREATION_H
#define QUORSDK_WRITERCREATION_H

#include "IonWriter.h"

namespace quorsdk {

// Holds writer (null: failed) and opens it on the stream: 0 with out set; an error with out
// untouched and the writer freed.
int adoptOpenedWriter(SharedPtr<IIonWriter> &out, IonWriter *writer, const SharedPtr<__ISimpleOStream> &stream);

}  // namespace quorsdk

#endif
