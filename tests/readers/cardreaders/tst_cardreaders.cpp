/*
 * Runs the card reader functions of CardReaders.h against the simulated device library and checks
 * three things: the results, the error texts and the logged order of device calls. Each test
 * scripts the device through environment variables, which the library reads on every call, so a
 * value can change between two reads. initTestCase makes the temporary folder the data directory
 * and sends the call log there. init unsets every scripting variable, deletes the log and deletes
 * Config.ini, so each test starts from the library defaults and the reader defaults. Config.ini in
 * the same folder chooses the reader type, ports, speeds, encoding and library paths.
 */
#include "core/AppPaths.h"
#include "core/IniFile.h"
#include "readers/cardreaders/CardReaders.h"
#include "readers/cardreaders/DeviceLibrary.h"
#include "readers/cardreaders/ICCardReader.h"

#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QtTest>

using namespace dedizo;

// The whole path through real shared libraries: the simulated device library
// is loaded by name from the program's folder and scripted through its
// environment variables.
class TestCardReaders : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Ends in a slash so file names can be appended directly; this folder is the data directory
    // and also where the simulated libraries are copied.
    QString appPath() const { return m_dir.path() + QLatin1Char('/'); }
    QString logPath() const { return appPath() + QStringLiteral("calls.log"); }
    // Each call opens Config.ini in the temporary folder; init deletes that file before every
    // test.
    IniFile ini() const { return IniFile(appPath() + QStringLiteral("Config.ini")); }

    // Returns an empty list when the log file does not exist, as after clearCalls or when no
    // device function ran; SkipEmptyParts drops the empty piece after the newline that ends every
    // logged entry.
    QStringList calls() const
    {
        QFile f(logPath());
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    // The library appends to the log, so without this the entries of an earlier read would stay in
    // front of the next one.
    void clearCalls() { QFile::remove(logPath()); }
    static void setEnv(const char* name, const QByteArray& value) { qputenv(name, value); }
    // Unsetting the variables makes the simulated functions return their defaults, which is 1 for
    // the termb and DDS steps and 0 for the VTS steps.
    static void clearSimEnv()
    {
        for (const char* n : {"SIM_TERMB_INIT", "SIM_TERMB_AUTH", "SIM_TERMB_READ", "SIM_TERMB_NAME",
                              "SIM_TERMB_SEX", "SIM_TERMB_BIRTHDAY", "SIM_TERMB_ADDRESS", "SIM_TERMB_IDCODE",
                              "SIM_TERMB_PHOTO", "SIM_TERMB_PHOTO_TO", "SIM_DDS_INIT", "SIM_DDS_REQUEST",
                              "SIM_DDS_CARDNO", "SIM_VTS_OPEN", "SIM_VTS_READ", "SIM_VTS_CARDNO"})
            qunsetenv(n);
    }

private Q_SLOTS:
    // The log variable is set once for the whole run because the library looks it up on every
    // call.
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        AppPaths::setDataDir(m_dir.path());
        qputenv("SIM_CARD_LOG", logPath().toLocal8Bit());
    }
    // With Config.ini gone the readers use their default settings, seen in the logs as
    // InitComm(1001), InitReader(1,57600,100) and OpenConnect(1,57600).
    void init()
    {
        clearSimEnv();
        clearCalls();
        QFile::remove(appPath() + QStringLiteral("Config.ini"));
    }

    // Without any device library the program works on; a read only reports.
    void missingLibraries()
    {
        // Nothing has been copied into the folder yet, so libtermb.so cannot be loaded and the
        // error text names it.
        QVERIFY(!ReadIDCard());
        QCOMPARE(IDCardErrorText(), QStringLiteral("身份证阅读器：无设备或配置错误（无法加载 libtermb.so）"));
        // Type 0 selects the DDS library and type 1 the VTS library, as the call logs in
        // cardNumbers show; only the "lib" prefix is compared because the library name depends on
        // the type.
        for (int type : {0, 1}) {
            ini().writeInteger(QStringLiteral("ICCardReader"), QStringLiteral("Type"), type);
            QCOMPARE(ReadICCardNo(), QString());
            QVERIFY(
                ICCardErrorText().startsWith(QStringLiteral("IC 卡读写器：无设备或配置错误（无法加载 lib")));
        }
        // A library without the expected entry points is refused as well.
        ini().writeString(QStringLiteral("IDCardReader"), QStringLiteral("Library"),
                          QStringLiteral("libm.so.6"));
        // libm.so.6 loads, but it lacks the termb entry points; the error text names CloseComm.
        QVERIFY(!ReadIDCard());
        QCOMPARE(IDCardErrorText(),
                 QStringLiteral("身份证阅读器：无设备或配置错误（libm.so.6 中没有 CloseComm）"));
        // No simulated function ran in any of these cases, so no log file was written.
        QVERIFY(calls().isEmpty());
    }

    // The default names are found in the program's folder; a configured path wins.
    void librariesByDefaultNameAndByConfiguration()
    {
        // SIM_CARD_DIR is where the simulated libraries were built; copying them under the three
        // default names lets the readers find them in the data folder.
        for (const char* name : {"libtermb.so", "libDDSReader.so", "libRFIDCARD.so"})
            QVERIFY(QFile::copy(QStringLiteral(SIM_CARD_DIR "/") + QLatin1String(name),
                                appPath() + QLatin1String(name)));
        // No Type is configured, so the DDS reader answers with RequestCard and hands back 42.
        setEnv("SIM_DDS_CARDNO", "42");
        QCOMPARE(ReadICCardNo(), QStringLiteral("42"));
        QVERIFY(ReadIDCard());

        // A configured full path is used instead of the default name for the VTS reader.
        ini().writeString(QStringLiteral("ICCardReader"), QStringLiteral("VTSLibrary"),
                          QStringLiteral(SIM_CARD_DIR "/libRFIDCARD.so"));
        ini().writeInteger(QStringLiteral("ICCardReader"), QStringLiteral("Type"), 1);
        setEnv("SIM_VTS_CARDNO", "43");
        QCOMPARE(ReadICCardNo(), QStringLiteral("43"));
    }

    // Codes 0 down to -16 index the text table by -code, so -6 gives texts[6], "无效参数". Every other
    // code, such as -17 or -1000, gives "未定义的错误代码".
    void ddsErrors_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("text");
        const char* texts[] = {"未知错误",
                               "未实现",
                               "模块未初始化",
                               "模块重复初始化",
                               "端口不存在或已经被占用",
                               "无效通讯速率",
                               "无效参数",
                               "配置通讯端口出错",
                               "配置读卡器出错",
                               "未检测到读卡设备",
                               "读卡器感应区没有卡",
                               "读取数据出错",
                               "通讯错误",
                               "不是指定的卡片",
                               "卡片未初始化",
                               "密码验证错误",
                               "写数据错误"};
        // Row names are the codes themselves, for example "-3".
        for (int code = 0; code >= -16; --code)
            QTest::addRow("%d", code) << code << QString::fromUtf8(texts[-code]);
        QTest::newRow("-17") << -17 << QStringLiteral("未定义的错误代码");
        QTest::newRow("-1000") << -1000 << QStringLiteral("未定义的错误代码");
    }
    // Every error code of the DDS reader, when opening and when asking for a card.
    void ddsErrors()
    {
        QFETCH(int, code);
        QFETCH(QString, text);
        // The reader appends the code in parentheses, so the row for -6 expects "无效参数(-6)".
        const QString expected = QStringLiteral("%1(%2)").arg(text).arg(code);

        // Even code 0 is a failure for the DDS reader, because the 0 row expects the error
        // "未知错误(0)".
        setEnv("SIM_DDS_INIT", QByteArray::number(code));
        QCOMPARE(ReadICCardNo(), QString());
        QCOMPARE(ICCardErrorText(), QStringLiteral("IC 卡读写器：") + expected);
        // RequestCard is never called when the reader did not open; it is closed anyway.
        QCOMPARE(calls(),
                 QStringList({QStringLiteral("CloseReader"), QStringLiteral("InitReader(1,57600,100)"),
                              QStringLiteral("CloseReader")}));

        clearCalls();
        // In the second half InitReader succeeds, so the same code now comes from RequestCard.
        setEnv("SIM_DDS_INIT", "1");
        setEnv("SIM_DDS_REQUEST", QByteArray::number(code));
        QCOMPARE(ReadICCardNo(), QString());
        QCOMPARE(ICCardErrorText(), QStringLiteral("IC 卡读写器：") + expected);
        QCOMPARE(calls(),
                 QStringList({QStringLiteral("CloseReader"), QStringLiteral("InitReader(1,57600,100)"),
                              QStringLiteral("RequestCard"), QStringLiteral("CloseReader")}));
    }

    // For the VTS reader 0 means success; 2 and -1 have no text of their own.
    void vtsErrors_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("text");
        QTest::newRow("1") << 1 << QStringLiteral("无设备或配置错误");
        QTest::newRow("3") << 3 << QStringLiteral("读卡无返回值");
        QTest::newRow("128") << 128 << QStringLiteral("没有卡片");
        QTest::newRow("129") << 129 << QStringLiteral("选择卡片错误");
        QTest::newRow("130") << 130 << QStringLiteral("停用卡片错误");
        QTest::newRow("131") << 131 << QStringLiteral("认证卡片错误");
        QTest::newRow("132") << 132 << QStringLiteral("卡片读操作错误");
        QTest::newRow("133") << 133 << QStringLiteral("卡片写操作错误");
        QTest::newRow("134") << 134 << QStringLiteral("卡片写操作中途中断");
        QTest::newRow("2") << 2 << QStringLiteral("未定义的错误代码");
        QTest::newRow("-1") << -1 << QStringLiteral("未定义的错误代码");
    }
    void vtsErrors()
    {
        QFETCH(int, code);
        QFETCH(QString, text);
        const QString expected = QStringLiteral("IC 卡读写器：%1(%2)").arg(text).arg(code);
        // Type 1 selects the VTS reader.
        ini().writeInteger(QStringLiteral("ICCardReader"), QStringLiteral("Type"), 1);

        // The first half makes OpenConnect fail; the second half makes ReadCardID fail after a
        // successful open.
        setEnv("SIM_VTS_OPEN", QByteArray::number(code));
        QCOMPARE(ReadICCardNo(), QString());
        QCOMPARE(ICCardErrorText(), expected);
        QCOMPARE(calls(), QStringList({QStringLiteral("CloseConnect"), QStringLiteral("OpenConnect(1,57600)"),
                                       QStringLiteral("CloseConnect")}));

        clearCalls();
        setEnv("SIM_VTS_OPEN", "0");
        setEnv("SIM_VTS_READ", QByteArray::number(code));
        QCOMPARE(ReadICCardNo(), QString());
        QCOMPARE(ICCardErrorText(), expected);
        QCOMPARE(calls(), QStringList({QStringLiteral("CloseConnect"), QStringLiteral("OpenConnect(1,57600)"),
                                       QStringLiteral("ReadCardID"), QStringLiteral("CloseConnect")}));
    }

    // The simulated libraries return the number as int32, so 2147483648 and 4294967295 arrive as
    // negative values, -2147483648 and -1. The expected strings show that the reader reads them
    // back as unsigned.
    void cardNumbers_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QByteArray>("raw");
        QTest::addColumn<QString>("number");
        for (int type : {0, 1}) {
            QTest::addRow("type %d small", type) << type << QByteArray("123456") << QStringLiteral("123456");
            QTest::addRow("type %d top bit", type)
                << type << QByteArray("2147483648") << QStringLiteral("2147483648");
            QTest::addRow("type %d all bits", type)
                << type << QByteArray("4294967295") << QStringLiteral("4294967295");
            QTest::addRow("type %d zero", type) << type << QByteArray("0") << QStringLiteral("0");
        }
    }
    // Numbers are unsigned decimals; the port and speed come from Config.ini.
    void cardNumbers()
    {
        QFETCH(int, type);
        QFETCH(QByteArray, raw);
        QFETCH(QString, number);
        ini().writeInteger(QStringLiteral("ICCardReader"), QStringLiteral("Type"), type);
        ini().writeInteger(QStringLiteral("ICCardReader"), QStringLiteral("PortNum"), 3);
        ini().writeInteger(QStringLiteral("ICCardReader"), QStringLiteral("BaudRate"), 9600);
        // Only the variable of the selected reader type is set; the other one stays unset.
        setEnv(type == 0 ? "SIM_DDS_CARDNO" : "SIM_VTS_CARDNO", raw);
        QCOMPARE(ReadICCardNo(), number);
        QCOMPARE(ICCardErrorText(), QStringLiteral("IC 卡读写器："));
        // After a successful read the reader signals once, with SetCtrlBit(2,500) for DDS or
        // ReaderBeep(1) for VTS, and then closes. Port and speed come from Config.ini, while the
        // third InitReader argument stays 100.
        if (type == 0)
            QCOMPARE(calls(),
                     QStringList({QStringLiteral("CloseReader"), QStringLiteral("InitReader(3,9600,100)"),
                                  QStringLiteral("RequestCard"), QStringLiteral("SetCtrlBit(2,500)"),
                                  QStringLiteral("CloseReader")}));
        else
            QCOMPARE(calls(),
                     QStringList({QStringLiteral("CloseConnect"), QStringLiteral("OpenConnect(3,9600)"),
                                  QStringLiteral("ReadCardID"), QStringLiteral("ReaderBeep(1)"),
                                  QStringLiteral("CloseConnect")}));
    }

    // Type 2 is not a known reader, so no library is called and the error is reported directly.
    void unknownReaderType()
    {
        ini().writeInteger(QStringLiteral("ICCardReader"), QStringLiteral("Type"), 2);
        QCOMPARE(ReadICCardNo(), QString());
        QVERIFY(ICCardErrorText().startsWith(QStringLiteral("IC 卡读写器：无设备或配置错误")));
        QVERIFY(calls().isEmpty());
    }

    // A full identity card read: GBK texts, the photograph file, the birthday and the sex.
    void identityCard()
    {
        // The simulated Read_Content copies this 102x126 bitmap to zp.bmp in the data folder, and
        // the reader reports that file as photoPath.
        const QString photo = appPath() + QStringLiteral("card-photo.bmp");
        QImage face(102, 126, QImage::Format_RGB32);
        face.fill(Qt::gray);
        QVERIFY(face.save(photo, "BMP"));
        // An old zp.bmp is removed so that the size check can only pass on a fresh copy.
        QFile::remove(appPath() + QStringLiteral("zp.bmp"));
        setEnv("SIM_TERMB_PHOTO", photo.toLocal8Bit());
        setEnv("SIM_TERMB_PHOTO_TO", (appPath() + QStringLiteral("zp.bmp")).toLocal8Bit());
        // The trailing spaces are expected to be trimmed from the name.
        setEnv("SIM_TERMB_NAME", QByteArray("\xD5\xC5\xC8\xFD  ")); // 张三 in GBK
        setEnv("SIM_TERMB_SEX", QByteArray("\xC5\xAE"));            // 女
        setEnv("SIM_TERMB_BIRTHDAY", "19900215");
        setEnv("SIM_TERMB_ADDRESS", QByteArray("\xB1\xB1\xBE\xA9\xCA\xD0")); // 北京市
        // The reader passes a 19-byte buffer, and the simulated library fills all 19 bytes; only
        // the first 18 characters are expected in idCode.
        setEnv("SIM_TERMB_IDCODE", "11010519900215002X99");

        QVERIFY(ReadIDCard());
        const IDCardInfo& card = LastIDCard();
        QCOMPARE(card.name, QStringLiteral("张三"));
        QCOMPARE(card.sexText, QStringLiteral("女"));
        QVERIFY(!card.isMale());
        QCOMPARE(card.birthDate(), QDate(1990, 2, 15));
        QCOMPARE(card.birthDate().toString(QStringLiteral("yyyy/MM/dd")), QStringLiteral("1990/02/15"));
        QCOMPARE(card.idCode, QStringLiteral("11010519900215002X"));
        QCOMPARE(card.address, QStringLiteral("北京市"));
        QCOMPARE(card.photoPath, appPath() + QStringLiteral("zp.bmp"));
        QCOMPARE(QImage(card.photoPath).size(), QSize(102, 126));
        // The logged sizes are the buffer sizes the reader passes. GetPeopleNation does not appear
        // in the log.
        QCOMPARE(calls(),
                 QStringList({QStringLiteral("CloseComm"), QStringLiteral("InitComm(1001)"),
                              QStringLiteral("Authenticate"), QStringLiteral("Read_Content(1)"),
                              QStringLiteral("GetPeopleName(31)"), QStringLiteral("GetPeopleSex(6)"),
                              QStringLiteral("GetPeopleBirthday(9)"), QStringLiteral("GetPeopleAddress(71)"),
                              QStringLiteral("GetPeopleIDCode(19)"), QStringLiteral("CloseComm")}));

        // 男, the port from Config.ini, a library that answers in UTF-8.
        clearCalls();
        // PortNum in Config.ini replaces the default port 1001; with Encoding set to UTF-8 the
        // texts are decoded as UTF-8 instead of GBK.
        ini().writeInteger(QStringLiteral("IDCardReader"), QStringLiteral("PortNum"), 1002);
        ini().writeString(QStringLiteral("IDCardReader"), QStringLiteral("Encoding"),
                          QStringLiteral("UTF-8"));
        // The leading space in " 男" must not stop isMale from answering true.
        setEnv("SIM_TERMB_NAME", QStringLiteral("李四").toUtf8());
        setEnv("SIM_TERMB_SEX", QStringLiteral(" 男").toUtf8());
        QVERIFY(ReadIDCard());
        QCOMPARE(LastIDCard().name, QStringLiteral("李四"));
        QVERIFY(LastIDCard().isMale());
        // Entry 1 is the call after the opening CloseComm.
        QCOMPARE(calls().value(1), QStringLiteral("InitComm(1002)"));
    }

    // Each row makes one step return 0. The log stops at that step, and CloseComm follows it
    // except when InitComm failed.
    void identityCardFailures_data()
    {
        QTest::addColumn<QByteArray>("variable");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QStringList>("expectedCalls");
        QTest::newRow("no device") << QByteArray("SIM_TERMB_INIT") << QStringLiteral("无设备或配置错误")
                                   << QStringList{"CloseComm", "InitComm(1001)"};
        QTest::newRow("no card") << QByteArray("SIM_TERMB_AUTH") << QStringLiteral("无卡或卡放置不正确")
                                 << QStringList{"CloseComm", "InitComm(1001)", "Authenticate", "CloseComm"};
        QTest::newRow("read failed") << QByteArray("SIM_TERMB_READ") << QStringLiteral("读取卡信息失败")
                                     << QStringList{"CloseComm", "InitComm(1001)", "Authenticate",
                                                    "Read_Content(1)", "CloseComm"};
    }
    void identityCardFailures()
    {
        QFETCH(QByteArray, variable);
        QFETCH(QString, error);
        QFETCH(QStringList, expectedCalls);
        // "0" makes the scripted step fail; unsetting the variable afterwards restores the default
        // 1.
        setEnv(variable.constData(), "0");
        QVERIFY(!ReadIDCard());
        QCOMPARE(IDCardErrorText(), QStringLiteral("身份证阅读器：") + error);
        QCOMPARE(calls(), expectedCalls);
        // The next good read clears the error.
        qunsetenv(variable.constData());
        QVERIFY(ReadIDCard());
        QCOMPARE(IDCardErrorText(), QStringLiteral("身份证阅读器："));
    }

    // birthDate reads the text as yyyyMMdd; impossible dates, short text and letters all give a
    // null QDate.
    void birthdays_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDate>("date");
        QTest::newRow("plain") << "19900215" << QDate(1990, 2, 15);
        QTest::newRow("leap day") << "20000229" << QDate(2000, 2, 29);
        QTest::newRow("no such day") << "19900230" << QDate();
        QTest::newRow("short") << "199002" << QDate();
        QTest::newRow("letters") << "1990AB15" << QDate();
    }
    void birthdays()
    {
        QFETCH(QString, text);
        QFETCH(QDate, date);
        IDCardInfo info;
        info.birthdayText = text;
        QCOMPARE(info.birthDate(), date);
    }

    // With no Config.ini both settings are off. Turning on AutoRead under IDCardReader leaves the
    // IC card setting unchanged.
    void autoReadSettings()
    {
        QVERIFY(!IDCardAutoRead());
        QVERIFY(!ICCardAutoRead());
        ini().writeBoolean(QStringLiteral("IDCardReader"), QStringLiteral("AutoRead"), true);
        QVERIFY(IDCardAutoRead());
        QVERIFY(!ICCardAutoRead());
    }
};

QTEST_GUILESS_MAIN(TestCardReaders)
#include "tst_cardreaders.moc"
