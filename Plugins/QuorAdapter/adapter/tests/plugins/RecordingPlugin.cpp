// A plug-in for the manifest tests that records, in order, every property it is handed,
// every event-flag change and every zoom lock. execute with the text "journal" answers the
// record as a std::vector<std::string>. One kind per build:
//   RECORDING_INTERACTIVE  an interactive on-screen plug-in
//   RECORDING_ONSCREEN     an on-screen plug-in that takes no input
//   (neither)              a plain plug-in
// The plug-in ID is kRecordingPluginId, defined beside this file in each library.
#include <Vesk/Core/PluginManager.h>
#include <Vesk/Core/ResourceProvider.h>
#include <Vesk/Core/VeskPlugin.h>
#include <Vesk/Feature/ImageProvider.h>
#include <Vesk/Feature/PluginProvider.h>
#include <Vesk/Plugin/Manifests.h>
#include <Vesk/Types/ResourceStream.h>

#include <boost/make_shared.hpp>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

// A const at namespace scope has internal linkage by default; extern, outside the unnamed
// namespace, lets this name reach the definition in another source file.
extern char const* const kRecordingPluginId;

namespace {

std::string describe(boost::any const& value);

// Null when the value holds another type. The match is exact, with no conversions: a value holding
// a char const* is not found as a std::string.
template <typename T>
T const* as(boost::any const& value)
{
    return boost::any_cast<T>(&value);
}

std::string number(char const* kind, double value)
{
    char text[40];
    // 17 significant digits tell any two doubles apart, so 0.1 is written "d:0.10000000000000001".
    // A float is widened first and shows its own rounding: 0.1f gives "f:0.10000000149011612".
    std::snprintf(text, sizeof text, "%s:%.17g", kind, value);
    return text;
}

// Writes a value so that its type shows as well: the int 1 is "i:1", the double 1 is "d:1", and
// text is quoted, so the text "true" differs from the flag true. Lists and maps call this again
// for their values, to any depth.
std::string describe(boost::any const& value)
{
    using namespace Vesk;
    if (auto s = as<std::string>(value)) return "\"" + *s + "\"";
    if (auto b = as<bool>(value)) return *b ? "true" : "false";
    if (auto i = as<int>(value)) return "i:" + std::to_string(*i);
    if (auto d = as<double>(value)) return number("d", *d);
    if (auto f = as<float>(value)) return number("f", *f);
    // The list keeps its order, since that is part of what is recorded. The size test sees the
    // opening bracket as one character, so the separator starts with the second entry.
    if (auto list = as<Plugin::Manifests::PropertyList>(value)) {
        std::string text = "[";
        for (Types::Property const& p : *list)
            text += (text.size() > 1 ? ", " : "") + p.getName() + "=" + describe(p.getValue());
        return text + "]";
    }
    if (auto map = as<Plugin::Manifests::ActionMap>(value)) {
        std::vector<std::string> entries;
        for (auto const& entry : *map) entries.push_back(entry.first + "=" + describe(entry.second));
        // Sorted, so that the text does not depend on the order in which the map is walked.
        std::sort(entries.begin(), entries.end());
        std::string text = "{";
        for (std::string const& entry : entries) text += (text.size() > 1 ? ", " : "") + entry;
        return text + "}";
    }
    // Only presence is recorded, as an address would differ between runs. The value must hold
    // exactly this pointer type; a pointer to a derived class ends at the "?" below.
    if (auto p = as<Core::ResourceProvider*>(value)) return *p ? "ResourceProvider" : "null";
    if (auto p = as<Feature::ImageProvider*>(value)) return *p ? "ImageProvider" : "null";
    if (auto p = as<Feature::PluginProvider*>(value)) return *p ? "PluginProvider" : "null";
    if (auto p = as<boost::shared_ptr<Types::ResourceStream>>(value)) return *p ? "ResourceStream" : "null";
    return std::string("?") + value.type().name();
}

#if defined(RECORDING_INTERACTIVE)
// This kind wins when both macros are defined.
typedef Vesk::Core::OnScreenInteractivePlugin Base;
#elif defined(RECORDING_ONSCREEN)
typedef Vesk::Core::OnScreenPlugin Base;
#else
typedef Vesk::Core::VeskPlugin Base;
#endif

class RecordingPlugin : public Base {
public:
    std::string const getName() const override { return kRecordingPluginId; }

    boost::any const execute(boost::any const& argument) override
    {
        // Asking for the journal adds nothing to it and returns a copy. Any other text falls
        // through and is recorded as an execute entry.
        if (auto s = as<std::string>(argument))
            if (*s == "journal") return boost::any(m_journal);
        if (auto p = as<Vesk::Types::Property>(argument))
            m_journal.push_back(p->getName() + "=" + describe(p->getValue()));
        else
            m_journal.push_back("execute " + describe(argument));
        return boost::any();
    }

#if defined(RECORDING_INTERACTIVE) || defined(RECORDING_ONSCREEN)
    void setZoomLock(bool locked) override
    {
        m_journal.push_back(std::string("setZoomLock ") + (locked ? "1" : "0"));
        // The base still gets the change after it is recorded, so its own state stays in step.
        Base::setZoomLock(locked);
    }
#endif
#if defined(RECORDING_INTERACTIVE)
    void setEventFlags(EventFlags flags) override
    {
        m_journal.push_back("setEventFlags " + std::to_string(flags));
        Base::setEventFlags(flags);
    }
    boost::shared_ptr<Vesk::Core::UIHandle> UIStartTransaction(float, float, Vesk::Core::UIData::TransactionType) override
    {
        // A null handle means that no transaction was started.
        return boost::shared_ptr<Vesk::Core::UIHandle>();
    }
    bool UISendEvent(boost::shared_ptr<Vesk::Core::UIHandle>, Vesk::Core::UIData const&) override { return false; }
    void UIEndTransaction(boost::shared_ptr<Vesk::Core::UIHandle>) override {}
#endif

private:
    std::vector<std::string> m_journal;
};

class Definition : public VeskPluginDefinition {
public:
    boost::shared_ptr<Vesk::Core::VeskPlugin> createPlugin() override { return boost::make_shared<RecordingPlugin>(); }
    std::string getID() override { return kRecordingPluginId; }
};

}  // namespace

// C linkage keeps the name unmangled and the attribute exports it, so the function can be looked
// up by name in the loaded library. Each call makes a new definition and hands the pointer to the
// caller.
extern "C" __attribute__((visibility("default"))) VeskPluginDefinition* getDefinition()
{
    return new Definition();
}
