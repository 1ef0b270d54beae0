/*
 * Decides which database file to open for a given path. Anything whose header is not Jet is
 * returned unchanged, and a Jet 3 file is refused. A Jet 4 or ACE file is offered for conversion
 * into a new database under a free name beside it. Each outcome is logged to the window; refusals
 * and failures are also shown in a dialog, and after a conversion the new file's path becomes the
 * answer.
 */
#include "params/JetOpen.h"

#include "params/JetImport.h"
#include "params/ParamMessages.h"
#include "platform/Cp1250.h"
#include "platform/Dialogs.h"

namespace {

// Puts the path, passed through Utf8ToCp1250, between double quotes so it can be joined into the
// code page 1250 messages built here.
std::string Quoted(const std::string& path) { return Hu("\"") + Utf8ToCp1250(path) + Hu("\""); }

std::string FormatName(TJetFileKind kind) {
  switch (kind) {
    case TJetFileKind::jfJet3: return Hu("Access 97 (Jet 3)");
    case TJetFileKind::jfJet4: return Hu("Access 2000-2003 (Jet 4.0)");
    case TJetFileKind::jfAce: return Hu("Access 2007 vagy újabb (ACE)");
    case TJetFileKind::jfNotJet: break;
  }
  // Reached only for jfNotJet, which DatabaseToOpen has already returned on before it names a
  // format.
  return {};
}

}  // namespace

std::optional<std::string> DatabaseToOpen(const std::string& path, TDialogs& dialogs, TParamMessages& messages,
                                          TJetReader& reader) {
  const TJetFileKind kind = JetFileKind(path);
  // A missing or too-short file also reads as jfNotJet, so its path passes through unchanged.
  if (kind == TJetFileKind::jfNotJet) return path;

  const std::string head = Hu("A(z) ") + Quoted(path) + Hu(" régi, ") + FormatName(kind) +
                           Hu(" formátumú adatbázis, ezt a program ebben a formában nem tudja megnyitni.");
  // The header line is logged before any dialog, so the window keeps it whatever the user answers.
  messages.LogToWindow(head);
  // libmdb reads only Jet 4.0 and later; offering what cannot succeed would only waste a
  // click.
  if (kind == TJetFileKind::jfJet3) {
    dialogs.Message(TMessageKind::mkError,
                    head + Hu(" Csak Jet 4.0 (Access 2000) vagy újabb formátumú adatbázis alakítható át; "
                              "mentse el Accessben újabb formátumban, és nyissa meg azt."));
    return std::nullopt;
  }

  const std::string target = JetConvertedPath(path);
  if (target.empty()) {
    dialogs.Message(TMessageKind::mkError,
                    head + Hu(" Az átalakításhoz nem található szabad állománynév mellette; "
                              "nevezze át vagy helyezze át az állományt."));
    return std::nullopt;
  }
  const std::string question =
      head + Hu("\n\nÁtalakítja új paraméter-adatbázissá? Az új állomány: ") + Quoted(target) +
      Hu(" (a társított .INI állomány is átmásolódik mellé, ha van). Az eredeti állomány nem változik.");
  // Any answer other than Yes counts as declining, and nothing is written.
  if (dialogs.Question(TMessageKind::mkConfirmation, question, TQuestionButtons::qbYesNo) != TAnswer::ansYes) {
    messages.LogToWindow(Hu("Az átalakítás elmaradt."));
    return std::nullopt;
  }

  const TJetImportResult r = ImportJetDatabase(reader, path, target);
  if (!r.Ok) {
    messages.LogToWindow(Hu("Az átalakítás nem sikerült: ") + r.Error);
    dialogs.Message(TMessageKind::mkError, Hu("Az átalakítás nem sikerült. ") + r.Error);
    return std::nullopt;
  }
  messages.LogToWindow(Hu("A(z) ") + Quoted(path) + Hu(" átalakítva: ") + std::to_string(r.Records) +
                       Hu(" rekord átmásolva ide: ") + Quoted(target) +
                       (r.IniCopied ? Hu(", a társított .INI állománnyal együtt.") : Hu(".")));
  return target;
}
