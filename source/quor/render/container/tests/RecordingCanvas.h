// A canvas of a chosen graphics kind that writes the calls the frame contents make into a
// log, one line per call.
#ifndef QUOR_TESTS_RECORDINGCANVAS_H
#define QUOR_TESTS_RECORDINGCANVAS_H

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "graphics/AbstractGraphics.h"
#include "render/container/Container.h"
#include "services/Canvas.h"
#include "services/testing/FakeViewObjects.h"

namespace quor_test {

// Turns drawing calls into text so that a test can compare what was drawn, and in what order,
// without any pixels. State changes and images append to one public log, which count then searches
// by prefix; nothing is rendered and no transform or clip is applied. The size is fixed at 400 by
// 400, and each request for the graphics context returns the one fake made in the constructor.
// CountingChild complements it by counting how often a child container is drawn.
class RecordingCanvas : public quor::__AbstractCanvas {
public:
    explicit RecordingCanvas(int32_t kind = quor::kGraphicsSkia) : m_gc(std::make_shared<quor::testing::FakeGC>(kind)) {}
    std::shared_ptr<quor::AbstractGC> getGraphicsContext() const override { return m_gc; }
    int32_t getWidth() const override { return 400; }
    int32_t getHeight() const override { return 400; }
    void saveFrame() override { log.push_back("save"); }
    void restoreFrame() override { log.push_back("restore"); }
    void setAntiAlias(bool on) override { log.push_back(on ? "antialias" : "no antialias"); }
    void scale(float sx, float sy) override { record("scale", sx, sy); }
    void translate(float dx, float dy) override { record("translate", dx, dy); }
    // The path is not logged, and the second number is a constant 0: rule 1 gives "clip path 1 0".
    void setClipPath(const quor::AbstractPath *, int32_t rule) override { record("clip path", rule, 0); }
    void drawNativeImage(quor::__AbstractImage &, int32_t x, int32_t y, float alpha, int32_t) override
    {
        std::ostringstream line;
        line << "image " << x << " " << y << " " << alpha;
        log.push_back(line.str());
    }
    // How many lines start with the word.
    size_t count(const std::string &word) const
    {
        size_t n = 0;
        // Prefix match: "s" would count both "save" and "scale" lines, and an empty word counts
        // the whole log.
        for (const std::string &line : log)
            if (line.compare(0, word.size(), word) == 0) ++n;
        return n;
    }
    std::vector<std::string> log;

private:
    void record(const char *what, float a, float b)
    {
        std::ostringstream line;
        line << what << " " << a << " " << b;
        log.push_back(line.str());
    }
    std::shared_ptr<quor::AbstractGC> m_gc;
};

// A child that counts its draws and answers drawn.
class CountingChild : public quor::Container {
public:
    using Container::Container;
    int32_t draw(quor::DrawContext *, int32_t, const quor::Rectangle &) override
    {
        ++draws;
        return 1001;
    }
    int draws = 0;
};

}  // namespace quor_test

#endif
