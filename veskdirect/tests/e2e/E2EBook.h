#pragma once

// Test harness of the document view: the plug-in module veskdirect_e2e_book (built into
// <build>/e2e-app/plugins) registers a book parser that opens a Document handed over in a
// boost::any as a DocumentHandle. Its book (12 pages of one page per section by default)
// makes a real Vesk::Core::PluginHost whose GL plug-in clears the window to pageColor(n) for
// the shown page n, with recording navigation, settings and rendering handlers; its
// thumbnail renderer fills bitmaps with the same colours. What the module's objects are asked
// is appended to the document's journal, one line a call ("nav.gotoSection 3").
//
// Shared by the widget library's tests and the previewer's. A Document is set up before it
// is opened; the module only reads its options.

#include <Vesk/Core/ContentViewer.h>
#include <Vesk/Core/UIEventHandler.h>
#include <Vesk/Core/ViewSettings.h>
#include <Vesk/Types/Dimension2D.h>

#include <boost/make_shared.hpp>
#include <boost/shared_ptr.hpp>
#include <boost/thread/lock_guard.hpp>
#include <boost/thread/mutex.hpp>
#include <boost/weak_ptr.hpp>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#define VESKDIRECT_E2E_VISIBLE __attribute__((visibility("default")))

namespace veskdirect_e2e {

// The plug-in ID of the module.
inline char const* pluginId() { return "VeskDirectE2EBook"; }

// The opaque colour 0xRRGGBB of page n; every page of a 12-page book differs from its
// neighbours in each channel by far more than a rounding step.
inline uint32_t pageColor(unsigned int page)
{
    uint32_t const red = (40u + 17u * page) & 0xffu;
    uint32_t const green = (230u - 13u * page) & 0xffu;
    uint32_t const blue = (70u + 101u * page) & 0xffu;
    return red << 16 | green << 8 | blue;
}

// The four quadrant colours of the quadrant page, top left, top right, bottom left, bottom right.
inline uint32_t quadrantColor(unsigned int quadrant)
{
    static uint32_t const colours[4] = {0xff0000u, 0x00ff00u, 0x0000ffu, 0xffff00u};
    return colours[quadrant & 3u];
}

// A number as the journal writes it (six significant digits).
inline std::string number(double value)
{
    std::ostringstream text;
    text << value;
    return text.str();
}

// One drag or click record in journal form: "{1,1,40,60,0,20,0,1,1}".
inline std::string describe(Vesk::Core::UIData const& data)
{
    char text[160];
    std::snprintf(text, sizeof text, "{%d,%d,%g,%g,%g,%g,%g,%g,%g}", static_cast<int>(data.transactionType),
                  static_cast<int>(data.eventType), static_cast<double>(data.x), static_cast<double>(data.y),
                  static_cast<double>(data.z), static_cast<double>(data.dx), static_cast<double>(data.dy),
                  static_cast<double>(data.scale), static_cast<double>(data.pinchSwipeValue));
    return text;
}

// What happened, in order, on any thread.
class VESKDIRECT_E2E_VISIBLE Journal {
public:
    void add(std::string const& entry)
    {
        boost::lock_guard<boost::mutex> lock(m_mutex);
        m_entries.push_back(entry);
    }
    std::vector<std::string> entries() const
    {
        boost::lock_guard<boost::mutex> lock(m_mutex);
        return m_entries;
    }
    // The entries that begin with the prefix, in order.
    std::vector<std::string> entries(std::string const& prefix) const
    {
        std::vector<std::string> found;
        for (std::string const& entry : entries())
            if (entry.compare(0, prefix.size(), prefix) == 0)
                found.push_back(entry);
        return found;
    }
    // The place of the first entry equal to the text, or -1.
    int indexOf(std::string const& entry) const
    {
        std::vector<std::string> const all = entries();
        auto const it = std::find(all.begin(), all.end(), entry);
        return it == all.end() ? -1 : static_cast<int>(it - all.begin());
    }
    void clear()
    {
        boost::lock_guard<boost::mutex> lock(m_mutex);
        m_entries.clear();
    }

private:
    mutable boost::mutex m_mutex;
    std::vector<std::string> m_entries;
};

struct VESKDIRECT_E2E_VISIBLE Document {
    unsigned int pages = 12;
    // Page sizes in pixels by index; a page past the list is 600 x 800.
    std::vector<Vesk::Types::Dimension2D> sizes;
    // What the book makes; each handler left out is an empty pointer from the viewer.
    bool makeViewer = true;
    bool makePageInfoProvider = true;
    bool makeNavigationHandler = true;
    bool makeSettingsHandler = true;
    bool makeRenderingHandler = true;
    bool makeUIEventHandler = true;
    bool makePageElementProvider = true;
    // Navigation refuses every goto (the current page stays).
    bool refuseGoto = false;
    // The GL plug-in consumes every input record.
    bool consumeInput = true;
    // The page drawn as four coloured quadrants in thumbnails; -1 for none.
    int quadrantPage = -1;
    // The thumbnail renderer answers true without asking for a bitmap.
    bool renderWithoutBitmap = false;
    // The thumbnail renderer refuses bitmaps of more pixels (it records the request first).
    uint64_t maxThumbnailPixels = 16u * 1024u * 1024u;
    // The thumbnail renderer takes this long for each page (threads can then meet in it).
    unsigned int renderMilliseconds = 0;

    boost::shared_ptr<Journal> journal = boost::make_shared<Journal>();

    // Set by the module: the page the GL plug-in last drew (-1 before the first frame), the
    // number of frames, and the last viewer made with its settings object.
    std::atomic<int> drawnPage{-1};
    std::atomic<int> frames{0};
    boost::weak_ptr<Vesk::Core::ContentViewer> viewer;
    boost::weak_ptr<Vesk::Core::ViewSettings> viewerSettings;
};

typedef boost::shared_ptr<Document> DocumentHandle;

} // namespace veskdirect_e2e
