// The gain text of the settings ("0x74, 0x66, ..."): either refused with a Failure, or made into
// a gain-write frame that the chip's frame parser accepts, whose table written back as text
// gives the same frame again.
#include "FrameParser.h"
#include "FuzzCheck.h"
#include "link/BootFrames.h"
#include "values/Failure.h"
#include "values/GainTable.h"

#include <QStringList>

namespace {

QString gainText(const QByteArray& table) {
    QStringList values;
    for (const char byte : table)
        values << QStringLiteral("0x%1").arg(quint8(byte), 2, 16, QLatin1Char('0'));
    return values.join(QStringLiteral(", "));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray input = fuzzInput(data, size);
    QByteArray frame;
    try {
        frame = BootFrames::gainWriteFrame(GainTable::fromText(QString::fromUtf8(input)));
    } catch (const Failure& failure) {
        require(!failure.text().isEmpty(), "a refusal says why", input);
        return 0;
    }
    FrameParser parser;
    FrameParser::Result result;
    for (const char byte : frame)
        result = parser.feed(quint8(byte));
    require(result.kind == FrameParser::Result::Kind::Good, "the chip takes the frame", input);
    require(FrameParser::commandWord(result.frame) == BootFrames::GainWriteCommand,
            "a gain-write frame", input);
    const QByteArray table = FrameParser::arguments(result.frame);
    require(table.size() == GainTable::Size, "a whole table", input);
    require(BootFrames::gainWriteFrame(GainTable::fromText(gainText(table))) == frame,
            "the table written as text gives the same frame", input);
    return 0;
}
