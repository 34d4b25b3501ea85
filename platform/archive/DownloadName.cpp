/*
 * Splits the last "/" part of an address into file, folder and suffix names, and refuses names
 * that could leave the download folder or collapse into it.
 */
#include "platform/archive/DownloadName.h"

DownloadName::Kind DownloadName::kind() const {
    if (suffix == ".rar") return Kind::Rar;
    if (suffix == ".zip") return Kind::Zip;
    return Kind::Other;
}

std::optional<DownloadName> DownloadName::fromAddress(std::string_view address) {
    size_t slash = address.rfind('/');
    std::string_view name = slash == std::string_view::npos ? address : address.substr(slash + 1);
    if (name.empty() || name.size() > 255 || name == "." || name == ".." || name[0] == '.') return std::nullopt;
    for (char c : name) {
        unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F || c == '\\') return std::nullopt;
    }
    // The first "." splits the name, so "u12.mp3.zip" gives the suffix ".mp3.zip", which kind()
    // treats as Other rather than Zip.
    size_t dot = name.find('.');
    if (dot == std::string_view::npos) return std::nullopt;
    DownloadName n;
    n.fileName = std::string(name);
    n.folderName = std::string(name.substr(0, dot));
    n.suffix = std::string(name.substr(dot));
    return n;
}
