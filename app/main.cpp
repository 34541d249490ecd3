// Pictorra: turns a 3D model into application icons.
#include "app/main_form.h"
#include "platform/ui/application.h"

int main() {
  using namespace pictorra;
  Application.Initialize();
  TfrmMain form;
  frmMain = &form;
  form.Show();
  Application.Run();
  return 0;
}
