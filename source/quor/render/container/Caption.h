// The container of a caption outside a table: a text content of its own kind, with nothing
// else of its own. Inside a table a caption is laid out as a table row.
#ifndef QUOR_RENDER_CONTAINER_CAPTION_H
#define QUOR_RENDER_CONTAINER_CAPTION_H

#include "render/container/TextContent.h"

namespace quor {

class Caption : public TextContent {
public:
    Caption(const StructurePtr &structure, const RenderPropertyListPtr &properties)
        : TextContent(structure, properties)
    {
    }
    static Caption *create(const StructurePtr &structure, const RenderPropertyListPtr &properties)
    {
        return new Caption(structure, properties);
    }

protected:
    bool isPlainTextContent() const override { return false; }
};

}  // namespace quor

#endif
