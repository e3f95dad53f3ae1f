#include "console/printer_spool.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "runtime/error_codes.hpp"
#include "runtime/program_end.hpp"

extern char** environ;

namespace calcmeter {
namespace {

// A socket rather than a pipe: send() with MSG_NOSIGNAL reports a spooler that has gone away as
// an error instead of killing the program with SIGPIPE.
bool makeChannel(int ends[2]) { return socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) == 0; }

// The spooler's input is the channel; its messages ("request id is ...") go nowhere, since the
// terminal shows the console. It gets an empty signal mask, as a program started from a shell.
pid_t spawnSpooler(int input) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, input, STDIN_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
  char name[] = "lp";
  char* arguments[] = {name, nullptr};
  pid_t pid = -1;
  const int failure = posix_spawnp(&pid, name, &actions, &attributes, arguments, environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  return failure == 0 ? pid : -1;
}

}  // namespace

void PrinterSpool::start() {
  int ends[2];
  if (!makeChannel(ends)) raiseError(error::deviceIoError);
  const pid_t pid = spawnSpooler(ends[1]);
  close(ends[1]);
  if (pid < 0) {
    close(ends[0]);
    raiseError(error::deviceIoError);
  }
  spooler_ = pid;
  input_ = ends[0];
}

void PrinterSpool::send(std::uint8_t code) {
  if (!jobOpen()) start();
  for (;;) {
    const ssize_t sent = ::send(input_, &code, 1, MSG_NOSIGNAL);
    if (sent == 1) return;
    if (sent < 0 && errno == EINTR) continue;
    break;
  }
  endJob();
  raiseError(error::deviceIoError);
}

bool PrinterSpool::endJob() {
  if (!jobOpen()) return true;
  close(input_);
  input_ = -1;
  int status = 0;
  pid_t reaped;
  while ((reaped = waitpid(spooler_, &status, 0)) < 0 && errno == EINTR) {
  }
  spooler_ = -1;
  return reaped > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace calcmeter
