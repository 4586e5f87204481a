#pragma once

#include <QCoreApplication>
#include <QStringList>

// The commands on a chip that runs its firmware: mac, erase, gain read and gain write. Each
// restarts the chip into its bootloader first and ends with an RTS pulse unless --no-reset.
namespace ChipCommands {
bool handles(const QString& command);
// `arguments` start with "tarnwell-cli <command>"; returns the exit status.
int run(QCoreApplication& app, const QString& command, QStringList arguments);
} // namespace ChipCommands
