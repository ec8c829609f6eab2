#pragma once

// Symbols of the Core library that its users (the program, the plug-ins, the widget library)
// bind to. Everything else stays hidden.
#define VESK_CORE_API __attribute__((visibility("default")))
