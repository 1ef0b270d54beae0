#include "app/uFejlesztoi.h"

#include <QCloseEvent>
#include <QFontDatabase>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>
#include <climits>

#include "app/SmallWidgets.h"
#include "deviceops/Application.h"

namespace {

QString U(const char* utf8) { return QString::fromUtf8(utf8); }

// Each time it appears, a memo shows its newest lines from their start, where the time stamps
// are. Left to itself it would show its own cursor, which follows the appended lines to the
// end of the last one: a memo that does not wrap opened scrolled to the right, its lines' starts
// out of sight, and one that was hidden while lines came kept showing the old ones.
class TLogMemo : public QPlainTextEdit {
 protected:
  void showEvent(QShowEvent* event) override {
    QPlainTextEdit::showEvent(event);
    horizontalScrollBar()->setValue(horizontalScrollBar()->minimum());
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
  }
};

QPlainTextEdit* NewLogMemo(const char* name, bool wrap) {
  auto* memo = new TLogMemo;
  memo->setObjectName(name);
  memo->setReadOnly(true);
  memo->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  memo->setLineWrapMode(wrap ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
  memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  return memo;
}

// A memo with its "Ablak törlése" button under it.
QWidget* LogPage(QPlainTextEdit* memo, QPushButton*& clear, const char* buttonName) {
  auto* page = new QWidget;
  auto* box = new QVBoxLayout(page);
  box->addWidget(memo);
  clear = new QPushButton(U("Ablak törlése"));
  clear->setObjectName(buttonName);
  box->addWidget(clear, 0, Qt::AlignLeft);
  QObject::connect(clear, &QPushButton::clicked, memo, &QPlainTextEdit::clear);
  return page;
}

QSpinBox* NewUnlimitedSpin(const char* name) {
  auto* spin = new QSpinBox;
  spin->setObjectName(name);
  spin->setRange(INT_MIN, INT_MAX);
  spin->setValue(0);
  return spin;
}

}  // namespace

TfFejlesztoi::TfFejlesztoi(TApplication& app, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint),
      memoData(NewLogMemo("memoData", false)),
      memoComm(NewLogMemo("memoComm", true)),
      app_(app),
      commView_(*memoComm) {
  setObjectName("fFejlesztoi");
  setWindowTitle(U("Naplózóablak"));
  resize(705, 417);
  setMinimumSize(130, 50);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(BuildLogTabs(), 1);
  layout->addWidget(BuildTimeouts());

  dataView_ = std::make_unique<TPlainTextLogView>(*memoData);
  app_.LogWriter().Memo = dataView_.get();
  app_.OnTimeoutsChange = [this] { ShowTimeouts(); };
  ShowTimeouts();
  for (QSpinBox* box : {edReadTimeout, edWriteTimeout, edRepeat})
    connect(box, &QSpinBox::valueChanged, this, &TfFejlesztoi::TimeoutEdited);
}

void TfFejlesztoi::setVisible(bool visible) {
  if (visible && !placed_) {
    placed_ = true;
    CentreOnScreen(*this);
  }
  QWidget::setVisible(visible);
}

TfFejlesztoi::~TfFejlesztoi() {
  app_.OnTimeoutsChange = nullptr;
  app_.LogWriter().Memo = nullptr;
}

QWidget* TfFejlesztoi::BuildLogTabs() {
  pcLogs = new QTabWidget;
  pcLogs->setObjectName("pcLogs");
  pcLogs->addTab(LogPage(memoData, buttClearData, "buttClearData"), U("Adatnapló"));
  pcLogs->addTab(LogPage(memoComm, buttClearComm, "buttClearComm"), U("Kommunikációs napló"));
  pcLogs->setCurrentIndex(1);
  return pcLogs;
}

QWidget* TfFejlesztoi::BuildTimeouts() {
  auto* strip = new QWidget;
  auto* row = new QHBoxLayout(strip);

  auto* fields = new QFormLayout;
  edReadTimeout = NewUnlimitedSpin("edReadTimeout");
  edWriteTimeout = NewUnlimitedSpin("edWriteTimeout");
  edRepeat = NewUnlimitedSpin("edRepeat");
  fields->addRow(U("EEPROM-olvasási válaszidő:"), edReadTimeout);
  fields->addRow(U("EEPROM-írási válaszidő:"), edWriteTimeout);
  fields->addRow(U("Ismétlés:"), edRepeat);
  auto* buttons = new QHBoxLayout;
  buttDefaults = new QPushButton(U("Alapértékek"));
  buttDefaults->setObjectName("buttDefaults");
  buttSaveToIni = new QPushButton(U("Mentés az inibe"));
  buttSaveToIni->setObjectName("buttSaveToIni");
  buttons->addWidget(buttDefaults);
  buttons->addWidget(buttSaveToIni);
  fields->addRow(buttons);
  row->addLayout(fields);

  auto* help = new QLabel(
      U("Ezek a paraméterek szabják meg (ms-ban), hogy mennyi ideig várjon a program válaszra az EEPROM-olvasó "
        "ill. -író parancsok elküldése után. Ha a kommunikáció gyakran megszakad paramétertábla olvasása vagy "
        "írása közben, akkor adjunk meg nagyobb értékeket."));
  help->setObjectName("labHelp");
  help->setWordWrap(true);
  row->addWidget(help, 1);

  connect(buttDefaults, &QPushButton::clicked, this, &TfFejlesztoi::buttDefaultsClick);
  connect(buttSaveToIni, &QPushButton::clicked, this, &TfFejlesztoi::buttSaveToIniClick);
  return strip;
}

void TfFejlesztoi::ShowTimeouts() {
  // A box the user is typing in already shows the value; setting it again would rewrite its text.
  if (showingTimeouts_) return;
  showingTimeouts_ = true;
  const TEepromTimeouts& t = app_.Timeouts();
  edReadTimeout->setValue(t.ReadEeprom);
  edWriteTimeout->setValue(t.WriteEeprom);
  edRepeat->setValue(t.Repeat);
  showingTimeouts_ = false;
}

void TfFejlesztoi::TimeoutEdited() {
  if (showingTimeouts_) return;
  showingTimeouts_ = true;
  app_.SetTimeouts({edReadTimeout->value(), edWriteTimeout->value(), edRepeat->value()});
  showingTimeouts_ = false;
}

void TfFejlesztoi::buttDefaultsClick() { app_.SetTimeouts(TEepromTimeouts{}); }

void TfFejlesztoi::buttSaveToIniClick() {
  const std::filesystem::path ini = CurrentDatabaseIni ? CurrentDatabaseIni() : std::filesystem::path();
  // Without a database there is no companion file; a bare ".INI" in the working folder
  // would be nobody's.
  if (ini.empty()) return;
  app_.SaveTimeouts(ini);
}

void TfFejlesztoi::closeEvent(QCloseEvent* event) {
  QWidget::closeEvent(event);
  emit closed();
}
