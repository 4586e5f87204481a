/*
 * Prints the summary of a trace file, turning a Failure thrown while reading or summing it up into
 * a note and status 1.
 */
#include "commands/Commands.h"
#include "link/TraceSummary.h"
#include "options/CommandLine.h"
#include "values/Failure.h"
#include "views/StandardOutput.h"

int Commands::traceSummary(const Invocation& invocation) {
    const auto file = invocation.argument();
    if (!file)
        return CommandLine::usageError(file);
    try {
        return StandardOutput::write(TraceSummary::read(*file).text()) ? 0 : 1;
    } catch (const Failure& failure) {
        CommandLine::printNote(failure.text());
        return 1;
    }
}
