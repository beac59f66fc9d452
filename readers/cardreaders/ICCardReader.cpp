/*
 * Implements the two IC card reader classes and the factory that picks one by type number. Each
 * GetCardNo follows the same steps: load its function-local static DeviceLibrary with the four
 * symbols it needs, close the device, open it with the port and rate, request the card number,
 * signal on success, and close again whatever the outcome. The two device families report success
 * differently, DDS with a positive code and VTS with zero, and each has its own codeText table.
 * failure() joins that text with the raw code, and cardNumberText turns the raw 32 bits into
 * unsigned decimal.
 */
#include "readers/cardreaders/ICCardReader.h"

#include "readers/cardreaders/DeviceLibrary.h"

namespace dedizo {

namespace {

QString failure(const QString& text, int code)
{
    // Example: VTS code 128 becomes its table text followed by "(128)".
    return QStringLiteral("%1(%2)").arg(text).arg(code);
}

} // namespace

std::unique_ptr<ICCardReader> ICCardReader::create(int type)
{
    // Any type other than 0 or 1 yields nullptr, which ReadICCardNo reports as a configuration
    // error.
    switch (type) {
    case 0:
        return std::make_unique<DDSReader>();
    case 1:
        return std::make_unique<VTSReader>();
    default:
        return nullptr;
    }
}

QString cardNumberText(qint32 raw)
{
    // Example: a raw value of -2 reads as 4294967294, while 305419896 stays 305419896.
    return QString::number(quint32(raw));
}

// --- DDS ---

DeviceLibrary& DDSReader::library()
{
    // Shared by every DDSReader instance, so the library loaded by one read serves the next.
    static DeviceLibrary lib(QStringLiteral("ICCardReader"), QStringLiteral("DDSLibrary"),
                             QStringLiteral("libDDSReader.so"));
    return lib;
}

QString DDSReader::codeText(int code)
{
    // Any positive code counts as success; negative codes outside -16 to -1 fall to the default
    // text.
    if (code > 0)
        return QStringLiteral("命令执行成功");
    switch (code) {
    case -16:
        return QStringLiteral("写数据错误");
    case -15:
        return QStringLiteral("密码验证错误");
    case -14:
        return QStringLiteral("卡片未初始化");
    case -13:
        return QStringLiteral("不是指定的卡片");
    case -12:
        return QStringLiteral("通讯错误");
    case -11:
        return QStringLiteral("读取数据出错");
    case -10:
        return QStringLiteral("读卡器感应区没有卡");
    case -9:
        return QStringLiteral("未检测到读卡设备");
    case -8:
        return QStringLiteral("配置读卡器出错");
    case -7:
        return QStringLiteral("配置通讯端口出错");
    case -6:
        return QStringLiteral("无效参数");
    case -5:
        return QStringLiteral("无效通讯速率");
    case -4:
        return QStringLiteral("端口不存在或已经被占用");
    case -3:
        return QStringLiteral("模块重复初始化");
    case -2:
        return QStringLiteral("模块未初始化");
    case -1:
        return QStringLiteral("未实现");
    case 0:
        return QStringLiteral("未知错误");
    default:
        return QStringLiteral("未定义的错误代码");
    }
}

QString DDSReader::GetCardNo(int portNum, int baudRate)
{
    m_error.clear();
    DeviceLibrary& lib = library();
    if (!lib.load({QStringLiteral("CloseReader"), QStringLiteral("InitReader"), QStringLiteral("RequestCard"),
                   QStringLiteral("SetCtrlBit")})) {
        m_error = lib.errorText();
        return {};
    }
    using CloseFn = int (*)();
    using InitFn = int (*)(int, int, int);
    using RequestFn = int (*)(qint32*);
    using CtrlFn = int (*)(int, int);
    // Resolved once because it runs both before opening and after every outcome.
    const auto closeReader = lib.get<CloseFn>("CloseReader");

    closeReader();
    QString number;
    // A result of 0 or below is itself the error code passed to codeText.
    const int init = lib.get<InitFn>("InitReader")(portNum, baudRate, 100);
    if (init <= 0) {
        m_error = failure(codeText(init), init);
    } else {
        // Starts at 0 and is used only when RequestCard reports success.
        qint32 raw = 0;
        const int request = lib.get<RequestFn>("RequestCard")(&raw);
        if (request <= 0) {
            m_error = failure(codeText(request), request);
        } else {
            number = cardNumberText(raw);
            // Runs only after a number was read; its result is ignored.
            lib.get<CtrlFn>("SetCtrlBit")(2, 500);
        }
    }
    // Reached on every path after a successful load, so the reader is closed after failures too.
    closeReader();
    return number;
}

// --- VTS ---

DeviceLibrary& VTSReader::library()
{
    static DeviceLibrary lib(QStringLiteral("ICCardReader"), QStringLiteral("VTSLibrary"),
                             QStringLiteral("libRFIDCARD.so"));
    return lib;
}

QString VTSReader::codeText(int code)
{
    // Only zero is success here; unlisted codes such as 2 get the undefined-code text.
    switch (code) {
    case 0:
        return QStringLiteral("命令执行成功");
    case 1:
        return QStringLiteral("无设备或配置错误");
    case 3:
        return QStringLiteral("读卡无返回值");
    case 128:
        return QStringLiteral("没有卡片");
    case 129:
        return QStringLiteral("选择卡片错误");
    case 130:
        return QStringLiteral("停用卡片错误");
    case 131:
        return QStringLiteral("认证卡片错误");
    case 132:
        return QStringLiteral("卡片读操作错误");
    case 133:
        return QStringLiteral("卡片写操作错误");
    case 134:
        return QStringLiteral("卡片写操作中途中断");
    default:
        return QStringLiteral("未定义的错误代码");
    }
}

QString VTSReader::GetCardNo(int portNum, int baudRate)
{
    m_error.clear();
    DeviceLibrary& lib = library();
    if (!lib.load({QStringLiteral("CloseConnect"), QStringLiteral("OpenConnect"),
                   QStringLiteral("ReadCardID"), QStringLiteral("ReaderBeep")})) {
        m_error = lib.errorText();
        return {};
    }
    using CloseFn = int (*)();
    using OpenFn = int (*)(int, int);
    using ReadFn = int (*)(qint32*);
    using BeepFn = int (*)(int);
    const auto closeConnect = lib.get<CloseFn>("CloseConnect");

    closeConnect();
    QString number;
    const int open = lib.get<OpenFn>("OpenConnect")(portNum, baudRate);
    // Any nonzero answer from OpenConnect is treated as its error code.
    if (open != 0) {
        m_error = failure(codeText(open), open);
    } else {
        qint32 raw = 0;
        const int read = lib.get<ReadFn>("ReadCardID")(&raw);
        if (read != 0) {
            m_error = failure(codeText(read), read);
        } else {
            number = cardNumberText(raw);
            // Runs only after a successful read; its result is ignored.
            lib.get<BeepFn>("ReaderBeep")(1);
        }
    }
    // Closes the connection whether OpenConnect or ReadCardID failed or succeeded.
    closeConnect();
    return number;
}

} // namespace dedizo
