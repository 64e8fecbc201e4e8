// Indexes: keys and collation (the sort tables), index pages, the B-tree with its page cache and
// rebalancing, and the upkeep of a table's indexes when rows change.
// Engine-internal: everything above jet/ uses jet/Jet.h only.
#pragma once

#include "jet/index/Collation.h"
#include "jet/index/IndexKey.h"
#include "jet/index/IndexMaintenance.h"
#include "jet/index/IndexMetadata.h"
#include "jet/index/IndexPage.h"
#include "jet/index/IndexPageCache.h"
#include "jet/index/IndexTree.h"
#include "jet/index/IndexUpkeep.h"
#include "jet/index/PagerIndexIo.h"
#include "jet/index/SortTables.h"
