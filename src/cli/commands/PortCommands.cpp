/*
 * Lists the serial ports present and runs the console monitor on one port. The monitor settles all
 * its options before it builds a session, so a usage error leaves the port unopened.
 */
#include "commands/Commands.h"
#include "options/CommandLine.h"
#include "options/ConsoleOptions.h"
#include "options/OutputFiles.h"
#include "options/PortOptions.h"
#include "runs/MonitorSession.h"
#include "values/PrintableName.h"

#include <QSerialPortInfo>
#include <cstdio>

using CommandLine::usageError;

int Commands::listPorts(const Invocation& invocation) {
    if (const auto argument = invocation.argument(); !argument)
        return usageError(argument);
    // With no port present the loop prints nothing and the status is still 0.
    for (const QSerialPortInfo& port : QSerialPortInfo::availablePorts())
        std::printf("%s\n", qPrintable(printableName(port.systemLocation())));
    return 0;
}

int Commands::monitor(const Invocation& invocation) {
    const QCommandLineParser& parser = invocation.parser;
    const auto port = PortOptions::readOnce(parser, invocation.name);
    if (!port)
        return usageError(port);
    if (const auto argument = invocation.argument(); !argument)
        return usageError(argument);
    const auto baud = CommandLine::positiveNumber(parser.value("baud"));
    if (!baud)
        return usageError(QString("invalid speed '%1'").arg(parser.value("baud")));
    const auto console = ConsoleOptions::read(parser);
    if (!console)
        return usageError(console);
    // The two logs are compared before the session exists, so a clash is refused before either
    // could be written.
    if (const auto clash =
            OutputFiles::clash({{"--log", console->logPath}, {"--raw-log", console->rawLogPath}},
                               OutputFiles::keptFiles({}, std::nullopt)))
        return usageError(clash->message);
    // The values go in by position, and the two flags are neighbours of the same type, so their
    // order matters. The second is inverted: --no-lend passes false.
    MonitorSession session(
        {*port, *baud, parser.isSet("reset"), !parser.isSet("no-lend"), *console});
    // The event loop is entered only after a successful start; otherwise the command ends here
    // with status 1.
    if (!session.start())
        return 1;
    return CommandLine::runSession(invocation.app, session);
}
