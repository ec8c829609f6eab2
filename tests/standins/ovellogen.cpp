// Stand-in of the e-book generator: "-locale en [-opt] [-o name] input" writes the input's
// key=value lines plus "compiled=1" to <input folder>/<name> (name: the input's with .tarq),
// prints CRLF lines ($STANDIN_STDOUT) on stdout and one line on stderr, and exits with $STANDIN_EXIT (0).
// Modes: hang, crash, no-output. Its arguments are logged one per line, then "--".
#include "StandinCommon.h"

#include <fstream>
#include <sstream>

int main(int argc, char **argv)
{
    standin::bindLifetime();
    std::string log;
    for (int i = 1; i < argc; ++i) log += std::string(argv[i]) + "\n";
    standin::logLine(log + "--");

    std::string input, name;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "-locale" || arg == "-o") {
            if (i + 1 < argc && arg == "-o") name = argv[i + 1];
            ++i;
        } else if (arg.empty() || arg[0] != '-') {
            input = arg;
        }
    }
    std::fputs(standin::env("STANDIN_STDOUT", "Compiling book\r\nDone\r\n").c_str(), stdout);
    std::fflush(stdout);
    std::fputs("stand-in compiler\n", stderr);
    if (standin::modeIs("hang")) standin::hangForever();
    if (standin::modeIs("crash")) kill(getpid(), SIGKILL);
    if (input.empty()) return 2;

    const size_t slash = input.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string(".") : input.substr(0, slash);
    const std::string base = slash == std::string::npos ? input : input.substr(slash + 1);
    if (name.empty()) name = base.substr(0, base.rfind('.')) + ".tarq";
    std::ifstream in(input, std::ios::binary);
    if (!in) return 2;
    if (!standin::modeIs("no-output")) {
        std::ostringstream content;
        content << in.rdbuf();
        std::ofstream out(folder + "/" + name, std::ios::binary | std::ios::trunc);
        out << content.str() << "\ncompiled=1\n";
    }
    return std::atoi(standin::env("STANDIN_EXIT", "0").c_str());
}
