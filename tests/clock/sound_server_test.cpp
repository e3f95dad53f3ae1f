// The real sound path end to end: a private sound server with a null sink, the speaker's own
// service and output code playing the title signal into it, and the sink's monitor recorded and
// analysed. The server must start here; a test machine that cannot start it fails this test.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include "support/engine_fixture.hpp"

#include "clock/sound_output.hpp"
#include "clock/speaker.hpp"
#include "clock/speaker_service.hpp"
#include "float/engine.hpp"
#include "service_rig.hpp"
#include "support/pty_program.hpp"
#include "tone_analysis.hpp"

extern char** environ;

namespace calcmeter {
namespace {

namespace fs = std::filesystem;

std::string findProgram(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  for (std::size_t at = 0; at <= dirs.size();) {
    const std::size_t end = std::min(dirs.find(':', at), dirs.size());
    const std::string candidate = dirs.substr(at, end - at) + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    at = end + 1;
  }
  return "";
}

// Starts a program with the given extra environment, its output to `log`; returns its pid.
pid_t spawn(const std::vector<std::string>& command, const std::vector<std::string>& environment, const std::string& log) {
  std::vector<char*> argv;
  for (const std::string& a : command) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<std::string> env(environment);
  for (char** e = environ; *e; ++e) env.emplace_back(*e);
  std::vector<char*> envp;
  for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t pid = -1;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

int waitFor(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string readText(const fs::path& file) {
  std::ifstream in(file);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The samples of a 16-bit mono WAV file (its data chunk, up to the end of the file: a recorder
// stopped by a signal may leave the chunk's size unset).
std::vector<std::int16_t> wavSamples(const fs::path& file) {
  const std::string bytes = readText(file);
  const std::size_t data = bytes.find("data");
  std::vector<std::int16_t> samples;
  if (data == std::string::npos) return samples;
  for (std::size_t i = data + 8; i + 1 < bytes.size(); i += 2) {
    samples.push_back(static_cast<std::int16_t>(static_cast<unsigned char>(bytes[i]) |
                                                static_cast<unsigned char>(bytes[i + 1]) << 8));
  }
  return samples;
}

// A sound server of the test's own: a private runtime folder, a null sink at 48 kHz mono.
class PrivateSoundServer : public testing::NativeEngineTest {
 protected:
  void SetUp() override {
    testing::NativeEngineTest::SetUp();
    char pattern[] = "/tmp/calcmeter-sound-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder_ = pattern;
    chmod(folder_.c_str(), 0700);
    socket_ = folder_ / "native";
    environment_ = {"HOME=" + folder_.string(), "XDG_RUNTIME_DIR=" + folder_.string(),
                    "PULSE_SERVER=unix:" + socket_.string()};
    const std::string daemon = findProgram("pulseaudio");
    ASSERT_FALSE(daemon.empty()) << "pulseaudio is not installed (tools/test.sh installs it)";
    // As root the daemon warns and runs all the same; -n: no default configuration.
    const pid_t starter = spawn({daemon, "-D", "-n", "--system=false", "--exit-idle-time=-1", "--log-target=stderr",
                                 "--load=module-native-protocol-unix socket=" + socket_.string() + " auth-anonymous=1",
                                 "--load=module-null-sink sink_name=tst rate=48000 channels=1 format=s16le"},
                                environment_, (folder_ / "daemon.log").string());
    ASSERT_GT(starter, 0);
    ASSERT_EQ(waitFor(starter), 0) << "the sound server did not start:\n" << readText(folder_ / "daemon.log");
    for (int i = 0; i < 100 && !fs::exists(socket_); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(fs::exists(socket_)) << readText(folder_ / "daemon.log");
    const std::string pid = readText(folder_ / "pulse" / "pid");
    ASSERT_FALSE(pid.empty()) << readText(folder_ / "daemon.log");
    daemon_ = static_cast<pid_t>(std::stol(pid));
  }

  // Records the null sink's monitor into `wav` from now on; the recorder's pid, or -1.
  pid_t startRecorder(const fs::path& wav) {
    const pid_t recorder = spawn({findProgram("parecord"), "--device=tst.monitor", "--format=s16le", "--rate=48000",
                                  "--channels=1", "--latency-msec=10", "--file-format=wav", wav.string()},
                                 environment_, (folder_ / "recorder.log").string());
    if (recorder > 0) std::this_thread::sleep_for(std::chrono::milliseconds(500));
    return recorder;
  }

  // The null sink passes the sound on after its pre-roll: waits, `pause` by `pause`, until the
  // recording holds four tones and the rest after them, ten seconds at the most.
  static void awaitTitleSignal(const fs::path& wav, const std::function<void()>& pause) {
    for (int i = 0; i < 100; ++i) {
      pause();
      const std::vector<std::int16_t> samples = wavSamples(wav);
      const testing::ToneAnalysis analysis = testing::analyseTones(samples, SquareWave::sampleRate);
      if (analysis.tones.size() >= 4 && samples.size() * 1000.0 / 48000 > analysis.onsetMs + 400) return;
    }
  }

  // Ends the test's own server, once.
  void endDaemon(int signal) {
    if (daemon_ > 0) kill(daemon_, signal);
    daemon_ = -1;
  }

  void TearDown() override {
    endDaemon(SIGTERM);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
    unsetenv("PULSE_SERVER");
    testing::NativeEngineTest::TearDown();
  }

  fs::path folder_, socket_;
  std::vector<std::string> environment_;
  pid_t daemon_ = -1;
};

// Waits until the service has opened its output (or given up), ten seconds at the most.
void awaitOpenedOutput(testing::ServiceRig& rig) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (rig.service->outputState() == SpeakerOutputState::opening && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

TEST_F(PrivateSoundServer, TitleSignalReachesTheServerAtItsPitchesAndLengthsWithoutGaps) {
  const fs::path wav = folder_ / "rec.wav";
  const pid_t recorder = startRecorder(wav);
  ASSERT_GT(recorder, 0);

  // The speaker's own output choice finds the server through PULSE_SERVER.
  setenv("PULSE_SERVER", ("unix:" + socket_.string()).c_str(), 1);
  testing::ServiceRig rig;
  awaitOpenedOutput(rig);
  ASSERT_EQ(rig.service->outputState(), SpeakerOutputState::soundServer);
  for (const std::int16_t f : {1800, 1200, 1500, 2000}) rig.speaker.tone(f, 1.0f);

  // The null sink passes the sound on after its pre-roll: wait until the recording holds it.
  awaitTitleSignal(wav, [] { std::this_thread::sleep_for(std::chrono::milliseconds(100)); });
  rig.service->stop();
  kill(recorder, SIGINT);
  waitFor(recorder);
  testing::expectTitleSignal(testing::analyseTones(wavSamples(wav), SquareWave::sampleRate));
}

// The title signal as the program itself plays it: the real program on a terminal, its sound
// through the test's server, each tone's pitch and length measured in the recording.
TEST_F(PrivateSoundServer, TheProgramsTitleScreenPlaysTheTitleSignal) {
  const fs::path wav = folder_ / "program.wav";
  const pid_t recorder = startRecorder(wav);
  ASSERT_GT(recorder, 0);
  testing::PtyOptions options;
  options.environment = environment_;
  testing::PtyProgram program(CALCMETER_EXECUTABLE, {}, options);
  awaitTitleSignal(wav, [&] { program.pump(std::chrono::milliseconds(100)); });
  program.pressFunctionKey(10);
  EXPECT_EQ(program.finish(std::chrono::seconds(10)).exitCode, 0);
  kill(recorder, SIGINT);
  waitFor(recorder);
  testing::expectTitleSignal(testing::analyseTones(wavSamples(wav), SquareWave::sampleRate));
}

// The server dies in the middle of a tone: the stream's failure turns the output to silence, and
// the process and the tone calls go on.
TEST_F(PrivateSoundServer, AServerThatGoesAwayLeavesTheSpeakerInSilence) {
  setenv("PULSE_SERVER", ("unix:" + socket_.string()).c_str(), 1);
  testing::ServiceRig rig;
  awaitOpenedOutput(rig);
  ASSERT_EQ(rig.service->outputState(), SpeakerOutputState::soundServer);
  rig.speaker.tone(1000, 10.0f);  // 330 service ticks, about 0.57 s
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  endDaemon(SIGKILL);
  for (int i = 0; i < 200 && rig.service->outputState() != SpeakerOutputState::silence; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(rig.service->outputState(), SpeakerOutputState::silence);
  const auto before = std::chrono::steady_clock::now();
  rig.speaker.tone(1200, 1.0f);
  rig.speaker.tone(1500, 1.0f);  // waits for the long tone's last tick
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(600));
}

}  // namespace
}  // namespace calcmeter
