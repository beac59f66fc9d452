/*
 * Runs the identity card and IC card reads for the windows, keeping one static CardState that
 * holds the last identity card, both error texts and the optional read signal. ReadIDCard loads
 * the termb device library on demand and drives it through close, init, authenticate, read and the
 * per-field getters, then stores the result and fires the signal. LastIDCard and IDCardErrorText
 * return what that read left. ReadICCardNo picks a reader class from Config.ini on each call and
 * copies that reader's error into the state. Each read clears its own error first, so an error
 * text always describes the latest read of that kind.
 */
#include "readers/cardreaders/CardReaders.h"

#include "core/AppPaths.h"
#include "core/IniFile.h"
#include "readers/cardreaders/DeviceLibrary.h"
#include "readers/cardreaders/ICCardReader.h"

namespace dedizo {

namespace {

struct CardState
{
    IDCardInfo idCard;
    QString idError;
    QString icError;
    std::function<void()> idSignal;
};

// Function-local static, created on first call and shared by every function in this file.
CardState& state()
{
    static CardState s;
    return s;
}

IniFile config()
{
    return IniFile(AppPaths::configFile());
}

// Built once on first use; the DeviceLibrary itself re-reads the [IDCardReader] Library name on
// every load.
DeviceLibrary& termb()
{
    static DeviceLibrary lib(QStringLiteral("IDCardReader"), QStringLiteral("Library"),
                             QStringLiteral("libtermb.so"));
    return lib;
}

} // namespace

QDate IDCardInfo::birthDate() const
{
    // Example: "19900215" gives 1990-02-15 and characters after the eighth are ignored; seven
    // characters, a non-digit field or an impossible day such as "19900231" give a null date.
    const QString t = birthdayText.trimmed();
    if (t.size() < 8)
        return {};
    bool okY = false, okM = false, okD = false;
    const int y = t.mid(0, 4).toInt(&okY);
    const int m = t.mid(4, 2).toInt(&okM);
    const int d = t.mid(6, 2).toInt(&okD);
    if (!okY || !okM || !okD)
        return {};
    return QDate(y, m, d);
}

bool ReadIDCard()
{
    CardState& s = state();
    // Cleared before the library load, so a load failure reports only its own text.
    s.idError.clear();
    DeviceLibrary& lib = termb();
    if (!lib.load({QStringLiteral("CloseComm"), QStringLiteral("InitComm"), QStringLiteral("Authenticate"),
                   QStringLiteral("Read_Content"), QStringLiteral("GetPeopleName"),
                   QStringLiteral("GetPeopleSex"), QStringLiteral("GetPeopleBirthday"),
                   QStringLiteral("GetPeopleAddress"), QStringLiteral("GetPeopleIDCode")})) {
        s.idError = lib.errorText();
        return false;
    }
    using VoidFn = int (*)();
    using IntFn = int (*)(int);
    using TextFn = int (*)(char*, int);
    // Resolved once because it is called on several exit paths.
    const auto closeComm = lib.get<VoidFn>("CloseComm");
    const IniFile ini = config();
    const int port = ini.readInteger(QStringLiteral("IDCardReader"), QStringLiteral("PortNum"), 1001);
    const QString encoding =
        ini.readString(QStringLiteral("IDCardReader"), QStringLiteral("Encoding"), QStringLiteral("GBK"));

    // Closes any open session first, so each read starts from a closed port.
    closeComm();
    if (lib.get<IntFn>("InitComm")(port) != 1) {
        s.idError = QStringLiteral("无设备或配置错误");
        return false;
    }
    if (lib.get<VoidFn>("Authenticate")() != 1) {
        s.idError = QStringLiteral("无卡或卡放置不正确");
        // Every failure after a successful InitComm closes the port before returning.
        closeComm();
        return false;
    }
    if (lib.get<IntFn>("Read_Content")(1) != 1) {
        s.idError = QStringLiteral("读取卡信息失败");
        closeComm();
        return false;
    }
    // Each getter writes into `size` bytes of a zeroed buffer; for example, GetPeopleIDCode gets
    // 20 bytes, and its text is then cut to 18 characters.
    const auto text = [&](const char* fn, int size) {
        QByteArray buffer(size + 1, '\0'); // one spare byte: the text always ends
        lib.get<TextFn>(fn)(buffer.data(), size);
        return deviceText(buffer, encoding).trimmed();
    };
    IDCardInfo info;
    info.name = text("GetPeopleName", 31);
    info.sexText = text("GetPeopleSex", 6);
    info.birthdayText = text("GetPeopleBirthday", 9);
    info.address = text("GetPeopleAddress", 71);
    info.idCode = text("GetPeopleIDCode", 19).left(18);
    // Only the path is set here; whether the file exists is not checked.
    info.photoPath = AppPaths::appPath() + QStringLiteral("zp.bmp");
    closeComm();
    // The previous card is replaced only here, so a failed read leaves LastIDCard unchanged.
    s.idCard = info;
    if (s.idSignal)
        s.idSignal();
    return true;
}

const IDCardInfo& LastIDCard()
{
    return state().idCard;
}

QString IDCardErrorText()
{
    return QStringLiteral("身份证阅读器：") + state().idError;
}

QString ReadICCardNo()
{
    CardState& s = state();
    s.icError.clear();
    const IniFile ini = config();
    const int type = ini.readInteger(QStringLiteral("ICCardReader"), QStringLiteral("Type"), 0);
    // A new reader object on each call; its DeviceLibrary is a static inside the reader class, so
    // the shared library stays loaded between reads.
    std::unique_ptr<ICCardReader> reader = ICCardReader::create(type);
    if (!reader) {
        s.icError = QStringLiteral("无设备或配置错误（读卡器类型 %1 未定义）").arg(type);
        return {};
    }
    const QString number =
        reader->GetCardNo(ini.readInteger(QStringLiteral("ICCardReader"), QStringLiteral("PortNum"), 1),
                          ini.readInteger(QStringLiteral("ICCardReader"), QStringLiteral("BaudRate"), 57600));
    // Copied even on success, where the reader cleared it, so no error text from an earlier read
    // survives a good one.
    s.icError = reader->errorText();
    return number;
}

QString ICCardErrorText()
{
    return QStringLiteral("IC 卡读写器：") + state().icError;
}

bool IDCardAutoRead()
{
    return config().readBoolean(QStringLiteral("IDCardReader"), QStringLiteral("AutoRead"), false);
}

bool ICCardAutoRead()
{
    return config().readBoolean(QStringLiteral("ICCardReader"), QStringLiteral("AutoRead"), false);
}

void setIDCardReadSignal(std::function<void()> signal)
{
    state().idSignal = std::move(signal);
}

} // namespace dedizo
