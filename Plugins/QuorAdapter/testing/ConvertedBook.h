// Test support for a book on the main road: a PDF converted into the book database of a
// folder and opened from there again, as the program opens a project; the adapter's plug-in
// registered with the plug-in manager; and a count of the frames a host reports drawn.
// Users link the conversion engine.
#pragma once

#include <chrono>
#include <mutex>
#include <string>
#include <thread>

#include <boost/make_shared.hpp>

#include <Vesk/Core/Event.h>
#include <Vesk/Core/PluginManager.h>
#include <Vesk/Core/ViewSettings.h>

#include "BookQuor.h"
#include "ConversionEngineFactory.h"
#include "PluginDefinitionQuor.h"
#include "QuorOPFrameCreationTask.h"
#include "SilqInterfaces.h"

namespace quor_adapter_test {

// View settings of a page of the size in pixels, without margins, marginal or page-turn plug-in.
inline boost::shared_ptr<Vesk::Core::ViewSettings> pageViewSettings(int width, int height)
{
    boost::shared_ptr<Vesk::Core::ViewSettings> made = boost::make_shared<Vesk::Core::ViewSettings>();
    made->setWidth(width);
    made->setHeight(height);
    made->setLeftMargin(0, Vesk::Core::ViewSettings::eUnitPixels);
    made->setRightMargin(0, Vesk::Core::ViewSettings::eUnitPixels);
    made->setTopMargin(0, Vesk::Core::ViewSettings::eUnitPixels);
    made->setBottomMargin(0, Vesk::Core::ViewSettings::eUnitPixels);
    made->setMarginalPlugin(false);
    made->setPageTransitionPlugin(false);
    return made;
}

// Polls until the condition holds; false after a minute (a hang, not a slow run).
template <class Condition>
bool waitFor(Condition condition, std::chrono::microseconds poll = std::chrono::milliseconds(5))
{
    auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(poll);
    }
    return true;
}

// The adapter's definition, registered once per process.
inline void registerAdapter()
{
    static bool const registered = [] {
        Vesk::Core::PluginManager::getPluginManager().addPluginHandler(
            boost::make_shared<Vesk::Core::PluginHandler>(boost::shared_ptr<VeskPluginDefinition>(
                new VeskPluginDefinitionVeskQuorAdapter(), Vesk::Core::VeskPluginDefinitionDeleter())));
        return true;
    }();
    (void)registered;
}

// Counts the frames drawn (event 2) on the bus it listens to.
class FrameLog : public Vesk::Core::EventObserver {
public:
    void notifyEvent(Vesk::Core::Event const &event) override
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        if (event.getType() == Vesk::Core::Event::eFrameDrawn) ++m_drawn;
    }
    int drawn()
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        return m_drawn;
    }

private:
    std::mutex m_mutex;
    int m_drawn = 0;
};

// The book database "book" of a folder. The document SDK must be started.
struct ConvertedBook {
    // Converts the first `pages` pages of the PDF into the folder's (new) book database.
    static bool convert(std::string const &folder, std::string const &pdf, int pages, std::string &error)
    {
        quorsdk::SharedPtr<quorsdk::IDBStorage> storage;
        quorsdk::SharedPtr<silq::ISilqDigitalBook> made;
        if (silq::ISilqObjectFactory::createStorage(folder.c_str(), "book", silq::ISilqObjectFactory::kStorageDatabase,
                                                    storage) != silq::kError_Success ||
            silq::openDigitalBook(storage, made) != silq::kError_Success) {
            error = "the book database cannot be made";
            return false;
        }
        boost::shared_ptr<quorconversion::AbstractConversionEngine> engine;
        if (quorconversion::ConversionEngineFactory::createEngine(pdf, quorconversion::kEnginePdf, engine).code != 0) {
            error = "no conversion engine for the PDF";
            return false;
        }
        if (tamsor::QuorOPFrameCreationTask(engine, made, 0, pages - 1, 0, true).run().code != 0) {
            error = "the conversion failed";
            return false;
        }
        return true;
    }

    // Opens the folder's book database and makes the framework book over it.
    bool open(std::string const &folder, std::string &error)
    {
        if (silq::ISilqObjectFactory::createStorage(folder.c_str(), "book", silq::ISilqObjectFactory::kStorageDatabase,
                                                    storage) != silq::kError_Success ||
            silq::openDigitalBook(storage, book) != silq::kError_Success) {
            error = "the book database cannot be opened";
            return false;
        }
        framework = Vesk::Plugin::BookQuor::create(book->getBook());
        if (!framework) error = "no framework book";
        return static_cast<bool>(framework);
    }

    // Lets go of the framework book first, the database last.
    void close()
    {
        framework.reset();
        book.reset();
        storage.reset();
    }

    quorsdk::SharedPtr<quorsdk::IDBStorage> storage;
    quorsdk::SharedPtr<silq::ISilqDigitalBook> book;
    boost::shared_ptr<Vesk::Plugin::BookQuor> framework;
};

}  // namespace quor_adapter_test
