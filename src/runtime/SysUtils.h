// Exceptions of the runtime, and the text of system errors.
#pragma once

#include <cstdint>
#include <exception>
#include <string>

class Exception : public std::exception {
public:
    explicit Exception(std::string message) : FMessage(std::move(message)) {}
    const std::string& Message() const noexcept { return FMessage; }
    const char* what() const noexcept override { return FMessage.c_str(); }

private:
    std::string FMessage;
};

// A failed system call: "システムエラー。コード：%d." + CR LF + the system's text.
class EOSError : public Exception {
public:
    EOSError(std::uint32_t code, std::string message) : Exception(std::move(message)), ErrorCode(code) {}
    std::uint32_t ErrorCode;
};

class EOutOfResources : public Exception { using Exception::Exception; };
class EConvertError : public Exception { using Exception::Exception; };
class EIniFileException : public Exception { using Exception::Exception; };
class EThread : public Exception { using Exception::Exception; };

// The system's description of an error code.
std::string SysErrorMessage(std::uint32_t code);
[[noreturn]] void RaiseLastOSError();
[[noreturn]] void RaiseLastOSError(std::uint32_t code);

// printf-style formatting into a std::string (for the program's fixed texts).
std::string Format(const char* fmt, ...);
