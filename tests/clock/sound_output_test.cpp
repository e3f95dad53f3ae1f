// Where the speaker looks for the sound server: the explicit setting first, then the socket in
// the runtime folder, and nothing when no socket is there.
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "clock/sound_output.hpp"

namespace calcmeter {
namespace {

namespace fs = std::filesystem;

// Leaves a socket file with no listener: bind creates the file and close does not remove it. That
// is enough here, as the test only looks up addresses and connects to none of these sockets.
void makeSocket(const fs::path& path) {
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The address starts zeroed and the last byte is never written, so the path stays terminated.
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  close(fd);
}

TEST(SoundServerAddress, SettingThenRuntimeSocketThenNone) {
  // mkdtemp writes the final name over the X's, so this must be a writable array.
  char pattern[] = "/tmp/calcmeter-address-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const fs::path root = pattern;
  fs::create_directories(root / "xdg" / "pulse");
  fs::create_directories(root / "own");
  fs::create_directories(root / "file" / "pulse");
  makeSocket(root / "xdg" / "pulse" / "native");
  makeSocket(root / "own" / "native");
  // An ordinary file where the socket would be; the lookup must pass over it and give no address.
  std::ofstream(root / "file" / "pulse" / "native") << "not a socket";

  const struct {
    const char* server;
    std::string runtimePath;
    std::string xdg;
    std::string address;
  } cases[] = {
      {"tcp:elsewhere", "", (root / "xdg").string(), "tcp:elsewhere"},
      {"", "", (root / "xdg").string(), "unix:" + (root / "xdg" / "pulse" / "native").string()},
      {nullptr, (root / "own").string(), (root / "xdg").string(), "unix:" + (root / "own" / "native").string()},
      {nullptr, "", (root / "file").string(), ""},
      {nullptr, "", (root / "missing").string(), ""},
      {nullptr, "", "", ""},
  };
  for (const auto& c : cases) {
    // Each variable is either set or cleared in every round; otherwise a value from the row before
    // would decide the result.
    c.server ? setenv("PULSE_SERVER", c.server, 1) : unsetenv("PULSE_SERVER");
    c.runtimePath.empty() ? unsetenv("PULSE_RUNTIME_PATH") : setenv("PULSE_RUNTIME_PATH", c.runtimePath.c_str(), 1);
    c.xdg.empty() ? unsetenv("XDG_RUNTIME_DIR") : setenv("XDG_RUNTIME_DIR", c.xdg.c_str(), 1);
    EXPECT_EQ(soundServerAddress(), c.address) << (c.server ? c.server : "-") << ' ' << c.xdg;
  }
  // Without an address no server output is attempted.
  EXPECT_EQ(openSoundServerOutput(""), nullptr);
  unsetenv("PULSE_SERVER");
  unsetenv("PULSE_RUNTIME_PATH");
  fs::remove_all(root);
}

}  // namespace
}  // namespace calcmeter
