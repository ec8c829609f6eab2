// Visibility of the GLWorks classes: every class is exported whole.
#pragma once

#define GLWORKS_API __attribute__((visibility("default")))
