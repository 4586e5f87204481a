// tarnwell-chipsim: a simulated W800 on a pseudo-terminal, for tests, benchmarks and the demo.
// Its event lines are listed in kEventLines below; its options in --help.

#include "Chip.h"
#include "ChipOptions.h"
#include "PacedLine.h"

#include <QCoreApplication>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <sys/prctl.h>

namespace {

// The event lines: documented here once, printed by --help.
const char* const kEventLines = R"(
Standard output, one line per event, flushed at once:
  <slave path>                        always the first line: the port the host opens
  mode console | mode bootloader      the chip changed mode (also printed at start); in
                                      "console" the firmware runs
  mode xmodem                         --xmodem-only: the plain receiver runs (at start)
  restart soft | restart transfer     the chip restarts: on the soft reset bytes "at+z\n" in
  restart stalled                     the console, --boot-after-transfer's restart, or 2 s
                                      after a switch to a speed above --max-baud; an ESC
                                      within --esc-window then enters the bootloader, else
                                      "mode console" follows and the firmware prints its banner
  esc                                 ESC bytes took the chip into its bootloader (once per entry)
  at <line>                           the console answered a typed line (CR or LF ended):
                                      "OK" to AT, "+OK=<version>" to AT+VER, else "+ERR"
  host open | host closed             the host opened or closed the slave side
  frame <hex>                         a command frame with good length and CRC, all bytes
  bad-frame length|crc|short <hex>    a rejected frame ("short": it stalled unfinished)
  baud <n> | mac | gain-read          what a good frame asked for
  gain-write <hex>                    the gain table now stored (84 bytes)
  erase flash | erase secboot         an erase began: the ready stream stops
  erase done flash|secboot            the erase ended after --erase-seconds; the stream resumes
  stage rom                           the secure-boot erase left the chip in its ROM stage
  command <hex> unknown               a good frame with an unknown command word
  xmodem crc | xmodem checksum        the first block started a transfer in that mode
  block <n>                           block n (1-based, counting on past 255) stored, ACKed
  repeat <n>                          block n came again and was ACKed without storing
  nak <n> header|sequence|crc|checksum|timeout|injected
  image <size> bytes sha256 <hex>     EOT received; the image lacks the last block's 0x1A pad
  repeat eot                          an EOT again soon after an image: ACKed again
  cancelled                           two CAN from the host; the ready stream resumes
  vanished                            the master was closed on purpose; the program ends
  flood done                          the --console-flood bytes have left the queue
Match with a trailing space where it matters: "nak 3" is also a prefix of "nak 31 ...".
)";

// Set by the signal handler and handed to chip.run(), which can then end in its own time instead
// of being killed in the middle of a step.
std::atomic<bool> stopRequested{false};
// A handler may interrupt the very code that is using the flag; an atomic built on a lock could
// then wait for itself for ever.
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");

// Does nothing but store the flag, because printf and most other library calls are not allowed in
// a signal handler. SIGTERM and SIGINT mean the same here, so the number is ignored.
void requestStop(int) {
    stopRequested.store(true);
}

// Signals are let in only while the chip sleeps, so a stop never cuts an event line in two.
sigset_t blockStopSignals() {
    // The braces zero sa_flags, so SA_RESTART is off and a blocking call cut short by a signal can
    // fail with EINTR instead of carrying on.
    struct sigaction action {};
    action.sa_handler = requestStop;
    sigemptyset(&action.sa_mask);
    // Both handlers are in place before the signals are blocked, so one arriving between these
    // steps sets the flag instead of ending the process by default.
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    sigset_t waitMask;
    // waitMask receives the mask from before the block, normally one that lets both signals in. A
    // SIGTERM sent while the chip is busy stays pending until a wait installs that mask, and the
    // handler runs then.
    sigprocmask(SIG_BLOCK, &stopSignals, &waitMask);
    return waitMask;
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QString error;
    // The parser fills error when it returns nothing. Exit code 2 stands for bad options, 1 for a
    // pseudo-terminal that did not open, so a calling script can tell them apart.
    const std::optional<ChipOptions> options =
        parseChipOptions(app.arguments(), QLatin1String(kEventLines), &error);
    if (!options) {
        std::fprintf(stderr, "tarnwell-chipsim: %s\n", qPrintable(error));
        return 2;
    }
    // Comes before the first output, so the slave path line is also protected from being cut short
    // by a stop.
    const sigset_t waitMask = blockStopSignals();
    // Pacing at 2,000,000 baud wakes every few microseconds; the default 50 us slack would
    // delay each answer by that much.
    prctl(PR_SET_TIMERSLACK, 1000UL);
    PacedLine line;
    if (!line.open(&error)) {
        std::fprintf(stderr, "tarnwell-chipsim: %s\n", qPrintable(error));
        return 1;
    }
    // Printed before the Chip exists, so that the path comes ahead of any event line. The flush
    // matters when stdout is a pipe: the text would otherwise sit in the buffer while the reader
    // waits for a port to open.
    std::printf("%s\n", qPrintable(line.slavePath()));
    std::fflush(stdout);
    // Declared after line, so it is destroyed first and the line outlives the chip that uses it.
    Chip chip(*options, line);
    // Runs the whole simulation in this call; no Qt event loop is started here. The exit code is 0
    // however run() comes to return, be it a stop signal or a planned vanish.
    chip.run(stopRequested, &waitMask);
    return 0;
}
