/*
 * Turns the simulator's command line into a DevsimOptions, throwing std::invalid_argument with a
 * readable message for the first bad option or combination. Options are read in one pass, and a
 * later option overrides an earlier setting of the same field. Checks that involve several options
 * run after the pass. Texts the device sends are then checked against the protocol codec's frame
 * size. The usage text, the fleet helpers that pick addresses and faulty devices, and image file
 * reading and writing also live here.
 */
#include "DevsimOptions.h"

#include <algorithm>
#include <charconv>
#include <random>
#include <utility>

#include "platform/Hex.h"
#include "platform/SafeFile.h"
#include "protocol/ZEBProtocol.h"

namespace {

[[noreturn]] void Bad(const std::string& text) { throw std::invalid_argument(text); }

// Accepts only plain decimal digits that fill the whole text, within min..max inclusive.
// from_chars takes no sign or spaces here, so '-1', ' 5' and '5x' are all refused, and so is
// anything too large for uint64.
uint64_t Number(const std::string& option, const std::string& text, uint64_t min, uint64_t max) {
  uint64_t v = 0;
  const char* end = text.data() + text.size();
  auto [p, ec] = std::from_chars(text.data(), end, v);
  if (text.empty() || ec != std::errc() || p != end || v < min || v > max) {
    Bad(option + ": '" + text + "' is not a number from " + std::to_string(min) + " to " + std::to_string(max));
  }
  return v;
}

// "FD 01", "fd01", "FD:01" all read as two bytes.
std::string HexBytes(const std::string& option, const std::string& text) {
  std::string out;
  // Spaces, colons and commas may separate the bytes.
  switch (ParseHexBytes(text, out, " :,")) {
    case THexParse::Ok: return out;
    case THexParse::BadCharacter: Bad(option + ": '" + text + "' is not hexadecimal bytes");
    case THexParse::OddDigitCount: Bad(option + ": '" + text + "' has an odd number of hex digits");
  }
  return out;
}

// Encodes the payload with serial number 1 in both ZEB and ZEBW framing; being too long for either
// means it does not fit. Only EZEBDataTooLong counts as a no, and other exceptions from Encode
// propagate.
bool FitsOneFrame(TZEBProtocol& codec, const std::string& payload) {
  for (TFrameVariant variant : {TFrameVariant::fvZEB, TFrameVariant::fvZEBW}) {
    TZEBHeader header;
    header.CsomagSorszam = 1;
    header.Variant = variant;
    try {
      codec.Encode(std::move(header), payload);
    } catch (const EZEBDataTooLong&) {
      return false;
    }
  }
  return true;
}

// A text the device puts into a frame must fit in one in either variant, or the device
// would fail at the first connection instead of at start. `prefix` is what the device puts
// in front of it.
void CheckFitsOneFrame(const std::string& option, const std::string& prefix, const std::string& text) {
  TZEBProtocol codec;
  if (FitsOneFrame(codec, prefix + text)) return;
  // Binary search for the longest prefix of text that fits: fits is taken as fitting (0 is assumed
  // so) and tooLong is known not to. Example: a 300-byte text tries 150, then 75 or 225, and so on
  // until the two are adjacent; fits is then the maximum reported.
  size_t fits = 0, tooLong = text.size();
  while (tooLong - fits > 1) {
    const size_t mid = (fits + tooLong) / 2;
    (FitsOneFrame(codec, prefix + text.substr(0, mid)) ? fits : tooLong) = mid;
  }
  Bad(option + ": " + std::to_string(text.size()) + " bytes do not fit in one frame (at most " + std::to_string(fits) +
      ")");
}

}  // namespace

// Link options also count toward links, and the value and num helpers throw on a missing or bad
// value, naming the option in the message.
DevsimOptions ParseDevsimOptions(const std::vector<std::string>& args) {
  DevsimOptions o;
  int links = 0;
  bool addressGiven = false;
  bool zebw = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Consumes the next argument as this option's value and advances i, so the loop skips it.
    auto value = [&]() -> const std::string& {
      if (i + 1 >= args.size()) Bad(a + " needs a value");
      return args[++i];
    };
    auto num = [&](uint64_t min, uint64_t max) { return Number(a, value(), min, max); };

    if (a == "-h" || a == "--help") {
      o.help = true;
    } else if (a == "--listen") {
      o.link = DevsimOptions::Link::Listen;
      // 0 is allowed here; the server then takes a free port.
      o.listenPort = static_cast<uint16_t>(num(0, 65535));
      ++links;
    } else if (a == "--bind") {
      o.bindAddress = value();
    } else if (a == "--connect") {
      const std::string& v = value();
      // The last colon splits host from port, so a host containing colons keeps them: '::1:7000'
      // gives host '::1' and port 7000. A colon at the start means there is no host.
      const size_t colon = v.rfind(':');
      if (colon == std::string::npos || colon == 0) Bad("--connect: '" + v + "' is not HOST:PORT");
      o.host = v.substr(0, colon);
      // Unlike --listen, port 0 is refused here.
      o.port = static_cast<uint16_t>(Number(a, v.substr(colon + 1), 1, 65535));
      o.link = DevsimOptions::Link::Connect;
      ++links;
    } else if (a == "--pty") {
      o.link = DevsimOptions::Link::Pty;
      ++links;
    } else if (a == "--reconnect-ms") {
      o.reconnectMs = static_cast<uint32_t>(num(1, 3600000));
    } else if (a == "--address") {
      o.address = static_cast<uint32_t>(num(1, 0xFFFFFFFFu));
      // Example: 250 and 256 are accepted, 251 to 255 are not, and 0 already fails the range
      // above.
      if (o.address > 250 && o.address <= 255) Bad("--address: 251..255 are not device addresses");
      addressGiven = true;
    } else if (a == "--zebw") {
      zebw = true;
    } else if (a == "--identity") {
      o.identity = value();
    } else if (a == "--image") {
      o.imagePath = value();
    } else if (a == "--save") {
      o.save = true;
    } else if (a == "--silent-first-seconds") {
      o.silentFirstSeconds = static_cast<uint32_t>(num(0, 86400));
    } else if (a == "--answer-delay-ms") {
      o.answerDelayMs = static_cast<uint32_t>(num(0, 600000));
    } else if (a == "--event-every-ms") {
      o.eventEveryMs = static_cast<uint32_t>(num(1, 86400000));
    } else if (a == "--event-payload") {
      o.eventPayload = value();
      // Checked only when given; an empty payload fails as well.
      if (o.eventPayload.empty() || o.eventPayload[0] != 'E') Bad("--event-payload: an event begins with 'E'");
    } else if (a == "--no-ack") {
      o.faults.noAck = true;
    } else if (a == "--ack-without-answer") {
      o.faults.ackWithoutAnswer = true;
    } else if (a == "--answer-from-try") {
      o.faults.answerFromTry = static_cast<int>(num(1, 1000));
    } else if (a == "--nack-first") {
      // Sets the same field as --nack-tries; whichever comes last wins.
      o.faults.nackTries = 1;
    } else if (a == "--nack-tries") {
      o.faults.nackTries = static_cast<int>(num(0, 1000));
    } else if (a == "--error-code-tries") {
      o.faults.errorCodeTries = static_cast<int>(num(0, 1000));
    } else if (a == "--error-code") {
      o.faults.errorCode = HexBytes(a, value());
    } else if (a == "--wrong-serial") {
      o.faults.wrongSerial = true;
    } else if (a == "--late-answer-ms") {
      o.faults.lateAnswerMs = static_cast<uint32_t>(num(0, 600000));
    } else if (a == "--drop-writes") {
      o.faults.dropWrites = true;
    } else if (a == "--junk") {
      o.faults.junkBeforeFrame = HexBytes(a, value());
    } else if (a == "--fleet") {
      o.fleetSize = static_cast<uint32_t>(num(1, 10000));
    } else if (a == "--fleet-dir") {
      o.fleetDir = value();
      if (o.fleetDir.empty()) Bad("--fleet-dir needs a folder");
    } else if (a == "--connect-delay-ms") {
      o.connectDelayMs = static_cast<uint32_t>(num(0, 3600000));
    } else if (a == "--faulty") {
      o.faultyPercent = static_cast<uint32_t>(num(0, 100));
    } else if (a == "--seed") {
      o.seed = static_cast<uint32_t>(num(0, 0xFFFFFFFFu));
    } else {
      Bad("unknown option '" + a + "' (see --help)");
    }
  }
  // --help skips every check below, so it works alongside any other options.
  if (o.help) return o;
  // Repeats are counted too, so --pty --pty is refused just like --pty --listen 5000.
  if (links != 1) Bad("choose exactly one of --listen PORT, --connect HOST:PORT, --pty");
  if (zebw) {
    // ZEBW needs a long address: without --address it becomes 1000, and an explicit address up to
    // 255 is refused.
    if (!addressGiven) o.address = 1000;
    if (o.address <= 255) Bad("--zebw needs an --address above 255");
  }
  if (o.fleetSize > 0) {
    if (o.link != DevsimOptions::Link::Connect) Bad("--fleet goes with --connect HOST:PORT");
    if (o.save && o.fleetDir.empty()) Bad("--fleet --save needs --fleet-dir DIR");
    // The +5 allows for the five addresses 251..255 that FleetAddresses may skip; e.g. --address
    // 4294967000 --fleet 300 gives 4294967305 and is refused.
    if (uint64_t{o.address} + o.fleetSize + 5 > 0xFFFFFFFFull) Bad("--fleet: the addresses run past the last one");
  } else {
    // These options take effect only with a fleet, so naming any of them without --fleet is an
    // error.
    for (const char* fleetOnly : {"--fleet-dir", "--connect-delay-ms", "--faulty", "--seed"})
      for (const std::string& a : args)
        if (a == fleetOnly) Bad(std::string(fleetOnly) + " goes with --fleet N");
    // A single device saves back to its --image file.
    if (o.save && o.imagePath.empty()) Bad("--save needs --image FILE");
  }
  // The identity is sent after ASYSI, so that prefix counts toward the frame.
  CheckFitsOneFrame("--identity", "ASYSI", o.identity);
  CheckFitsOneFrame("--event-payload", "", o.eventPayload);
  // An error answer is "A" and the last four letters of the request's command, then the code.
  CheckFitsOneFrame("--error-code", "ASYRE", o.faults.errorCode);
  return o;
}

std::string DevsimUsage() {
  return R"(paramdeck-devsim - a simulated field device with an EEPROM parameter image

Usage: paramdeck-devsim (--listen PORT | --connect HOST:PORT | --pty) [options]

Link (exactly one):
  --listen PORT            wait for the PC as a TCP server (ParamDeck's TCP client link);
                           PORT 0 takes a free port; the port is printed
  --bind ADDRESS           address to listen on (default 0.0.0.0)
  --connect HOST:PORT      connect to ParamDeck's device server, as real devices do;
                           reconnects when the connection fails or drops
  --reconnect-ms MS        time between connection attempts (default 1000)
  --pty                    create a pseudo-terminal and print its path on a line of its
                           own; ParamDeck opens it as a serial device

Device:
  --address N              device address: 1..250, or above 255 (default 1)
  --zebw                   long-address device; without --address the address is 1000
  --identity TEXT          identification text sent after ASYSI / ESYSI
                           (default "PARAMDECK DEVSIM")
  --image FILE             EEPROM image (4097 bytes; a shorter file fills the start)
  --save                   write the image back to FILE on exit (SIGINT, SIGTERM);
                           with --save a missing FILE starts as all zero bytes
  --silent-first-seconds N on a TCP link, say nothing of its own for the first N seconds
                           (so the PC has to identify it with CSYSI); without it the
                           device sends its identification event ESYSI at once
  --answer-delay-ms MS     time from a request to its answer (default 0)
  --event-every-ms MS      send an unsolicited event every MS milliseconds
  --event-payload TEXT     the event's payload (default ESYEV; must begin with E)

Many devices (with --connect):
  --fleet N                N devices from this one process, addresses from --address
                           upward (251..255 skipped), each with its own image (a copy of
                           --image FILE, or zero bytes) and connection
  --fleet-dir DIR          device A's image is DIR/device-A.img: read at start when it is
                           there, written back on exit with --save
  --connect-delay-ms MS    each device dials in after a random delay of up to MS
                           milliseconds (default 1000)
  --faulty PERCENT         that share of the devices misbehave, the kinds in turn: silent
                           (never answers), dropping writes, disconnecting in the middle
                           of its first write (it dials in again after --reconnect-ms)
  --seed N                 the random delays and the choice of faulty devices
  A fleet prints its link lines and faults, one per device, not every frame.

Faults:
  --no-ack                 never acknowledge
  --ack-without-answer     acknowledge, never answer
  --answer-from-try N      ignore the first N-1 tries of every request
  --nack-first             answer the first served try with a negative acknowledgement
  --nack-tries N           ... the first N served tries
  --error-code-tries N     answer the next N tries with an error code instead of data
                           (nothing is executed)
  --error-code HEX         the error code bytes (default FF)
  --wrong-serial           answers carry the request's serial number + 1
  --late-answer-ms MS      answers come MS milliseconds late (acknowledgements do not)
  --junk HEX               bytes written in front of every frame
  --drop-writes            acknowledge and answer every CSYWE (ASYWE) but store nothing,
                           as a device whose EEPROM no longer takes writes; with --save the
                           image saved on exit is the one it started with

Commands served: CSYRE (read), CSYWE (write), CSYSI (identify), CSYRP (re-read
parameters), CSYRS (restart: acknowledged, no answer). A request it cannot serve is
acknowledged and, when the request allows error answers, answered with ASYER.
Every frame received and sent is printed as one line on standard output.
)";
}

// Gives 'none' for ffNone and for any value outside the listed cases.
const char* FleetFaultName(TFleetFault fault) {
  switch (fault) {
    case TFleetFault::ffSilent: return "silent";
    case TFleetFault::ffDropWrites: return "dropping writes";
    case TFleetFault::ffDisconnectMidWrite: return "disconnecting in the middle of a write";
    case TFleetFault::ffNone: break;
  }
  return "none";
}

// Counts up from first, skipping 251..255, until count addresses are collected; e.g. first 249
// with count 4 gives 249, 250, 256, 257. The 64-bit counter does not wrap here.
std::vector<uint32_t> FleetAddresses(uint32_t first, uint32_t count) {
  std::vector<uint32_t> out;
  for (uint64_t a = first; out.size() < count; ++a)
    if (a < 251 || a > 255) out.push_back(static_cast<uint32_t>(a));
  return out;
}

// The shuffle decides which devices are faulty. The count is rounded to the nearest whole number,
// and the kinds go silent, dropping writes, disconnecting in turn. Example: 10 devices at 25%
// gives (250 + 50) / 100 = 3, one of each kind; 7 devices at 10% gives 1 silent device.
std::vector<TFleetFault> FleetFaults(uint32_t count, uint32_t percent, uint32_t seed) {
  std::vector<TFleetFault> out(count, TFleetFault::ffNone);
  std::vector<uint32_t> order(count);
  for (uint32_t i = 0; i < count; ++i) order[i] = i;
  std::mt19937 random(seed);
  std::shuffle(order.begin(), order.end(), random);
  const uint32_t faulty = static_cast<uint32_t>((uint64_t{count} * percent + 50) / 100);
  constexpr TFleetFault kinds[] = {TFleetFault::ffSilent, TFleetFault::ffDropWrites, TFleetFault::ffDisconnectMidWrite};
  for (uint32_t k = 0; k < faulty; ++k) out[order[k]] = kinds[k % 3];
  return out;
}

// Reads at most kImageSize bytes and pads a shorter file with zero bytes to exactly kImageSize; a
// failed read throws std::runtime_error with the reason.
std::string LoadImageFile(const std::string& path) {
  std::string bytes, error;
  if (!ReadFileAtMost(path, SimulatedDevice::kImageSize, bytes, error)) throw std::runtime_error(error);
  bytes.resize(SimulatedDevice::kImageSize, '\0');
  return bytes;
}

// A failure throws std::runtime_error, which RunFleet turns into exit code 1.
void SaveImageFile(const std::string& path, const std::string& image) {
  std::string error;
  if (!ReplaceFile(path, image, error)) throw std::runtime_error(error);
}
