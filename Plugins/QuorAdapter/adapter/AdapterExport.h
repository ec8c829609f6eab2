// The adapter classes the plug-in library exports beside its definition entry; the version
// script of the module lists them, everything else stays local.
#ifndef QUORADAPTER_ADAPTEREXPORT_H
#define QUORADAPTER_ADAPTEREXPORT_H

#define QUORADAPTER_API __attribute__((visibility("default")))

#endif
