// Our messages and the structures of the simulator's client library: laid out as documented, read back
// the same, and a structure shorter than it should be refused without a byte read past its end.
#include "platform/simconnect/library_api.h"

#include <cstring>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "platform/simconnect/codec.h"
#include "support/case_name.h"

namespace orv::test {
namespace {

namespace sc = orv::platform::simconnect;
namespace lib = orv::platform::simconnect::library;
using sc::RecvId;

const std::vector<std::byte> kData = {std::byte{1}, std::byte{2}, std::byte{3}, std::byte{4},
                                      std::byte{5}, std::byte{6}, std::byte{7}, std::byte{8}};

std::vector<sc::codec::AnyMessage> lf_messages() {
    return {
        sc::RecvException{{RecvId::exception}, sc::SimException::createObjectFailed, 9, 2},
        sc::RecvOpen{{RecvId::open}, "Prepar3D v5", 5, 4, 1, 2, 5, 0},
        sc::RecvQuit{{RecvId::quit}},
        sc::RecvEvent{{RecvId::event}, 7, 201, 1},
        sc::RecvEventObjectAddRemove{{RecvId::eventObjectAddRemove}, 202, 3, sc::SimObjectType::aircraft},
        sc::RecvEventFilename{{RecvId::eventFilename}, 206, "C:\\flights\\Velmora.fxml"},
        sc::RecvEventFrame{{RecvId::eventFrame}, 204, 60.0f, 1.0f},
        sc::RecvSimObjectData{{RecvId::simObjectData}, 109, 3, 402, 1, 1, kData},
        sc::RecvSimObjectDataByType{{{RecvId::simObjectDataByType}, 110, 4, 403, 2, 3, {}}},
        sc::RecvAssignedObjectId{{RecvId::assignedObjectId}, 104, 5},
    };
}

struct Handed {
    const sc::codec::AnyMessage* expected = nullptr;
    int count = 0;
    bool equal = false;
};

void lf_compare(const sc::Recv& message, void* context) {
    auto& handed = *static_cast<Handed*>(context);
    ++handed.count;
    std::visit(
        [&](const auto& expected) {
            using T = std::decay_t<decltype(expected)>;
            handed.equal = message.id == expected.id && static_cast<const T&>(message) == expected;
        },
        *handed.expected);
}

void lf_never(const sc::Recv& message, void*) {
    ADD_FAILURE() << "handed over: message " << static_cast<int>(message.id);
}

std::uint32_t lf_dword(const std::vector<std::byte>& bytes, std::size_t at) {
    std::uint32_t value = 0;
    std::memcpy(&value, bytes.data() + at, sizeof value);
    return value;
}

TEST(LibraryMessages, EachMessageLaidOutAsDocumentedReadsBackTheSame) {
    for (const auto& message : lf_messages()) {
        const auto& recv = std::visit([](const auto& m) -> const sc::Recv& { return m; }, message);
        SCOPED_TRACE(static_cast<int>(recv.id));
        std::vector<std::byte> bytes;
        lib::toLibraryMessage(recv, bytes);
        ASSERT_GE(bytes.size(), lib::documentedSize(static_cast<lib::Dword>(recv.id)));
        EXPECT_EQ(lf_dword(bytes, 8), static_cast<lib::Dword>(recv.id));
        Handed handed{&message};
        EXPECT_EQ(lib::fromLibraryMessage(bytes.data(), bytes.size(), lf_compare, &handed),
                  lib::ReadStatus::handed);
        EXPECT_EQ(handed.count, 1);
        EXPECT_TRUE(handed.equal);
    }
    // Where the documented fields lie: a data block begins at dwData, the added object's id is the event's
    // dwData.
    std::vector<std::byte> bytes;
    lib::toLibraryMessage(sc::RecvSimObjectData{{RecvId::simObjectData}, 109, 3, 402, 1, 1, kData}, bytes);
    EXPECT_EQ(lf_dword(bytes, 0), 48u);
    EXPECT_EQ(lf_dword(bytes, 12), 109u);
    EXPECT_EQ(lf_dword(bytes, 16), 3u);
    EXPECT_EQ(std::memcmp(bytes.data() + 40, kData.data(), kData.size()), 0);
    lib::toLibraryMessage(
        sc::RecvEventObjectAddRemove{{RecvId::eventObjectAddRemove}, 202, 3, sc::SimObjectType::aircraft},
        bytes);
    EXPECT_EQ(lf_dword(bytes, 16), 202u);
    EXPECT_EQ(lf_dword(bytes, 20), 3u);
    EXPECT_EQ(lf_dword(bytes, 24), 2u);
}

// The library's numbers of what the program asks for.
TEST(LibraryMessages, DataTypesAndPeriodsTakeTheLibrarysNumbers) {
    EXPECT_EQ(lib::toLibrary(sc::DataType::float64), lib::DataType::float64);
    EXPECT_EQ(static_cast<lib::Dword>(lib::toLibrary(sc::DataType::string32)), 6u);
    EXPECT_EQ(static_cast<lib::Dword>(lib::toLibrary(sc::DataType::stringV)), 11u);
    EXPECT_EQ(static_cast<lib::Dword>(lib::toLibrary(sc::Period::once)), 1u);
    EXPECT_EQ(static_cast<lib::Dword>(lib::toLibrary(sc::Period::second)), 4u);
    for (const auto type : {sc::DataType::int32, sc::DataType::int64, sc::DataType::float32,
                            sc::DataType::float64, sc::DataType::string32, sc::DataType::stringV}) {
        EXPECT_EQ(lib::fromLibrary(lib::toLibrary(type)), type);
    }
    EXPECT_EQ(lib::fromLibrary(static_cast<lib::DataType>(5)), std::nullopt);  // STRING8: never asked for
    EXPECT_EQ(lib::fromLibrary(lib::Period::simFrame), std::nullopt);
}

struct ShortCase {
    std::string name;
    lib::Dword id;
    lib::Dword declared;  // dwSize
    std::size_t buffer;   // cbData
};

class LibraryShortMessageTest : public ::testing::TestWithParam<ShortCase> {};

// Every structure is read only after its declared size is checked against its documented size and the
// buffer; the buffer here is exactly cbData long, so a read past it is caught by the address sanitizer.
TEST_P(LibraryShortMessageTest, IsRefusedAndNeverRead) {
    const ShortCase& c = GetParam();
    std::vector<std::byte> bytes(c.buffer);
    if (c.buffer >= sizeof(lib::Recv)) {
        const lib::Recv head{c.declared, 4, c.id};
        std::memcpy(bytes.data(), &head, sizeof head);
    }
    EXPECT_EQ(lib::fromLibraryMessage(bytes.data(), bytes.size(), lf_never, nullptr),
              lib::ReadStatus::tooShort);
}

INSTANTIATE_TEST_SUITE_P(
    Messages, LibraryShortMessageTest,
    ::testing::Values(
        ShortCase{"BufferShorterThanTheHeader", 3, 12, 8}, ShortCase{"ExceptionWithoutItsIndex", 1, 20, 20},
        ShortCase{"OpenOfAnOlderLayout", 2, 300, 300}, ShortCase{"EventWithoutItsData", 4, 20, 24},
        ShortCase{"AddRemoveWithoutTheObjectType", 5, 24, 24}, ShortCase{"FilenameCutInItsName", 6, 100, 100},
        ShortCase{"FrameWithoutTheSimSpeed", 7, 28, 28}, ShortCase{"DataWithoutItsHead", 8, 36, 36},
        ShortCase{"ByTypeWithoutItsHead", 9, 39, 39}, ShortCase{"AssignedIdWithoutTheObject", 12, 16, 16},
        ShortCase{"DeclaredPastTheBuffer", 8, 120, 60}, ShortCase{"QuitPastTheBuffer", 3, 13, 12}),
    CaseName{});

struct DataSeen {
    std::size_t size = 0;
    std::string text;
};

void lf_seeData(const sc::Recv& message, void* context) {
    auto& seen = *static_cast<DataSeen*>(context);
    if (message.id == RecvId::simObjectData) {
        seen.size = static_cast<const sc::RecvSimObjectData&>(message).data.size();
    } else if (message.id == RecvId::open) {
        seen.text = std::string(static_cast<const sc::RecvOpen&>(message).applicationName);
    }
}

TEST(LibraryMessages, DataRunsToTheDeclaredSizeAndTextsStayInTheirArrays) {
    // A data block of 8 bytes in a larger buffer: only the declared bytes are data.
    std::vector<std::byte> bytes;
    lib::toLibraryMessage(sc::RecvSimObjectData{{RecvId::simObjectData}, 1, 2, 3, 1, 1, kData}, bytes);
    bytes.resize(bytes.size() + 16);
    DataSeen seen;
    EXPECT_EQ(lib::fromLibraryMessage(bytes.data(), bytes.size(), lf_seeData, &seen),
              lib::ReadStatus::handed);
    EXPECT_EQ(seen.size, kData.size());

    // A name that fills its array without a NUL ends at the array.
    lib::toLibraryMessage(sc::RecvOpen{{RecvId::open}, "x", 5, 0, 0, 0, 5, 0}, bytes);
    std::memset(bytes.data() + offsetof(lib::RecvOpen, szApplicationName), 'A', 256);
    EXPECT_EQ(lib::fromLibraryMessage(bytes.data(), bytes.size(), lf_seeData, &seen),
              lib::ReadStatus::handed);
    EXPECT_EQ(seen.text, std::string(256, 'A'));

    // A message this program does not handle is passed by.
    const lib::Recv weather{sizeof(lib::Recv), 4, 10};
    EXPECT_EQ(lib::fromLibraryMessage(&weather, sizeof weather, lf_never, nullptr), lib::ReadStatus::skipped);
}

}  // namespace
}  // namespace orv::test
