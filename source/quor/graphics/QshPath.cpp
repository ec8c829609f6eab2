/*
 * Holds a shape as a float command array, a built path, or both, and derives the missing side on
 * request. The getters are const but cache what they derive in mutable members, while each setter
 * discards the side it does not set. An edit made directly in a shared array after the path was
 * built is therefore not seen until a setter runs.
 */
#include "graphics/QshPath.h"

#include "graphics/SkiaGraphics.h"
#include "render/container/Outline.h"

namespace quor {

QshPath::QshPath() {}

QshPath::~QshPath() {}

const SkiaPath *QshPath::getSkiaPath() const
{
    if (m_built) return m_built.get();
    if (!m_commands || m_commands->empty()) return nullptr;
    std::unique_ptr<SkiaPath> built(new SkiaPath);
    buildPathFromCommands(built.get(), m_commands->data(), static_cast<int32_t>(m_commands->size()), 1.0f);
    m_built = std::move(built);
    return m_built.get();
}

void QshPath::setCommands(const float *commands, int32_t count)
{
    // An array that others also hold is replaced rather than cleared, so their commands stay as
    // they were.
    if (!m_commands || m_commands.use_count() > 1)
        m_commands = std::make_shared<PathCommands>();
    else
        m_commands->clear();
    m_built.reset();
    if (commands && count > 0) m_commands->assign(commands, commands + count);
    m_commands->shrink_to_fit();
}

void QshPath::setSharedCommands(const std::shared_ptr<PathCommands> &commands)
{
    m_commands = commands;
    m_built.reset();
}

void QshPath::setSkiaPath(std::unique_ptr<SkiaPath> path)
{
    m_commands.reset();
    m_built = std::move(path);
}

namespace {

void appendSegment(void *context, int32_t kind, const float *points)
{
    appendPathVerb(*static_cast<PathCommands *>(context), kind, points);
}

}  // namespace

// Walks the built path once and keeps the result. An empty array set earlier comes back as it is,
// not as null, when there is no built path.
std::shared_ptr<PathCommands> QshPath::getCommands() const
{
    if ((!m_commands || m_commands->empty()) && m_built) {
        std::shared_ptr<PathCommands> walked = std::make_shared<PathCommands>();
        m_built->forEachSegment(walked.get(), appendSegment);
        m_commands = walked;
    }
    return m_commands;
}

void appendPathVerb(PathCommands &commands, int32_t kind, const float *points)
{
    int32_t values = 0;
    switch (kind) {
    case kPathMoveTo:
    case kPathLineTo:
        values = 2;
        break;
    case kPathQuadTo:
        values = 4;
        break;
    case kPathCubicTo:
        values = 6;
        break;
    case kPathClose:
        break;
    default:
        // An unknown kind adds nothing, not even its opcode, so the array stays readable. A
        // quadratic adds 5 floats, a close just 1 without reading points.
        return;
    }
    commands.push_back(static_cast<float>(kind));
    commands.insert(commands.end(), points, points + values);
}

}  // namespace quor
