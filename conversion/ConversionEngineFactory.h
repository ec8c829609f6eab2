// Makes the engine for a source file. Type 0, the PDF engine, is the only type.
#ifndef QUORCONVERSION_CONVERSIONENGINEFACTORY_H
#define QUORCONVERSION_CONVERSIONENGINEFACTORY_H

#include <set>
#include <string>

#include "ConversionEngine.h"

namespace quorconversion {

enum EngineType { kEnginePdf = 0 };

namespace ConversionEngineFactory {

// A type other than 0 gives 12 with aEngine untouched. Otherwise aEngine holds the new
// engine and the answer is its status: the caller owns an engine also when that is not 0.
// The PDF layer's exceptions are not caught here.
ConversionResult createEngine(const std::string &aPath, int32_t aType,
                              boost::shared_ptr<AbstractConversionEngine> &aEngine);

// The engine types that can read the file, judged by its extension (".pdf" in any case):
// {0} and 0, or an empty set and 11.
ConversionResult getEngineTypes(const std::string &aPath, std::set<int32_t> &aTypes);

}  // namespace ConversionEngineFactory
}  // namespace quorconversion

#endif
