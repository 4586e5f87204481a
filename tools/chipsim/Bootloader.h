#pragma once

#include "ChipIo.h"
#include "ChipOptions.h"
#include "FrameParser.h"
#include "ReadyPacer.h"
#include "ReadyStream.h"
#include "XmodemReceiver.h"

#include <QByteArray>
#include <memory>

// The bootloader: sends the ready stream, carries out command frames, and receives the image
// by XMODEM once a block starts.
class Bootloader {
public:
    enum class Outcome { Waiting, ImageReceived, Vanish };

    Bootloader(ChipIo& io, const ChipOptions& options);

    // Starts over, as after a reset into the bootloader.
    void enter();
    Outcome feed(quint8 byte);
    // Begins a new ready stream, as for a host that has just opened the port.
    void restartReadyStream();
    // Called once per ready interval, with whether the host has read all output so far.
    void readyTick(bool hostCaughtUp);
    // Drops a frame or block that stalled half-way.
    void abandonPartial();
    bool midMessage() const;
    QByteArray image() const;

private:
    Outcome feedXmodem(quint8 byte);
    void execute(const QByteArray& frame);

    ChipIo& m_io;
    const ChipOptions& m_options;
    ReadyStream m_ready;
    ReadyPacer m_pacer;
    FrameParser m_frames;
    std::unique_ptr<XmodemReceiver> m_xmodem; // set while a transfer runs or after it
    bool m_receiving = false;
    bool m_hung = false; // --silent-after-switch: nothing more after the baud-rate frame
    QByteArray m_gain;
};
