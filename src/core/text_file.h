#pragma once
// Text files written by other programs (plain 8-bit, UTF-8 with a byte-order mark, UTF-16 in either byte
// order) read into lines of UTF-8, the writers of text files, and small file-system helpers.
#include <cstddef>
#include <filesystem>
#include <list>
#include <optional>
#include <string>
#include <vector>

#include "platform/system/file.h"

namespace orv {

// The results of gf_textFileEncoding.
inline constexpr int kEncodingPlain = 0;       // no byte-order mark: bytes taken as they are
inline constexpr int kEncodingUtf16Le = 1;     // FF FE
inline constexpr int kEncodingUtf16Be = 2;     // FE FF
inline constexpr int kEncodingUtf8Mark = 3;    // EF BB
inline constexpr int kEncodingCannotOpen = 5;  // the file cannot be opened

// Reads plain text files line by line. Lines lose their line feed and a carriage return just before it. Only
// a regular file is opened (links followed), and never so that the reader could block: a pipe or a device in
// place of the file counts as a file that cannot be opened.
class TextFileReader {
  public:
    TextFileReader() = default;
    TextFileReader(const TextFileReader&) = delete;
    TextFileReader& operator=(const TextFileReader&) = delete;
    virtual ~TextFileReader();

    // False when the file cannot be opened for reading.
    bool open(const std::filesystem::path& path);
    void close();
    // Appends every line left in the stream, then clears the stream's state.
    void readLines(std::list<std::string>& lines);
    void lf_readStreamLines(std::vector<std::string>& lines);
    // Opens the file and appends all its lines; false (and no lines) when it cannot be opened.
    bool readLines(const std::filesystem::path& path, std::list<std::string>& lines);

  private:
    platform::File m_file;
};

struct TextFile {
    std::filesystem::path path;
    std::vector<std::string> lines;

    // Reads the file at `path` into `lines` (room for `reserveLines` made first). The lines, or null when the
    // file cannot be opened or holds no line.
    std::vector<std::string>* read(std::size_t reserveLines);
    // The lines of a file; none when it cannot be opened or holds no line.
    static std::optional<std::vector<std::string>> read(const std::filesystem::path& filePath);
};

// The encoding from the first two bytes; kEncodingCannotOpen, with the log line
// "cannot open file <path> for character encoding, err: <errno>", when the file cannot be opened.
int gf_textFileEncoding(const std::filesystem::path& path);

// Appends the file's lines as UTF-8. UTF-16 takes its byte order from the mark (big-endian without one) and
// every line is converted; a conversion error is shown on the status line and gives false, keeping the
// lines converted before it. The mark of a code-3 file is taken off its first line. False when the file
// cannot be opened.
bool lf_readTextFileByEncoding(int encoding, const std::filesystem::path& path,
                               std::vector<std::string>& lines);

// gf_textFileEncoding, then lf_readTextFileByEncoding; false when the file cannot be opened. A standard
// exception on the way is logged as "gf_readExtTextFileToStringVector <message>" and gives true with the
// lines read so far.
bool gf_readExtTextFileToStringVector(const std::filesystem::path& path, std::vector<std::string>& lines);

// Replace the file with the text (and a line end when asked), through a temporary file renamed into place
// once it is on the disk. True only when the file was completely written; otherwise the old file stays.
bool gf_writeStringToFile(const std::string& text, const std::filesystem::path& path, bool lineEnd);
// The same with one line end after every line.
bool gf_writeLinesToFile(const std::vector<std::string>& lines, const std::filesystem::path& path);

// The entries directly in the folder that are regular files, following links; 0 when the folder does not
// exist. Iteration errors throw std::filesystem::filesystem_error; so does an entry whose status cannot be
// read, unless it is not found (a dangling link) or of unknown type.
int gf_countFilesInFolder(const std::filesystem::path& folder);

// True when the file does not exist; else removes it and tells whether it was removed. An error throws
// std::filesystem::filesystem_error ("remove").
bool gf_removeFileIfExists(const std::filesystem::path& path);

}  // namespace orv
