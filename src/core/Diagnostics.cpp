#include "Diagnostics.h"

#include <QThread>
#include <atomic>
#include <mutex>
#include <utility>

Q_LOGGING_CATEGORY(lcWorker, "tarnwell.worker")
Q_LOGGING_CATEGORY(lcPorts, "tarnwell.ports")

namespace {
std::atomic<std::FILE*> g_stream{stdout};
std::atomic<bool> g_labelled{false};
std::mutex g_writeMutex;
QtMessageHandler g_qtHandler = nullptr;

bool isOwnCategory(const char* category) {
    return category && qstrncmp(category, "tarnwell.", 9) == 0;
}

QString threadLabel() {
    const QString name = QThread::currentThread()->objectName();
    return name.isEmpty() ? QString() : name + QStringLiteral(": ");
}

// The complete lines this thread's text ends, each led by the thread's name; the rest waits.
QByteArray labelledLines(const QString& text) {
    thread_local QString pending;
    pending += text;
    const qsizetype end = pending.lastIndexOf(QLatin1Char('\n'));
    if (end < 0)
        return {};
    const QString label = threadLabel();
    QString lines;
    for (const QString& line : pending.left(end).split(QLatin1Char('\n')))
        lines += label + line + QLatin1Char('\n');
    pending.remove(0, end + 1);
    return lines.toUtf8();
}

void handleMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (!isOwnCategory(context.category)) {
        // Qt writes each message whole; only the worker's name is missing.
        g_qtHandler(type, context, diagnosticLineLabel() + text);
        return;
    }
    std::FILE* stream = g_stream;
    if (!stream)
        return;
    const QByteArray bytes = g_labelled ? labelledLines(text) : text.toUtf8();
    if (bytes.isEmpty())
        return;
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

void showDiagnostics(bool shown, std::FILE* stream) {
    QLoggingCategory::setFilterRules(shown ? QStringLiteral("tarnwell.*=true\nxmodem.*.info=true")
                                           : QStringLiteral("tarnwell.*=false\nxmodem.*=false"));
    setDiagnosticStream(shown ? stream : nullptr);
}

void setDiagnosticLinesLabelled(bool labelled) {
    installHandlerOnce();
    g_labelled = labelled;
}

QString diagnosticLineLabel() {
    return g_labelled ? threadLabel() : QString();
}

void diagnostic(const QString& text, bool endLine) {
    diagnostic(lcWorker(), text, endLine);
}

void diagnostic(const QLoggingCategory& category, const QString& text, bool endLine) {
    installHandlerOnce();
    if (!category.isInfoEnabled())
        return;
    // A piece of one character is a tick that the next text continues; a longer one is a
    // message of its own and ends its line at once, which makes an empty line after it, written
    // to end it, redundant.
    thread_local bool lineEndedForPiece = false;
    const bool emptyLine = text.isEmpty() && endLine;
    if (std::exchange(lineEndedForPiece, false) && emptyLine)
        return;
    QString written = text + (endLine ? "\n" : "");
    if (!endLine && text.size() > 1 && !text.endsWith(QLatin1Char('\n'))) {
        written += QLatin1Char('\n');
        lineEndedForPiece = true;
    }
    QMessageLogger(nullptr, 0, nullptr, category.categoryName())
        .info("%s", qUtf8Printable(written));
}
