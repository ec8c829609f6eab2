// The base of the manifest parsers of interactive content. A manifest is one annotated Ion
// struct; the parser walks its fields depth first and sees each scalar as text under its key
// path, the field names from the manifest struct down joined by ".". Values of a list are
// seen under the list's own key path. Each recognised value becomes a Vesk::Types::Property
// handed to the plug-in through execute, in manifest order.
//
// A parser serves one manifest struct on the calling thread and holds the plug-in by
// reference; the plug-in must outlive it.
#ifndef QUORADAPTER_MANIFESTPARSER_H
#define QUORADAPTER_MANIFESTPARSER_H

#include <cstdint>
#include <string>

#include <Vesk/Core/VeskPlugin.h>
#include <Vesk/Plugin/Manifests.h>
#include <Vesk/Types/Property.h>

#include "AdapterExport.h"
#include "IonParser.h"

namespace Vesk {
namespace Plugin {
namespace Manifests {

class QUORADAPTER_API BaseParser : public ionutil::ParserHandler {
public:
    // Containers nested deeper than this, counting the manifest struct, end the manifest.
    static int const kMaxDepth = 64;

    ~BaseParser() override;

    // Numbers and booleans become text ("%.17g"; "1" or "0") and go to the string handler.
    int handle(ionutil::IonParser* parser, int depth, double value, std::string fieldName) override;
    int handle(ionutil::IonParser* parser, int depth, bool value, std::string fieldName) override;
    int handle(ionutil::IonParser* parser, int depth, long long value, std::string fieldName) override;
    // Calls handleValue under the field's key path; a std::exception from it prints the
    // error line and answers 1, which ends the manifest.
    int handle(ionutil::IonParser* parser, int depth, std::string value, std::string fieldName) override;
    // The symbol's text, as a string.
    int handleSymbol(ionutil::IonParser* parser, int depth, int symbolId, std::string symbolText,
                     std::string fieldName) override;
    // Both enter the container with this parser under the field's key path.
    int handleStruct(ionutil::IonParser* parser, int depth, std::string fieldName) override;
    int handleList(ionutil::IonParser* parser, int depth, std::string fieldName) override;
    // Runs the hook finished() once, at the end of the manifest struct's own fields.
    int finished(ionutil::IonParser* parser) override;

    // Typed readings of a value, independent of the locale; each throws boost's
    // bad_lexical_cast for text of another kind.
    // A lexical boolean is "1" or "+1" (true), "0", "+0" or "-0" (false).
    static bool readBool(std::string const& value);
    // A 32-bit integer: an optional sign and decimal digits only.
    static int readInt(std::string const& value);
    // Decimal text with an optional sign, fraction and exponent, or "nan" or "infinity".
    static double readDouble(std::string const& value);
    static float readFloat(std::string const& value);

protected:
    explicit BaseParser(Core::VeskPlugin& plugin);
    BaseParser(BaseParser const& other);

    // The end-of-manifest hook.
    virtual void finished();
    // One scalar value as text at the current key path; may throw a std::exception.
    virtual void handleValue(std::string const& value) = 0;

    // Whether the key path is exactly this text.
    bool at(std::string const& path) const;
    bool at(char const* path) const;
    std::string const& keyPath() const { return m_keyPath; }
    // An empty trueText gives true; the true word true; an empty falseText false; the false
    // word false; any other value throws Core::InvalidArgument.
    static bool parseBool(std::string const& value, std::string const& trueText, std::string const& falseText);

    // Hands the property to the plug-in; the answer is not used.
    void send(Types::Property const& property);
    // Parses the struct as one item: the list starts empty, gathers the fields that
    // handleValue adds and goes to the plug-in under the key when the struct ends, also when
    // parsing it failed. Answers the parse's result.
    int parseItem(ionutil::IonParser* parser, int depth, std::string const& fieldName, PropertyList& item,
                  Field<PropertyList> const& key);

    Core::VeskPlugin& m_plugin;

private:
    // Appends the name to the key path; answers the length before.
    unsigned push(std::string const& name);
    void pop(unsigned length);
    int enter(ionutil::IonParser* parser, std::string const& fieldName);

    std::string m_keyPath;
    int m_depth;
};

// The keys every kind of manifest shares: event propagation, zoom lock and orientation lock.
class QUORADAPTER_API PluginManifestParser : public BaseParser {
public:
    ~PluginManifestParser() override;
    using BaseParser::finished;

protected:
    explicit PluginManifestParser(Core::VeskPlugin& plugin);
    PluginManifestParser(PluginManifestParser const& other);

    // Hands the event-propagation set to an interactive plug-in when a bit is set.
    void finished() override;
    // The common keys; any other key path is ignored.
    void handleValue(std::string const& value) override;

private:
    uint32_t m_eventPropagation;
};

}  // namespace Manifests
}  // namespace Plugin
}  // namespace Vesk

#endif
