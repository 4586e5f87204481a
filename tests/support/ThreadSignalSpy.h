#pragma once

#include <QList>
#include <QObject>
#include <QTest>
#include <QVariant>

#include <type_traits>

// QSignalSpy records an emission in the emitting thread, unguarded, and its wait() misses one
// that came before the wait began: a worker that answers at once leaves the test waiting out
// its whole time-out. This spy has each emission delivered to the test's thread instead, so a
// worker's signal is counted and waited for without a race.
template <typename... Args> class ThreadSignalSpy : public QList<QVariantList> {
public:
    template <typename Sender>
    ThreadSignalSpy(const Sender* sender, void (Sender::*signal)(Args...)) {
        QObject::connect(sender, signal, &m_receiver, [this](Args... args) {
            append(QVariantList{QVariant::fromValue(std::decay_t<Args>(args))...});
        });
    }

    // As QSignalSpy::wait(): true once one more emission than now has arrived.
    bool wait(int timeoutMs) {
        const qsizetype seen = size();
        return QTest::qWaitFor([&] { return size() > seen; }, timeoutMs);
    }

private:
    QObject m_receiver;
};
