// Stand-in of the local reader: HTTP/1.0 on 127.0.0.1, port argv[1] (9004). OpenBook with a
// readable BookPath answers "BookId: b1" (mode no-bookid: none); the other operations need
// that id; DrawPage answers a 300x400 BMP, 400x300 for IsLandScape true. Failures are 400
// with ErrorString. Each request is logged as its fields, NAME=value, tab-separated.
#include "StandinHttp.h"

#include <fstream>

namespace {

int page = 0;

// Page number in the red channel, a dark band along the top edge of the page.
std::string pagePicture(bool aLandscape)
{
    const int width = aLandscape ? 400 : 300, height = aLandscape ? 300 : 400;
    std::vector<standin::Rgb> pixels(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            pixels[static_cast<size_t>(y) * width + x] =
                y < 20 ? standin::Rgb{0, 0, 0} : standin::Rgb{static_cast<uint8_t>(40 * page % 256), 200, 255};
    return standin::bmp(width, height, pixels);
}

standin::Reply failure(const std::string &aText)
{
    standin::Reply reply;
    reply.status = 400;
    reply.fields.push_back({"ErrorString", aText});
    return reply;
}

standin::Reply handle(const standin::Request &aRequest)
{
    std::string line;
    for (const auto &field : aRequest.fields) {
        if (field.first == "HOST" || field.first == "ACCEPT" || field.first == "CONTENT-LENGTH" ||
            field.first == "CONNECTION")
            continue;
        line += (line.empty() ? "" : "\t") + field.first + "=" + field.second;
    }
    standin::logLine(line);

    const std::string api = aRequest.field("API");
    standin::Reply reply;
    if (aRequest.path != "/") return failure("unknown path");
    if (api == "OpenBook") {
        if (!std::ifstream(aRequest.field("BOOKPATH"))) return failure("cannot open the book");
        page = 0;
        if (!standin::modeIs("no-bookid")) reply.fields.push_back({"BookId", "b1"});
        return reply;
    }
    if (aRequest.field("BOOKID") != "b1") return failure("no such book");
    if (api == "NextPage") ++page;
    else if (api == "PreviousPage" && page > 0) --page;
    else if (api == "PreviousPage") return failure("first page");
    else if (api == "GoToSRL") page = 0;
    else if (api == "GoToPosition" || api == "GoToLocation") page = std::atoi(aRequest.field("POSITION").c_str());
    else if (api == "DrawPage") reply.body = pagePicture(aRequest.field("ISLANDSCAPE") == "true");
    else if (api != "CloseBook") return failure("unknown operation");
    return reply;
}

}  // namespace

int main(int argc, char **argv)
{
    standin::bindLifetime();
    const int port = argc > 1 ? std::atoi(argv[1]) : 9004;
    return standin::serve(port, handle, [](const standin::Request &aRequest) { return aRequest.field("API"); });
}
