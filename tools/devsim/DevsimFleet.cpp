/*
 * Runs many simulated devices in one process, each with its own image, its own fault and its own
 * outgoing TCP link to the device server. Setup builds one FleetDevice per address and wires the
 * device's output to its link. It also wires the link's bytes, up and down events back to the
 * device. Each link is then started from a single-shot timer after a random delay. The Qt event
 * loop drives everything from there. When the loop ends, the links are torn down first and, with
 * --save, each device's image is written to its file.
 */
#include "DevsimFleet.h"

#include <sys/resource.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <vector>

#include "DevsimLinks.h"
#include "lib/SimulatedDevice.h"

namespace {

// Owns one device and its link. Lambdas hold references into this struct and into the device, so
// the fleet vector is sized once and never grows after the wiring.
struct FleetDevice {
  std::unique_ptr<SimulatedDevice> device;
  std::unique_ptr<DevsimLink> link;
  TFleetFault fault = TFleetFault::ffNone;
  // Limits the mid-write disconnect fault to the first write only.
  bool droppedOnce = false;
  // Empty without --fleet-dir.
  std::string imagePath;
};

// Each line is flushed at once, so a reader on a pipe sees it as it happens.
void PrintLine(uint32_t address, const std::string& line) {
  std::printf("%u %s\n", address, line.c_str());
  std::fflush(stdout);
}

}  // namespace

int RunFleet(const DevsimOptions& o, const std::string& image, Clock& clock, TimerFactory& timers) {
  // One socket per device: the usual limit of 1024 open files would stop a large fleet.
  rlimit files{};
  // Example: a fleet of 2000 with a soft limit of 1024 raises the limit to 2064, or to the hard
  // limit if that is lower; the 64 leaves room for the process's other descriptors.
  if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < o.fleetSize + 64u) {
    files.rlim_cur = std::min<rlim_t>(files.rlim_max, o.fleetSize + 64u);
    setrlimit(RLIMIT_NOFILE, &files);
  }
  // Without --seed a random seed is drawn and printed in the FLEET line, so the run can be
  // repeated by passing it as --seed.
  const uint32_t seed = o.seed.value_or(std::random_device{}());
  const std::vector<uint32_t> addresses = FleetAddresses(o.address, o.fleetSize);
  const std::vector<TFleetFault> faults = FleetFaults(o.fleetSize, o.faultyPercent, seed);
  // A second generator, derived from the same seed mixed with a constant, drives the start delays;
  // one --seed thus fixes both the faults and the delays.
  std::mt19937 random(seed ^ 0x9E3779B9u);
  std::uniform_int_distribution<uint32_t> delay(0, o.connectDelayMs);
  std::vector<FleetDevice> fleet(addresses.size());
  for (size_t i = 0; i < addresses.size(); ++i) {
    FleetDevice& f = fleet[i];
    const uint32_t address = addresses[i];
    f.device = std::make_unique<SimulatedDevice>(clock, timers);
    SimulatedDevice& d = *f.device;
    d.SetAddress(address);
    d.SetIdentity(o.identity);
    d.SetAnswerDelayMs(o.answerDelayMs);
    d.faults = o.faults;
    d.Image() = image;
    if (!o.fleetDir.empty()) {
      f.imagePath = (std::filesystem::path(o.fleetDir) / ("device-" + std::to_string(address) + ".img")).string();
      // An existing device file replaces the shared image and a missing one keeps it; a file that
      // cannot be read ends the run with exit 1.
      if (::access(f.imagePath.c_str(), F_OK) == 0) {
        try {
          d.Image() = LoadImageFile(f.imagePath);
        } catch (const std::exception& e) {
          std::fprintf(stderr, "paramdeck-devsim: %s\n", e.what());
          return 1;
        }
      }
    }
    f.fault = faults[i];
    // 1000 is the highest try number --answer-from-try accepts, so the device ignores the first
    // 999 tries of every request.
    if (f.fault == TFleetFault::ffSilent) d.faults.answerFromTry = 1000;
    if (f.fault == TFleetFault::ffDropWrites) d.faults.dropWrites = true;
    if (f.fault != TFleetFault::ffNone) PrintLine(address, std::string("DEVICE faulty: ") + FleetFaultName(f.fault));
    f.link = MakeConnectLink(o.host, o.port, o.reconnectMs);
    DevsimLink& link = *f.link;
    d.OnSend = [&link](const std::string& bytes) { link.Write(bytes); };
    link.OnNote = [address](const std::string& line) { PrintLine(address, "LINK " + line); };
    link.OnBytes = [&d](std::string_view bytes) { d.Receive(bytes); };
    if (f.fault == TFleetFault::ffDisconnectMidWrite) {
      // The first write is taken, then the line goes dead before its answer is read.
      d.OnTrace = [&f, &link](const std::string& line) {
        // The trace line of a received CSYWE is the cue. The hang-up is queued on the event loop
        // rather than done inside the device's receive call.
        if (f.droppedOnce || line.find(" RX ") == std::string::npos || line.find("CSYWE") == std::string::npos) return;
        f.droppedOnce = true;
        QTimer::singleShot(0, [&link] { link.HangUp(); });
      };
    }
    // Each new connection starts from a reset link state and announces the device with its
    // identification.
    link.OnUp = [&d] {
      d.ResetLink();
      d.SendIdentification();
    };
    link.OnDown = [&d] { d.ResetLink(); };
  }
  std::vector<std::unique_ptr<QTimer>> starts;
  for (FleetDevice& f : fleet) {
    auto t = std::make_unique<QTimer>();
    t->setSingleShot(true);
    // Delays are spread evenly from 0 to --connect-delay-ms, both ends included.
    t->setInterval(static_cast<int>(delay(random)));
    QObject::connect(t.get(), &QTimer::timeout, [&f] {
      std::string error;
      // A connecting link's Start always succeeds; failed connections show up later as notes and
      // retries.
      f.link->Start(error);
    });
    t->start();
    starts.push_back(std::move(t));
  }
  std::printf("FLEET %zu devices, addresses %u..%u, seed %u\n", fleet.size(), addresses.front(), addresses.back(), seed);
  std::fflush(stdout);

  const int rc = QCoreApplication::exec();
  // Timers and links are destroyed before the devices, so no link callback can reach a device
  // afterwards; the devices stay alive for saving.
  starts.clear();
  for (FleetDevice& f : fleet) f.link.reset();
  if (!o.save) return rc;
  for (FleetDevice& f : fleet) {
    try {
      // The first image that fails to save ends the run with exit 1, and the remaining images are
      // not saved.
      SaveImageFile(f.imagePath, f.device->Image());
    } catch (const std::exception& e) {
      std::fprintf(stderr, "paramdeck-devsim: %s\n", e.what());
      return 1;
    }
  }
  std::printf("FLEET images saved to %s\n", o.fleetDir.c_str());
  std::fflush(stdout);
  return rc;
}
