/*
 * Tests Utility's text and file helpers: percent-encoding, zero-filled AES block encryption
 * checked against OpenSSL known answers, MD5 hex digests and Base64. The file tests run in the
 * DocumentsTest fixture and cover the download folders under the document path, that path's
 * owner-only permissions, and the reply cache kept in network.plist. The permissions test moves
 * the document path twice, so it ends by setting it back to documents()/"Documents" for whatever
 * runs next in the fixture.
 */
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "core/Utility.h"
#include "tests/support/TestSupport.h"

namespace fs = std::filesystem;
using testsupport::DocumentsTest;
using testsupport::TempDir;

namespace {
// Sixteen bytes long, so it picks the 128-bit AES variant that the openssl commands quoted below
// use.
const std::string kKey = "Dem0AccountKey16";
}

// Only letters, digits and - _ ~ pass through. '.' is escaped as well, a multibyte UTF-8 character
// becomes one uppercase %XX per byte, and an existing "%20" is escaped again to "%2520", so
// encoding twice is not the same as encoding once.
TEST(UtilityUrlEncode, EscapesEverythingButUnreservedCharacters) {
    struct Case {
        std::string in, out;
    } cases[] = {
        {"a b", "a%20b"},
        {"x.y", "x%2Ey"},
        {"-_~", "-_~"},
        {"中", "%E4%B8%AD"},
        {"%20", "%2520"},
        {"a=1&b=2+3", "a%3D1%26b%3D2%2B3"},
        {"{\"k\": \"v\"}\n", "%7B%22k%22%3A%20%22v%22%7D%0A"},
        {"AZaz09", "AZaz09"},
        {"", ""},
    };
    // Streaming c.in names the failing input in the test output.
    for (auto& c : cases) EXPECT_EQ(Utility::URLencodestringEncoding(c.in), c.out) << c.in;
}

// The length is rounded up to whole 16-byte blocks, and empty text gives 0: 3 -> 16, 16 -> 16 (an
// aligned text gets no extra block), 17 -> 32. In Base64 the output is 4*ceil(n/3) characters, so
// 16 bytes become 24 characters and 32 bytes become 44.
TEST(UtilityAes, LengthsFollowTheZeroFilledBlocks) {
    EXPECT_EQ(Utility::getEncryLen(""), 0);
    EXPECT_EQ(Utility::getEncryLen("abc"), 16);
    EXPECT_EQ(Utility::getEncryLen(std::string(16, 'x')), 16);
    EXPECT_EQ(Utility::getEncryLen(std::string(17, 'x')), 32);

    EXPECT_EQ(Utility::AES_Block_EncryptByKey(std::string(), kKey), "");
    // An absent text and an empty text both encrypt to the empty string, not to a block of zero
    // filling.
    EXPECT_EQ(Utility::AES_Block_EncryptByKey(std::nullopt, kKey), "");
    EXPECT_EQ(Utility::AES_Block_EncryptByKey(std::string(16, 'x'), kKey).size(), 24u);
    EXPECT_EQ(Utility::AES_Block_EncryptByKey(std::string(17, 'x'), kKey).size(), 44u);
}

// The key length alone selects AES-128, -192 or -256. Any other length makes encryption return ""
// and decryption return no value.
TEST(UtilityAes, MatchesOpenSslCommandLine) {
    // printf 'abc' + 13 NULs | openssl enc -aes-128-ecb -K <key hex> -nopad | base64
    EXPECT_EQ(Utility::AES_Block_EncryptByKey(std::string("abc"), kKey), "08QWgLeO0wxHER+nAXgL2w==");
    EXPECT_EQ(Utility::AES_Block_EncryptByKey(std::string("0123456789abcdef"), kKey), "kEFUuum1WXZtlux/o/PUpQ==");
    // The settings take 24- and 32-byte keys too (-aes-192-ecb, -aes-256-ecb).
    const std::string key24 = "0123456789abcdef01234567", key32 = "0123456789abcdef0123456789abcdef";
    EXPECT_EQ(Utility::AES_Block_EncryptByKey(std::string("abc"), key24), "luGHIjjapt/GjK3GsuvhQw==");
    EXPECT_EQ(Utility::AES_Block_EncryptByKey(std::string("abc"), key32), "qIQXxw9ZZy6GEGr4v+7yoA==");
    EXPECT_EQ(Utility::AES_Block_DecryptByKey(std::string("luGHIjjapt/GjK3GsuvhQw=="), key24), "abc");
    // Keys of other lengths encrypt and decrypt nothing.
    EXPECT_EQ(Utility::AES_Block_EncryptByKey(std::string("abc"), key24.substr(0, 20)), "");
    EXPECT_FALSE(Utility::AES_Block_DecryptByKey(std::string("luGHIjjapt/GjK3GsuvhQw=="), key32 + "x").has_value());
}

// Each Base64 answer is paired with its decryption, so a case checks both directions. The 17-byte
// case's cipher starts with the same Base64 characters as the single-block answer for its first 16
// bytes, as ECB requires.
TEST(UtilityAes, KnownAnswersOfSeveralBlocksAreEncryptedBlockByBlock) {
    // The text zero-filled to whole blocks (N zero bytes), then
    //   (printf '%s' TEXT; head -c N /dev/zero) |
    //       openssl enc -aes-128-ecb -nopad -K 44656d304163636f756e744b65793136 | base64 -w0
    // (the key hex is kKey's bytes). A chaining mode gives the same first block
    // and different later ones.
    struct Case {
        std::string plain, cipher;
    } cases[] = {
        {"0123456789abcdefg", "kEFUuum1WXZtlux/o/PUpdErp1ZTygWgCLEhbDw1Zcc="},
        {"The quick brown fox jumps over", "Oz6b1nbG35+SkmHi1q6SsltN+hkv0AS2BLjsGcw1nMA="},
        {"一二三四五六七八九十一二三四五", "YoMpGoABWtJ1ppUBEeCwmt36G9C25Ct+GTFdrsiZTE0FOL14CYdn/i8l4grg06xQ"},
        // Three equal plaintext blocks: three equal cipher blocks.
        {"0123456789abcdef0123456789abcdef0123456789abcdef",
         "kEFUuum1WXZtlux/o/PUpZBBVLrptVl2bZbsf6Pz1KWQQVS66bVZdm2W7H+j89Sl"},
    };
    for (auto& c : cases) {
        EXPECT_EQ(Utility::AES_Block_EncryptByKey(c.plain, kKey), c.cipher) << c.plain;
        EXPECT_EQ(Utility::AES_Block_DecryptByKey(c.cipher, kKey), c.plain) << c.plain;
    }
    // Compares the raw bytes rather than the Base64 text, because three equal 16-byte blocks do
    // not line up with 4-character Base64 groups.
    auto bytes = Utility::base64Decode(
        Utility::AES_Block_EncryptByKey(std::string("0123456789abcdef0123456789abcdef0123456789abcdef"), kKey));
    ASSERT_TRUE(bytes);
    ASSERT_EQ(bytes->size(), 48u);
    EXPECT_EQ(bytes->substr(16, 16), bytes->substr(0, 16));
    EXPECT_EQ(bytes->substr(32, 16), bytes->substr(0, 16));
}

TEST(UtilityAes, RoundTrips) {
    // The texts cover less than one block, exactly one block, one byte over, multibyte UTF-8, and
    // embedded newlines and spaces.
    for (std::string text : {"abc", "0123456789abcdef", "0123456789abcdefg", "一二三四五六七八九十一二三四五",
                             "含有换行\n和 空格 的文本 with ASCII"}) {
        auto enc = Utility::AES_Block_EncryptByKey(text, kKey);
        auto dec = Utility::AES_Block_DecryptByKey(enc, kKey);
        ASSERT_TRUE(dec.has_value()) << text;
        EXPECT_EQ(*dec, text);
    }
    // 48 cipher bytes are 16 Base64 groups of 4 characters each, hence 64.
    EXPECT_EQ(Utility::AES_Block_EncryptByKey(std::string("一二三四五六七八九十一二三四五"), kKey).size(),
              64u);  // 45 bytes -> 48
    // Decrypting empty or absent input gives a present empty string. Damaged input, by contrast,
    // gives no value.
    EXPECT_EQ(Utility::AES_Block_DecryptByKey(std::string(), kKey), std::string());
    EXPECT_EQ(Utility::AES_Block_DecryptByKey(std::nullopt, kKey), std::string());
}

// The 20-byte text holds a zero at index 10 and gets 12 zero bytes of filling up to 32. Only the
// trailing zeros are removed, so the inner one survives.
TEST(UtilityAes, KeepsZeroBytesThatAreNotTheLastBlocksFilling) {
    // A zero byte inside an earlier block is part of the text.
    std::string text("0123456789\0abcdefXYZ", 20);
    auto dec = Utility::AES_Block_DecryptByKey(Utility::AES_Block_EncryptByKey(text, kKey), kKey);
    ASSERT_TRUE(dec);
    EXPECT_EQ(*dec, text);
}

// Each damaged form must yield an absent value: a wrong key, a truncated string (6 characters
// short, so no longer a multiple of 4), text that is not Base64, and valid Base64 whose 3 bytes
// are not a whole block.
TEST(UtilityAes, DamagedInputGivesAbsentText) {
    std::string enc = Utility::AES_Block_EncryptByKey(std::string("一段中文文本，足够长以覆盖多个块。"), kKey);
    EXPECT_FALSE(Utility::AES_Block_DecryptByKey(enc, "WrongKeyWrongKey").has_value());
    EXPECT_FALSE(Utility::AES_Block_DecryptByKey(enc.substr(0, enc.size() - 6), kKey).has_value());
    EXPECT_FALSE(Utility::AES_Block_DecryptByKey(std::string("not base64 !!"), kKey).has_value());
    EXPECT_FALSE(Utility::AES_Block_DecryptByKey(std::string("QUJD"), kKey).has_value());  // 3 bytes
}

// The digest is 32 lowercase hex characters, two per byte.
TEST(UtilityMd5, HexDigest) {
    EXPECT_EQ(Utility::md5HexDigest(""), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(Utility::md5HexDigest("abc"), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(Utility::md5HexDigest("message digest"), "f96b697d7cb7938d525a2f31aaf161d0");
}

// Lengths 0 through 19 cover every remainder mod 3, so every padding form is exercised. Bytes are
// appended after each check, so the first round tests the empty string. i*37 wraps into high byte
// values and starts with a zero byte.
TEST(UtilityBase64, RoundTripsAllLengths) {
    std::string bytes;
    for (int i = 0; i < 20; ++i) {
        auto enc = Utility::base64Encode(bytes);
        EXPECT_EQ(enc.size() % 4, 0u);
        EXPECT_EQ(Utility::base64Decode(enc), bytes);
        bytes.push_back(static_cast<char>(i * 37));
    }
    EXPECT_EQ(Utility::base64Encode("abc"), "YWJj");
    // Two input bytes leave one padding '='.
    EXPECT_EQ(Utility::base64Encode("ab"), "YWI=");
}

class UtilityFiles : public DocumentsTest {};

// The folder getters return paths directly under documentPath(), and they create the folder:
// tingPath is a directory afterwards.
TEST_F(UtilityFiles, DownloadFoldersAreMadeInDocuments) {
    auto docs = fs::path(Utility::documentPath());
    EXPECT_EQ(fs::path(Utility::zengzhiPath()), docs / "ZengZhiPath");
    EXPECT_EQ(fs::path(Utility::tingPath()), docs / "tingPath");
    EXPECT_TRUE(fs::is_directory(docs / "tingPath"));
    // A file in the way is replaced by nothing: the path still comes back.
    testsupport::writeFile(docs / "bookstorePath", "x");
    // A regular file already at that name does not make the getter fail. It still returns the same
    // path.
    EXPECT_EQ(fs::path(Utility::bookstorePath()), docs / "bookstorePath");
}

// The Documents folder is owner-only like its files: made so with the folders
// missing on the way to it, narrowed when it exists wider; the folders that
// were there before on the way keep their permissions.
TEST_F(UtilityFiles, DocumentsFolderIsOwnerOnly) {
    // Masking with perms::all drops the set-id and sticky bits, so only the nine rwx bits are
    // compared.
    auto perms = [](const fs::path& p) { return fs::status(p).permissions() & fs::perms::all; };
    const auto owner = fs::perms::owner_all;
    const auto wide = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                      fs::perms::others_read | fs::perms::others_exec;
    TempDir dir;

    // As $XDG_DATA_HOME/mochuan/Documents on a first start.
    const fs::path xdg = dir.path() / "share";
    // The parent is made wider than owner-only so the test can see that setDocumentPath leaves
    // existing ancestors alone.
    fs::create_directory(xdg);
    fs::permissions(xdg, wide);
    Utility::setDocumentPath(xdg / "mochuan" / "Documents");
    // Both folders created on the way, mochuan and Documents, get owner_all, while the
    // pre-existing xdg keeps its wide mode.
    EXPECT_EQ(perms(xdg / "mochuan" / "Documents"), owner);
    EXPECT_EQ(perms(xdg / "mochuan"), owner);
    EXPECT_EQ(perms(xdg), wide);

    // A Documents folder made wider before is narrowed, its parent and its
    // content are not touched.
    const fs::path old = dir.path() / "old";
    // This time the whole chain already exists and is wide, so only the Documents folder itself
    // should be narrowed.
    fs::create_directories(old / "Documents" / "tingPath");
    fs::permissions(old, wide);
    fs::permissions(old / "Documents", wide);
    fs::permissions(old / "Documents" / "tingPath", wide);
    testsupport::writeFile(old / "Documents" / "userinfo.plist", "x");
    const auto fileBefore = perms(old / "Documents" / "userinfo.plist");
    Utility::setDocumentPath(old / "Documents");
    EXPECT_EQ(perms(old / "Documents"), owner);
    EXPECT_EQ(perms(old), wide);
    EXPECT_EQ(perms(old / "Documents" / "tingPath"), wide);
    EXPECT_EQ(perms(old / "Documents" / "userinfo.plist"), fileBefore);
    EXPECT_EQ(fs::path(Utility::documentPath()), old / "Documents");

    // Points the document path back at the fixture's folder, since both calls above changed it.
    Utility::setDocumentPath(documents() / "Documents");
}

// Writing a second key keeps the first. Rewriting "a" replaces its value, and an unknown key reads
// as empty. The stored values carry characters that are special in XML and non-ASCII text.
TEST_F(UtilityFiles, ReplyCacheKeepsKeysAndReplacesOne) {
    EXPECT_FALSE(Utility::getNetWorkData("a"));
    Utility::setNetWorkData("a", "{\"error\":\"0\"}");
    Utility::setNetWorkData("NetWorkMyTestList12", "中文 <reply> & more");
    Utility::setNetWorkData("a", "second");
    EXPECT_EQ(Utility::getNetWorkData("a"), "second");
    EXPECT_EQ(Utility::getNetWorkData("NetWorkMyTestList12"), "中文 <reply> & more");
    EXPECT_FALSE(Utility::getNetWorkData("b"));

    auto file = fs::path(Utility::documentPath()) / "network.plist";
    // The cache is written as a plist file with owner read and write only, 0600.
    EXPECT_NE(testsupport::readFile(file).find("<plist"), std::string::npos);
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
}

// Both a file that is not XML and a valid plist whose root is an array rather than a dictionary
// read as an empty cache. The next write replaces the file so the value can be read back.
TEST_F(UtilityFiles, DamagedCacheCountsAsEmptyAndIsReplaced) {
    auto file = fs::path(Utility::documentPath()) / "network.plist";
    for (std::string damaged : {std::string("garbage <<<"),
                                std::string("<?xml version=\"1.0\"?><plist version=\"1.0\"><array><string>x</string>"
                                            "</array></plist>")}) {
        testsupport::writeFile(file, damaged);
        EXPECT_FALSE(Utility::getNetWorkData("a"));
        Utility::setNetWorkData("a", "1");
        EXPECT_EQ(Utility::getNetWorkData("a"), "1");
    }
}
