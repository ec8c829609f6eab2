// Stand-in of the render server: "Server_Vesk4 127.0.0.1 <port> /Vesk4", one GET per
// connection on /vesk_request. Answers 200 with "status: true|false" and a field named like
// the command. openBook reads the book's key=value facts: fixed, language, pages, bigcover,
// meta.<id>, page.<n>.type|start|end. drawPage(ARG1) writes the page as a BMP, only to a file
// named page.bmp in a folder of this user that nobody else may write. Mode junk-number
// answers numbers as "abc". Logs "start <args>" and each request as name(arg1, arg2).
#include "StandinHttp.h"

#include <fstream>

#include <sys/stat.h>

namespace {

// Answers each request by comparing its API field with the known commands in handle, all of them
// working on one state object that lives as long as the process. Opening a book loads its facts,
// the navigation commands move the page, and the margin and column settings shape the picture that
// drawTo writes. Order matters because state carries over between requests: nextPage, previousPage
// and drawPage fail until openBook has succeeded. Requests are handled one after another in a
// single thread, so state needs no lock.
struct State {
    bool open = false;
    std::map<std::string, std::string> facts;
    int page = 0;
    int columns = 1;
    int marginA = 0;
    int marginB = 0;
} state;

// Looks the key up without inserting it. A key stored with an empty value returns that empty
// value, not the default.
std::string fact(const std::string &aKey, const std::string &aDefault = std::string())
{
    auto it = state.facts.find(aKey);
    return it == state.facts.end() ? aDefault : it->second;
}

int pages()
{
    // atoi gives 0 for text that is not a number, so the lower bound of 1 keeps pages() - 1 from
    // going below 0 where gotoLocation clamps to it.
    return std::max(1, std::atoi(fact("pages", "5").c_str()));
}

std::string pageFact(const char *aName, int aDefault)
{
    // On page 2 the name "start" reads the key page.2.start. The default travels as text, so
    // callers convert both cases with the same atoi.
    return fact("page." + std::to_string(state.page) + "." + aName, std::to_string(aDefault));
}

// The page number in the background, margins as grey bands, a black rule between columns,
// a mark in the top left corner.
std::string pagePicture()
{
    const int columnWidth = 600, width = columnWidth * state.columns, height = 800;
    // Bands are a quarter of the margin: setMargin with 80 and 40 gives 20 pixels left and right,
    // 10 at top and bottom.
    const int bandX = state.marginA / 4, bandY = state.marginB / 4;
    // Page 0 has red 255, page 1 has 215, page 4 has 95; page 5 wraps round to 255, so pages five
    // apart look alike.
    const standin::Rgb background{static_cast<uint8_t>(255 - (state.page * 40) % 200), 230, 200};
    std::vector<standin::Rgb> pixels(static_cast<size_t>(width) * height, background);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            standin::Rgb &p = pixels[static_cast<size_t>(y) * width + x];
            // Later tests overwrite earlier ones, so the rule between columns crosses the top and
            // bottom bands, and the corner mark starts inside them.
            if (x < bandX || x >= width - bandX || y < bandY || y >= height - bandY) p = {128, 128, 128};
            if (state.columns == 2 && x >= columnWidth - 2 && x < columnWidth + 2) p = {0, 0, 0};
            // A corner mark shows which way up the page is.
            if (x >= bandX && x < bandX + 60 && y >= bandY && y < bandY + 60) p = {20, 20, 120};
        }
    return standin::bmp(width, height, pixels);
}

bool drawTo(const std::string &aPath)
{
    const size_t slash = aPath.rfind('/');
    if (slash == std::string::npos || aPath.substr(slash + 1) != "page.bmp") return false;
    struct stat folder {};
    // The folder must exist, belong to the effective user and have no write bit for group or
    // others: 0755 passes, 0775 is refused.
    if (stat(aPath.substr(0, slash).c_str(), &folder) != 0 || !S_ISDIR(folder.st_mode) || folder.st_uid != geteuid() ||
        (folder.st_mode & (S_IWGRP | S_IWOTH)))
        return false;
    // O_NOFOLLOW makes the open fail when page.bmp is itself a symbolic link, and O_TRUNC keeps a
    // one-column picture from leaving the tail of an earlier two-column one.
    const int fd = open(aPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    const std::string bytes = pagePicture();
    const bool ok = write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    close(fd);
    return ok;
}

standin::Reply handle(const standin::Request &aRequest)
{
    const std::string api = aRequest.field("API");
    std::vector<std::string> args;
    // Collection stops at the first gap, so ARG3 without ARG2 is dropped; an ARG that is present
    // but empty still counts.
    for (int i = 1; aRequest.fields.count("ARG" + std::to_string(i)); ++i) args.push_back(aRequest.field("ARG" + std::to_string(i)));
    std::string line = api;
    for (size_t i = 0; i < args.size(); ++i) line += (i == 0 ? "(" : ", ") + args[i];
    standin::logLine(args.empty() ? line : line + ")");

    standin::Reply reply;
    if (aRequest.path != "/vesk_request") {
        reply.status = 404;
        return reply;
    }
    // A missing argument reads as empty text, which the atoi calls below turn into 0.
    const auto arg = [&args](size_t aIndex) { return aIndex < args.size() ? args[aIndex] : std::string(); };
    const auto number = [](int aValue) { return standin::modeIs("junk-number") ? std::string("abc") : std::to_string(aValue); };
    bool ok = true;
    std::string value;
    // These commands are accepted without effect: the reply has status true and no value field.
    if (api == "ServerStatus" || api == "ReaderWindow" || api == "setComicBook" || api.empty() || api == "setFontSize" ||
        api == "setLineSpacing" || api == "setColumnSpacing" || api == "setDefaultSansSerifFont" || api == "loadCustomFont") {
    } else if (api == "isTogglableOnPageTurn" || api == "isNextTogglablePossible" || api == "isPreviousTogglablePossible") {
        value = "false";
    } else if (api == "openBook") {
        std::ifstream book(arg(0));
        // When the file cannot be read, state is left alone and a book opened before stays open.
        ok = static_cast<bool>(book);
        if (ok) {
            // Facts and page start afresh while columns and margins survive, so settings sent
            // before openBook still apply. The values follow the order of State's members.
            state = State{true, {}, 0, state.columns, state.marginA, state.marginB};
            for (std::string entry; std::getline(book, entry);) {
                // Splits at the first equals sign, so a value may contain more of them. Lines
                // without one are skipped, and the last of a repeated key wins.
                const size_t equals = entry.find('=');
                if (equals != std::string::npos) state.facts[entry.substr(0, equals)] = entry.substr(equals + 1);
            }
        }
    } else if (api == "cleanup") {
        state.open = false;
    } else if (api == "setMargin") {
        state.marginA = std::atoi(arg(0).c_str());
        state.marginB = std::atoi(arg(1).c_str());
    } else if (api == "setColumnCount") {
        state.columns = arg(0) == "2" ? 2 : 1;
    } else if (api == "getXHMetadataAsString") {
        value = fact("meta." + arg(0));
    } else if (api == "isValidFont") {
        value = !arg(0).empty() && arg(0) != "bad" ? "true" : "false";
    } else if (api == "setDefaultFont") {
        value = "true";
    } else if (api == "nextPage" || api == "isNextPagePossible") {
        ok = state.open && state.page + 1 < pages();
        if (api == "nextPage" && ok) ++state.page;
        value = ok ? "true" : "false";
        // The query succeeds even when its answer is "false"; only a real move that is impossible
        // reports status false.
        ok = api == "nextPage" ? ok : true;
    } else if (api == "previousPage" || api == "isPreviousPagePossible") {
        ok = state.open && state.page > 0;
        if (api == "previousPage" && ok) --state.page;
        value = ok ? "true" : "false";
        ok = api == "previousPage" ? ok : true;
    } else if (api == "gotoTOC" || api == "gotoFirstPage" || api == "gotoStartReadingLocation" || api == "gotoCover") {
        state.page = 0;
    } else if (api == "gotoLocation" || api == "gotoPosition") {
        // With 5 pages, 9 becomes page 4 and -3 becomes page 0.
        state.page = std::min(std::max(0, std::atoi(arg(0).c_str())), pages() - 1);
    } else if (api == "getCurStartPosition") {
        // Without a start fact, page 3 gives 30, and its end below gives 39.
        value = number(std::atoi(pageFact("start", state.page * 10).c_str()));
    } else if (api == "getCurEndPosition") {
        value = number(std::atoi(pageFact("end", state.page * 10 + 9).c_str()));
    } else if (api == "getCurrentPageType") {
        value = number(std::atoi(pageFact("type", 0).c_str()));
    } else if (api == "getMaxLocation") {
        value = number(pages());
    } else if (api == "hasBigCover") {
        value = fact("bigcover", "false");
    } else if (api == "getBaseLanguage") {
        value = fact("language", "en");
    } else if (api == "isFixedLayout") {
        value = fact("fixed", "false");
    } else if (api == "drawPage") {
        ok = state.open && drawTo(arg(0));
    } else if (api == "payload") {
        // Not a server command: a body of ARG1 bytes (at most 64 MiB), for benchmarks.
        static const std::string bytes(64u << 20, 'p');
        reply.body = bytes.substr(0, std::min<size_t>(bytes.size(), std::strtoul(arg(0).c_str(), nullptr, 10)));
    } else {
        ok = false;
    }
    reply.fields.push_back({"status", ok ? "true" : "false"});
    // An empty value sends no field, so metadata the book lacks shows only as a missing field
    // beside status true.
    if (!api.empty() && !value.empty()) reply.fields.push_back({api, value});
    return reply;
}

}  // namespace

int main(int argc, char **argv)
{
    standin::bindLifetime();
    std::string line = "start";
    for (int i = 1; i < argc; ++i) line += std::string(" ") + argv[i];
    standin::logLine(line);
    if (argc < 4 || std::string(argv[1]) != "127.0.0.1") return 2;
    return standin::serve(std::atoi(argv[2]), handle, [](const standin::Request &aRequest) { return aRequest.field("API"); });
}
