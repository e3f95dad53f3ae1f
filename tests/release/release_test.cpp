// What a user receives: one version everywhere, lint-clean manual pages, and a Debian package
// that holds both programs, both manual pages, the licence and the desktop entry.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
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

// The package made by cpack -G DEB in `folder` at a fixed build time, as a distribution makes it
// (SOURCE_DATE_EPOCH); empty when no package came out.
fs::path makePackage(const fs::path& folder, std::string& log) {
  fs::create_directories(folder);
  const auto made = shell("SOURCE_DATE_EPOCH=1700000000 cpack -G DEB --config '" + std::string(CALCMETER_CPACK_CONFIG) +
                          "' -B '" + folder.string() + "' 2>&1");
  log = made.output;
  if (made.exitCode != 0) return {};
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.path().extension() == ".deb") return entry.path();
  }
  return {};
}

// A sanitized build leaves the checking of the C library's string and memory calls to the
// sanitizer: its programs have the plain calls.
#ifdef CALCMETER_SANITIZED
constexpr bool sanitized = true;
constexpr bool addressSanitized = std::string_view(CALCMETER_SANITIZED).find("address") != std::string_view::npos;
#else
constexpr bool sanitized = false;
constexpr bool addressSanitized = false;
#endif

// cpack -G DEB, unpacked with dpkg-deb -x into a scratch folder.
class Package : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    scratch_ = fs::path(::testing::TempDir()) / ("calcmeter-package-" + std::to_string(getpid()));
    fs::remove_all(scratch_);
    fs::create_directories(scratch_ / "root");
    std::string log;
    deb_ = makePackage(scratch_ / "first", log);
    ASSERT_FALSE(deb_.empty()) << log;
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
  // The changelog's newest entry is this version's.
  const auto changelog = shell("gzip -dc '" + (root() / "usr/share/doc/calcmeter/changelog.gz").string() + "'");
  EXPECT_TRUE(changelog.output.starts_with("calcmeter (" + version + ") ")) << changelog.output.substr(0, 80);
}

// What a distribution's checker says of the package: nothing, not even for information, but for
// the misspelt words it finds in the programs' machine code, whose bytes now and then spell one
// (they come and go with any change of the code).
TEST_F(Package, LintianFindsNothing) {
  ASSERT_FALSE(deb_.empty());
  const auto lint = shell("lintian --display-info --tag-display-limit 0 '" + deb_.string() + "'");
  EXPECT_EQ(lint.exitCode, 0) << lint.output << lint.errors;
  std::istringstream lines(lint.output);
  std::string findings;
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with("I: calcmeter: spelling-error-in-binary ")) continue;
    if (sanitized && line.starts_with("I: calcmeter: hardening-no-fortify-functions ")) continue;
    findings += line + "\n";
  }
  EXPECT_EQ(findings, "");
}

// Whether the C library's start files carry the control-flow protection marks: without them no
// program linked here can be marked, whatever its own code has.
bool startFilesMarkedForControlFlow() {
  const auto marks = shell("readelf -n \"$(c++ -print-file-name=Scrt1.o)\"");
  return marks.output.find("IBT, SHSTK") != std::string::npos;
}

TEST_F(Package, EveryProgramIsHardened) {
  ASSERT_FALSE(deb_.empty());
  std::string options = startFilesMarkedForControlFlow() ? "" : "--nocfprotection ";
  if (sanitized) options += "--nofortify ";
  for (const auto& [name, path] : programs()) {
    const auto check = shell("hardening-check " + options + "'" + (root() / "usr/bin" / name).string() + "'");
    EXPECT_EQ(check.exitCode, 0) << check.output << check.errors;
  }
}

// PNG's width and height, from its header chunk.
std::pair<unsigned, unsigned> pngSize(const fs::path& png) {
  const std::string bytes = readFile(png);
  if (bytes.size() < 24 || bytes.compare(1, 3, "PNG") != 0) return {0, 0};
  auto word = [&](std::size_t at) {
    unsigned value = 0;
    for (std::size_t i = at; i < at + 4; ++i) value = value << 8 | static_cast<unsigned char>(bytes[i]);
    return value;
  };
  return {word(16), word(20)};
}

// The desktop entry and the metadata as the desktop's own checkers read them, and the icon they
// name in every size of the theme.
TEST_F(Package, DesktopEntryIconAndMetadataPassTheirCheckers) {
  ASSERT_FALSE(deb_.empty());
  const fs::path desktop = root() / "usr/share/applications/calcmeter.desktop";
  const auto entry = shell("desktop-file-validate '" + desktop.string() + "' 2>&1");
  EXPECT_EQ(entry.exitCode, 0) << entry.output;
  EXPECT_EQ(entry.output, "");  // not even a hint
  EXPECT_NE(readFile(desktop).find("\nIcon=calcmeter\n"), std::string::npos);

  const fs::path theme = root() / "usr/share/icons/hicolor";
  EXPECT_NE(readFile(theme / "scalable/apps/calcmeter.svg").find("<svg "), std::string::npos);
  for (unsigned size : {16u, 32u, 48u, 64u, 128u, 256u}) {
    const std::string folder = std::to_string(size) + "x" + std::to_string(size);
    EXPECT_EQ(pngSize(theme / folder / "apps/calcmeter.png"), std::make_pair(size, size)) << folder;
  }

  const fs::path metainfo = root() / "usr/share/metainfo/org.example.calcmeter.metainfo.xml";
  ASSERT_TRUE(fs::exists(metainfo));
  const auto metadata = shell("appstreamcli validate --pedantic --no-net '" + metainfo.string() + "' 2>&1");
  EXPECT_EQ(metadata.exitCode, 0) << metadata.output;
  EXPECT_NE(metadata.output.find("Validation was successful."), std::string::npos) << metadata.output;
  EXPECT_EQ(metadata.output.find(": "), std::string::npos) << metadata.output;  // no note of any kind
  EXPECT_NE(readFile(metainfo).find("<launchable type=\"desktop-id\">calcmeter.desktop</launchable>"),
            std::string::npos);
}

// The programs as built, line tables and all, name no folder of this machine: built from the same
// commit in other folders, they are the same bytes (tools/check-reproducible.sh checks that).
TEST(Reproducible, TheProgramsNameNeitherTheSourceNorTheBuildFolder) {
  if (addressSanitized) GTEST_SKIP() << "the address sanitizer records each global's source file by its full path";
#ifdef __clang__
  GTEST_SKIP() << "clang 14 leaves the source folder unmapped in the debug information's name of a "
                  "conversion operator to a lambda type; the package is built with the distribution's g++";
#endif
  for (const auto& [name, path] : programs()) {
    const std::string program = readFile(path);
    ASSERT_FALSE(program.empty()) << path;
    EXPECT_EQ(program.find(CALCMETER_SOURCE_DIR), std::string::npos) << name;
    EXPECT_EQ(program.find(CALCMETER_BUILD_DIR), std::string::npos) << name;
  }
}

}  // namespace
}  // namespace calcmeter
