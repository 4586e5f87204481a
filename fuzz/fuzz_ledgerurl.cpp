// The ledger's URL: any text is a URL or a refusal that says why; a URL's text for messages
// does not depend on its password.
#include "FuzzCheck.h"
#include "ledger/LedgerUrl.h"
#include "values/Failure.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray input = fuzzInput(data, size);
    try {
        const LedgerUrl url = LedgerUrl::parse(QString::fromUtf8(input));
        LedgerUrl otherPassword = url;
        otherPassword.password = url.password + QStringLiteral("x");
        require(url.displayText() == otherPassword.displayText(),
                "the text shown does not depend on the password", input);
    } catch (const Failure& failure) {
        require(!failure.text().isEmpty(), "a refusal says why", input);
    }
    return 0;
}
