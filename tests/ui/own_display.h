#pragma once
// An X server of the test process's own. A server shared by every test of a run resets
// whenever its last client leaves, and drops a client that connects in that moment: on a
// busy machine tests then fail with "Cannot open the display". A private server has one
// test process as its clients, and the screen, pointer and keyboard are that process's alone.

namespace pictorra {

// Starts a private X server for this process, points DISPLAY at it and makes GTK use it;
// the server ends with the process. The toolkit's settings are kept in memory and its files
// in a folder of this process, so no run sees another's and none touches the user's.
// Call before GTK opens a display: returns false, and changes nothing, when one is already
// open. Raises std::runtime_error when the server does not start. Main thread.
bool UseOwnDisplay();

}  // namespace pictorra
