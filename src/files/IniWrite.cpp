/*
 * Runs the caller's writes inside one update of the INI file, refusing a symbolic link at the
 * path, and shows the first failure as an error naming the file.
 */
#include "files/IniWrite.h"

#include "files/FileText.h"
#include "params/ParamMessages.h"
#include "platform/Cp1250.h"
#include "platform/IniFile.h"

bool WriteIniFile(const std::filesystem::path& path, TParamMessages& messages,
                  const std::function<bool(IniFile& ini)>& writes) {
  IniFile ini(path);
  ini.SetLinkPolicy(TLinkPolicy::lpRefuse);
  ini.BeginUpdate();
  bool ok = writes(ini);
  std::string why = ok ? std::string() : ini.ErrorText();
  // The failed write's own reason is kept first; EndUpdate's error is used only when every write
  // succeeded.
  if (!ini.EndUpdate() && ok) {
    ok = false;
    why = ini.ErrorText();
  }
  if (!ok)
    messages.ShowError(Hu("Nem sikerült menteni a(z) \"") + PathText(path) + Hu("\" fájlt: ") + Utf8ToCp1250(why));
  return ok;
}
