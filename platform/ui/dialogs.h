#pragma once
// The file and colour dialogs. Execute shows the dialog modally and returns true when the
// user confirmed it; while the dialog seam is on, the seam answers instead.
#include <cstdint>
#include <string>
#include <vector>

namespace Gtk {
class MessageDialog;
class Window;
}  // namespace Gtk

namespace pictorra {

// The window that dialogs belong to: the main window (a shown top-level window that is no
// dialog), the active one if several are shown; nullptr while none is.
Gtk::Window* DialogOwner();
// Runs a message or question dialog modally, transient for the main window and centred on
// it, its texts wrapped to a readable width (a text too long for the screen is shortened in
// its middle); returns the response.
int RunMessageDialog(Gtk::MessageDialog& dialog);
// Text of at most MaxChars characters: a longer one keeps its start and its end, with "…"
// between them. Counts UTF-8 characters and never splits one.
std::string ShortenInTheMiddle(const std::string& text, size_t maxChars);

// One entry of a "Name|*.a;*.b|Name2|*.c" filter.
struct TFileFilter {
  std::string Name;
  std::vector<std::string> Patterns;
};
std::vector<TFileFilter> ParseFilter(const std::string& filter);
// A shell pattern that matches upper- and lower-case letters alike ("*.3ds" -> "*.[3][dD][sS]").
std::string CaselessPattern(const std::string& pattern);

class TOpenDialog {
 public:
  virtual ~TOpenDialog() = default;
  std::string Title;
  std::string Filter;    // "Name|*.a;*.b|..."
  std::string FileName;  // proposed before Execute, chosen after it
  // The default extension is kept with its leading dot: SetDefaultExt("icns") gives ".icns".
  // A chosen name without an extension gets it appended, before the dialog asks about an
  // existing file.
  void SetDefaultExt(const std::string& ext);
  const std::string& DefaultExt() const { return defaultExt_; }
  bool OverwritePrompt = false;  // ask, inside the dialog, before an existing file is chosen
  virtual bool Execute();

 protected:
  virtual bool Saving() const { return false; }

 private:
  bool ConfirmOverwrite(const std::string& fileName);
  std::string WithDefaultExt(const std::string& fileName) const;
  std::string defaultExt_;
};

class TSaveDialog : public TOpenDialog {
 public:
  TSaveDialog() { OverwritePrompt = true; }

 protected:
  bool Saving() const override { return true; }
};

class TColorDialog {
 public:
  uint32_t Color = 0;  // 24-bit, red in the low byte, blue in the third
  bool Execute();
};

}  // namespace pictorra
