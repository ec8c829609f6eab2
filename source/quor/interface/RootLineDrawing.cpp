// What a line draw asks in the composition root: the highlights of its page's decorations,
// and the document's record of visited links.
#include "interface/Composition.h"
#include "interface/Document.h"
#include "interface/QuorException.h"
#include "render/container/PageDecorations.h"
#include "render/container/RenderDocPage.h"
#include "render/container/TextLine.h"
#include "render/structure/RenderDocSection.h"

namespace quor {

void rootLineHighlights(TextLine &line, std::vector<HighlightRange> &out)
{
    out.clear();
    std::vector<LineHighlight> found;
    try {
        found = collectLineHighlights(line);
    } catch (const QuorException &) {
        // A book that cannot place positions draws its lines without highlights.
        return;
    }
    out.reserve(found.size());
    for (const LineHighlight &h : found) {
        if (h.end <= h.start) continue;
        out.push_back(HighlightRange{line.firstCharIndex + h.start, line.firstCharIndex + h.end - 1, h.color});
    }
}

bool rootLinkVisited(TextLine &line, const quorsdk::PropertyValue &link)
{
    int32_t key = 0;
    if (link.isSymbol())
        key = static_cast<int32_t>(link.getPayload());
    else if (link.isNumeric())
        key = link.getInt();
    else
        return false;
    RenderDocPage *page = line.getPage();
    const std::shared_ptr<__RenderDocSection> section = page ? page->getSection() : nullptr;
    const Document *document = section ? dynamic_cast<const Document *>(section->getDocument()) : nullptr;
    const std::shared_ptr<std::set<int32_t>> visited = document ? document->getVisitedLinks() : nullptr;
    return visited && visited->count(key) != 0;
}

}  // namespace quor
