/*
 * Identifies a file's Jet format from its first 0x15 bytes, regardless of its name, and gives the
 * display name for each column type.
 */
#include "params/JetReader.h"

#include <array>
#include <fstream>
#include <string_view>

#include "platform/Cp1250.h"

TJetFileKind JetFileKind(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::array<char, 0x15> head{};
  in.read(head.data(), head.size());
  // A missing file leaves the stream failed with nothing read, so it is jfNotJet, as is any file
  // shorter than 21 bytes.
  if (in.gcount() < static_cast<std::streamsize>(head.size())) return TJetFileKind::jfNotJet;
  // The first page is the database header page: its type byte, then the engine's signature
  // and the format version.
  if (std::string_view(head.data(), 4) != std::string_view("\x00\x01\x00\x00", 4)) return TJetFileKind::jfNotJet;
  const std::string_view signature(head.data() + 4, 15);
  // Byte 0x14 is the version. With the Jet signature, 0 gives jfJet3, 1 gives jfJet4 and any other
  // value gives jfNotJet. With the ACE signature, any value of 2 or more gives jfAce.
  const auto version = static_cast<unsigned char>(head[0x14]);
  if (signature == "Standard Jet DB") {
    if (version == 0) return TJetFileKind::jfJet3;
    if (version == 1) return TJetFileKind::jfJet4;
    return TJetFileKind::jfNotJet;
  }
  if (signature == "Standard ACE DB" && version >= 2) return TJetFileKind::jfAce;
  return TJetFileKind::jfNotJet;
}

std::string JetTypeName(TJetType type) {
  switch (type) {
    case TJetType::jtBoolean: return Hu("Igen/nem");
    case TJetType::jtByte: return Hu("Bájt");
    case TJetType::jtInteger: return Hu("Egész");
    case TJetType::jtLongInteger: return Hu("Hosszú egész");
    case TJetType::jtMoney: return Hu("Pénznem");
    case TJetType::jtSingle: return Hu("Egyszeres");
    case TJetType::jtDouble: return Hu("Dupla");
    case TJetType::jtDateTime: return Hu("Dátum/idő");
    case TJetType::jtBinary: return Hu("Bináris");
    case TJetType::jtText: return Hu("Szöveg");
    case TJetType::jtOle: return Hu("OLE objektum");
    case TJetType::jtMemo: return Hu("Feljegyzés");
    case TJetType::jtReplicationId: return Hu("Replikációs azonosító");
    case TJetType::jtNumeric: return Hu("Decimális");
    case TJetType::jtOther: break;
  }
  // jtOther, and any value outside the listed enumerators, gets this fallback name.
  return Hu("ismeretlen");
}
