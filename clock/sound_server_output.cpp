// The sound server through its simple client library, loaded at run time, with the client's
// log silenced. The few declarations the program needs are its own; the library's headers are
// not used.
#include <sys/stat.h>

#include <cstdlib>

#include "clock/run_time_library.hpp"
#include "clock/sound_server_log.hpp"
#include "clock/sound_output.hpp"
#include "clock/square_wave.hpp"

namespace calcmeter {
namespace {

struct ServerSampleSpec {
  int format;  // 3: signed 16-bit little-endian
  std::uint32_t rate;
  std::uint8_t channels;
};
struct ServerBufferAttributes {
  std::uint32_t maxLength, targetLength, preBuffer, minRequest, fragmentSize;
};
constexpr int signed16LittleEndian = 3;
constexpr int playbackDirection = 1;
constexpr std::uint32_t serverDefault = 0xFFFFFFFF;

using NewFunction = void* (*)(const char* server, const char* name, int direction, const char* device,
                              const char* streamName, const ServerSampleSpec* format, const void* channelMap,
                              const ServerBufferAttributes* attributes, int* error);
using WriteFunction = int (*)(void* stream, const void* data, std::size_t bytes, int* error);
using FreeFunction = void (*)(void* stream);

struct ServerLibrary {
  NewFunction open = nullptr;
  WriteFunction write = nullptr;
  FreeFunction close = nullptr;
};

bool takeServerFunctions(const RunTimeLibrary& file, ServerLibrary& l) {
  return file.take(l.open, "pa_simple_new") && file.take(l.write, "pa_simple_write") &&
         file.take(l.close, "pa_simple_free");
}

const ServerLibrary* serverLibrary() { return loadedTable<ServerLibrary>("libpulse-simple.so.0", takeServerFunctions); }

class SoundServerOutput final : public SoundOutput {
 public:
  SoundServerOutput(const ServerLibrary& library, void* stream) : library_(library), stream_(stream) {}
  ~SoundServerOutput() override { library_.close(stream_); }
  SoundOutputKind kind() const override { return SoundOutputKind::soundServer; }
  bool write(const std::int16_t* frames, std::size_t count) override {
    int error = 0;
    return library_.write(stream_, frames, count * sizeof *frames, &error) >= 0;
  }

 private:
  const ServerLibrary& library_;
  void* stream_;
};

bool isSocket(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISSOCK(info.st_mode);
}

std::string environmentValue(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

}  // namespace

std::string soundServerAddress() {
  if (std::string server = environmentValue("PULSE_SERVER"); !server.empty()) return server;
  std::string folder = environmentValue("PULSE_RUNTIME_PATH");
  if (folder.empty()) {
    const std::string runtime = environmentValue("XDG_RUNTIME_DIR");
    if (runtime.empty()) return "";
    folder = runtime + "/pulse";
  }
  const std::string socket = folder + "/native";
  return isSocket(socket) ? "unix:" + socket : "";
}

std::unique_ptr<SoundOutput> openSoundServerOutput(const std::string& address) {
  // Not used with its log unsilenced: that would write onto the screen.
  if (!silenceSoundServerLog()) return nullptr;
  const ServerLibrary* library = serverLibrary();
  if (!library || address.empty()) return nullptr;
  const ServerSampleSpec format{signed16LittleEndian, SquareWave::sampleRate, 1};
  // A short target buffer keeps the sound close to the ticks; the server starts playing once
  // that much has arrived.
  const std::uint32_t target = SquareWave::sampleRate / 1000 * 30 * sizeof(std::int16_t);
  const ServerBufferAttributes attributes{serverDefault, target, serverDefault, serverDefault, serverDefault};
  int error = 0;
  void* stream = library->open(address.c_str(), "Calcmeter", playbackDirection, nullptr, "Speaker", &format,
                               nullptr, &attributes, &error);
  if (!stream) return nullptr;
  return std::make_unique<SoundServerOutput>(*library, stream);
}

}  // namespace calcmeter
