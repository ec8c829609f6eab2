// The book database's SQL: the CREATE texts of its tables and the ids of the pooled
// statements. Every value is bound as a parameter; no statement is built from values.
#ifndef QUORSDK_SQLSTATEMENTS_H
#define QUORSDK_SQLSTATEMENTS_H

namespace quorsdk {

extern const char *const gSqlCreateCapabilitiesTableQuery;
extern const char *const gSqlCreateFragmentTableQuery;
extern const char *const gSqlCreateFragmentPropertiesTableQuery;
extern const char *const gSqlCreateTempFragmentTableQuery;
extern const char *const gSqlCreateTempFragmentPropertiesTableQuery;

// The ids are keys into the table of makeStatementTable, so gaps in the numbers do no harm. A new
// id needs a text there, or checkOut returns kDBNoSuchQuery.
enum QueryId {
    kQuerySelectCapabilities = 0,
    kQuerySelectFragment = 2,
    kQuerySelectIdsByPayloadType = 3,
    kQuerySelectIdsByProperty = 4,
    kQueryPutCapability = 6,
    kQueryPutFragment = 7,
    kQueryPutProperty = 8,
    kQueryDeleteAllFragments = 9,
    kQueryDeleteAllProperties = 10,
    kQueryDeleteFragment = 11,
    kQueryDeleteProperties = 12,
    kQuerySelectAllIds = 13,
    // Binds the start id, then the link key; the start id is part of the result.
    kQueryDependencies = 14,
    kQueryMergeDeletions = 16,
    kQueryMergeDeletedProperties = 17,
    kQueryBranchDeleteFragment = 18,
    kQueryBranchPutFragment = 19,
    kQueryBranchPutProperty = 20,
    kQueryBranchDeleteProperties = 21,
    kQueryMergeWrites = 22,
    kQueryMergeClearProperties = 23,
    kQueryMergeProperties = 24,
    kQueryVacuum = 25,
    kQueryDropBranchFragments = 26,
    kQueryDropBranchProperties = 27,
    kQueryBegin = 28,
    kQueryRollback = 29,
    kQueryCommit = 30,
    kQueryHasPendingChanges = 31,
    kQueryHasBranch = 32,
    kQuerySavepoint = 33,
    kQueryReleaseSavepoint = 34,
    kQueryRollbackToSavepoint = 35,
    // Marks what the branch itself wrote; kQueryBranchDeleteAllFragments marks the committed
    // fragments. Deleting a whole book in a branch takes both.
    kQueryBranchDeleteAllPending = 36,
    kQueryBranchDeleteAllFragments = 37,
    kQueryBranchDeleteAllProperties = 38,
    // Binds the id, then the file's path, which kQueryBranchRemovedFiles reads back.
    kQueryBranchDeleteWithFile = 39,
    kQueryBranchRemovedFiles = 40,
    kQueryBranchForgetDeletion = 41,
    kQueryIdsWithProperties = 42,
    // Binds the book's own id and empties the property table if the branch wrote properties under
    // that id.
    kQueryMergeClearAllProperties = 43,
};

}  // namespace quorsdk

#endif
