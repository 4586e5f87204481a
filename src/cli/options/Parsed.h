#pragma once

#include <QString>
#include <utility>
#include <variant>

// Why the command line was refused, in the words the user is shown.
struct UsageError {
    QString message;
};

// What an option group read from the command line: its settings, or the usage error that
// refused them.
template <typename T> class Parsed {
public:
    Parsed(T value)
        : m_result(std::move(value)) {}
    Parsed(UsageError error)
        : m_result(std::move(error)) {}

    explicit operator bool() const { return std::holds_alternative<T>(m_result); }
    const T& operator*() const { return std::get<T>(m_result); }
    const T* operator->() const { return &std::get<T>(m_result); }
    const QString& error() const { return std::get<UsageError>(m_result).message; }

    // The next read on what this one gave, unless this one was refused.
    template <typename Read> Parsed andThen(Read&& read) const {
        return *this ? read(**this) : Parsed(std::get<UsageError>(m_result));
    }

private:
    std::variant<T, UsageError> m_result;
};
