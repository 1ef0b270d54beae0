#pragma once

// The device operations against the simulated device in virtual time: the controller's
// engine on an in-memory TCP link, the parameter model, and a window that records what it
// was told and answers what it is asked.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/Bytes.h"
#include "support/Frames.h"
#include "deviceops/ConnectionPanel.h"
#include "deviceops/DeviceOpOptions.h"
#include "deviceops/DeviceWindow.h"
#include "deviceops/ObjController.h"
#include "devsim/lib/SimulatedDevice.h"
#include "params/ParamModel.h"
#include "platform/Cp1250.h"
#include "platform/MemoryPort.h"
#include "platform/VirtualTime.h"
#include "protocol/ZEBProtocol.h"

namespace devops_test {

using testsupport::Bytes;

// A window played by the test.
class TScriptedWindow : public TDeviceWindow {
 public:
  void ShowMessage(const std::string& text) override { messages.push_back(Cp1250ToUtf8(text)); }
  void LogAndShowMessage(const std::string& text) override { messages.push_back(Cp1250ToUtf8(text)); }
  bool AskYesCancel(const std::string& text) override {
    questions.push_back(Cp1250ToUtf8(text));
    return answerYes;
  }
  void ShowProgress(const std::string& label, TProgressMode mode, bool abortVisible) override {
    progressShown = true;
    progressMode = mode;
    abortButtonVisible = abortVisible;
    abort = false;
    SetProgressLabel(label);
  }
  void SetProgressLabel(const std::string& label) override {
    labels.push_back(Cp1250ToUtf8(label));
    if (OnLabel) OnLabel(labels.back());
  }
  void SetAbortButtonVisible(bool visible) override { abortButtonVisible = visible; }
  void CloseProgress() override { progressShown = false; }
  bool AbortRequested() const override { return abort; }
  void SetLedLit(bool lit) override { led = lit; }
  bool LedLit() const override { return led; }
  void EnableDeviceButtons() override { buttonsEnabled = led; }
  void DisableDeviceButtons() override { buttonsEnabled = false; }
  bool DesignerVisible() const override { return designer; }
  std::string DeviceAddressText() const override { return Utf8ToCp1250(address); }

  std::vector<std::string> messages, questions, labels;
  std::function<void(const std::string&)> OnLabel;
  bool answerYes = true;
  bool progressShown = false;
  TProgressMode progressMode = TProgressMode::pmModeless;
  bool abortButtonVisible = true;
  bool abort = false;
  bool led = false;
  bool buttonsEnabled = false;
  bool designer = false;
  std::string address = "1";
};

struct TNoMessages : TParamMessages {
  std::vector<std::string> shown;
  void LogToWindow(const std::string&) override {}
  void ShowInfo(const std::string& text) override { shown.push_back(Cp1250ToUtf8(text)); }
  void ShowError(const std::string& text) override { shown.push_back(Cp1250ToUtf8(text)); }
};

// One request the device received.
struct TDeviceRequest {
  uint64_t at = 0;
  uint32_t dest = 0;
  std::string payload;
  std::string Command() const { return payload.substr(0, 5); }
  int Address() const { return payload.size() < 7 ? -1 : uint8_t(payload[5]) | uint8_t(payload[6]) << 8; }
  int Size() const { return payload.size() < 8 ? -1 : uint8_t(payload[7]); }
  std::string Data() const { return payload.size() <= 8 ? std::string() : payload.substr(8); }
};

struct TRow {
  int cim;
  int meret;
  std::string tipus;
  std::string leiras;
};

class DeviceOpsTest : public ::testing::Test {
 protected:
  DeviceOpsTest() {
    ports.OnCreate = [this](MemoryPort& p) {
      port = &p;
      p.OnPeerReceive = [this](const std::string& b) { FromEngine(b); };
      p.OnPeerClosed = [this] { device.ResetLink(); };
    };
    device.OnSend = [this](const std::string& b) {
      if (port) port->PeerSend(b);
    };
    for (size_t i = 0; i < device.Image().size(); ++i) device.Image()[i] = static_cast<char>((i * 7 + 3) & 0xFF);
    model.BuildParamGridColumns();
  }

  // The panel opens a TCP link to the device and the engine comes up.
  void Connect() {
    panel.SetField(TPanelField::pfHost, "device");
    panel.SetField(TPanelField::pfPort, "1001");
    panel.SetField(TPanelField::pfAddress, window.address);
    panel.KapcsolodasClick();
    vt.Advance(0);
    ASSERT_TRUE(obj.Comms().Connected());
    obj.Comms().Randomize(3);
  }

  // Until the panel's "CSYSI", one second after opening, has ended.
  void PassIdentification() {
    vt.Advance(TConnectionPanel::kCommTryMs);
    ASSERT_TRUE(vt.RunUntil([&] { return obj.Comms().QueueCount() == 0; }, 5000));
  }

  // Rows as the database would load them; the grid is then sorted by address by the first
  // conversion, as after opening.
  void AddRows(const std::vector<TRow>& rows) {
    TParamGrid& g = model.ParamGrid;
    g.BeginUpdate();
    for (const auto& r : rows) {
      const int i = g.AddRow();
      g.SetCellInt(colParam_ID, i, i + 1);
      g.SetCellInt(colCim, i, r.cim);
      g.SetCellInt(colMeret, i, r.meret);
      g.SetCell(colTipus, i, Utf8ToCp1250(r.tipus));
      g.SetCell(colLeiras, i, Utf8ToCp1250(r.leiras));
    }
    g.EndUpdate();
    model.ClearImage();
  }
  int RowAt(int cim) const {
    for (int r = 0; r < model.ParamGrid.RowCount(); ++r)
      if (model.ParamGrid.CellInt(colCim, r) == cim) return r;
    return -1;
  }
  void Select(int cim) { model.ParamGrid.SelectCell(colBeallitott_ertek, RowAt(cim)); }
  std::string Current(int cim) const { return model.ParamGrid.Cell(colAktualis_ertek, RowAt(cim)); }
  std::string DeviceBytes(int address, int n) const { return device.Image().substr(address, n); }

  // Requests the device got (acknowledgements left out), in order.
  std::vector<TDeviceRequest> Requests(const std::string& command = {}) const {
    std::vector<TDeviceRequest> out;
    for (const auto& r : requests)
      if (command.empty() || r.Command() == command) out.push_back(r);
    return out;
  }

  // The addresses of the single-parameter writes the device got, in order.
  std::vector<int> WrittenAddresses() const {
    std::vector<int> a;
    for (const auto& r : Requests("CSYWE")) a.push_back(r.Address());
    return a;
  }

  bool RunUntil(const std::function<bool()>& done, uint64_t maxMs = 120000) { return vt.RunUntil(done, maxMs); }

  // When set, the test answers requests itself: the function gets the payload and returns
  // the answer's payload (nothing: the device serves the request as usual).
  std::function<std::optional<std::string>(const TDeviceRequest&)> answerInstead;

  VirtualTime vt;
  MemoryPortFactory ports{vt, vt};
  MemoryPort* port = nullptr;
  SimulatedDevice device{vt, vt};
  TScriptedWindow window;
  // What the test's operations start with.
  TDeviceOpOptions options;
  TfDM dm;
  TNoMessages paramMessages;
  TParamModel model{dm, paramMessages};
  TobjCont obj{vt, vt, &ports, window};
  TConnectionPanel panel{obj, nullptr, vt};
  std::vector<TDeviceRequest> requests;

 private:
  void FromEngine(const std::string& bytes) {
    rx_ += bytes;
    for (std::string frame; !(frame = codec_.ExtractFrame(rx_)).empty();) {
      const TZEBDecoded d = codec_.DecodeFrame(frame);
      if (d.Result != TDecodeResult::Ok || d.Header.Info == TInfo::pozitiv_nyugta) continue;
      TDeviceRequest r{vt.ElapsedMs(), d.Header.Cimzett, d.Payload};
      requests.push_back(r);
      if (answerInstead) {
        if (auto answer = answerInstead(r)) {
          Reply(std::string(), TInfo::pozitiv_nyugta, d.Header.CsomagSorszam);
          Reply(*answer, TInfo::nem_kerek_nyugtat, d.Header.CsomagSorszam);
          continue;
        }
      }
      device.Receive(frame);
    }
  }
  void Reply(const std::string& payload, TInfo info, uint8_t serial) {
    port->PeerSend(testsupport::EncodeFrame(testsupport::FrameHeader(ZEB_PC_ADDRESS, device.Address(), serial, info),
                                            payload));
  }

  std::string rx_;
  TZEBProtocol codec_ = [] {
    TZEBProtocol c;
    c.ZEBMode = TZEBMode::PMDecodeBothEncodeZEB;
    return c;
  }();
};

}  // namespace devops_test
