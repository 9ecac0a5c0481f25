#pragma once
// The run-time's exception classes. Every error that a handler does not catch
// reaches the application's default error box with its message.
#include <QString>
#include <exception>
#include <string>

namespace platform {

class Exception : public std::exception {
public:
    explicit Exception(QString message) : message_(std::move(message)), utf8_(message_.toStdString()) {}
    const QString& Message() const { return message_; }
    const char* what() const noexcept override { return utf8_.c_str(); }

private:
    QString message_;
    std::string utf8_;
};

#define PLATFORM_EXCEPTION(Name, Base)                    \
    class Name : public Base {                            \
    public:                                               \
        explicit Name(QString message) : Base(std::move(message)) {} \
    };

// Silent exception: ends the action without an error box.
PLATFORM_EXCEPTION(EAbort, Exception)
PLATFORM_EXCEPTION(EConvertError, Exception)
PLATFORM_EXCEPTION(EMathError, Exception)
PLATFORM_EXCEPTION(EOverflow, EMathError)
PLATFORM_EXCEPTION(EZeroDivide, EMathError)
PLATFORM_EXCEPTION(EInvalidOp, EMathError)
PLATFORM_EXCEPTION(EInOutError, Exception)
PLATFORM_EXCEPTION(EOSError, Exception)
PLATFORM_EXCEPTION(EStreamError, Exception)
PLATFORM_EXCEPTION(EFOpenError, EStreamError)
PLATFORM_EXCEPTION(EFCreateError, EStreamError)
PLATFORM_EXCEPTION(EFilerError, EStreamError)
PLATFORM_EXCEPTION(EReadError, EFilerError)
PLATFORM_EXCEPTION(EWriteError, EFilerError)
PLATFORM_EXCEPTION(EDatabaseError, Exception)

// An error of the database engine: carries the engine's error code.
class EDBEngineError : public EDatabaseError {
public:
    EDBEngineError(int code, QString message) : EDatabaseError(std::move(message)), code_(code) {}
    explicit EDBEngineError(QString message) : EDBEngineError(0, std::move(message)) {}
    int ErrorCode() const { return code_; }

private:
    int code_;
};

}  // namespace platform
