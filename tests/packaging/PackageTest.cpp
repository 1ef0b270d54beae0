// The Debian package as a user gets it: cpack makes it from this tree's install rules (the
// rules scripts/package.sh uses on a release tree), dpkg -x unpacks it into a temporary
// root, and the files, the menu entry and the programs are checked there.

#include <gtest/gtest.h>
#include <sys/types.h>

#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/CliRun.h"
#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// dpkg-deb's value of a control field.
std::string Field(const std::string& deb, const std::string& name) {
  const CliRun r = RunShell("dpkg-deb -f " + ShellQuote(deb) + " " + name);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  return r.out.empty() ? r.out : r.out.substr(0, r.out.size() - 1);
}

void CheckFilesAndFields(const fs::path& root, const std::string& deb) {
  const std::set<std::string> expected = {
      "usr/bin/paramdeck",
      "usr/bin/paramdeck-cli",
      "usr/bin/paramdeck-devsim",
      "usr/bin/paramdeck-demo",
      "usr/libexec/paramdeck/paramdeck-jetread",
      "usr/share/paramdeck/sample/parameters.csv",
      "usr/share/applications/paramdeck.desktop",
      "usr/share/applications/paramdeck-demo.desktop",
      "usr/share/icons/hicolor/scalable/apps/paramdeck.svg",
      "usr/share/icons/hicolor/48x48/apps/paramdeck.png",
      "usr/share/doc/paramdeck/copyright",
      "usr/share/doc/paramdeck/changelog.gz",
      "usr/share/man/man1/paramdeck.1.gz",
      "usr/share/man/man1/paramdeck-cli.1.gz",
      "usr/share/man/man1/paramdeck-devsim.1.gz",
      "usr/share/man/man1/paramdeck-demo.1.gz",
  };
  // Modes and owners as the archive records them (what dpkg installs, whatever the umask of
  // whoever unpacks it), and the same files in the unpacked tree.
  std::set<std::string> files;
  const CliRun listing = RunShell("dpkg-deb -c " + ShellQuote(deb));
  ASSERT_EQ(listing.exitCode, 0) << listing.err;
  std::istringstream lines(listing.out);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    std::string mode, owner, size, date, time, path;
    fields >> mode >> owner >> size >> date >> time >> path;
    ASSERT_EQ(path.rfind("./", 0), 0u) << line;
    path = path.substr(2);
    EXPECT_EQ(owner, "root/root") << line;
    if (mode[0] == 'd') {
      EXPECT_EQ(mode, "drwxr-xr-x") << line;
      continue;
    }
    files.insert(path);
    const bool program = path.rfind("usr/bin/", 0) == 0 || path.rfind("usr/libexec/", 0) == 0;
    EXPECT_EQ(mode, program ? "-rwxr-xr-x" : "-rw-r--r--") << line;
    EXPECT_TRUE(fs::is_regular_file(root / path)) << path;
  }
  EXPECT_EQ(files, expected);

  EXPECT_EQ(Field(deb, "Package"), "paramdeck");
  EXPECT_EQ(Field(deb, "Version"), PD_VERSION);
  EXPECT_EQ(Field(deb, "Architecture"), "amd64");
  // Found from the libraries the programs link, not written by hand.
  const std::string depends = Field(deb, "Depends");
  for (const char* lib : {"libqt6widgets6", "libqt6serialport6", "libsqlite3-0", "libmdb3", "libzip4", "libc6"})
    EXPECT_TRUE(Contains(depends, lib)) << depends << "\nlacks: " << lib;
}

// The entry passes desktop-file-validate without even a hint, and holds every line given.
void CheckDesktopEntry(const fs::path& desktop, const std::vector<std::string>& lines) {
  SCOPED_TRACE(desktop.filename().string());
  const CliRun v = RunShell("desktop-file-validate " + ShellQuote(desktop.string()));
  EXPECT_EQ(v.exitCode, 0) << v.out << v.err;
  EXPECT_EQ(v.out + v.err, "");

  const std::string entry = ReadFileBytes(desktop);
  for (const std::string& line : lines) EXPECT_TRUE(Contains(entry, line)) << entry << "\nlacks: " << line;
}

void CheckMenuEntryAndIcons(const fs::path& root) {
  CheckDesktopEntry(root / "usr/share/applications/paramdeck.desktop",
                    {"\nName=ParamDeck\n", "\nExec=paramdeck %f\n", "\nIcon=paramdeck\n",
                     "\nCategories=Utility;Engineering;\n", "\nMimeType=application/vnd.ms-access;\n",
                     "\nComment=Készülékek paramétereinek"});
  // The demo's entry: its own name and command, the program's icon and place in the menu.
  CheckDesktopEntry(root / "usr/share/applications/paramdeck-demo.desktop",
                    {"\nName=ParamDeck (bemutató)\n", "\nExec=paramdeck-demo\n", "\nIcon=paramdeck\n",
                     "\nCategories=Utility;Engineering;\n", "\nComment=A ParamDeck egy minta paramétertáblával"});

  // The scalable icon is the picture the program carries; the bitmap is 48 x 48 (PNG header).
  EXPECT_EQ(ReadFileBytes(root / "usr/share/icons/hicolor/scalable/apps/paramdeck.svg"),
            ReadFileBytes(PD_SOURCE_DIR "/src/app/AppIcon.svg"));
  const std::string png = ReadFileBytes(root / "usr/share/icons/hicolor/48x48/apps/paramdeck.png");
  ASSERT_GE(png.size(), 24u);
  EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n");
  EXPECT_EQ(png.substr(12, 4), "IHDR");
  EXPECT_EQ(png.substr(16, 8), std::string("\0\0\0\x30\0\0\0\x30", 8));
}

void CheckDocuments(const fs::path& root) {
  for (const char* doc : {"usr/share/doc/paramdeck/changelog.gz", "usr/share/man/man1/paramdeck.1.gz",
                          "usr/share/man/man1/paramdeck-cli.1.gz", "usr/share/man/man1/paramdeck-devsim.1.gz",
                          "usr/share/man/man1/paramdeck-demo.1.gz"}) {
    SCOPED_TRACE(doc);
    const std::string gz = ReadFileBytes(root / doc);
    ASSERT_GE(gz.size(), 10u);
    EXPECT_EQ(gz.substr(0, 3), "\x1f\x8b\x08");
    EXPECT_EQ(gz[3] & 0x08, 0);                            // no file name
    EXPECT_EQ(gz.substr(4, 4), std::string(4, '\0'));      // no time stamp
    EXPECT_EQ(gz[8], '\x02');                              // compressed at level 9
    const CliRun text = RunShell("gzip -dc " + ShellQuote((root / doc).string()));
    EXPECT_EQ(text.exitCode, 0);
    EXPECT_TRUE(Contains(text.out, PD_VERSION)) << text.out;
  }
  EXPECT_EQ(ReadFileBytes(root / "usr/share/doc/paramdeck/copyright").rfind(
                "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n", 0),
            0u);
}

void CheckProgramsRun(const fs::path& root) {
  const std::string bin = (root / "usr/bin").string();
  const CliRun cli = RunShell(ShellQuote(bin + "/paramdeck-cli") + " --help");
  EXPECT_EQ(cli.exitCode, 0) << cli.err;
  EXPECT_EQ(cli.out.rfind("paramdeck-cli - the ParamDeck core from a terminal\n", 0), 0u) << cli.out;
  EXPECT_TRUE(Contains(cli.out, "table ")) << cli.out;

  const CliRun devsim = RunShell(ShellQuote(bin + "/paramdeck-devsim") + " --help");
  EXPECT_EQ(devsim.exitCode, 0) << devsim.err;
  EXPECT_TRUE(Contains(devsim.out, "paramdeck-devsim")) << devsim.out;

  // The installed command line finds its Jet reading helper: an Access file without a
  // parameter table is read and refused for what it holds.
  const TempDir jet;
  WriteFileBytes(jet / "empty.mdb", ReadFileBytes(PD_SOURCE_DIR "/tests/data/jet/adox_jet4.mdb"));
  const CliRun import = RunShell(ShellQuote(bin + "/paramdeck-cli") + " table import --from " +
                                 ShellQuote(jet.File("empty.mdb")) + " --db " + ShellQuote(jet.File("new.mdb")));
  EXPECT_EQ(import.exitCode, 1) << import.out;
  EXPECT_TRUE(Contains(import.err, "egyetlen táblája sincs")) << import.err;

  const CliRun gui = RunShell("QT_QPA_PLATFORM=offscreen " + ShellQuote(bin + "/paramdeck") + " --version");
  EXPECT_EQ(gui.exitCode, 0) << gui.err;
  EXPECT_EQ(gui.out, "ParamDeck " PD_VERSION "\n");
}

// The installed demo on its own: the programs beside it and the sample table under
// share/paramdeck are found without the variables scripts/run.sh sets. It builds the sample
// database, starts the simulator and saves its connection; the program, given --version,
// prints it and ends instead of opening a window, after which the simulator must be gone and
// the demo's temporary folder removed.
void CheckDemoRuns(const fs::path& root, const TempDir& work) {
  const fs::path demo = root / "usr/bin/paramdeck-demo";
  EXPECT_EQ(ReadFileBytes(root / "usr/share/paramdeck/sample/parameters.csv"),
            ReadFileBytes(PD_SOURCE_DIR "/data/sample/parameters.csv"));
  const fs::path tmp = work.Path() / "demo-tmp";
  fs::create_directories(tmp);
  const CliRun run = RunShell("cd / && env -u PARAMDECK_BIN_DIR -u PARAMDECK_SAMPLE_CSV PATH=/usr/bin:/bin TMPDIR=" +
                              ShellQuote(tmp.string()) + " QT_QPA_PLATFORM=offscreen " +
                              ShellQuote(demo.string()) + " --version");
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
  const std::string started = "paramdeck-demo: simulated device ";
  ASSERT_EQ(run.out.rfind(started, 0), 0u) << run.out;
  EXPECT_TRUE(Contains(run.out, " on 127.0.0.1:")) << run.out;
  EXPECT_TRUE(Contains(run.out, "\nParamDeck " PD_VERSION "\n")) << run.out;

  const pid_t simulator = std::stoi(run.out.substr(started.size()));
  const std::string cmdline = ReadFileBytes("/proc/" + std::to_string(simulator) + "/cmdline");
  EXPECT_FALSE(Contains(cmdline, "paramdeck-devsim")) << "the simulator " << simulator << " is still running";
  // Qt may put its runtime folder there too; only the demo's own folder counts.
  for (const fs::directory_entry& left : fs::directory_iterator(tmp))
    EXPECT_NE(left.path().filename().string().rfind("paramdeck-demo", 0), 0u) << "the demo left " << left.path();
}

// Making the package is the slow part, so one test makes it once and checks it all.
TEST(Package, UnpacksIntoTheFilesTheMenuEntryTheDocumentsAndProgramsThatRun) {
  const TempDir work;
  const std::string out = work.File("out");
  // gzip rather than the release package's xz: the sanitizer tree's programs are large.
  const CliRun made = RunShell(ShellQuote(PD_CPACK) + " -G DEB -D CPACK_DEBIAN_COMPRESSION_TYPE=gzip -B " + ShellQuote(out) +
                         " --config " + ShellQuote(PD_BINARY_DIR "/CPackConfig.cmake"));
  ASSERT_EQ(made.exitCode, 0) << made.out << made.err;
  const std::string deb = out + "/paramdeck_" PD_VERSION "_amd64.deb";
  ASSERT_TRUE(fs::is_regular_file(deb)) << made.out;
  const fs::path root = work.Path() / "root";
  const CliRun unpacked = RunShell("dpkg -x " + ShellQuote(deb) + " " + ShellQuote(root.string()));
  ASSERT_EQ(unpacked.exitCode, 0) << unpacked.err;

  {
    SCOPED_TRACE("files and control fields");
    CheckFilesAndFields(root, deb);
  }
  {
    SCOPED_TRACE("menu entry and icons");
    CheckMenuEntryAndIcons(root);
  }
  {
    SCOPED_TRACE("documents");
    CheckDocuments(root);
  }
  {
    SCOPED_TRACE("programs");
    CheckProgramsRun(root);
  }
  {
    SCOPED_TRACE("demo");
    CheckDemoRuns(root, work);
  }
}

}  // namespace
