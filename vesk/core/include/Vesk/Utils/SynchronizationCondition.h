#pragma once

#include <Vesk/Core/Export.h>

#include <boost/any.hpp>
#include <boost/core/noncopyable.hpp>
#include <boost/function.hpp>
#include <boost/thread/condition_variable.hpp>
#include <boost/thread/mutex.hpp>

namespace Vesk {
namespace Utils {

// A flag with a lock and a condition: one thread runs an action and waits until another
// thread signals. Always held through a shared pointer.
class VESK_CORE_API SynchronizationCondition : private boost::noncopyable {
public:
    typedef boost::function<void(boost::any const&)> Action;

    explicit SynchronizationCondition(bool signalled);
    ~SynchronizationCondition();

    // Clears the flag, runs the action under the lock, then waits (without time-out) until
    // the flag is set. An empty action throws boost::bad_function_call before any wait.
    void runAndWait(Action const& action, boost::any const& argument);
    // Sets the flag and wakes every waiter.
    void signal();
    bool isSignalled() const;
    // Clears this flag, signals the other condition, then waits until this flag is set.
    void signalOtherAndWait(SynchronizationCondition& other);

private:
    bool m_signalled;
    mutable boost::mutex m_mutex;
    boost::condition_variable m_condition;
};

} // namespace Utils
} // namespace Vesk
