#pragma once

#include <boost/any.hpp>

#include <string>

namespace Vesk {
namespace Types {

// A named value: plug-in metadata, settings and manifest fields. Copies clone the value.
class Property {
public:
    Property() {}
    Property(std::string const& name, boost::any const& value) : m_name(name), m_value(value) {}
    virtual ~Property() {}

    std::string const& getName() const { return m_name; }
    boost::any const& getValue() const { return m_value; }
    void setName(std::string const& name) { m_name = name; }
    void setValue(boost::any const& value) { m_value = value; }

private:
    std::string m_name;
    boost::any m_value;
};

} // namespace Types
} // namespace Vesk
