// The device path when memory runs out: a request buffer that cannot be had
// is a failed request (-1, nothing sent), never an exception that would end
// the process from the upgrade worker. This program routes the allocation
// operators through malloc so that a test can make them fail on its thread.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <new>
#include <string>

#include "device/duvant_device.h"
#include "doubles/stand_ins.h"
#include "emulator/emulator.h"
#include "log/diagnostic_log.h"
#include "platform/view.h"

namespace {

// Allocations on this thread fail while a NoMemory scope is alive.
thread_local bool tOutOfMemory = false;

void* Allocate(std::size_t size) noexcept {
    if (tOutOfMemory) return nullptr;
    return std::malloc(size != 0 ? size : 1);
}

// Out of line, so the compiler does not pair an inlined free() with a visible
// operator new and warn about a mismatch that is intended here.
__attribute__((noinline)) void Release(void* block) noexcept {
    std::free(block);
}

}  // namespace

void* operator new(std::size_t size) {
    if (void* block = Allocate(size)) return block;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
    return ::operator new(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return Allocate(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return Allocate(size);
}
void operator delete(void* block) noexcept {
    Release(block);
}
void operator delete[](void* block) noexcept {
    Release(block);
}
void operator delete(void* block, std::size_t) noexcept {
    Release(block);
}
void operator delete[](void* block, std::size_t) noexcept {
    Release(block);
}

namespace tavrin {
namespace {

class NoMemory {
  public:
    NoMemory() { tOutOfMemory = true; }
    ~NoMemory() { tOutOfMemory = false; }
    NoMemory(const NoMemory&) = delete;
    NoMemory& operator=(const NoMemory&) = delete;
};

struct OutOfMemoryCase {
    const char* transport;
    Transport expected;
};

class DeviceOutOfMemory : public ::testing::TestWithParam<OutOfMemoryCase> {};

TEST_P(DeviceOutOfMemory, RequestsWhoseBufferCannotBeHadFailWithoutBeingSent) {
    VirtualClock clock;
    std::string error;
    Scenario scenario;
    ASSERT_TRUE(ParseScenario(std::string("transport=") + GetParam().transport, &scenario, &error));
    auto emulator = Emulator::Create(scenario, clock, &error);
    ASSERT_NE(emulator, nullptr) << error;
    NoLogFiles files;
    DiagnosticLog log(clock, files);
    CDuvantDevice device({clock, emulator->io(), emulator->devices(), emulator->processes()}, log);
    ASSERT_GE(device.Open(), 0);
    ASSERT_EQ(device.GetTransport(), GetParam().expected);
    const std::size_t tracedBefore = emulator->TraceLines().size();

    const bool avStream = GetParam().expected == Transport::AVStream;
    CommandResult info, start, complete = CommandResult::Of(0), data;
    info.value = start.value = data.value = 0;
    DeviceInfo read;
    std::uint32_t chunk = 77;
    // Larger than the stack buffer that small data requests are built in, so
    // the request needs a block of its own.
    const std::uint8_t bytes[2000] = {};
    {
        NoMemory scope;
        EXPECT_NO_THROW(info = device.GetDeviceInfo(&read));
        EXPECT_NO_THROW(start = device.StartFWUpgrading(1000, 0, &chunk));
        // The legacy completion and data request need no buffer of their own,
        // nor does an AVStream data request small enough for the stack.
        if (avStream) {
            EXPECT_NO_THROW(data = device.WriteFWData(sizeof bytes, 0, bytes));
            EXPECT_NO_THROW(complete = device.CompleteFWUpgrading(0));
        }
    }
    // Failed, with no refusal of the platform's to show: nothing was sent.
    for (const CommandResult* result : {&info, &start, &data, &complete}) {
        EXPECT_FALSE(result->refused);
    }
    EXPECT_EQ(info.value, -1);
    EXPECT_EQ(read.FirmwareVersion, 0u);
    EXPECT_EQ(start.value, -1);
    EXPECT_EQ(chunk, 77u);
    if (avStream) {
        EXPECT_EQ(data.value, -1);
        EXPECT_EQ(complete.value, -1);
    }
    EXPECT_EQ(emulator->TraceLines().size(), tracedBefore);  // nothing went out
}

INSTANTIATE_TEST_SUITE_P(Device, DeviceOutOfMemory,
                         ::testing::Values(OutOfMemoryCase{"legacy", Transport::Legacy},
                                           OutOfMemoryCase{"avstream", Transport::AVStream}),
                         [](const ::testing::TestParamInfo<OutOfMemoryCase>& info) {
                             return std::string(info.param.transport);
                         });

}  // namespace
}  // namespace tavrin
