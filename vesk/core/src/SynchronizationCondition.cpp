#include <Vesk/Utils/SynchronizationCondition.h>

#include <boost/thread/locks.hpp>

namespace Vesk {
namespace Utils {

SynchronizationCondition::SynchronizationCondition(bool signalled) : m_signalled(signalled) {}

SynchronizationCondition::~SynchronizationCondition() {}

void SynchronizationCondition::runAndWait(Action const& action, boost::any const& argument)
{
    boost::unique_lock<boost::mutex> lock(m_mutex);
    m_signalled = false;
    action(argument);
    while (!m_signalled)
        m_condition.wait(lock);
}

void SynchronizationCondition::signal()
{
    boost::lock_guard<boost::mutex> lock(m_mutex);
    m_signalled = true;
    m_condition.notify_all();
}

bool SynchronizationCondition::isSignalled() const
{
    boost::lock_guard<boost::mutex> lock(m_mutex);
    return m_signalled;
}

void SynchronizationCondition::signalOtherAndWait(SynchronizationCondition& other)
{
    {
        boost::lock_guard<boost::mutex> lock(m_mutex);
        m_signalled = false;
    }
    // Not under this lock: two threads handing over to each other would take the two locks in
    // opposite orders. A signal back before the wait below is kept in the flag.
    other.signal();
    boost::unique_lock<boost::mutex> lock(m_mutex);
    while (!m_signalled)
        m_condition.wait(lock);
}

} // namespace Utils
} // namespace Vesk
