/*
 * Maps the button panel's commands to their texts and sends them through the controller. It also
 * copies each grid row's default into its current value.
 */
#include "deviceops/DeviceCommands.h"

#include "deviceops/ObjController.h"
#include "params/ParamGrid.h"
#include "params/ParamGridColumns.h"

const char* DeviceCommandText(TDeviceCommand command) {
  switch (command) {
    case TDeviceCommand::dcIdentify:
      return "CSYSI";
    case TDeviceCommand::dcRestart:
      return "CSYRS";
    case TDeviceCommand::dcReloadParameters:
      return "CSYRP";
  }
  return "";
}

void SendDeviceCommand(TobjCont& obj, TDeviceCommand command) {
  // With an unusable address nothing is sent; the refusal message has already been shown.
  if (const std::optional<uint32_t> address = obj.UsableDeviceAddress())
    obj.Comms().SendCommand(DeviceCommandText(command), true, *address);
}

void buttSetDefaultForAllClick(TParamGrid& grid) {
  for (int r = 0; r < grid.RowCount(); ++r) grid.SetCell(colAktualis_ertek, r, grid.Cell(colAlapertek, r));
}
