// A plug-in library for the loader's tests. Compile definitions pick the variant:
//   TEST_PLUGIN_ID          the plug-in ID (a string)
//   TEST_NO_DEFINITION      export no getDefinition
//   TEST_NULL_DEFINITION    getDefinition returns null
//   TEST_BAD_MARKER         the definition carries a wrong marker word
//   TEST_INIT_THROWS        initializeModule throws
//   TEST_UNDEFINED_SYMBOL   the library needs a symbol that nothing defines
//   TEST_PAGE_TRANSITION    the plug-in is a page-transition plug-in
// Each module call is appended as "<ID> <call>" to the file named by FOLIMOR_PLUGIN_LOG.
#include <Vesk/Core/PluginManager.h>
#include <Vesk/Core/VeskPlugin.h>

#include <boost/make_shared.hpp>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace {

void journal(char const* call)
{
    char const* path = std::getenv("FOLIMOR_PLUGIN_LOG");
    if (!path)
        return;
    if (FILE* file = std::fopen(path, "a")) {
        std::fprintf(file, "%s %s\n", TEST_PLUGIN_ID, call);
        std::fclose(file);
    }
}

#ifdef TEST_PAGE_TRANSITION
class TestPlugin : public Vesk::Core::PageTransitionPlugin {
public:
    std::string const getName() const override { return TEST_PLUGIN_ID; }
    boost::any const execute(boost::any const& argument) override { return argument; }
    bool gotoNextPage() override { return true; }
    bool gotoPreviousPage() override { return true; }
    void setSpinnerEnabled(bool) override {}
    bool isSpinnerEnabled() const override { return false; }
    bool isWithinTapTransitionRegion(float, float) const override { return true; }
    boost::shared_ptr<Vesk::Core::UIHandle> UIStartTransaction(float, float,
                                                               Vesk::Core::UIData::TransactionType) override
    {
        return boost::shared_ptr<Vesk::Core::UIHandle>();
    }
    bool UISendEvent(boost::shared_ptr<Vesk::Core::UIHandle>, Vesk::Core::UIData const&) override { return false; }
    void UIEndTransaction(boost::shared_ptr<Vesk::Core::UIHandle>) override {}
    void drawFrame(TimePoint const&) override {}

protected:
    void doInitGC() override {}
    void doFinalizeGC() override {}
};
#else
class TestPlugin : public Vesk::Core::VeskPlugin {
public:
    std::string const getName() const override { return TEST_PLUGIN_ID; }
    boost::any const execute(boost::any const& argument) override { return argument; }
};
#endif

#ifdef TEST_UNDEFINED_SYMBOL
extern "C" int folimor_test_symbol_nobody_defines();
#endif

class Definition : public VeskPluginDefinition {
public:
    Definition()
    {
#ifdef TEST_BAD_MARKER
        markerB = kMarkerB ^ 1u;
#endif
    }
    ~Definition() override {}
    boost::shared_ptr<Vesk::Core::VeskPlugin> createPlugin() override { return boost::make_shared<TestPlugin>(); }
    std::string getID() override
    {
#ifdef TEST_UNDEFINED_SYMBOL
        return std::to_string(folimor_test_symbol_nobody_defines());
#else
        return TEST_PLUGIN_ID;
#endif
    }
    void initializeModule() override
    {
        journal("initializeModule");
#ifdef TEST_INIT_THROWS
        throw std::runtime_error("initialisation failed");
#endif
    }
    void destroyModule() override { journal("destroyModule"); }
    void safeDelete() override
    {
        journal("safeDelete");
        VeskPluginDefinition::safeDelete();
    }
};

} // namespace

#ifndef TEST_NO_DEFINITION
extern "C" __attribute__((visibility("default"))) VeskPluginDefinition* getDefinition()
{
#ifdef TEST_NULL_DEFINITION
    return nullptr;
#else
    return new Definition();
#endif
}
#endif
