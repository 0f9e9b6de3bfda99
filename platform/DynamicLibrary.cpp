/*
 * Tries the given library names in order, keeps the first handle that loads and closes it on
 * destruction; symbol lookups go through that handle.
 */
#include "platform/DynamicLibrary.h"

#include <dlfcn.h>

namespace vz {

DynamicLibrary::DynamicLibrary(std::initializer_list<const char*> names)
{
    for (const char* name : names) {
        // RTLD_NOW binds every undefined symbol here, so an incomplete library fails at loading,
        // not at a later call.
        m_handle = ::dlopen(name, RTLD_NOW | RTLD_LOCAL);
        if (m_handle != nullptr) {
            // Drops the reason an earlier name left behind.
            m_error.clear();
            return;
        }
        const char* reason = ::dlerror();
        m_error = reason != nullptr ? QString::fromLocal8Bit(reason)
                                    : QStringLiteral("%1 cannot be loaded").arg(QString::fromLocal8Bit(name));
    }
    if (names.size() == 0) {
        m_error = QStringLiteral("no library named");
    }
}

DynamicLibrary::~DynamicLibrary()
{
    if (m_handle != nullptr) {
        ::dlclose(m_handle);
    }
}

void* DynamicLibrary::symbol(const char* name) const
{
    return m_handle != nullptr ? ::dlsym(m_handle, name) : nullptr;
}

} // namespace vz
