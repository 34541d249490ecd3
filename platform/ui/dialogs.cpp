/*
 * Runs the file and colour choosers, either as modal GTK dialogs or, while the seam is on, as an
 * exchange with it. On both paths a chosen file name gets its default extension before the
 * question about an existing file, and FileName is replaced last, so a cancelled dialog leaves the
 * proposal as it was. The filter text is cut into names and patterns, and the patterns are widened
 * to ignore case before GTK gets them.
 */
#include "platform/ui/dialogs.h"

#include <gtkmm.h>

#include <cctype>

#include "platform/rtl/sysutils.h"
#include "platform/ui/dialog_seam.h"

namespace pictorra {

namespace {

// Empty parts are kept: "a||b" gives "a", "" and "b", and an empty string gives one empty part.
// For the last part the count passed to substr is larger than what is left, which substr cuts to
// the end of the string.
std::vector<std::string> Split(const std::string& s, char sep) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    size_t at = s.find(sep, start);
    parts.push_back(s.substr(start, at - start));
    if (at == std::string::npos) return parts;
    start = at + 1;
  }
}

// Returns nullptr when none of the program's windows is active; the dialog then opens without a
// parent.
Gtk::Window* ActiveWindow() {
  for (Gtk::Window* w : Gtk::Window::list_toplevels())
    if (w->is_active()) return w;
  return nullptr;
}

}  // namespace

std::vector<TFileFilter> ParseFilter(const std::string& filter) {
  std::vector<TFileFilter> filters;
  if (filter.empty()) return filters;
  auto parts = Split(filter, '|');
  // A name with no pattern list after it is dropped: "A|*.a|B" has three parts and yields just the
  // entry A.
  for (size_t i = 0; i + 1 < parts.size(); i += 2) {
    TFileFilter f{parts[i], {}};
    for (auto& p : Split(parts[i + 1], ';'))
      if (!p.empty()) f.Patterns.push_back(p);
    filters.push_back(std::move(f));
  }
  return filters;
}

std::string CaselessPattern(const std::string& pattern) {
  std::string out;
  // Read as unsigned char because isalpha and isdigit are undefined for negative values, which the
  // bytes of non-ASCII text are where char is signed.
  for (unsigned char c : pattern) {
    if (std::isalpha(c)) {
      out += '[';
      out += static_cast<char>(std::tolower(c));
      out += static_cast<char>(std::toupper(c));
      out += ']';
    } else if (std::isdigit(c)) {
      out += '[';
      out += static_cast<char>(c);
      out += ']';
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

void TOpenDialog::SetDefaultExt(const std::string& ext) {
  defaultExt_ = ext.empty() || ext[0] == '.' ? ext : "." + ext;
}

std::string TOpenDialog::WithDefaultExt(const std::string& fileName) const {
  // Callers compare the result with their argument to learn whether an extension was missing, so a
  // complete name must come back unchanged. With ".icns" set, "a" becomes "a.icns" and "a.png"
  // stays.
  if (defaultExt_.empty() || !ExtractFileExt(fileName).empty()) return fileName;
  return fileName + defaultExt_;
}

bool TOpenDialog::ConfirmOverwrite(const std::string& fileName) {
  std::string text = "The file \"" + ExtractFileName(fileName) + "\" already exists. Do you want to replace it?";
  if (TDialogSeam::Enabled()) return TDialogSeam::Take(TDialogRequest{"overwrite", fileName, "", 0}).Ok;
  Gtk::MessageDialog ask(text, false, Gtk::MESSAGE_QUESTION, Gtk::BUTTONS_NONE, true);
  ask.add_button("_Cancel", Gtk::RESPONSE_CANCEL);
  ask.add_button("_Replace", Gtk::RESPONSE_ACCEPT);
  // Return answers Cancel, so replacing a file takes a deliberate choice.
  ask.set_default_response(Gtk::RESPONSE_CANCEL);
  return ask.run() == Gtk::RESPONSE_ACCEPT;
}

bool TOpenDialog::Execute() {
  if (TDialogSeam::Enabled()) {
    // The seam stands for the whole dialog, the question about an existing file included.
    for (;;) {
      // A declined overwrite goes round again, as the real dialog would stay open. With the
      // answers Ok "a", not Ok, Ok "b", no default extension and only "a" on disk, the requests
      // are save, overwrite, save, and "b" is chosen. An empty queue ends the loop, since it
      // answers Cancel.
      TDialogAnswer a = TDialogSeam::Take(TDialogRequest{Saving() ? "save" : "open", FileName, Filter, 0});
      if (!a.Ok || a.FileName.empty()) return false;
      std::string chosen = WithDefaultExt(a.FileName);
      if (Saving() && OverwritePrompt && FileExists(chosen) && !ConfirmOverwrite(chosen)) continue;
      FileName = chosen;
      return true;
    }
  }
  Gtk::FileChooserDialog dialog(Title.empty() ? (Saving() ? "Save File" : "Open File") : Title,
                                Saving() ? Gtk::FILE_CHOOSER_ACTION_SAVE : Gtk::FILE_CHOOSER_ACTION_OPEN);
  if (Gtk::Window* parent = ActiveWindow()) dialog.set_transient_for(*parent);
  dialog.set_modal(true);
  dialog.add_button("_Cancel", Gtk::RESPONSE_CANCEL);
  // The toolkit asks about an existing file inside the dialog, which stays open with the
  // typed name when the user declines. It has to see the name with the default extension,
  // so the extension is added when the user confirms, before the dialog's own handling: a
  // click runs the button's first handler before the dialog's, and Return in the name
  // entry reaches the dialog's window before the entry.
  auto addExtension = [this, &dialog] {
    if (!Saving()) return;
    const std::string typed = dialog.get_current_name();
    if (!typed.empty() && WithDefaultExt(typed) != typed) dialog.set_current_name(WithDefaultExt(typed));
  };
  auto* accept = Gtk::manage(new Gtk::Button(Saving() ? "_Save" : "_Open", true));
  accept->signal_clicked().connect(addExtension, false);
  dialog.signal_key_press_event().connect(
      [addExtension](GdkEventKey* key) {
        if (key->keyval == GDK_KEY_Return || key->keyval == GDK_KEY_KP_Enter || key->keyval == GDK_KEY_ISO_Enter)
          addExtension();
        // The key stays unhandled, so the dialog still confirms on Return after the name was
        // completed.
        return false;
      },
      false);
  accept->set_can_default(true);
  accept->show();
  dialog.add_action_widget(*accept, Gtk::RESPONSE_ACCEPT);
  dialog.set_default_response(Gtk::RESPONSE_ACCEPT);
  dialog.set_do_overwrite_confirmation(Saving() && OverwritePrompt);
  for (auto& f : ParseFilter(Filter)) {
    auto filter = Gtk::FileFilter::create();
    filter->set_name(f.Name);
    for (auto& p : f.Patterns) filter->add_pattern(CaselessPattern(p));
    dialog.add_filter(filter);
  }
  if (!FileName.empty()) {
    std::string folder = ExtractFilePath(FileName);
    if (!folder.empty()) dialog.set_current_folder(folder);
    // Saving proposes the bare name, which need not exist yet; opening preselects the file if it
    // exists and otherwise just shows its folder.
    if (Saving())
      dialog.set_current_name(ExtractFileName(FileName));
    else if (FileExists(FileName))
      dialog.set_filename(FileName);
  }
  if (dialog.run() != Gtk::RESPONSE_ACCEPT) return false;
  std::string chosen = dialog.get_filename();
  if (chosen.empty()) return false;
  // Should a name reach here without its extension, the toolkit asked about another file.
  if (WithDefaultExt(chosen) != chosen) {
    chosen = WithDefaultExt(chosen);
    if (Saving() && OverwritePrompt && FileExists(chosen) && !ConfirmOverwrite(chosen)) return false;
  }
  FileName = chosen;
  return true;
}

bool TColorDialog::Execute() {
  if (TDialogSeam::Enabled()) {
    TDialogAnswer a = TDialogSeam::Take(TDialogRequest{"color", "", "", Color});
    if (a.Ok) Color = a.Color & 0xFFFFFF;
    return a.Ok;
  }
  Gtk::ColorChooserDialog dialog("Select Color");
  if (Gtk::Window* parent = ActiveWindow()) dialog.set_transient_for(*parent);
  dialog.set_modal(true);
  dialog.set_use_alpha(false);
  Gdk::RGBA rgba;
  // GDK wants 16 bits per channel. Multiplying by 257 repeats the byte, so 0 stays 0, 0x80 becomes
  // 0x8080 and 255 becomes 65535, the full range.
  rgba.set_rgba_u((Color & 0xFF) * 257, ((Color >> 8) & 0xFF) * 257, ((Color >> 16) & 0xFF) * 257);
  dialog.set_rgba(rgba);
  if (dialog.run() != Gtk::RESPONSE_OK) return false;
  rgba = dialog.get_rgba();
  // Adding 0.5 rounds to the nearest byte. Without it a channel that comes back as 127.99 after
  // scaling would be cut to 127, and an untouched colour could drift.
  auto byte = [](double v) { return static_cast<uint32_t>(v * 255.0 + 0.5) & 0xFF; };
  Color = byte(rgba.get_red()) | byte(rgba.get_green()) << 8 | byte(rgba.get_blue()) << 16;
  return true;
}

}  // namespace pictorra
