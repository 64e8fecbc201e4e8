// The file layer: the engine's files (open, read, write, sync, lock) behind one interface, the pager and its
// page cache, the page writer with its journal, the lock file, the file header and its RC4 mask.
// Engine-internal: everything above jet/ uses jet/Jet.h only.
#pragma once

#include "jet/file/Env.h"
#include "jet/file/FaultyEnv.h"
#include "jet/file/Header.h"
#include "jet/file/Journal.h"
#include "jet/file/LockFile.h"
#include "jet/file/MemoryEnv.h"
#include "jet/file/PageWriter.h"
#include "jet/file/Pager.h"
#include "jet/file/Rc4.h"
