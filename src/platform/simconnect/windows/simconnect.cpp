// simconnect.h on Windows: the calls go to the simulator's own client library (client_library.h), with the
// C signatures and structures of library_api.h. Until a library loads with every function, SimConnect_Open
// fails as when no simulator runs (the program keeps waiting) and the reason is logged once.
#include <windows.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <exception>
#include <filesystem>
#include <mutex>
#include <string>
#include <type_traits>
#include <vector>

#include <fmt/format.h>

#include "platform/simconnect/library_api.h"
#include "platform/simconnect/simconnect.h"
#include "platform/simconnect/windows/client_library.h"
#include "platform/system/utf8_path.h"

namespace orv::platform::simconnect {

static_assert(sizeof(void*) == 8, "the library's calling convention is that of x64 Windows");

namespace lib = library;

std::unique_ptr<ClientLibrary> loadClientLibrary(const std::filesystem::path& file, std::string& error) {
    HMODULE module = ::LoadLibraryW(file.c_str());
    if (module == nullptr) {
        error = fmt::format("SimConnect library {} does not load (error {})", utf8FromPath(file),
                            ::GetLastError());
        return nullptr;
    }
    auto library = std::make_unique<ClientLibrary>();
    library->module = module;
    bool complete = true;
    const auto resolve = [&](auto& function, const char* name) {
        if (!complete) {
            return;
        }
        FARPROC address = ::GetProcAddress(module, name);
        if (address == nullptr) {
            error = fmt::format("SimConnect library {} has no function {}", utf8FromPath(file), name);
            complete = false;
            return;
        }
        function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(
            reinterpret_cast<void (*)()>(address));
    };
    resolve(library->open, "SimConnect_Open");
    resolve(library->close, "SimConnect_Close");
    resolve(library->callDispatch, "SimConnect_CallDispatch");
    resolve(library->addToDataDefinition, "SimConnect_AddToDataDefinition");
    resolve(library->clearDataDefinition, "SimConnect_ClearDataDefinition");
    resolve(library->subscribeToSystemEvent, "SimConnect_SubscribeToSystemEvent");
    resolve(library->unsubscribeFromSystemEvent, "SimConnect_UnsubscribeFromSystemEvent");
    resolve(library->mapClientEventToSimEvent, "SimConnect_MapClientEventToSimEvent");
    resolve(library->addClientEventToNotificationGroup, "SimConnect_AddClientEventToNotificationGroup");
    resolve(library->setNotificationGroupPriority, "SimConnect_SetNotificationGroupPriority");
    resolve(library->requestDataOnSimObject, "SimConnect_RequestDataOnSimObject");
    resolve(library->requestDataOnSimObjectType, "SimConnect_RequestDataOnSimObjectType");
    resolve(library->setDataOnSimObject, "SimConnect_SetDataOnSimObject");
    resolve(library->transmitClientEvent, "SimConnect_TransmitClientEvent");
    resolve(library->aiCreateNonATCAircraft, "SimConnect_AICreateNonATCAircraft");
    resolve(library->getLastSentPacketID, "SimConnect_GetLastSentPacketID");
    resolve(library->aiReleaseControl, "SimConnect_AIReleaseControl");
    resolve(library->aiRemoveObject, "SimConnect_AIRemoveObject");
    resolve(library->aiSetAircraftFlightPlan, "SimConnect_AISetAircraftFlightPlan");
    if (!complete) {
        ::FreeLibrary(module);
        return nullptr;
    }
    return library;
}

namespace {

std::filesystem::path lf_programFolder() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD size = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (size == 0) {
            return {};
        }
        if (size < path.size()) {
            path.resize(size);
            return std::filesystem::path(path).parent_path();
        }
        path.resize(path.size() * 2);
    }
}

std::filesystem::path lf_setupPath(const wchar_t* key) {
    DWORD bytes = 0;
    const DWORD flags = RRF_RT_REG_SZ | RRF_SUBKEY_WOW6464KEY;
    if (::RegGetValueW(HKEY_LOCAL_MACHINE, key, L"SetupPath", flags, nullptr, nullptr, &bytes) !=
            ERROR_SUCCESS ||
        bytes < sizeof(wchar_t)) {
        return {};
    }
    std::wstring value(bytes / sizeof(wchar_t), L'\0');
    if (::RegGetValueW(HKEY_LOCAL_MACHINE, key, L"SetupPath", flags, nullptr, value.data(), &bytes) !=
        ERROR_SUCCESS) {
        return {};
    }
    value.resize(::wcsnlen(value.data(), value.size()));
    return value;
}

}  // namespace

std::vector<std::filesystem::path> clientLibraryCandidates() {
    std::vector<std::filesystem::path> candidates;
    if (const auto folder = lf_programFolder(); !folder.empty()) {
        candidates.push_back(folder / L"SimConnect.dll");
    }
    for (const wchar_t* key :
         {L"SOFTWARE\\Lockheed Martin\\Prepar3D v6", L"SOFTWARE\\Lockheed Martin\\Prepar3D v5"}) {
        if (const auto setup = lf_setupPath(key); !setup.empty()) {
            candidates.push_back(setup / L"SimConnect.dll");
        }
    }
    return candidates;
}

namespace {

std::mutex g_libraryMutex;                 // guards g_library and g_lastLoadError; taken alone
std::unique_ptr<ClientLibrary> g_library;  // never unloaded: handles of it may live until the end
std::string g_lastLoadError;

// The loaded library, loading it when none is; null (the reason logged when it changed) when none loads.
const ClientLibrary* lf_library() {
    std::lock_guard lock(g_libraryMutex);
    if (g_library) {
        return g_library.get();
    }
    std::string reasons;
    for (const auto& candidate : clientLibraryCandidates()) {
        std::error_code ec;
        if (!std::filesystem::exists(candidate, ec)) {
            continue;
        }
        std::string error;
        g_library = loadClientLibrary(candidate, error);
        if (g_library) {
            lib::writeLibraryLog(fmt::format("SimConnect library {} loaded", utf8FromPath(candidate)));
            g_lastLoadError.clear();
            return g_library.get();
        }
        reasons += (reasons.empty() ? "" : "; ") + error;
    }
    if (reasons.empty()) {
        reasons = "SimConnect.dll not found beside the program nor in a Prepar3D installation";
    }
    if (reasons != g_lastLoadError) {
        g_lastLoadError = reasons;
        lib::writeLibraryLog(reasons);
    }
    return nullptr;
}

Result lf_result(lib::HResult result) {
    return result == lib::kSOk ? kOk : kFail;
}

bool lf_fits(std::string_view text) {
    return text.size() <= kMaxTextSize;
}

}  // namespace

// One open connection of the library.
class Connection {
  public:
    Connection(const ClientLibrary& library, lib::Handle opened) : functions(library), handle(opened) {}

    const ClientLibrary& functions;
    lib::Handle handle;

    // Messages that came in a dispatch after the procedure threw: handed over first at the next one.
    std::vector<std::vector<std::byte>> held;
    // Message ids of which a structure shorter than documented was refused (each logged once).
    std::vector<lib::Dword> refusedIds;
};

namespace {

struct DispatchState {
    Connection* connection = nullptr;
    DispatchProc procedure = nullptr;
    void* context = nullptr;
    std::exception_ptr thrown;
};

void lf_handOver(DispatchState& state, const void* data, std::size_t size) {
    if (state.thrown) {
        // The procedure threw: nothing more is handed over now, and nothing is lost.
        const auto* bytes = static_cast<const std::byte*>(data);
        state.connection->held.emplace_back(bytes, bytes + size);
        return;
    }
    try {
        const auto status = lib::fromLibraryMessage(data, size, state.procedure, state.context);
        if (status == lib::ReadStatus::tooShort) {
            lib::Dword id = 0;
            lib::Dword declared = 0;
            if (size >= sizeof(lib::Recv)) {
                std::memcpy(&declared, data, sizeof declared);
                std::memcpy(&id, static_cast<const std::byte*>(data) + offsetof(lib::Recv, dwID), sizeof id);
            }
            auto& refused = state.connection->refusedIds;
            if (std::find(refused.begin(), refused.end(), id) == refused.end()) {
                refused.push_back(id);
                lib::writeLibraryLog(
                    fmt::format("SimConnect message {} refused: it declares {} bytes in a buffer of {}, {} "
                                "are documented",
                                id, declared, size, lib::documentedSize(id)));
            }
        }
    } catch (...) {
        state.thrown = std::current_exception();
    }
}

// The procedure the library calls; nothing thrown passes through the library's own frames.
void lf_dispatchFromLibrary(lib::Recv* data, lib::Dword cbData, void* context) {
    lf_handOver(*static_cast<DispatchState*>(context), data, cbData);
}

}  // namespace

Result SimConnect_Open(Handle* handle, std::string_view name, std::uint32_t configIndex) {
    if (handle == nullptr) {
        return kInvalidArgument;
    }
    *handle = nullptr;
    if (!lf_fits(name)) {
        return kInvalidArgument;
    }
    const ClientLibrary* library = lf_library();
    if (library == nullptr) {
        return kFail;
    }
    lib::Handle opened = nullptr;
    if (library->open(&opened, std::string(name).c_str(), nullptr, 0, nullptr, configIndex) != lib::kSOk ||
        opened == nullptr) {
        return kFail;
    }
    *handle = new Connection(*library, opened);
    return kOk;
}

Result SimConnect_Close(Handle handle) {
    if (handle == nullptr) {
        return kInvalidArgument;
    }
    const Result result = lf_result(handle->functions.close(handle->handle));
    delete handle;
    return result;
}

Result SimConnect_CallDispatch(Handle handle, DispatchProc procedure, void* context) {
    if (handle == nullptr || procedure == nullptr) {
        return kInvalidArgument;
    }
    DispatchState state{handle, procedure, context, nullptr};
    // What a throwing procedure left comes first, in its order.
    std::vector<std::vector<std::byte>> held = std::move(handle->held);
    handle->held.clear();
    for (const auto& message : held) {
        lf_handOver(state, message.data(), message.size());
    }
    Result result = kOk;
    if (!state.thrown) {
        result = lf_result(handle->functions.callDispatch(handle->handle, lf_dispatchFromLibrary, &state));
    }
    if (state.thrown) {
        std::rethrow_exception(state.thrown);
    }
    return result;
}

Result SimConnect_AddToDataDefinition(Handle handle, std::uint32_t defineId, std::string_view variable,
                                      std::string_view unit, DataType type, float epsilon,
                                      std::uint32_t datumId) {
    if (handle == nullptr || !lf_fits(variable) || !lf_fits(unit)) {
        return kInvalidArgument;
    }
    // No unit: the library takes a null pointer for it.
    const std::string unitText(unit);
    return lf_result(handle->functions.addToDataDefinition(
        handle->handle, defineId, std::string(variable).c_str(), unit.empty() ? nullptr : unitText.c_str(),
        lib::toLibrary(type), epsilon, datumId));
}

Result SimConnect_ClearDataDefinition(Handle handle, std::uint32_t defineId) {
    if (handle == nullptr) {
        return kInvalidArgument;
    }
    return lf_result(handle->functions.clearDataDefinition(handle->handle, defineId));
}

Result SimConnect_SubscribeToSystemEvent(Handle handle, std::uint32_t eventId, std::string_view name) {
    if (handle == nullptr || !lf_fits(name)) {
        return kInvalidArgument;
    }
    return lf_result(
        handle->functions.subscribeToSystemEvent(handle->handle, eventId, std::string(name).c_str()));
}

Result SimConnect_UnsubscribeFromSystemEvent(Handle handle, std::uint32_t eventId) {
    if (handle == nullptr) {
        return kInvalidArgument;
    }
    return lf_result(handle->functions.unsubscribeFromSystemEvent(handle->handle, eventId));
}

Result SimConnect_MapClientEventToSimEvent(Handle handle, std::uint32_t eventId, std::string_view name) {
    if (handle == nullptr || !lf_fits(name)) {
        return kInvalidArgument;
    }
    return lf_result(
        handle->functions.mapClientEventToSimEvent(handle->handle, eventId, std::string(name).c_str()));
}

Result SimConnect_AddClientEventToNotificationGroup(Handle handle, std::uint32_t groupId,
                                                    std::uint32_t eventId, bool maskable) {
    if (handle == nullptr) {
        return kInvalidArgument;
    }
    return lf_result(handle->functions.addClientEventToNotificationGroup(handle->handle, groupId, eventId,
                                                                         maskable ? 1 : 0));
}

Result SimConnect_SetNotificationGroupPriority(Handle handle, std::uint32_t groupId, std::uint32_t priority) {
    if (handle == nullptr) {
        return kInvalidArgument;
    }
    return lf_result(handle->functions.setNotificationGroupPriority(handle->handle, groupId, priority));
}

Result SimConnect_RequestDataOnSimObject(Handle handle, std::uint32_t requestId, std::uint32_t defineId,
                                         std::uint32_t objectId, Period period) {
    if (handle == nullptr) {
        return kInvalidArgument;
    }
    return lf_result(handle->functions.requestDataOnSimObject(handle->handle, requestId, defineId, objectId,
                                                              lib::toLibrary(period), 0, 0, 0, 0));
}

Result SimConnect_RequestDataOnSimObjectType(Handle handle, std::uint32_t requestId, std::uint32_t defineId,
                                             std::uint32_t radiusMeters, SimObjectType type) {
    if (handle == nullptr) {
        return kInvalidArgument;
    }
    return lf_result(handle->functions.requestDataOnSimObjectType(
        handle->handle, requestId, defineId, radiusMeters, static_cast<lib::Dword>(type)));
}

Result SimConnect_SetDataOnSimObject(Handle handle, std::uint32_t defineId, std::uint32_t objectId,
                                     std::uint32_t flags, std::uint32_t arrayCount, std::uint32_t unitSize,
                                     const void* data) {
    if (handle == nullptr || unitSize > kMaxDataSize || (unitSize > 0 && data == nullptr)) {
        return kInvalidArgument;
    }
    // The library takes the block as a non-const pointer and only reads it.
    return lf_result(handle->functions.setDataOnSimObject(handle->handle, defineId, objectId, flags,
                                                          arrayCount, unitSize, const_cast<void*>(data)));
}

Result SimConnect_TransmitClientEvent(Handle handle, std::uint32_t objectId, std::uint32_t eventId,
                                      std::uint32_t data, std::uint32_t groupId, std::uint32_t flags) {
    if (handle == nullptr) {
        return kInvalidArgument;
    }
    return lf_result(
        handle->functions.transmitClientEvent(handle->handle, objectId, eventId, data, groupId, flags));
}

Result SimConnect_AICreateNonATCAircraft(Handle handle, std::string_view containerTitle,
                                         std::string_view tailNumber, const InitPosition& position,
                                         std::uint32_t requestId) {
    if (handle == nullptr || !lf_fits(containerTitle) || !lf_fits(tailNumber)) {
        return kInvalidArgument;
    }
    return lf_result(handle->functions.aiCreateNonATCAircraft(
        handle->handle, std::string(containerTitle).c_str(), std::string(tailNumber).c_str(),
        lib::toLibrary(position), requestId));
}

Result SimConnect_GetLastSentPacketID(Handle handle, std::uint32_t* packetId) {
    if (packetId != nullptr) {
        *packetId = 0;
    }
    if (handle == nullptr || packetId == nullptr) {
        return kInvalidArgument;
    }
    lib::Dword id = 0;
    const Result result = lf_result(handle->functions.getLastSentPacketID(handle->handle, &id));
    *packetId = id;
    return result;
}

Result SimConnect_AIReleaseControl(Handle handle, std::uint32_t objectId, std::uint32_t requestId) {
    if (handle == nullptr) {
        return kInvalidArgument;
    }
    return lf_result(handle->functions.aiReleaseControl(handle->handle, objectId, requestId));
}

Result SimConnect_AIRemoveObject(Handle handle, std::uint32_t objectId, std::uint32_t requestId) {
    if (handle == nullptr) {
        return kInvalidArgument;
    }
    return lf_result(handle->functions.aiRemoveObject(handle->handle, objectId, requestId));
}

Result SimConnect_AISetAircraftFlightPlan(Handle handle, std::uint32_t objectId, std::string_view planPath,
                                          std::uint32_t requestId) {
    if (handle == nullptr || !lf_fits(planPath)) {
        return kInvalidArgument;
    }
    return lf_result(handle->functions.aiSetAircraftFlightPlan(handle->handle, objectId,
                                                               std::string(planPath).c_str(), requestId));
}

}  // namespace orv::platform::simconnect
