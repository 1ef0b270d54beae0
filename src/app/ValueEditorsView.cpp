/*
 * Builds the value editor's widgets into an existing tab control and keeps them in step with
 * TValueEditors both ways. The constructor creates the two grids over their models, fills or
 * completes the seven pages and registers Show as the editor's OnViewChange callback; the
 * destructor clears it. Show then redraws only the part the editor names. Edits go the other way:
 * textChanged connections call the editor's NumberEdChange and str_Change. Since setText on the
 * string boxes also emits textChanged, redrawing them reports their shown text back to the editor.
 */
#include "app/ValueEditorsView.h"

#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTableView>
#include <QValidator>
#include <QVBoxLayout>

#include "app/EditorGridModels.h"
#include "app/NumberEdit.h"
#include "platform/qt/QtText.h"

namespace {

// Limits what the user types to a length without cutting a longer text that was set: the
// box's text is set from the row as it is, and only growing beyond the limit is refused.
class TTypedLengthLimit : public QValidator {
 public:
  // The validator belongs to the edit. It records the shown length after each text change, so a
  // set text longer than the limit stays and may shrink, but may not grow.
  TTypedLengthLimit(QLineEdit* edit, const int& limit) : QValidator(edit), limit_(limit) {
    connect(edit, &QLineEdit::textChanged, this, [this](const QString& t) { shownLength_ = t.size(); });
  }
  State validate(QString& input, int&) const override {
    // With a limit of 5 and a shown text of 8 characters, typing a ninth is refused, while
    // deleting down to 7 is accepted and 7 becomes the length to beat. A limit of 0 or less
    // accepts anything.
    if (limit_ > 0 && input.size() > limit_ && input.size() > shownLength_) return Invalid;
    return Acceptable;
  }

 private:
  // Refers to the view's strActLimit_ and is read at each validation, so ShowStrings changes the
  // limit in place.
  const int& limit_;
  qsizetype shownLength_ = 0;
};

void SetBase(QWidget* w, const QColor& color) {
  QPalette p = w->palette();
  p.setColor(QPalette::Base, color);
  w->setPalette(p);
}

void SetBold(QWidget* w) {
  QFont f = w->font();
  f.setBold(true);
  w->setFont(f);
}

// Object names for the pages the constructor has to add, in TEditorTab order.
const char* const kTabNames[kEditorTabCount] = {"tsBitField", "tsByte", "tsWord", "tsLWord",
                                                "tsStr",      "tsByteArr", "tsStrArr"};

}  // namespace

QColor TValueEditorsView::Cream() { return QColor(255, 251, 240); }
// The button colour of the tab control's palette, so the definition boxes take the control face
// colour.
QColor TValueEditorsView::Grey() const { return tabs_->palette().color(QPalette::Button); }

TValueEditorsView::TValueEditorsView(TValueEditors& editors, QTabWidget* tabs, QPlainTextEdit* memo, QObject* parent)
    : QObject(parent),
      editors_(editors),
      tabs_(tabs),
      bitModel_(new TBitFieldModel(editors, this)),
      byteModel_(new TByteArrModel(editors, this)),
      memo_(memo) {
  // The grids are built before the loop, which places them on their pages.
  bitfield_ = BuildGrid(bitModel_);
  bitfield_->setObjectName("bitfield");
  bytearr_ = BuildGrid(byteModel_);
  bytearr_->setObjectName("bytearr");
  bytearr_->setColumnWidth(static_cast<int>(TByteColumn::colNum), 16);

  for (int i = 0; i < kEditorTabCount; ++i) {
    // Pages the tab control lacks are added with their titles. Existing pages are reused, and each
    // gets a new layout below, which is why they must have none yet.
    if (i >= tabs_->count()) {
      auto* page = new QWidget;
      page->setObjectName(kTabNames[i]);
      tabs_->addTab(page, Cp1250ToQString(EditorTabTitles()[i]));
    }
    QWidget* page = tabs_->widget(i);
    pages_[i] = page;
    const auto tab = static_cast<TEditorTab>(i);
    switch (tab) {
      case TEditorTab::Byte:
      case TEditorTab::Word:
      case TEditorTab::LWord:
        BuildNumberTab(page, tab);
        break;
      case TEditorTab::Str:
        BuildStringTab(page);
        break;
      case TEditorTab::BitField:
        (new QVBoxLayout(page))->addWidget(bitfield_);
        break;
      case TEditorTab::ByteArr:
        (new QVBoxLayout(page))->addWidget(bytearr_);
        break;
      case TEditorTab::StrArr:
        break;
    }
  }
  // The string-array tab gets no controls and starts hidden.
  tabs_->setTabVisible(static_cast<int>(TEditorTab::StrArr), false);

  connect(bitfield_->selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this](const QModelIndex& current) {
            // Moving the bit grid's current cell tells the editor which column and row are chosen.
            if (current.isValid()) editors_.bitfieldSelectCell(static_cast<TBitColumn>(current.column()), current.row());
          });
  // A tick does not move the view's current cell; the grid selects the ticked bit all the
  // same, so that the memo names it.
  connect(bitModel_, &TEditorGridModel::cellEdited, bitfield_,
          [this](const QModelIndex& index) { bitfield_->setCurrentIndex(index); });
  // From here on, the editor calls Show for each part that changed; the destructor clears this so
  // a destroyed view is never called.
  editors_.OnViewChange = [this](TEditorPart part) { Show(part); };
  // The first ShowMode sets the read-only and visible states of the controls just built.
  ShowMode();
}

TValueEditorsView::~TValueEditorsView() { editors_.OnViewChange = nullptr; }

// One whole row is selected at a time, columns cannot be reordered and there is no row header; the
// cream base matches the current-value boxes.
QTableView* TValueEditorsView::BuildGrid(QAbstractItemModel* model) {
  auto* view = new QTableView;
  view->setModel(model);
  view->setSelectionBehavior(QAbstractItemView::SelectRows);
  view->setSelectionMode(QAbstractItemView::SingleSelection);
  view->horizontalHeader()->setSectionsMovable(false);
  view->verticalHeader()->hide();
  SetBase(view, Cream());
  return view;
}

void TValueEditorsView::BuildNumberTab(QWidget* page, TEditorTab tab) {
  auto* layout = new QVBoxLayout(page);
  for (int k = 0; k < kNumberFieldCount; ++k) {
    const auto field = static_cast<TNumberField>(k);
    const TNumberFieldDef& def = NumberFieldDef(field);
    // Each number field goes on the tab its definition names; numbers_ is indexed by field number,
    // not by position on the page.
    if (def.Tab != tab) continue;
    auto* edit = new TNumberEdit(page);
    edit->setObjectName(QString::fromUtf8(def.Name.data(), static_cast<int>(def.Name.size())));
    edit->EditLabel()->setText(QString::fromUtf8(def.LabelUtf8.data(), static_cast<int>(def.LabelUtf8.size())));
    TNumberText& n = edit->Number();
    // Twelve digits, no decimals, a no-break space between thousands and a comma for decimals:
    // 1234567 shows as 1 234 567.
    n.SetWholeLen(12);
    n.SetDecimalLen(0);
    n.SetThousandSeparator(u'\u00A0');
    n.SetDecimalSeparator(u',');
    n.BeepOnError = false;
    n.AutoSelectOnClick = false;
    // Only the current-value column is cream, bold and centred; the definition columns take the
    // grey control face.
    if (def.Column == TValueColumn::Aktualis_ertek) {
      SetBase(edit, Cream());
      SetBold(edit);
      edit->setAlignment(Qt::AlignCenter);
    } else {
      SetBase(edit, Grey());
    }
    layout->addWidget(edit->EditLabel());
    layout->addWidget(edit);
    // Each text change hands the edit's value to the editor for that field.
    connect(edit, &QLineEdit::textChanged, this, [this, field, edit] { editors_.NumberEdChange(field, edit->Value()); });
    numbers_[k] = edit;
  }
  layout->addStretch();
}

void TValueEditorsView::BuildStringTab(QWidget* page) {
  auto* layout = new QVBoxLayout(page);
  // The default-value box comes first, then the current-value box, on the same page.
  for (TStrField field : {TStrField::str_def, TStrField::str_act}) {
    const bool act = field == TStrField::str_act;
    auto* label = new QLabel(QString::fromUtf8(act ? "Aktuális érték:" : "Alapbeállítás:"), page);
    auto* edit = new QLineEdit(page);
    label->setBuddy(edit);
    edit->setObjectName(act ? "str_act" : "str_def");
    if (act) {
      SetBase(edit, Cream());
      SetBold(edit);
      // Only the current-value box has a length limit, read through strActLimit_.
      edit->setValidator(new TTypedLengthLimit(edit, strActLimit_));
      strAct_ = edit;
      strActLabel_ = label;
    } else {
      SetBase(edit, Grey());
      strDef_ = edit;
    }
    layout->addWidget(label);
    layout->addWidget(edit);
    connect(edit, &QLineEdit::textChanged, this,
            [this, field](const QString& text) { editors_.str_Change(field, QStringToCp1250(text)); });
  }
  layout->addStretch();
}

void TValueEditorsView::Show(TEditorPart part) {
  switch (part) {
    case TEditorPart::Tabs:
      return ShowTabs();
    case TEditorPart::Caption:
      for (int i = 0; i < kEditorTabCount; ++i)
        tabs_->setTabText(i, Cp1250ToQString(editors_.TabCaption(static_cast<TEditorTab>(i))));
      return;
    case TEditorPart::Memo:
      memo_->setPlainText(Cp1250ToQString(editors_.LeirasMemo()));
      return;
    case TEditorPart::Numbers:
      return ShowNumbers();
    case TEditorPart::Strings:
      return ShowStrings();
    case TEditorPart::BitRows:
      return bitModel_->Reload();
    case TEditorPart::ByteRows:
      return byteModel_->Reload();
    case TEditorPart::Mode:
      return ShowMode();
  }
}

void TValueEditorsView::ShowTabs() {
  const int visible = editors_.VisibleTab();
  // A negative index means no tab is chosen, and the tabs are left as they are.
  if (visible < 0) return;
  // The chosen tab is shown and made current before the others are hidden, so the current tab is
  // never one being hidden.
  tabs_->setTabVisible(visible, true);
  tabs_->setCurrentIndex(visible);
  for (int i = 0; i < kEditorTabCount; ++i)
    if (i != visible) tabs_->setTabVisible(i, false);
}

void TValueEditorsView::ShowNumbers() {
  for (int k = 0; k < kNumberFieldCount; ++k) {
    const auto field = static_cast<TNumberField>(k);
    // Values and enabled states are set for every number field, whichever tab it is on.
    numbers_[k]->SetValue(editors_.NumberValue(field));
    numbers_[k]->setEnabled(editors_.NumberEnabled(field));
  }
}

void TValueEditorsView::ShowStrings() {
  strDef_->setText(Cp1250ToQString(editors_.StrText(TStrField::str_def)));
  // The text from the row is shown whole, and the limit applies from there.
  strActLimit_ = 0;
  strAct_->setText(Cp1250ToQString(editors_.StrText(TStrField::str_act)));
  strActLimit_ = editors_.StrActMaxLength();
}

void TValueEditorsView::ShowMode() {
  for (int k = 0; k < kNumberFieldCount; ++k) {
    const auto field = static_cast<TNumberField>(k);
    numbers_[k]->setReadOnly(editors_.NumberReadOnly(field));
    numbers_[k]->setVisible(editors_.NumberVisible(field));
  }
  strDef_->setReadOnly(editors_.StrReadOnly(TStrField::str_def));
  // The current-value string box and its label are shown or hidden together.
  strAct_->setVisible(editors_.StrVisible(TStrField::str_act));
  strActLabel_->setVisible(editors_.StrVisible(TStrField::str_act));
  // The current-value columns of both grids are hidden as the editor says, and then both models
  // are told the mode changed.
  bitfield_->setColumnHidden(static_cast<int>(TBitColumn::colBitAct),
                             !editors_.BitColumnVisible(TBitColumn::colBitAct));
  bytearr_->setColumnHidden(static_cast<int>(TByteColumn::colAct), !editors_.ByteColumnVisible(TByteColumn::colAct));
  bitModel_->ModeChanged();
  byteModel_->ModeChanged();
}
