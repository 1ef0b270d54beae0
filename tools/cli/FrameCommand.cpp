// `paramdeck-cli frame`: the frame codec by hand, for checking what a device sends or what
// the tool would put on the line.

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "CliArgs.h"
#include "CliCommand.h"
#include "log/logUnit.h"
#include "protocol/ZEBModeName.h"
#include "protocol/ZEBProtocol.h"

namespace {

// The help registered for `frame`. Its exit codes match the code: Fail and a payload that is too
// long give 2, a decode failure gives 1.
constexpr const char* kHelp =
    "paramdeck-cli frame - encode, decode and cut ZEB/ZEBW frames\n"
    "\n"
    "Usage:\n"
    "  paramdeck-cli frame encode [--zebw] [--dest N] [--src N] [--src-short N] [--info K]\n"
    "                             [--serial S] [--asyer] [--disable-bitmatrix] [--ext HEX] PAYLOAD_HEX\n"
    "  paramdeck-cli frame decode [--mode zeb|zebw|both-zeb|both-zebw] FRAME_HEX\n"
    "  paramdeck-cli frame extract [--mode zeb|zebw|both-zeb|both-zebw] STREAM_HEX\n"
    "\n"
    "Hex arguments take upper or lower case digits, with or without blanks; an empty argument\n"
    "is an empty payload or stream. Output hex is upper case, one blank between bytes.\n"
    "\n"
    "encode   prints the frame on one line. Without --zebw it is a ZEB frame (one-byte\n"
    "         addresses: the low bytes of --dest and --src travel); --zebw makes a ZEBW frame.\n"
    "           --dest N             destination address, 0..4294967295 (default 1)\n"
    "           --src N              source address, 0..4294967295 (default 250)\n"
    "           --src-short N        ZEBW short source address, 0..255 (default 250)\n"
    "           --info K             0 no acknowledgement requested, 1 acknowledgement requested,\n"
    "                                2 positive, 3 negative acknowledgement, 4 repeated (default 0)\n"
    "           --serial S           packet serial number 0..255 (default 0: a random 1..250 in a\n"
    "                                ZEB frame, 0 in a ZEBW frame; above 250 becomes 1)\n"
    "           --asyer              ZEBW flag bit 6\n"
    "           --disable-bitmatrix  ZEBW flag bit 4\n"
    "           --ext HEX            ZEBW header extension, 0..255 bytes\n"
    "         A payload that does not fit prints \"Data do not fit in ZEB packet\" and exits 2.\n"
    "decode   prints result=<code> <text>; after a successful decode also variant, dest, src,\n"
    "         src_short, info, serial, asyer, disable_bitmatrix, ext and payload, one per line.\n"
    "         Exits 1 when the frame does not decode.\n"
    "extract  cuts frames out of the stream until none is left: for each frame skipped=<hex>\n"
    "         (the bytes in front of it, when there are any) and frame=<hex>; then rest=<hex>,\n"
    "         what stays in the buffer.\n"
    "         --mode   zeb (default), zebw, both-zeb or both-zebw: which frame variants are\n"
    "                  decoded or cut out; in the both modes a ZEB frame is tried first.\n"
    "\n"
    "Exit codes: 0 done, 1 frame did not decode, 2 bad arguments or payload too long.\n";

// Messages echo what the user typed; its control characters are shown as codes so that the
// error stays on one line.
int Fail(const std::string& message) {
  std::fprintf(stderr, "paramdeck-cli frame: %s\n", PrintableText(message, true).c_str());
  return 2;
}

// The one hex argument a sub-command takes; an explicit empty string is allowed.
bool OneHexArgument(const CliArgs& args, const char* what, std::string& bytes, std::string& error) {
  // An explicit empty argument counts as the one argument; the help has it stand for an empty
  // payload or stream.
  if (args.Positional().size() != 1) {
    error = std::string("expects exactly one ") + what + " argument (hex)";
    return false;
  }
  // The argument is echoed in the error as typed, and Fail shows its control characters as codes.
  if (!ParseHex(args.Positional()[0], bytes)) {
    error = std::string("malformed hex in ") + what + ": '" + args.Positional()[0] + "'";
    return false;
  }
  return true;
}

bool ParseMode(const CliArgs& args, TZEBMode& mode, std::string& error) {
  const auto value = args.Value("mode");
  // Without --mode the codec's own mode is kept; the help names zeb as that default.
  if (!value || ParseZEBModeName(*value, mode)) return true;
  error = std::string("--mode takes ") + kZEBModeNames + ", not '" + *value + "'";
  return false;
}

int Encode(const std::vector<std::string>& argv) {
  CliArgs args({"dest", "src", "src-short", "info", "serial", "ext"}, {"zebw", "asyer", "disable-bitmatrix"});
  if (!args.Parse(argv)) return Fail(args.Error());

  TZEBHeader header;
  // The defaults come from a default-constructed header, so each option that is not given keeps
  // the header's initial value.
  long long dest = header.Cimzett, src = header.Felado, srcShort = header.Felado_rovid_cim;
  long long info = static_cast<long long>(header.Info), serial = header.CsomagSorszam;
  // Each range is checked here, so the narrowing casts below lose nothing: dest and src fit
  // uint32_t, src-short and serial fit uint8_t, and info stays within 0..4.
  if (!args.IntValue("dest", 0, 0xFFFFFFFFll, dest) || !args.IntValue("src", 0, 0xFFFFFFFFll, src) ||
      !args.IntValue("src-short", 0, 255, srcShort) || !args.IntValue("info", 0, 4, info) ||
      !args.IntValue("serial", 0, 255, serial))
    return Fail(args.Error());
  std::string ext;
  // The option is parsed only when present, so no --ext leaves the extension empty.
  if (auto e = args.Value("ext"); e && !ParseHex(*e, ext)) return Fail("malformed hex in --ext: '" + *e + "'");
  std::string payload, error;
  if (!OneHexArgument(args, "PAYLOAD_HEX", payload, error)) return Fail(error);

  // Without --zebw a ZEB frame is made, and per the help only the low bytes of dest and src
  // travel.
  header.Variant = args.Has("zebw") ? TFrameVariant::fvZEBW : TFrameVariant::fvZEB;
  header.Cimzett = static_cast<uint32_t>(dest);
  header.Felado = static_cast<uint32_t>(src);
  header.Felado_rovid_cim = static_cast<uint8_t>(srcShort);
  header.Info = static_cast<TInfo>(info);
  header.CsomagSorszam = static_cast<uint8_t>(serial);
  header.Enable_ASYER = args.Has("asyer");
  header.Disable_bitmatrix = args.Has("disable-bitmatrix");
  header.Header_extension = ext;
  // Encode throws EZEBDataTooLong for a payload that does not fit. Its text goes to standard error
  // and the exit code is 2, the same as for bad arguments.
  TZEBProtocol codec;
  try {
    std::printf("%s\n", FormatHex(codec.Encode(std::move(header), payload).Frame).c_str());
  } catch (const EZEBDataTooLong& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 2;
  }
  return 0;
}

int Decode(const std::vector<std::string>& argv) {
  CliArgs args({"mode"}, {});
  if (!args.Parse(argv)) return Fail(args.Error());
  TZEBProtocol codec;
  std::string frame, error;
  if (!ParseMode(args, codec.ZEBMode, error) || !OneHexArgument(args, "FRAME_HEX", frame, error)) return Fail(error);

  // Mode and frame were both checked first, so the codec decodes in the requested mode.
  const TZEBDecoded decoded = codec.DecodeFrame(frame);
  // The result line is printed even for a failed decode; only then does the exit code become 1.
  std::printf("result=%d %s\n", static_cast<int>(decoded.Result), DecodeResultText(decoded.Result).c_str());
  if (decoded.Result != TDecodeResult::Ok) return 1;
  const TZEBHeader& h = decoded.Header;
  std::printf(
      "variant=%s\ndest=%u\nsrc=%u\nsrc_short=%u\ninfo=%u\nserial=%u\nasyer=%d\ndisable_bitmatrix=%d\next=%s\n"
      "payload=%s\n",
      h.Variant == TFrameVariant::fvZEBW ? "ZEBW" : "ZEB", h.Cimzett, h.Felado, unsigned{h.Felado_rovid_cim},
      static_cast<unsigned>(h.Info), unsigned{h.CsomagSorszam}, h.Enable_ASYER ? 1 : 0, h.Disable_bitmatrix ? 1 : 0,
      FormatHex(h.Header_extension).c_str(), FormatHex(decoded.Payload).c_str());
  return 0;
}

int Extract(const std::vector<std::string>& argv) {
  CliArgs args({"mode"}, {});
  if (!args.Parse(argv)) return Fail(args.Error());
  TZEBProtocol codec;
  std::string buffer, error;
  if (!ParseMode(args, codec.ZEBMode, error) || !OneHexArgument(args, "STREAM_HEX", buffer, error))
    return Fail(error);

  // Filled by each ExtractFrame call and printed only when non-empty, so junk in front of a frame
  // shows as a skipped= line just before it.
  std::string skipped;
  // An empty string from ExtractFrame means no more frames; the frames and skipped bytes are taken
  // out of `buffer` as they are found.
  for (std::string frame; !(frame = codec.ExtractFrame(buffer, &skipped)).empty();) {
    if (!skipped.empty()) std::printf("skipped=%s\n", FormatHex(skipped).c_str());
    std::printf("frame=%s\n", FormatHex(frame).c_str());
  }
  // Whatever ExtractFrame left, e.g. the start of an incomplete frame, is printed as rest,
  // possibly empty.
  std::printf("rest=%s\n", FormatHex(buffer).c_str());
  return 0;
}

int Run(const std::vector<std::string>& args) {
  if (args.empty()) return Fail("expects encode, decode or extract (see paramdeck-cli frame --help)");
  std::vector<std::string> rest(args.begin() + 1, args.end());
  if (args[0] == "encode") return Encode(rest);
  if (args[0] == "decode") return Decode(rest);
  if (args[0] == "extract") return Extract(rest);
  return Fail("unknown sub-command '" + args[0] + "' (encode, decode or extract)");
}

const CliCommandRegistrar registrar({"frame", "encode, decode and cut ZEB/ZEBW frames", kHelp, Run});

}  // namespace
