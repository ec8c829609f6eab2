/*
 * Defines the marker that makes wrapper classes and functions visible outside their library.
 */
#pragma once

#if defined(_WIN32)
#define FSPDFWRAPPER_API __declspec(dllexport)
#else
#define FSPDFWRAPPER_API __attribute__((visibility("default")))
#endif
