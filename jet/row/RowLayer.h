// Rows: encoding and decoding rows, long values (memo and OLE) and text in the file's code page.
// Engine-internal: everything above jet/ uses jet/Jet.h only.
#pragma once

#include "jet/row/LongValue.h"
#include "jet/row/RowCodec.h"
#include "jet/row/RowEncoder.h"
#include "jet/row/Text.h"
