/*
 * Applies the desktop program's fixed engine settings: the request flags, the log switches for raw
 * bytes and all packets, NoEffect.Pollingolo off, and ZEB mode PMDecodeBothEncodeZEB.
 */
#include "comms/DesktopEngine.h"

#include "comms/ZEBComms.h"

void ConfigureAsDesktop(TZEBComms& comms) {
  comms.Requests.Enable_ASYER = true;
  comms.Requests.LoosePckIDCheck = true;
  comms.Requests.Nyugtazas = true;
  comms.Requests.Nyugtat_is_jelezze = true;
  comms.Logging.Log_Raw_Data = true;
  comms.Logging.Log_All_Packages = true;
  comms.Logging.Log_Printable_Raw = true;
  comms.NoEffect.Pollingolo = false;
  comms.SetZEBMode(TZEBMode::PMDecodeBothEncodeZEB);
}
