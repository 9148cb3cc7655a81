#include "core/base/appconfig.h"
#include "core/codec/builtinkey.h"
#include "core/codec/custombase64.h"
#include "core/codec/des.h"
#include "core/codec/gbk.h"
#include "core/codec/md5.h"
#include "core/codec/urlencode.h"

#include <QDir>
#include <QTest>

#include <atomic>
#include <thread>
#include <vector>

using namespace sp;

namespace {

QByteArray hex(const char *digits)
{
    return QByteArray::fromHex(QByteArray(digits));
}

// Deterministic bytes covering NUL, 0xFF and everything between.
QByteArray mixedBytes(int length, int seed)
{
    QByteArray bytes;
    quint32 state = 0x9E3779B9u ^ static_cast<quint32>(seed);
    for (int i = 0; i < length; ++i) {
        state = state * 1664525u + 1013904223u;
        bytes += static_cast<char>(i % 7 == 0 ? 0 : i % 7 == 3 ? 0xFF : state >> 24);
    }
    return bytes;
}

const char kGbkSample[] = "青梧淘宝"; // checked with: printf 青梧淘宝 | iconv -f utf-8 -t gbk | xxd
const char kGbkSampleBytes[] = "C7E0CEE0CCD4B1A6";

} // namespace

class TestCodec final : public QObject
{
    Q_OBJECT

private slots:

    void md5_data();
    void md5();

    void desKnownAnswers_data();
    void desKnownAnswers();
    void desRefusesTrailingNul_data();
    void desRefusesTrailingNul();
    void desPaddingAndKeys();
    void desRoundTrip_data();
    void desRoundTrip();

    void base64PinsAlphabet();
    void base64RoundTripEveryLength();
    void base64DecodeStops_data();
    void base64DecodeStops();

    void builtInValues();
    void accountCipherKey();

    void urlEncode_data();
    void urlEncode();

    void gbkRoundTrip();
    void gbkBadInput_data();
    void gbkBadInput();
    void gbkUnencodable();
    void gbkTable_data();
    void gbkTable();
    void gbkThreads();
};

void TestCodec::md5_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QString>("digest");
    // RFC 1321, appendix A.5 "Test suite" (all seven), in upper case.
    QTest::newRow("empty") << QByteArray() << u"D41D8CD98F00B204E9800998ECF8427E"_qs;
    QTest::newRow("a") << QByteArray("a") << u"0CC175B9C0F1B6A831C399E269772661"_qs;
    QTest::newRow("abc") << QByteArray("abc") << u"900150983CD24FB0D6963F7D28E17F72"_qs;
    QTest::newRow("message digest")
        << QByteArray("message digest") << u"F96B697D7CB7938D525A2F31AAF161D0"_qs;
    QTest::newRow("a-z") << QByteArray("abcdefghijklmnopqrstuvwxyz")
                         << u"C3FCD3D76192E4007DFB496CCA67E13B"_qs;
    QTest::newRow("A-Za-z0-9")
        << QByteArray("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789")
        << u"D174AB98D277D9F5A5611C2C9F419D9F"_qs;
    QTest::newRow("8x1234567890") << QByteArray("1234567890").repeated(8)
                                  << u"57EDF4A22BE3C955AC49DA2E2107B67A"_qs;
}

void TestCodec::md5()
{
    QFETCH(QByteArray, input);
    QFETCH(QString, digest);
    QCOMPARE(Md5Hex(input), digest);
}

void TestCodec::desKnownAnswers_data()
{
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QByteArray>("plain");
    QTest::addColumn<QByteArray>("cipher");
    // FIPS PUB 81, appendix B, table B1 (ECB mode example).
    QTest::newRow("FIPS 81 ECB") << hex("0123456789ABCDEF")
                                 << QByteArray("Now is the time for all ")
                                 << hex("3FA40E8A984D48156A271787AB8883F9893D51EC4B563B53");
    // J. Orlin Grabbe, "The DES Algorithm Illustrated", worked example.
    QTest::newRow("Grabbe") << hex("133457799BBCDFF1") << hex("0123456789ABCDEF")
                            << hex("85E813540F0AB405");
    // The same with every parity bit (low bit of each key byte) flipped: parity plays no part.
    QTest::newRow("Grabbe, parity flipped")
        << hex("123556789ABDDEF0") << hex("0123456789ABCDEF") << hex("85E813540F0AB405");
    // NIST SP 800-17, table B.1 (variable plaintext known answer test), last entry; the key
    // 0101010101010101 is a weak key.
    QTest::newRow("SP 800-17 B.1")
        << hex("0101010101010101") << hex("0000000000000001") << hex("166B40B44ABA4BD6");
    // The empty key pads to eight NULs, which differs from 01..01 only in parity bits.
    QTest::newRow("SP 800-17 B.1, empty key")
        << QByteArray() << hex("0000000000000001") << hex("166B40B44ABA4BD6");
}

void TestCodec::desKnownAnswers()
{
    QFETCH(QByteArray, key);
    QFETCH(QByteArray, plain);
    QFETCH(QByteArray, cipher);
    const DesEncryptResult result = DesEncryptText(plain, key);
    QVERIFY(result.ok);
    QVERIFY(result.error.isEmpty());
    QCOMPARE(result.cipher.toHex(), cipher.toHex());
    QCOMPARE(DesDecryptText(cipher, key).toHex(), plain.toHex());
}

void TestCodec::desRefusesTrailingNul_data()
{
    QTest::addColumn<QByteArray>("plain");
    QTest::newRow("one NUL") << QByteArray(1, '\0');
    QTest::newRow("text then NUL") << QByteArray("secret\0", 7);
    QTest::newRow("full block ending in NUL") << QByteArray("1234567\0", 8);
    QTest::newRow("GBK then NULs")
        << Gbk::encode(QString::fromUtf8(kGbkSample)) + QByteArray(3, '\0');
}

void TestCodec::desRefusesTrailingNul()
{
    QFETCH(QByteArray, plain);
    const DesEncryptResult result = DesEncryptText(plain, "key");
    QVERIFY(!result.ok);
    QCOMPARE(result.error, u"Error: the last char is NULL char."_qs);
    QVERIFY(result.cipher.isEmpty());
}

void TestCodec::desPaddingAndKeys()
{
    const DesEncryptResult empty = DesEncryptText(QByteArray(), "key");
    QVERIFY(empty.ok);
    QVERIFY(empty.cipher.isEmpty());
    QVERIFY(DesDecryptText(QByteArray(), "key").isEmpty());

    // Nine bytes give two independent blocks.
    const DesEncryptResult nine = DesEncryptText("123456789", "key");
    QCOMPARE(nine.cipher.size(), 16);
    QCOMPARE(nine.cipher.mid(0, 8), DesEncryptText("12345678", "key").cipher);
    // Deciphered alone, the second block is "9" and padding that comes off as NULs.
    QCOMPARE(DesDecryptText(nine.cipher.mid(8), "key"), QByteArray("9"));
    QCOMPARE(DesDecryptText(nine.cipher, "key"), QByteArray("123456789"));

    // A key shorter than eight is padded with NULs; only the first eight bytes count.
    QCOMPARE(DesEncryptText("password", "abc").cipher,
             DesEncryptText("password", QByteArray("abc\0\0\0\0\0", 8)).cipher);
    QCOMPARE(DesEncryptText("password", "12345678xyz").cipher,
             DesEncryptText("password", "12345678-another-tail").cipher);
    QVERIFY(DesEncryptText("password", "12345678").cipher !=
            DesEncryptText("password", "1234567\x80").cipher);
    QVERIFY(DesEncryptText("password", "abc").cipher != DesEncryptText("password", "abd").cipher);

    // A trailing part shorter than a block is ignored when deciphering.
    QCOMPARE(DesDecryptText(nine.cipher + "xyz", "key"), QByteArray("123456789"));
    QVERIFY(DesDecryptText(nine.cipher.left(7), "key").isEmpty());
    // A wrong key gives other bytes, not an error or a crash.
    QVERIFY(DesDecryptText(nine.cipher, "other") != QByteArray("123456789"));
}

void TestCodec::desRoundTrip_data()
{
    QTest::addColumn<QByteArray>("plain");
    QTest::addColumn<QByteArray>("key");
    QTest::newRow("ascii") << QByteArray("p@ssw0rd") << QByteArray("some key");
    QTest::newRow("GBK") << Gbk::encode(QString::fromUtf8(kGbkSample)) << QByteArray("k");
    QTest::newRow("NUL inside") << QByteArray("a\0b", 3)
                                << QByteArray("\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF");
    for (int length = 1; length <= 25; length += 4) {
        QByteArray plain = mixedBytes(length, length);
        plain.back() = 'z';
        QTest::newRow(qPrintable(u"mixed %1"_qs.arg(length))) << plain << mixedBytes(9, -length);
    }
}

void TestCodec::desRoundTrip()
{
    QFETCH(QByteArray, plain);
    QFETCH(QByteArray, key);
    const DesEncryptResult result = DesEncryptText(plain, key);
    QVERIFY(result.ok);
    QCOMPARE(result.cipher.size(), (plain.size() + 7) / 8 * 8);
    QCOMPARE(DesDecryptText(result.cipher, key).toHex(), plain.toHex());
}

void TestCodec::base64PinsAlphabet()
{
    // The values 0..63 in order, packed six bits each, must spell the alphabet: stored passwords
    // and the built-in constants depend on this exact order.
    QByteArray packed;
    for (int v = 0; v < 64; v += 4) {
        const quint32 group =
            static_cast<quint32>(v << 18 | (v + 1) << 12 | (v + 2) << 6 | (v + 3));
        packed += static_cast<char>(group >> 16);
        packed += static_cast<char>(group >> 8);
        packed += static_cast<char>(group);
    }
    const QString alphabet = u"E50r2X6zpLs1AFZM4tHOV3B9SlYiRGP+/7WI8vbCUakTgdxqmDQnKefuyohjwNcJ"_qs;
    QCOMPARE(CustomBase64Encode(packed), alphabet);
    QCOMPARE(CustomBase64Decode(alphabet), packed);
    // A final partial group is filled with zero bits on the right: 0xFF -> 63, then 110000 = 48.
    QCOMPARE(CustomBase64Encode("\xFF"), u"J"_qs + alphabet.at(48));
}

void TestCodec::base64RoundTripEveryLength()
{
    for (int length = 0; length <= 64; ++length) {
        const QByteArray bytes = mixedBytes(length, 7 * length);
        const QString text = CustomBase64Encode(bytes);
        QCOMPARE(text.size(), (8 * length + 5) / 6);
        for (const QChar ch : text)
            QVERIFY(
                QByteArrayView(kCustomBase64Alphabet).contains(static_cast<char>(ch.unicode())));
        QCOMPARE(CustomBase64Decode(text).toHex(), bytes.toHex());
    }
    QCOMPARE(CustomBase64Encode(mixedBytes(23, 1)).size(), 31);
    QCOMPARE(CustomBase64Encode(mixedBytes(24, 1)).size(), 32);
}

void TestCodec::base64DecodeStops_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");
    // "E50r" is 0,1,2,3 -> 00 10 83.
    QTest::newRow("line break") << u"E50r\r\nE50r"_qs << hex("001083");
    QTest::newRow("padding sign") << u"E50r=E50r"_qs << hex("001083");
    QTest::newRow("blank") << u"E50r E50r"_qs << hex("001083");
    QTest::newRow("CJK character") << u"E50r青E50r"_qs << hex("001083");
    QTest::newRow("stop at once") << u"=E50r"_qs << QByteArray();
    QTest::newRow("one symbol") << u"J"_qs << QByteArray();
    QTest::newRow("leftover bits dropped") << u"JJJ"_qs << hex("FFFF");
    QTest::newRow("empty") << QString() << QByteArray();
}

void TestCodec::base64DecodeStops()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    QCOMPARE(CustomBase64Decode(text).toHex(), bytes.toHex());
}

void TestCodec::builtInValues()
{
    const AppConfig config = AppConfig::defaults(QDir::tempPath());
    QCOMPARE(config.builtInKeyPieces.size(), 4);
    QCOMPARE(config.builtInKeyPieces.at(0).size(), 10);
    QCOMPARE(config.builtInKeyPieces.at(1).size(), 5);
    QCOMPARE(config.builtInKeyPieces.at(2).size(), 6);
    QCOMPARE(config.builtInKeyPieces.at(3).size(), 10);
    QCOMPARE(BuiltInKey(config.keyPieces()), QByteArray("StockPilot#Key@2026!xyz"));
    QCOMPARE(config.storedPasswordConstant.size(), 32);
    QCOMPARE(CustomBase64Decode(config.storedPasswordConstant).size(), 24);
    QCOMPARE(DatabasePassword(config.keyPieces()), QByteArray("SpDb!Local#Store2026"));

    // Both come from the pieces passed in, not from values fixed in the code.
    KeyPieces other;
    const QString encoded = CustomBase64Encode("ABCDEFGH");
    other.builtInKeyPieces = {encoded.left(5), encoded.mid(5)};
    other.storedPasswordConstant =
        CustomBase64Encode(DesEncryptText("other pw", "ABCDEFGH").cipher);
    QCOMPARE(BuiltInKey(other), QByteArray("ABCDEFGH"));
    QCOMPARE(DatabasePassword(other), QByteArray("other pw"));
}

void TestCodec::accountCipherKey()
{
    const KeyPieces pieces = AppConfig::defaults(QDir::tempPath()).keyPieces();
    const QByteArray user = Gbk::encode(QString::fromUtf8(kGbkSample));
    const QByteArray key = AccountCipherKey(user, pieces);
    QCOMPARE(key, BuiltInKey(pieces) + CustomBase64Encode(user).toLatin1() +
                      pieces.storedPasswordConstant.toLatin1());

    // The stored form of an account password reads back; since only the first 8 key bytes count,
    // it reads back under any account's key.
    const QByteArray password = Gbk::encode(u"密码Pw1"_qs);
    const QString stored = CustomBase64Encode(DesEncryptText(password, key).cipher);
    QCOMPARE(DesDecryptText(CustomBase64Decode(stored), key), password);
    QCOMPARE(DesDecryptText(CustomBase64Decode(stored), AccountCipherKey("someone", pieces)),
             password);
}

void TestCodec::urlEncode_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("encoded");
    QTest::newRow("blank and tilde") << QByteArray(" ~") << u"+%7E"_qs;
    QTest::newRow("empty") << QByteArray() << QString();
    QTest::newRow("safe set unchanged") << QByteArray("AZaz09!$'()*-.@_") << u"AZaz09!$'()*-.@_"_qs;
    QTest::newRow("reserved and others")
        << QByteArray("%&+/:;=?#,\"<>[]`{|}^\\")
        << u"%25%26%2B%2F%3A%3B%3D%3F%23%2C%22%3C%3E%5B%5D%60%7B%7C%7D%5E%5C"_qs;
    QTest::newRow("control and high bytes") << hex("010A0D7F80FF") << u"%01%0A%0D%7F%80%FF"_qs;
    QTest::newRow("GBK") << Gbk::encode(u"连衣裙 2026"_qs) << u"%C1%AC%D2%C2%C8%B9+2026"_qs;
    QTest::newRow("stops at NUL") << QByteArray("ab\0c d", 6) << u"ab"_qs;
    QTest::newRow("leading NUL") << QByteArray("\0ab", 3) << QString();
}

void TestCodec::urlEncode()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, encoded);
    QCOMPARE(UrlEncode(bytes), encoded);
}

void TestCodec::gbkRoundTrip()
{
    const QString sample = QString::fromUtf8(kGbkSample);
    QCOMPARE(Gbk::encode(sample).toHex().toUpper(), QByteArray(kGbkSampleBytes));
    QCOMPARE(Gbk::decode(hex(kGbkSampleBytes)), sample);

    const QString mixed = u"SKU-01,颜色:红色;尺码:XL\r\n"_qs + QChar(u'\0') + u"end"_qs;
    QCOMPARE(Gbk::decode(Gbk::encode(mixed)), mixed);
    QCOMPARE(Gbk::encode(mixed).size(), mixed.size() + 6); // six CJK characters, two bytes each

    // Longer than any first output buffer guess.
    const QString big = QString(sample + u"ab"_qs).repeated(5000);
    QCOMPARE(Gbk::decode(Gbk::encode(big)), big);
    QVERIFY(Gbk::encode(QString()).isEmpty());
    QVERIFY(Gbk::decode(QByteArray()).isEmpty());
}

void TestCodec::gbkBadInput_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    const QString bad(QChar(0xFFFD));
    QTest::newRow("0xFF in the middle") << QByteArray("A\xFF"
                                                      "B")
                                        << u"A"_qs + bad + u"B"_qs;
    QTest::newRow("lead byte, bad trail")
        << QByteArray("\xC7\xE0\x81 Z") << u"青"_qs + bad + u" Z"_qs;
    QTest::newRow("lead byte at the end") << QByteArray("ok\xC7") << u"ok"_qs + bad;
    QTest::newRow("run of bad bytes") << QByteArray("\xFF\xFF\xFFx") << bad + bad + bad + u"x"_qs;
}

void TestCodec::gbkBadInput()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QCOMPARE(Gbk::decode(bytes), text);
}

void TestCodec::gbkUnencodable()
{
    // One '?' per character GBK cannot hold, and the rest of the text still converted.
    QCOMPARE(Gbk::encode(u"a😀b青"_qs), QByteArray("a?b") + hex("C7E0"));
    QCOMPARE(Gbk::encode(u"\u0E01\u0E02-"_qs), QByteArray("?"
                                                          "?-"));
    QCOMPARE(Gbk::encode(u"x"_qs + QChar(0xD800) + u"y"_qs), QByteArray("x?y"));
}

void TestCodec::gbkTable_data()
{
    // What each text becomes in GBK bytes, and what comes back (the stored form of the text).
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("gbk");
    QTest::addColumn<QString>("back");
    const QString emoji = u"😀"_qs;
    QTest::newRow("ASCII with NUL and controls")
        << u"a\tb"_qs + QChar(u'\0') + u"~\x7f"_qs << QByteArray("a\tb\0~\x7f", 6)
        << u"a\tb"_qs + QChar(u'\0') + u"~\x7f"_qs;
    QTest::newRow("Chinese") << QString::fromUtf8(kGbkSample) << hex(kGbkSampleBytes)
                             << QString::fromUtf8(kGbkSample);
    // Checked with iconv -f utf-8 -t gbk: € is the single byte 0x80; ·, ①, ￥ and the
    // ideographic space have two-byte forms.
    QTest::newRow("symbols GBK holds")
        << u"€·①￥\u3000é"_qs << hex("80A1A4A2D9A3A4A1A1A8A6") << u"€·①￥\u3000é"_qs;
    QTest::newRow("emoji") << u"a"_qs + emoji + u"b"_qs << QByteArray("a?b") << u"a?b"_qs;
    QTest::newRow("emoji run") << emoji.repeated(100000) << QByteArray(100000, '?')
                               << QString(100000, u'?');
    QTest::newRow("lone high surrogate at the end")
        << u"x"_qs + QChar(0xD83D) << QByteArray("x?") << u"x?"_qs;
    QTest::newRow("lone low surrogate") << QChar(0xDE00) + u"y"_qs << QByteArray("?y") << u"?y"_qs;
    QTest::newRow("high surrogate before a pair")
        << QChar(0xD83D) + emoji + u"z"_qs << QByteArray("??z") << u"??z"_qs;
    QTest::newRow("BMP characters GBK cannot hold")
        << u"ñ한ก¥\uFFFD\uE000"_qs << QByteArray("??????") << u"??????"_qs;
    QTest::newRow("mixed") << u"纯棉"_qs + emoji + u"T恤 ñ-€\r\n"_qs + emoji + emoji
                           << hex("B4BFC3DE3F54D0F4203F2D800D0A3F3F") << u"纯棉?T恤 ?-€\r\n??"_qs;
}

void TestCodec::gbkTable()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, gbk);
    QFETCH(QString, back);
    QCOMPARE(Gbk::encode(text), gbk);
    QCOMPARE(Gbk::decode(gbk), back);
    QCOMPARE(Gbk::fit(text), back);
}

void TestCodec::gbkThreads()
{
    // Converters are per thread; a shared one would mix up the texts of concurrent callers.
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t, &failures] {
            const QString text = QString::fromUtf8(kGbkSample).repeated(t + 1) + QString::number(t);
            for (int i = 0; i < 2000; ++i) {
                if (Gbk::decode(Gbk::encode(text)) != text)
                    ++failures;
            }
        });
    }
    for (std::thread &thread : threads)
        thread.join();
    QCOMPARE(failures.load(), 0);
}

QTEST_GUILESS_MAIN(TestCodec)
#include "test_codec.moc"
