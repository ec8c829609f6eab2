/*
 * Swaps the window's screen, old one out first.
 */
#include "MainWindow.h"

namespace tomecore {

void MainWindow::setScreen(const boost::shared_ptr<IScreen> &aScreen)
{
    if (aScreen == fScreen) return;
    // Keeps the old screen alive during detach.
    const boost::shared_ptr<IScreen> old = fScreen;
    if (old) old->detach(*this);
    fScreen = aScreen;
    if (fScreen) fScreen->attach(*this);
}

}  // namespace tomecore
