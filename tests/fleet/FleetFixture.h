#pragma once

// A fleet operation in virtual time: the device server on an in-memory listener, a store in
// a temporary folder, and simulated devices that dial in when the test says so.

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "devsim/lib/SimulatedDevice.h"
#include "fleet/FleetOperation.h"
#include "fleet/FleetStore.h"
#include "params/uDM.h"
#include "platform/Cp1250.h"
#include "platform/MemoryListener.h"
#include "platform/TimeMs.h"
#include "platform/VirtualTime.h"
#include "server/ZEBTCPServer.h"
#include "support/TempDir.h"

namespace fleet_test {

// Where the table puts its parameters: a device-address byte at 0, a word at 10, a
// 16-byte string at 20 and a byte at 40.
inline constexpr int kInterval = 10;
inline constexpr int kApn = 20;
inline constexpr int kMode = 40;

struct SimDevice {
  SimDevice(VirtualTime& vt, uint32_t address) : dev(vt, vt) {
    dev.SetAddress(address);
    for (size_t i = 0; i < dev.Image().size(); ++i) dev.Image()[i] = static_cast<char>((i * 3 + address) & 0x7F);
    dev.Image()[0] = static_cast<char>(address & 0xFF);
  }
  SimulatedDevice dev;
  std::shared_ptr<MemoryPeer> peer;
  int connects = 0;
  // Called with each frame the device reads (its trace line), before it is served.
  std::function<void(const std::string&)> onFrame;
};

// The device dials in to the listener from `host` and says who it is; its frames reach
// onFrame.
inline void DialIn(SimDevice& d, MemoryListener& listener, const std::string& host) {
  ++d.connects;
  d.peer = listener.Connect(host, static_cast<uint16_t>(40000 + d.connects));
  if (!d.peer) return;
  d.peer->OnReceive = [&d](const std::string& bytes) { d.dev.Receive(bytes); };
  d.peer->OnClosed = [&d] { d.dev.ResetLink(); };
  d.dev.OnSend = [&d](const std::string& bytes) {
    if (d.peer && d.peer->IsOpen()) d.peer->Send(bytes);
  };
  d.dev.OnTrace = [&d](const std::string& line) {
    if (d.onFrame && line.find(" RX ") != std::string::npos) d.onFrame(line);
  };
  d.dev.SendIdentification();
}

class FleetTest : public ::testing::Test {
 protected:
  FleetTest() {
    dm.DataSource = dir.File("table.mdb");
    EXPECT_TRUE(dm.CreateDatabase()) << dm.LastError();
    EXPECT_TRUE(dm.Connect() && dm.OpenTable()) << dm.LastError();
    const std::vector<std::vector<std::pair<std::string, std::string>>> rows = {
        {{"Cim", "0"}, {"Meret", "1"}, {"Tipus", "byte"}, {"Leiras", Hu("Gépcím")}},
        {{"Cim", "10"}, {"Meret", "2"}, {"Tipus", "word"}, {"Leiras", "Intervallum"}},
        {{"Cim", "20"}, {"Meret", "16"}, {"Tipus", "string"}, {"Leiras", "APN"}},
        {{"Cim", "40"}, {"Meret", "1"}, {"Tipus", "byte"}, {"Leiras", "Mode"}}};
    for (const auto& r : rows) EXPECT_TRUE(dm.Append(r)) << dm.LastError();
    auto l = std::make_unique<MemoryListener>(vt);
    listener = l.get();
    server = std::make_unique<TZEBTCPServer>(std::move(l), vt);
    server->SetZEBMode(TZEBMode::PMDecodeBothEncodeZEBW);
    server->SetPort(1001);
    server->SetActive(true);
    def.Database = dm.DataSource;
    def.Change.Kind = TChangeKind::ckSet;
    def.Change.Sets = {{kInterval, "900"}, {kApn, "fleet.apn"}};
    def.Options.Device.Settings.VerifyAfterWrite = true;
  }

  ~FleetTest() override {
    op.reset();
    devices.clear();
    server.reset();
  }

  void Targets(uint32_t first, uint32_t last) {
    def.Targets.Addresses.clear();
    for (uint32_t a = first; a <= last; ++a) def.Targets.Addresses.push_back(a);
  }

  SimDevice& Device(uint32_t address) {
    auto& d = devices[address];
    if (!d) d = std::make_unique<SimDevice>(vt, address);
    return *d;
  }

  // The device dials in and says who it is.
  void Dial(uint32_t address) { DialIn(Device(address), *listener, "10.0.0." + std::to_string(address % 250 + 1)); }

  void HangUp(uint32_t address) {
    SimDevice& d = Device(address);
    if (d.peer) d.peer->Disconnect();
    d.dev.ResetLink();
  }

  // Opens the store and starts the operation on it.
  void StartOperation() {
    std::string error;
    if (!store) store = OpenSqliteFleetStore(dir.File("fleet.db"), true, error);
    ASSERT_TRUE(store) << error;
    ctx = std::make_unique<TFleetContext>(
        TFleetContext{vt, vt, *server, dm, def, [this] { return WallTimeToMs(vt.Now()); }});
    op = std::make_unique<TFleetOperation>(*ctx, *store);
    op->OnDeviceChange = [this](const TFleetDevice& d) { changes.push_back({d.Address, d.State}); };
    ASSERT_TRUE(op->Start(error)) << error;
  }

  // The program is killed: nothing more reaches the store, which is opened afresh.
  void Kill() {
    op.reset();
    ctx.reset();
    store.reset();
    for (auto& [a, d] : devices) HangUp(a);
    vt.Advance(10);
  }

  bool RunToEnd(uint64_t maxMs = 600000) {
    return vt.RunUntil([&] { return op->Finished(); }, maxMs);
  }

  TFleetDevice Stored(uint32_t address) {
    for (const TFleetDevice& d : store->Devices())
      if (d.Address == address) return d;
    ADD_FAILURE() << "no record of " << address;
    return {};
  }

  std::string ImageAt(uint32_t address, int at, int n) { return Device(address).dev.Image().substr(at, n); }

  static std::string Apn(const std::string& text) {
    std::string s = text;
    s.resize(16, '\0');
    return s;
  }

  TempDir dir;
  VirtualTime vt;
  TfDM dm;
  MemoryListener* listener = nullptr;
  std::unique_ptr<TZEBTCPServer> server;
  TFleetDefinition def;
  std::unique_ptr<TFleetStore> store;
  std::unique_ptr<TFleetContext> ctx;
  std::unique_ptr<TFleetOperation> op;
  std::map<uint32_t, std::unique_ptr<SimDevice>> devices;
  std::vector<std::pair<uint32_t, TFleetState>> changes;
};

}  // namespace fleet_test
