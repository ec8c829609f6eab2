// The lines of a dictionary file, as the bundle's converted dictionaries hold them: an empty
// line ends the dictionary.
#ifndef QUOR_RENDER_TEXT_HYPHEN_TESTS_DICTIONARYFILELINES_H
#define QUOR_RENDER_TEXT_HYPHEN_TESTS_DICTIONARYFILELINES_H

#include <fstream>
#include <string>

#include "render/text/hyphen/Hyphenator.h"

namespace quor_test {

class DictionaryFileLines : public quor::HyphenLineSource {
public:
    explicit DictionaryFileLines(const std::string &path) : m_path(path) { rewind(); }
    bool readLine(std::string &line) override { return std::getline(m_in, line) && !line.empty(); }
    void rewind() override
    {
        m_in.close();
        m_in.clear();
        m_in.open(m_path);
    }

private:
    std::string m_path;
    std::ifstream m_in;
};

}  // namespace quor_test

#endif
