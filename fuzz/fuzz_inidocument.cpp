// The settings reader: whatever a settings file holds, what it writes reads back as itself, and
// a value set reads back unchanged.
#include "FuzzCheck.h"
#include "settings/IniDocument.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray input = fuzzInput(data, size);
    IniDocument document = IniDocument::parse(input);
    const QByteArray written = document.serialize();
    require(IniDocument::parse(written).serialize() == written, "written settings read back",
            input);

    // The first line of the input, as a value the window might store.
    const QString value = QString::fromUtf8(input.left(input.indexOf('\n'))).trimmed();
    if (value.contains(QLatin1Char('\r')))
        return 0; // one line only: a value holds no line break
    document.setValue(QStringLiteral("upload"), QStringLiteral("FuzzKey"), value);
    const IniDocument reread = IniDocument::parse(document.serialize());
    require(reread.value(QStringLiteral("upload"), QStringLiteral("FuzzKey")) == value,
            "a value set reads back", input);
    return 0;
}
