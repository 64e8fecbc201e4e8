// Schema: table definitions and their page layout, the schema editor, properties, the system catalog,
// access control and the creation of a new database.
// Engine-internal: everything above jet/ uses jet/Jet.h only.
#pragma once

#include "jet/schema/AccessControl.h"
#include "jet/schema/Catalog.h"
#include "jet/schema/CatalogNames.h"
#include "jet/schema/DatabaseCreator.h"
#include "jet/schema/PropertyBlob.h"
#include "jet/schema/SchemaEditor.h"
#include "jet/schema/SchemaLayout.h"
#include "jet/schema/TableDefinition.h"
