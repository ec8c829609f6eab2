// The framework decoration style that carries a renderer style id.
#ifndef QUORADAPTER_DECORATIONSTYLEQUOR_H
#define QUORADAPTER_DECORATIONSTYLEQUOR_H

#include <cstdint>

#include <Vesk/Core/Decoration.h>

namespace Vesk {
namespace Plugin {

class DecorationStyleQuor : public Core::DecorationStyle {
public:
    explicit DecorationStyleQuor(int32_t id) : m_id(id) {}
    ~DecorationStyleQuor() override {}

    int32_t getStyleId() const override { return m_id; }

private:
    int32_t m_id;
};

}  // namespace Plugin
}  // namespace Vesk

#endif
