#pragma once

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

// This thread, and those it starts meanwhile, without the rights that let root read and write any
// file or folder (the tests run as root), so that permissions hold as they do for an ordinary
// user. Capabilities are each thread's own; the effective ones come back at the end.
class WithoutRootsFileRights {
public:
    WithoutRootsFileRights()
    {
        m_held = ::syscall(SYS_capget, &m_header, m_saved) == 0;
        __user_cap_data_struct dropped[2] = {m_saved[0], m_saved[1]};
        dropped[0].effective &= ~((1U << CAP_DAC_OVERRIDE) | (1U << CAP_DAC_READ_SEARCH));
        if (m_held) ::syscall(SYS_capset, &m_header, dropped);
    }
    ~WithoutRootsFileRights()
    {
        if (m_held) ::syscall(SYS_capset, &m_header, m_saved);
    }
    WithoutRootsFileRights(const WithoutRootsFileRights&) = delete;
    WithoutRootsFileRights& operator=(const WithoutRootsFileRights&) = delete;

private:
    __user_cap_header_struct m_header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct m_saved[2]{};
    bool m_held = false;
};
