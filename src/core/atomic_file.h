#pragma once
// A file written under a temporary name beside its target and renamed over the target once it is complete
// and on the disk, so a crash, a power cut or a failed write never leaves a half-written or empty target.
// The temporary file is always created new and exclusive and never through a link: whatever stands at the
// temporary name (a file left by a crash, or a link planted there to make the program write elsewhere) is
// removed first, never written through.
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace orv {

// Whether a commit waits until the file is on the disk: a saved file (settings, learned data, the scans'
// results) must survive a power cut whole; a file of passing use (a flight plan, a download that is checked
// and unpacked at once) need not wait.
enum class FileFlush { toDisk, none };

// How the stream writes: the bytes as they are, or in the system's text mode (a line feed is written as the
// system's line end, CR-LF on Windows).
enum class StreamMode { binary, text };

class AtomicFile {
  public:
    // `suffix` makes the temporary name: "<target><suffix>".
    explicit AtomicFile(std::filesystem::path target, std::string suffix = ".tmp",
                        FileFlush flush = FileFlush::none);
    ~AtomicFile();  // a temporary file that was not committed is removed
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    // Creates the temporary file; false when it cannot be made (nothing is written then).
    bool open(StreamMode mode = StreamMode::binary);
    // The stream to write to; null before a successful open or after commit.
    [[nodiscard]] std::FILE* file() const { return m_file; }
    [[nodiscard]] const std::filesystem::path& temporaryPath() const { return m_temporary; }
    // Flushes the temporary file (to the disk with FileFlush::toDisk) and closes it, checking each step,
    // renames it over the target and, with FileFlush::toDisk, flushes the folder's entries. False, with the
    // temporary file removed and the target untouched, when any step before the rename fails.
    bool commit();

  private:
    void discard();

    std::filesystem::path m_target;
    std::filesystem::path m_temporary;
    std::FILE* m_file = nullptr;
    FileFlush m_flush;
};

// While it lives, the files written through an AtomicFile (FileFlush::toDisk) directly into these folders are
// not flushed to the disk one by one: flush() (or its end) puts them on the disk together (the file system
// that holds them at once where the system can), so that a scan that writes thousands of files does not
// wait for each. Whatever is saved with the outcome of those files (such as the switch that a scan is done)
// is saved after flush() has said yes.
class DeferredFlush {
  public:
    explicit DeferredFlush(std::vector<std::filesystem::path> folders);
    ~DeferredFlush();
    DeferredFlush(const DeferredFlush&) = delete;
    DeferredFlush& operator=(const DeferredFlush&) = delete;

    // Flushes the files written into the folders; false when that fails. Later writes into them are
    // flushed one by one again.
    bool flush();

  private:
    friend class AtomicFile;
    // Whether a living DeferredFlush takes the flush of this file, which it then keeps for later.
    static bool takes(const std::filesystem::path& target);

    std::vector<std::filesystem::path> m_folders;
    // The files written into them, for a system that flushes file by file; guarded by the registry's mutex.
    std::vector<std::filesystem::path> m_files;
};

// Copies the file through an AtomicFile flushed to the disk: the target is replaced only by a whole copy.
// False when the source cannot be read or the copy cannot be written.
bool gf_copyFileAtomically(const std::filesystem::path& from, const std::filesystem::path& to);

// Tests: every file whose target the predicate accepts is written as onto a full disk (its writes fail with
// "no space left"); an empty predicate writes normally again.
void gf_setFullDiskForTests(std::function<bool(const std::filesystem::path&)> full);

}  // namespace orv
