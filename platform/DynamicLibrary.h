#pragma once

#include <QString>
#include <QStringList>

#include <initializer_list>

namespace vz {

// A shared library loaded at run time, on its first use rather than at the
// program's start; unloaded when the object goes.
class DynamicLibrary {
public:
    // Loads the first of the names (as dlopen looks them up) that loads.
    explicit DynamicLibrary(std::initializer_list<const char*> names);
    ~DynamicLibrary();
    DynamicLibrary(const DynamicLibrary&) = delete;
    DynamicLibrary& operator=(const DynamicLibrary&) = delete;

    bool isLoaded() const { return m_handle != nullptr; }
    // Why the last of the names did not load; empty once one has loaded.
    const QString& errorText() const { return m_error; }
    // The address of an exported symbol; null when the library is not loaded
    // or does not export it.
    void* symbol(const char* name) const;

    // Sets `function` to the exported function `name`, or to null and adds
    // the name to `missing`.
    template <typename Function>
    void resolve(const char* name, Function& function, QStringList& missing) const
    {
        function = reinterpret_cast<Function>(symbol(name));
        if (function == nullptr) {
            missing << QString::fromLatin1(name);
        }
    }

private:
    void* m_handle = nullptr;
    QString m_error;
};

} // namespace vz
