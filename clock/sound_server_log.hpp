#pragma once
// The sound server's client libraries log to standard error: onto the screen, from any of their
// threads, whenever standard error is the terminal. Their log is shared by every library that
// talks to the server, the server's own client and ALSA's plugin for it alike.
namespace calcmeter {

// Gives that log a target that drops every line, before anything can log, for the rest of the
// program. Nothing when the library is not installed. A try that fails (no descriptor free to
// load the library) is made again at the next call; call it before opening each output that may
// reach the server.
void silenceSoundServerLog();

}  // namespace calcmeter
