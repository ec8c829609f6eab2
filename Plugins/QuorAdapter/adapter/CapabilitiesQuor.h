// What a client may change of a Ulx book's look, read once from the book's capability
// metadata: fixed-layout books allow only page zoom, books without text no type changes.
#ifndef QUORADAPTER_CAPABILITIESQUOR_H
#define QUORADAPTER_CAPABILITIESQUOR_H

#include <Vesk/Core/SettingsHandler.h>

#include "IDigitalBook.h"

namespace Vesk {
namespace Plugin {

class CapabilitiesQuor : public Core::Capabilities {
public:
    // Reads "quor_fixed_layout" and "quor_has_text" of the capability category; a null
    // book, a missing category or key keeps the defaults (not fixed layout, has text).
    explicit CapabilitiesQuor(quorsdk::IDigitalBook* book);
    ~CapabilitiesQuor() override;

    bool canChangeFontSize() const override;
    bool canChangeLineSpacing() const override;
    bool canChangeMargins() const override;
    bool canChangeColumnCount() const override;
    bool canChangeColors() const override;
    bool canZoomPages() const override;

    bool isFixedLayout() const { return m_fixedLayout; }
    bool hasText() const { return m_hasText; }

private:
    bool m_fixedLayout = false;
    bool m_hasText = true;
};

}  // namespace Plugin
}  // namespace Vesk

#endif
