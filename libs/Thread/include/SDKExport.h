// Export macro of the document SDK: classes and functions of the public API are visible
// from the SDK's shared library; everything else stays hidden.
#ifndef QUORSDK_SDKEXPORT_H
#define QUORSDK_SDKEXPORT_H

#define QUORSDK_API __attribute__((visibility("default")))

#endif
