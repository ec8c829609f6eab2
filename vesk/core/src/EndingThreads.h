#pragma once

#include <boost/thread/thread.hpp>

namespace Vesk {
namespace Core {

// A thread whose last owner let go on the thread itself cannot join it: it is handed over here
// instead of being detached, and joined before the process ends, so it never finishes (its
// thread-local data freed, its stack unwound) while the process's statics are being destroyed.
// Threads that already ended are joined whenever another one is handed over.
void handOverEndingThread(boost::thread&& thread);

// The number of handed-over threads not joined yet (tests).
size_t endingThreadCount();

} // namespace Core
} // namespace Vesk
