#pragma once

#include <boost/thread/thread.hpp>

#include <cstdint>
#include <functional>

namespace Vesk {
namespace Core {

// Threads of objects that may be let go of on those very threads (a host on its render thread,
// a bus on its own thread). The process must not end such a thread during its exit, while the
// thread still runs (its thread-local data freed after the libraries' own clean-up, statics
// destroyed under it): at exit, before the statics made before the first of these threads and
// the libraries' own clean-up, every registered owner still alive stops its thread, owners
// ending on their own threads are waited for, and every thread handed over is joined.

// A thread whose last owner let go on the thread itself cannot join it: it is handed over here
// instead of being detached, and joined before the process ends. Threads that already ended
// are joined whenever another one is handed over.
void handOverEndingThread(boost::thread&& thread);

// The number of handed-over threads not joined yet (tests).
size_t endingThreadCount();

// Registers a running thread. At exit stopAtExit is called, newest registration first and
// without any lock held, while the registration lasts: it stops and joins the thread, or hands
// it over, and returns true; it returns false when the owner is already ending, and the exit
// then waits until the owner unregisters. Returns the key of the registration.
uint64_t registerRunningThread(std::function<bool()> stopAtExit);

// Ends a registration once its thread has been joined or handed over; 0 and unknown keys are
// ignored.
void unregisterRunningThread(uint64_t key);

} // namespace Core
} // namespace Vesk
