// Shared by the book fuzz targets: bounded walks over an opened book as a reader makes them
// (navigation, resources, words). The answers are codes and are not looked at: nothing may
// crash.
#ifndef FOLIMOR_FUZZ_FUZZBOOK_H
#define FOLIMOR_FUZZ_FUZZBOOK_H

#include <vector>

#include "BookContent.h"
#include "BookNavigationInfo.h"
#include "ICUWordIterator.h"
#include "IDigitalBook.h"
#include "Navigation.h"
#include "UlxSymbols.h"

namespace fuzz {

// A unit's texts and target, then its children down to a depth; a unit may hold itself.
inline void walkUnit(quorsdk::INavigationUnit &unit, int depth)
{
    using namespace quorsdk;
    ImmutableString text;
    unit.getLabel(text);
    Position target;
    unit.getTargetPosition(target);
    uint32_t positionId = 0;
    unit.getTargetPositionId(positionId);
    SharedPtr<INavigationUnit> linked;
    unit.getNext(linked);
    if (depth <= 0) return;
    NavigationUnitVector children;
    unit.getChildren(children);
    for (size_t i = 0; i < children.size() && i < 4; ++i)
        if (children[i]) walkUnit(*children[i], depth - 1);
}

inline void walkContainers(quorsdk::INavigationProvider *provider)
{
    using namespace quorsdk;
    if (!provider) return;
    NavigationContainerVector containers;
    if (provider->getNavigationContainers(containers) != 0) return;
    for (const auto &container : containers) {
        if (!container) continue;
        eNavType type;
        container->getNavType(type);
        container->hasConditionalEntries();
        NavigationUnitVector units;
        container->getNavigationUnits(units);
        for (size_t i = 0; i < units.size() && i < 16; ++i)
            if (units[i]) walkUnit(*units[i], 3);
        for (SymbolID orientation : {SymbolID(0), SymbolID(kSym_portrait), SymbolID(kSym_landscape)})
            container->getNavigationUnits(units, orientation);
        SharedPtr<INavigationUnit> unit;
        container->findNavigationUnit(unit, 10);
        container->findNavigationUnit(unit, 0xffffffffu, kSym_portrait);
    }
}

// The book's navigation, and that of each id as a reading order and as a section.
inline void walkNavigation(quorsdk::IDigitalBook *book, const std::vector<quorsdk::SymbolID> &ids)
{
    using namespace quorsdk;
    SharedPtr<IBookNavigationInfo> info;
    if (book->getBookNavigationInfo(info) != 0 || !info) return;
    SharedPtr<INavigationProvider> provider;
    if (info->getNavigationProvider(provider) == 0) walkContainers(provider.get());
    SharedPtr<IBookLandmarks> landmarks;
    if (info->getBookLandmarks(landmarks) == 0 && landmarks) {
        SharedPtr<INavigationUnit> unit;
        landmarks->getLandmark(unit, kSym_toc);
    }
    for (SymbolID id : ids) {
        provider.reset();
        if (info->getNavigationProvider(provider, id) == 0) walkContainers(provider.get());
        provider.reset();
        if (info->getSectionNavigationProvider(provider, id) == 0) walkContainers(provider.get());
        landmarks.reset();
        info->getBookLandmarks(landmarks, id);
    }
}

// Each id as a resource, gradient and preview-image section; the embedded fonts.
inline void walkResources(quorsdk::IBookContent &content, const std::vector<quorsdk::SymbolID> &ids)
{
    using namespace quorsdk;
    for (SymbolID id : ids) {
        SharedPtr<IResource> resource;
        content.getResource(resource, id);
        resource.reset();
        content.lookupResource(resource, id);
        SharedPtr<__PropertyList> properties;
        content.getResourceProperties(properties, id);
        SharedPtr<__GradientDefinition> gradient;
        content.getGradient(gradient, id);
        SharedPtr<IPreviewImages> previews;
        content.getPreviewImages(id, 0, previews);
        previews.reset();
        content.getPreviewImages(id, kSym_landscape, previews);
    }
    const Vector<EmbeddedFontRecord> *fonts = nullptr;
    content.getEmbeddedFonts(&fonts);
}

// Words of the reading order from its start, a few forward and back.
inline void walkWords(quorsdk::IBookContent &content, const quorsdk::SharedPtr<quorsdk::IReadingOrder> &order)
{
    using namespace quorsdk;
    SharedPtr<IWordIterator> words;
    if (!order || content.createWordIterator(order, words, 2) != 0 || !words) return;
    IWordVector batch;
    for (int step = 0; step < 64; ++step) {
        batch.clear();
        if (words->nextWords(4, batch) != 0 || batch.empty()) break;
    }
    for (int step = 0; step < 8; ++step) {
        batch.clear();
        if (words->previousWords(4, batch) != 0 || batch.empty()) break;
    }
}

}  // namespace fuzz

#endif
