#pragma once
// Names of a downloaded file: the file is named after the last "/" part of
// its address, its content folder beside it after that name up to the first
// ".", and the suffix (from the first "." on, the "." included) says whether
// it is unpacked: ".rar", then ".zip", compared exactly and case-sensitively.
//
//   ".../media/u12.rar"     -> file "u12.rar",     folder "u12", suffix ".rar"
//   ".../media/u12.mp3.zip" -> file "u12.mp3.zip", folder "u12", suffix ".mp3.zip"
//
// The name is taken as it stands (a query or "%xx" escapes included). Names
// that could leave the download folder or make the content folder the
// download folder itself are refused: empty, ".", "..", starting with ".",
// without ".", holding "\", NUL or another control character, or longer than
// 255 bytes.

#include <optional>
#include <string>
#include <string_view>

struct DownloadName {
    enum class Kind { Rar, Zip, Other };

    std::string fileName;
    std::string folderName;
    std::string suffix;

    Kind kind() const;

    // From a server address or a local path (its last "/" part either way).
    static std::optional<DownloadName> fromAddress(std::string_view address);
};
