#include "Diagnostics.h"

#include <atomic>
#include <mutex>

namespace {
std::atomic<std::FILE*> g_stream{stdout};
std::mutex g_writeMutex;
} // namespace

void setDiagnosticStream(std::FILE* stream) {
    g_stream = stream;
}

void diagnostic(const QString& text, bool endLine) {
    std::FILE* stream = g_stream;
    if (!stream)
        return;
    const QByteArray bytes = text.toUtf8() + (endLine ? "\n" : "");
    std::lock_guard lock(g_writeMutex);
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fflush(stream);
}
