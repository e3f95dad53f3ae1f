#pragma once
// The sound server's client libraries log to standard error: onto the screen, from any of their
// threads, whenever standard error is the terminal. Their log is shared by every library that
// talks to the server, the server's own client and ALSA's plugin for it alike.
namespace calcmeter {

// Gives that log a target that drops every line, for the rest of the program; true once it has.
// False when the library is not installed, or could not be loaded now (no descriptor free): a
// later call tries again. The program calls it first on its main flow, before the service
// threads start and the rest of the start-up competes for descriptors, and again before opening
// each output that may reach the server.
bool silenceSoundServerLog();

}  // namespace calcmeter
