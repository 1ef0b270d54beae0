/*
 * Tests the connection list: how one entry (host, port, address, baud) is shown as a line of text,
 * how entries stay sorted by that text while the selection follows its entry, and how the list is
 * saved to and loaded from an INI file. The file tests go through the panel fixture, which writes
 * the INI as CP1250. They check the order of sections, the index of the selected entry and the
 * defaults that missing keys take.
 */
#include "deviceops/ConnectionList.h"

#include "DeviceOpsFixture.h"
#include "platform/IniFile.h"
#include "support/TempDir.h"

namespace devops_test {
namespace {

TEST(ConnectionListText, DisplayTexts) {
  struct Case {
    Tcomrec rec;
    std::string text;
  } cases[] = {
      {{"192.168.1.10", "1001", "5", "115200"}, "192.168.1.10   :1001 ZEB   5 Baud 115200"},
      {{"", "3", "1", "9600"}, "COM3                 ZEB   1 Baud 9600"},
      {{"", "/dev/ttyUSB0", "12", "115200"}, "COM/dev/ttyUSB0      ZEB  12 Baud 115200"},
      // A long host is not cut; once host, colon and port reach 20 characters " ZEB " follows.
      {{"device.example.org", "1", "250", "0"}, "device.example.org:1 ZEB 250 Baud 0"},
      {{"plant-7.example.com", "10001", "1000", ""}, "plant-7.example.com:10001 ZEB 1000 Baud "},
      {{"123456789012345", "1", "1", "1"}, "123456789012345:1    ZEB   1 Baud 1"},
  };
  for (const auto& c : cases) EXPECT_EQ(ComrecDisplayText(c.rec), c.text);
}

// The order ignores case: "A-host" < "b-host" < "c-host" < "COM2 ...", because '-' sorts before
// 'O'. A case-sensitive order would put "COM2" before "b-host". The selection moves from index 0
// to 1 when "A-host" is inserted ahead of it.
TEST(ConnectionListOrder, SortedByTextAndTheSelectionStaysOnItsEntry) {
  TConnectionList list;
  list.Add({"b-host", "1", "1", "1"});
  list.Add({"", "2", "1", "1"});
  list.Select(0);  // b-host, before "COM2 ..."
  list.Add({"A-host", "1", "1", "1"});
  list.Add({"c-host", "1", "1", "1"});
  ASSERT_EQ(list.Count(), 4);
  EXPECT_EQ(list.Item(0).Host, "A-host");
  EXPECT_EQ(list.Item(1).Host, "b-host");
  EXPECT_EQ(list.Item(2).Host, "c-host");
  EXPECT_EQ(list.Item(3).Port, "2");  // "COM2 ..."
  ASSERT_NE(list.SelectedItem(), nullptr);
  EXPECT_EQ(list.SelectedItem()->Host, "b-host");
  list.RemoveSelected();
  EXPECT_EQ(list.Count(), 3);
  // Removing the selected entry leaves nothing selected. With three entries left, index 3 is out
  // of range, so Select keeps -1.
  EXPECT_EQ(list.Selected(), -1);
  list.Select(3);
  EXPECT_EQ(list.Selected(), -1);
}

class ConnectionFileTest : public DeviceOpsTest {
 protected:
  // The panel is given Db(), yet the tests read and write Ini(): the same base name with .INI.
  std::string Db() const { return dir.File("Tabla.mdb"); }
  std::string Ini() const { return dir.File("Tabla.INI"); }
  void WriteIni(const std::string& text) { WriteFileBytes(Ini(), Utf8ToCp1250(text)); }
  TempDir dir;
};

TEST_F(ConnectionFileTest, SavingThreeEntriesOverFiveLeavesExactlyThree) {
  WriteIni(
      "[Layout]\r\nW=1\r\n[COMLIST]\r\nSELECTEDITEM=4\r\n[COMLISTITEM0]\r\nIP=x\r\n[COMLISTITEM1]\r\nIP=x\r\n"
      "[COMLISTITEM2]\r\nIP=x\r\n[COMLISTITEM3]\r\nIP=x\r\n[COMLISTITEM4]\r\nIP=x\r\n");
  // The list sorts these to a, b, c, so comlistSelect(1) picks "b" and SELECTEDITEM is saved as 1.
  // The old SELECTEDITEM=4 and sections COMLISTITEM3 and COMLISTITEM4 are gone.
  for (const char* host : {"c", "a", "b"}) {
    panel.SetField(TPanelField::pfHost, host);
    panel.PluszClick();
  }
  panel.comlistSelect(1);
  ASSERT_TRUE(panel.SaveConnectionList(Db(), &model.ParamGrid).Saved());
  IniFile ini(Ini());
  // The layout goes in before the entries are written anew, so its sections come first.
  EXPECT_EQ(ini.ReadSections(),
            (std::vector<std::string>{"Layout", "COMLIST", "Common", "Columns Sort Kind", "Visible Columns", "Sorted",
                                      "Positions", "Columns Sizes", "COMLISTITEM0", "COMLISTITEM1", "COMLISTITEM2"}));
  EXPECT_EQ(ini.ReadInteger("Common", "ColumnsCount", 0), model.ParamGrid.ColumnCount());
  EXPECT_EQ(ini.ReadInteger("COMLIST", "SELECTEDITEM", -2), 1);
  EXPECT_EQ(ini.ReadString("COMLISTITEM0", "IP", ""), "a");
  EXPECT_EQ(ini.ReadString("COMLISTITEM2", "IP", ""), "c");
  // Only the host edit was set; the other edits give PORT 1, ADDR 1 and BAUD 115200, written in
  // that key order.
  EXPECT_EQ(ini.ReadSectionValues("COMLISTITEM1"),
            (std::vector<std::pair<std::string, std::string>>{{"IP", "b"}, {"PORT", "1"}, {"ADDR", "1"}, {"BAUD", "115200"}}));
}

// Entries are read from COMLISTITEM0 upward until a section is missing or its IP is "nincs több".
// With a gap at 1, or that marker at 1, only "a" loads and COMLISTITEM2 is never read. With no
// file the list stays empty. No case has a COMLIST section, so the returned selection is -1 each
// time.
TEST_F(ConnectionFileTest, LoadingStopsAtAGapOrAtNincsTobb) {
  struct Case {
    const char* name;
    std::string file;
    std::vector<std::string> hosts;
  } cases[] = {
      {"gap", "[COMLISTITEM0]\r\nIP=a\r\n[COMLISTITEM2]\r\nIP=c\r\n", {"a"}},
      {"nincs több", "[COMLISTITEM0]\r\nIP=a\r\n[COMLISTITEM1]\r\nIP=nincs több\r\n[COMLISTITEM2]\r\nIP=c\r\n", {"a"}},
      {"no file", "", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TConnectionList list;
    if (c.file.empty())
      std::filesystem::remove(Ini());
    else
      WriteIni(c.file);
    IniFile ini(Ini());
    EXPECT_EQ(LoadConnectionList(list, ini), -1);
    std::vector<std::string> hosts;
    for (int i = 0; i < list.Count(); ++i) hosts.push_back(list.Item(i).Host);
    EXPECT_EQ(hosts, c.hosts);
  }
}

// SELECTEDITEM indexes the list after sorting: the file's COMLISTITEM0 is "b", yet 0 selects "a".
// "-1", "2" (past the two entries) and the non-number "x" select nothing and leave the typed host
// in place. The ZEB_TIMEOUTS section reaches OnLoadTimeouts in every case.
TEST_F(ConnectionFileTest, LoadedSelectionFillsTheEditsOnlyWhenItNamesAnEntry) {
  const std::string entries =
      "[COMLISTITEM0]\r\nIP=b\r\nPORT=5000\r\nADDR=7\r\nBAUD=9600\r\n[COMLISTITEM1]\r\nIP=a\r\n";
  struct Case {
    std::string selected;
    bool filled;
  } cases[] = {{"0", true}, {"-1", false}, {"2", false}, {"x", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.selected);
    // A new panel is built per case, so a selection made in one case cannot carry over to the
    // next.
    TConnectionPanel p(obj, nullptr, vt);
    p.SetField(TPanelField::pfHost, "typed");
    WriteIni("[COMLIST]\r\nSELECTEDITEM=" + c.selected + "\r\n" + entries + "[ZEB_TIMEOUTS]\r\nREAD_EEPROM=400\r\n");
    std::optional<TEepromTimeouts> timeouts;
    p.OnLoadTimeouts = [&](const TEepromTimeouts& t) { timeouts = t; };
    p.LoadConnectionList(Db());
    ASSERT_TRUE(timeouts);
    EXPECT_EQ(timeouts->ReadEeprom, 400);
    EXPECT_TRUE(p.MinuszEnabled());
    ASSERT_EQ(p.List().Count(), 2);
    // Missing keys take their defaults.
    EXPECT_EQ(p.List().Item(0), (Tcomrec{"a", "1", "1", "115200"}));
    if (c.filled) {
      // The index counts in list order, where "a" comes first.
      EXPECT_EQ(p.List().Selected(), 0);
      EXPECT_EQ(p.Field(TPanelField::pfHost), "a");
    } else {
      EXPECT_EQ(p.List().Selected(), -1);
      EXPECT_EQ(p.Field(TPanelField::pfHost), "typed");
    }
  }
}

}  // namespace
}  // namespace devops_test
