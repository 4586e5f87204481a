// The frame builder against the chip's frame parser: every frame built reads back with the
// command word and arguments it was built from, or is refused for its length, never for its CRC.
#include "FrameParser.h"
#include "FuzzCheck.h"
#include "link/BootFrames.h"

#include <QtEndian>
#include <algorithm>
#include <array>

namespace {

constexpr qsizetype kLongestLength = 1024; // the most the chip's length field may say
constexpr qsizetype kCrcAndCommand = 6;

bool hasFixedArguments(quint32 command) {
    constexpr std::array<quint32, 6> known = {
        BootFrames::BaudRateCommand,  BootFrames::FlashEraseCommand,
        BootFrames::GainWriteCommand, BootFrames::GainReadCommand,
        BootFrames::MacReadCommand,   BootFrames::SecureBootEraseCommand};
    return std::find(known.begin(), known.end(), command) != known.end();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4)
        return 0;
    const QByteArray input = fuzzInput(data, size);
    const quint32 command = qFromLittleEndian<quint32>(data);
    const QByteArray arguments = input.mid(4);
    const QByteArray frame = BootFrames::buildFrame(command, arguments);
    require(qFromLittleEndian<quint16>(frame.constData() + 1) == frame.size() - 3,
            "the length field counts what follows it", input);

    FrameParser parser;
    FrameParser::Result result;
    qsizetype fed = 0;
    while (fed < frame.size() && result.kind == FrameParser::Result::Kind::Incomplete)
        result = parser.feed(quint8(frame.at(fed++)));
    if (result.kind == FrameParser::Result::Kind::Good) {
        require(fed == frame.size(), "the frame ends where it was built to", input);
        require(FrameParser::commandWord(result.frame) == command, "the same command", input);
        require(FrameParser::arguments(result.frame) == arguments, "the same arguments", input);
        return 0;
    }
    require(result.kind == FrameParser::Result::Kind::Bad, "the parser decides", input);
    require(result.problem == QLatin1String("length"), "never a CRC error", input);
    const bool fits = kCrcAndCommand + arguments.size() <= kLongestLength;
    require(!fits || hasFixedArguments(command), "refused only for its length", input);
    return 0;
}
