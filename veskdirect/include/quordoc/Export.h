#pragma once

// Symbols of the widget library that the program binds to. Everything else stays hidden.
#define QUORDOC_API __attribute__((visibility("default")))
