// tarnwell-cli: flash and monitor a W800 from the command line, on the window's own core.
#include "Diagnostics.h"
#include "Version.h"
#include "commands/CommandTable.h"
#include "commands/Commands.h"
#include "options/ChipJobOptions.h"
#include "options/CommandLine.h"
#include "options/ConsoleOptions.h"
#include "options/FlashOptions.h"
#include "options/LedgerOptions.h"
#include "options/PortOptions.h"
#include "options/RecordOptions.h"

#include <QCoreApplication>
#include <csignal>
#include <cstdio>

namespace {
// The tool's commands, in the order `tarnwell-cli --help` lists them.
//
// A command is a row: its name, its line in the tool's help, its own help's head, its option
// groups in the order its help lists them, its run (Commands.h) and its positional argument;
// the help, the dispatch and the option listing the manual page is checked against all come
// from here. A command with sub-commands (gain) holds them as a table of its own in place of
// options and run. An option group used by several commands lives in its own file (PortOptions,
// FlashOptions, ChipJobOptions, ConsoleOptions) with its options and a typed read; a console
// option goes into ConsoleOptions and is then taken by both `monitor` and `flash --monitor`.
// Options only one command takes are written in its row and read in its run.
std::vector<Command> tool() {
    const QString chipRestart = "Restart the chip into its bootloader (soft reset, RTS, ESC)";
    return {
        {"ports",
         "list the serial ports present, one a line",
         "List the serial ports present, one a line.",
         {},
         Commands::listPorts},
        {"flash",
         "write a firmware image into the W800 through its bootloader, on one board or many",
         "Write IMAGE into the W800 through its bootloader: wait for the ready signal, switch to "
         "the upgrade speed, send the image with XMODEM-1K and reset the chip with RTS. A .fls "
         "image (any case) is a full flash: the chip is restarted into its bootloader, its MAC "
         "and gain table are shown, the gain table is backed up and written, the secure boot "
         "(and with --erase the flash) is erased, then the image is sent. Several ports are "
         "flashed at the same time, each on a worker of its own.",
         {PortOptions::perBoard(),
          FlashOptions::options(),
          RecordOptions::options(),
          RecordOptions::skipFlashed(),
          {{"monitor", "After a successful flash, go on as 'monitor' on the same port at the "
                       "console speed (see the console options below); one port only."}},
          ConsoleOptions::options()},
         Commands::flash,
         PositionalArgument{"IMAGE", "The firmware image file; a name ending in .fls is a full "
                                     "flash image."}},
        {"station",
         "flash each board as its port appears, until Ctrl-C",
         "Flash IMAGE into each board whose port appears under GLOB (a file-system glob, links "
         "followed: '/dev/ttyUSB*' or a folder of links), all at the same time, one result line "
         "per board. A port is flashed again only once it has vanished and come back. Ctrl-C "
         "ends, with a summary.",
         {{{"ports",
            "The ports to watch: globs and rfc2217:// or socket:// URLs, separated by commas; "
            "quote it.",
            "LIST"}},
          FlashOptions::options(),
          RecordOptions::options(),
          RecordOptions::skipFlashed()},
         Commands::station,
         PositionalArgument{"IMAGE", "The firmware image file."}},
        {"monitor",
         "show the chip's console and type to it",
         "Show the chip's console and send it what standard input gives: on a terminal each key "
         "as typed (Enter as --eol; Ctrl-] or Ctrl-C ends), from a pipe or file each line.",
         {PortOptions::once(),
          {{{"b", "baud"}, "Console speed.", "BAUD", "115200"},
           {"reset", "Pulse RTS first, so the boot log is seen from its first line."},
           {"no-lend", "Keep a local port from other Tarnwell commands: flash, mac, erase, gain "
                       "or the window's download on it are refused. Without it the port is lent "
                       "to such a command and taken back when it ends."}},
          ConsoleOptions::options()},
         Commands::monitor},
        {"mac",
         "restart the chip into its bootloader and print its MAC reply line",
         chipRestart + " and print its reply to the MAC read.",
         {PortOptions::once(), ChipJobOptions::options(), ChipJobOptions::json(),
          RecordOptions::options()},
         Commands::mac},
        {"erase",
         "restart the chip into its bootloader and erase its flash",
         chipRestart + ", erase the secure boot if present and then the whole flash.",
         {PortOptions::once(), ChipJobOptions::options(), ChipJobOptions::eraseTimeout(),
          ChipJobOptions::json(), RecordOptions::options()},
         Commands::erase},
        {"gain",
         "read or write the chip's gain table ('gain read', 'gain write')",
         {},
         {},
         nullptr,
         std::nullopt,
         {{"read",
           {},
           chipRestart + " and print its reply to the gain read.",
           {PortOptions::once(), ChipJobOptions::options(), ChipJobOptions::json(),
            RecordOptions::options()},
           Commands::gainRead},
          {"write",
           {},
           chipRestart + " and write its gain table, after appending the table it holds to the "
                         "backup file. Without a backup nothing is written.",
           {PortOptions::once(),
            ChipJobOptions::options(),
            {{"table", "The table to write: 84 values such as \"0x74, 0x66, ...\".", "TEXT"},
             {"from-backup", "Write the table first backed up in FILE for this chip (by its MAC).",
              "FILE"},
             {"backup-entry",
              "With --from-backup, the chip's Nth entry in FILE instead, counted from 1 at the "
              "oldest.",
              "N"}},
            ChipJobOptions::gainBackup(),
            ChipJobOptions::json(),
            RecordOptions::options()},
           Commands::gainWrite}}},
        {"ledger",
         "the production records: 'ledger stats', 'export', 'show', 'report', 'sync'",
         {},
         {},
         nullptr,
         std::nullopt,
         {{"stats",
           {},
           "Boards (by MAC), attempts, attempts without a MAC (not counted as boards), passed and "
           "failed boards, first-pass yield (boards whose first attempt passed) and boards per "
           "hour, for the whole selection and by the groups asked for, then the failed attempts "
           "by cause, most frequent first. A board counts in the group of its first attempt.",
           {LedgerOptions::ledger(), LedgerOptions::filters(), LedgerOptions::stats()},
           Commands::ledgerStats},
          {"export",
           {},
           "Every attempt the filters let through as CSV (RFC 4180, UTF-8, CRLF): a header line "
           "with the column names, then one line per attempt.",
           {LedgerOptions::ledger(), LedgerOptions::filters(), LedgerOptions::exportCsv()},
           Commands::ledgerExport},
          {"show",
           {},
           "Every attempt recorded on the board with this MAC, or else through the USB serial "
           "adapter with this serial number, oldest first.",
           {LedgerOptions::ledger()},
           Commands::ledgerShow,
           PositionalArgument{"MAC|SERIAL", "A MAC: 12 hex digits, with or without ':' or '-' "
                                            "between pairs; or an adapter's USB serial number."}},
          {"report",
           {},
           "One self-contained HTML file (inline charts, nothing fetched from the network) on the "
           "attempts the filters let through: the figures, boards per hour, first-pass yield by "
           "station and by lot, failed attempts by cause as a Pareto chart, the time per passed "
           "attempt as a histogram and the last failures.",
           {LedgerOptions::ledger(), LedgerOptions::filters(), LedgerOptions::report()},
           Commands::ledgerReport},
          {"sync",
           {},
           "Send the records kept in the spool (those the ledger could not take when their board "
           "ended) to the ledger; none is sent twice.",
           {LedgerOptions::ledger(), LedgerOptions::sync()},
           Commands::ledgerSync}}},
        {"trace",
         "sum up a board's trace of its line ('trace summary')",
         {},
         {},
         nullptr,
         std::nullopt,
         {{"summary",
           {},
           "Print what a trace (flash --trace or --trace-dir) shows: the procedure's steps, the "
           "XMODEM blocks, the blocks sent again, the NAKs, the longest time the chip said "
           "nothing and where the run ended.",
           {},
           Commands::traceSummary,
           PositionalArgument{"FILE", "The trace file."}}}},
    };
}

void printToolHelp(const std::vector<Command>& commands) {
    std::fputs(qPrintable("Usage: tarnwell-cli <command> [options]\n\nCommands:\n" +
                          CommandTable::summaries(commands) +
                          "\nRun 'tarnwell-cli <command> --help' for the options of a command,\n"
                          "'tarnwell-cli --version' for the version.\n"),
               stdout);
}
} // namespace

int main(int argc, char* argv[]) {
    // A reader that has gone is a write error, said and ended with status 1, not a silent
    // death in the middle of a board.
    std::signal(SIGPIPE, SIG_IGN);
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName("tarnwell-cli");
    // Standard output is the tool's own; diagnostics only on request (-v), on standard error.
    showDiagnostics(false, stderr);
    QStringList arguments = QCoreApplication::arguments();
    const QString word = arguments.value(1);
    const std::vector<Command> commands = tool();
    if (word == "--help" || word == "-h") {
        printToolHelp(commands);
        return 0;
    }
    if (word == "--version") {
        std::printf("tarnwell-cli %s\n", kTarnwellVersion);
        return 0;
    }
    // Not in the help: what the package's check of the manual page reads.
    if (word == "--list-options") {
        std::fputs(qPrintable(CommandTable::longOptions(commands)), stdout);
        return 0;
    }
    if (word.isEmpty())
        return CommandLine::usageError(QStringLiteral("no command given"));
    const Command* command = CommandTable::find(commands, word);
    if (!command)
        return CommandLine::usageError(
            QString("unknown command '%1'%2").arg(word, CommandTable::didYouMean(commands, word)));
    arguments[0] = QStringLiteral("tarnwell-cli");
    return CommandTable::run(app, *command, arguments);
}
