/*
 * Reaches the C library beneath a Qt driver in two independent lookups: the raw connection out of
 * the driver's handle, and a function by its name. Both answer null instead of throwing, so a
 * caller has to test both results before calling.
 */
#include "sql/ClientLibrary.h"

#include <QSqlDatabase>
#include <QSqlDriver>
#include <QVariant>

#ifdef Q_OS_UNIX
#include <dlfcn.h>
#endif

void* ClientLibrary::connectionOf(const QSqlDatabase& db,
                                  std::initializer_list<const char*> types) {
    const QVariant handle = db.driver() ? db.driver()->handle() : QVariant();
    if (!handle.isValid())
        return nullptr;
    for (const char* type : types) {
        // The name is compared first because the handle's data is then read as a bare pointer,
        // whatever it holds.
        if (qstrcmp(handle.typeName(), type) == 0)
            return *static_cast<void* const*>(handle.constData());
    }
    return nullptr;
}

void* ClientLibrary::function(const char* library, const char* name) {
#ifdef Q_OS_UNIX
    // Not loaded by us: the driver's own reference keeps it after this one is let go.
    void* loaded = ::dlopen(library, RTLD_NOW | RTLD_NOLOAD);
    if (!loaded)
        return nullptr;
    void* found = ::dlsym(loaded, name);
    ::dlclose(loaded);
    return found;
#else
    Q_UNUSED(library);
    Q_UNUSED(name);
    return nullptr;
#endif
}
