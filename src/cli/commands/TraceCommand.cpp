#include "commands/Commands.h"
#include "options/CommandLine.h"
#include "records/TraceSummary.h"
#include "values/Failure.h"

#include <cstdio>

int Commands::traceSummary(const Invocation& invocation) {
    const auto file = invocation.argument();
    if (!file)
        return CommandLine::usageError(file);
    try {
        std::fputs(qPrintable(TraceSummary::read(*file).text()), stdout);
        return 0;
    } catch (const Failure& failure) {
        CommandLine::printNote(failure.text());
        return 1;
    }
}
