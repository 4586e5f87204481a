// The chip's reply to a MAC read: any line parses; an address found is 12 upper-case hex digits,
// and the same address written as the chip writes it parses to the same digits.
#include "FuzzCheck.h"
#include "values/MacReply.h"

#include <QRegularExpression>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray input = fuzzInput(data, size);
    const MacReply reply = MacReply::parse(QString::fromUtf8(input));
    require(reply.line == reply.received.trimmed(), "the line is the reply, trimmed", input);
    if (!reply.mac)
        return 0;
    static const QRegularExpression digits(QStringLiteral("^[0-9A-F]{12}$"));
    require(digits.match(*reply.mac).hasMatch(), "twelve upper-case hex digits", input);
    QStringList pairs;
    for (int i = 0; i < 12; i += 2)
        pairs << reply.mac->mid(i, 2);
    const MacReply again = MacReply::parse(QStringLiteral("MAC:") + pairs.join('-'));
    require(again.mac == reply.mac, "the address written again parses the same", input);
    return 0;
}
