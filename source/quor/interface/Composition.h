// The composition root: the renderer's real neighbours, composed in one place. Each
// neighbour has one root class that fills the operations whose real code is built and
// forwards the rest to the defaults. initialize installs the root over the slots that still
// hold defaults (a test's fakes stay) and shutdown puts the previous set back.
#ifndef QUOR_INTERFACE_COMPOSITION_H
#define QUOR_INTERFACE_COMPOSITION_H

#include <memory>
#include <vector>

#include "services/Services.h"

namespace quor {

class ComponentViewerFactory;
class TextLine;
struct HighlightRange;

// The root classes; each lives for the whole process.
ContainerServices &rootContainerServices();
ContentServices &rootContentServices();
FontServices &rootFontServices();
GraphicsServices &rootGraphicsServices();
InteractionServices &rootInteractionServices();
PageServices &rootPageServices();
PageEventServices &rootPageEventServices();
ResourceServices &rootResourceServices();
// The component viewers initialize installs unless a factory is installed already.
ComponentViewerFactory &rootComponentViewerFactory();

// What a line draw asks of its page and document: the highlight ranges of the page's
// decorations on the line (none when the book cannot place them), and whether the
// document's record of visited links holds the link (a number or a symbol).
// initialize installs them where no source is installed.
void rootLineHighlights(TextLine &line, std::vector<HighlightRange> &out);
bool rootLinkVisited(TextLine &line, const quorsdk::PropertyValue &link);

// The root set: a root class in every slot that has one, null elsewhere.
const Services &compositionRoot();

// Installs the root in each slot of the installed set that holds its default, until the
// installer is destroyed.
std::unique_ptr<ScopedServices> installCompositionRoot();

}  // namespace quor

#endif
