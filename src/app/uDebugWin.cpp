/*
 * Builds the developer tool window, which stays above other windows. It holds a label, a disabled
 * hardware combo box and a grid of buttons, of which only ClrColumns acts, by calling
 * OnClearColumns when it is set. Closing the window emits closed after the base close handling.
 */
#include "app/uDebugWin.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

TfDebugWin::TfDebugWin(QWidget* parent) : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint) {
  setObjectName("fDebugWin");
  setWindowTitle(QString::fromUtf8("Fejlesztői ablak"));

  auto* grid = new QGridLayout(this);
  grid->addWidget(new QLabel(QString::fromUtf8("Válassza ki a hardver típusát:")), 0, 0, 1, 2);
  cbHardware = new QComboBox;
  cbHardware->setObjectName("cbHardware");
  cbHardware->setEnabled(false);
  grid->addWidget(cbHardware, 1, 0, 1, 2);

  ClrColumns = new QPushButton("ClrColumns");
  ClrColumns->setObjectName("ClrColumns");
  connect(ClrColumns, &QPushButton::clicked, this, [this] {
    // While no handler is set, the button does nothing.
    if (OnClearColumns) OnClearColumns();
  });
  grid->addWidget(ClrColumns, 2, 0);
  // Buttons without an action, kept for the layout developers know.
  const char* idle[] = {"Csuk-nyit", "InitColumns", "Grid2DataTable", "DataTable2Grid", "Megnyitás...", "Mentés...",
                        "Új..."};
  int cell = 3;
  for (const char* caption : idle) {
    grid->addWidget(new QPushButton(QString::fromUtf8(caption)), cell / 2, cell % 2);
    ++cell;
  }
}

void TfDebugWin::closeEvent(QCloseEvent* event) {
  QWidget::closeEvent(event);
  emit closed();
}
