#pragma once
// The silent abort: ends the current event without showing anything. Thrown after the
// user has already been told (MensErro, CheckResultServ); the application's notify and
// every slot boundary swallow it.
#include <exception>

class EAbort : public std::exception {
public:
    const char *what() const noexcept override { return "Operação cancelada."; }
};
