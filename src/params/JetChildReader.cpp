/*
 * Runs the helper program once per request, within limits on memory, processor time, output size
 * and wall-clock time, and turns its parsed output or its way of ending into the TJetReader
 * answers. Open asks for the table names and keeps them with the path; ReadTable needs a
 * successful Open first. It asks for one table and hands its records to the callback only after
 * the helper has ended. Each failure leaves its text in LastError.
 */
#include "params/JetChildReader.h"

#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>

#include "params/JetWire.h"
#include "platform/BoundedChild.h"
#include "platform/Cp1250.h"

namespace fs = std::filesystem;

std::string JetHelperBesideProgram() {
  std::error_code ec;
  // Reading /proc/self/exe gives the running program's path; when that fails, the bare helper name
  // is returned.
  const fs::path self = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return kJetHelperName;
  const fs::path dir = self.parent_path();
  for (const fs::path& candidate : {dir / kJetHelperName, dir / ".." / "libexec" / "paramdeck" / kJetHelperName})
    if (::access(candidate.c_str(), X_OK) == 0) return candidate.lexically_normal().string();
  // When neither candidate is executable, the path in the program's own folder is returned, and a
  // start failure then names that path.
  return (dir / kJetHelperName).string();
}

namespace {

class TJetChildReader : public TJetReader {
 public:
  explicit TJetChildReader(const TJetChildOptions& options) : options_(options) {
    if (options_.Helper.empty()) options_.Helper = JetHelperBesideProgram();
  }

  bool Open(const std::string& path) override {
    // Closing first means a failed Open leaves the reader closed with no tables, though the new
    // path is kept.
    Close();
    path_ = path;
    TJetWireStream s;
    if (!Run({"tables", path}, s)) return false;
    tables_ = std::move(s.Tables);
    open_ = true;
    return true;
  }

  void Close() override {
    open_ = false;
    tables_.clear();
  }

  std::vector<std::string> Tables() override { return tables_; }

  bool ReadTable(const std::string& table, std::vector<TJetColumn>& columns,
                 const std::function<void(const std::vector<TJetValue>&)>& onRecord) override {
    // Cleared first, so a failure leaves no columns of an earlier table behind.
    columns.clear();
    if (!open_) return Fail(Hu("A Jet-adatbázis nincs megnyitva."));
    TJetWireStream s;
    const bool ok = Run({"read", path_, table}, s);
    // The helper's own refusal after some records (a page it could not read) keeps what came
    // before, as the reader in this process would have delivered it; a helper that died
    // delivers nothing, since nothing it said can be trusted.
    if (ok || s.HasError) {
      columns = std::move(s.Columns);
      for (const auto& record : s.Records) onRecord(record);
    }
    return ok;
  }

  const std::string& LastError() const override { return error_; }

 private:
  bool Fail(const std::string& text) {
    error_ = text;
    return false;
  }
  std::string Damaged(const std::string& how) {
    return Hu("A(z) \"") + Utf8ToCp1250(path_) + Hu("\" állomány sérült vagy nem olvasható Access-adatbázisként: ") +
           how + Hu(". Az állományból semmi sem került át.");
  }

  // Runs the helper on one request; false with the error set unless it answered in full.
  bool Run(const std::vector<std::string>& request, TJetWireStream& s) {
    error_.clear();
    // The limits go before the request, e.g. "--memory-mib 512 --cpu-seconds 10 read <path>
    // <table>" with the default options.
    std::vector<std::string> argv = {options_.Helper, "--memory-mib", std::to_string(options_.MemoryMiB),
                                     "--cpu-seconds", std::to_string(options_.CpuSeconds)};
    argv.insert(argv.end(), request.begin(), request.end());
    const TChildResult r = RunBoundedChild(argv, {options_.OutputBytes, options_.WallClock});
    switch (r.End) {
      case TChildEnd::ceNotStarted:
        return Fail(Hu("Az Access-állományok olvasója (") + Utf8ToCp1250(options_.Helper) +
                    Hu(") nem indítható: ") + Utf8ToCp1250(r.Error) + ".");
      case TChildEnd::ceTimedOut:
        return Fail(Damaged(Hu("az olvasása nem fejeződött be időben")));
      case TChildEnd::ceOutputTooLarge:
        return Fail(Damaged(Hu("az olvasása a megengedettnél több adatot adott")));
      case TChildEnd::ceSignalled:
        // SIGXCPU and SIGKILL are both reported as running over the time limit; any other signal
        // is named by its number.
        return Fail(Damaged(r.Signal == SIGXCPU || r.Signal == SIGKILL
                                ? Hu("az olvasása túllépte az időkorlátot")
                                : Hu("az olvasása összeomlott (jelzés: ") + std::to_string(r.Signal) + ")"));
      case TChildEnd::ceExited:
        break;
    }
    // Parsed into the caller's stream before the checks, so ReadTable can still take the records
    // that came before a refusal.
    s = ParseJetWire(r.Output);
    // An answer that cannot be parsed, a non-zero exit code, or an answer that ends in neither
    // completion nor an error all count as a damaged file, even when a refusal of the helper's own
    // came with them.
    if (s.Malformed || r.ExitCode != 0 || (!s.Done && !s.HasError))
      return Fail(Damaged(Hu("az olvasása hibával ért véget")));
    if (s.HasError) return Fail(s.Error);
    return true;
  }

  TJetChildOptions options_;
  std::string path_;
  bool open_ = false;
  std::vector<std::string> tables_;
  std::string error_;
};

}  // namespace

std::unique_ptr<TJetReader> MakeJetChildReader(const TJetChildOptions& options) {
  return std::make_unique<TJetChildReader>(options);
}
