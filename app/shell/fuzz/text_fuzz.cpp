// Texts from devices and servers: dates, colours, addresses, device JSON values, C texts.
#include <QByteArray>
#include <QString>
#include <cstddef>
#include <cstdint>
#include "shell/BaseViewController.h"
#include "shell/ColorHelpers.h"
#include "shell/DateHelpers.h"
#include "shell/GUI.h"
#include "shell/MyStringManager.h"
#include "shell/TextHelpers.h"
#include "shell/TransferModel.h"

// Runs each input through the text helpers under two decodings and ignores what they return, so a
// run fails only by a crash, a sanitizer report or a limit of the fuzzer.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QByteArray bytes(reinterpret_cast<const char*>(data), (qsizetype)size);
    QString s = GUI::ToNSStr(bytes);
    // Latin-1 has a character for every byte value, so the helpers also see the raw bytes,
    // whatever ToNSStr makes of them.
    QString latin = QString::fromLatin1(bytes);
    for (const QString& t : {s, latin}) {
        DateHelpers::toComponents(t);
        ColorHelpers::colorWithHexStr(t);
        MyStringManager::getStrType(t);
        // Made anew for each text, so a finding does not depend on the decoding tried before.
        TransferModel m;
        m.transferString(t);
        m.reTransfer(t);
        BaseViewController::JsonValueToInt(QVariant(t));
        GUI::IsIPAddress(t);
        TextHelpers::countLengthWithString(t);
        TextHelpers::getResolutionByName(t);
    }
    return 0;
}
