// The parts of simconnect.h that are no call of the simulator link: the messages' comparison and the
// reader of their data, the same for every client of this platform.
#include <algorithm>
#include <atomic>
#include <cstring>

#include "platform/simconnect/library_api.h"
#include "platform/simconnect/simconnect.h"

namespace orv::platform::simconnect {

// The cast picks the comparison of the Recv part; without it this operator would call itself. The
// data counts as equal when length and elements match, wherever they lie.
bool RecvSimObjectData::operator==(const RecvSimObjectData& other) const {
    return static_cast<const Recv&>(*this) == other && requestId == other.requestId &&
           objectId == other.objectId && defineId == other.defineId && entryNumber == other.entryNumber &&
           outOf == other.outOf && std::ranges::equal(data, other.data);
}

std::optional<std::int32_t> DataReader::int32() {
    std::int32_t value = 0;
    return take(&value, sizeof value) ? std::optional(value) : std::nullopt;
}

std::optional<std::int64_t> DataReader::int64() {
    std::int64_t value = 0;
    return take(&value, sizeof value) ? std::optional(value) : std::nullopt;
}

std::optional<float> DataReader::float32() {
    float value = 0;
    return take(&value, sizeof value) ? std::optional(value) : std::nullopt;
}

std::optional<double> DataReader::float64() {
    double value = 0;
    return take(&value, sizeof value) ? std::optional(value) : std::nullopt;
}

// The field takes 32 bytes whatever the text's length: "N123" gives 4 characters, yet the reader
// moves on by 32. Without a NUL all 32 are text.
std::optional<std::string> DataReader::string32() {
    char text[32];
    if (!take(text, sizeof text)) {
        return std::nullopt;
    }
    return std::string(text, ::strnlen(text, sizeof text));
}

// The text runs to the next NUL, which is consumed but not returned: "AB" moves the reader by 3.
// Without a NUL the reader fails for good.
std::optional<std::string> DataReader::stringV() {
    if (!m_ok) {
        return std::nullopt;
    }
    const auto rest = m_data.subspan(m_at);
    const auto end = std::find(rest.begin(), rest.end(), std::byte{0});
    if (end == rest.end()) {
        m_ok = false;
        return std::nullopt;
    }
    const auto size = static_cast<std::size_t>(end - rest.begin());
    std::string text(reinterpret_cast<const char*>(rest.data()), size);
    m_at += size + 1;
    return text;
}

// A failed read is final: m_ok stays false and later reads fail too, even ones that would fit.
// m_at never passes the end, so the subtraction can't wrap: at 8 of 10 bytes, a read of 4 fails
// and m_at stays.
bool DataReader::take(void* out, std::size_t size) {
    if (!m_ok || m_data.size() - m_at < size) {
        m_ok = false;
        return false;
    }
    std::memcpy(out, m_data.data() + m_at, size);
    m_at += size;
    return true;
}

namespace {

std::atomic<LogProc> g_libraryLog{nullptr};

}  // namespace

void setLibraryLog(LogProc procedure) {
    g_libraryLog.store(procedure);
}

void library::writeLibraryLog(std::string_view line) {
    // Loaded once, so that the pointer tested is the one called even if another thread sets a new
    // one in between.
    if (const LogProc procedure = g_libraryLog.load()) {
        procedure(line);
    }
}

}  // namespace orv::platform::simconnect
