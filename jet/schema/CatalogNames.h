// On-disk names of the system tables, their fields and the catalog's fixed objects, spelled as in the file.
#pragma once

#include <cstdint>

namespace jet::catalog {

inline constexpr const char* kObjects = "MSysObjects";
inline constexpr const char* kAces = "MSysACEs";
inline constexpr const char* kQueries = "MSysQueries";
inline constexpr const char* kRelationships = "MSysRelationships";
inline constexpr const char* kAccessObjects = "MSysAccessObjects";
inline constexpr const char* kModules = "MSysModules";
inline constexpr const char* kModules2 = "MSysModules2";

// MSysObjects fields.
inline constexpr const char* kId = "Id";
inline constexpr const char* kParentId = "ParentId";
inline constexpr const char* kName = "Name";
inline constexpr const char* kType = "Type";
inline constexpr const char* kDateCreate = "DateCreate";
inline constexpr const char* kDateUpdate = "DateUpdate";
inline constexpr const char* kOwner = "Owner";
inline constexpr const char* kFlags = "Flags";
inline constexpr const char* kDatabase = "Database";
inline constexpr const char* kConnect = "Connect";
inline constexpr const char* kForeignName = "ForeignName";
inline constexpr const char* kRmtInfoShort = "RmtInfoShort";
inline constexpr const char* kRmtInfoLong = "RmtInfoLong";
inline constexpr const char* kLv = "Lv";
inline constexpr const char* kLvProp = "LvProp";
inline constexpr const char* kLvModule = "LvModule";
inline constexpr const char* kLvExtra = "LvExtra";

// MSysACEs fields: one access-control entry per row.
inline constexpr const char* kAceObjectId = "ObjectId";
inline constexpr const char* kAceSid = "SID";
inline constexpr const char* kAceRights = "ACM";
inline constexpr const char* kAceInheritable = "FInheritable";

// MSysRelationships fields: one row per column of each relationship.
inline constexpr const char* kRelColumnCount = "ccolumn";
inline constexpr const char* kRelFlags = "grbit";
inline constexpr const char* kRelColumnIndex = "icolumn";
inline constexpr const char* kRelColumn = "szColumn";
inline constexpr const char* kRelTable = "szObject";
inline constexpr const char* kRelReferencedColumn = "szReferencedColumn";
inline constexpr const char* kRelReferencedTable = "szReferencedObject";
inline constexpr const char* kRelName = "szRelationship";

// Fixed catalog objects: the containers every database has.
inline constexpr int32_t kTablesContainerId = 0x0F000001;
inline constexpr int32_t kDatabasesContainerId = 0x0F000002;
inline constexpr int32_t kRelationshipsContainerId = 0x0F000003;
inline constexpr int32_t kRootId = 0x0F000000;
inline constexpr int32_t kMSysDbId = 0x10000000;

// MSysObjects.Type of a local table, and the Flags that mark system objects.
inline constexpr int16_t kTypeTable = 1;
inline constexpr int16_t kTypeDatabase = 2;
inline constexpr int16_t kTypeContainer = 3;
inline constexpr int32_t kFlagSystemObject = int32_t(0x80000000u);
inline constexpr int32_t kFlagHiddenSystem = 0x00000002;

}  // namespace jet::catalog
