#pragma once
// A database read from a fixture's bytes, reset as a file object resets it.
#include "models/chunks/read.h"
#include "tests/models/fixture3ds.h"

namespace pictorra {

struct TLoaded {
  explicit TLoaded(TFixture3DS& f) : source(f.Stream()) {
    db.ObjListDirty = db.MatListDirty = db.NodeListDirty = true;
    ReadDatabase(source, db);
  }
  TStream& source;
  TDatabase3DS db;
};

}  // namespace pictorra
