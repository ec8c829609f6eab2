// The path of a vector shape: a flat float command array (each command an opcode, 0 move,
// 1 line, 2 quadratic, 3 cubic, 4 close, followed by its coordinates; any other opcode ends
// the path) and the drawing path built from it on first use. Either side may come first: a
// path built in code gives its commands back by walking its segments. The array is shared
// by pointer, so shapes made from one source can hold the same commands. One thread at a
// time.
#ifndef QUOR_GRAPHICS_QSHPATH_H
#define QUOR_GRAPHICS_QSHPATH_H

#include <cstdint>
#include <memory>
#include <vector>

namespace quor {

class SkiaPath;

typedef std::vector<float> PathCommands;

class QshPath {
public:
    QshPath();
    ~QshPath();
    QshPath(const QshPath &) = delete;
    QshPath &operator=(const QshPath &) = delete;

    // The built path; built from the commands when there is none; null without commands.
    const SkiaPath *getSkiaPath() const;
    // Copies the count floats (none for a null array or a count of 0 or less) into the own
    // array and forgets the built path.
    void setCommands(const float *commands, int32_t count);
    // Shares the array and forgets the built path.
    void setSharedCommands(const std::shared_ptr<PathCommands> &commands);
    // Takes a path built in code in place of the commands.
    void setSkiaPath(std::unique_ptr<SkiaPath> path);
    // The commands; made from the built path when there are none. Null when neither exists.
    std::shared_ptr<PathCommands> getCommands() const;

private:
    mutable std::shared_ptr<PathCommands> m_commands;
    mutable std::unique_ptr<SkiaPath> m_built;
};

// Appends one segment of a path walk (AbstractPath::forEachSegment's kind and points) to
// the commands: its opcode and the segment's end and control points.
void appendPathVerb(PathCommands &commands, int32_t kind, const float *points);

}  // namespace quor

#endif
