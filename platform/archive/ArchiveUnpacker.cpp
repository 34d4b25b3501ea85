#include "platform/archive/ArchiveUnpacker.h"
#include "platform/kit/Utf8.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <iconv.h>
#include <locale.h>
#include <minizip/unzip.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <memory>

#include "platform/archive/SafeFolderWriter.h"
#include "platform/kit/LazyLibrary.h"
#include "platform/kit/RegularFile.h"

namespace {

constexpr size_t kMaxNameBytes = 4096;
constexpr size_t kMaxPartBytes = 255;
constexpr size_t kBufferSize = 256 * 1024;


// GB18030 bytes to UTF-8; nothing when they are not GB18030.
std::optional<std::string> gb18030ToUtf8(const std::string& in) {
    iconv_t cd = ::iconv_open("UTF-8", "GB18030");
    if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
    std::string out(in.size() * 4 + 4, '\0');
    char* src = const_cast<char*>(in.data());
    size_t srcLeft = in.size();
    char* dst = out.data();
    size_t dstLeft = out.size();
    size_t rc = ::iconv(cd, &src, &srcLeft, &dst, &dstLeft);
    ::iconv_close(cd);
    if (rc == static_cast<size_t>(-1) || srcLeft != 0) return std::nullopt;
    out.resize(out.size() - dstLeft);
    return out;
}

std::string quotedName(std::string_view name) {
    std::string s = "\"";
    for (char c : name) {
        unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F) {
            static const char hex[] = "0123456789abcdef";
            s += "\\x";
            s += hex[u >> 4];
            s += hex[u & 15];
        } else {
            s += c;
        }
    }
    return s + "\"";
}

UnpackResult failed(UnpackStatus status, std::string error) {
    UnpackResult r;
    r.status = status;
    r.error = std::move(error);
    return r;
}

enum class EntryKind { File, Folder, Other };

// Writes one entry after checking its name; shared by both formats.
class EntrySink {
public:
    EntrySink(UnpackResult& result, const UnpackLimits& limits)
        : m_result(result), m_limits(limits), m_writer(limits.maxUnpackedBytes) {}

    bool open(int folderFd) {
        if (m_writer.open(folderFd)) return true;
        return fail(m_writer.error());
    }

    // Counts the entry; false when the entry count goes over the limit or
    // the unpacking was cancelled.
    bool countEntry() {
        if (cancelled()) return false;
        if (++m_entries > m_limits.maxEntries)
            return fail("the archive has more than " + std::to_string(m_limits.maxEntries) + " entries");
        return true;
    }

    // An entry declaring more bytes than are left of the limit is refused
    // before anything of it is written.
    bool fitsDeclared(uint64_t declared) {
        const uint64_t written = m_writer.bytesWritten();
        const uint64_t left = written < m_limits.maxUnpackedBytes ? m_limits.maxUnpackedBytes - written : 0;
        if (declared <= left) return true;
        return fail(quotedName(m_name) + ": " + std::to_string(declared) + " bytes, more than the limit of " +
                    std::to_string(m_limits.maxUnpackedBytes) + " unpacked bytes allows");
    }

    bool cancelled() {
        if (!m_limits.cancelled || !m_limits.cancelled->load(std::memory_order_relaxed)) return false;
        m_writer.discardFile();
        return fail("cancelled");
    }

    // Handles folders and skipped kinds completely; for a file, starts it and
    // returns true with `writing` set.
    bool begin(const std::string& name, EntryKind kind, bool& writing) {
        writing = false;
        m_name = name;
        auto parts = ArchiveUnpacker::safeEntryPath(name);
        if (!parts) return fail("refused entry name " + quotedName(name));
        bool trailingSlash = !name.empty() && (name.back() == '/' || name.back() == '\\');
        if (kind == EntryKind::Other) {
            ++m_result.skipped;
            return true;
        }
        if (kind == EntryKind::Folder || trailingSlash) {
            if (!m_writer.makeFolder(*parts)) return fail(entryError());
            ++m_result.folders;
            return true;
        }
        if (!m_writer.createFile(*parts)) return fail(entryError());
        writing = true;
        return true;
    }

    bool write(const void* data, size_t size) {
        if (cancelled()) return false;
        if (m_writer.write(data, size)) return true;
        m_writer.discardFile();
        return fail(entryError());
    }

    bool finish() {
        if (!m_writer.closeFile()) return fail(entryError());
        ++m_result.files;
        return true;
    }

    bool abandon(const std::string& why) {
        m_writer.discardFile();
        return fail(quotedName(m_name) + ": " + why);
    }

    bool fail(const std::string& error) {
        m_result.status = UnpackStatus::ExtractionFailed;
        if (m_result.error.empty()) m_result.error = error;
        m_result.bytes = m_writer.bytesWritten();
        return false;
    }

    void done() { m_result.bytes = m_writer.bytesWritten(); }

private:
    std::string entryError() const { return quotedName(m_name) + ": " + m_writer.error(); }

    UnpackResult& m_result;
    const UnpackLimits& m_limits;
    SafeFolderWriter m_writer;
    uint64_t m_entries = 0;
    std::string m_name;
};

// ---------------------------------------------------------------- ZIP

struct ZipCloser {
    void operator()(void* z) const { ::unzClose(z); }
};

// The ZIP file as minizip reads it: minizip seeks before every read of its
// 16 KB buffer and reads headers a few bytes at a time, which through stdio
// costs a seek and a read system call each, and its stdio buffer is dropped
// on every jump between the central directory and the entries. Reads are
// served from two windows of the file kept in memory instead (one follows
// the central directory, the other the entries' data), filled with pread;
// reads as large as a window go straight to the caller's buffer.
class ZipFileReader {
public:
    static constexpr size_t kWindowSize = 512 * 1024;

    // `opened` is given the reader minizip opens (for readAt()).
    static void use(zlib_filefunc64_def& f, ZipFileReader** opened) {
        f.zopen64_file = &ZipFileReader::open;
        f.zread_file = &ZipFileReader::read;
        f.zwrite_file = &ZipFileReader::write;
        f.ztell64_file = &ZipFileReader::tell;
        f.zseek64_file = &ZipFileReader::seek;
        f.zclose_file = &ZipFileReader::close;
        f.zerror_file = &ZipFileReader::error;
        f.opaque = opened;
    }

    // `size` bytes at `pos`, past the windows; false when the file ends
    // before or cannot be read.
    bool readAt(char* out, size_t size, uint64_t pos) {
        const ssize_t n = preadAll(out, size, pos);
        return n >= 0 && static_cast<size_t>(n) == size;
    }

private:
    struct Window {
        uint64_t start = 0;
        size_t size = 0;
        uint64_t used = 0;  // when last read from, for replacing the older one
        std::unique_ptr<char[]> data;
    };

    explicit ZipFileReader(int fd, uint64_t size) : m_fd(fd), m_size(size) {}
    ~ZipFileReader() { ::close(m_fd); }

    static voidpf ZCALLBACK open(voidpf opaque, const void* filename, int mode) {
        if ((mode & ZLIB_FILEFUNC_MODE_READWRITEFILTER) != ZLIB_FILEFUNC_MODE_READ) return nullptr;
        // Never blocks on a FIFO or a device put in the archive's place.
        const int fd = RegularFile::openForReading(static_cast<const char*>(filename));
        if (fd < 0) return nullptr;
        struct stat st {};
        if (::fstat(fd, &st) != 0) {
            ::close(fd);
            return nullptr;
        }
        auto* reader = new ZipFileReader(fd, static_cast<uint64_t>(st.st_size));
        if (opaque) *static_cast<ZipFileReader**>(opaque) = reader;
        return reader;
    }

    static uLong ZCALLBACK read(voidpf, voidpf stream, void* buf, uLong size) {
        return static_cast<ZipFileReader*>(stream)->read(static_cast<char*>(buf), size);
    }
    static uLong ZCALLBACK write(voidpf, voidpf, const void*, uLong) { return 0; }
    static ZPOS64_T ZCALLBACK tell(voidpf, voidpf stream) { return static_cast<ZipFileReader*>(stream)->m_pos; }

    static long ZCALLBACK seek(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
        auto* f = static_cast<ZipFileReader*>(stream);
        uint64_t base = 0;
        switch (origin) {
        case ZLIB_FILEFUNC_SEEK_SET: base = 0; break;
        case ZLIB_FILEFUNC_SEEK_CUR: base = f->m_pos; break;
        case ZLIB_FILEFUNC_SEEK_END: base = f->m_size; break;
        default: return -1;
        }
        // minizip moves back by passing an unsigned offset that wrapped
        // (lSeek -= size_file_extra when it reads an extra field): read as
        // signed, as fseeko would.
        const int64_t delta = static_cast<int64_t>(offset);
        if (delta < 0 ? static_cast<uint64_t>(-(delta + 1)) + 1 > base : offset > UINT64_MAX - base) return -1;
        f->m_pos = base + offset;
        return 0;
    }

    static int ZCALLBACK close(voidpf, voidpf stream) {
        delete static_cast<ZipFileReader*>(stream);
        return 0;
    }
    static int ZCALLBACK error(voidpf, voidpf stream) { return static_cast<ZipFileReader*>(stream)->m_error; }

    // Reads at the current position up to `size` bytes; fewer at the end of
    // the file or on a read error (m_error set).
    uLong read(char* out, uLong size) {
        uLong done = 0;
        while (done < size && m_pos < m_size) {
            const uLong want = size - done;
            Window* w = windowAt(m_pos);
            if (!w && want >= kWindowSize) {
                const ssize_t n = preadAll(out + done, want, m_pos);
                if (n <= 0) break;
                done += static_cast<uLong>(n);
                m_pos += static_cast<uint64_t>(n);
                continue;
            }
            if (!w && !(w = fill(m_pos))) break;
            w->used = ++m_clock;
            const size_t offset = static_cast<size_t>(m_pos - w->start);
            const size_t n = std::min<uint64_t>(want, w->size - offset);
            std::memcpy(out + done, w->data.get() + offset, n);
            done += static_cast<uLong>(n);
            m_pos += n;
        }
        return done;
    }

    Window* windowAt(uint64_t pos) {
        for (Window& w : m_windows)
            if (w.data && pos >= w.start && pos - w.start < w.size) return &w;
        return nullptr;
    }

    // Loads the window starting at `pos` into the window read least recently.
    Window* fill(uint64_t pos) {
        Window& w = m_windows[0].used <= m_windows[1].used ? m_windows[0] : m_windows[1];
        if (!w.data) w.data.reset(new char[kWindowSize]);
        w.size = 0;
        const ssize_t n = preadAll(w.data.get(), kWindowSize, pos);
        if (n <= 0) return nullptr;
        w.start = pos;
        w.size = static_cast<size_t>(n);
        return &w;
    }

    // pread until `size` bytes or the end of the file; -1 on an error.
    ssize_t preadAll(char* out, size_t size, uint64_t pos) {
        size_t got = 0;
        while (got < size) {
            const ssize_t n = ::pread(m_fd, out + got, size - got, static_cast<off_t>(pos + got));
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                m_error = errno;
                return got ? static_cast<ssize_t>(got) : -1;
            }
            if (n == 0) break;
            got += static_cast<size_t>(n);
        }
        return static_cast<ssize_t>(got);
    }

    int m_fd;
    uint64_t m_size;
    uint64_t m_pos = 0;
    int m_error = 0;
    uint64_t m_clock = 0;
    Window m_windows[2];
};

EntryKind zipEntryKind(const unz_file_info64& info) {
    const unsigned host = static_cast<unsigned>(info.version >> 8);
    if (host == 3 /* Unix */ || host == 19 /* OS X */) {
        const unsigned mode = static_cast<unsigned>(info.external_fa >> 16);
        switch (mode & S_IFMT) {
        case 0:
        case S_IFREG: return EntryKind::File;
        case S_IFDIR: return EntryKind::Folder;
        default: return EntryKind::Other;
        }
    }
    return (info.external_fa & 0x10) ? EntryKind::Folder : EntryKind::File;
}

std::optional<std::string> zipEntryName(const std::string& raw, unsigned long flag) {
    if (isValidUtf8(raw)) return raw;
    if (flag & 0x800) return std::nullopt;  // claims UTF-8 but is not
    return gb18030ToUtf8(raw);
}

}  // namespace

std::optional<std::vector<std::string>> ArchiveUnpacker::safeEntryPath(std::string_view name) {
    if (name.empty() || name.size() > kMaxNameBytes) return std::nullopt;
    if (name.find('\0') != std::string_view::npos) return std::nullopt;
    std::string s(name);
    for (char& c : s)
        if (c == '\\') c = '/';
    if (s[0] == '/') return std::nullopt;
    if (s.size() >= 2 && std::isalpha(static_cast<unsigned char>(s[0])) && s[1] == ':') return std::nullopt;
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= s.size()) {
        size_t end = s.find('/', start);
        if (end == std::string::npos) end = s.size();
        std::string part = s.substr(start, end - start);
        start = end + 1;
        if (part.empty() || part == ".") continue;
        if (part == ".." || part.size() > kMaxPartBytes) return std::nullopt;
        parts.push_back(std::move(part));
    }
    if (parts.empty()) return std::nullopt;
    return parts;
}

namespace {

constexpr uint64_t kZip32Max = 0xFFFFFFFFull;

// The sizes of the current entry as its central directory record gives them.
// A writer that needs more than 32 bits (Python's zipfile past 2 GiB,
// Info-ZIP past 4 GiB) sets the field to 0xFFFFFFFF and keeps the value in
// the record's ZIP64 extra field (id 1: the uncompressed size, the
// compressed size, the local header's offset, the disk, each present only
// when its field is 0xFFFFFFFF). minizip's own reading of that field fails
// on 64-bit systems (it compares against (unsigned long)-1), so it is read
// here.
struct ZipEntry {
    unz_file_info64 info{};
    std::string rawName;
    uint64_t uncompressed = 0;
    uint64_t compressed = 0;
    bool zip64 = false;  // a size is in the ZIP64 extra field: read without minizip's sizes
};

bool parseZip64Extra(const std::string& extra, ZipEntry& e) {
    size_t at = 0;
    while (at + 4 <= extra.size()) {
        const auto* p = reinterpret_cast<const unsigned char*>(extra.data() + at);
        const unsigned id = p[0] | (unsigned{p[1]} << 8);
        const size_t size = p[2] | (size_t{p[3]} << 8);
        if (at + 4 + size > extra.size()) return false;
        if (id == 1) {
            auto field = [&](size_t index, uint64_t& out) {
                if (8 * (index + 1) > size) return false;
                uint64_t v = 0;
                for (int i = 7; i >= 0; --i) v = (v << 8) | p[4 + 8 * index + size_t(i)];
                out = v;
                return true;
            };
            size_t index = 0;
            if (e.info.uncompressed_size == kZip32Max && !field(index++, e.uncompressed)) return false;
            if (e.info.compressed_size == kZip32Max && !field(index++, e.compressed)) return false;
            return true;
        }
        at += 4 + size;
    }
    return false;
}

// Reads the current entry's record; false when it cannot be read.
bool readZipEntry(unzFile uf, ZipEntry& e) {
    if (::unzGetCurrentFileInfo64(uf, &e.info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) return false;
    e.rawName.assign(e.info.size_filename + 1, '\0');
    std::string extra(e.info.size_file_extra, '\0');
    if (::unzGetCurrentFileInfo64(uf, &e.info, e.rawName.data(), static_cast<uLong>(e.rawName.size()),
                                  extra.empty() ? nullptr : extra.data(), static_cast<uLong>(extra.size()), nullptr,
                                  0) != UNZ_OK)
        return false;
    e.rawName.resize(e.info.size_filename);
    e.uncompressed = e.info.uncompressed_size;
    e.compressed = e.info.compressed_size;
    e.zip64 = e.info.uncompressed_size == kZip32Max || e.info.compressed_size == kZip32Max;
    return !e.zip64 || parseZip64Extra(extra, e);
}

struct InflateEnd {
    void operator()(z_stream* z) const {
        ::inflateEnd(z);
        delete z;
    }
};

// An entry whose sizes are in its ZIP64 extra field: minizip finds and
// checks its local header (raw), the data is read and inflated here, its
// size and checksum checked against the record.
bool unpackZip64Data(unzFile uf, ZipFileReader& file, const ZipEntry& e, EntrySink& sink, std::vector<char>& out) {
    int method = 0, level = 0;
    if (::unzOpenCurrentFile3(uf, &method, &level, 1, nullptr) != UNZ_OK)
        return sink.abandon("cannot read the entry (damaged)");
    const uint64_t start = ::unzGetCurrentFileZStreamPos64(uf);
    ::unzCloseCurrentFile(uf);
    if (method != 0 && method != Z_DEFLATED) return sink.abandon("cannot read the entry (unsupported method)");

    std::vector<char> in(kBufferSize);
    std::unique_ptr<z_stream, InflateEnd> z;
    if (method == Z_DEFLATED) {
        z.reset(new z_stream{});
        if (::inflateInit2(z.get(), -MAX_WBITS) != Z_OK) {
            delete z.release();
            return sink.abandon("out of memory");
        }
    }
    uint64_t consumed = 0, produced = 0;
    uLong crc = ::crc32(0, nullptr, 0);
    bool ended = method == 0;
    auto emit = [&](const char* data, size_t n) {
        crc = ::crc32_z(crc, reinterpret_cast<const Bytef*>(data), n);
        produced += n;
        return sink.write(data, n);
    };
    while (consumed < e.compressed) {
        const size_t n = static_cast<size_t>(std::min<uint64_t>(in.size(), e.compressed - consumed));
        if (!file.readAt(in.data(), n, start + consumed)) return sink.abandon("damaged data (the archive ends early)");
        consumed += n;
        if (method == 0) {
            if (!emit(in.data(), n)) return false;
            continue;
        }
        z->next_in = reinterpret_cast<Bytef*>(in.data());
        z->avail_in = static_cast<uInt>(n);
        // On while input is left, or the output filled up (more may be
        // pending inside zlib once all the input is taken).
        do {
            z->next_out = reinterpret_cast<Bytef*>(out.data());
            z->avail_out = static_cast<uInt>(out.size());
            const int r = ::inflate(z.get(), Z_NO_FLUSH);
            if (r == Z_BUF_ERROR && z->avail_out == out.size()) break;  // needs more input
            if (r != Z_OK && r != Z_STREAM_END) return sink.abandon("damaged data");
            if (!emit(out.data(), out.size() - z->avail_out)) return false;
            if (produced > e.uncompressed) return sink.abandon("damaged data (more bytes than the header declares)");
            ended = r == Z_STREAM_END;
        } while (!ended && (z->avail_in > 0 || z->avail_out == 0));
        if (ended) break;
    }
    if (!ended || produced != e.uncompressed)
        return sink.abandon("damaged data (" + std::to_string(produced) + " bytes where the header declares " +
                            std::to_string(e.uncompressed) + ")");
    if (static_cast<uint32_t>(crc) != static_cast<uint32_t>(e.info.crc)) return sink.abandon("damaged data (checksum)");
    return true;
}

// The current entry's data through minizip, which checks its checksum.
bool unpackZipData(unzFile uf, const ZipEntry& e, EntrySink& sink, std::vector<char>& buffer) {
    if (::unzOpenCurrentFile(uf) != UNZ_OK) return sink.abandon("cannot read the entry (unsupported method or damaged)");
    uint64_t read = 0;
    for (;;) {
        int n = ::unzReadCurrentFile(uf, buffer.data(), static_cast<unsigned>(buffer.size()));
        if (n < 0) {
            ::unzCloseCurrentFile(uf);
            return sink.abandon("damaged data");
        }
        if (n == 0) break;
        if (!sink.write(buffer.data(), static_cast<size_t>(n))) {
            ::unzCloseCurrentFile(uf);
            return false;
        }
        read += static_cast<uint64_t>(n);
    }
    // minizip checks the CRC only when the declared size was read
    // whole: a shorter entry would otherwise pass unchecked.
    if (read != e.uncompressed) {
        ::unzCloseCurrentFile(uf);
        return sink.abandon("damaged data (" + std::to_string(read) + " bytes where the header declares " +
                            std::to_string(e.uncompressed) + ")");
    }
    if (::unzCloseCurrentFile(uf) != UNZ_OK) return sink.abandon("damaged data (checksum)");
    return true;
}

// The sizes all entries declare together, read from the central directory
// before anything is written; nothing when a record cannot be read.
std::optional<uint64_t> declaredZipBytes(unzFile uf) {
    uint64_t total = 0;
    ZipEntry e;
    int r = ::unzGoToFirstFile(uf);
    while (r == UNZ_OK) {
        if (!readZipEntry(uf, e)) return std::nullopt;
        total = e.uncompressed > UINT64_MAX - total ? UINT64_MAX : total + e.uncompressed;
        r = ::unzGoToNextFile(uf);
    }
    if (r != UNZ_END_OF_LIST_OF_FILE) return std::nullopt;
    return total;
}

int openFolder(const std::filesystem::path& folder) {
    return ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

UnpackResult noFolder(const std::filesystem::path& folder) {
    return failed(UnpackStatus::ExtractionFailed,
                  "cannot open the folder " + folder.string() + ": " + std::strerror(errno));
}

}  // namespace

UnpackResult ArchiveUnpacker::unpackZip(const std::filesystem::path& archive, const std::filesystem::path& folder,
                                        const UnpackLimits& limits) {
    const int fd = openFolder(folder);
    if (fd < 0) return noFolder(folder);
    UnpackResult r = unpackZip(archive, fd, limits);
    ::close(fd);
    return r;
}

UnpackResult ArchiveUnpacker::unpackZip(const std::filesystem::path& archive, int folderFd, const UnpackLimits& limits) {
    zlib_filefunc64_def files;
    ZipFileReader* reader = nullptr;
    ZipFileReader::use(files, &reader);
    std::unique_ptr<void, ZipCloser> zip(::unzOpen2_64(archive.c_str(), &files));
    if (!zip || !reader) return failed(UnpackStatus::CannotOpen, "cannot open the ZIP archive " + archive.string());
    unzFile uf = zip.get();
    unz_global_info64 global;
    if (::unzGetGlobalInfo64(uf, &global) != UNZ_OK)
        return failed(UnpackStatus::CannotOpen, "cannot read the ZIP archive " + archive.string());

    UnpackResult result;
    EntrySink sink(result, limits);
    if (global.number_entry > limits.maxEntries) {
        sink.fail("the archive has more than " + std::to_string(limits.maxEntries) + " entries");
        return result;
    }
    // A bomb is refused by what its entries declare, before any is written
    // (minizip never gives more bytes of an entry than it declares).
    const auto declared = declaredZipBytes(uf);
    if (!declared) {
        sink.fail("damaged central directory");
        return result;
    }
    if (*declared > limits.maxUnpackedBytes) {
        sink.fail("the archive unpacks to " + std::to_string(*declared) + " bytes, more than the limit of " +
                  std::to_string(limits.maxUnpackedBytes));
        return result;
    }
    if (!sink.open(folderFd)) return result;

    std::vector<char> buffer(kBufferSize);
    ZipEntry e;
    int r = ::unzGoToFirstFile(uf);
    while (r == UNZ_OK) {
        if (!sink.countEntry()) return result;
        if (!readZipEntry(uf, e)) {
            sink.fail("cannot read an entry header");
            return result;
        }
        auto name = zipEntryName(e.rawName, e.info.flag);
        if (!name) {
            sink.fail("refused entry name " + quotedName(e.rawName) + " (not UTF-8 nor GB18030)");
            return result;
        }
        bool writing = false;
        if (!sink.begin(*name, zipEntryKind(e.info), writing)) return result;
        if (writing) {
            if (e.info.flag & 1) {
                sink.abandon("encrypted entry");
                return result;
            }
            if (!sink.fitsDeclared(e.uncompressed)) {
                sink.abandon("too large");
                return result;
            }
            const bool ok = e.zip64 ? unpackZip64Data(uf, *reader, e, sink, buffer) : unpackZipData(uf, e, sink, buffer);
            if (!ok || !sink.finish()) return result;
        }
        r = ::unzGoToNextFile(uf);
    }
    if (r != UNZ_END_OF_LIST_OF_FILE) {
        sink.fail("damaged central directory");
        return result;
    }
    sink.done();
    return result;
}

// ---------------------------------------------------------------- RAR

namespace {

// libarchive (RAR) is opened with the first RAR archive rather than linked:
// it and what it pulls in (libxml2, ICU, the compressors) cost the program's
// start nothing.
#define MOCHUAN_LIBARCHIVE_FUNCTIONS(X)                                                                            \
    X(entry_filetype) X(entry_hardlink) X(entry_is_data_encrypted) X(entry_pathname) X(entry_pathname_utf8)        \
    X(entry_size) X(entry_size_is_set) X(error_string) X(filter_bytes) X(format) X(read_data_block) X(read_free)   \
    X(read_header_position) X(read_new) X(read_next_header) X(read_open_fd) X(read_support_format_rar)             \
    X(read_support_format_rar5)

struct LibArchive {
#define MOCHUAN_ARCHIVE_FIELD(name) decltype(&::archive_##name) name;
    MOCHUAN_LIBARCHIVE_FUNCTIONS(MOCHUAN_ARCHIVE_FIELD)
#undef MOCHUAN_ARCHIVE_FIELD
};

const LibArchive* libarchive() {
    static const std::unique_ptr<LibArchive> loaded = [] {
        auto t = std::make_unique<LibArchive>();
#define MOCHUAN_ARCHIVE_NAME(name) {LazyLibrary::slot(t->name), "archive_" #name},
        const bool ok = LazyLibrary::resolve("libarchive.so.13", {MOCHUAN_LIBARCHIVE_FUNCTIONS(MOCHUAN_ARCHIVE_NAME)});
#undef MOCHUAN_ARCHIVE_NAME
        return ok ? std::move(t) : nullptr;
    }();
    return loaded.get();
}

// Only called once libarchive() is known to be there.
const LibArchive& lib() { return *libarchive(); }

struct ArchiveFree {
    void operator()(struct archive* a) const { lib().read_free(a); }
};

// libarchive converts entry names through the thread's locale; in the "C"
// locale names outside ASCII cannot be converted. A UTF-8 locale is used for
// this thread while unpacking, the process locale stays untouched.
class Utf8ThreadLocale {
public:
    Utf8ThreadLocale() {
        m_locale = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
        if (m_locale) m_previous = ::uselocale(m_locale);
    }
    ~Utf8ThreadLocale() {
        if (!m_locale) return;
        ::uselocale(m_previous);
        ::freelocale(m_locale);
    }
    Utf8ThreadLocale(const Utf8ThreadLocale&) = delete;
    Utf8ThreadLocale& operator=(const Utf8ThreadLocale&) = delete;

private:
    locale_t m_locale = static_cast<locale_t>(0);
    locale_t m_previous = static_cast<locale_t>(0);
};

std::string archiveError(struct archive* a) {
    const char* s = lib().error_string(a);
    return s ? s : "unknown error";
}

EntryKind rarEntryKind(struct archive_entry* e) {
    if (lib().entry_hardlink(e)) return EntryKind::Other;
    switch (lib().entry_filetype(e)) {
    case 0:
    case AE_IFREG: return EntryKind::File;
    case AE_IFDIR: return EntryKind::Folder;
    default: return EntryKind::Other;
    }
}

// ----------------------------------------------- RAR names as stored
//
// libarchive gives RAR entry names only as C strings: both of its RAR readers
// copy a name up to its first NUL (archive_entry_copy_pathname_l stops there,
// as archive_entry_update_pathname_utf8 does), so a name that holds NUL comes
// out cut short and nothing in the entry tells. The name is therefore read
// again from the entry's header in the file. archive_read_header_position()
// tells where libarchive began reading the entry's headers; from there the
// blocks are followed the way libarchive's reader follows them up to the file
// header. That header's checksum must hold, as libarchive requires, and its
// end (with a RAR 2.9 link's target, which libarchive reads with it) must be
// where libarchive stands after reading the entry (archive_filter_bytes), so
// that it is the very header libarchive read. An entry whose stored name
// cannot be found so fails the extraction as well.

enum class StoredName { Clean, HoldsNul, Unchecked };

// The archive file, read at offsets (the descriptor is also libarchive's).
class RawArchive {
public:
    explicit RawArchive(const std::filesystem::path& file)
        : m_fd(RegularFile::openForReading(file)), m_error(m_fd < 0 ? errno : 0) {}
    ~RawArchive() {
        if (m_fd >= 0) ::close(m_fd);
    }
    RawArchive(const RawArchive&) = delete;
    RawArchive& operator=(const RawArchive&) = delete;

    int fd() const { return m_fd; }
    int openError() const { return m_error; }

    // Up to `n` bytes at `offset`, fewer where the file ends.
    std::string upTo(uint64_t offset, size_t n) const {
        std::string out(n, '\0');
        size_t done = 0;
        while (done < n) {
            ssize_t r = ::pread(m_fd, out.data() + done, n - done, static_cast<off_t>(offset + done));
            if (r < 0 && errno == EINTR) continue;
            if (r <= 0) break;
            done += static_cast<size_t>(r);
        }
        out.resize(done);
        return out;
    }

    // `n` bytes at `offset`; nothing when the file ends before.
    std::optional<std::string> bytes(uint64_t offset, size_t n) const {
        std::string out = upTo(offset, n);
        if (out.size() != n) return std::nullopt;
        return out;
    }

private:
    int m_fd;
    int m_error;
};

const unsigned char* bytesOf(const std::string& s) { return reinterpret_cast<const unsigned char*>(s.data()); }
uint32_t crc32Of(const std::string& s, size_t from = 0) {
    return static_cast<uint32_t>(::crc32(0, bytesOf(s) + from, static_cast<uInt>(s.size() - from)));
}
uint32_t le16(const unsigned char* p) { return p[0] | (uint32_t{p[1]} << 8); }
uint32_t le32(const unsigned char* p) { return le16(p) | (le16(p + 2) << 16); }

constexpr char kRarSignature[] = "Rar!\x1A\x07\x00";  // RAR 2.9, 7 bytes
constexpr char kRar5Signature[] = "Rar!\x1A\x07\x01\x00";  // RAR 5, 8 bytes
constexpr uint64_t kSfxScan = 128 * 1024;

// RAR 2.9: where the file header of the entry begins, following the blocks
// from `from` as libarchive does: past a self-extracting program at the start
// (the signature sits at a multiple of 16 within its first 128 KiB), the
// signature, the main header, comment, recovery, sign and sub blocks with their
// added data, and new-style sub blocks with their packed data.
std::optional<uint64_t> rarFileHeader(const RawArchive& file, uint64_t from) {
    uint64_t pos = from;
    if (pos == 0) {
        auto start = file.bytes(0, 4);
        if (start && (start->compare(0, 2, "MZ") == 0 || *start == "\x7F" "ELF")) {
            const std::string head = file.upTo(0, kSfxScan + 7);
            std::optional<uint64_t> found;
            for (uint64_t at = 0; at + 7 <= head.size() && !found; at += 16)
                if (head.compare(at, 7, kRarSignature, 7) == 0) found = at;
            if (!found) return std::nullopt;
            pos = *found;
        }
    }
    for (;;) {
        auto h = file.bytes(pos, 7);
        if (!h) return std::nullopt;
        const unsigned char* p = bytesOf(*h);
        const unsigned type = p[2], flags = le16(p + 3);
        uint64_t size = le16(p + 5);
        switch (type) {
        case 0x72:  // signature
            if (h->compare(0, 7, kRarSignature, 7) != 0) return std::nullopt;
            pos += 7;
            break;
        case 0x73:  // main header
            if (size < 13) return std::nullopt;
            pos += size;
            break;
        case 0x74:  // file header
            return pos;
        case 0x75:
        case 0x76:
        case 0x77:
        case 0x78:
        case 0x79:
            if (size < 7) return std::nullopt;
            if (flags & 0x8000) {
                auto added = file.bytes(pos + 7, 4);
                if (size < 11 || !added) return std::nullopt;
                size += le32(bytesOf(*added));
            }
            pos += size;
            break;
        case 0x7A: {  // new-style sub block: a file header followed by its packed data
            auto fixed = file.bytes(pos, 7 + 25 + 4);
            if (size < 7 + 25 || !fixed) return std::nullopt;
            uint64_t packed = le32(bytesOf(*fixed) + 7);
            if (flags & 0x100) packed |= uint64_t{le32(bytesOf(*fixed) + 7 + 25)} << 32;
            pos += size + packed;
            break;
        }
        default:
            return std::nullopt;
        }
    }
}

// RAR 2.9 Unicode names: the bytes after the name's first NUL encode its UTF-16
// form against the bytes before it. Decoded as libarchive decodes them; true
// when a unit is U+0000, nothing when the decoding would read past the name.
std::optional<bool> rarUnicodeNameHoldsNul(const unsigned char* name, size_t size, size_t nul) {
    const size_t unitsEnd = size;  // libarchive decodes at most as many units as the name has bytes
    size_t units = 0;
    bool zero = false;
    auto unit = [&](unsigned char high, unsigned char low) {
        ++units;
        if (high == 0 && low == 0) zero = true;
    };
    size_t off = nul + 1;
    if (off >= size) return std::nullopt;
    const unsigned char highByte = name[off++];
    unsigned flagBits = 0;
    unsigned char flagByte = 0;
    while (off < size && units < unitsEnd) {
        if (flagBits == 0) {
            flagByte = name[off++];
            flagBits = 8;
        }
        flagBits -= 2;
        switch ((flagByte >> flagBits) & 3) {
        case 0:
            if (off >= size) return std::nullopt;
            unit(0, name[off++]);
            break;
        case 1:
            if (off >= size) return std::nullopt;
            unit(highByte, name[off++]);
            break;
        case 2:
            if (off + 1 >= size) return std::nullopt;
            unit(name[off + 1], name[off]);
            off += 2;
            break;
        default: {
            if (off >= size) return std::nullopt;
            unsigned length = name[off++];
            unsigned char extra = 0, high = 0;
            if (length & 0x80) {
                if (off >= size) return std::nullopt;
                extra = name[off++];
                high = highByte;
            }
            for (length = (length & 0x7F) + 2; length > 0 && units < unitsEnd; --length)
                unit(high, static_cast<unsigned char>(name[units] + extra));
            break;
        }
        }
    }
    return zero;
}

// RAR 2.9: the name in the file header at `at`; `end` is set past the header
// and, for a link, its target.
StoredName rarStoredName(const RawArchive& file, uint64_t at, bool link, uint64_t& end) {
    auto head = file.bytes(at, 7);
    if (!head) return StoredName::Unchecked;
    const unsigned flags = le16(bytesOf(*head) + 3);
    const size_t size = le16(bytesOf(*head) + 5);
    if (size < 7 + 25) return StoredName::Unchecked;
    auto header = file.bytes(at, size);
    if (!header) return StoredName::Unchecked;
    const unsigned char* h = bytesOf(*header);
    if ((crc32Of(*header, 2) & 0xFFFF) != le16(h)) return StoredName::Unchecked;
    uint64_t packed = le32(h + 7);
    size_t nameAt = 7 + 25;
    if (flags & 0x100) {
        if (nameAt + 8 > size) return StoredName::Unchecked;
        packed |= uint64_t{le32(h + nameAt)} << 32;
        nameAt += 8;
    }
    const size_t nameSize = le16(h + 7 + 19);
    if (nameAt + nameSize > size) return StoredName::Unchecked;
    end = at + size + (link ? packed : 0);
    const unsigned char* name = h + nameAt;
    const auto* nul = static_cast<const unsigned char*>(std::memchr(name, 0, nameSize));
    if (!nul) return StoredName::Clean;
    if (!(flags & 0x200)) return StoredName::HoldsNul;  // not a Unicode name: the NUL is in it
    auto zero = rarUnicodeNameHoldsNul(name, nameSize, static_cast<size_t>(nul - name));
    if (!zero) return StoredName::Unchecked;
    return *zero ? StoredName::HoldsNul : StoredName::Clean;
}

// RAR 5 variable-length integer at `pos` of `s`, moving `pos` past it.
std::optional<uint64_t> vint(const std::string& s, size_t& pos) {
    uint64_t v = 0;
    for (unsigned shift = 0; shift < 70 && pos < s.size(); shift += 7) {
        const unsigned char b = static_cast<unsigned char>(s[pos++]);
        if (shift < 64) v |= uint64_t{b & 0x7Fu} << shift;
        if (!(b & 0x80)) return v;
    }
    return std::nullopt;
}

// RAR 5: the name in the file header of the entry, following the blocks from
// `from` as libarchive does (the signature, the main header, service blocks
// with their data); `end` is set past the file header.
StoredName rar5StoredName(const RawArchive& file, uint64_t from, uint64_t& end) {
    uint64_t pos = from;
    if (pos == 0) {
        auto sig = file.bytes(0, 8);
        if (!sig || sig->compare(0, 8, kRar5Signature, 8) != 0) return StoredName::Unchecked;
        pos = 8;
    }
    for (;;) {
        // CRC32, header size, then the header: type, flags, [extra size], [data size], ...
        const std::string sizeField = file.upTo(pos, 4 + 10);
        size_t at = 4;
        auto headerSize = vint(sizeField, at);
        if (!headerSize || *headerSize > 2 * 1024 * 1024) return StoredName::Unchecked;
        auto header = file.bytes(pos + at, static_cast<size_t>(*headerSize));
        if (!header) return StoredName::Unchecked;
        const uint64_t blockEnd = pos + at + *headerSize;
        if (crc32Of(sizeField.substr(4, at - 4) + *header) != le32(bytesOf(sizeField))) return StoredName::Unchecked;
        size_t i = 0;
        auto type = vint(*header, i);
        auto flags = vint(*header, i);
        if (!type || !flags) return StoredName::Unchecked;
        if ((*flags & 1) && !vint(*header, i)) return StoredName::Unchecked;
        uint64_t data = 0;
        if (*flags & 2) {
            auto d = vint(*header, i);
            if (!d) return StoredName::Unchecked;
            data = *d;
        }
        switch (*type) {
        case 1:  // main header
            pos = blockEnd;
            break;
        case 3:  // service block: skipped with its data
            pos = blockEnd + data;
            break;
        case 2: {  // file header
            auto fileFlags = vint(*header, i);
            if (!fileFlags || !vint(*header, i) || !vint(*header, i)) return StoredName::Unchecked;
            if (*fileFlags & 2) i += 4;  // modification time
            if (*fileFlags & 4) i += 4;  // CRC32
            if (!vint(*header, i) || !vint(*header, i)) return StoredName::Unchecked;  // compression, host
            auto nameSize = vint(*header, i);
            if (!nameSize || i > header->size() || *nameSize > header->size() - i) return StoredName::Unchecked;
            end = blockEnd;
            return header->find('\0', i) < i + *nameSize ? StoredName::HoldsNul : StoredName::Clean;
        }
        default:
            return StoredName::Unchecked;
        }
        if (pos < blockEnd) return StoredName::Unchecked;  // the data size overflowed
    }
}

// The entry libarchive has just read: does its name as stored hold a NUL?
StoredName storedName(struct archive* a, struct archive_entry* e, const RawArchive& file) {
    const int64_t from = lib().read_header_position(a);
    const int64_t after = lib().filter_bytes(a, 0);
    if (from < 0 || after < from) return StoredName::Unchecked;
    uint64_t end = 0;
    StoredName name = StoredName::Unchecked;
    switch (lib().format(a)) {
    case ARCHIVE_FORMAT_RAR:
        if (auto at = rarFileHeader(file, static_cast<uint64_t>(from)))
            name = rarStoredName(file, *at, lib().entry_filetype(e) == AE_IFLNK, end);
        break;
    case ARCHIVE_FORMAT_RAR_V5:
        name = rar5StoredName(file, static_cast<uint64_t>(from), end);
        break;
    default:
        break;
    }
    if (end != static_cast<uint64_t>(after)) return StoredName::Unchecked;
    return name;
}

}  // namespace

UnpackResult ArchiveUnpacker::unpackRar(const std::filesystem::path& archive, const std::filesystem::path& folder,
                                        const UnpackLimits& limits) {
    const int fd = openFolder(folder);
    if (fd < 0) return noFolder(folder);
    UnpackResult r = unpackRar(archive, fd, limits);
    ::close(fd);
    return r;
}

UnpackResult ArchiveUnpacker::unpackRar(const std::filesystem::path& archive, int folder, const UnpackLimits& limits) {
    // One descriptor for libarchive and for reading the stored names again; it
    // outlives the archive object below, which does not close it.
    const RawArchive raw(archive);
    if (raw.fd() < 0)
        return failed(UnpackStatus::CannotOpen,
                      "cannot open the RAR archive " + archive.string() + ": " + std::strerror(raw.openError()));
    if (!libarchive()) return failed(UnpackStatus::CannotOpen, "cannot unpack RAR archives: libarchive.so.13 is missing");
    Utf8ThreadLocale utf8;  // outlives the archive object below
    std::unique_ptr<struct archive, ArchiveFree> a(lib().read_new());
    if (!a) return failed(UnpackStatus::CannotOpen, "out of memory");
    lib().read_support_format_rar(a.get());
    lib().read_support_format_rar5(a.get());
    if (lib().read_open_fd(a.get(), raw.fd(), kBufferSize) != ARCHIVE_OK)
        return failed(UnpackStatus::CannotOpen, "cannot open the RAR archive " + archive.string() + ": " +
                                                    archiveError(a.get()));

    UnpackResult result;
    EntrySink sink(result, limits);
    bool opened = false;  // a first header was read: the file is a RAR archive
    for (;;) {
        struct archive_entry* entry = nullptr;
        int r = lib().read_next_header(a.get(), &entry);
        if (r == ARCHIVE_EOF) break;
        if (r < ARCHIVE_WARN) {
            if (!opened)
                return failed(UnpackStatus::CannotOpen, "cannot read the RAR archive " + archive.string() + ": " +
                                                            archiveError(a.get()));
            sink.fail("damaged archive: " + archiveError(a.get()));
            return result;
        }
        if (!opened) {
            opened = true;
            if (!sink.open(folder)) return result;
        }
        if (!sink.countEntry()) return result;
        const char* path = lib().entry_pathname_utf8(entry);
        if (!path) path = lib().entry_pathname(entry);
        if (!path) {
            sink.fail("an entry name cannot be read");
            return result;
        }
        switch (storedName(a.get(), entry, raw)) {
        case StoredName::Clean: break;
        case StoredName::HoldsNul:
            sink.fail("refused entry name " + quotedName(path) + " (cut short at a NUL byte)");
            return result;
        case StoredName::Unchecked:
            sink.fail("the stored name of entry " + quotedName(path) + " cannot be checked");
            return result;
        }
        bool writing = false;
        if (!sink.begin(path, rarEntryKind(entry), writing)) return result;
        if (!writing) continue;
        if (lib().entry_is_data_encrypted(entry)) {
            sink.abandon("encrypted entry");
            return result;
        }
        if (lib().entry_size_is_set(entry) && !sink.fitsDeclared(static_cast<uint64_t>(std::max<int64_t>(0, lib().entry_size(entry))))) {
            sink.abandon("too large");
            return result;
        }
        int64_t expected = 0;
        for (;;) {
            const void* block = nullptr;
            size_t size = 0;
            la_int64_t offset = 0;
            r = lib().read_data_block(a.get(), &block, &size, &offset);
            if (r == ARCHIVE_EOF) break;
            if (r != ARCHIVE_OK) {
                sink.abandon(archiveError(a.get()));
                return result;
            }
            if (offset != expected) {
                sink.abandon("unexpected data offset");
                return result;
            }
            if (!sink.write(block, size)) return result;
            expected += static_cast<int64_t>(size);
        }
        // libarchive checks no CRC of stored RAR entries: at least the size
        // must be the declared one.
        if (lib().entry_size_is_set(entry) && expected != lib().entry_size(entry)) {
            sink.abandon("damaged data (" + std::to_string(expected) + " bytes where the header declares " +
                         std::to_string(lib().entry_size(entry)) + ")");
            return result;
        }
        if (!sink.finish()) return result;
    }
    if (!opened) {
        // No header at all: an empty archive, or a damaged one that held none.
        if (!sink.open(folder)) return result;
    }
    sink.done();
    return result;
}
