// Raw driver requests for the emulator's tests, built byte by byte here so
// that a layout mistake in the emulator shows against an independent copy.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "emulator/emulator.h"
#include "emulator/image_format.h"

namespace tavrin {
namespace emu_test {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint32_t kInfoCode = 0x2220A0;
constexpr std::uint32_t kStartCode = 0x222050;
constexpr std::uint32_t kStopCode = 0x222054;
constexpr std::uint32_t kDataCode = 0x222058;
constexpr std::uint32_t kAbortCode = 0x22205C;
constexpr std::uint32_t kKsPropertyCode = 0x2F0003;
constexpr char kLegacyPath[] = "\\\\.\\oxusb";

constexpr Guid kDeviceInfoSet = {
    0xC4BD0511, 0xC3A0, 0x407C, {0xA0, 0x8B, 0xEB, 0x2C, 0xFB, 0x84, 0x3E, 0x9F}};
constexpr Guid kType0Set = {
    0x28D44852, 0xBBE1, 0x4473, {0x9B, 0xB9, 0x01, 0x7E, 0x97, 0xC3, 0x5F, 0x41}};
constexpr Guid kType1Set = {
    0x4B27CFED, 0xC370, 0x4C35, {0x9E, 0x6D, 0x2E, 0xC3, 0x37, 0xA4, 0x08, 0x34}};
constexpr Guid kRenderCategory = {
    0x65E8773E, 0x8F56, 0x11D0, {0xA3, 0xB9, 0x00, 0xA0, 0xC9, 0x22, 0x31, 0x96}};

inline void PutLe(Bytes* bytes, std::uint64_t value, int width) {
    for (int i = 0; i < width; ++i) bytes->push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

inline std::uint32_t Le32(const Bytes& bytes, std::size_t offset) {
    return ImageReadLe32(&bytes[offset]);
}

// KSPROPERTY: Set, Id, Flags.
inline Bytes KsHeader(const Guid& set, std::uint32_t id, std::uint32_t flags) {
    Bytes header;
    PutLe(&header, set.data1, 4);
    PutLe(&header, set.data2, 2);
    PutLe(&header, set.data3, 2);
    header.insert(header.end(), set.data4, set.data4 + 8);
    PutLe(&header, id, 4);
    PutLe(&header, flags, 4);
    return header;
}

// A whole image: "TVFW", version, length, CRC of the payload, payload.
inline Bytes MakeImage(std::uint32_t version, std::size_t payloadSize) {
    Bytes image = {'T', 'V', 'F', 'W'};
    PutLe(&image, version, 4);
    PutLe(&image, kImageHeaderSize + payloadSize, 4);
    PutLe(&image, 0, 4);
    for (std::size_t i = 0; i < payloadSize; ++i)
        image.push_back(static_cast<std::uint8_t>(i * 7 + 3));
    Bytes crc;
    PutLe(&crc, ImageCrc32(image.data() + kImageHeaderSize, payloadSize), 4);
    std::copy(crc.begin(), crc.end(), image.begin() + 12);
    return image;
}

struct Reply {
    IoResult result;
    Bytes out;  // the bytes the driver returned
    std::uint32_t Word(std::size_t offset) const { return Le32(out, offset); }
};

inline Reply Send(KernelIo& io, OsHandle handle, std::uint32_t code, const Bytes& in,
                  std::uint32_t outSize) {
    Reply reply;
    Bytes out(outSize, 0xCC);
    reply.result = io.Control(handle, code, in.empty() ? nullptr : in.data(),
                              static_cast<std::uint32_t>(in.size()),
                              out.empty() ? nullptr : out.data(), outSize);
    out.resize(reply.result.bytesReturned);
    reply.out = out;
    return reply;
}

// The device path of every render filter the emulated host lists.
inline std::vector<std::string> RenderFilterPaths(Emulator& emulator) {
    std::vector<std::string> paths;
    auto set = emulator.devices().OpenInterfaces(kRenderCategory);
    std::string path;
    for (std::uint32_t i = 0; set->GetDevicePath(i, &path) == InterfaceStep::Ok; ++i)
        paths.push_back(path);
    return paths;
}

// A connection to the Tavrin over one transport, speaking the request forms
// of that transport.
class Client {
  public:
    Client(Emulator& emulator, bool legacy, const std::string& path)
        : io_(emulator.io()), legacy_(legacy), path_(path), handle_(io_.Open(path)) {}
    ~Client() { Close(); }

    bool IsOpen() const { return handle_ != kInvalidHandle; }
    OsHandle handle() const { return handle_; }
    void Close() {
        if (handle_ != kInvalidHandle) io_.Close(handle_);
        handle_ = kInvalidHandle;
    }

    Reply Info() {
        if (legacy_) {
            Bytes record;
            PutLe(&record, 132, 4);
            PutLe(&record, 0, 4);
            PutLe(&record, 116, 4);
            record.resize(132, 0);
            return Send(io_, handle_, kInfoCode, record, 132);
        }
        return Send(io_, handle_, kKsPropertyCode, KsHeader(kDeviceInfoSet, 0, 1), 38);
    }

    Reply Start(std::uint32_t codeSize, const Guid& set = kType0Set) {
        Bytes in = legacy_ ? Bytes() : KsHeader(set, 0, 2);
        PutLe(&in, codeSize, 4);
        return Send(io_, handle_, legacy_ ? kStartCode : kKsPropertyCode, in, 8);
    }

    Reply Data(const std::uint8_t* chunk, std::size_t length, const Guid& set = kType0Set) {
        if (legacy_) return Send(io_, handle_, kDataCode, Bytes(chunk, chunk + length), 4);
        Bytes in = KsHeader(set, 2, 2);
        PutLe(&in, length, 4);
        in.insert(in.end(), chunk, chunk + length);
        if (in.size() < 32) in.resize(32, 0);
        return Send(io_, handle_, kKsPropertyCode, in, 4);
    }

    Reply Complete(const Guid& set = kType0Set) {
        return legacy_ ? Send(io_, handle_, kStopCode, Bytes(), 4)
                       : Send(io_, handle_, kKsPropertyCode, KsHeader(set, 1, 2), 4);
    }

    // The abort has the legacy form on either transport.
    Reply Abort() { return Send(io_, handle_, kAbortCode, Bytes(), 4); }

    // Every chunk of `image` after a start announcing `codeSize`; true when
    // the start was accepted and every chunk taken with status 0.
    bool SendImage(const Bytes& image, std::uint32_t codeSize, std::size_t chunk = 64) {
        Reply start = Start(codeSize);
        if (!start.result.ok || (start.Word(0) != 0 && start.Word(0) != 4)) return false;
        for (std::size_t at = 0; at < image.size(); at += chunk) {
            Reply data = Data(image.data() + at, std::min(chunk, image.size() - at));
            if (!data.result.ok || data.Word(0) != 0) return false;
        }
        return true;
    }

  private:
    KernelIo& io_;
    bool legacy_;
    std::string path_;
    OsHandle handle_;
};

// An emulator on a virtual clock, and the Tavrin's first path for a transport.
class EmuTest : public ::testing::Test {
  protected:
    void Build(const std::string& text) {
        Scenario scenario;
        std::string error;
        ASSERT_TRUE(ParseScenario(text, &scenario, &error)) << error;
        emulator = Emulator::Create(scenario, clock, &error);
        ASSERT_NE(emulator, nullptr) << error;
    }

    // The Tavrin's first filter: the last `filters` paths of the list are its.
    std::string TavrinFilter() {
        std::vector<std::string> paths = RenderFilterPaths(*emulator);
        std::size_t tavrin = emulator->scenario().filters;
        return paths.size() >= tavrin ? paths[paths.size() - tavrin] : std::string();
    }

    std::unique_ptr<Client> Connect(bool legacy) {
        return std::make_unique<Client>(*emulator, legacy,
                                        legacy ? std::string(kLegacyPath) : TavrinFilter());
    }

    VirtualClock clock;
    std::unique_ptr<Emulator> emulator;
};

}  // namespace emu_test
}  // namespace tavrin
