// Test support: a navigation handler that answers every question and accepts every move without
// effect. Fakes derive from it and override only what their test looks at.
#pragma once

#include <Vesk/Core/NavigationHandler.h>

#include <cstdint>

namespace folimor_test {

class StubNavigationHandler : public Vesk::Core::NavigationHandler {
public:
    bool gotoFirstPage() override { return true; }
    bool gotoLastPage() override { return true; }
    bool gotoStartReadingLocation() override { return true; }
    bool gotoCoverPage() override { return true; }
    bool gotoTableOfContentsPage() override { return true; }
    bool gotoLocation(int64_t) override { return true; }
    bool gotoPosition(Vesk::Types::Position const&) override { return true; }
    bool gotoNextPage() override { return true; }
    bool gotoPreviousPage() override { return true; }
    bool gotoNextSection() override { return true; }
    bool gotoPreviousSection() override { return true; }
    bool gotoSection(unsigned int) override { return true; }
    void refresh() override {}
    void setEditMode(bool) override {}
    bool gotoLeftPage(bool, unsigned int) override { return true; }
    bool gotoRightPage(bool, unsigned int) override { return true; }
    bool canGotoNextPage() const override { return true; }
    bool canGotoPreviousPage() const override { return true; }
    bool canGotoTOCPage() const override { return true; }
    bool canGotoCoverPage() const override { return true; }
    bool contains(Vesk::Types::Position const&) const override { return false; }
    void addNavigationListener(boost::shared_ptr<Vesk::Core::NavigationListener>) override {}
    void removeNavigationListener(boost::shared_ptr<Vesk::Core::NavigationListener>) override {}
    Vesk::Types::Position getFirstVisiblePosition() const override { return Vesk::Types::Position(); }
    Vesk::Types::Position getLastVisiblePosition() const override { return Vesk::Types::Position(); }
    Vesk::Core::BookInfo::eReadingDirection getReadingDirection() override
    {
        return Vesk::Core::BookInfo::eReadingDirection();
    }
    bool openComponentViewer(Vesk::Types::Position const&, Vesk::Types::Position const&) override { return false; }
};

} // namespace folimor_test
