#include "runs/ReaderGoneWatch.h"

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
bool outputIsPipe() {
    struct stat status {};
    return ::fstat(STDOUT_FILENO, &status) == 0 &&
           (S_ISFIFO(status.st_mode) || S_ISSOCK(status.st_mode));
}
} // namespace

// A read notifier on the writing end never sees data, only the error (POLLERR) or hang-up
// that poll reports whatever was asked for.
ReaderGoneWatch::ReaderGoneWatch(QObject* parent)
    : QObject(parent) {
    if (!outputIsPipe())
        return;
    m_notifier = std::make_unique<QSocketNotifier>(STDOUT_FILENO, QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &ReaderGoneWatch::check);
}

void ReaderGoneWatch::check() {
    pollfd output{STDOUT_FILENO, 0, 0};
    if (::poll(&output, 1, 0) != 1 || !(output.revents & (POLLERR | POLLHUP)))
        return;
    m_notifier->setEnabled(false);
    emit readerGone();
}
