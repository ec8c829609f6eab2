#include "services/DecorationTypes.h"

namespace quor {

uint32_t DecorationTypeRegistry::add(uint32_t type, const Style &style)
{
    std::lock_guard<std::mutex> hold(m_lock);
    m_styles[type] = style;
    return type;
}

DecorationTypeRegistry::Style DecorationTypeRegistry::find(uint32_t type) const
{
    std::lock_guard<std::mutex> hold(m_lock);
    auto it = m_styles.find(type);
    return it == m_styles.end() ? Style() : it->second;
}

bool DecorationTypeRegistry::contains(uint32_t type) const
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_styles.count(type) != 0;
}

void DecorationTypeRegistry::copyFrom(const DecorationTypeRegistry &other)
{
    if (&other == this) return;
    std::map<uint32_t, Style> copy;
    {
        std::lock_guard<std::mutex> hold(other.m_lock);
        copy = other.m_styles;
    }
    std::lock_guard<std::mutex> hold(m_lock);
    m_styles.swap(copy);
}

uint32_t resolveCustomDecorationType(const DecorationTypeRegistry &table, uint32_t type)
{
    if (!table.contains(type)) return 0;
    for (uint32_t bit : {kDecorationCustom1, kDecorationCustom2, kDecorationCustom3, kDecorationCustom4})
        if (type & bit) return bit;
    return 0;
}

}  // namespace quor
