#pragma once
// Class operations used everywhere: the Documents folder and the download
// folders, URL encoding of request bodies, the AES string cipher with Base64,
// the MD5 hex digest and the reply cache "network.plist".

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class UIColor;
class UIImage;
class UILabel;

class Utility {
public:
    enum class StringEncoding { UTF8 };

    Utility() = delete;

    // The Documents folder: $XDG_DATA_HOME/mochuan/Documents (or
    // ~/.local/share/mochuan/Documents) unless setDocumentPath() chose another.
    static std::string documentPath();
    static void setDocumentPath(const std::filesystem::path& path);

    // Download folders inside Documents, made (with parents) when missing. The
    // path is returned also when making it failed.
    static std::string zengzhiPath();
    static std::string tingPath();
    static std::string bookstorePath();

    // Percent-encoding for form bodies: only ASCII letters, digits, "-", "_"
    // and "~" stay; every other byte of the UTF-8 form becomes %XX (upper case).
    static std::string URLencodestringEncoding(const std::string& text,
                                               StringEncoding encoding = StringEncoding::UTF8);

    // Percent-escaping as for URL strings (the first step of the form
    // encoding): ASCII letters, digits and - _ . ! ~ * ' ( ) ; / ? : @ & = + $ ,
    // stay; every other byte becomes %XX. An escape in the text is escaped again.
    static std::string addPercentEscapes(const std::string& text);

    // Byte length of the UTF-8 text rounded up to a multiple of 16.
    static int getEncryLen(const std::string& text);

    // AES in ECB mode without padding: the plaintext is filled with zero bytes
    // up to a multiple of 16, the ciphertext is returned as Base64 (no line
    // breaks). The empty or absent text gives the empty text.
    static std::string AES_Block_EncryptByKey(const std::optional<std::string>& plain, const std::string& key);

    // Reverse of the above: absent when the Base64 is damaged, the ciphertext
    // is not whole blocks, or the result is not valid UTF-8 (as with a wrong
    // key). Only the zero bytes filling the last block are removed.
    static std::optional<std::string> AES_Block_DecryptByKey(const std::optional<std::string>& base64,
                                                             const std::string& key);

    // 32 lower-case hexadecimal digits.
    static std::string md5HexDigest(const std::string& text);

    // The reply cache "network.plist": text key to raw reply text.
    static std::optional<std::string> getNetWorkData(const std::string& key);
    static void setNetWorkData(const std::string& key, const std::string& text);
    // Removes entries (used when the signed-in user changes).
    static void removeNetWorkData(const std::string& key);
    // Removes every entry whose key begins with one of the prefixes.
    static void removeNetWorkDataWithPrefixes(const std::vector<std::string>& prefixes);

    // The identifier of this device that requests send: a UUID made once and
    // kept beside the Documents folder.
    static std::string deviceIdentifier();

    // Base64 (standard alphabet, "=" filling, no line breaks).
    static std::string base64Encode(const std::string& bytes);
    static std::optional<std::string> base64Decode(const std::string& text);

    static bool isValidUtf8(const std::string& bytes);

    // Kit-dependent operations (UtilityKit.cpp).
    // The bundle image of that name, with or without ".png"; nullptr when unknown.
    static std::shared_ptr<UIImage> GetPic(const std::string& name);
    // True on the 568-point-high phone screen: the application frame's height,
    // cut to an integer, is 548 with the status bar shown or 568 without it.
    static bool is4InchRetina();
    // A navigation-bar title label in one of five styles (0 to 3, any other
    // value the fifth), sized to the title's one-line size and centred in a
    // 320 x 44 bar; an absent title gives a 0 x 0 label centred at (160, 22).
    static std::shared_ptr<UILabel> getNavigateLabelFor(const std::optional<std::string>& title, int style);
    // A 1 x 1 image of the colour.
    static std::shared_ptr<UIImage> createImageWithColor(const UIColor& color);

private:
    static std::string downloadFolder(const char* name);
};
