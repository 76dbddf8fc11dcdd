// SPDX-License-Identifier: GPL-3.0-or-later
// SIGINT, SIGTERM and SIGHUP (on Windows: Ctrl-C, Ctrl-Break and the closing
// of the console) stop the running operation the way the window's own stop
// would: the flag below is the links' abort flag, so every wait of
// every link ends at once as cancelled, the JIG still gets its closing bytes
// and the link is closed. A second SIGINT ends the process at once.
#pragma once

#include <atomic>

namespace zjig::frontend {

// Set by the first stop signal.
std::atomic<bool>& stopRequested();
// The signal that set it (0 before any).
int stopSignal();
// Installs the handlers. When `wakeFd` is not null it receives the read end
// of a pipe that gets one byte per stop signal (for an event loop to watch);
// -1 on Windows, where the event loop looks at the flag instead.
void installStopSignals(int* wakeFd = nullptr);

// Set when the reader of zjig's standard output has gone (SIGPIPE, or a
// write that failed with a broken pipe). It stops nothing by itself: an
// operation on the JIG runs to its end; only what runs until it is stopped
// (a keyboard scan without a time) ends, as its STOP would end it, since
// nobody can see what it prints any more.
std::atomic<bool>& outputReaderGone();
// Makes SIGPIPE set the flag above (it is otherwise ignored).
void installBrokenPipeSignal();

}  // namespace zjig::frontend
