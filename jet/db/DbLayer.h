// The database: the database and table objects, transactions and the writer, look-ups, relationships and the
// integrity check.
// Engine-internal: everything above jet/ uses jet/Jet.h only.
#pragma once

#include "jet/db/DatabaseImpl.h"
