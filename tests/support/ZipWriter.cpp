/*
 * Builds ZIP archives through minizip, one entry at a time. An entry is opened by begin(), filled
 * by any number of append() calls and closed by end(); add() does all three at once. begin() and
 * close() close any entry that is still open, and the destructor closes the archive if close() was
 * not called.
 */
#include "tests/support/ZipWriter.h"

#include <minizip/zip.h>
#include <zlib.h>

#include <stdexcept>

namespace testsupport {

ZipWriter::ZipWriter(const std::filesystem::path& file) {
    // APPEND_STATUS_CREATE starts a new archive at this path; the constructor throws rather than
    // leave the writer without an archive.
    m_zip = ::zipOpen64(file.c_str(), APPEND_STATUS_CREATE);
    if (!m_zip) throw std::runtime_error("cannot create " + file.string());
}

ZipWriter::~ZipWriter() {
    // close() sets m_zip to null, so an explicit close() keeps the destructor from closing the
    // archive a second time.
    if (m_zip) close();
}

void ZipWriter::begin(const std::string& name, const Options& o) {
    // An entry left open is closed first, so two begin() calls in a row give two complete entries.
    if (m_open) end();
    zip_fileinfo info{};
    // Every entry gets the same fixed timestamp, whenever the archive is written.
    info.tmz_date = {0, 0, 12, 1, 0, 2020};
    uLong madeBy = 20;
    if (o.unixMode) {
        // The host byte 3 (Unix) in the high byte of "version made by" tells readers that the high
        // 16 bits of the external attributes hold an st_mode; for example, unixMode 0100755 is
        // stored as 0100755 << 16.
        madeBy |= 3u << 8;
        info.external_fa = static_cast<uLong>(o.unixMode) << 16;
    }
    uLong crc = 0;
    // A negative window size gives raw deflate, as ZIP entries require. Flag 0x800 is general
    // purpose bit 11, and the final 1 asks for ZIP64 fields. With store, both the method and the
    // level are 0.
    int rc = ::zipOpenNewFileInZip4_64(m_zip, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
                                       o.store ? 0 : Z_DEFLATED, o.store ? 0 : o.level, 0,
                                       -MAX_WBITS, DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY, o.password, crc, madeBy,
                                       o.utf8Flag ? 0x800 : 0, 1);
    if (rc != ZIP_OK) throw std::runtime_error("cannot add " + name);
    m_open = true;
}

void ZipWriter::append(const std::string& data) {
    // Empty data is skipped, so appending "" writes nothing and cannot fail.
    if (!data.empty() && ::zipWriteInFileInZip(m_zip, data.data(), static_cast<unsigned>(data.size())) != ZIP_OK)
        throw std::runtime_error("cannot write an entry");
}

void ZipWriter::end() {
    // end() does nothing without an open entry, which lets begin() and close() call it
    // unconditionally.
    if (!m_open) return;
    ::zipCloseFileInZip(m_zip);
    m_open = false;
}

void ZipWriter::add(const std::string& name, const std::string& data, const Options& options) {
    begin(name, options);
    append(data);
    end();
}

void ZipWriter::close() {
    end();
    ::zipClose(m_zip, nullptr);
    m_zip = nullptr;
}

}  // namespace testsupport
