#include <QAction>
#include <QLabel>

#include "app/SmallWidgets.h"
#include "app/uFleetWindow.h"
#include "app/uFoablak.h"
#include "deviceops/ConnectionPanel.h"
#include "platform/Cp1250.h"
#include "platform/Dialogs.h"
#include "server/ZEBTCPServer.h"

void TfFoablak::menuFleetClick() {
  if (!fFleet) {
    fFleet = std::make_unique<TfFleetWindow>(*this);
    // A close put off for the run is done once the run has ended.
    connect(fFleet.get(), &TfFleetWindow::runningChanged, this, [this](bool running) {
      if (!running && closeAfterFleet_) close();
    });
    // Opened where the user looks first, as the log window is; later it stays where it was put.
    CentreOnScreen(*fFleet);
  }
  fFleet->show();
  fFleet->raise();
  fFleet->activateWindow();
}

void TfFoablak::FleetStarting() {
  if (panel_->IsOpen()) BontasClick();
  server_->SetActive(false);
  fleetRunning_ = true;
  labConnectionLocked->setVisible(true);
  UpdateConnectionControls();
}

void TfFoablak::FleetEnded() {
  fleetRunning_ = false;
  labConnectionLocked->setVisible(false);
  UpdateConnectionControls();
}

bool TfFoablak::FleetMayClose() {
  if (!fFleet || !fFleet->Running()) return true;
  if (closeAfterFleet_) return false;
  if (services_.dialogs.Question(TMessageKind::mkConfirmation,
                                 Hu("Flottaművelet fut. Leállítja, és kilép?\n(Ami eddig történt, a tárolófájlban marad.)"),
                                 TQuestionButtons::qbYesNo) != TAnswer::ansYes)
    return false;
  // The devices in progress end their step first; the window closes when the run has ended.
  closeAfterFleet_ = true;
  fFleet->StopOperation();
  return !fFleet->Running();
}
