// Fills a condition from the contents of an S-expression: every value becomes an operand,
// nested S-expressions sub-conditions, and each finished expression is folded.
#ifndef QUORSDK_CONDITIONHANDLER_H
#define QUORSDK_CONDITIONHANDLER_H

#include "AbstractParserHandler.h"

namespace quorsdk {

class Condition;

class QUORSDK_API ConditionHandler : public AbstractParserHandler {
public:
    // The condition is not owned.
    ConditionHandler(IDigitalBook *book, Condition *condition) : AbstractParserHandler(book), m_condition(condition) {}

    int handleValue(StreamParser *parser, SymbolID field, PropertyValue value) override;
    int handleSExp(StreamParser *parser, SymbolID field) override;
    int handleEnd(StreamParser *parser) override;

private:
    Condition *m_condition;
};

}  // namespace quorsdk

#endif
