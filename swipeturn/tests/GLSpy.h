// Records the GL calls that show what was drawn: textures bound, quads drawn and buffers
// cleared. The calls reach the real library either way; recording runs between start and stop.
#pragma once

#include <vector>

namespace glspy {

struct Clear {
    int framebuffer;
    float rgba[4];
};

void start();
void stop();
std::vector<unsigned int> boundTextures();
int drawCalls();
std::vector<Clear> clears();

} // namespace glspy
