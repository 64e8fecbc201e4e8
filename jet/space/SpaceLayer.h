// Space: the page allocator, the usage maps that say which pages an object owns or has free, and the data
// pages that hold rows.
// Engine-internal: everything above jet/ uses jet/Jet.h only.
#pragma once

#include "jet/space/DataPage.h"
#include "jet/space/PageAllocator.h"
#include "jet/space/UsageMap.h"
