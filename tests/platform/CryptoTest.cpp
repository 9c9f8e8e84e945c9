#include "platform/Crypto.h"

#include <QFile>

#include <gtest/gtest.h>

#include <future>
#include <optional>
#include <set>
#include <vector>

namespace {

QByteArray hex(const char* text)
{
    return QByteArray::fromHex(text);
}

QByteArray pattern(qsizetype n)
{
    QByteArray out(n, Qt::Uninitialized);
    for (qsizetype i = 0; i < n; ++i)
        out[i] = char((i * 131 + 7) & 0xff);
    return out;
}

const QByteArray kKey = hex("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f");

bool mapped(const char* library)
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains(library);
}

} // namespace

// Published AES-256-GCM vectors with 96-bit IVs, fed through open in our combined layout.
TEST(Crypto, OpensKnownAnswerVectors)
{
    struct Vector
    {
        const char* name;
        const char* key;
        const char* iv;
        const char* aad;
        const char* plaintext;
        const char* ciphertext;
        const char* tag;
    };
    const Vector vectors[] = {
        {"GCM paper (McGrew, Viega) test case 13: empty",
         "0000000000000000000000000000000000000000000000000000000000000000", "000000000000000000000000", "",
         "", "", "530f8afbc74536b9a963b4f1c4cb738b"},
        {"GCM paper (McGrew, Viega) test case 14: one zero block",
         "0000000000000000000000000000000000000000000000000000000000000000", "000000000000000000000000", "",
         "00000000000000000000000000000000", "cea7403d4d606b6e074ec5d3baf39d18",
         "d0d1c8a799996bf0265b98b5d48ab919"},
        {"GCM paper (McGrew, Viega) test case 16: with additional data",
         "feffe9928665731c6d6a8f9467308308feffe9928665731c6d6a8f9467308308", "cafebabefacedbaddecaf888",
         "feedfacedeadbeeffeedfacedeadbeefabaddad2",
         "d9313225f88406e5a55909c5aff5269a86a7a9531534f7da2e4c303d8a318a721c3c0c95956809532fcf0e2449a6b525b16"
         "aed"
         "f5aa0de657ba637b39",
         "522dc1f099567d07f47f37a32a84427d643a8cdcbfe5c0c97598a2bd2555d1aa8cb08e48590dbb3da7b08b1056828838c5f"
         "61e"
         "6393ba7a0abcc9f662",
         "76fc6ece0f4e1768cddf8853bb2d551b"},
        {"CAVP encrypt vector", "83688deb4af8007f9b713b47cfa6c73e35ea7a3aa4ecdb414dded03bf7a0fd3a",
         "0b459724904e010a46901cf3", "794a14ccd178c8ebfd1379dc704c5e208f9d8424",
         "33d893a2114ce06fc15d55e454cf90c3", "cc66bee423e3fcd4c0865715e9586696",
         "0fb291bd3dba94a1dfd8b286cfb97ac5"},
    };
    for (const Vector& v : vectors) {
        SCOPED_TRACE(v.name);
        const QByteArray combined = hex(v.iv) + hex(v.ciphertext) + hex(v.tag);
        const auto opened = Crypto::open(hex(v.key), combined, hex(v.aad));
        ASSERT_TRUE(opened.has_value());
        EXPECT_EQ(opened->toHex(), hex(v.plaintext).toHex());
    }
}

TEST(Crypto, SealsIntoCombinedFormThatOpensAgain)
{
    for (const qsizetype size : {0, 1, 15, 16, 17, 1000, 1 << 20}) {
        SCOPED_TRACE(size);
        const QByteArray plaintext = pattern(size);
        const QByteArray aad = "tv-e2e1 up n 0";
        const auto sealed = Crypto::seal(kKey, plaintext, aad);
        ASSERT_TRUE(sealed.has_value());
        EXPECT_EQ(sealed->size(), Crypto::kNonceSize + size + Crypto::kTagSize);
        if (size >= 16) {
            EXPECT_NE(sealed->mid(Crypto::kNonceSize, 16), plaintext.left(16));
        }
        const auto opened = Crypto::open(kKey, *sealed, aad);
        ASSERT_TRUE(opened.has_value());
        EXPECT_TRUE(*opened == plaintext);
    }
}

TEST(Crypto, EverySealDrawsAFreshNonce)
{
    std::set<QByteArray> nonces;
    for (int i = 0; i < 64; ++i) {
        const auto sealed = Crypto::seal(kKey, "same text", "same tag");
        ASSERT_TRUE(sealed.has_value());
        nonces.insert(sealed->left(Crypto::kNonceSize));
    }
    EXPECT_EQ(nonces.size(), 64u);
}

TEST(Crypto, OpenRefusesAnythingButTheSealedBytesUnderTheSameKeyAndTag)
{
    const QByteArray plaintext = "{\"v\":1,\"path\":\"/about\"}";
    const QByteArray aad = "tv-e2e1 req";
    const QByteArray sealed = Crypto::seal(kKey, plaintext, aad).value();
    const auto flipped = [&](qsizetype at) {
        QByteArray b = sealed;
        b[at] = char(b[at] ^ 0x01);
        return b;
    };
    QByteArray otherKey = kKey;
    otherKey[31] = char(otherKey[31] ^ 0x80);

    struct Case
    {
        const char* name;
        QByteArray key;
        QByteArray combined;
        QByteArray aad;
    };
    const Case cases[] = {
        {"changed nonce byte", kKey, flipped(0), aad},
        {"changed ciphertext byte", kKey, flipped(Crypto::kNonceSize + 3), aad},
        {"changed tag byte", kKey, flipped(sealed.size() - 1), aad},
        {"wrong key", otherKey, sealed, aad},
        {"other additional data", kKey, sealed, "tv-e2e1 res x"},
        {"no additional data", kKey, sealed, ""},
        {"byte appended", kKey, sealed + 'x', aad},
        {"last byte cut", kKey, sealed.chopped(1), aad},
        {"27 bytes", kKey, sealed.left(27), aad},
        {"empty", kKey, QByteArray(), aad},
        {"31-byte key", kKey.left(31), sealed, aad},
        {"33-byte key", kKey + 'x', sealed, aad},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(Crypto::open(c.key, c.combined, c.aad).has_value());
    }
    EXPECT_TRUE(Crypto::open(kKey, sealed, aad).has_value());
}

TEST(Crypto, SealRefusesKeysThatAreNot32Bytes)
{
    for (const qsizetype size : {0, 16, 24, 31, 33, 64}) {
        SCOPED_TRACE(size);
        EXPECT_FALSE(Crypto::seal(pattern(size), "text", "tag").has_value());
    }
}

TEST(Crypto, RandomBytesHaveTheAskedLengthAndDiffer)
{
    EXPECT_FALSE(Crypto::randomBytes(-1).has_value());
    ASSERT_TRUE(Crypto::randomBytes(0).has_value());
    EXPECT_TRUE(Crypto::randomBytes(0)->isEmpty());

    const auto a = Crypto::randomBytes(32);
    const auto b = Crypto::randomBytes(32);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->size(), 32);
    EXPECT_NE(*a, *b);
    EXPECT_NE(*a, QByteArray(32, '\0'));
}

TEST(Crypto, RandomBytesFillLongerRequestsThanTheKernelAnswersAtOnce)
{
    // The kernel hands out at most 32 MiB - 1 per call; the rest comes in further calls.
    const qsizetype size = (qsizetype(32) << 20) + 4096;
    const auto bytes = Crypto::randomBytes(size);
    ASSERT_TRUE(bytes.has_value());
    ASSERT_EQ(bytes->size(), size);
    EXPECT_NE(bytes->right(4096), QByteArray(4096, '\0'));
}

TEST(Crypto, TheCipherModuleLoadsWithTheFirstSealOnAnyThread)
{
    // ctest runs each test in a process of its own, and nothing here links the module; run
    // together with others, an earlier test has loaded it.
    if (::testing::UnitTest::GetInstance()->test_to_run_count() > 1 && mapped("dunmere_crypto"))
        GTEST_SKIP() << "run alone to see the module load";
    EXPECT_FALSE(mapped("dunmere_crypto"));
    // Random bytes come from the kernel: the module stays unloaded.
    ASSERT_TRUE(Crypto::randomBytes(64).has_value());
    EXPECT_FALSE(mapped("dunmere_crypto"));

    // The relay seals on worker threads as well; several first seals at once load it once.
    std::vector<std::future<bool>> roundTrips;
    for (int i = 0; i < 4; ++i) {
        roundTrips.push_back(std::async(std::launch::async, [i] {
            const QByteArray plaintext = pattern(1000 + i);
            const auto sealed = Crypto::seal(kKey, plaintext, "aad");
            const auto opened = sealed ? Crypto::open(kKey, *sealed, "aad") : std::nullopt;
            return opened && *opened == plaintext;
        }));
    }
    for (std::future<bool>& roundTrip : roundTrips)
        EXPECT_TRUE(roundTrip.get());
    EXPECT_TRUE(mapped("dunmere_crypto"));
}

TEST(Crypto, Base64UrlDecodesWithOrWithoutFill)
{
    struct Case
    {
        const char* text;
        std::optional<QByteArray> bytes;
    };
    const Case cases[] = {
        {"", QByteArray()},     {"-_8", hex("fbff")},    {"-_-_", hex("fbffbf")}, {"+/+/", hex("fbffbf")},
        {"AA", hex("00")},      {"AA==", hex("00")},     {"AAA", hex("0000")},    {"AAA=", hex("0000")},
        {"A", std::nullopt},    {"AAAAA", std::nullopt}, {"AA=A", std::nullopt},  {"AA AA", std::nullopt},
        {"AA*A", std::nullopt}, {"AAé", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto decoded = Crypto::base64UrlDecode(QString::fromUtf8(c.text));
        ASSERT_EQ(decoded.has_value(), c.bytes.has_value());
        if (decoded) {
            EXPECT_EQ(decoded->toHex(), c.bytes->toHex());
        }
    }
}

TEST(Crypto, Base64UrlEncodingUsesTheUrlAlphabetWithoutFill)
{
    EXPECT_EQ(Crypto::base64UrlEncode(hex("fbffbf")), QStringLiteral("-_-_"));
    EXPECT_EQ(Crypto::base64UrlEncode(hex("00")), QStringLiteral("AA"));
    const QByteArray key = Crypto::randomBytes(32).value();
    const QString text = Crypto::base64UrlEncode(key);
    EXPECT_EQ(text.size(), 43);
    EXPECT_FALSE(text.contains(u'=') || text.contains(u'+') || text.contains(u'/'));
    EXPECT_EQ(Crypto::base64UrlDecode(text), key);
}
