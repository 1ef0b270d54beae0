/*
 * Builds the about box. A sunken panel holds the 64-pixel program icon at the top left beside the
 * bold version caption and a wrapped one-line description, and an OK button below accepts the
 * dialog. The size is fixed, and the caption text comes from the caller.
 */
#include "app/uNevjegy.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/AppIcon.h"

TfNevjegy::TfNevjegy(const QString& versionCaption, QWidget* parent) : QDialog(parent) {
  setObjectName("fNevjegy");
  setWindowTitle(QString::fromUtf8("Névjegy"));
  setFixedSize(333, 195);

  auto* panel = new QFrame;
  panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  ProgramIcon = new QLabel;
  ProgramIcon->setObjectName("ProgramIcon");
  ProgramIcon->setPixmap(AppIconPixmap(64));
  ProductName = new QLabel(versionCaption);
  ProductName->setObjectName("ProductName");
  QFont bold = ProductName->font();
  bold.setBold(true);
  ProductName->setFont(bold);
  Comments = new QLabel(QString::fromUtf8("Terepi készülékek paramétertábláinak olvasása, írása és tervezése."));
  Comments->setObjectName("Comments");
  Comments->setWordWrap(true);

  auto* texts = new QVBoxLayout;
  texts->addWidget(ProductName);
  texts->addWidget(Comments);
  texts->addStretch();
  auto* inPanel = new QHBoxLayout(panel);
  inPanel->addWidget(ProgramIcon, 0, Qt::AlignTop);
  inPanel->addLayout(texts, 1);

  OKButton = new QPushButton("OK");
  OKButton->setObjectName("OKButton");
  // As the default button, Enter closes the box.
  OKButton->setDefault(true);
  connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(panel, 1);
  layout->addWidget(OKButton, 0, Qt::AlignHCenter);
}
