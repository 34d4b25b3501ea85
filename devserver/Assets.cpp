/*
 * Builds sample files in memory: PNG pictures, WAV and MP3 tones, ZIP archives, PDF documents and
 * a minimal MP4. The content folder's JSON lists decide which file goes under which path. build()
 * stores one recipe per path in a Catalogue, and each recipe runs only on the first find() of its
 * path, which keeps the bytes and their content type. forContent() keeps one catalogue per
 * canonical content folder, so a folder's JSON is read at most once per process after a successful
 * build.
 */
#include "devserver/Assets.h"

#include <dlfcn.h>
#include <sndfile.h>
#include <zlib.h>

#include <cmath>
#include <cstring>
#include <vector>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <stdexcept>

#include <nlohmann/json.hpp>

namespace devserver::assets {

namespace {

using json = nlohmann::json;

// Little-endian, as WAV and ZIP headers need; put32be is the big-endian form that PNG uses.
void put16(std::string& out, uint32_t v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>((v >> 8) & 0xFF);
}
void put32(std::string& out, uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}
void put32be(std::string& out, uint32_t v) {
    out += static_cast<char>((v >> 24) & 0xFF);
    out += static_cast<char>((v >> 16) & 0xFF);
    out += static_cast<char>((v >> 8) & 0xFF);
    out += static_cast<char>(v & 0xFF);
}

uint32_t crc(const std::string& data) {
    uLong c = crc32(0L, Z_NULL, 0);
    return static_cast<uint32_t>(crc32(c, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
}

// The chunk length counts only the data, while the CRC covers the type and the data together.
void pngChunk(std::string& out, const char* type, const std::string& data) {
    put32be(out, static_cast<uint32_t>(data.size()));
    std::string typed = std::string(type, 4) + data;
    out += typed;
    put32be(out, crc(typed));
}

// Raw deflate (no zlib header), as ZIP entries hold it.
std::string deflateRaw(const std::string& data) {
    z_stream zs{};
    if (deflateInit2(&zs, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) throw std::runtime_error("deflate");
    // The output buffer is sized by deflateBound, so a single Z_FINISH call can complete the
    // stream.
    std::string out(deflateBound(&zs, static_cast<uLong>(data.size())), '\0');
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    zs.avail_in = static_cast<uInt>(data.size());
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = static_cast<uInt>(out.size());
    int rc = deflate(&zs, Z_FINISH);
    deflateEnd(&zs);
    if (rc != Z_STREAM_END) throw std::runtime_error("deflate");
    out.resize(zs.total_out);
    return out;
}

// The zlib-wrapped form, which PNG image data requires.
std::string zlibCompress(const std::string& data) {
    uLongf n = compressBound(static_cast<uLong>(data.size()));
    std::string out(n, '\0');
    if (compress2(reinterpret_cast<Bytef*>(out.data()), &n, reinterpret_cast<const Bytef*>(data.data()),
                  static_cast<uLong>(data.size()), 9) != Z_OK)
        throw std::runtime_error("compress");
    out.resize(n);
    return out;
}

std::string pdfEscape(const std::string& text) {
    std::string out;
    for (char c : text) {
        // Parentheses and backslashes get a backslash. Control bytes and every byte above 0x7E
        // become "?", so each byte of a multi-byte UTF-8 character turns into its own "?".
        if (c == '(' || c == ')' || c == '\\') out += '\\';
        out += (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E) ? '?' : c;
    }
    return out;
}

uint32_t parseColour(const json& v, uint32_t fallback) {
    if (!v.is_string()) return fallback;
    std::string s = v.get<std::string>();
    // Only the "#RRGGBB" form is read; any other text, and any non-string, gives the fallback.
    if (s.size() == 7 && s[0] == '#') {
        try {
            return static_cast<uint32_t>(std::stoul(s.substr(1), nullptr, 16));
        } catch (...) {
        }
    }
    return fallback;
}

json readJson(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw std::runtime_error("devserver: cannot read " + file.string());
    return json::parse(in);
}

std::string stem(const std::string& path) {
    // With no slash, rfind gives npos and adding one gives 0, so the whole text is kept. The cut
    // is at the first dot: "a/b.tar.gz" gives "b".
    std::string name = path.substr(path.rfind('/') + 1);
    return name.substr(0, name.find('.'));
}

bool endsWith(const std::string& s, const std::string& suffix) {
    return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

}  // namespace

std::string png(int width, int height, uint32_t rgb, uint32_t accent) {
    if (width < 1 || height < 1 || width > 4096 || height > 4096) throw std::invalid_argument("picture size");
    // The frame is 1/24 of the shorter side, at least 1 pixel: 96 x 48 gives 2.
    int border = std::max(1, std::min(width, height) / 24);
    auto pixel = [](std::string& row, uint32_t c) {
        row += static_cast<char>((c >> 16) & 0xFF);
        row += static_cast<char>((c >> 8) & 0xFF);
        row += static_cast<char>(c & 0xFF);
    };
    // Two kinds of rows: all accent (edges, band) and field with accent edges.
    std::string full(1, '\0'), field(1, '\0');  // each row starts with filter "none"
    for (int x = 0; x < width; ++x) {
        pixel(full, accent);
        pixel(field, (x < border || x >= width - border) ? accent : rgb);
    }
    std::string raw;
    raw.reserve(static_cast<size_t>(height) * full.size());
    // A horizontal accent band starts at two thirds of the height and is a tenth of the height
    // tall, at least 2 rows. For a height of 48 that is rows 32 to 35.
    int bandTop = height * 2 / 3, bandBottom = bandTop + std::max(2, height / 10);
    for (int y = 0; y < height; ++y) {
        bool edge = y < border || y >= height - border || (y >= bandTop && y < bandBottom);
        raw += edge ? full : field;
    }
    std::string out = "\x89PNG\r\n\x1a\n";
    std::string ihdr;
    put32be(ihdr, static_cast<uint32_t>(width));
    put32be(ihdr, static_cast<uint32_t>(height));
    ihdr += '\x08';  // bit depth
    ihdr += '\x02';  // RGB
    // Compression, filter and interlace methods are all 0.
    ihdr += std::string(3, '\0');
    pngChunk(out, "IHDR", ihdr);
    pngChunk(out, "IDAT", zlibCompress(raw));
    pngChunk(out, "IEND", "");
    return out;
}

namespace {

// A tone in half-second beats, 8 kHz mono 16-bit samples.
std::vector<int16_t> toneSamples(double frequency, double seconds) {
    const int rate = 8000;
    // At least 0.1 s, and 8000 samples per second: 2 s gives 16000 samples.
    const size_t samples = static_cast<size_t>(std::max(0.1, seconds) * rate);
    std::vector<int16_t> out(samples);
    for (size_t i = 0; i < samples; ++i) {
        double t = static_cast<double>(i) / rate;
        double inBeat = std::fmod(t, 0.5);
        // Each half second holds 0.35 s of tone with 25 ms ramps at both ends, then 0.15 s of
        // silence. At 0.01 s into a beat the level is 0.4.
        double envelope = inBeat < 0.35 ? std::min(1.0, std::min(inBeat, 0.35 - inBeat) * 40.0) : 0.0;
        // The peak is 0.4 of full scale.
        double v = 0.4 * envelope * std::sin(2.0 * M_PI * frequency * t);
        out[i] = static_cast<int16_t>(std::lround(v * 32767.0));
    }
    return out;
}

// libsndfile, opened when the first MP3 is made: programs that link the
// devserver (every test program) do not load it and its codecs otherwise.
struct SndFileWriter {
    SNDFILE* (*open_virtual)(SF_VIRTUAL_IO*, int, SF_INFO*, void*) = nullptr;
    sf_count_t (*write_short)(SNDFILE*, const short*, sf_count_t) = nullptr;
    int (*close)(SNDFILE*) = nullptr;
};

const SndFileWriter* sndfile() {
    // Loaded once in a static initialiser. The library handle is never closed, and a failed load
    // is not retried.
    static const SndFileWriter loaded = [] {
        SndFileWriter w;
        void* handle = ::dlopen("libsndfile.so.1", RTLD_NOW | RTLD_LOCAL);
        if (!handle) return w;
        w.open_virtual = reinterpret_cast<decltype(w.open_virtual)>(::dlsym(handle, "sf_open_virtual"));
        w.write_short = reinterpret_cast<decltype(w.write_short)>(::dlsym(handle, "sf_write_short"));
        w.close = reinterpret_cast<decltype(w.close)>(::dlsym(handle, "sf_close"));
        return w;
    }();
    // Null unless all three functions were found.
    return loaded.open_virtual && loaded.write_short && loaded.close ? &loaded : nullptr;
}

// An in-memory file for libsndfile's virtual I/O.
struct Memory {
    std::string data;
    // The position may pass the end of data; the next write fills the gap.
    sf_count_t pos = 0;
};

}  // namespace

std::string mp3(double frequency, double seconds) {
    const SndFileWriter* sf = sndfile();
    if (!sf) throw std::runtime_error("libsndfile cannot be loaded to make MP3 audio");
    SF_VIRTUAL_IO io{};
    io.get_filelen = [](void* u) -> sf_count_t { return static_cast<sf_count_t>(static_cast<Memory*>(u)->data.size()); };
    io.seek = [](sf_count_t offset, int whence, void* u) -> sf_count_t {
        auto* m = static_cast<Memory*>(u);
        const sf_count_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? m->pos : sf_count_t(m->data.size());
        // Seeks never go below 0.
        m->pos = std::max<sf_count_t>(0, base + offset);
        return m->pos;
    };
    io.read = [](void* ptr, sf_count_t n, void* u) -> sf_count_t {
        auto* m = static_cast<Memory*>(u);
        // A read at or past the end returns 0 bytes.
        const sf_count_t k = std::max<sf_count_t>(0, std::min<sf_count_t>(n, sf_count_t(m->data.size()) - m->pos));
        std::memcpy(ptr, m->data.data() + m->pos, static_cast<size_t>(k));
        m->pos += k;
        return k;
    };
    io.write = [](const void* ptr, sf_count_t n, void* u) -> sf_count_t {
        auto* m = static_cast<Memory*>(u);
        // Grows the buffer when a write reaches past its end, then overwrites from the position.
        if (static_cast<size_t>(m->pos + n) > m->data.size()) m->data.resize(static_cast<size_t>(m->pos + n));
        std::memcpy(m->data.data() + m->pos, ptr, static_cast<size_t>(n));
        m->pos += n;
        return n;
    };
    io.tell = [](void* u) -> sf_count_t { return static_cast<Memory*>(u)->pos; };
    Memory memory;
    SF_INFO info{};
    info.samplerate = 8000;
    info.channels = 1;
    info.format = SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III;
    SNDFILE* file = sf->open_virtual(&io, SFM_WRITE, &info, &memory);
    if (!file) throw std::runtime_error("libsndfile cannot write MP3 audio");
    const std::vector<int16_t> samples = toneSamples(frequency, seconds);
    // The write and close results are not checked; the bytes written so far are returned.
    sf->write_short(file, samples.data(), sf_count_t(samples.size()));
    sf->close(file);
    return memory.data;
}

std::string wav(double frequency, double seconds) {
    const int rate = 8000;
    std::string pcm;
    for (int16_t s : toneSamples(frequency, seconds)) put16(pcm, static_cast<uint16_t>(s));
    std::string out = "RIFF";
    // The RIFF size counts everything after this field: 36 header bytes plus the samples. Two
    // seconds give 32000 data bytes and 32036.
    put32(out, static_cast<uint32_t>(36 + pcm.size()));
    out += "WAVEfmt ";
    put32(out, 16);
    put16(out, 1);         // PCM
    put16(out, 1);         // mono
    put32(out, rate);
    put32(out, rate * 2);  // bytes per second
    put16(out, 2);         // block align
    put16(out, 16);        // bits per sample
    out += "data";
    put32(out, static_cast<uint32_t>(pcm.size()));
    out += pcm;
    return out;
}

std::string zip(const std::vector<ZipEntry>& entries) {
    struct Item {
        std::string name, stored;
        uint32_t crc = 0, size = 0, offset = 0;
        uint16_t method = 0;
        bool folder = false;
    };
    std::vector<Item> items;
    std::set<std::string> folders;
    for (const auto& e : entries) {
        // Each "/" in a name adds its folder prefix as a separate entry, once per archive and
        // before the file. "a/b/c.txt" adds "a/" and "a/b/".
        for (size_t slash = e.name.find('/'); slash != std::string::npos; slash = e.name.find('/', slash + 1)) {
            std::string folder = e.name.substr(0, slash + 1);
            if (folders.insert(folder).second) items.push_back({folder, "", 0, 0, 0, 0, true});
        }
        Item it;
        it.name = e.name;
        it.crc = crc(e.data);
        it.size = static_cast<uint32_t>(e.data.size());
        std::string deflated = deflateRaw(e.data);
        // Deflate (method 8) is kept only when it is smaller; otherwise the bytes are stored
        // (method 0).
        if (deflated.size() < e.data.size()) {
            it.stored = std::move(deflated);
            it.method = 8;
        } else {
            it.stored = e.data;
        }
        items.push_back(std::move(it));
    }
    // Every entry carries this same DOS time and date, so the archive depends only on its entries.
    const uint16_t dosTime = (9 << 11) | (5 << 5) | (3 / 2);
    const uint16_t dosDate = ((2014 - 1980) << 9) | (5 << 5) | 8;
    std::string out;
    for (auto& it : items) {
        it.offset = static_cast<uint32_t>(out.size());
        put32(out, 0x04034b50);
        put16(out, 20);
        put16(out, 0x0800);  // names in UTF-8
        put16(out, it.method);
        put16(out, dosTime);
        put16(out, dosDate);
        put32(out, it.crc);
        // Sizes and offsets are written as 32 bits and the entry count as 16 bits.
        put32(out, static_cast<uint32_t>(it.stored.size()));
        put32(out, it.size);
        put16(out, static_cast<uint16_t>(it.name.size()));
        put16(out, 0);
        out += it.name;
        out += it.stored;
    }
    uint32_t directoryStart = static_cast<uint32_t>(out.size());
    for (const auto& it : items) {
        put32(out, 0x02014b50);
        put16(out, (3 << 8) | 20);  // made on Unix
        put16(out, 20);
        put16(out, 0x0800);
        put16(out, it.method);
        put16(out, dosTime);
        put16(out, dosDate);
        put32(out, it.crc);
        put32(out, static_cast<uint32_t>(it.stored.size()));
        put32(out, it.size);
        put16(out, static_cast<uint16_t>(it.name.size()));
        put16(out, 0);
        put16(out, 0);
        put16(out, 0);
        put16(out, 0);
        // The high 16 bits hold the Unix mode. Folders also set the DOS directory attribute 0x10.
        uint32_t mode = it.folder ? (040755u << 16) | 0x10 : (0100644u << 16);
        put32(out, mode);
        put32(out, it.offset);
        out += it.name;
    }
    uint32_t directorySize = static_cast<uint32_t>(out.size()) - directoryStart;
    // End record: disk numbers 0, the entry count twice, then the directory's size and start.
    put32(out, 0x06054b50);
    put16(out, 0);
    put16(out, 0);
    put16(out, static_cast<uint16_t>(items.size()));
    put16(out, static_cast<uint16_t>(items.size()));
    put32(out, directorySize);
    put32(out, directoryStart);
    put16(out, 0);
    return out;
}

std::string pdf(const std::vector<std::vector<std::string>>& pages) {
    // Objects: 1 catalogue, 2 page tree, 3 font, then a page and its contents per page.
    std::vector<std::string> objects;
    std::string kids;
    // No pages still gives one blank page. Page i is object 4+2i and its contents 5+2i, so two
    // pages use objects 1 to 7.
    size_t n = pages.empty() ? 1 : pages.size();
    for (size_t i = 0; i < n; ++i) kids += std::to_string(4 + 2 * i) + " 0 R ";
    objects.push_back("<< /Type /Catalog /Pages 2 0 R >>");
    objects.push_back("<< /Type /Pages /Kids [ " + kids + "] /Count " + std::to_string(n) + " >>");
    objects.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    for (size_t i = 0; i < n; ++i) {
        // 16-point Helvetica starting at (50, 540) with 22-point line spacing; T* moves to each
        // next line.
        std::string stream = "BT /F1 16 Tf 50 540 Td 22 TL\n";
        if (i < pages.size())
            for (const auto& line : pages[i]) stream += "(" + pdfEscape(line) + ") Tj T*\n";
        stream += "ET\n";
        objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 420 595] /Resources << /Font << /F1 3 0 R >> >> "
                          "/Contents " +
                          std::to_string(5 + 2 * i) + " 0 R >>");
        objects.push_back("<< /Length " + std::to_string(stream.size()) + " >>\nstream\n" + stream + "endstream");
    }
    std::string out = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
    std::vector<size_t> offsets;
    for (size_t i = 0; i < objects.size(); ++i) {
        offsets.push_back(out.size());
        out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    size_t xref = out.size();
    // Each cross-reference entry is a 20-byte line holding an object's byte offset. Entry 0 is the
    // free-list head, so the size is the object count plus one.
    out += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (size_t off : offsets) {
        char line[32];
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", off);
        out += line;
    }
    out += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    return out;
}

// An ftyp box followed by an empty mdat box, 32 bytes in all.
std::string mp4() {
    std::string out;
    put32be(out, 24);
    out += "ftypisom";
    put32be(out, 0x200);
    out += "isommp41";
    put32be(out, 8);
    out += "mdat";
    return out;
}

std::string contentType(const std::string& name, const std::string& bytes) {
    // The PNG signature wins over the name, so a picture gets image/png whatever its path.
    if (bytes.rfind("\x89PNG", 0) == 0) return "image/png";
    if (endsWith(name, ".zip")) return "application/zip";
    if (endsWith(name, ".rar")) return "application/vnd.rar";
    if (endsWith(name, ".pdf")) return "application/pdf";
    if (endsWith(name, ".mp4")) return "video/mp4";
    if (endsWith(name, ".wav")) return "audio/wav";
    if (endsWith(name, ".txt")) return "text/plain; charset=utf-8";
    if (endsWith(name, ".html")) return "text/html; charset=utf-8";
    return "application/octet-stream";
}

void Catalogue::add(const std::string& path, Recipe recipe) {
    // Adding a path that exists replaces only its recipe.
    m_entries[path].recipe = std::move(recipe);
}

std::shared_ptr<const File> Catalogue::find(const std::string& path) const {
    auto it = m_entries.find(path);
    if (it == m_entries.end()) return nullptr;
    // The lock covers making the bytes, so parallel first requests run the recipe once and share
    // one File.
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!it->second.file) {
        auto f = std::make_shared<File>();
        // A throwing recipe leaves the file unmade, so a later find() tries again.
        f->bytes = it->second.recipe();
        f->contentType = contentType(path, f->bytes);
        it->second.file = std::move(f);
    }
    return it->second.file;
}

bool Catalogue::contains(const std::string& path) const {
    return m_entries.count(path) != 0;
}

std::vector<std::string> Catalogue::paths() const {
    std::vector<std::string> out;
    for (const auto& [k, v] : m_entries) out.push_back(k);
    return out;
}

namespace {

// A document standing for a downloadable file of the sample content.
std::string documentFor(const std::string& file, const std::string& title) {
    // Two pages: a heading with the title and file name, then a closing page.
    return pdf({{"Mochuan sample document", title, "File: " + file}, {"Page 2", "End of the sample."}});
}

std::shared_ptr<const Catalogue> build(const std::filesystem::path& dir) {
    auto cat = std::make_shared<Catalogue>();

    // A missing file or bad JSON throws, and the whole build fails.
    json images = readJson(dir / "images.json");
    for (const auto& img : images) {
        std::string name = img.at("name").get<std::string>();
        int w = img.at("width").get<int>(), h = img.at("height").get<int>();
        uint32_t colour = parseColour(img.value("color", json()), 0x6FA8DC);
        uint32_t accent = parseColour(img.value("accent", json()), 0x3D5A80);
        // Recipes capture by value, because they run after build() has returned.
        cat->add("images/" + name, [=] { return png(w, h, colour, accent); });
    }

    json listening = readJson(dir / "listening.json");
    for (const auto& item : listening) {
        std::string package = item.at("package").get<std::string>();
        // Only ZIP packages are made; other listening entries get no path here.
        if (!endsWith(package, ".zip")) continue;
        double frequency = item.value("frequency", 440.0), seconds = item.value("seconds", 2.0);
        // MP3 audio, as real packages hold it; a package marked "wav" keeps a WAV.
        if (item.value("audio", std::string("mp3")) == "wav")
            cat->add("files/" + package, [=] { return zip({{stem(package) + ".wav", wav(frequency, seconds)}}); });
        else
            cat->add("files/" + package, [=] { return zip({{stem(package) + ".mp3", mp3(frequency, seconds)}}); });
    }

    json ebooks = readJson(dir / "ebooks.json");
    for (const auto& category : ebooks.at("categories")) {
        for (const auto& book : category.at("books")) {
            std::string file = book.at("file").get<std::string>();
            // The title is made from the numeric id.
            std::string title = "E-book " + std::to_string(book.at("id").get<int>());
            if (endsWith(file, ".pdf"))
                cat->add("files/" + file, [=] { return documentFor(file, title); });
            else if (endsWith(file, ".zip"))
                cat->add("files/" + file, [=] { return zip({{stem(file) + ".pdf", documentFor(file, title)}}); });
        }
    }

    json zengzhi = readJson(dir / "zengzhi.json");
    for (const auto& book : zengzhi.at("books")) {
        for (const auto& service : book.at("services")) {
            for (const auto& content : service.at("contents")) {
                if (!content.contains("file")) continue;
                std::string file = content.at("file").get<std::string>();
                std::string title = "Resource " + content.at("NRID").get<std::string>();
                std::string name = content.at("STMC").get<std::string>();
                // A file already added by an e-book, or by an earlier content, keeps its first
                // recipe.
                if (cat->contains("files/" + file)) continue;
                if (endsWith(file, ".pdf")) {
                    cat->add("files/" + file, [=] { return documentFor(file, title); });
                } else if (endsWith(file, ".zip")) {
                    cat->add("files/" + file, [=] {
                        std::string folder = stem(file);
                        return zip({{folder + "/讲义.pdf", documentFor(file, title)},
                                    {folder + "/说明.txt", "增值资源示例：" + name + "\n"},
                                    {folder + "/音频/朗读.wav", wav(523.25, 1.0)}});
                    });
                } else if (endsWith(file, ".mp4")) {
                    cat->add("files/" + file, [] { return mp4(); });
                }
                // Other kinds (RAR) are real files under content/files/.
            }
        }
    }
    return cat;
}

}  // namespace

std::shared_ptr<const Catalogue> Catalogue::forContent(const std::filesystem::path& contentDir) {
    static std::mutex mutex;
    static std::map<std::string, std::shared_ptr<const Catalogue>> cache;
    std::lock_guard<std::mutex> lock(mutex);
    // weakly_canonical makes different spellings of the same folder share one catalogue.
    std::string key = std::filesystem::weakly_canonical(contentDir).string();
    auto it = cache.find(key);
    if (it != cache.end()) return it->second;
    // The build runs under the lock, so concurrent first calls for one folder build once. A failed
    // build throws and caches nothing.
    auto cat = build(contentDir);
    cache[key] = cat;
    return cat;
}

}  // namespace devserver::assets
