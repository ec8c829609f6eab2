/*
 * Implements the exception base class and the types thrown for particular failures. The text sits
 * in a shared immutable string, with a plain pointer to its characters beside it, so copying an
 * exception allocates nothing and cannot throw.
 */
#include <Vesk/Core/Exception.h>

#include <boost/make_shared.hpp>

namespace Vesk {
namespace Core {

namespace {
char const kDefaultMessage[] = "Exception";
}

Exception::Exception() : m_message(kDefaultMessage) {}

// A null message leaves m_text empty and falls back to the static default. m_text must be
// initialised before m_message, which reads it.
Exception::Exception(char const* message)
    : m_text(message ? boost::make_shared<std::string const>(message) : boost::shared_ptr<std::string const>()),
      m_message(m_text ? m_text->c_str() : kDefaultMessage)
{
}

Exception::Exception(std::string const& message)
    : m_text(boost::make_shared<std::string const>(message)), m_message(m_text->c_str())
{
}

// The copied pointer stays valid because both objects share ownership of the string it points
// into.
Exception::Exception(Exception const& other) noexcept
    : std::exception(other), m_text(other.m_text), m_message(other.m_message)
{
}

Exception& Exception::operator=(Exception const& other) noexcept
{
    std::exception::operator=(other);
    m_text = other.m_text;
    m_message = other.m_message;
    return *this;
}

Exception::~Exception() {}

char const* Exception::what() const noexcept { return m_message; }

// Without a message, what() returns the default text.
InvalidArgument::InvalidArgument() {}
InvalidArgument::InvalidArgument(char const* message) : Exception(message) {}
InvalidArgument::InvalidArgument(std::string const& message) : Exception(message) {}
InvalidArgument::~InvalidArgument() {}

UnknownFormat::UnknownFormat() {}
UnknownFormat::~UnknownFormat() {}

GLESException::GLESException(char const* message) : Exception(message) {}
GLESException::GLESException(std::string const& message) : Exception(message) {}
GLESException::~GLESException() {}

FileSystemError::FileSystemError() {}
FileSystemError::~FileSystemError() {}

} // namespace Core
} // namespace Vesk
