#pragma once

#include "values/Outcome.h"

#include <QString>
#include <optional>
#include <stdexcept>

// The one error type of the core: carries the text the user is shown and, where the chip's
// procedure knows it, why the attempt failed. A failure without a cause comes from the port.
class Failure : public std::runtime_error {
public:
    explicit Failure(const QString& text, std::optional<FailureCause> cause = std::nullopt)
        : std::runtime_error(text.toStdString())
        , m_text(text)
        , m_cause(cause) {}

    const QString& text() const { return m_text; }
    std::optional<FailureCause> cause() const { return m_cause; }

private:
    QString m_text;
    std::optional<FailureCause> m_cause;
};
