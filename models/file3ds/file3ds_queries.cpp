// The file object's scene settings, release levels and text dump.
#include "models/chunks/dump.h"
#include "models/chunks/dump_format.h"
#include "models/file3ds/file3ds.h"
#include "models/file3ds/release_level.h"
#include "models/file3ds/scene_settings.h"

namespace pictorra {

namespace {

// The file object's stream; an empty one before any load, when the database has no tree.
TStream& SourceOf(TFile3DS& file) {
  static TMemoryStream none;
  return file.Stream ? *file.Stream : none;
}

// Puts the decimal separator back however the dump ends.
class TDecimalSeparatorGuard {
 public:
  explicit TDecimalSeparatorGuard(char separator) : saved_(dump::DecimalSeparator) { dump::DecimalSeparator = separator; }
  ~TDecimalSeparatorGuard() { dump::DecimalSeparator = saved_; }
  TDecimalSeparatorGuard(const TDecimalSeparatorGuard&) = delete;
  TDecimalSeparatorGuard& operator=(const TDecimalSeparatorGuard&) = delete;

 private:
  char saved_;
};

}  // namespace

TMeshSet3DS TFile3DS::MeshSetData() {
  TMeshSet3DS r;
  MeshSettings(SourceOf(*this), Database, r);
  return r;
}

TAtmosphere3DS TFile3DS::AtmosphereData() {
  TAtmosphere3DS r;
  AtmosphereSettings(SourceOf(*this), Database, r);
  return r;
}

TBackground3DS TFile3DS::BackgroundData() {
  TBackground3DS r;
  BackgroundSettings(SourceOf(*this), Database, r);
  return r;
}

TViewport3DS TFile3DS::ViewportData() {
  TViewport3DS r;
  ViewportSettings(SourceOf(*this), Database, r);
  return r;
}

TReleaseLevel TFile3DS::DatabaseRelease() { return DatabaseReleaseLevel(SourceOf(*this), Database); }

TReleaseLevel TFile3DS::MeshRelease() { return MeshReleaseLevel(SourceOf(*this), Database); }

void TFile3DS::DumpDataBase(TStrings& strings, TDumpLevel level) {
  TDecimalSeparatorGuard separator('.');
  if (Database.TopChunk) DumpChunk(SourceOf(*this), strings, Database.TopChunk.get(), 0, level);
}

}  // namespace pictorra
