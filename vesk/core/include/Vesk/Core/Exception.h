#pragma once

#include <Vesk/Core/Export.h>

#include <boost/shared_ptr.hpp>

#include <exception>
#include <string>

namespace Vesk {
namespace Core {

// The framework's exceptions. Built without a text they report "Exception"; callers tell
// them apart by class. The text given to a constructor is copied, and copies share it.
class VESK_CORE_API Exception : public std::exception {
public:
    Exception();
    explicit Exception(char const* message);
    explicit Exception(std::string const& message);
    Exception(Exception const& other) noexcept;
    Exception& operator=(Exception const& other) noexcept;
    ~Exception() override;

    char const* what() const noexcept override;

private:
    boost::shared_ptr<std::string const> m_text;
    char const* m_message;
};

// A caller passed a value the operation cannot take.
class VESK_CORE_API InvalidArgument : public Exception {
public:
    InvalidArgument();
    explicit InvalidArgument(char const* message);
    explicit InvalidArgument(std::string const& message);
    ~InvalidArgument() override;
};

// No book parser accepted a document.
class VESK_CORE_API UnknownFormat : public Exception {
public:
    UnknownFormat();
    ~UnknownFormat() override;
};

// A GL ES call or object failed; the text names the failure.
class VESK_CORE_API GLESException : public Exception {
public:
    explicit GLESException(char const* message);
    explicit GLESException(std::string const& message);
    ~GLESException() override;
};

// Writing or reading a file failed.
class VESK_CORE_API FileSystemError : public Exception {
public:
    FileSystemError();
    ~FileSystemError() override;
};

} // namespace Core
} // namespace Vesk
