// Shared by the renderer's fuzz targets: the renderer started once for the process with a
// platform family as its default font, and a text book written into a folder of its own
// with its resource files, opened, laid out and paged by a view over a software canvas as a
// reader pages it. The answers are not looked at: nothing may crash or hang.
#ifndef FOLIMOR_FUZZ_FUZZPAGES_H
#define FOLIMOR_FUZZ_FUZZPAGES_H

#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "BookFactory.h"
#include "IDigitalBook.h"
#include "SDKLog.h"
#include "graphics/AbstractGraphics.h"
#include "interface/Document.h"
#include "interface/Log.h"
#include "interface/Quor.h"
#include "interface/Settings.h"
#include "render/structure/DocRenderImpl.h"

#include "FuzzCheck.h"
#include "FuzzFiles.h"
#include "FuzzIon.h"

namespace fuzz {

// A folder under /tmp for the process's book and resources, removed at exit.
class BookFolder {
public:
    BookFolder()
    {
        char dir[] = "/tmp/folimor-fuzz-pages-XXXXXX";
        FUZZ_CHECK(mkdtemp(dir) != nullptr);
        m_path = dir;
    }
    ~BookFolder()
    {
        for (const std::string &name : m_written) unlink(file(name).c_str());
        rmdir(m_path.c_str());
    }
    std::string file(const std::string &name) const { return m_path + "/" + name; }
    void write(const std::string &name, const void *data, size_t size)
    {
        FILE *f = std::fopen(file(name).c_str(), "wb");
        FUZZ_CHECK(f != nullptr);
        FUZZ_CHECK(size == 0 || std::fwrite(data, 1, size, f) == size);
        FUZZ_CHECK(std::fclose(f) == 0);
        m_written.insert(name);
    }
    // A file made otherwise, removed with the folder.
    void remember(const std::string &name) { m_written.insert(name); }

private:
    std::string m_path;
    std::set<std::string> m_written;
};

// Fontconfig over the DejaVu faces with the system's generic-family rules only, so that what
// the targets find does not hang on the fonts a machine has (and its configuration, whose
// loading leaks on some), with a cache of its own.
inline void pinFonts(const BookFolder &folder)
{
    const std::string conf = folder.file("fonts.conf");
    FILE *f = std::fopen(conf.c_str(), "w");
    FUZZ_CHECK(f != nullptr);
    std::fprintf(f, "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n"
                    "<fontconfig>\n  <dir>/usr/share/fonts/truetype/dejavu</dir>\n"
                    "  <cachedir>/tmp/folimor-fuzz-fontconfig</cachedir>\n");
    for (const char *rules : {"45-generic.conf", "45-latin.conf", "49-sansserif.conf", "60-generic.conf",
                              "60-latin.conf"})
        std::fprintf(f, "  <include ignore_missing=\"yes\">/etc/fonts/conf.d/%s</include>\n", rules);
    std::fprintf(f, "</fontconfig>\n");
    FUZZ_CHECK(std::fclose(f) == 0);
    setenv("FONTCONFIG_FILE", conf.c_str(), 1);
}

// Started at the first call (fonts pinned in the folder) and shut down at exit; quiet.
inline void startRenderer(BookFolder &folder)
{
    static bool started = false;
    if (started) return;
    started = true;
    pinFonts(folder);
    folder.remember("fonts.conf");
    quorsdk::setSdkLogSink(formattingLogSink);
    quorsdk::BookFactory::initialize();
    quor::LibraryConfig config{};
    config.cacheBytes = 32 << 20;
    FUZZ_CHECK(quor::initialize(&config) == quor::kResultSuccess);
    quor::FontFamilyRecord record{};
    std::strncpy(record.name, "Georgia", sizeof(record.name) - 1);
    record.attributes[0] = record.attributes[1] = record.attributes[2] = 350;
    record.aliases[0] = "Georgia";
    record.flag = 1;
    quor::registerFontFamilies(&record, 1);
    quor::setDefaultFont("Georgia");
    const char *families[] = {"Georgia"};
    quor::setFallbackFonts(nullptr, nullptr, families, 1);
    std::atexit([] {
        quor::shutdown();
        quorsdk::BookFactory::terminate();
    });
}

// The book in the folder's book.ion opened by a view of 300 x 400 pixels: its first section
// laid out and drawn, pages turned forward and back, sections and positions gone to as the
// choices say; the document closed.
inline void pageBook(const BookFolder &folder, Choices &choices)
{
    quorsdk::SharedPtr<quorsdk::IDigitalBook> book;
    if (quorsdk::BookFactory::openTextBook(folder.file("book.ion").c_str(), book) != 0 || !book) return;
    quor::Document *document = new quor::Document(book);
    quor::Settings settings;
    settings.setWidth(300);
    settings.setHeight(400);
    settings.setPreloading(false);
    quor::DocumentRender *render = nullptr;
    if (document->createRender(settings, &render) == quor::kResultSuccess && render) {
        auto *view = dynamic_cast<quor::DocRenderImpl *>(render);
        std::shared_ptr<quor::__AbstractCanvas> canvas = quor::createRGBAImageCanvas(300, 400);
        // An empty clip draws the whole page.
        const quor::Rectangle whole;
        if (view && canvas) {
            view->setCanvas(canvas);
            view->goToFirstSection();
            view->render(0, whole, whole);
            for (int turn = 0; turn < 6; ++turn) {
                switch (choices.next(8)) {
                case 0: view->goToPreviousPage(true, false); break;
                case 1: view->goToNextSection(); break;
                case 2: view->goToPreviousSection(); break;
                case 3: view->goToSectionIndex(int32_t(choices.next(4))); break;
                case 4: view->goToLocation(int32_t(choices.next(64))); break;
                default: view->goToNextPage(true, false); break;
                }
                view->update(16000);
                if (turn % 2 == 1) view->render(0, whole, whole);
            }
        }
        document->destroyRender(render);
    }
    document->close();
}

}  // namespace fuzz

#endif
