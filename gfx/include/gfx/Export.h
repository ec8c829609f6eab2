// Visibility of the gfx classes: symbols are hidden unless marked.
#pragma once

#define GFX_API __attribute__((visibility("default")))
