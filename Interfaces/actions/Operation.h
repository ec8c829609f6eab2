// One undoable step of an action: it knows how to do, undo and redo itself. Results are 0
// for success, any other value the operation's own failure code.
#ifndef TOMECORE_OPERATION_H
#define TOMECORE_OPERATION_H

#include <cstdint>
#include <string>

namespace tomecore {

class Operation {
public:
    virtual ~Operation() {}
    virtual int32_t execute() = 0;
    virtual int32_t undo() = 0;
    virtual int32_t redo() = 0;

    const std::string &getName() const { return fName; }

protected:
    std::string fName;
};

}  // namespace tomecore

#endif
