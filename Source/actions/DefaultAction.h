// The action an authoring book holds when the application has put none in its execution
// context: each operation given to it runs at once and is forgotten, so the change cannot
// be undone. It is never recorded by a processor.
#ifndef DEFAULTACTION_H
#define DEFAULTACTION_H

#include "Action.h"

class DefaultAction : public tomecore::Action {
public:
    int execute() override { return 0; }
    bool isUndoable() override { return false; }
    // The operation's execute result; the operation is not kept.
    int addOperation(quorsdk::SharedPtr<tomecore::Operation> aOperation) override;
};

#endif
