#include "Diagnostics.h"

#include <atomic>
#include <mutex>

Q_LOGGING_CATEGORY(lcWorker, "tarnwell.worker")
Q_LOGGING_CATEGORY(lcPorts, "tarnwell.ports")

namespace {
std::atomic<std::FILE*> g_stream{stdout};
std::mutex g_writeMutex;
QtMessageHandler g_qtHandler = nullptr;

bool isOwnCategory(const char* category) {
    return category && qstrncmp(category, "tarnwell.", 9) == 0;
}

void handleMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (!isOwnCategory(context.category)) {
        g_qtHandler(type, context, text);
        return;
    }
    std::FILE* stream = g_stream;
    if (!stream)
        return;
    const QByteArray bytes = text.toUtf8();
    std::lock_guard lock(g_writeMutex);
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fflush(stream);
}

void installHandlerOnce() {
    static const bool installed = [] {
        g_qtHandler = qInstallMessageHandler(handleMessage);
        return true;
    }();
    Q_UNUSED(installed);
}
} // namespace

void setDiagnosticStream(std::FILE* stream) {
    installHandlerOnce();
    g_stream = stream;
}

void diagnostic(const QString& text, bool endLine) {
    diagnostic(lcWorker(), text, endLine);
}

void diagnostic(const QLoggingCategory& category, const QString& text, bool endLine) {
    installHandlerOnce();
    if (category.isInfoEnabled())
        QMessageLogger(nullptr, 0, nullptr, category.categoryName())
            .info("%s", qUtf8Printable(text + (endLine ? "\n" : "")));
}
