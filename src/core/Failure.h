#pragma once

#include <QString>
#include <stdexcept>

// The one error type of the core: carries the text the user is shown.
class Failure : public std::runtime_error {
public:
    explicit Failure(const QString& text)
        : std::runtime_error(text.toStdString())
        , m_text(text) {}

    const QString& text() const { return m_text; }

private:
    QString m_text;
};
