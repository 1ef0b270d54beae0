/*
 * Drives the parameter designer against a real database file in a temporary folder. Each test
 * opens a table through TParamModel, calls the designer's click handlers, then checks the file
 * with ReadTable and the grid through TParamGrid. OpenWith must run first in every fixture test,
 * so that the grid holds the rows and design mode is on. TAnsweringDialogs scripts the delete
 * confirmation, TWriteLock holds the write lock as another program would, and a direct SQL trigger
 * counts address writes. The last test checks OverlappingRows on a bare grid with no database
 * behind it.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <deque>
#include <string>
#include <vector>

#include "params/ParamDesigner.h"
#include "params/ParamTestUtil.h"
#include "platform/Cp1250.h"

namespace {

using paramtest::Bytes;
using paramtest::Exec;
using paramtest::ReadTable;
using paramtest::Row;
using paramtest::TFields;
using paramtest::TRecordedMessages;
using paramtest::TTempDir;

// Answers the designer's questions from a queue (empty: No) and keeps what was asked.
struct TAnsweringDialogs : TDialogs {
  // One question as the designer posed it; the delete tests check its kind, text and buttons.
  struct TAsked {
    TMessageKind kind;
    std::string text;
    TQuestionButtons buttons;
  };
  std::vector<TAsked> asked;
  // Answers are used front first, one per question, so the queue must be filled before the action
  // that asks.
  std::deque<TAnswer> answers;
  std::vector<std::string> messages;

  void Message(TMessageKind, const std::string& text) override { messages.push_back(text); }
  TAnswer Question(TMessageKind kind, const std::string& text, TQuestionButtons buttons) override {
    asked.push_back({kind, text, buttons});
    // An unscripted question gets No, so a test that scripts no answer never confirms a deletion.
    if (answers.empty()) return TAnswer::ansNo;
    const TAnswer a = answers.front();
    answers.pop_front();
    return a;
  }
  // Both file pickers act as if cancelled; no test here chooses a file.
  std::optional<std::string> OpenFile(const std::string&, const std::vector<TFileFilter>&,
                                      const std::string&) override {
    return std::nullopt;
  }
  std::optional<std::string> SaveFile(const std::string&, const std::vector<TFileFilter>&, const std::string&,
                                      const std::string&) override {
    return std::nullopt;
  }
};

// Another program holding the file's write lock: it may read, nobody else may write.
class TWriteLock {
 public:
  // BEGIN IMMEDIATE takes SQLite's reserved lock at once: other connections can still read, but
  // they cannot write until this transaction ends. Failures are EXPECTs, so the test goes on and
  // reports them.
  explicit TWriteLock(const std::string& path) {
    EXPECT_EQ(sqlite3_open(path.c_str(), &db_), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  }
  // Rolling back ends the transaction and frees the lock; no statement ran inside it.
  ~TWriteLock() {
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(db_);
  }
  // Not copyable, because two copies would roll back and close the same handle twice.
  TWriteLock(const TWriteLock&) = delete;
  TWriteLock& operator=(const TWriteLock&) = delete;

 private:
  sqlite3* db_ = nullptr;
};

// A Row with every remaining column filled, so a copy that drops a field shows up. Kategoria is
// "K" plus the description, which gives each row its own value: Full(4, 2, "word", "b", ...) has
// Kategoria "Kb".
TFields Full(int cim, int meret, const std::string& tipus, const std::string& leiras, const std::string& aktualis) {
  TFields f = Row(cim, meret, tipus, leiras, aktualis);
  f.insert(f.end(), {{"Kategoria", "K" + leiras},
                     {"Elemmeret", "3"},
                     {"Minimum", Bytes({1, 0})},
                     {"Maximum", Bytes({0xFE})},
                     {"Alapertek", Bytes({7})},
                     {"Bitmezonevek", "b0,b1"}});
  return f;
}

class DesignerTest : public ::testing::Test {
 protected:
  // Members are built in declaration order (dir, path, dm, messages, dialogs, model, designer), so
  // model and designer receive objects that already exist; reordering the fields below would hand
  // them unbuilt ones.
  DesignerTest() : model(dm, messages), designer(model, dialogs) {
    // No busy wait, so a write blocked by TWriteLock reports its failure without waiting for the
    // lock.
    dm.BusyTimeoutMs = 0;
    model.BuildParamGridColumns();
  }

  // A database holding the records, opened and in design mode.
  void OpenWith(const std::vector<TFields>& rows) {
    // The first open gives dm a table to append to; the second reloads the grid so it shows the
    // appended rows.
    ASSERT_TRUE(model.OpenDatabase(path));
    for (const auto& r : rows) ASSERT_TRUE(dm.Append(r)) << Cp1250ToUtf8(dm.LastError());
    ASSERT_TRUE(model.OpenDatabase(path));
    // Design mode is switched on, and the messages from opening are cleared, so each test counts
    // only its own errors.
    designer.menuEditableClick(true);
    messages = TRecordedMessages();
  }
  TParamGrid& grid() { return model.ParamGrid; }
  // Selection is set on the Beallitott_ertek column; the cases pass row -1 to mean no selection.
  void Select(int row) { grid().SelectCell(colBeallitott_ertek, row); }
  // Grid order, top to bottom, which follows sorting and row moves rather than the file.
  std::vector<std::string> Column(int col) {
    std::vector<std::string> out;
    for (int r = 0; r < grid().RowCount(); ++r) out.push_back(grid().Cell(col, r));
    return out;
  }
  // File order as ReadTable returns it, independent of how the grid is ordered.
  std::vector<std::string> FileColumn(const std::string& field) {
    std::vector<std::string> out;
    for (const auto& rec : ReadTable(path)) out.push_back(rec.at(field));
    return out;
  }
  void ExpectOneFailureShown() {
    ASSERT_EQ(messages.errors.size(), 1u);
    // rfind(prefix, 0) == 0 is a starts-with test: the single error must begin with the failure
    // prefix.
    EXPECT_EQ(messages.errors[0].rfind(Hu("Hiba történt: "), 0), 0u) << Cp1250ToUtf8(messages.errors[0]);
  }

  TTempDir dir;
  std::string path = dir.File("design.mdb");
  TfDM dm;
  TRecordedMessages messages;
  TAnsweringDialogs dialogs;
  TParamModel model;
  TParamDesigner designer;
};

// An empty table offers no template, so every field takes its default and the address is 0; the
// new row is the only one and is selected.
TEST_F(DesignerTest, NewParameterOnAnEmptyTableTakesTheDefaultsAtAddressZero) {
  OpenWith({});
  designer.UjParamClick();
  const auto table = ReadTable(path);
  ASSERT_EQ(table.size(), 1u);
  const paramtest::TRecord expected = {
      {"Cim", "0"},           {"Kategoria", "Ismeretlen"}, {"Leiras", Hu("Nincs leírás")},
      {"Meret", "1"},         {"Elemmeret", "1"},          {"Tipus", Hu("tömb")},
      {"Ugyfeljogosultsag", "False"}, {"Minimum", Bytes({0})}, {"Maximum", Bytes({0xFF})},
      {"Alapertek", ""},      {"Aktualis_ertek", ""},      {"Bitmezonevek", "<null>"}};
  // Bitmezonevek is expected as the text <null>, while Alapertek and Aktualis_ertek are expected
  // as empty strings.
  for (const auto& [field, value] : expected) EXPECT_EQ(table[0].at(field), value) << field;
  ASSERT_EQ(grid().RowCount(), 1);
  EXPECT_EQ(grid().SelectedRow(), 0);
  // The grid's Param_ID equals the file's, which ties the grid row to the stored record.
  EXPECT_EQ(grid().Cell(colParam_ID, 0), table[0].at("Param_ID"));
  EXPECT_TRUE(messages.errors.empty());
}

TEST_F(DesignerTest, NewParameterCopiesItsTemplateAndLandsAfterTheHighestAddress) {
  struct Case {
    const char* what;
    int selected;         // grid row, -1 for none
    std::string template_;  // Leiras of the row copied
    int cim;
    std::vector<bool> overlapsByAddress;  // rows at 0, 4, 6 and the new one
  };
  // The expected address is the highest Cim, 6, plus the template's Meret: template c (size 8)
  // gives 14, and template b (size 2) gives 8, which lands inside c's bytes 6 to 13.
  const std::vector<Case> cases = {
      {"first row selected: the highest row is the template", 0, "c", 14, {false, false, false, false}},
      {"no row selected", -1, "c", 14, {false, false, false, false}},
      {"row at 4 selected: copied, placed over the row at 6", 1, "b", 8, {false, false, true, true}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from a new file, so the row added by the previous case is gone.
    std::filesystem::remove(path);
    OpenWith({Full(4, 2, "word", "b", Bytes({4, 4})), Full(0, 4, "longword", "a", Bytes({1})),
              Full(6, 8, Hu("tömb"), "c", Bytes({6, 6, 6}))});
    ASSERT_EQ(Column(colCim), (std::vector<std::string>{"0", "4", "6"}));
    // The template's cells as the grid shows them (current values are zeros after opening).
    paramtest::TRecord from;
    // Collects the template row's cells by column name, so the copy is compared with what the grid
    // showed rather than with what Full stored.
    for (int r = 0; r < grid().RowCount(); ++r)
      if (grid().Cell(colLeiras, r) == c.template_)
        for (int col = 0; col < grid().ColumnCount(); ++col) from[grid().Column(col).Name] = grid().Cell(col, r);
    // After opening, the current value is Meret zero bytes: template c, of size 8, shows eight NUL
    // characters.
    ASSERT_EQ(from.at("Aktualis_ertek"), std::string(std::stoul(from.at("Meret")), '\0'));
    Select(c.selected);
    designer.UjParamClick();
    ASSERT_TRUE(messages.errors.empty()) << Cp1250ToUtf8(messages.errors[0]);

    const auto table = ReadTable(path);
    ASSERT_EQ(table.size(), 4u);
    const auto& added = table[3];
    EXPECT_EQ(added.at("Cim"), std::to_string(c.cim));
    for (const char* field : {"Kategoria", "Leiras", "Meret", "Elemmeret", "Tipus", "Ugyfeljogosultsag", "Minimum",
                              "Maximum", "Alapertek", "Aktualis_ertek"})
      EXPECT_EQ(added.at(field), from.at(field)) << field;
    // Bit field names are not copied, even though every template has b0,b1.
    EXPECT_EQ(added.at("Bitmezonevek"), "<null>");

    // Reloaded and sorted; the new row, at the highest address, is selected.
    EXPECT_EQ(grid().RowCount(), 4);
    EXPECT_EQ(grid().Cell(colCim, grid().SelectedRow()), std::to_string(c.cim));
    std::vector<bool> overlaps;
    // In the third case the new row (8 and 9) and the row at 6 (6 to 13) share bytes, so both are
    // marked.
    for (int r = 0; r < grid().RowCount(); ++r) overlaps.push_back(designer.AddressOverlaps(r));
    EXPECT_EQ(overlaps, c.overlapsByAddress);
  }
}

TEST_F(DesignerTest, ReloadBringsBackTheStoredCurrentValues) {
  OpenWith({Full(0, 2, "word", "a", Bytes({0x34, 0x12})), Full(2, 1, "byte", "b", Bytes({9}))});
  // Opening shows zeros; a device read would change the grid only.
  EXPECT_EQ(Column(colBeallitott_ertek), (std::vector<std::string>{"0", "0"}));
  // Only the grid's current value of row 1 changes; the file still holds 9.
  grid().SetCell(colAktualis_ertek, 1, Bytes({5}));
  Select(1);
  // Adding reloads from the file: rows 0 and 1 get their stored values, and the new row gets the
  // grid value of its template.
  designer.UjParamClick();
  // The new record took the grid's value of its template; the others come from the file.
  EXPECT_EQ(Column(colBeallitott_ertek), (std::vector<std::string>{"4660", "9", "5"}));
  // Bajtok_erteke lists each byte as three decimal digits and a space: 0x34, 0x12 gives "052 018
  // ", and 4660 above is 0x12 * 256 + 0x34.
  EXPECT_EQ(Column(colBajtok_erteke), (std::vector<std::string>{"052 018 ", "009 ", "005 "}));
}

TEST_F(DesignerTest, DeletingAsksFirstKeepsTheLastRowAndSelectsTheRowBefore) {
  struct Case {
    const char* what;
    int rows;
    int selected;
    std::deque<TAnswer> answers;
    bool asked;
    std::vector<std::string> left;  // Leiras in the file afterwards
    int selectedAfter;               // -1: none
  };
  const std::vector<Case> cases = {
      {"second of three, confirmed", 3, 1, {TAnswer::ansYes}, true, {"a", "c"}, 0},
      // No record follows the last one: the new last record decides, and the row before it
      // is selected.
      {"third of three, confirmed", 3, 2, {TAnswer::ansYes}, true, {"a", "b"}, 0},
      {"first of three, confirmed: nothing selected", 3, 0, {TAnswer::ansYes}, true, {"b", "c"}, -1},
      {"answered no", 3, 1, {TAnswer::ansNo}, true, {"a", "b", "c"}, 1},
      {"box closed", 3, 1, {TAnswer::ansCancel}, true, {"a", "b", "c"}, 1},
      {"the last row stays", 1, 0, {TAnswer::ansYes}, false, {"a"}, 0},
      {"nothing selected", 3, -1, {TAnswer::ansYes}, false, {"a", "b", "c"}, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(path);
    std::vector<TFields> rows;
    // Rows a, b and c at addresses 0, 1 and 2, one byte each.
    for (int i = 0; i < c.rows; ++i) rows.push_back(Row(i, 1, "byte", std::string(1, static_cast<char>('a' + i))));
    OpenWith(rows);
    Select(c.selected);
    // A fresh dialog object for each case, so that asked holds only this case's question.
    dialogs = TAnsweringDialogs();
    dialogs.answers = c.answers;
    designer.ParamTorleseClick();

    // With a single row left, or nothing selected, the designer neither asks nor deletes.
    ASSERT_EQ(dialogs.asked.size(), c.asked ? 1u : 0u);
    if (c.asked) {
      EXPECT_EQ(dialogs.asked[0].kind, TMessageKind::mkConfirmation);
      EXPECT_EQ(dialogs.asked[0].buttons, TQuestionButtons::qbYesNo);
      EXPECT_EQ(dialogs.asked[0].text, Hu("Törölni fogja a kijelölt paramétert. Biztos benne?"));
    }
    // File and grid must agree after the delete; No and Cancel leave both of them, and the
    // selection, untouched.
    EXPECT_EQ(FileColumn("Leiras"), c.left);
    EXPECT_EQ(Column(colLeiras), c.left);
    EXPECT_EQ(grid().SelectedRow(), c.selectedAfter);
    EXPECT_TRUE(messages.errors.empty());
  }
}

TEST_F(DesignerTest, MovingRowsThenRepairingTheAddressesSavesEveryAddress) {
  OpenWith({Row(0, 4, "longword", "a"), Row(4, 2, "word", "b"), Row(6, 1, "byte", "c")});
  // Every address the repair writes is counted, changed or not.
  Exec(path,
       "CREATE TABLE writes (id INTEGER); CREATE TRIGGER counted AFTER UPDATE OF Cim ON Parameterek "
       "BEGIN INSERT INTO writes VALUES (new.Param_ID); END;");
  // Opens its own connection on each call, so it counts what the designer has committed to the
  // file.
  auto writes = [&] {
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "SELECT count(*) FROM writes", -1, &st, nullptr);
    sqlite3_step(st);
    const int n = sqlite3_column_int(st, 0);
    sqlite3_finalize(st);
    sqlite3_close(db);
    return n;
  };

  // Already back to back: still written, every row.
  designer.CimekJavitasaClick();
  // Three writes for three rows, though no address changed.
  EXPECT_EQ(writes(), 3);
  EXPECT_EQ(FileColumn("Cim"), (std::vector<std::string>{"0", "4", "6"}));

  // The first row up and the last row down do nothing.
  Select(0);
  // Row 0 up and row 2 down are at the edges and leave the order as it was.
  designer.PFelClick();
  Select(2);
  designer.PLeClick();
  EXPECT_EQ(Column(colLeiras), (std::vector<std::string>{"a", "b", "c"}));

  // The third row to the top: only the grid changes, the selection follows it.
  designer.PFelClick();
  designer.PFelClick();
  EXPECT_EQ(Column(colLeiras), (std::vector<std::string>{"c", "a", "b"}));
  EXPECT_EQ(grid().SelectedRow(), 0);
  EXPECT_EQ(FileColumn("Cim"), (std::vector<std::string>{"0", "4", "6"}));
  designer.PLeClick();
  EXPECT_EQ(Column(colLeiras), (std::vector<std::string>{"a", "c", "b"}));
  EXPECT_EQ(grid().SelectedRow(), 1);
  designer.PFelClick();

  designer.CimekJavitasaClick();
  // Addresses are packed in grid order from 0: c (size 1) at 0, a (size 4) at 1, b at 1 + 4 = 5.
  EXPECT_EQ(Column(colCim), (std::vector<std::string>{"0", "1", "5"}));
  // Three more writes, one per row, for six in total.
  EXPECT_EQ(writes(), 6);
  // Read back from the file, in table order a, b, c.
  EXPECT_EQ(FileColumn("Cim"), (std::vector<std::string>{"1", "5", "0"}));
  EXPECT_EQ(Column(colLeiras), (std::vector<std::string>{"c", "a", "b"}));  // not re-sorted
  EXPECT_TRUE(messages.errors.empty());
}

TEST_F(DesignerTest, InPlaceEditsFollowTheRowChangeRule) {
  struct Case {
    const char* what;
    int col;
    std::string text;
    paramtest::TRecord file;  // fields of the record afterwards
    std::string meret;        // the grid's size afterwards
    std::string shown;        // Beallitott_ertek afterwards
  };
  // Setting Tipus to word or longword also stores Meret 2 or 4; string keeps the row's size of 1.
  const std::vector<Case> cases = {
      {"word for a size-1 row stores type and size 2", colTipus, "word", {{"Tipus", "word"}, {"Meret", "2"}}, "2", "0"},
      {"longword: size 4", colTipus, "longword", {{"Tipus", "longword"}, {"Meret", "4"}}, "4", "0"},
      {"string keeps the size", colTipus, "string", {{"Tipus", "string"}, {"Meret", "1"}}, "1", "0"},
      {"a stored column", colLeiras, Hu("Nyomás"), {{"Leiras", Hu("Nyomás")}}, "1", "0"},
      {"the address", colCim, "12", {{"Cim", "12"}}, "1", "0"},
      {"the current value is formatted, not saved", colAktualis_ertek, Bytes({200}), {{"Aktualis_ertek", ""}}, "1",
       "200"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(path);
    OpenWith({Row(0, 1, "byte", "a")});
    // Until the box is ticked, no cell takes input.
    EXPECT_FALSE(designer.EditCell(c.col, 0, c.text));
    designer.chbCellEditingClick(true);
    ASSERT_TRUE(designer.EditCell(c.col, 0, c.text));
    const auto table = ReadTable(path);
    for (const auto& [field, value] : c.file) EXPECT_EQ(table[0].at(field), value) << field;
    // Meret is read from the grid, which must show the size that the type edit stored.
    EXPECT_EQ(grid().Cell(colMeret, 0), c.meret);
    EXPECT_EQ(grid().Cell(colBeallitott_ertek, 0), c.shown);
    EXPECT_TRUE(messages.errors.empty());
  }
}

TEST_F(DesignerTest, ModesDecideWhatReachesTheFileAndWhatTakesInput) {
  OpenWith({Row(0, 1, "byte", "a"), Row(1, 1, "byte", "b")});
  int designShown = 0, useShown = 0;
  std::vector<bool> box;
  designer.OnEnterDesignMode = [&] { ++designShown; };
  designer.OnEnterUseMode = [&] { ++useShown; };
  designer.OnCellEditingBox = [&](bool ticked) { box.push_back(ticked); };

  // Saving the changes leaves design mode, fires OnEnterUseMode once and reports the cell-edit box
  // as unticked.
  designer.chbCellEditingClick(true);
  designer.PModositasokMenteseClick();
  EXPECT_FALSE(model.DesignMode);
  EXPECT_EQ(useShown, 1);
  EXPECT_FALSE(box.empty());
  EXPECT_FALSE(box.back());
  // Use mode refuses edits, and a cell set directly on the grid stays in the grid only.
  EXPECT_FALSE(designer.EditCell(colLeiras, 0, "x"));
  grid().SetCell(colLeiras, 0, "csak a racsban");
  EXPECT_EQ(FileColumn("Leiras"), (std::vector<std::string>{"a", "b"}));

  designer.menuEditableClick(true);
  EXPECT_TRUE(model.DesignMode);
  EXPECT_EQ(designShown, 1);
  // Back in design mode the box is still unticked, so the edit is still refused.
  EXPECT_FALSE(designer.EditCell(colLeiras, 1, "x"));
  // A reload makes every column take input whatever the box says.
  Select(1);
  designer.UjParamClick();
  // After the reload even the added row 2 takes input, and the edit reaches the file.
  EXPECT_TRUE(designer.EditCell(colLeiras, 2, "uj"));
  EXPECT_EQ(FileColumn("Leiras").back(), "uj");

  designer.menuEditableClick(false);
  EXPECT_FALSE(model.DesignMode);
  // Leaving design mode through the menu fires OnEnterUseMode a second time.
  EXPECT_EQ(useShown, 2);
  EXPECT_FALSE(designer.EditCell(colLeiras, 2, "x"));
}

TEST_F(DesignerTest, ShowAllColumnsKeepsAGridWithoutDatabaseHidden) {
  OpenWith({Row(0, 1, "byte", "a")});
  grid().SetColumnVisible(colCim, false);
  // Every column becomes visible again, including the one hidden just before.
  designer.buttShowAllClick();
  for (int c = 0; c < grid().ColumnCount(); ++c) EXPECT_TRUE(grid().Column(c).Visible) << grid().Column(c).Name;
  EXPECT_TRUE(grid().Visible());

  grid().SetVisible(false);
  // A hidden grid stays hidden: the button shows columns, not the grid itself.
  designer.buttShowAllClick();
  EXPECT_FALSE(grid().Visible());
}

// A change that does not reach the file is said, and the grid shows what the file holds.
TEST_F(DesignerTest, ChangesThatCannotBeSavedAreShownNotLost) {
  OpenWith({Row(0, 1, "byte", "a"), Row(1, 1, "byte", "b")});
  designer.chbCellEditingClick(true);
  // Record a's ID, used by the SQL below whatever the grid's order.
  const std::string idA = grid().Cell(colParam_ID, 0);

  // Another program changed the record and now holds the write lock.
  Exec(path, "UPDATE Parameterek SET Leiras = 'kint' WHERE Param_ID = " + idA);
  {
    // While the lock is held every designer write fails, and each failure gives exactly one error
    // message.
    TWriteLock lock(path);
    designer.EditCell(colLeiras, 0, "bent");
    ExpectOneFailureShown();
    // The cell shows the file's "kint", not the typed "bent" or the old "a".
    EXPECT_EQ(grid().Cell(colLeiras, 0), "kint");

    // A type that also sets the size: one message, both cells as the file has them.
    messages = TRecordedMessages();
    designer.EditCell(colTipus, 0, "word");
    ExpectOneFailureShown();
    EXPECT_EQ(grid().Cell(colTipus, 0), "byte");
    EXPECT_EQ(grid().Cell(colMeret, 0), "1");

    // The repair over every row: one message.
    messages = TRecordedMessages();
    // b now sits above a, so the repair would store 0 for b and 1 for a; after it fails, the cells
    // show the stored 1 and 0 again.
    grid().MoveRow(1, 0);
    designer.CimekJavitasaClick();
    ExpectOneFailureShown();
    EXPECT_EQ(Column(colCim), (std::vector<std::string>{"1", "0"}));

    // Adding and deleting leave the table and the grid as they were.
    messages = TRecordedMessages();
    designer.UjParamClick();
    ExpectOneFailureShown();
    messages = TRecordedMessages();
    Select(1);
    // Yes is scripted, so the delete really goes to the file and fails there.
    dialogs.answers = {TAnswer::ansYes};
    designer.ParamTorleseClick();
    ExpectOneFailureShown();
    EXPECT_EQ(grid().RowCount(), 2);
  }
  // With the lock released, the file holds the outside change and nothing the designer tried.
  EXPECT_EQ(FileColumn("Leiras"), (std::vector<std::string>{"kint", "b"}));
  EXPECT_EQ(FileColumn("Tipus"), (std::vector<std::string>{"byte", "byte"}));
  EXPECT_EQ(FileColumn("Cim"), (std::vector<std::string>{"0", "1"}));

  // The record deleted by another program: nothing to show from the file, the cell keeps
  // what it had.
  messages = TRecordedMessages();
  // Finds which grid row holds record a.
  const int rowA = grid().Cell(colParam_ID, 0) == idA ? 0 : 1;
  Exec(path, "DELETE FROM Parameterek WHERE Param_ID = " + idA);
  designer.EditCell(colLeiras, rowA, "elveszett");
  ExpectOneFailureShown();
  EXPECT_EQ(grid().Cell(colLeiras, rowA), "kint");

  // A text the field cannot take.
  messages = TRecordedMessages();
  designer.EditCell(colMeret, 1 - rowA, "sok");
  ExpectOneFailureShown();
  // The size cell goes back to the stored 1.
  EXPECT_EQ(grid().Cell(colMeret, 1 - rowA), "1");
}

TEST(AddressOverlaps, RowsSharingABytesAreMarked) {
  struct Case {
    const char* what;
    std::vector<std::pair<int64_t, int64_t>> rows;  // address, size
    std::vector<bool> overlapping;
  };
  // Rows overlap when they share a byte in Cim to Cim + Meret - 1: {6, 8} covers 6 to 13 and {8,
  // 2} covers 8 to 9, while {0, 4} and {4, 2} only touch.
  const std::vector<Case> cases = {
      {"back to back", {{0, 4}, {4, 2}, {6, 8}}, {false, false, false}},
      {"one byte shared", {{0, 4}, {3, 2}, {6, 1}}, {true, true, false}},
      {"in any row order", {{6, 8}, {0, 4}, {8, 2}}, {true, false, true}},
      {"one long row over two short ones", {{0, 10}, {2, 1}, {5, 1}, {10, 1}}, {true, true, true, false}},
      {"a short row inside a long one after it", {{0, 10}, {1, 2}, {3, 2}}, {true, true, true}},
      {"same address", {{4, 1}, {4, 1}}, {true, true}},
      {"size zero overlaps nothing", {{0, 4}, {2, 0}, {4, 0}}, {false, false, false}},
      {"nothing", {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TParamGrid grid;
    // One column per ParamGridColumns entry, in its order, so that colCim and colMeret reach the
    // cells set below.
    for (const auto& def : ParamGridColumns()) {
      TGridColumn column;
      column.Name = std::string(def.Name);
      grid.AddColumn(column);
    }
    for (const auto& [cim, meret] : c.rows) {
      const int r = grid.AddRow();
      grid.SetCellInt(colCim, r, cim);
      grid.SetCellInt(colMeret, r, meret);
    }
    // One flag per row in grid order; an empty grid gives an empty vector.
    EXPECT_EQ(OverlappingRows(grid), c.overlapping);
  }
}

}  // namespace
