/*
 * Turns text files into UTF-8 lines and writes text back through a temporary file.
 * gf_textFileEncoding opens a file just for its first two bytes; the code it returns picks the way
 * in lf_readTextFileByEncoding: UTF-16 is loaded whole and converted line by line, other content
 * is streamed through TextFileReader. Both ways append, so lines already in the caller's vector
 * stay. TextFile and TextFileReader can also be used directly, and then the bytes are passed on
 * with no look at the encoding. The writers share lf_writeAtomically.
 */
#include "core/text_file.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <span>
#include <stdexcept>
#include <string_view>
#include <system_error>

#include <fmt/format.h>

#include "core/atomic_file.h"
#include "core/installation.h"
#include "core/log.h"
#include "core/shell.h"
#include "platform/system/file.h"
#include "platform/system/utf8_path.h"

namespace orv {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kReadChunk = 65536;

// Windows reads these files in text mode, which turns CR-LF into LF; here the reader drops the carriage
// return itself. Only one that stood before a line feed goes: a last line without a line end keeps it.
// Read in chunks, so that the lines are the only copy of the file held.
template <class Container>
void lf_readLinesInto(platform::File& file, Container& lines) {
    std::string buffer(kReadChunk, '\0');
    const std::span<std::byte> room = std::as_writable_bytes(std::span(buffer));
    std::string line;
    // Zero and negative results both end the loop, so lines gathered before a failed read stay in
    // the container.
    for (std::ptrdiff_t got = file.read(room); got > 0; got = file.read(room)) {
        std::string_view chunk(buffer.data(), static_cast<std::size_t>(got));
        for (std::size_t end = chunk.find('\n'); end != std::string_view::npos; end = chunk.find('\n')) {
            // `line` may already hold the start of this line from an earlier chunk: "ab" at the
            // end of one read and "c\r\n" in the next give "abc". Testing the joined line for the
            // carriage return also catches a CR-LF split between two reads.
            line.append(chunk.substr(0, end));
            if (!line.empty() && line.back() == '\r') {
                line.pop_back();
            }
            lines.push_back(std::move(line));
            // A moved-from string has an unspecified value, so it is emptied before the next line
            // is collected.
            line.clear();
            chunk.remove_prefix(end + 1);
        }
        line.append(chunk);
    }
    // "a\nb" gives two lines and "a\n" one: a final line feed does not open another, empty line.
    if (!line.empty()) {
        lines.push_back(std::move(line));
    }
}

// The whole file; nullopt when it cannot be opened or read.
std::optional<std::string> lf_readAllBytes(const fs::path& path) {
    std::int32_t error = 0;
    platform::File file = platform::File::openRead(path, error);
    if (!file.valid()) {
        return std::nullopt;
    }
    std::string bytes;
    std::array<char, kReadChunk> buffer{};
    std::ptrdiff_t got = 0;
    while ((got = file.read(std::as_writable_bytes(std::span(buffer)))) > 0) {
        bytes.append(buffer.data(), static_cast<std::size_t>(got));
    }
    // Bytes read before an error are dropped, unlike in lf_readLinesInto, which keeps what it has.
    if (got < 0) {
        return std::nullopt;
    }
    return bytes;
}

// Splits UTF-16 text at line feeds, drops the carriage return of a CR-LF line end and converts every line
// to UTF-8. The byte order comes from the mark, which is skipped; without a mark it is big-endian. Throws
// the conversion's exceptions, and std::runtime_error for a last character cut in half.
void lf_readUtf16LinesAsUtf8(const std::string& bytes, std::vector<std::string>& lines) {
    std::size_t at = 0;
    bool littleEndian = false;
    if (bytes.size() >= 2) {
        const auto b0 = static_cast<unsigned char>(bytes[0]);
        const auto b1 = static_cast<unsigned char>(bytes[1]);
        // FF FE 41 00 sets little-endian and starts at 2, where the unit becomes 0x0041, "A". A
        // file under two bytes has no room for a mark.
        if (b0 == 0xFF && b1 == 0xFE) {
            littleEndian = true;
            at = 2;
        } else if (b0 == 0xFE && b1 == 0xFF) {
            at = 2;
        }
    }
    std::u16string line;
    // The line is converted only once it is complete, so both halves of a surrogate pair reach the
    // conversion together. If that throws, the lines pushed before remain.
    auto flush = [&lines, &line]() {
        if (!line.empty() && line.back() == u'\r') {
            line.pop_back();
        }
        lines.push_back(gf_utf16ToUtf8(line));
        line.clear();
    };
    for (; at + 1 < bytes.size(); at += 2) {
        const auto first = static_cast<unsigned char>(bytes[at]);
        const auto second = static_cast<unsigned char>(bytes[at + 1]);
        const auto unit = littleEndian ? static_cast<char16_t>(first | (second << 8U))
                                       : static_cast<char16_t>((first << 8U) | second);
        // Whole units are compared, not bytes: U+010A contains a 0A byte but is no line feed.
        if (unit == u'\n') {
            flush();
        } else {
            line.push_back(unit);
        }
    }
    // The loop takes pairs only. With the 5 bytes FF FE 41 00 42 it stops at 4, and the leftover
    // byte throws before the pending line is flushed, so that line is not added.
    if (at < bytes.size()) {
        throw std::runtime_error("incomplete UTF-16 character at the end of the file");
    }
    if (!line.empty()) {
        flush();
    }
}

}  // namespace

// ---- TextFileReader ----

TextFileReader::~TextFileReader() = default;

// The error code is dropped here; gf_textFileEncoding opens the file itself because it logs the
// reason.
bool TextFileReader::open(const fs::path& path) {
    std::int32_t error = 0;
    m_file = platform::File::openRead(path, error);
    return m_file.valid();
}

void TextFileReader::close() {
    m_file.close();
}

void TextFileReader::readLines(std::list<std::string>& lines) {
    if (m_file.valid()) {
        lf_readLinesInto(m_file, lines);
    }
}

void TextFileReader::lf_readStreamLines(std::vector<std::string>& lines) {
    if (m_file.valid()) {
        lf_readLinesInto(m_file, lines);
    }
}

bool TextFileReader::readLines(const fs::path& path, std::list<std::string>& lines) {
    if (!open(path)) {
        return false;
    }
    readLines(lines);
    close();
    return true;
}

// ---- TextFile ----

std::vector<std::string>* TextFile::read(std::size_t reserveLines) {
    TextFileReader reader;
    if (!reader.open(path)) {
        return nullptr;
    }
    // Earlier lines are not cleared: a second read appends to them, and they count in the
    // emptiness test below. The number reserved is the total capacity, not an addition to the
    // present size.
    lines.reserve(reserveLines);
    reader.lf_readStreamLines(lines);
    reader.close();
    return lines.empty() ? nullptr : &lines;
}

std::optional<std::vector<std::string>> TextFile::read(const fs::path& filePath) {
    TextFile file{filePath, {}};
    if (file.read(std::size_t{0}) == nullptr) {
        return std::nullopt;
    }
    // A member of a local object is not moved implicitly on return; without the move every line
    // would be copied.
    return std::move(file.lines);
}

// ---- Encodings ----

int gf_textFileEncoding(const fs::path& path) {
    std::int32_t error = 0;
    platform::File file = platform::File::openRead(path, error);
    if (file.valid()) {
        std::array<std::byte, 2> head{};
        std::size_t got = 0;
        // A read may deliver fewer bytes than asked for, so it is repeated until both are there or
        // nothing more comes.
        while (got < head.size()) {
            const std::ptrdiff_t n = file.read(std::span(head).subspan(got));
            if (n <= 0) {
                break;
            }
            got += static_cast<std::size_t>(n);
        }
        if (got < head.size()) {
            return kEncodingPlain;
        }
        const auto b0 = std::to_integer<unsigned>(head[0]);
        const auto b1 = std::to_integer<unsigned>(head[1]);
        if (b0 == 0xFF && b1 == 0xFE) {
            return kEncodingUtf16Le;
        }
        if (b0 == 0xFE && b1 == 0xFF) {
            return kEncodingUtf16Be;
        }
        if (b0 == 0xEF && b1 == 0xBB) {
            return kEncodingUtf8Mark;
        }
        return kEncodingPlain;
    }
    gf_writeLogString(fmt::format("cannot open file {} for character encoding, err: {}",
                                  platform::utf8FromPath(path), platform::fileErrorText(error)));
    return kEncodingCannotOpen;
}

bool lf_readTextFileByEncoding(int encoding, const fs::path& path, std::vector<std::string>& lines) {
    if (encoding == kEncodingUtf16Le || encoding == kEncodingUtf16Be) {
        const std::optional<std::string> bytes = lf_readAllBytes(path);
        if (!bytes) {
            return false;
        }
        try {
            lf_readUtf16LinesAsUtf8(*bytes, lines);
        } catch (const win32::Utf8ConversionException& e) {
            gf_showStatus(fmt::format("conversion from error from utf16 to utf8, code: {}", e.errorCode()),
                          true);
            return false;
        } catch (const std::runtime_error& e) {
            gf_showStatus(std::string("conversion from error from utf16 to utf8: ") + e.what(), true);
            return false;
        }
        return true;
    }
    TextFileReader reader;
    if (!reader.open(path)) {
        return false;
    }
    // The vector may hold lines of other files. With 3 lines in it the mark sits on lines[3], not
    // on lines[0].
    const std::size_t first = lines.size();
    reader.lf_readStreamLines(lines);
    reader.close();
    // An empty stream adds no line, and then there is no element to cut. erase takes at most what
    // the string holds, so a first line shorter than three bytes becomes empty.
    if (encoding == kEncodingUtf8Mark && lines.size() > first) {
        lines[first].erase(0, 3);
    }
    return true;
}

bool gf_readExtTextFileToStringVector(const fs::path& path, std::vector<std::string>& lines) {
    try {
        // The file is opened once for its mark and again for its lines.
        const int encoding = gf_textFileEncoding(path);
        if (encoding == kEncodingCannotOpen) {
            return false;
        }
        return lf_readTextFileByEncoding(encoding, path, lines);
    } catch (const std::exception& e) {
        // UTF-16 conversion errors have already become false in lf_readTextFileByEncoding; other
        // standard exceptions end up here.
        gf_writeLogString(fmt::format("gf_readExtTextFileToStringVector {}", e.what()));
        return true;
    }
}

// ---- Writers ----

namespace {

// Every text file is written under a temporary name and renamed into place once it is on the disk whole,
// so that a full disk or a power cut leaves the old file, never a cut one. In text mode, as the system's
// text files end their lines.
template <class Write>
bool lf_writeAtomically(const fs::path& path, Write write) {
    AtomicFile file(path, ".tmp", FileFlush::toDisk);
    if (!file.open(StreamMode::text)) {
        return false;
    }
    // commit is reached only after a complete write; a failed one returns false without it.
    return write(file.file()) && file.commit();
}

// A short count, as on a full disk, is a failure; empty text writes nothing and succeeds.
bool lf_put(std::FILE* file, std::string_view text) {
    return std::fwrite(text.data(), 1, text.size(), file) == text.size();
}

}  // namespace

bool gf_writeStringToFile(const std::string& text, const fs::path& path, bool lineEnd) {
    return lf_writeAtomically(
        path, [&](std::FILE* file) { return lf_put(file, text) && (!lineEnd || lf_put(file, "\n")); });
}

bool gf_writeLinesToFile(const std::vector<std::string>& lines, const fs::path& path) {
    return lf_writeAtomically(path, [&](std::FILE* file) {
        // An empty vector still commits, which leaves an empty file at the path.
        for (const std::string& line : lines) {
            if (!lf_put(file, line) || !lf_put(file, "\n")) {
                return false;
            }
        }
        return true;
    });
}

// ---- File system ----

int gf_countFilesInFolder(const fs::path& folder) {
    std::error_code ec;
    if (!fs::exists(folder, ec)) {
        return 0;
    }
    int count = 0;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        const fs::file_status status = entry.status(ec);
        // Tested before `ec`, because the status call can set `ec` for a missing target as well,
        // and a dangling link must be passed over, not thrown.
        if (status.type() == fs::file_type::not_found || status.type() == fs::file_type::unknown) {
            continue;
        }
        if (ec) {
            throw fs::filesystem_error("directory_entry::status", entry.path(), ec);
        }
        if (fs::is_regular_file(status)) {
            ++count;
        }
    }
    return count;
}

bool gf_removeFileIfExists(const fs::path& path) {
    std::error_code ec;
    // Looks at the link itself, not its target, so a dangling link counts as present and is
    // removed.
    const fs::file_status status = fs::symlink_status(path, ec);
    if (status.type() == fs::file_type::not_found) {
        return true;
    }
    const bool removed = fs::remove(path, ec);
    if (ec) {
        throw fs::filesystem_error("remove", path, ec);
    }
    // False without an error means that the entry vanished between the status call and the
    // removal.
    return removed;
}

}  // namespace orv
