#pragma once
// Lets tests answer modal dialogs: while the seam is on, every dialog records what it was
// asked and takes its answer from a queue instead of waiting for a person. An empty queue
// answers Cancel, so a forgotten answer never blocks a test.
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace pictorra {

struct TDialogAnswer {
  bool Ok = false;
  std::string FileName;  // file dialogs: the chosen path
  uint32_t Color = 0;    // colour dialog: 24-bit, red in the low byte
};

struct TDialogRequest {
  std::string Kind;  // "open", "save", "overwrite", "color", "error"
  std::string Text;  // message, or the proposed file name
  std::string Filter;
  uint32_t Color = 0;
};

class TDialogSeam {
 public:
  static void Enable();
  static void Disable();  // also forgets queued answers and requests
  static bool Enabled();
  static void Push(TDialogAnswer answer);
  static const std::vector<TDialogRequest>& Requests();
  static size_t Pending();

  // Used by the dialogs: records the request and pops the next answer.
  static TDialogAnswer Take(TDialogRequest request);
};

}  // namespace pictorra
