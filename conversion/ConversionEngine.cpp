/*
 * Chooses and makes the engine for a source file, and gives engines a createTask() that refuses
 * unless they override it. getEngineTypes() looks only at the file name, while createEngine() has
 * the engine's constructor open the file, so a name that matches can still yield an engine with a
 * failure status.
 */
#include "ConversionEngine.h"

#include <locale>

#include <boost/filesystem/path.hpp>

#include "ConversionEngineFactory.h"
#include "QuorOPConversionEngine.h"
#include "SilqInterfaces.h"

namespace quorconversion {

ConversionResult AbstractConversionEngine::createTask(boost::shared_ptr<IConversionTask> &, 
                                                      quorsdk::SharedPtr<silq::ISilqDigitalBook> aBook, uint32_t,
                                                      uint32_t, uint32_t, bool)
{
    aBook.reset();
    return ConversionResult(ConversionResult::kNotSupported);
}

AbstractConversionEngine::~AbstractConversionEngine() {}

namespace ConversionEngineFactory {

ConversionResult createEngine(const std::string &aPath, int32_t aType,
                              boost::shared_ptr<AbstractConversionEngine> &aEngine)
{
    if (aType != kEnginePdf) return ConversionResult(ConversionResult::kNotSupported);
    // reset() runs only after the constructor has returned, so an exception from it leaves aEngine
    // as it was.
    aEngine.reset(new tamsor::QuorOPConversionEngine(aPath));
    return ConversionResult(aEngine->getStatus());
}

ConversionResult getEngineTypes(const std::string &aPath, std::set<int32_t> &aTypes)
{
    aTypes.clear();
    const std::string extension = boost::filesystem::path(aPath).extension().string();
    static const char kPdf[] = ".pdf";
    // sizeof counts the closing zero, hence 4 characters: ".PDF" goes on to the letter comparison,
    // ".pdfx" and an empty extension do not.
    bool match = extension.size() == sizeof(kPdf) - 1;
    const std::locale locale;
    for (std::size_t i = 0; match && i < extension.size(); ++i)
        match = std::toupper(extension[i], locale) == std::toupper(kPdf[i], locale);
    if (!match) return ConversionResult(ConversionResult::kNotPdfName);
    aTypes.insert(kEnginePdf);
    return ConversionResult();
}

}  // namespace ConversionEngineFactory
}  // namespace quorconversion
