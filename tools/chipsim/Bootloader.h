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
// by XMODEM once a block starts. It runs in one of two stages: the secure-boot stage, until a
// secure-boot erase removes it, and the ROM stage below it, which keeps the flash tables (gain)
// but answers the MAC read without its "MAC" label.
class Bootloader {
public:
    // EraseStarted: an erase began and will end when the chip calls finishErase().
    // Switched: the speed changed, and the chip calls answerSwitch() once the host has too.
    enum class Outcome { Waiting, ImageReceived, Vanish, EraseStarted, Switched };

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
    // Ends the erase in progress: its effect takes hold and the ready stream resumes.
    void finishErase();
    // The answer to the baud-rate frame that does not wait for the host to read.
    void answerSwitch();
    bool midMessage() const;
    QByteArray image() const;

private:
    enum class Erase { None, Flash, Secboot };

    Outcome feedXmodem(quint8 byte);
    Outcome execute(const QByteArray& frame);
    Outcome startErase(Erase erase);
    void sendMac();

    ChipIo& m_io;
    const ChipOptions& m_options;
    ReadyStream m_ready;
    ReadyPacer m_pacer;
    FrameParser m_frames;
    std::unique_ptr<XmodemReceiver> m_xmodem; // set while a transfer runs or after it
    bool m_receiving = false;
    bool m_hung = false;          // --silent-after-switch: nothing more after the baud-rate frame
    bool m_quiet = false;         // the switch was answered at once: no ready stream after it
    bool m_checksumAsked = false; // that answer asked for checksum blocks
    bool m_secureBoot;            // in the secure-boot stage, else in the ROM stage
    Erase m_erasing = Erase::None;
    QByteArray m_gain;
};
