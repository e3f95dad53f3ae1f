// What a user receives: one version everywhere, lint-clean manual pages, and a Debian package
// that holds both programs, both manual pages, the licence and the desktop entry.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/info_page.hpp"
#include "app/title_layout.hpp"
#include "runtime/version.hpp"
#include "support/child_process.hpp"

namespace calcmeter {
namespace {

namespace fs = std::filesystem;

const std::string version = CALCMETER_PROJECT_VERSION;

std::vector<std::string> shellEnvironment() {
  const char* path = std::getenv("PATH");
  return {std::string("PATH=") + (path ? path : "/usr/bin:/bin")};
}

testing::ChildResult shell(const std::string& command) {
  return testing::runProgram("/bin/sh", {"-c", command}, shellEnvironment());
}

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The programs a user gets, by name and as built here.
std::vector<std::pair<std::string, std::string>> programs() {
  return {{"calcmeter", CALCMETER_EXECUTABLE}, {"calcmeter-measure", CALCMETER_MEASURE_EXECUTABLE}};
}

std::vector<fs::path> manualPages() {
  std::vector<fs::path> pages;
  for (const auto& [name, path] : programs()) pages.push_back(fs::path(CALCMETER_MANUAL_DIR) / (name + ".1"));
  return pages;
}

TEST(Version, OneNumberOnTheScreenInTheManualsAndFromVersion) {
  EXPECT_EQ(productVersion, version);
  // The screen's fixed texts carry the number too: a new version must change them with it.
  EXPECT_EQ(title::versionLine, "Calcmeter Version " + version);
  const std::string& infoRow2 = info::pageLines()[1];
  EXPECT_NE(infoRow2.find("Calcmeter Version " + version + " "), std::string::npos) << infoRow2;
  EXPECT_TRUE(info::buildNote()[0].starts_with(" Calcmeter " + version + " ")) << info::buildNote()[0];
  for (const auto& [name, path] : programs()) {
    SCOPED_TRACE(name);
    const auto answer = testing::runProgram(path, {"--version"}, {});
    EXPECT_EQ(answer.exitCode, 0);
    EXPECT_EQ(answer.output, name + " " + version + "\n");
  }
  for (const fs::path& page : manualPages()) {
    const std::string text = readFile(page);
    EXPECT_NE(text.find("\"Calcmeter " + version + "\""), std::string::npos) << page;
  }
}

// The start command and the README name the program by its place in the build folder `build`:
// that place must be where the build puts it.
TEST(StartCommands, NameTheProgramWhereTheBuildPutsIt) {
  struct Mention {
    const char* file;
    const char* before;  // the text just before "build/"
    char end;            // the character just after the program's path
  };
  const Mention mentions[] = {
      {"tools/run.sh", "\nexec ", '\n'},
      {"README.md", "To start the program again later,\nwithout building: `", '`'},
  };
  for (const Mention& m : mentions) {
    SCOPED_TRACE(m.file);
    const std::string text = readFile(fs::path(CALCMETER_SOURCE_DIR) / m.file);
    const std::string marker = std::string(m.before) + "build/";
    const std::size_t at = text.find(marker);
    ASSERT_NE(at, std::string::npos) << "no start command found";
    const std::size_t from = at + marker.size();
    const std::string inside = text.substr(from, text.find(m.end, from) - from);
    const fs::path named = fs::path(CALCMETER_BUILD_DIR) / inside;
    ASSERT_TRUE(fs::exists(named)) << named;
    EXPECT_TRUE(fs::equivalent(named, CALCMETER_EXECUTABLE)) << named << " is not " << CALCMETER_EXECUTABLE;
  }
}

TEST(ManualPages, MandocLintFindsNothing) {
  const std::vector<fs::path> pages = manualPages();
  ASSERT_FALSE(pages.empty());
  for (const fs::path& page : pages) {
    ASSERT_TRUE(fs::exists(page)) << page;
    const auto lint = shell("mandoc -Tlint '" + page.string() + "' 2>&1");
    EXPECT_EQ(lint.exitCode, 0) << page << "\n" << lint.output;
    EXPECT_EQ(lint.output, "") << page;
  }
}

// cpack -G DEB, unpacked with dpkg-deb -x into a scratch folder.
class Package : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    scratch_ = fs::path(::testing::TempDir()) / ("calcmeter-package-" + std::to_string(getpid()));
    fs::remove_all(scratch_);
    fs::create_directories(scratch_ / "root");
    const auto made = shell("cpack -G DEB --config '" + std::string(CALCMETER_CPACK_CONFIG) + "' -B '" +
                            scratch_.string() + "' 2>&1");
    ASSERT_EQ(made.exitCode, 0) << made.output;
    for (const auto& entry : fs::directory_iterator(scratch_)) {
      if (entry.path().extension() == ".deb") deb_ = entry.path();
    }
    ASSERT_FALSE(deb_.empty()) << made.output;
    const auto unpacked = shell("dpkg-deb -x '" + deb_.string() + "' '" + (scratch_ / "root").string() + "' 2>&1");
    ASSERT_EQ(unpacked.exitCode, 0) << unpacked.output;
  }
  static void TearDownTestSuite() { fs::remove_all(scratch_); }
  static fs::path root() { return scratch_ / "root"; }

  static inline fs::path scratch_;
  static inline fs::path deb_;
};

TEST_F(Package, ControlNamesTheVersion) {
  ASSERT_FALSE(deb_.empty());
  const auto control = shell("dpkg-deb -I '" + deb_.string() + "'");
  EXPECT_NE(control.output.find("\n Package: calcmeter\n"), std::string::npos) << control.output;
  EXPECT_NE(control.output.find("\n Version: " + version + "\n"), std::string::npos) << control.output;
  // The libraries the programs link, found from the executables (a sanitizer build adds its own).
  const std::size_t depends = control.output.find("\n Depends: ");
  ASSERT_NE(depends, std::string::npos) << control.output;
  const std::string dependsLine = control.output.substr(depends + 1, control.output.find('\n', depends + 1) - depends - 1);
  EXPECT_NE(dependsLine.find("libc6 (>= "), std::string::npos) << dependsLine;
  EXPECT_NE(dependsLine.find("libstdc++6 (>= "), std::string::npos) << dependsLine;
}

TEST_F(Package, HoldsTheProgramsTheirManualsTheLicenceAndTheDesktopEntry) {
  ASSERT_FALSE(deb_.empty());
  for (const auto& [name, path] : programs()) {
    SCOPED_TRACE(name);
    const fs::path installed = root() / "usr/bin" / name;
    ASSERT_TRUE(fs::exists(installed));
    EXPECT_NE(fs::status(installed).permissions() & fs::perms::others_exec, fs::perms::none);
    // The packaged program answers as the one built here.
    EXPECT_EQ(testing::runProgram(installed.string(), {"--version"}, {}).output, name + " " + version + "\n");
    const fs::path manual = root() / "usr/share/man/man1" / (name + ".1.gz");
    ASSERT_TRUE(fs::exists(manual));
    const auto page = shell("gzip -dc '" + manual.string() + "'");
    EXPECT_TRUE(page.output.starts_with(".TH ")) << page.output.substr(0, 80);
    EXPECT_NE(page.output.find("\"Calcmeter " + version + "\""), std::string::npos);
  }
  EXPECT_EQ(readFile(root() / "usr/share/doc/calcmeter/copyright"), readFile(CALCMETER_LICENSE));
  EXPECT_NE(readFile(CALCMETER_LICENSE).find("MIT License"), std::string::npos);
  const std::string desktop = readFile(root() / "usr/share/applications/calcmeter.desktop");
  for (const char* line : {"[Desktop Entry]\n", "\nType=Application\n", "\nExec=calcmeter\n", "\nTerminal=true\n"}) {
    EXPECT_NE(desktop.find(line), std::string::npos) << line;
  }
}

}  // namespace
}  // namespace calcmeter
