#pragma once

#include <initializer_list>

class QSqlDatabase;

// The client library behind a Qt SQL driver, reached by name: the driver loads it with itself,
// so we ask it for what Qt does not offer rather than link against it.
namespace ClientLibrary {
// The driver's handle on its connection, when Qt names its type as one of `types`; null
// otherwise (another driver, or a connection not open).
void* connectionOf(const QSqlDatabase& db, std::initializer_list<const char*> types);
// A function of that library, already loaded by its driver; null when it is not there.
void* function(const char* library, const char* name);
} // namespace ClientLibrary
