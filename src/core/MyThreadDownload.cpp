// The firmware download of the serial worker: bootloader sync, speed switch, XMODEM-1K.
#include "BootCommands.h"
#include "BootFrames.h"
#include "Diagnostics.h"
#include "MyThread.h"
#include "xmodem/xmodem.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

using namespace std::chrono_literals;

namespace {
constexpr qint32 kSyncBaud = 115200;
constexpr auto kTickPeriodMs = 200;
constexpr int kReadyCount = 3; // the ready signal is the C after this many

// One byte as the waits see it: ASCII gives a character, anything else nothing.
QString decodeByte(const QByteArray& bytes) {
    // An empty read and a byte of 0x80 or above both give an empty string, so the callers cannot
    // tell silence from noise. The cast matters where char is signed: there 0x80 would count as
    // negative and pass as ASCII.
    return bytes.size() == 1 && uchar(bytes[0]) < 0x80 ? QString(QLatin1Char(bytes[0])) : QString();
}

// Limits count whole seconds of the wall clock.
class WholeSecondLimit {
public:
    // The clock's current second is cut to a whole number, so a wait may end up to a second early:
    // a limit of 5 s set at 10.9 passes at 15.0, after 4.1 s.
    explicit WholeSecondLimit(std::chrono::seconds limit)
        : m_end(QDateTime::currentSecsSinceEpoch() + limit.count()) {}
    bool passed() const { return QDateTime::currentSecsSinceEpoch() >= m_end; }

private:
    qint64 m_end;
};

QString unsupportedSpeedText(const QString& speed) {
    return QStringLiteral("The baud rate [ %1 ] is not supported!!!\r\n"
                          "Support baud rate 115200 460800 921600 1000000 2000000\r\n")
        .arg(speed);
}
} // namespace

// The flags are reset first because outcome() reads them at the end. Each step reports trouble by
// throwing Failure, which skips the steps after it, and downloadFinished goes out once whichever
// way the run ended.
void MyThread_Serial::downloadIMG(const Command& command) {
    IMG_FILE = command.imageFile;
    COM_NAME = command.portName;
    UPLOAD_BAUD = command.upgradeBaudRate;
    UploadIsOk = true;
    m_transferred = false;
    try {
        // Checked before the port is touched, so a bad setting never reaches the chip.
        if (!BootFrames::baudRateFrame(UPLOAD_BAUD))
            throw Failure(unsupportedSpeedText(UPLOAD_BAUD));
        if (!QFileInfo::exists(IMG_FILE))
            throw Failure(
                QStringLiteral("The upgrade file [ %1 ] does not exist!!!\n").arg(IMG_FILE));
        // Estimated number of writes, the divisor of the percentage in upload_putc(). The 2 added
        // keeps it above zero even for an empty file; an image of 100 KiB gives 102, so a counted
        // write moves the bar by just under one percent.
        total_count = double(QFileInfo(IMG_FILE).size()) / 1024 + 2;
        point_count = 0;
        emitProgress(0);
        replaceLine(makeLine(COM_NAME, kSyncBaud));
        line().open();
        if (line().isOpen()) {
            line().requestLowLatency();
            diagnostic(QStringLiteral("Write flash   ..."));
            sync_W800();
            try_change_baud_speed();
            loadfirmware();
        } else {
            diagnostic(QStringLiteral("open failed"));
            emit texEdir(QStringLiteral("open failed."));
        }
    } catch (const Failure& failure) {
        failDownload(failure.text());
    }
    emit downloadFinished(outcome());
}

MyThread_Serial::DownloadOutcome MyThread_Serial::outcome() const {
    // Error means that a Failure was caught. A run that ended without one but did not get the
    // image across is TransferFailed.
    if (!UploadIsOk)
        return DownloadOutcome::Error;
    return m_transferred ? DownloadOutcome::Success : DownloadOutcome::TransferFailed;
}

void MyThread_Serial::failDownload(const QString& text) {
    emit openCaptionRequested(QStringLiteral("打开串口"));
    setHandle(QStringLiteral("ERROR"));
    UploadIsOk = false;
    diagnostic(text, false);
    emit texEdir(text);
}

void MyThread_Serial::sync_W800() {
    const QString waiting = QStringLiteral("Wait for a chip to enter the secboot or rom mode ...");
    diagnostic(waiting);
    emit texEdir(waiting + QStringLiteral("\r\n"));
    const WholeSecondLimit limit(m_options.syncTimeout);
    QElapsedTimer tick;
    tick.start();
    int count = 0;
    while (!limit.passed()) {
        // Looked at only between reads, so the marks come more than 200 ms apart, and later still
        // when a read blocks for longer.
        if (tick.elapsed() > kTickPeriodMs) {
            tick.restart();
            emit texEdir(QStringLiteral(">"));
        }
        const QString character = decodeByte(getc(1));
        diagnostic(character, false);
        if (character == QLatin1String("C")) {
            diagnostic(QString::number(++count));
            // The count is raised before this test, so the fourth C in a row ends the wait.
            // Another ASCII character starts the count again, while silence or a non-ASCII byte
            // leaves it: C C x C C C C returns on the last C.
            if (count > kReadyCount) {
                diagnostic(QString());
                return;
            }
        } else if (!character.isEmpty()) {
            count = 0;
        }
    }
    throw Failure(QStringLiteral("Waiting for timeout.\r\n"));
}

void MyThread_Serial::try_change_baud_speed() {
    // The dereference relies on downloadIMG() having refused speeds for which there is no frame.
    BootCommands(line()).putc(*BootFrames::baudRateFrame(UPLOAD_BAUD));
    // The frame has to leave at the old speed, so it gets time before the port is closed and
    // reopened at the new one.
    pauseFor(100ms);
    line().close();
    set_port_baudrate(UPLOAD_BAUD);
    open();
    if (line().isOpen())
        line().requestLowLatency();
    pauseFor(100ms);
    const QString trying = QStringLiteral("Try %1 baud download file ...").arg(UPLOAD_BAUD);
    diagnostic(trying);
    emit texEdir(trying + QStringLiteral("\r\n"));
}

void MyThread_Serial::loadfirmware() {
    QFile image(IMG_FILE);
    if (!image.open(QIODevice::ReadOnly))
        throw Failure(image.errorString());
    diagnostic(QStringLiteral("外部文件"));
    pauseFor(200ms);
    diagnostic(QStringLiteral("Wait for the chip to be ready ..."));
    emit texEdir(QStringLiteral("Wait for the chip to be ready ...\n"));
    waitForReadyAfterSwitch();
    m_transferred = sendImage(image);
    pauseFor(1s);
    diagnostic(QString());
    const QString result = QStringLiteral("download \"%1\" file %2")
                               .arg(IMG_FILE, m_transferred ? "success!" : "fail!");
    // The bar runs on an estimate and need not land on 100 by itself, so the result sets it: full
    // on success, back to 0 on failure.
    emitProgress(m_transferred ? 100 : 0);
    diagnostic(result, false);
    emit texEdir(QStringLiteral("\r\n") + result + QStringLiteral("\r\n"));
    // Replies still arriving after the transfer are thrown away, so that a later read on this line
    // does not take them for something new.
    line().flush();
    line().discardInput();
}

void MyThread_Serial::waitForReadyAfterSwitch() {
    const WholeSecondLimit limit(m_options.readyTimeout);
    int count = 0;
    while (!limit.passed()) {
        const QString character = decodeByte(getc(1));
        if (character == QLatin1String("C")) {
            if (++count > kReadyCount) {
                const QString start = QStringLiteral("Start the download ...");
                diagnostic(start, false);
                emit texEdir(start);
                return;
            }
            continue;
        }
        // Stricter than the wait in sync_W800(): silence or an unreadable byte also clears the
        // count, so the four Cs must come in four reads running.
        count = 0;
        if (character == QLatin1String("P")) {
            diagnostic(character, false);
            emit texEdir(character);
        }
    }
    throw Failure(QStringLiteral("The chip did not get ready after the switch to %1 baud "
                                 "(no ready signal within %2 s).\r\n")
                      .arg(UPLOAD_BAUD)
                      .arg(m_options.readyTimeout.count()));
}

bool MyThread_Serial::sendImage(QIODevice& image) {
    XMODEM sender = XMODEM1k(
        [this](int size, XMODEM::Timeout) { return getc(size); },
        [this](const QByteArray& data, XMODEM::Timeout timeout) { upload_putc(data, timeout); });
    const qint64 size = image.size();
    const auto acknowledged = [this, size](int, int successCount, int) {
        // The last block may be only partly filled, hence the cap: for an image of 1500 bytes, two
        // acknowledged blocks make 2048 and are reported as 1500.
        emit transferProgress(std::min<qint64>(qint64(successCount) * 1024, size), size);
    };
    try {
        return sender.send(image, 16, 60s, false, acknowledged);
    } catch (const Failure&) {
        // Only a stop tells the chip to give up; in either case the failure travels on to
        // downloadIMG(), which reports it.
        if (m_stopping)
            cancelTransfer();
        throw;
    }
}

// Leaves the chip's receiver in a clean state when we give up half-way.
void MyThread_Serial::cancelTransfer() {
    // A failed write is swallowed here, so that sendImage() rethrows the failure that ended the
    // transfer and not this one.
    try {
        // 0x18 is CAN, the cancel byte of XMODEM, sent twice because a receiver may take a single
        // one for line noise.
        line().write(QByteArray(2, char(0x18)));
    } catch (const Failure&) {
    }
}

void MyThread_Serial::upload_putc(const QByteArray& data,
                                  std::optional<std::chrono::milliseconds> timeout) {
    // Meant for the reply rather than for this write: the read callback in sendImage() drops the
    // timeout it is given, so the value set here is what the line is left with.
    line().setReadTimeout(timeout.value_or(1s));
    try {
        line().write(data);
    } catch (const WriteTimeout&) {
        return;
    }
    // Counts writes, not acknowledged blocks, so a block sent again moves the bar too. With a
    // total of 102, write 51 shows 50.
    ++point_count;
    emitProgress(int(point_count * 100 / total_count));
}

void MyThread_Serial::emitProgress(int percent) {
    // Progress shares the signal of the log text; the prefix alone sets it apart, as in Bar:42.
    emit texEdir(QStringLiteral("Bar:%1").arg(percent));
}

void MyThread_Serial::pauseFor(std::chrono::milliseconds duration) {
    std::unique_lock lock(m_pauseMutex);
    // Returns early, without throwing, once a stop is under way, and at once if it already was.
    // The caller then simply goes on to its next step.
    m_pauseWake.wait_for(lock, duration, [this] { return m_stopping.load(); });
}
