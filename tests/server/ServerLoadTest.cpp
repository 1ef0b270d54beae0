#include <gtest/gtest.h>

#include "server/ServerStorm.h"

namespace {

using namespace server_storm;

// The server identifies every device that can be identified, drops the ones that vanish,
// keeps every buffer within its bound and still serves a newcomer afterwards. How long that
// takes is the benchmark's to report (bench/server_bench.cpp): on a loaded machine under the
// sanitizers a time limit would fail for the wrong reason. The bounds below only keep a
// broken server from hanging the test.
TEST(ServerLoad, ThousandDevicesConnectingAtOnce) {
  // A limit of the machine, not a fault of the build.
  if (!RaiseOpenFileLimit(Storm::kDevices)) GTEST_SKIP() << "the system allows too few open files for the load";
  Storm storm;
  ASSERT_TRUE(storm.Server().Active());
  ASSERT_EQ(storm.Server().Engines().size(), Storm::kEngines);

  EXPECT_TRUE(storm.RunLoad(60000)) << "the load did not settle";
  const Storm::Figures& t = storm.Timings();
  EXPECT_EQ(storm.Count(Behaviour::SpeaksFirst, Storm::Identified), 600u) << "every device that spoke first is identified";
  EXPECT_EQ(storm.Count(Behaviour::Silent, Storm::Identified), 100u)
      << "every silent device answered the request and is identified";
  EXPECT_GE(t.silentMs, 6000) << "silent devices are asked after 6 s, not before";
  EXPECT_EQ(storm.Server().ClientCount(), Storm::kStayingClients) << "reset connections are gone, the others stay";
  EXPECT_EQ(storm.Count(Behaviour::AbruptAfterFrame, Storm::EngineConnected), 0u);

  EXPECT_TRUE(storm.Probe(30000)) << "a newcomer after the storm is identified";
  EXPECT_EQ(storm.LargestBuffer(), ZEB_CLIENT_BUFFER_LIMIT) << "junk fills buffers up to the bound and no further";
  for (const TClientData& c : storm.Server().Clients()) {
    if (c.BoundComms == nullptr) {
      EXPECT_EQ(c.Buffer.size(), ZEB_CLIENT_BUFFER_LIMIT);
    }
  }
  EXPECT_EQ(storm.Listener().ConnectionCount(), Storm::kStayingClients + 1u);

  // Everything goes down in order; the sanitizer checks that nothing is left behind.
  EXPECT_TRUE(storm.Disconnect(30000));
  EXPECT_EQ(storm.Server().ClientCount(), 0u);
  for (const Device& d : storm.Devices()) {
    if (d.engine) {
      EXPECT_FALSE(d.engine->Connected());
    }
  }
}

}  // namespace
