/*
 * Builds a condition tree from s-expressions: values become operands, and each nested expression
 * gets a sub-condition with its own handler.
 */
#include "ConditionHandler.h"

#include "Condition.h"
#include "SDKLog.h"
#include "StreamParser.h"
#include "StreamReaderUtils.h"

namespace quorsdk {

int ConditionHandler::handleValue(StreamParser *, SymbolID, PropertyValue value)
{
    if (!m_condition) return 1;
    // A refused operand ends the parse with 17.
    return m_condition->addOperand(value) == 0 ? 0 : 17;
}

int ConditionHandler::handleSExp(StreamParser *parser, SymbolID)
{
    if (!m_condition) return 1;
    StreamReaderUtils::NestingLevel level;
    // Checked before the sub-condition is added, so an expression nested too deeply leaves this
    // condition unchanged.
    if (!level.entered()) return kResultNestedTooDeep;
    Condition *sub = m_condition->addSubCondition();
    if (!sub) return 17;
    ConditionHandler nested(m_book, sub);
    int rc = parser->parseContainer(&nested);
    if (rc != 0) {
        sdkLog(0, __FILE__, __LINE__, "%s:Failed to parse the condition for page template (Error Code:%d)\r",
               kLogError, rc);
        return rc;
    }
    return 0;
}

int ConditionHandler::handleEnd(StreamParser *)
{
    // Simplified only at the end, when the operands are complete.
    if (m_condition) m_condition->simplify();
    return 0;
}

}  // namespace quorsdk
