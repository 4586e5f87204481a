/*
 * Turns a failure's cause into a few words in English or Chinese by scanning one constant table. A
 * row may carry a second pair of texts with a place for the wait's seconds, and a refused transfer
 * gets a sentence of its own when the block is known. Stored codes are first turned back into a
 * cause, then take the same path without any detail.
 */
#include "values/FailureWords.h"

#include <array>

namespace {
struct Words {
    FailureCause cause;
    const char* english;
    const char* chinese;
    // With the wait's seconds as %1, when known.
    const char* englishTimed = nullptr;
    // Rows without a timed wording leave both timed texts null. The lookup tests only the English
    // one, so a row has to give both or neither.
    const char* chineseTimed = nullptr;
};

// clang-format off
const std::array<Words, 18> kWords{{
    {FailureCause::RequestRefused, "image or request refused", "固件或请求被拒绝"},
    {FailureCause::PortBusy, "port held by another program", "端口被另一个程序占用"},
    {FailureCause::PortUnreachable, "cannot reach the remote port's server", "连不上远程串口服务器"},
    {FailureCause::ServerNoAnswer, "no answer from the remote port's server", "远程串口服务器无应答"},
    {FailureCause::ServerNotRfc2217, "the remote port's server does not speak RFC 2217",
     "远程串口服务器不按 RFC 2217 应答"},
    {FailureCause::SyncTimeout, "no answer from the bootloader", "引导程序无应答",
     "no answer from the bootloader (%1 s)", "引导程序无应答（%1 秒）"},
    {FailureCause::SwitchFailed, "no answer after the speed switch", "切换波特率后芯片无应答"},
    {FailureCause::TransferRefused, "transfer given up: a block refused again and again",
     "传输被放弃：芯片多次拒收数据块"},
    {FailureCause::TransferCancelled, "the chip cancelled the transfer", "芯片取消了传输"},
    {FailureCause::LineLost, "board removed during transfer", "烧录中板子被拔出"},
    {FailureCause::LineSilent, "the line fell silent during the transfer",
     "传输中线路无声：芯片不再应答"},
    {FailureCause::NoAnswer, "no answer from the chip to a command", "芯片对命令无应答"},
    {FailureCause::EraseFailed, "erase did not finish", "擦除未完成"},
    {FailureCause::SecureBootStuck, "secure boot still there after its erase",
     "擦除后安全启动区仍在"},
    {FailureCause::SecureBootMissing, "no secure boot found after the reset",
     "复位后找不到安全启动区"},
    {FailureCause::GainNotWritten, "image written, gain table not written",
     "固件已写入，增益表未写入"},
    {FailureCause::NotBooted, "boot text not seen", "未见启动文字", "boot text not seen in %1 s",
     "%1 秒内未见启动文字"},
    {FailureCause::Interrupted, "interrupted", "已中断"},
}};
// clang-format on

QString pick(Language language, const char* english, const char* chinese) {
    // The Chinese texts are multi-byte, so the literals are read as UTF-8; the plain ASCII English
    // ones come out the same.
    return QString::fromUtf8(language == Language::English ? english : chinese);
}
} // namespace

QString FailureWords::of(FailureCause cause, Language language, const Detail& detail) {
    // Handled ahead of the table, whose row for this cause has no place for a number.
    if (cause == FailureCause::TransferRefused && detail.refusedBlock)
        return pick(language, "transfer given up: block %1 refused again and again",
                    "传输被放弃：第 %1 块多次被拒收")
            .arg(*detail.refusedBlock);
    for (const Words& words : kWords) {
        if (words.cause != cause)
            continue;
        // Both conditions matter: without the seconds a bare %1 would be shown, and a row without
        // timed texts has only null to give. SyncTimeout with 5 gives "no answer from the
        // bootloader (5 s)".
        if (detail.waitSeconds && words.englishTimed)
            return pick(language, words.englishTimed, words.chineseTimed).arg(*detail.waitSeconds);
        return pick(language, words.english, words.chinese);
    }
    // Reached only by a cause without a row, so a new cause needs one here or it shows as empty
    // text.
    return {};
}

QString FailureWords::ofCode(const QString& code, Language language) {
    const auto cause = FailureCauses::fromCode(code);
    return cause ? of(*cause, language) : code;
}
