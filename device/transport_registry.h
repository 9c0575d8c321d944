// Every transport the device can be reached on, and the order Open tries
// them in: the legacy driver's name first, then the AVStream discovery.
// A new transport is its class (device/transport.h), a member here and its
// place in that order.
#pragma once

#include <array>
#include <cstddef>

#include "device/avstream_transport.h"
#include "device/legacy_transport.h"
#include "device/transport.h"

namespace tavrin {

class TransportRegistry {
  public:
    static constexpr std::size_t kCount = 2;

    TransportRegistry(const DeviceSide& device, RequestPath& requests, DiagnosticLog& log)
        : legacy_(device, requests, log),
          avStream_(device, requests, log),
          inOrder_{{&legacy_, &avStream_}} {}
    TransportRegistry(const TransportRegistry&) = delete;
    TransportRegistry& operator=(const TransportRegistry&) = delete;

    const std::array<DeviceTransport*, kCount>& InOrder() const { return inOrder_; }
    // What a device that has opened nothing yet counts on: the first.
    DeviceTransport& First() const { return *inOrder_.front(); }
    // The discovery that the device's InitForAVStream runs by name.
    AvStreamTransport& AvStream() { return avStream_; }

  private:
    LegacyTransport legacy_;
    AvStreamTransport avStream_;
    const std::array<DeviceTransport*, kCount> inOrder_;
};

}  // namespace tavrin
