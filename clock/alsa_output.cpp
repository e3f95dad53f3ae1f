// ALSA's default playback device through the library loaded at run time, with the library's
// error messages silenced, and the sound server's log too, which ALSA's plugin for the server
// writes to. The few declarations the program needs are its own.
#include <cerrno>

#include "clock/run_time_library.hpp"
#include "clock/sound_server_log.hpp"
#include "clock/sound_output.hpp"
#include "clock/square_wave.hpp"

namespace calcmeter {
namespace {

constexpr int playbackStream = 0;
constexpr int signed16LittleEndian = 2;
constexpr int interleavedReadWrite = 3;
constexpr unsigned latencyMicroseconds = 40000;

using ErrorHandler = void (*)(const char* file, int line, const char* function, int error, const char* format, ...);
using OpenFunction = int (*)(void** device, const char* name, int stream, int mode);
using SetParametersFunction = int (*)(void* device, int format, int access, unsigned channels, unsigned rate,
                                      int softResample, unsigned latency);
using WriteFunction = long (*)(void* device, const void* frames, unsigned long count);
using RecoverFunction = int (*)(void* device, int error, int silent);
using CloseFunction = int (*)(void* device);
using SetErrorHandlerFunction = int (*)(ErrorHandler handler);

void ignoreLibraryError(const char*, int, const char*, int, const char*, ...) {}

struct AlsaLibrary {
  OpenFunction open = nullptr;
  SetParametersFunction setParameters = nullptr;
  WriteFunction write = nullptr;
  RecoverFunction recover = nullptr;
  CloseFunction close = nullptr;
};

bool takeAlsaFunctions(const RunTimeLibrary& file, AlsaLibrary& l) {
  // Silenced first: the library writes its complaints to the terminal otherwise.
  SetErrorHandlerFunction setHandler = nullptr;
  if (!file.take(setHandler, "snd_lib_error_set_handler")) return false;
  setHandler(ignoreLibraryError);
  return file.take(l.open, "snd_pcm_open") && file.take(l.setParameters, "snd_pcm_set_params") &&
         file.take(l.write, "snd_pcm_writei") && file.take(l.recover, "snd_pcm_recover") &&
         file.take(l.close, "snd_pcm_close");
}

const AlsaLibrary* alsaLibrary() { return loadedTable<AlsaLibrary>("libasound.so.2", takeAlsaFunctions); }

class AlsaOutput final : public SoundOutput {
 public:
  AlsaOutput(const AlsaLibrary& library, void* device) : library_(library), device_(device) {}
  ~AlsaOutput() override { library_.close(device_); }
  SoundOutputKind kind() const override { return SoundOutputKind::alsaDevice; }
  bool write(const std::int16_t* frames, std::size_t count) override {
    while (count > 0) {
      const long done = library_.write(device_, frames, count);
      if (done < 0) {
        // An underrun between tones is normal: recover and go on.
        if (library_.recover(device_, static_cast<int>(done), 1) < 0) return false;
        continue;
      }
      frames += done;
      count -= static_cast<std::size_t>(done);
    }
    return true;
  }

 private:
  const AlsaLibrary& library_;
  void* device_;
};

}  // namespace

std::unique_ptr<SoundOutput> openAlsaOutput() {
  // Tried again but not required: where the sound server's library is not installed, ALSA has
  // no plugin for the server to log through.
  silenceSoundServerLog();
  const AlsaLibrary* library = alsaLibrary();
  if (!library) return nullptr;
  void* device = nullptr;
  if (library->open(&device, "default", playbackStream, 0) < 0 || !device) return nullptr;
  if (library->setParameters(device, signed16LittleEndian, interleavedReadWrite, 1, SquareWave::sampleRate, 1,
                             latencyMicroseconds) < 0) {
    library->close(device);
    return nullptr;
  }
  return std::make_unique<AlsaOutput>(*library, device);
}

}  // namespace calcmeter
