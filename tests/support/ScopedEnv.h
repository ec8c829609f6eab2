// Test support: an environment variable set for a scope and put back as it was (also unset)
// when the scope ends, so test cases run in one process do not see each other's settings.
#ifndef FOLIMOR_TEST_SUPPORT_SCOPEDENV_H
#define FOLIMOR_TEST_SUPPORT_SCOPEDENV_H

#include <cstdlib>
#include <string>

namespace folimor_test {

class ScopedEnv {
public:
    // Only remembers the variable.
    explicit ScopedEnv(const char *name) : m_name(name)
    {
        const char *v = std::getenv(name);
        m_had = v != nullptr;
        if (m_had) m_old = v;
    }
    ScopedEnv(const char *name, const std::string &value) : ScopedEnv(name) { set(value); }
    ~ScopedEnv()
    {
        if (m_had) setenv(m_name.c_str(), m_old.c_str(), 1);
        else unsetenv(m_name.c_str());
    }
    ScopedEnv(const ScopedEnv &) = delete;
    ScopedEnv &operator=(const ScopedEnv &) = delete;

    void set(const std::string &value) { setenv(m_name.c_str(), value.c_str(), 1); }

private:
    std::string m_name;
    bool m_had = false;
    std::string m_old;
};

}  // namespace folimor_test

#endif
