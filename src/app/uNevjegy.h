#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

// The about box "Névjegy": the program's icon, its version caption and one line about it.
class TfNevjegy : public QDialog {
  Q_OBJECT
 public:
  TfNevjegy(const QString& versionCaption, QWidget* parent);

  QLabel* ProgramIcon = nullptr;
  QLabel* ProductName = nullptr;
  QLabel* Comments = nullptr;
  QPushButton* OKButton = nullptr;
};
