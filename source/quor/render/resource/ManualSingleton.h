// The holder of one process-wide instance that is made and destroyed by explicit calls
// rather than on first use.
#ifndef QUOR_RENDER_RESOURCE_MANUALSINGLETON_H
#define QUOR_RENDER_RESOURCE_MANUALSINGLETON_H

#include <atomic>

namespace quor {

template <class T>
class ManualSingleton {
public:
    // Null while there is none.
    static T *getInstance() { return static_cast<T *>(s_instance.load(std::memory_order_acquire)); }

protected:
    ManualSingleton() {}
    // An instance still installed when it goes leaves no pointer behind.
    virtual ~ManualSingleton()
    {
        ManualSingleton *self = this;
        s_instance.compare_exchange_strong(self, nullptr);
    }
    ManualSingleton(const ManualSingleton &) = delete;
    ManualSingleton &operator=(const ManualSingleton &) = delete;

    static inline std::atomic<ManualSingleton *> s_instance{nullptr};
};

}  // namespace quor

#endif
