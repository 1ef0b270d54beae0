#pragma once

class TobjCont;
class TParamGrid;

// The bare five-letter commands of the button panel. Their end is heard through the
// engine's OnRead (the LED lights); a failed command is not reported.
enum class TDeviceCommand { dcIdentify, dcRestart, dcReloadParameters };

// "CSYSI", "CSYRS", "CSYRP".
const char* DeviceCommandText(TDeviceCommand command);

// Sends the command to the current device address, asking for an acknowledgement.
void SendDeviceCommand(TobjCont& obj, TDeviceCommand command);

inline void CSYSIKuldeseClick(TobjCont& obj) { SendDeviceCommand(obj, TDeviceCommand::dcIdentify); }
inline void UjraButtClick(TobjCont& obj) { SendDeviceCommand(obj, TDeviceCommand::dcRestart); }
inline void ParamUjraButtClick(TobjCont& obj) { SendDeviceCommand(obj, TDeviceCommand::dcReloadParameters); }

// "Alapértékek beállítása": every row's default value becomes its current value in the
// grid; nothing is sent and the image waits for the next GridToImage.
void buttSetDefaultForAllClick(TParamGrid& grid);
