#include "platform/archive/ArchiveUnpacker.h"
#include "platform/kit/Utf8.h"

#include <archive.h>
#include <archive_entry.h>
#include <iconv.h>
#include <locale.h>
#include <minizip/unzip.h>
#include <sys/stat.h>

#include <cctype>
#include <cstring>
#include <memory>

#include "platform/archive/SafeFolderWriter.h"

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

    bool open(const std::filesystem::path& folder) {
        if (m_writer.open(folder)) return true;
        return fail(m_writer.error());
    }

    // Counts the entry; false when the entry count goes over the limit.
    bool countEntry() {
        if (++m_entries > m_limits.maxEntries)
            return fail("the archive has more than " + std::to_string(m_limits.maxEntries) + " entries");
        return true;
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

UnpackResult ArchiveUnpacker::unpackZip(const std::filesystem::path& archive, const std::filesystem::path& folder,
                                        const UnpackLimits& limits) {
    std::unique_ptr<void, ZipCloser> zip(::unzOpen64(archive.c_str()));
    if (!zip) return failed(UnpackStatus::CannotOpen, "cannot open the ZIP archive " + archive.string());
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
    if (!sink.open(folder)) return result;

    std::vector<char> buffer(kBufferSize);
    std::string rawName;
    int r = ::unzGoToFirstFile(uf);
    while (r == UNZ_OK) {
        if (!sink.countEntry()) return result;
        unz_file_info64 info;
        if (::unzGetCurrentFileInfo64(uf, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) {
            sink.fail("cannot read an entry header");
            return result;
        }
        rawName.assign(info.size_filename + 1, '\0');
        if (::unzGetCurrentFileInfo64(uf, &info, rawName.data(), static_cast<uLong>(rawName.size()), nullptr, 0,
                                      nullptr, 0) != UNZ_OK) {
            sink.fail("cannot read an entry header");
            return result;
        }
        rawName.resize(info.size_filename);
        auto name = zipEntryName(rawName, info.flag);
        if (!name) {
            sink.fail("refused entry name " + quotedName(rawName) + " (not UTF-8 nor GB18030)");
            return result;
        }
        bool writing = false;
        if (!sink.begin(*name, zipEntryKind(info), writing)) return result;
        if (writing) {
            if (info.flag & 1) {
                sink.abandon("encrypted entry");
                return result;
            }
            if (::unzOpenCurrentFile(uf) != UNZ_OK) {
                sink.abandon("cannot read the entry (unsupported method or damaged)");
                return result;
            }
            for (;;) {
                int n = ::unzReadCurrentFile(uf, buffer.data(), static_cast<unsigned>(buffer.size()));
                if (n < 0) {
                    ::unzCloseCurrentFile(uf);
                    sink.abandon("damaged data");
                    return result;
                }
                if (n == 0) break;
                if (!sink.write(buffer.data(), static_cast<size_t>(n))) {
                    ::unzCloseCurrentFile(uf);
                    return result;
                }
            }
            if (::unzCloseCurrentFile(uf) != UNZ_OK) {
                sink.abandon("damaged data (checksum)");
                return result;
            }
            if (!sink.finish()) return result;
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

struct ArchiveFree {
    void operator()(struct archive* a) const { ::archive_read_free(a); }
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
    const char* s = ::archive_error_string(a);
    return s ? s : "unknown error";
}

EntryKind rarEntryKind(struct archive_entry* e) {
    if (::archive_entry_hardlink(e)) return EntryKind::Other;
    switch (::archive_entry_filetype(e)) {
    case 0:
    case AE_IFREG: return EntryKind::File;
    case AE_IFDIR: return EntryKind::Folder;
    default: return EntryKind::Other;
    }
}

}  // namespace

UnpackResult ArchiveUnpacker::unpackRar(const std::filesystem::path& archive, const std::filesystem::path& folder,
                                        const UnpackLimits& limits) {
    Utf8ThreadLocale utf8;  // outlives the archive object below
    std::unique_ptr<struct archive, ArchiveFree> a(::archive_read_new());
    if (!a) return failed(UnpackStatus::CannotOpen, "out of memory");
    ::archive_read_support_format_rar(a.get());
    ::archive_read_support_format_rar5(a.get());
    if (::archive_read_open_filename(a.get(), archive.c_str(), kBufferSize) != ARCHIVE_OK)
        return failed(UnpackStatus::CannotOpen, "cannot open the RAR archive " + archive.string() + ": " +
                                                    archiveError(a.get()));

    UnpackResult result;
    EntrySink sink(result, limits);
    bool opened = false;  // a first header was read: the file is a RAR archive
    for (;;) {
        struct archive_entry* entry = nullptr;
        int r = ::archive_read_next_header(a.get(), &entry);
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
        const char* path = ::archive_entry_pathname_utf8(entry);
        if (!path) path = ::archive_entry_pathname(entry);
        if (!path) {
            sink.fail("an entry name cannot be read");
            return result;
        }
        bool writing = false;
        if (!sink.begin(path, rarEntryKind(entry), writing)) return result;
        if (!writing) continue;
        if (::archive_entry_is_data_encrypted(entry)) {
            sink.abandon("encrypted entry");
            return result;
        }
        int64_t expected = 0;
        for (;;) {
            const void* block = nullptr;
            size_t size = 0;
            la_int64_t offset = 0;
            r = ::archive_read_data_block(a.get(), &block, &size, &offset);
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
        if (!sink.finish()) return result;
    }
    if (!opened) {
        // No header at all: an empty archive, or a damaged one that held none.
        if (!sink.open(folder)) return result;
    }
    sink.done();
    return result;
}
