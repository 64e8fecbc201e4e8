// A dry run of whatever is pressed while it stands: every database open or opened meanwhile keeps its changes in one
// transaction that nothing commits (not the commit before each message box, not the one at the end of an operation),
// and all of them are rolled back when it ends, leaving every file as it was. The engine counts the changes all the
// same (archive::Engine::changes()).
#pragma once

namespace ops {

class DryRun {
public:
    DryRun();
    // Rolls back what finish() did not (an error doing so is dropped: the files' own journals undo the rest).
    ~DryRun();
    DryRun(const DryRun&) = delete;
    DryRun& operator=(const DryRun&) = delete;

    // Rolls back every change; throws archive::DbError when a database fails to.
    void finish();

private:
    bool m_open = true;
};

}  // namespace ops
