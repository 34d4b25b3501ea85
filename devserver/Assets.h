#pragma once
// Files the devserver makes itself: PNG pictures, WAV tones, ZIP archives,
// small PDF documents and an MP4 stand-in; and the catalogue of every file it
// serves under "/images/" and "/files/", built from the sample content.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace devserver::assets {

// An RGB picture of the given size: a plain field of `rgb` with a border and a
// band of `accent`.
std::string png(int width, int height, uint32_t rgb, uint32_t accent);

// 16-bit mono PCM at 8 kHz: a tone of `frequency` Hz in short beeps.
std::string wav(double frequency, double seconds);
// The same tone as MP3 (MPEG-1/2 layer III through libsndfile, loaded on first use).
std::string mp3(double frequency, double seconds);

struct ZipEntry {
    std::string name;  // UTF-8, "/" between folders
    std::string data;
};
// A ZIP archive (deflated entries, UTF-8 names, folder entries for parents).
std::string zip(const std::vector<ZipEntry>& entries);

// A PDF of one page per element, each page showing its lines (ASCII) in Helvetica.
std::string pdf(const std::vector<std::vector<std::string>>& pages);

// The start of an MP4 file ("ftyp" box and an empty "mdat"): enough for an
// address to name a video, not a playable movie.
std::string mp4();

// Content type by the file's name (".png", ".zip"...) or, for pictures, its bytes.
std::string contentType(const std::string& name, const std::string& bytes);

struct File {
    std::string bytes;
    std::string contentType;
};

// Every generated file by its path below the server root ("images/zengzhi/cover1.png",
// "files/ting/listen01.zip"). The list is read from the sample content once per
// content folder and shared; each file is made on its first use and kept.
class Catalogue {
public:
    using Recipe = std::function<std::string()>;

    static std::shared_ptr<const Catalogue> forContent(const std::filesystem::path& contentDir);
    // The file, made now when it was not made before; null for an unknown path.
    std::shared_ptr<const File> find(const std::string& path) const;
    bool contains(const std::string& path) const;
    std::vector<std::string> paths() const;

    void add(const std::string& path, Recipe recipe);

private:
    struct Entry {
        Recipe recipe;
        mutable std::shared_ptr<const File> file;
    };
    std::map<std::string, Entry> m_entries;
    mutable std::mutex m_mutex;
};

}  // namespace devserver::assets
